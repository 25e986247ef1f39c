// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramInfFM.h"

#include "Version.h"
#include "platform/desktop/Accessibility.h"
#include "platform/pictures/Picture.h"

// Builds the box that shows the logo, the program's title, its version and the contact lines. The
// constructor does all the work, and it leaves the fit and the accessible description until the
// labels and the picture are in place.
TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : platform::TDialog(parent) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("О программе"));
  platform::setCloseBoxOnly(*this);
  platform::setOuterSize(*this, 175, 198);
  // A screen reader says all the texts as the box opens.
  platform::speakTextsOnOpen(*this);
  QWidget* client = platform::makeScrollingClient(*this);
  Label1 = platform::placeLabel(client, "Label1", 32, 72, QStringLiteral("Программа квадрилки"));
  // Created second despite its number, because it stands second on screen: y 88, between Label1 at
  // 72 and Label2 at 104.
  Label5 = platform::placeLabel(client, "Label5", 56, 88,
                                QStringLiteral("Версия:  ") + QLatin1String(product::kVersion));
  Label2 =
      platform::placeLabel(client, "Label2", 8, 104, QStringLiteral("С предложениями обращатся:"));
  Label3 = platform::placeLabel(client, "Label3", 40, 128, QStringLiteral("varlek@example.org"));
  Label4 = platform::placeLabel(client, "Label4", 32, 144, QStringLiteral("www.example.org"));
  Image1 = new platform::TImage(client);
  Image1->setObjectName(QStringLiteral("Image1"));
  // A picture has no text for a screen reader to say, so it needs a name.
  Image1->setAccessibleName(QStringLiteral("Логотип программы"));
  // Spans y 8 to 68, which leaves 4 pixels above Label1.
  Image1->setGeometry(8, 8, 150, 60);
  Image1->setPicture(QImage(QStringLiteral(":/assets/logo.bmp")));
  platform::fitScrollingClient(*client);
  setAccessibleDescription(platform::labelTexts(*this));
}
