// SPDX-License-Identifier: GPL-3.0-or-later
// The texts Qt draws itself are Russian under an English or plain C desktop: the skin maker's file
// dialog and the context menu of an edit box.

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <memory>

#include "CreateSkin.h"
#include "GuiSupport.h"
#include "MainForm.h"

namespace {

// A menu entry or button text as the player reads it: no mnemonic marker, no shortcut.
QString shown(QString text) {
  // Keeps what stands before the first tab, then drops each ampersand: "Cu&t\tCtrl+X" becomes
  // "Cut".
  text = text.section(QLatin1Char('\t'), 0, 0);
  return text.remove(QLatin1Char('&'));
}

}  // namespace

// One slot collects texts inside a modal dialog and compares them after it has closed; the other
// reads a menu that is never opened.
class QtTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void theSkinMakersFileDialogIsRussian() {
    testsupport::StartFolderFixture fx;
    TForm1 form;
    form.N12Click();
    // QPointer turns null if the form is deleted, so the check after the click notices a maker
    // that did not survive its dialog.
    QPointer<TCreatSkin> maker = CreatSkin;
    QVERIFY(maker);
    maker->show();

    QString caption;
    QStringList buttons, labels;
    // Set up before the click that opens the dialog. The results go into outer locals, so they can
    // still be compared once the dialog is gone.
    testsupport::onNextModal([&](QDialog& d) {
      // A failed check returns from the lambda early; the guard still rejects the dialog then, and
      // it is also what closes it on success.
      auto closeAnyway = qScopeGuard([&d] {
        if (d.isVisible()) d.reject();
      });
      QCOMPARE(&d, static_cast<QDialog*>(maker->OpenPictureDialog1));
      caption = d.windowTitle();
      // These object names belong to Qt's own widget dialog; a native one has no such children.
      auto* box = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
      QVERIFY(box);
      for (QAbstractButton* button : box->buttons()) buttons << shown(button->text());
      for (const char* name : {"fileNameLabel", "fileTypeLabel", "lookInLabel"}) {
        auto* label = d.findChild<QLabel*>(QLatin1String(name));
        QVERIFY2(label, name);
        labels << shown(label->text());
      }
    });
    maker->BtnLoadPicture->click();
    QVERIFY(maker);

    QCOMPARE(caption, QStringLiteral("Открыть"));
    // Button order varies by platform style, so it is sorted away: "Отк" comes before "Отм".
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("Открыть"), QStringLiteral("Отмена")}));
    QCOMPARE(labels, (QStringList{QStringLiteral("Имя файла:"), QStringLiteral("Типы файлов:"),
                                  QStringLiteral("Перейти к:")}));
    maker->close();
  }

  void anEditBoxsContextMenuIsRussian() {
    QLineEdit edit;
    edit.setText(QStringLiteral("Иван"));
    edit.selectAll();
    // The caller owns this menu; declared after the edit box, it is destroyed first.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList entries;
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) entries << shown(action->text());
    QCOMPARE(entries, (QStringList{QStringLiteral("Отменить действие"),
                                   QStringLiteral("Повторить действие"), QStringLiteral("Вырезать"),
                                   QStringLiteral("Копировать"), QStringLiteral("Вставить"),
                                   QStringLiteral("Удалить"), QStringLiteral("Выделить всё")}));
  }
};

int main(int argc, char** argv) { return testsupport::runTests<QtTextsTest>(argc, argv); }

#include "QtTextsTest.moc"
