// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Asks a record holder for a name.

#include <QLineEdit>
#include <QPushButton>

#include "platform/desktop/FormSupport.h"

class TForm6 : public platform::TDialog {
  Q_OBJECT

 public:
  explicit TForm6(QWidget* parent);

  QLineEdit* Edit1;
  QPushButton* BitBtn1;

  // Takes the name exactly as typed and closes the dialog.
  void BitBtn1Click();
};

extern TForm6* Form6;
