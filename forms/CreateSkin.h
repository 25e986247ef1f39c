#pragma once
// The skin maker: cuts a picture into a new skin folder of sixteen tiles.

#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <string>

#include "platform/ImageControl.h"

class QFileDialog;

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
  QFileDialog* OpenPictureDialog1;

  void BtnLoadPictureClick();
  void BtnNewSkinOKClick();
  void BtnNewSkinCancelClick();
};

extern TCreatSkin* CreatSkin;
