// SPDX-License-Identifier: GPL-3.0-or-later
// Playing: the deal, the arrow keys and cell clicks, the play clock with the status line, and
// the end of a won game.

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <thread>

#include "FEnterName6.h"
#include "GuiSupport.h"
#include "MainForm.h"
#include "game/Board.h"
#include "game/Records.h"
#include "platform/desktop/Application.h"
#include "store/Registry.h"
#include "store/Settings.h"
#include "support/SoundFiles.h"

using testsupport::errors;
using testsupport::kFanfareSound;
using testsupport::kMoveSound;
using testsupport::ScriptedRandom;
using testsupport::shownTile;
using testsupport::StartFolderFixture;

namespace {

// The blank after Game::dealColumnUp (cell 4 at side 4) and the step from a cell to the one below.
constexpr int kDealt = testsupport::kThreeUpBlank;
constexpr int kDown = game::kSide;
// The blank's tile file, which every move loads.
const std::string kBlankFile = std::to_string(game::kBlank) + ".bmp";

QString cellName(int cell) { return QStringLiteral("Image%1").arg(cell); }

// A fixture with a colour skin, so that each cell's picture tells which tile it shows, and a
// record table nobody can enter, so that a win asks for no name unless a test wants it.
struct Game {
  StartFolderFixture fx;
  std::unique_ptr<TForm1> form;
  bool recordsReachable;

  explicit Game(bool reachable = false) : recordsReachable(reachable) {
    StartFolderFixture::writeColourSkin(fx.skinFolder());
  }

  // Opens the main window; false when it did not become active. The test checks the result
  // itself (QVERIFY(g.start())), since a check in here would only leave this function.
  [[nodiscard]] bool start() {
    form = std::make_unique<TForm1>();
    if (!recordsReachable) {
      store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
      if (!reg.OpenKey(store::kKeyPath, false)) return false;
      for (int place = 1; place <= game::kPlaces; ++place)
        reg.WriteInteger(store::placeMoves(place), -1);
    }
    form->show();
    form->activateWindow();
    return QTest::qWaitForWindowActive(form.get());
  }

  // The blank climbs three cells up the last column, to kDealt: three moves up win.
  void dealColumnUp() { testsupport::dealThreeUp(*form); }

  void checkPicturesMatchBoard() const {
    for (int cell = 1; cell <= game::kCells; ++cell)
      QCOMPARE(shownTile(*form, cell), int(Board[cell]));
  }
};

void press(QObject* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           bool autoRepeat = false) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
  QApplication::sendEvent(target, &event);
}

// Counts the paint events each cell receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(TForm1& form) {
    for (int cell = 1; cell <= game::kCells; ++cell) form.cellImage(cell)->installEventFilter(this);
  }
  QMap<QString, int> counts;
  int total() const {
    int n = 0;
    for (int c : counts) n += c;
    return n;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++counts[watched->objectName()];
    return false;
  }
};

// Shows errors in the real message box while it lives. A box opened on top of the first one is
// counted and closed at once, so that a test sees the pile-up instead of waiting in it.
class RealErrorBox {
 public:
  RealErrorBox() {
    platform::TApplication::instance()->setErrorSink(nullptr);
    watcher_.setInterval(10);
    QObject::connect(&watcher_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      if (!first) {
        first = box;
      } else if (box != first) {
        ++stacked;
        box->done(QMessageBox::Ok);
      }
    });
    watcher_.start();
  }
  ~RealErrorBox() {
    platform::TApplication::instance()->setErrorSink([](const QString& text) { errors() << text; });
  }

  QPointer<QMessageBox> first;
  int stacked = 0;

 private:
  QTimer watcher_;
};

// Types `keys` into `window` as a real keyboard would: words separated by spaces name the keys
// ("Alt", "Esc", "Enter", the arrows); "+Alt" presses Alt and "-Alt" releases it, and the keys
// between them are pressed with Alt held.
void typeKeys(QWindow* window, const QString& keys) {
  static const QMap<QString, Qt::Key> names{{"Alt", Qt::Key_Alt},      {"Esc", Qt::Key_Escape},
                                            {"Enter", Qt::Key_Return}, {"Up", Qt::Key_Up},
                                            {"Down", Qt::Key_Down},    {"Left", Qt::Key_Left},
                                            {"Right", Qt::Key_Right}};
  Qt::KeyboardModifiers held;
  for (const QString& word : keys.split(' ', Qt::SkipEmptyParts)) {
    if (word == "+Alt" || word == "-Alt") {
      const bool press = word == "+Alt";
      QTest::simulateEvent(window, press, Qt::Key_Alt, held, QString(), false);
      held.setFlag(Qt::AltModifier, press);
      continue;
    }
    QVERIFY2(names.contains(word), qPrintable(word));
    for (bool press : {true, false})
      QTest::simulateEvent(window, press, names[word], held, QString(), false);
  }
}

std::int64_t monotonicMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

class PlayTest : public QObject {
  Q_OBJECT

 private slots:
  void dealShufflesFromTheSolvedOrder() {
    Game g;
    QVERIFY(g.start());
    MoveCount = 17;
    for (int deal = 0; deal < 20; ++deal) {
      g.form->N2Click();
      QVERIFY(errors().isEmpty());
      QVERIFY(game::isConsistent(Board, EmptyCell));
      g.checkPicturesMatchBoard();
      QCOMPARE(MoveCount, 0);
      QCOMPARE(GameRunning, std::uint8_t{1});
      QVERIFY(g.form->Timer1->isActive());
      QVERIFY(!g.form->gameOverImage()->isVisible());
      for (int cell = 1; cell <= game::kCells; ++cell)
        QVERIFY(g.form->cellImage(cell)->isVisible());
      QCOMPARE(g.form->MediaPlayer1.FileName, g.fx.soundFolder() + kMoveSound);
    }
  }

  // A command repaints nothing while it runs and each cell at most once after it.
  void oneRepaintAfterACommand() {
    Game g;
    QVERIFY(g.start());
    QVERIFY(QTest::qWaitForWindowExposed(g.form.get()));
    PaintCounter painted(*g.form);
    QApplication::processEvents();
    painted.counts.clear();
    g.dealColumnUp();
    QCOMPARE(painted.total(), 0);
    QApplication::processEvents();
    QVERIFY(painted.total() > 0);
    for (int n : painted.counts) QCOMPARE(n, 1);

    painted.counts.clear();
    g.form->MoveUp();
    QCOMPARE(painted.total(), 0);
    QApplication::processEvents();
    QCOMPARE(painted.counts,
             (QMap<QString, int>{{cellName(kDealt), 1}, {cellName(kDealt + kDown), 1}}));
  }

  void dealUsesTheScriptedDraws() {
    Game g;
    QVERIFY(g.start());
    auto random = std::make_unique<ScriptedRandom>(testsupport::threeUpDraws());
    ScriptedRandom* seen = random.get();
    g.form->setRandom(std::move(random));
    g.form->N2Click();
    QCOMPARE(seen->seeds, 1);
    QCOMPARE(int(EmptyCell), kDealt);
    const game::Board expected = testsupport::threeUpBoard();
    for (int cell = 1; cell <= game::kCells; ++cell) QCOMPARE(Board[cell], expected[cell]);
    g.checkPicturesMatchBoard();
  }

  void aDealThatEndsSolvedStillStartsAGame() {
    Game g;
    QVERIFY(g.start());
    std::vector<int> draws{150};
    for (int i = 0; i < 170; ++i) draws.push_back(i % 2 ? 3 : 4);  // down, up, down, up, ...
    g.form->setRandom(std::make_unique<ScriptedRandom>(draws));
    g.form->N2Click();
    QVERIFY(Board == game::solvedBoard());
    QCOMPARE(GameRunning, std::uint8_t{1});
    QVERIFY(g.form->cellImage(1)->isVisible());
    // Two moves away and back win it.
    g.form->MoveRight();
    QVERIFY(g.form->cellImage(1)->isVisible());
    g.form->MoveLeft();
    QVERIFY(g.form->gameOverImage()->isVisible());
    QCOMPARE(MoveCount, 2);
  }

  void dealFailures() {
    {
      Game g;
      QVERIFY(g.start());
      g.dealColumnUp();
      const game::Board before = Board;
      QFile::remove(QString::fromStdString(g.fx.soundFolder() + kMoveSound));
      g.form->setRandom(std::make_unique<ScriptedRandom>(std::vector<int>{150, 1}));
      g.form->N2->trigger();
      QCOMPARE(errors().size(), 1);
      QVERIFY(errors()[0].startsWith("Couldn't open"));
      QVERIFY(Board == before);
      QCOMPARE(GameRunning, std::uint8_t{0});
      QVERIFY(g.form->Timer1->isActive());
    }
    {
      Game g;
      QVERIFY(g.start());
      QFile::remove(QString::fromStdString(g.fx.skinFolder() + "8.bmp"));
      g.form->N2->trigger();
      QCOMPARE(errors().size(), 1);
      QCOMPARE(errors()[0],
               QString::fromStdString("Cannot open file " + g.fx.skinFolder() + "8.bmp."));
      QCOMPARE(GameRunning, std::uint8_t{0});
      QTest::keyClick(g.form.get(), Qt::Key_Right);
      QCOMPARE(errors().size(), 1);
    }
  }

  void arrowKeysMoveOncePerPress() {
    Game g;
    QVERIFY(g.start());
    // Before the first game the keys do nothing.
    QTest::keyClick(g.form.get(), Qt::Key_Down);
    QCOMPARE(MoveCount, 0);
    QVERIFY(Board == game::solvedBoard());

    g.dealColumnUp();
    // Blank in kDealt at the end of its row: up slides the tile below it up; left and down and
    // right are tested too.
    QTest::keyClick(g.form.get(), Qt::Key_Up);
    QCOMPARE(MoveCount, 1);
    QCOMPARE(int(EmptyCell), kDealt + kDown);
    // A press through the window, the way a real X server delivers it, is one move too.
    QTest::keyClick(g.form->windowHandle(), Qt::Key_Right);
    QCOMPARE(MoveCount, 2);
    QCOMPARE(int(EmptyCell), kDealt + kDown - 1);
    QTest::keyClick(g.form->windowHandle(), Qt::Key_Left);
    QCOMPARE(MoveCount, 3);
    QTest::keyClick(g.form.get(), Qt::Key_Down);
    QCOMPARE(MoveCount, 4);
    QCOMPARE(int(EmptyCell), kDealt);
    g.checkPicturesMatchBoard();

    // Repeats move the blank along its row to the border, where one more is a no-op that is not
    // counted.
    for (int n = 0; n < game::kSide; ++n) press(g.form.get(), Qt::Key_Right, Qt::NoModifier, true);
    QCOMPARE(MoveCount, 4 + game::kSide - 1);
    QCOMPARE(int(EmptyCell), kDealt - (game::kSide - 1));

    // Alt combinations, releases and other keys are no moves.
    press(g.form.get(), Qt::Key_Left, Qt::AltModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(g.form.get(), &release);
    QTest::keyClick(g.form.get(), Qt::Key_A);
    QCOMPARE(MoveCount, 4 + game::kSide - 1);
    QVERIFY(errors().isEmpty());
  }

  void keysWhileAMenuIsOpenAreNoMoves() {
    Game g;
    QVERIFY(g.start());
    g.dealColumnUp();
    g.form->N1->popup(g.form->mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Up);
    QCOMPARE(MoveCount, 0);
    g.form->N1->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());
  }

  // After Alt the menu bar holds the keyboard with no menu open: the arrows walk the menu bar and
  // move no tile until the menu bar lets the keyboard go.
  void arrowsInTheMenuBarsKeyboardModeAreNoMoves() {
    Game g;
    QVERIFY(g.start());
    g.dealColumnUp();  // blank in kDealt: up and right would move a tile
    QTest::keyClick(g.form->windowHandle(), Qt::Key_Alt);
    QTRY_VERIFY(g.form->MainMenu1->hasFocus());
    QVERIFY(!QApplication::activePopupWidget());
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Right})
      QTest::keyClick(g.form->windowHandle(), key);
    QCOMPARE(g.form->MainMenu1->activeAction(), g.form->N8->menuAction());
    QCOMPARE(MoveCount, 0);
    QTest::keyClick(g.form->windowHandle(), Qt::Key_Up);
    QCOMPARE(MoveCount, 0);
    for (int n = 0;
         n < 3 && (QApplication::activePopupWidget() || g.form->MainMenu1->activeAction()); ++n) {
      QWidget* target = QApplication::activePopupWidget();
      if (target)
        QTest::keyClick(target, Qt::Key_Escape);
      else
        QTest::keyClick(g.form->windowHandle(), Qt::Key_Escape);
    }
    QTRY_VERIFY(!g.form->MainMenu1->activeAction());
    QTest::keyClick(g.form->windowHandle(), Qt::Key_Up);
    QCOMPARE(MoveCount, 1);
    QVERIFY(errors().isEmpty());
  }

  // Once the menu bar's keyboard mode has ended, a title under a resting pointer is highlighted
  // as in that mode, but the keys go to the game again: whether the mode ended with Esc, with
  // Alt again or with a click on the board.
  void aHoveredTitleTakesNoKeysOnceTheKeyboardModeEnds_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("Alt again") << "Alt";
    QTest::newRow("click on the board") << "click";
  }
  void aHoveredTitleTakesNoKeysOnceTheKeyboardModeEnds() {
    QFETCH(QString, ending);
    Game g;
    QVERIFY(g.start());
    g.dealColumnUp();  // blank in kDealt: up, then down, then up move a tile each
    QWindow* window = g.form->windowHandle();
    QMenuBar* bar = g.form->MainMenu1;
    const QPoint title =
        bar->mapTo(g.form.get(), bar->actionGeometry(g.form->N1->menuAction()).center());
    QTest::mouseMove(window, title - QPoint(4, 0));
    QTest::mouseMove(window, title);
    QTest::keyClick(window, Qt::Key_Alt);
    QTRY_VERIFY(bar->hasFocus());
    QTest::keyClick(window, Qt::Key_Right);
    QCOMPARE(MoveCount, 0);
    if (ending == "Esc") {
      QTest::keyClick(window, Qt::Key_Escape);
    } else if (ending == "Alt") {
      QTest::keyClick(window, Qt::Key_Alt);
    } else {
      const QPoint blank = g.form->cellImage(kDealt)->mapTo(g.form.get(), QPoint(30, 30));
      QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, blank);
    }
    QTest::mouseMove(window, title - QPoint(4, 0));
    QTest::mouseMove(window, title);
    QCOMPARE(bar->activeAction(), g.form->N1->menuAction());
    int moves = 0;
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Up}) {
      QTest::keyClick(window, key);
      QCOMPARE(MoveCount, ++moves);
      QVERIFY(!QApplication::activePopupWidget());
    }
    QVERIFY(errors().isEmpty());
  }

  // Every Alt toggles the menu bar's keyboard mode, as on the platform the game comes from,
  // whatever ended the mode before it: the Alt after it begins the mode again, and the Down after
  // that drops the first menu down instead of moving a tile. Alt held with arrows begins no mode
  // and moves nothing. Once the mode ends again, an arrow is a move and an F-key its command.
  void everyAltBeginsTheKeyboardMode_data() {
    QTest::addColumn<QString>("keys");  // "+Alt" and "-Alt" press and release Alt, others click
    QTest::addColumn<bool>("dealt");    // the keys chose "Новая игра"
    QTest::newRow("Alt Esc") << "Alt Esc" << false;
    QTest::newRow("Alt Alt") << "Alt Alt" << false;
    QTest::newRow("a command: Alt Down Enter") << "Alt Down Enter" << true;
    QTest::newRow("a menu closed: Alt Down Esc Esc") << "Alt Down Esc Esc" << false;
    QTest::newRow("Alt held with arrows") << "+Alt Up Right Up -Alt" << false;
    QTest::newRow("Alt+Up Alt+Right Alt+Up")
        << "+Alt Up -Alt +Alt Right -Alt +Alt Up -Alt" << false;
    QTest::newRow("Alt held with arrows after Alt Esc") << "Alt Esc +Alt Up Right -Alt" << false;
  }
  void everyAltBeginsTheKeyboardMode() {
    QFETCH(QString, keys);
    QFETCH(bool, dealt);
    Game g;
    QVERIFY(g.start());
    g.dealColumnUp();
    QWindow* window = g.form->windowHandle();
    QMenuBar* bar = g.form->MainMenu1;
    // The blank one below kDealt: up, down and right would move a tile.
    QTest::keyClick(window, Qt::Key_Up);
    // A new game chosen from the menu deals the blank into kDealt again.
    g.form->setRandom(std::make_unique<ScriptedRandom>(testsupport::threeUpDraws()));
    typeKeys(window, keys);
    const int moves = dealt ? 0 : 1;
    const int blank = dealt ? kDealt : kDealt + kDown;
    QCOMPARE(MoveCount, moves);
    QCOMPARE(int(EmptyCell), blank);
    QVERIFY2(!QApplication::activePopupWidget(), "a menu stayed open");
    QVERIFY2(!bar->activeAction(), "the keyboard mode did not end");

    for (int round = 1; round <= 2; ++round) {
      typeKeys(window, "Alt Down");
      QCOMPARE(QApplication::activePopupWidget(), g.form->N1);
      QCOMPARE(MoveCount, moves);
      typeKeys(window, "Esc Esc");
      QVERIFY(!QApplication::activePopupWidget());
      QVERIFY(!bar->activeAction());
    }
    QTest::keyClick(window, Qt::Key_Up);
    QCOMPARE(MoveCount, moves + 1);
    QCOMPARE(int(EmptyCell), blank + kDown);
    QTest::keyClick(window, Qt::Key_F3);
    QCOMPARE(g.form->N9->text(), QStringLiteral("Включить звук"));
    QVERIFY(errors().isEmpty());
  }

  // The keyboard mode shows its current title highlighted in the style in force: while the mode
  // lasts that title is drawn unlike its plain look and the other titles as they are; once the
  // mode ends the bar looks as before.
  void theKeyboardModeShowsItsTitle() {
    Game g;
    QVERIFY(g.start());
    QVERIFY(QTest::qWaitForWindowExposed(g.form.get()));
    QWindow* window = g.form->windowHandle();
    QMenuBar* bar = g.form->MainMenu1;
    const QList<QAction*> titles{g.form->N1->menuAction(), g.form->N8->menuAction(),
                                 g.form->N4->menuAction()};
    // The pixels of each title as the bar is drawn now.
    auto drawn = [&] {
      const QImage image = bar->grab().toImage();
      const qreal ratio = image.devicePixelRatio();
      QList<QImage> parts;
      for (QAction* title : titles) {
        const QRect r = bar->actionGeometry(title);
        parts << image.copy(
            QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toAlignedRect());
      }
      return parts;
    };
    const QList<QImage> plain = drawn();
    typeKeys(window, "Alt");
    QCOMPARE(bar->activeAction(), titles[0]);
    QList<QImage> seen = drawn();
    QVERIFY2(seen[0] != plain[0], "the keyboard mode's title is drawn as a plain title");
    QVERIFY(seen[1] == plain[1] && seen[2] == plain[2]);
    typeKeys(window, "Right");
    seen = drawn();
    QVERIFY2(seen[1] != plain[1], "the keyboard mode's title is drawn as a plain title");
    QVERIFY(seen[0] == plain[0] && seen[2] == plain[2]);
    typeKeys(window, "Esc");
    QVERIFY(drawn() == plain);
    QVERIFY(errors().isEmpty());
  }

  // Only the keyboard mode's title is drawn otherwise than the application's style draws it: a
  // plain, hovered, open or disabled title is the style's own, and a style that marks the
  // keyboard mode's title itself (as -style windows does) keeps that look.
  void theMenuBarIsDrawnInTheApplicationsStyle() {
    Game g;
    QVERIFY(g.start());
    QMenuBar* bar = g.form->MainMenu1;
    QStyle* own = QApplication::style();
    QVERIFY(bar->style() != own);
    auto draw = [&](QStyle* style, QStyle::State state) {
      QImage image(bar->actionGeometry(g.form->N1->menuAction()).size(),
                   QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QStyleOptionMenuItem option;
      option.initFrom(bar);
      option.state = state;
      option.rect = image.rect();
      option.menuRect = bar->rect();
      option.menuItemType = QStyleOptionMenuItem::Normal;
      option.checkType = QStyleOptionMenuItem::NotCheckable;
      option.text = g.form->N1->title();
      QPainter painter(&image);
      style->drawControl(QStyle::CE_MenuBarItem, &option, &painter, bar);
      return image;
    };
    const QStyle::State plain = QStyle::State_Enabled;
    const QStyle::State selected = plain | QStyle::State_Selected | QStyle::State_HasFocus;
    for (QStyle::State state :
         {plain, selected, selected | QStyle::State_Sunken, QStyle::State(QStyle::State_None)})
      QVERIFY(draw(bar->style(), state) == draw(own, state));

    typeKeys(g.form->windowHandle(), "Alt");
    QVERIFY(bar->hasFocus());
    const QImage keyboardMode = draw(bar->style(), selected);
    QVERIFY(keyboardMode != draw(own, plain));
    if (draw(own, selected) != draw(own, plain))
      QVERIFY(keyboardMode == draw(own, selected));
    else
      QVERIFY(keyboardMode == draw(own, selected | QStyle::State_Sunken));
    QVERIFY(draw(bar->style(), selected | QStyle::State_Sunken) ==
            draw(own, selected | QStyle::State_Sunken));
    typeKeys(g.form->windowHandle(), "Esc");
  }

  // A failing move shows its message in the error box; the keys pressed there belong to the box:
  // they move no tile and stack no further box, and Enter closes it.
  void keysInTheErrorBoxBelongToTheBox() {
    Game g;
    QVERIFY(g.start());
    g.dealColumnUp();
    QFile::remove(QString::fromStdString(g.fx.skinFolder() + kBlankFile));
    RealErrorBox boxes;
    QString text;
    bool closedByEnter = false;
    testsupport::onNextModal([&](QDialog& dialog) {
      auto* box = qobject_cast<QMessageBox*>(&dialog);
      QVERIFY(box);
      text = box->text();
      for (Qt::Key key : {Qt::Key_Up, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left}) {
        QTest::keyClick(box->windowHandle(), key);
      }
      QTest::keyClick(box->windowHandle(), Qt::Key_Return);
      closedByEnter = !box->isVisible();
      if (box->isVisible()) box->done(QMessageBox::Ok);
    });
    QTest::keyClick(g.form->windowHandle(), Qt::Key_Up);
    QCOMPARE(text,
             QString::fromStdString("Cannot open file " + g.fx.skinFolder() + kBlankFile + "."));
    QCOMPARE(boxes.stacked, 0);
    QVERIFY(closedByEnter);
    QCOMPARE(MoveCount, 0);
    QCOMPARE(int(EmptyCell), kDealt);
  }

  void arrowKeysInADialogsEditBoxMoveTilesAndTheCaret() {
    Game g;
    QVERIFY(g.start());
    g.dealColumnUp();
    int caretBefore = -1;
    int caretAfter = -1;
    testsupport::onNextModal([&](QDialog& dialog) {
      auto* edit = dialog.findChild<QLineEdit*>();
      QVERIFY(edit);
      edit->setFocus();
      QTest::keyClicks(edit, "abc");
      caretBefore = edit->cursorPosition();
      QTest::keyClick(edit, Qt::Key_Left);
      caretAfter = edit->cursorPosition();
      dialog.reject();
    });
    auto* dialog = new TForm6(g.form.get());
    platform::TApplication::instance()->execModal(*dialog);
    QCOMPARE(caretBefore, 3);
    QCOMPARE(caretAfter, 2);
    QCOMPARE(MoveCount, 0);  // the blank in kDealt has nothing on its right
    testsupport::onNextModal([&](QDialog& d) {
      QTest::keyClick(d.findChild<QLineEdit*>(), Qt::Key_Up);
      d.reject();
    });
    platform::TApplication::instance()->execModal(*new TForm6(g.form.get()));
    QCOMPARE(MoveCount, 1);
    QCOMPARE(int(EmptyCell), kDealt + kDown);
  }

  // A failing move from the key hook inside a modal dialog ends that dialog and the command that
  // opened it; the message is shown once and the key press goes no further.
  void aHookErrorInsideADialogEndsTheDialog() {
    Game g;
    QVERIFY(g.start());
    g.dealColumnUp();
    QFile::remove(QString::fromStdString(g.fx.skinFolder() + kBlankFile));
    bool stillOpen = true;
    testsupport::onNextModal([&](QDialog& dialog) {
      QTest::keyClick(&dialog, Qt::Key_Up);
      stillOpen = dialog.isVisible();
    });
    g.form->N10->trigger();
    QVERIFY(!stillOpen);
    QCOMPARE(errors(), QStringList{QString::fromStdString("Cannot open file " + g.fx.skinFolder() +
                                                          kBlankFile + ".")});
    QCOMPARE(MoveCount, 0);
    QCOMPARE(int(EmptyCell), kDealt);
  }

  void clicksSlideTheClickedTile() {
    Game g;
    QVERIFY(g.start());
    g.form->N2Click();
    // For every blank position, click every cell and check what moved.
    for (int empty = 1; empty <= game::kCells; ++empty) {
      for (int cell = 1; cell <= game::kCells; ++cell) {
        // Bring the blank to `empty` with moves, then reset the count.
        while (EmptyCell != empty) {
          if (game::row(EmptyCell) < game::row(empty))
            g.form->MoveUp();
          else if (game::row(EmptyCell) > game::row(empty))
            g.form->MoveDown();
          else if (game::column(EmptyCell) < game::column(empty))
            g.form->MoveLeft();
          else
            g.form->MoveRight();
        }
        const game::Board before = Board;
        const int countBefore = MoveCount;
        QTest::mouseClick(g.form->cellImage(cell), Qt::LeftButton);
        const bool neighbour = (game::row(cell) == game::row(empty) &&
                                std::abs(game::column(cell) - game::column(empty)) == 1) ||
                               (game::column(cell) == game::column(empty) &&
                                std::abs(game::row(cell) - game::row(empty)) == 1);
        if (neighbour) {
          QCOMPARE(MoveCount, countBefore + 1);
          QCOMPARE(int(EmptyCell), cell);
          QCOMPARE(Board[empty], before[cell]);
        } else {
          QCOMPARE(MoveCount, countBefore);
          QVERIFY(Board == before);
        }
        g.checkPicturesMatchBoard();
      }
    }
    QVERIFY(errors().isEmpty());
  }

  void doubleClickMovesOnce() {
    Game g;
    QVERIFY(g.start());
    g.dealColumnUp();
    // What the window system delivers for a double click: press, release, double-click press,
    // release.
    QWidget* cell = g.form->cellImage(kDealt + kDown);
    const QPointF at(30, 30);
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, cell->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(cell, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    QCOMPARE(MoveCount, 1);
    QCOMPARE(int(EmptyCell), kDealt + kDown);
  }

  // A click is a press and a release over the same cell. Real mouse events through the window:
  // the cell that took the press also gets the release, wherever the pointer then is.
  void aReleaseCountsOnlyOverThePressedCell_data() {
    QTest::addColumn<int>("pressed");
    QTest::addColumn<QList<int>>("path");  // cells the pointer passes, the last one released on;
                                           // 0 is the status line, off the board
    QTest::addColumn<bool>("moves");
    // The blank in kDealt: the tiles below it and on its left can move.
    const int below = kDealt + kDown;
    QTest::newRow("released on the pressed tile") << below << QList<int>{below} << true;
    QTest::newRow("dragged off and back") << below << QList<int>{below + kDown, 0, below} << true;
    QTest::newRow("released on the blank") << below << QList<int>{kDealt} << false;
    QTest::newRow("released on another movable tile") << below << QList<int>{kDealt - 1} << false;
    QTest::newRow("pressed on a fixed tile, released on a movable one")
        << below + kDown << QList<int>{below} << false;
    QTest::newRow("released off the board") << below << QList<int>{0} << false;
    QTest::newRow("released on a tile far away") << below << QList<int>{below + 2 * kDown} << false;
  }

  void aReleaseCountsOnlyOverThePressedCell() {
    QFETCH(int, pressed);
    QFETCH(QList<int>, path);
    QFETCH(bool, moves);
    Game g;
    QVERIFY(g.start());
    g.dealColumnUp();
    QCOMPARE(int(EmptyCell), kDealt);
    const game::Board before = Board;
    QWindow* window = g.form->windowHandle();
    const auto at = [&](int cell) {
      QWidget* target = cell == 0 ? static_cast<QWidget*>(g.form->StatusPanel)
                                  : static_cast<QWidget*>(g.form->cellImage(cell));
      return target->mapTo(g.form.get(), target->rect().center());
    };
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at(pressed));
    for (int cell : path) QTest::mouseMove(window, at(cell));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at(path.last()));
    if (moves) {
      QCOMPARE(MoveCount, 1);
      QCOMPARE(int(EmptyCell), pressed);
    } else {
      QCOMPARE(MoveCount, 0);
      QVERIFY(Board == before);
    }
    g.checkPicturesMatchBoard();
    QVERIFY(errors().isEmpty());
  }

  void statusLineShowsPlayTimeAndMoves_data() {
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<QString>("time");
    QTest::newRow("start") << qint64(0) << "0:00:00";
    QTest::newRow("5 min 3 s") << qint64((5 * 60 + 3) * 1000 + 999) << "0:05:03";
    QTest::newRow("10 h") << qint64(10 * 3600 * 1000) << "10:00:00";
    QTest::newRow("over a day") << qint64((86400 + 61) * 1000) << "0:01:01";
  }

  void statusLineShowsPlayTimeAndMoves() {
    QFETCH(qint64, elapsed);
    QFETCH(QString, time);
    Game g;
    QVERIFY(g.start());
    std::int64_t now = 1'000'000;
    g.form->playClock = [&now] { return now; };
    g.dealColumnUp();
    QCOMPARE(g.form->StatusPanel->text(), QString());  // the deal leaves the line alone
    g.form->MoveUp();
    now += elapsed;
    g.form->Timer1Timer();
    QCOMPARE(g.form->StatusPanel->text(), "Время игры: " + time + "  Количество ходов: 1");
  }

  void newGameDuringAGameKeepsTheClockRunning() {
    Game g;
    QVERIFY(g.start());
    std::int64_t now = 5'000;
    g.form->playClock = [&now] { return now; };
    g.dealColumnUp();
    now += 42'000;
    g.form->Timer1Timer();
    QVERIFY(g.form->StatusPanel->text().startsWith("Время игры: 0:00:42"));
    g.dealColumnUp();
    QVERIFY(g.form->Timer1->isActive());
    g.form->Timer1Timer();
    QCOMPARE(g.form->StatusPanel->text(), QString("Время игры: 0:00:00  Количество ходов: 0"));
    // The real timer ticks by itself.
    g.form->playClock = [] { return std::int64_t{0}; };
    g.form->StatusPanel->clear();
    QTRY_VERIFY_WITH_TIMEOUT(!g.form->StatusPanel->text().isEmpty(), 3000);
  }

  // The real clock over a few seconds: the k-th tick shows k seconds, as the monotonic clock
  // says. The deal is made at a point of the second where a timer that may fire up to 5 % early
  // does so.
  void clockTicksShowWholeSeconds_data() {
    QTest::addColumn<int>("phase");  // milliseconds into the monotonic clock's second
    QTest::newRow("150 ms") << 150;
    QTest::newRow("650 ms") << 650;
  }

  void clockTicksShowWholeSeconds() {
    QFETCH(int, phase);
    Game g;
    QVERIFY(g.start());
    while (monotonicMilliseconds() % 1000 != phase)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    g.dealColumnUp();
    struct Tick {
      QString text;
      std::int64_t elapsed;
    };
    QList<Tick> ticks;
    QObject::connect(g.form->Timer1, &QTimer::timeout, g.form.get(), [&] {
      ticks << Tick{g.form->StatusPanel->text(), monotonicMilliseconds() - StartTime};
    });
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 3, 5000);
    for (int k = 1; k <= 3; ++k) {
      const Tick& tick = ticks[k - 1];
      QCOMPARE(tick.text, QStringLiteral("Время игры: 0:00:0%1  Количество ходов: 0").arg(k));
      QVERIFY2(
          tick.elapsed >= 1000 * k && tick.elapsed < 1000 * (k + 1),
          qPrintable(QStringLiteral("tick %1 came %2 ms after the deal").arg(k).arg(tick.elapsed)));
    }
  }

  // A new game while the clock runs keeps the timer's phase: the first tick after the deal comes
  // less than a second after it, where a restarted timer would take a whole second. The deal
  // comes late in the timer's second, so that the kept phase brings the tick soon after it.
  void newGameKeepsTheTimersPhase() {
    Game g;
    QVERIFY(g.start());
    QList<std::pair<std::int64_t, QString>> ticks;
    QObject::connect(g.form->Timer1, &QTimer::timeout, g.form.get(), [&] {
      ticks << std::pair(monotonicMilliseconds(), g.form->StatusPanel->text());
    });
    g.dealColumnUp();
    QTRY_VERIFY_WITH_TIMEOUT(!ticks.isEmpty(), 5000);
    while (monotonicMilliseconds() < ticks.last().first + 700) QTest::qWait(10);
    const qsizetype before = ticks.size();
    const std::int64_t dealt = monotonicMilliseconds();
    g.dealColumnUp();
    QVERIFY(g.form->Timer1->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() > before, 5000);
    const std::int64_t wait = ticks[before].first - dealt;
    QVERIFY2(wait < 1000,
             qPrintable(QStringLiteral("the first tick came %1 ms after the new deal").arg(wait)));
    QCOMPARE(ticks[before].second, QString("Время игры: 0:00:00  Количество ходов: 0"));
  }

  void winningShowsTheEndPictureAndStopsTheClock() {
    Game g;
    QVERIFY(g.start());
    std::int64_t now = 0;
    g.form->playClock = [&now] { return now; };
    g.dealColumnUp();
    now = 63'000;
    g.form->Timer1Timer();
    now = 99'000;  // no tick after this: the final line keeps the last tick's time
    QTest::keyClick(g.form.get(), Qt::Key_Up);
    QTest::keyClick(g.form.get(), Qt::Key_Up);
    QVERIFY(!g.form->gameOverImage()->isVisible());
    QTest::keyClick(g.form.get(), Qt::Key_Up);
    QVERIFY(Board == game::solvedBoard());
    QVERIFY(g.form->gameOverImage()->isVisible());
    for (int cell = 1; cell <= game::kCells; ++cell) QVERIFY(!g.form->cellImage(cell)->isVisible());
    QVERIFY(!g.form->Timer1->isActive());
    QCOMPARE(GameTime, std::int64_t{63'000});
    QCOMPARE(g.form->StatusPanel->text(), QString("Время игры: 0:01:03  Количество ходов: 3"));
    QCOMPARE(g.form->MediaPlayer1.FileName, g.fx.soundFolder() + kFanfareSound);
    QCOMPARE(GameRunning, std::uint8_t{1});

    // Clicks on the covered board do nothing; the keys still move on the hidden board, and
    // right then left wins again with two more moves and the same time.
    QTest::mouseClick(
        g.form->windowHandle(), Qt::LeftButton, Qt::NoModifier,
        g.form->ClientArea->mapTo(g.form.get(), testsupport::cellRect(game::kCells - 1).center()));
    QCOMPARE(MoveCount, 3);
    QTest::keyClick(g.form.get(), Qt::Key_Left);
    QTest::keyClick(g.form.get(), Qt::Key_Up);
    QCOMPARE(MoveCount, 3);
    g.form->StatusPanel->clear();
    QTest::keyClick(g.form.get(), Qt::Key_Right);
    QCOMPARE(g.form->StatusPanel->text(), QString());
    QTest::keyClick(g.form.get(), Qt::Key_Left);
    QCOMPARE(g.form->StatusPanel->text(), QString("Время игры: 0:01:03  Количество ходов: 5"));
    QVERIFY(errors().isEmpty());

    // A new game uncovers the board.
    g.form->N2Click();
    QVERIFY(!g.form->gameOverImage()->isVisible());
    QVERIFY(g.form->cellImage(game::kCells)->isVisible());
  }

  void aMissingFanfareIsReportedAndRecordsNothing() {
    Game g(true);
    QVERIFY(g.start());
    g.dealColumnUp();
    QFile::remove(QString::fromStdString(g.fx.soundFolder() + kFanfareSound));
    QVERIFY(!testsupport::opensModal([&] {
      for (int i = 0; i < 3; ++i) QTest::keyClick(g.form.get(), Qt::Key_Up);
    }));
    QVERIFY(g.form->gameOverImage()->isVisible());
    QCOMPARE(errors().size(), 1);
    QVERIFY(errors()[0].startsWith("Couldn't open"));
    store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
    reg.OpenKey(store::kKeyPath, false);
    QCOMPARE(reg.ReadInteger(store::kPos1Xod), 29);
    // With no file open, the next move with sounds on reports it, and a board solved by such a
    // move is not taken as won again.
    QTest::keyClick(g.form.get(), Qt::Key_Right);
    QCOMPARE(errors().size(), 2);
    QCOMPARE(errors()[1], QString("No MCI device open."));
    QCOMPARE(MoveCount, 4);
  }
};

int main(int argc, char** argv) { return testsupport::runTests<PlayTest>(argc, argv); }

#include "PlayTest.moc"
