// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The skin maker: cuts a picture into a new skin folder of a tile per cell (game::kCells).

#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/desktop/ImageControl.h"

class QFileDialog;
class QLabel;

class TCreatSkin : public QWidget {
  Q_OBJECT

 public:
  explicit TCreatSkin(QWidget* parent);
  ~TCreatSkin() override;

  platform::TImage* InImage;
  platform::TImage* OutImage;
  QPushButton* BtnNewSkinOK;
  QPushButton* BtnNewSkinCancel;
  QPushButton* BtnLoadPicture;
  // The open dialog while it runs, else null: each opening makes it anew and its closing frees
  // it, since Qt's file model behind a dialog goes on watching and reading the folders it has
  // shown for as long as it lives.
  QFileDialog* OpenPictureDialog1 = nullptr;

  void BtnLoadPictureClick();
  void BtnNewSkinOKClick();
  void BtnNewSkinCancelClick();

  // Runs the open dialog and returns the file confirmed in it, or "" when it was cancelled.
  // Runs OpenPictureDialog1 unless replaced (tests answer it without a real dialog).
  std::function<std::string()> executeOpenDialog;

  // The file last confirmed in the open dialog; "" until the first one.
  const std::string& FileName() const { return fileName_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void createOpenDialog();
  void releaseOpenDialog();
  void showDialogPreview(const QString& path);

  std::string fileName_;
  QLabel* dialogPreview_ = nullptr;
  bool centred_ = false;
};

extern TCreatSkin* CreatSkin;
