// SPDX-License-Identifier: GPL-3.0-or-later
#include "PravilaFM.h"

#include "platform/desktop/Accessibility.h"

// Builds the dialog that tells the player the goal and the controls. The constructor does all the
// work: it sets up the window, places the text in a scrolling client, then fits that client and
// describes the dialog for accessibility.
TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : platform::TDialog(parent) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Правила игры"));
  platform::setCloseBoxOnly(*this);
  platform::setOuterSize(*this, 206, 188);
  // A screen reader says the rules in full as they open, the one-word line too.
  platform::speakTextsOnOpen(*this);
  QWidget* client = platform::makeScrollingClient(*this);
  // Each label holds one line of a longer sentence: Label1 to Label4 form the first, Label5 to
  // Label8 the second. Lines are 16 pixels apart, and the step of 24 from y 56 to 80 separates the
  // two.
  Label1 =
      platform::placeLabel(client, "Label1", 8, 8, QStringLiteral("Необходимо установить цифры"));
  Label2 = platform::placeLabel(client, "Label2", 8, 24,
                                QStringLiteral("в том порядке, в котором они "));
  Label3 =
      platform::placeLabel(client, "Label3", 8, 40, QStringLiteral("появляются в момент запуска"));
  Label4 = platform::placeLabel(client, "Label4", 8, 56, QStringLiteral("программы"));
  Label5 = platform::placeLabel(client, "Label5", 8, 80,
                                QStringLiteral("Перемещение цифр производистся"));
  Label6 = platform::placeLabel(client, "Label6", 8, 96, QStringLiteral("стрелками на клавиатуре"));
  Label7 = platform::placeLabel(client, "Label7", 8, 112,
                                QStringLiteral("или щелчком мышки по ячейке,"));
  Label8 = platform::placeLabel(client, "Label8", 8, 128,
                                QStringLiteral("которую Вы хотите передвинуть"));
  // Runs after the last label is placed, so that the fit covers the whole text.
  platform::fitScrollingClient(*client);
  setAccessibleDescription(platform::labelTexts(*this));
}
