// SPDX-License-Identifier: GPL-3.0-or-later
#include "NewSkinFM.h"

#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <algorithm>

#include "GameState.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/Application.h"
#include "platform/files/FileSystem.h"
#include "store/Settings.h"

// Lets the player type the folder of a skin and switches the board to it. FormActivate opens a
// settings handle and puts the stored path in Edit1. OK runs folderAccepted, which reports a
// refusal in the red Label2 and leaves the dialog open; an accepted folder goes to applySkin,
// which stores it, updates the shared SkinFolder, redraws the board and closes. Cancel only
// releases the handle and rejects, so the store and SkinFolder stay as they were.
TForm4* Form4 = nullptr;

namespace {

QString tryAgain() { return QStringLiteral("Ошибка !!! Попробуйте еще раз"); }

// The platform's sans font runs wider than the font the layout was drawn for: narrow the label's
// font just enough that its text keeps to the width of its place.
void fitToWidth(QLabel& label, int width) {
  const int natural = label.fontMetrics().horizontalAdvance(label.text());
  if (natural > width) {
    QFont font = label.font();
    // Stretch is a percentage, rounded down: a text 370 wide in a place of 296 gets 100 * 296 /
    // 370 = 80. Below 50 it is not narrowed further, so a text over twice the width still sticks
    // out.
    font.setStretch(std::max(50, 100 * width / natural));
    label.setFont(font);
  }
  label.adjustSize();
}

}  // namespace

TForm4::TForm4(QWidget* parent) : platform::TDialog(parent) {
  setObjectName(QStringLiteral("Form4"));
  setWindowTitle(QStringLiteral("Путь расположения шкуры"));
  platform::setNoBorderIcons(*this);
  platform::setOuterSize(*this, 317, 176);
  QWidget* client = platform::makeScrollingClient(*this);

  Label1 = platform::placeLabel(client, "Label1", 0, 8,
                                QStringLiteral("Введите путь и имя каталога где находятся "
                                               "\".bmp\" файлы"));
  fitToWidth(*Label1, 296);

  Edit1 = new QLineEdit(client);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(8, 32, 289, 21);

  Label3 = platform::placeLabel(client, "Label3", 40, 56,
                                QStringLiteral("Необходимо вводить: /XXX/....../XXX/"));
  Label1->setBuddy(Edit1);
  Edit1->setAccessibleDescription(Label3->text());

  // Created with the retry text so that an empty first press has something to show; N7Click hides
  // the label before the dialog opens.
  Label2 = platform::placeLabel(client, "Label2", 40, 80, tryAgain());
  platform::setFontPixelHeight(*Label2, 13, true);
  QPalette red = Label2->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  Label2->setPalette(red);
  Label2->adjustSize();

  BitBtn1 =
      platform::placeGlyphButton(client, "BitBtn1", QStringLiteral("Отмена"), {8, 112, 120, 25},
                                 platform::Glyph::Cancel, [this] { BitBtn1Click(); });
  cancelButton = BitBtn1;
  BitBtn2 = platform::placeGlyphButton(client, "BitBtn2", QStringLiteral("OK"), {176, 112, 120, 25},
                                       platform::Glyph::Ok, [this] { BitBtn2Click(); });
  BitBtn2->setDefault(true);

  platform::fitScrollingClient(*client);
  setTabOrder(Edit1, BitBtn1);
  setTabOrder(BitBtn1, BitBtn2);
  Edit1->setFocus();
}

TForm4::~TForm4() {
  // Another instance may have taken the global reference, and that one must not be cleared.
  if (Form4 == this) Form4 = nullptr;
}

void TForm4::FormActivate() {
  reg_ = std::make_unique<store::SettingsHandle>();
  reg_->open(true);
  Edit1->setText(QString::fromStdString(reg_->ReadString(store::kSkinPath)));
}

void TForm4::showRedLine() {
  Label2->setVisible(true);
  // The field keeps the focus: a screen reader hears the line as a notice.
  platform::sayShownLine(*Label2);
}

void TForm4::showRedLine(const QString& text) {
  Label2->setText(text);
  Label2->adjustSize();
  showRedLine();
}

void TForm4::releaseHandle() {
  // Does nothing when no handle is held, so both closing paths can call it whether or not
  // FormActivate ran.
  if (!reg_) return;
  reg_->CloseKey();
  reg_.reset();
}

void TForm4::BitBtn1Click() {
  releaseHandle();
  reject();
}

void TForm4::BitBtn2Click() {
  if (!folderAccepted()) return;
  applySkin(Edit1->text().toStdString());
}

bool TForm4::folderAccepted() {
  if (Edit1->text().isEmpty()) {
    // The line keeps the text of the last failed press.
    showRedLine();
    return false;
  }
  // The slash is required because file names are appended directly: "/a/" gives "/a/1.bmp", while
  // "/a" would give "/a1.bmp".
  if (!Edit1->text().endsWith(QLatin1Char('/'))) {
    showRedLine(tryAgain());
    return false;
  }
  const std::string folder = Edit1->text().toStdString();
  if (!platform::DirectoryExists(folder)) {
    showRedLine(QStringLiteral("Каталог не существует"));
    return false;
  }
  bool allThere = true;
  // Needs 1.bmp to 16.bmp, the blank's picture included. Only existence is checked here; a picture
  // that cannot be loaded shows up in showBoard.
  for (int n = 1; n <= game::kCells; ++n) {
    if (!platform::FileExists(folder + std::to_string(n) + ".bmp")) allThere = false;
  }
  if (!allThere) {
    showRedLine(QStringLiteral("Один из файлов отсутствует"));
    return false;
  }
  return true;
}

void TForm4::applySkin(const std::string& folder) {
  {
    store::SettingsHandle reg;
    reg.open(true);
    reg.WriteString(store::kSkinPath, folder);
    // Must be set before showBoard, since showTile builds each picture's path from SkinFolder.
    SkinFolder = reg.ReadString(store::kSkinPath);
    reg.CloseKey();
  }
  releaseHandle();
  // The board shows the new skin before the dialog goes; a tile that fails to load is reported
  // while the dialog is still up, and the dialog closes once the report is dismissed.
  platform::TApplication::instance()->guard([] { showBoard(); });
  accept();
}
