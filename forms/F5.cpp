// SPDX-License-Identifier: GPL-3.0-or-later
#include "F5.h"

#include "RecordStore.h"
#include "game/Records.h"
#include "game/Spoken.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/ShownText.h"
#include "store/Registry.h"
#include "store/Settings.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent) : platform::TDialog(parent) {
  setObjectName(QStringLiteral("Form5"));
  setWindowTitle(QStringLiteral("Таблица рекордов"));
  platform::setCloseBoxOnly(*this);
  platform::setOuterSize(*this, 289, 185);
  // A screen reader says the places, names and counts as the table opens.
  platform::speakTextsOnOpen(*this);

  BitBtn1 =
      platform::placeGlyphButton(this, "BitBtn1", QStringLiteral("Закрыть"), {8, 128, 265, 25},
                                 platform::Glyph::Cancel, [this] { reject(); });
  cancelButton = BitBtn1;

  struct Row {
    QLabel** number;
    QLabel** name;
    QLabel** moves;
    const char* names[3];
    const char* numberText;
    int top;
    int fontHeight;
  };
  const Row rows[] = {
      {&Label1, &Label2, &Label3, {"Label1", "Label2", "Label3"}, "1.", 16, 21},
      {&Label4, &Label5, &Label6, {"Label4", "Label5", "Label6"}, "2.", 56, 17},
      {&Label7, &Label8, &Label9, {"Label7", "Label8", "Label9"}, "3.", 96, 11},
  };
  for (const Row& row : rows) {
    *row.number =
        platform::placeLabel(this, row.names[0], 16, row.top, QString::fromLatin1(row.numberText));
    *row.name = platform::placeLabel(this, row.names[1], 40, row.top, QString());
    *row.moves = platform::placeLabel(this, row.names[2], 216, row.top, QString());
    for (QLabel* label : {*row.number, *row.name, *row.moves}) {
      platform::setFontPixelHeight(*label, row.fontHeight);
      label->adjustSize();
    }
  }
  // Made row by row, each label lies above those made before it, and a screen reader reads the
  // rows in order. A long name runs on under the moves of its row, whose labels paint their
  // ground in the window's colour so that the count stays readable.
  for (QLabel* moves : {Label3, Label6, Label9}) moves->setAutoFillBackground(true);
}

void TForm5::FormActivate() {
  auto show = [](QLabel* label, const std::string& text) {
    label->setText(platform::shownText(QString::fromStdString(text)));
    label->adjustSize();
  };
  store::SettingsHandle reg;
  reg.open(true);
  const RecordStore records(reg);
  QLabel* const names[game::kPlaces] = {Label2, Label5, Label8};
  QLabel* const moves[game::kPlaces] = {Label3, Label6, Label9};
  // Name before count, place by place: what was read before a failing read stays shown, and is
  // what a screen reader says.
  QStringList spoken;
  for (int place = 1; place <= game::kPlaces; ++place) {
    show(names[place - 1], records.name(place));
    show(moves[place - 1], std::to_string(records.moves(place)));
    spoken << QString::fromStdString(game::placeSpoken(
        place, names[place - 1]->text().toStdString(), moves[place - 1]->text().toStdString()));
    setAccessibleDescription(spoken.join(QStringLiteral(". ")));
  }
}
