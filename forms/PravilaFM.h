// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules of the game.

#include <QLabel>

#include "platform/desktop/FormSupport.h"

// A dialog of eight text labels, all created in the constructor; it adds no handlers or state of
// its own.
class TForm2 : public platform::TDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
};

extern TForm2* Form2;
