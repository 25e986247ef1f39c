// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record table.

#include <QLabel>
#include <QPushButton>

#include "platform/desktop/FormSupport.h"

class TForm5 : public platform::TDialog {
  Q_OBJECT

 public:
  explicit TForm5(QWidget* parent);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QPushButton* BitBtn1;

 protected:
  // Reads the six record values anew at every opening.
  void FormActivate() override;
};

extern TForm5* Form5;
