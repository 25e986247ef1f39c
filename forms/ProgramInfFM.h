// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About box.

#include <QLabel>

#include "platform/desktop/FormSupport.h"
#include "platform/desktop/ImageControl.h"

// A dialog of five text labels and a picture, filled once by the constructor, with no handlers of
// its own.
class TForm3 : public platform::TDialog {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  platform::TImage* Image1;
};

extern TForm3* Form3;
