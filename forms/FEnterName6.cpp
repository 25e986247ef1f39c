#include "FEnterName6.h"

#include "MainForm.h"
#include "platform/Application.h"
#include "platform/Glyphs.h"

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

  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(8, 48, 217, 25);
  BitBtn1->setDefault(true);
  platform::setGlyph(*BitBtn1, platform::Glyph::Ok);
  platform::connectGuarded(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

  setTabOrder(Edit1, BitBtn1);
  Edit1->setFocus();
}

void TForm6::BitBtn1Click() {
  PlayerName = Edit1->text().toStdString();
  accept();
}
