// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop theme's fonts (qt6ct, KDE's or GNOME's font settings) reach the program as the
// application font and as fonts for kinds of controls; the windows' fixed layouts keep their own
// font all the same, whether the theme's fonts are there before a window is made or arrive later.

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QTest>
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

using MakeWindow = std::function<std::unique_ptr<QWidget>(QWidget& owner)>;

}  // namespace

class ThemeFontsTest : public QObject {
  Q_OBJECT

 private slots:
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
