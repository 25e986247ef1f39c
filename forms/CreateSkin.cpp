// SPDX-License-Identifier: GPL-3.0-or-later
#include "CreateSkin.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QScopeGuard>

#include "GameState.h"
#include "game/SkinGeometry.h"
#include "platform/Errors.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/FormSupport.h"
#include "platform/files/FileSystem.h"
#include "platform/pictures/Picture.h"

TCreatSkin* CreatSkin = nullptr;

namespace {

constexpr int kDialogPreviewSide = 160;

platform::TApplication& app() { return *platform::TApplication::instance(); }

// One icon provider serves every open dialog, for as long as the program runs: a provider of each
// dialog's own would hand out new icons every time, and Qt's pixmap cache keeps the key of every
// icon it has drawn for good.
QFileIconProvider& fileIcons() {
  static QFileIconProvider* const icons = new QFileIconProvider;
  return *icons;
}

// The preview: the picture at its own size from the top left corner, scaled down with its
// proportions kept when it does not fit.
class PreviewImage : public platform::TImage {
 public:
  using platform::TImage::TImage;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (picture().isNull()) return;
    QSize shown = picture().size();
    if (shown.width() > width() || shown.height() > height())
      shown.scale(size(), Qt::KeepAspectRatio);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), shown), picture());
  }
};

// The picture as the preview shows it, as plain 32-bit pixels. Bitmaps come without alpha, their
// pixels as they are stored; an icon's transparent parts come out white, as drawn on the white
// working picture.
QImage shownPixels(const QImage& picture) {
  if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_RGB32);
  QImage flat(picture.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  painter.drawImage(0, 0, picture);
  return flat;
}

// Copies the picture's pixels of `source` one to one into the working picture; a pixel whose
// source lies outside the picture keeps what the working picture holds.
void copyTile(const QImage& picture, const game::Rect& source, QImage& working) {
  for (int y = 0; y < source.height; ++y) {
    const int sy = source.top + y;
    if (sy < 0 || sy >= picture.height()) continue;
    const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(sy));
    auto* to = reinterpret_cast<QRgb*>(working.scanLine(y));
    for (int x = 0; x < source.width; ++x) {
      const int sx = source.left + x;
      if (sx >= 0 && sx < picture.width()) to[x] = from[sx];
    }
  }
}

void drawMarker(QImage& tile) {
  const int side = tile.width();
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
    for (int x = 0; x < side; ++x) {
      switch (game::markerPixel(side, x, y)) {
        case game::MarkerPixel::Black:
          line[x] = qRgb(0, 0, 0);
          break;
        case game::MarkerPixel::White:
          line[x] = qRgb(255, 255, 255);
          break;
        case game::MarkerPixel::Picture:
          break;
      }
    }
  }
}

}  // namespace

TCreatSkin::TCreatSkin(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("CreatSkin"));
  setWindowTitle(QStringLiteral("Создать шкуру ???"));
  platform::setWindowFont(*this);
  // Closing the main window ends the program even while maker windows are open.
  setAttribute(Qt::WA_QuitOnClose, false);
  // A closed maker window is never shown again: whichever way it closes, it is freed with its
  // picture.
  setAttribute(Qt::WA_DeleteOnClose);
  platform::setCloseBoxOnly(*this);
  platform::setOuterSize(*this, 294, 357);
  QWidget* client = platform::makeScrollingClient(*this);

  InImage = new PreviewImage(client);
  InImage->setObjectName(QStringLiteral("InImage"));
  InImage->setGeometry(0, 0, 281, 289);
  InImage->setAccessibleName(QStringLiteral("Картинка"));

  OutImage = new platform::TImage(client);
  OutImage->setObjectName(QStringLiteral("OutImage"));
  OutImage->setGeometry(0, 0, 73, 73);
  OutImage->hide();

  BtnNewSkinOK =
      platform::placeGlyphButton(client, "BtnNewSkinOK", QStringLiteral("OK"), {208, 296, 75, 25},
                                 platform::Glyph::Ok, [this] { BtnNewSkinOKClick(); });
  BtnNewSkinOK->setDefault(true);
  BtnNewSkinOK->setEnabled(false);
  BtnNewSkinCancel = platform::placeGlyphButton(
      client, "BtnNewSkinCancel", QStringLiteral("Отмена"), {0, 296, 75, 25},
      platform::Glyph::Cancel, [this] { BtnNewSkinCancelClick(); });
  BtnLoadPicture =
      platform::placeButton(client, "BtnLoadPicture", QStringLiteral("Открыть *.bmp файл"),
                            {80, 296, 121, 25}, [this] { BtnLoadPictureClick(); });
  setTabOrder(BtnNewSkinOK, BtnNewSkinCancel);
  setTabOrder(BtnNewSkinCancel, BtnLoadPicture);
  platform::fitScrollingClient(*client);

  executeOpenDialog = [this]() -> std::string {
    createOpenDialog();
    auto release = qScopeGuard([this] { releaseOpenDialog(); });
    if (app().execPlatformModal(*OpenPictureDialog1) != QDialog::Accepted) return {};
    const QStringList files = OpenPictureDialog1->selectedFiles();
    return files.isEmpty() ? std::string() : files.first().toStdString();
  };
}

TCreatSkin::~TCreatSkin() {
  if (CreatSkin == this) CreatSkin = nullptr;
}

void TCreatSkin::createOpenDialog() {
  OpenPictureDialog1 = new QFileDialog(this);
  OpenPictureDialog1->setObjectName(QStringLiteral("OpenPictureDialog1"));
  OpenPictureDialog1->setOption(QFileDialog::DontUseNativeDialog, true);
  OpenPictureDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenPictureDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenPictureDialog1->setNameFilter(QStringLiteral("Bitmaps (*.bmp)"));
  OpenPictureDialog1->setIconProvider(&fileIcons());

  dialogPreview_ = new QLabel(OpenPictureDialog1);
  dialogPreview_->setObjectName(QStringLiteral("PicturePreview"));
  dialogPreview_->setFixedSize(kDialogPreviewSide, kDialogPreviewSide);
  dialogPreview_->setAlignment(Qt::AlignCenter);
  dialogPreview_->setFrameShape(QFrame::StyledPanel);
  if (auto* grid = qobject_cast<QGridLayout*>(OpenPictureDialog1->layout()))
    grid->addWidget(dialogPreview_, 1, grid->columnCount(), Qt::AlignTop);

  // Accepted with Enter while the file name's completion list shows, the dialog would leave that
  // list on screen, and the next click would only close it.
  connect(OpenPictureDialog1, &QDialog::finished, this, [this] {
    for (QCompleter* completer : OpenPictureDialog1->findChildren<QCompleter*>())
      if (QAbstractItemView* list = completer->popup()) list->hide();
  });
  connect(OpenPictureDialog1, &QFileDialog::currentChanged, this,
          [this](const QString& path) { app().guard([&] { showDialogPreview(path); }); });
}

// A new dialog opens in the folder the last one was left in, as Qt keeps it for every file
// dialog of the program.
void TCreatSkin::releaseOpenDialog() {
  delete OpenPictureDialog1;
  OpenPictureDialog1 = nullptr;
  dialogPreview_ = nullptr;
  // Qt's pixmap cache keeps what each icon of the dialog has drawn, under keys of icons that are
  // gone now and that no later dialog uses again.
  QPixmapCache::clear();
}

// The preview reads the file through the same loader as the maker, so that it shows what would be
// cut; a file the loader refuses shows no preview.
void TCreatSkin::showDialogPreview(const QString& path) {
  QImage picture;
  if (!path.isEmpty()) {
    try {
      picture = platform::loadPicture(path.toStdString());
    } catch (const platform::EPlatformError&) {
      picture = QImage();
    }
  }
  if (picture.width() > kDialogPreviewSide || picture.height() > kDialogPreviewSide) {
    picture = picture.scaled(kDialogPreviewSide, kDialogPreviewSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
  }
  dialogPreview_->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

void TCreatSkin::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (QWidget* owner = parentWidget()) platform::centreFrameOver(*this, *owner);
}

void TCreatSkin::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    switch (event->key()) {
      case Qt::Key_Escape:
        BtnNewSkinCancel->click();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (BtnNewSkinOK->isEnabled()) BtnNewSkinOK->click();
        return;
      default:
        break;
    }
  }
  QWidget::keyPressEvent(event);
}

void TCreatSkin::BtnLoadPictureClick() {
  const std::string chosen = executeOpenDialog();
  if (!chosen.empty()) fileName_ = chosen;
  if (fileName_.empty()) {
    close();
    return;
  }
  InImage->setPicture(platform::loadPicture(fileName_));
  BtnNewSkinOK->setEnabled(true);
}

void TCreatSkin::BtnNewSkinOKClick() {
  const std::string folder =
      namedStartFolder() + "/skin/" + platform::ExtractFileName(fileName_) + "Skin";
  const QImage picture = shownPixels(InImage->picture());
  if (!game::isLargeEnough(picture.width(), picture.height()))
    throw platform::ESkinTooSmall(game::kSide);
  platform::MkDir(folder);

  const game::SliceGrid grid = game::sliceGrid(picture.width(), picture.height());
  QImage working(grid.side, grid.side, QImage::Format_RGB32);
  working.fill(Qt::white);
  OutImage->resize(grid.side, grid.side);
  for (int n = 1; n <= game::kCells; ++n) {
    copyTile(picture, game::tileRect(grid, n), working);
    if (n == game::kBlank) drawMarker(working);
    OutImage->setPicture(working);
    platform::saveBitmap(working, folder + "/" + std::to_string(n) + ".bmp");
  }
  close();
}

void TCreatSkin::BtnNewSkinCancelClick() { close(); }
