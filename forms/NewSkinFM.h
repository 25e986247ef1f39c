// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The choose-skin dialog: switches the board to another skin folder.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <string>

#include "platform/desktop/FormSupport.h"
#include "store/Settings.h"

class TForm4 : public platform::TDialog {
  Q_OBJECT

 public:
  explicit TForm4(QWidget* parent);
  ~TForm4() override;

  QLabel* Label1;
  QLineEdit* Edit1;
  QLabel* Label3;
  QLabel* Label2;        // the red error line
  QPushButton* BitBtn1;  // Отмена
  QPushButton* BitBtn2;  // OK

  void BitBtn1Click();
  void BitBtn2Click();

 protected:
  void FormActivate() override;

 private:
  // Shows the error line, with its text unchanged or replaced.
  void showRedLine();
  void showRedLine(const QString& text);
  void releaseHandle();
  // The checks of OK, in their order: false, with the error line shown, at the first that fails.
  bool folderAccepted();
  // Stores `folder` as SkinPath, takes SkinFolder back from the store and redraws the board.
  void applySkin(const std::string& folder);

  // Held from activation until the dialog closes.
  std::unique_ptr<store::SettingsHandle> reg_;
};

extern TForm4* Form4;
