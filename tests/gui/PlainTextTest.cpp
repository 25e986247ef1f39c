// SPDX-License-Identifier: GPL-3.0-or-later
// Texts from outside (record names, paths, error texts) are shown as the characters they hold:
// markup and entities in them are neither drawn as rich text nor followed to a file, and a long
// name leaves the moves count beside it readable.

#include <sys/inotify.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "F5.h"
#include "GuiSupport.h"
#include "HostileSupport.h"
#include "MainForm.h"
#include "NewSkinFM.h"
#include "store/Registry.h"
#include "store/Settings.h"

using testsupport::errors;
using testsupport::Game;
using testsupport::ModalWatch;
using testsupport::qs;

namespace {

// Notes every opening of one file while it lives.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool ready() const { return fd_ >= 0 && watch_ >= 0; }
  // Whether the file was opened or read since the watch began.
  bool opened() const {
    alignas(inotify_event) char events[4096];
    return read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
  int watch_ = -1;
};

// A picture file that a rich-text label would load for an <img> tag.
std::string writeBait(const std::string& folder) {
  const std::string path = folder + "/bait.png";
  QImage picture(16, 16, QImage::Format_RGB32);
  picture.fill(Qt::red);
  if (!picture.save(qs(path), "PNG")) return {};
  return path;
}

// Texts of the kind a player may type or a folder may be called, markup and entities included.
QStringList markupTexts(const std::string& bait) {
  return {QStringLiteral("<b>Bold</b>"), QStringLiteral("<img src=\"%1\">").arg(qs(bait)),
          QStringLiteral("&amp; <i>курсив</i> &lt;x&gt; &#65;")};
}

// Whether `label` is told its text is plain and draws it exactly as a label of its font, colours
// and size draws that text as plain characters.
bool drawnPlainly(QLabel& label) {
  QLabel plain(label.parentWidget());
  plain.setTextFormat(Qt::PlainText);
  plain.setText(label.text());
  plain.setFont(label.font());
  plain.setPalette(label.palette());
  plain.setAlignment(label.alignment());
  plain.setWordWrap(label.wordWrap());
  plain.setMargin(label.margin());
  plain.setIndent(label.indent());
  plain.setAutoFillBackground(label.autoFillBackground());
  plain.setGeometry(label.geometry());
  const QImage drawn = label.grab().toImage();
  const QImage expected = plain.grab().toImage();
  return label.textFormat() == Qt::PlainText && drawn == expected;
}

// Checks every label of `window` and returns their texts.
QStringList checkLabels(QWidget& window) {
  QStringList texts;
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    if (!drawnPlainly(*label)) {
      QTest::qFail(qPrintable(QStringLiteral("%1 in '%2' does not show '%3' as it is")
                                  .arg(label->objectName(), window.windowTitle(), label->text())),
                   __FILE__, __LINE__);
    }
    texts << label->text();
  }
  return texts;
}

void storeSkinPath(const QString& path) {
  store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
  QVERIFY(reg.OpenKey(store::kKeyPath, false));
  reg.WriteString(store::kSkinPath, path.toStdString());
}

}  // namespace

class PlainTextTest : public QObject {
  Q_OBJECT

 private slots:
  void recordNamesInTheRecordTable() {
    Game g;
    QVERIFY(g.start());
    const std::string bait = writeBait(g.fx.path());
    QVERIFY(!bait.empty());
    const OpenWatch watch(bait);
    QVERIFY(watch.ready());
    const QStringList names = markupTexts(bait);
    testsupport::writeTable(
        {{{names[0].toStdString(), 5}, {names[1].toStdString(), 6}, {names[2].toStdString(), 7}}});
    QStringList shown;
    ModalWatch table([&](QDialog& dialog) {
      QVERIFY(qobject_cast<TForm5*>(&dialog));
      shown = checkLabels(dialog);
    });
    g.form->N10->trigger();
    QCOMPARE(table.seen, QStringList{"Таблица рекордов"});
    for (const QString& name : names) QVERIFY2(shown.contains(name), qPrintable(name));
    QVERIFY(!watch.opened());
    QVERIFY(errors().isEmpty());
  }

  // A name longer than its column runs on under the moves count; the count's label paints its
  // own ground in the window's colour, so it reads the same as beside a short name.
  void aLongNameLeavesTheMovesCountReadable() {
    Game g;
    QVERIFY(g.start());
    auto movesAreas = [&](const std::string& name) {
      testsupport::writeTable({{{name, 5}, {name, 60}, {name, 700}}});
      QList<QImage> areas;
      ModalWatch table([&](QDialog& dialog) {
        auto* records = qobject_cast<TForm5*>(&dialog);
        QVERIFY(records);
        const QImage shot = records->grab().toImage();
        for (QLabel* moves : {records->Label3, records->Label6, records->Label9})
          areas << shot.copy(moves->geometry());
      });
      g.form->N10->trigger();
      return areas;
    };
    const QList<QImage> beside = movesAreas("Ян");
    const QList<QImage> under = movesAreas(std::string(64, 'W') + "Ж" + std::string(10, '#'));
    QCOMPARE(under.size(), 3);
    for (int place = 0; place < 3; ++place)
      QVERIFY2(under[place] == beside[place],
               qPrintable(QStringLiteral("place %1").arg(place + 1)));
    QVERIFY(errors().isEmpty());
  }

  // A skin folder whose path holds markup: the choose-skin dialog shows it as stored, and the
  // error box that reports its missing tile shows the path as it is.
  void aSkinPathInTheChooseSkinDialogAndTheErrorBox() {
    Game g;
    QVERIFY(g.start());
    const std::string bait = writeBait(g.fx.path());
    QVERIFY(!bait.empty());
    const OpenWatch watch(bait);
    QVERIFY(watch.ready());
    const QString folder = qs(g.fx.path()) + '/' + markupTexts(bait).join(' ') + '/';
    storeSkinPath(folder);

    QString edited;
    {
      ModalWatch skin([&](QDialog& dialog) {
        auto* chooser = qobject_cast<TForm4*>(&dialog);
        QVERIFY(chooser);
        edited = chooser->Edit1->text();
        checkLabels(dialog);
        chooser->BitBtn1->click();
      });
      g.form->N7->trigger();
      QCOMPARE(skin.seen, QStringList{"Путь расположения шкуры"});
    }
    QCOMPARE(edited, folder);

    // The next start reads the tiles from that folder and reports the first one missing.
    g.form.reset();
    QString boxText;
    bool boxPlain = false;
    {
      testsupport::RealErrorBoxes realBoxes;
      ModalWatch box([&](QDialog& dialog) {
        auto* message = qobject_cast<QMessageBox*>(&dialog);
        QVERIFY(message);
        boxText = message->text();
        boxPlain = message->textFormat() == Qt::PlainText;
        checkLabels(dialog);
        message->button(QMessageBox::Ok)->click();
      });
      TForm1 form;
      QCOMPARE(box.seen, QStringList{"Квадрилки"});
    }
    QCOMPARE(boxText, "Cannot open file " + folder + "1.bmp.");
    QVERIFY(boxPlain);
    QVERIFY(!watch.opened());
  }
};

int main(int argc, char** argv) { return testsupport::runTests<PlainTextTest>(argc, argv); }

#include "PlainTextTest.moc"
