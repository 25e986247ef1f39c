// SPDX-License-Identifier: GPL-3.0-or-later
#include "FEnterName6.h"

#include <limits>

#include "GameState.h"
#include "platform/desktop/Application.h"

TForm6* Form6 = nullptr;

TForm6::TForm6(QWidget* parent) : platform::TDialog(parent) {
  setObjectName(QStringLiteral("Form6"));
  setWindowTitle(QStringLiteral("Введите имя"));
  platform::setNoBorderIcons(*this);
  platform::setOuterSize(*this, 241, 108);

  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(8, 8, 217, 28);
  platform::setFontPixelHeight(*Edit1, 16);
  // The name is kept as typed, however long.
  Edit1->setMaxLength(std::numeric_limits<int>::max());
  // The caption is the box's only label.
  Edit1->setAccessibleName(windowTitle());

  BitBtn1 = platform::placeGlyphButton(this, "BitBtn1", QStringLiteral("OK"), {8, 48, 217, 25},
                                       platform::Glyph::Ok, [this] { BitBtn1Click(); });
  // Enter pressed in the name box triggers this button, so a name can be confirmed from the
  // keyboard alone.
  BitBtn1->setDefault(true);

  setTabOrder(Edit1, BitBtn1);
  // The dialog is not shown yet: Qt remembers this choice and gives the box the focus once the
  // window becomes active.
  Edit1->setFocus();
}

void TForm6::BitBtn1Click() {
  // Stored as UTF-8 before accept() ends the dialog, so that the name is in place by then; an
  // empty box gives an empty name.
  PlayerName = Edit1->text().toStdString();
  accept();
}
