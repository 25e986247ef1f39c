// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainForm.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <chrono>

#include "CreateSkin.h"
#include "F5.h"
#include "FEnterName6.h"
#include "NewSkinFM.h"
#include "PravilaFM.h"
#include "ProgramInfFM.h"
#include "RecordStore.h"
#include "Version.h"
#include "game/PlayClock.h"
#include "game/Records.h"
#include "game/Spoken.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/FormSupport.h"
#include "platform/desktop/MenuBarStyle.h"
#include "platform/files/FileSystem.h"
#include "platform/pictures/JpegDecoder.h"
#include "platform/pictures/Picture.h"
#include "store/Registry.h"
#include "store/Settings.h"

using platform::SoundEvent;
using platform::soundFile;

game::Board Board;
std::uint8_t EmptyCell;
std::int32_t MoveCount;
std::uint8_t GameRunning;
std::int64_t StartTime;
std::int64_t GameTime;
std::string PlayerName;
std::uint8_t SoundOff;
std::string StartFolder;
std::string SoundFolder;
std::string SkinFolder;

TForm1* Form1 = nullptr;

std::string namedStartFolder() {
  return StartFolder.empty() ? platform::namedCurrentDir() : StartFolder;
}

void showBoard() {
  for (int cell = 1; cell <= game::kCells; ++cell) Form1->showTile(cell, Board[cell]);
}

namespace {

// The board: game::kSide cells a row, each with a line of the background after it and one line
// before the first; the status line directly below the last row of cells.
constexpr int kCellSide = 69;
constexpr int kCellPitch = kCellSide + 1;
constexpr int kBoardSide = 1 + game::kSide * kCellPitch;
constexpr int kStatusTop = game::kSide * kCellPitch;
constexpr int kStatusHeight = 22;
constexpr int kClientWidth = kBoardSide;
constexpr int kClientHeight = kStatusTop + kStatusHeight;
// Another side needs as many named cells and click handlers as it has cells.
static_assert(game::kCells == 16,
              "the cells are Image1 to Image16 with Image1Click to Image16Click");

platform::TApplication& app() { return *platform::TApplication::instance(); }

void resetUnitVariables() {
  Board = game::Board{};
  EmptyCell = 0;
  MoveCount = 0;
  GameRunning = 0;
  StartTime = 0;
  GameTime = 0;
  PlayerName.clear();
  SoundOff = 0;
  StartFolder.clear();
  SoundFolder.clear();
  SkinFolder.clear();
}

std::int64_t steadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Shows a fresh instance of a dialog modally. The dialog's global reference holds it while it is
// up (a nested one's reference returns to the outer instance afterwards); once closed it is freed,
// so that opening dialogs again and again leaves nothing behind.
template <class Dialog, class Prepare>
void showFresh(Dialog*& reference, QWidget* parent, Prepare prepare) {
  Dialog* const previous = reference;
  const std::unique_ptr<Dialog> dialog = std::make_unique<Dialog>(parent);
  reference = dialog.get();
  const auto release = qScopeGuard([&] {
    if (reference == dialog.get()) reference = previous;
  });
  prepare(*dialog);
  app().execModal(*dialog);
}

template <class Dialog>
void showFresh(Dialog*& reference, QWidget* parent) {
  showFresh(reference, parent, [](Dialog&) {});
}

QImage gameOverPicture(qreal devicePixelRatio) {
  QFile file(QStringLiteral(":/assets/gameover.jpg"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return platform::scaledForScreen(platform::decodeJpeg(file.readAll()), devicePixelRatio);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), playClock(steadyMilliseconds) {
  resetUnitVariables();
  Form1 = this;
  random_ = std::make_unique<game::ClockRandom>();

  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(product::kTitle));
  // The menu bar and the status line keep the window's fixed width; the menus follow the desktop.
  platform::setWindowFont(*this);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  createMenu();
  // The audio library loads on a thread of its own while the rest of the window is made, and the
  // move sound, checked at start-up, waits for it. It starts only once the menu bar is there: the
  // menu bar starts Qt's bus thread and loads the image plugins, and both would wait while the
  // dynamic loader loads the library's thirty-odd libraries.
  platform::startLoadingAudioLibrary();
  createClientArea();
  // Fixed size: the client area below the menu bar, nothing to resize.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  // A coarse timer may fire early, and the k-th tick must show k seconds.
  Timer1->setTimerType(Qt::PreciseTimer);
  platform::connectGuarded(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  app().setKeyHook([this](QKeyEvent& msg) { ApplicationEvents1Message(msg); });
  // Start-up checks and decodes the move sound; the audio output is first tried, on the player's
  // own thread, once the window is on the screen (or by the first sound, whichever comes first).
  MediaPlayer1.deferOutput();
  app().guard([this] { FormCreate(); });
  winId();  // makes the native window, whose expose is watched
  platform::afterFirstExpose(*windowHandle(), *this,
                             [this] { app().guard([this] { MediaPlayer1.openOutput(); }); });
}

TForm1::~TForm1() {
  app().setKeyHook(nullptr);
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::createMenu() {
  MainMenu1 = menuBar();
  platform::showKeyboardModeTitle(*MainMenu1);
  auto item = [this](QMenu* group, const char* name, const QString& caption, QKeySequence key,
                     void (TForm1::*handler)()) {
    auto* action = group->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
      action->setShortcut(key);
      // Shortcuts act in every window of the program (the skin maker too) but not while a
      // modal dialog is open.
      action->setShortcutContext(Qt::ApplicationShortcut);
    }
    // Given over the bus, a command answers first; it opens no dialog over an open one.
    platform::connectGuarded(action, &QAction::triggered, this, [this, handler] {
      platform::runCommand(*this, [this, handler] { (this->*handler)(); });
    });
    return action;
  };
  N1 = MainMenu1->addMenu(QStringLiteral("Игра"));
  N1->setObjectName(QStringLiteral("N1"));
  N2 = item(N1, "N2", QStringLiteral("Новая игра"), QKeySequence(Qt::Key_F2), &TForm1::N2Click);
  N10 = item(N1, "N10", QStringLiteral("Таблица рекордов"), QKeySequence(Qt::Key_F5),
             &TForm1::N10Click);
  N3 = item(N1, "N3", QStringLiteral("Выход"), QKeySequence(Qt::Key_F10), &TForm1::N3Click);
  N8 = MainMenu1->addMenu(QStringLiteral("Настройки"));
  N8->setObjectName(QStringLiteral("N8"));
  N7 = item(N8, "N7", QStringLiteral("Выбор шкуры"), QKeySequence(Qt::Key_F4), &TForm1::N7Click);
  N9 = item(N8, "N9", QStringLiteral("Выключить звук"), QKeySequence(Qt::Key_F3), &TForm1::N9Click);
  N12 = item(N8, "N12", QStringLiteral("Создать шкуру"), QKeySequence(), &TForm1::N12Click);
  N11 = item(N8, "N11", QStringLiteral("Очистить реестр"), QKeySequence(), &TForm1::N11Click);
  N4 = MainMenu1->addMenu(QStringLiteral("Помощь"));
  N4->setObjectName(QStringLiteral("N4"));
  N5 = item(N4, "N5", QStringLiteral("Правила игры"), QKeySequence(Qt::Key_F1), &TForm1::N5Click);
  N6 = item(N4, "N6", QStringLiteral("О программе"), QKeySequence(), &TForm1::N6Click);
  platform::keepKeyGaps(*MainMenu1);
}

void TForm1::createClientArea() {
  ClientArea = new QWidget(this);
  ClientArea->setObjectName(QStringLiteral("ClientArea"));
  ClientArea->setFixedSize(kClientWidth, kClientHeight);
  ClientArea->setAutoFillBackground(true);
  QPalette palette = ClientArea->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  ClientArea->setPalette(palette);
  setCentralWidget(ClientArea);

  platform::TImage** named[game::kCells] = {
      &Image1, &Image2,  &Image3,  &Image4,  &Image5,  &Image6,  &Image7,  &Image8,
      &Image9, &Image10, &Image11, &Image12, &Image13, &Image14, &Image15, &Image16};
  void (TForm1::*clicks[game::kCells])() = {
      &TForm1::Image1Click,  &TForm1::Image2Click,  &TForm1::Image3Click,  &TForm1::Image4Click,
      &TForm1::Image5Click,  &TForm1::Image6Click,  &TForm1::Image7Click,  &TForm1::Image8Click,
      &TForm1::Image9Click,  &TForm1::Image10Click, &TForm1::Image11Click, &TForm1::Image12Click,
      &TForm1::Image13Click, &TForm1::Image14Click, &TForm1::Image15Click, &TForm1::Image16Click};
  // The cells in reading order inside one named group, so that a screen reader finds the board.
  Panel1 = new QWidget(ClientArea);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(0, 0, kBoardSide, kBoardSide);
  Panel1->setAccessibleName(QStringLiteral("Поле"));
  for (int cell = 1; cell <= game::kCells; ++cell) {
    auto* image = new platform::TImage(Panel1);
    image->setObjectName(QStringLiteral("Image%1").arg(cell));
    image->setAccessibleDescription(
        QStringLiteral("ряд %1, столбец %2").arg(game::row(cell) + 1).arg(game::column(cell) + 1));
    image->setGeometry(1 + kCellPitch * game::column(cell), 1 + kCellPitch * game::row(cell),
                       kCellSide, kCellSide);
    image->setStretch(true);
    image->OnClick = [this, handler = clicks[cell - 1]] { (this->*handler)(); };
    *named[cell - 1] = image;
    cells_[cell - 1] = image;
  }
  // A screen reader hears each command through the board: the window's keys are its keys.
  platform::setFocusStandIn(*Panel1);

  Image17 = new platform::TImage(ClientArea);
  Image17->setObjectName(QStringLiteral("Image17"));
  Image17->setGeometry(0, 0, kBoardSide, kBoardSide);
  Image17->setAccessibleName(QStringLiteral("GAME OVER"));
  Image17->hide();
  Image17->raise();

  StatusBar1 = new QStatusBar(ClientArea);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setGeometry(0, kStatusTop, kClientWidth, kStatusHeight);
  StatusPanel = new QLabel(StatusBar1);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  StatusBar1->addWidget(StatusPanel, 1);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (centred_) return;
  centred_ = true;
  platform::centreFrame(*this, [this] {
    const QScreen* s = screen();
    return s ? s->availableGeometry() : QRect();
  });
}

void TForm1::setRandom(std::unique_ptr<game::Random> random) { random_ = std::move(random); }

void TForm1::FormCreate() { StartProgramm(); }

void TForm1::StartProgramm() {
  StartFolder = platform::GetCurrentDir();
  SoundOff = 0;
  Board = game::solvedBoard();
  {
    store::SettingsHandle reg;
    reg.open(true);
    store::fillMissingDefaults(reg, namedStartFolder);
    SoundFolder = reg.ReadString(store::kInstDir) + "sound/";
    SkinFolder = reg.ReadString(store::kSkinPath);
    reg.CloseKey();
  }
  prepareSound(SoundEvent::Move);
  showBoard();
  EmptyCell = game::kBlank;
  GameRunning = 0;
}

void TForm1::showTile(int cell, int tile) {
  platform::TImage* image = cellImage(cell);
  image->setScreenPicture(
      [path = SkinFolder + std::to_string(tile) + ".bmp"](QSize size, qreal ratio) {
        return platform::loadCellPicture(path, size, ratio);
      });
  if (!dealing_) nameCell(cell, tile);
}

void TForm1::nameCell(int cell, int tile) {
  const QString name = tile == game::kBlank ? QStringLiteral("Пусто") : QString::number(tile);
  // Only a name that changes is reported on the bus.
  if (cellImage(cell)->accessibleName() != name) cellImage(cell)->setAccessibleName(name);
}

void TForm1::announce(const std::string& text, platform::Spoken kind) {
  platform::announce(*Panel1, QString::fromStdString(text), kind);
}

void TForm1::prepareSound(SoundEvent event) {
  MediaPlayer1.FileName = SoundFolder + soundFile(event);
  MediaPlayer1.Open();
}

void TForm1::playSound() {
  if (SoundOff == 0) MediaPlayer1.Play();
}

void TForm1::slide(game::Move move) {
  const int empty = EmptyCell;
  const int source = game::sourceCell(move, empty);
  if (source == 0) return;
  // The two pictures first: either load can fail, and then the board must not have changed.
  showTile(source, game::kBlank);
  showTile(empty, Board[source]);
  game::applyMove(Board, EmptyCell, move);
  MoveCount = game::nextMoveCount(MoveCount);
  playSound();
  if (GameRunning != 1) return;
  // The winning move is heard as the win.
  if (!game::isSolved(Board)) announce(game::moveSpoken(Board[empty], empty));
  EndOfGame();
}

void TForm1::MoveDown() { slide(game::Move::Down); }
void TForm1::MoveUp() { slide(game::Move::Up); }
void TForm1::MoveRight() { slide(game::Move::Right); }
void TForm1::MoveLeft() { slide(game::Move::Left); }

void TForm1::N2Click() {
  // The cells are named once for the dealt board, not for each step of the deal.
  dealing_ = true;
  const auto named = qScopeGuard([this] {
    dealing_ = false;
    for (int cell = 1; cell <= game::kCells; ++cell) nameCell(cell, Board[cell]);
  });
  GameRunning = 0;
  prepareSound(SoundEvent::Move);
  Board = game::solvedBoard();
  showBoard();
  EmptyCell = game::kBlank;
  random_->randomize();
  for (std::uint8_t steps = game::shuffleSteps(*random_); steps > 0; --steps) {
    slide(game::shuffleMove(random_->range(1, 5)));
  }
  MoveCount = 0;
  Image17->hide();
  for (int n = 1; n <= game::kCells; ++n) cellImage(n)->show();
  GameRunning = 1;
  StartTime = playClock();
  if (!Timer1->isActive()) Timer1->start();
  announce(game::dealSpoken(Board));
}

void TForm1::showGameOver() {
  // The picture is decoded when a game is first won: no start needs it.
  if (!gameOverMade_) {
    gameOverMade_ = true;
    Image17->setScreenPicture([](QSize, qreal ratio) { return gameOverPicture(ratio); });
  }
  Image17->show();
}

void TForm1::setStatus(std::int64_t playTime) {
  StatusPanel->setText(QString::fromStdString(game::statusText(playTime, MoveCount)));
}

void TForm1::Timer1Timer() {
  GameTime = playClock() - StartTime;
  setStatus(GameTime);
}

void TForm1::EndOfGame() {
  if (!game::isSolved(Board)) return;
  for (int n = 1; n <= game::kCells; ++n) cellImage(n)->hide();
  Timer1->stop();
  showGameOver();
  setStatus(GameTime);
  // The name entry opens right after it.
  announce(game::winSpoken(GameTime, MoveCount), platform::Spoken::Notice);
  prepareSound(SoundEvent::Fanfare);
  playSound();
  AddName();
}

void TForm1::AddName() {
  // Each call holds its own handle and dialog: a board solved again from inside the name-entry
  // dialog runs a nested call.
  store::SettingsHandle reg;
  RecordStore records(reg);
  int place = 0;
  // The counts are read in one read of the store: another program holding it is waited for once,
  // and a store that stays busy is reported naming the count that could not be read.
  const bool opened = reg.openAndRead(store::placeMoves(1), [&] {
    place =
        game::recordPlace(GameRunning, MoveCount, [&records](int p) { return records.moves(p); });
  });
  if (!opened || place == 0) return;
  prepareSound(SoundEvent::Record);
  playSound();
  showFresh(Form6, this);

  // The result enters its place and the ones from there on move down; the place is chosen again
  // from the table as it stands now, inside the write, so that the table stays in order and
  // nobody's record is lost.
  records.enter({PlayerName, MoveCount}, place);
}

void TForm1::ApplicationEvents1Message(QKeyEvent& msg) {
  if (msg.type() != QEvent::KeyPress || (msg.modifiers() & Qt::AltModifier)) return;
  if (GameRunning == 0) return;
  switch (msg.key()) {
    case Qt::Key_Left:
      MoveLeft();
      break;
    case Qt::Key_Up:
      MoveUp();
      break;
    case Qt::Key_Right:
      MoveRight();
      break;
    case Qt::Key_Down:
      MoveDown();
      break;
    default:
      break;
  }
}

void TForm1::cellClick(int cell) {
  if (GameRunning != 1) return;
  for (const game::ClickMove& click : game::clickMoves(cell)) {
    if (EmptyCell == click.emptyCell) slide(click.move);
  }
}

void TForm1::Image1Click() { cellClick(1); }
void TForm1::Image2Click() { cellClick(2); }
void TForm1::Image3Click() { cellClick(3); }
void TForm1::Image4Click() { cellClick(4); }
void TForm1::Image5Click() { cellClick(5); }
void TForm1::Image6Click() { cellClick(6); }
void TForm1::Image7Click() { cellClick(7); }
void TForm1::Image8Click() { cellClick(8); }
void TForm1::Image9Click() { cellClick(9); }
void TForm1::Image10Click() { cellClick(10); }
void TForm1::Image11Click() { cellClick(11); }
void TForm1::Image12Click() { cellClick(12); }
void TForm1::Image13Click() { cellClick(13); }
void TForm1::Image14Click() { cellClick(14); }
void TForm1::Image15Click() { cellClick(15); }
void TForm1::Image16Click() { cellClick(16); }

void TForm1::N5Click() { showFresh(Form2, this); }

void TForm1::N6Click() { showFresh(Form3, this); }

void TForm1::N10Click() { showFresh(Form5, this); }

void TForm1::N7Click() {
  showFresh(Form4, this, [](TForm4& dialog) { dialog.Label2->setVisible(false); });
}

void TForm1::N12Click() {
  CreatSkin = new TCreatSkin(this);
  CreatSkin->show();
}

void TForm1::N3Click() { close(); }

void TForm1::N9Click() {
  if (SoundOff == 1) {
    N9->setText(QStringLiteral("Выключить звук"));
    SoundOff = 0;
  } else {
    N9->setText(QStringLiteral("Включить звук"));
    SoundOff = 1;
  }
}

void TForm1::N11Click() {
  store::SettingsHandle().erase();
  // A store file that cannot be used at all would keep every later start from working: it goes
  // aside, bytes kept, so that the next start begins with the defaults.
  store::SetAsideDamaged(store::HKEY_LOCAL_MACHINE());
  close();
}
