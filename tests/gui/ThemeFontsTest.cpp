// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop theme's fonts (qt6ct, KDE's or GNOME's font settings) reach the program as the
// application font and as fonts for kinds of controls; the windows' fixed layouts keep their own
// font all the same, whether the theme's fonts are there before a window is made or arrive later.

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>

#include "CreateSkin.h"
#include "F5.h"
#include "FEnterName6.h"
#include "GuiSupport.h"
#include "MainForm.h"
#include "NewSkinFM.h"
#include "PravilaFM.h"
#include "ProgramInfFM.h"

namespace {

// Each control inside `window` (not the windows it owns, such as the menus that drop down): its
// kind, name, place and font as drawn.
void describe(const QWidget& widget, QStringList& lines) {
  const QFont font = widget.font();
  lines << QStringLiteral("%1 %2 %3,%4 %5x%6 %7 %8px w%9 i%10 drawn %11px")
               .arg(QString::fromLatin1(widget.metaObject()->className()), widget.objectName())
               .arg(widget.x())
               .arg(widget.y())
               .arg(widget.width())
               .arg(widget.height())
               .arg(font.family())
               .arg(font.pixelSize())
               .arg(font.weight())
               .arg(font.italic())
               .arg(QFontInfo(font).pixelSize());
  for (const QObject* child : widget.children()) {
    const auto* control = qobject_cast<const QWidget*>(child);
    if (control && !control->isWindow()) describe(*control, lines);
  }
}

QStringList describe(const QWidget& window) {
  QStringList lines;
  describe(window, lines);
  return lines;
}

// The fonts a desktop theme with a 16-point font sets.
void setThemeFonts(bool on) {
  static const QFont before = QApplication::font();
  QFont big(QStringLiteral("DejaVu Sans"), 16);
  QApplication::setFont(on ? big : before);
  for (const char* kind : {"QPushButton", "QLabel", "QLineEdit", "QAbstractButton", "QMenuBar",
                           "QStatusBar", "QAbstractItemView"}) {
    QApplication::setFont(on ? big : before, kind);
  }
  // The windows hear of the change through posted events.
  QCoreApplication::sendPostedEvents();
}

// A menu row as drawn: the width of its command's ink and the blank columns between it and the key,
// which is the last run of drawn columns whose gaps are narrower than a space.
struct MenuRow {
  int command = 0;
  int gap = 0;
};

MenuRow drawnRow(const QImage& shot, const QRect& row, int space) {
  const QRgb ground = shot.pixel(row.right() - 2, row.center().y());
  auto inked = [&](int x) {
    for (int y = row.top() + 2; y < row.bottom() - 1; ++y) {
      if (std::abs(qGray(shot.pixel(x, y)) - qGray(ground)) > 80) return true;
    }
    return false;
  };
  int first = row.left() + 2;
  while (first < row.right() && !inked(first)) ++first;
  int x = row.right() - 2;
  while (x > row.left() && !inked(x)) --x;
  for (;;) {
    while (x > row.left() && inked(x)) --x;
    const int gapEnd = x;
    while (x > row.left() && !inked(x)) --x;
    if (x <= row.left()) return {};
    if (gapEnd - x >= space) return {x + 1 - first, gapEnd - x};
  }
}

using MakeWindow = std::function<std::unique_ptr<QWidget>(QWidget& owner)>;

}  // namespace

class ThemeFontsTest : public QObject {
  Q_OBJECT

 private slots:
  // A theme's font reaches the menus that drop down; at every size each command stands apart
  // from its key, as the style draws a menu's columns.
  void menusKeepAGapBetweenACommandAndItsKey() {
    testsupport::StartFolderFixture fx;
    // The font is given back however the test ends, so that no later test inherits a size.
    const auto restore =
        qScopeGuard([before = QApplication::font()] { QApplication::setFont(before); });
    for (int points : {9, 14, 18, 24}) {
      QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), points));
      QCoreApplication::sendPostedEvents();
      TForm1 form;
      form.show();
      for (QMenu* menu : form.menuBar()->findChildren<QMenu*>()) {
        menu->popup(form.mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QImage shot = menu->grab().toImage();
        const int space = menu->fontMetrics().horizontalAdvance(QLatin1Char(' '));
        for (QAction* action : menu->actions()) {
          if (action->shortcut().isEmpty()) continue;
          const MenuRow row = drawnRow(shot, menu->actionGeometry(action), space);
          const int command = menu->fontMetrics().horizontalAdvance(action->text());
          const QString what = QStringLiteral("%1 pt: %2 %3, %4 px of %5, gap %6 px")
                                   .arg(points)
                                   .arg(action->text(), action->shortcut().toString())
                                   .arg(row.command)
                                   .arg(command)
                                   .arg(row.gap);
          // The whole command (not cut short), then at least two spaces before the key.
          QVERIFY2(row.command >= command - space, qPrintable(what));
          QVERIFY2(row.gap >= 2 * space, qPrintable(what));
        }
        menu->hide();
      }
    }
  }

  void theWindowsKeepTheirOwnFont() {
    testsupport::StartFolderFixture fx;
    TForm1 owner;
    const std::pair<const char*, MakeWindow> windows[] = {
        {"main window", [](QWidget&) { return std::make_unique<TForm1>(); }},
        {"choose skin", [](QWidget& o) { return std::make_unique<TForm4>(&o); }},
        {"record table", [](QWidget& o) { return std::make_unique<TForm5>(&o); }},
        {"name entry", [](QWidget& o) { return std::make_unique<TForm6>(&o); }},
        {"rules", [](QWidget& o) { return std::make_unique<TForm2>(&o); }},
        {"about", [](QWidget& o) { return std::make_unique<TForm3>(&o); }},
        {"skin maker", [](QWidget& o) { return std::make_unique<TCreatSkin>(&o); }},
    };
    for (const auto& [what, make] : windows) {
      const QStringList plain = describe(*make(owner));
      QVERIFY2(plain.size() > 1, what);

      // The theme's fonts arrive after the window was made...
      std::unique_ptr<QWidget> window = make(owner);
      setThemeFonts(true);
      const QStringList later = describe(*window);
      window.reset();
      // ... or are there before.
      const QStringList before = describe(*make(owner));
      setThemeFonts(false);
      if (later != plain || before != plain) qWarning("%s differs", what);
      QCOMPARE(later, plain);
      QCOMPARE(before, plain);
    }
  }
};

int main(int argc, char** argv) { return testsupport::runTests<ThemeFontsTest>(argc, argv); }

#include "ThemeFontsTest.moc"
