// SPDX-License-Identifier: GPL-3.0-or-later
// The texts Qt draws itself are Russian under an English or plain C desktop: the skin maker's file
// dialog, the error box and the context menu of an edit box.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <memory>

#include "CreateSkin.h"
#include "GuiSupport.h"
#include "HostileSupport.h"
#include "MainForm.h"

namespace {

// A menu entry or button text as the player reads it: no mnemonic marker, no shortcut.
QString shown(QString text) {
  // Keeps what stands before the first tab, then drops each ampersand: "Cu&t\tCtrl+X" becomes
  // "Cut".
  text = text.section(QLatin1Char('\t'), 0, 0);
  return text.remove(QLatin1Char('&'));
}

// Whether a text Qt shows reads as Russian: it has Cyrillic letters, or no Latin word at all
// (numbers, signs), or it is a name (of a file, a folder or a path) or "OK", as the game's own
// buttons say.
bool readsRussian(const QString& text, const QStringList& names) {
  static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
  static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  const QString plain = shown(text).trimmed();
  return plain.contains(cyrillic) || !plain.contains(latin) || plain == QLatin1String("OK") ||
         plain.startsWith(QLatin1Char('/')) || names.contains(plain);
}

// Every text `dialog` shows or shows on demand (tool tips, its context menu's commands), with
// the cells of its file lists but their sizes and dates, which come from the system's locale.
QStringList shownTexts(const QWidget& dialog) {
  QStringList texts{dialog.windowTitle()};
  for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
    texts << widget->toolTip();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) texts << edit->placeholderText();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
      for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
      const QAbstractItemModel* model = view->model();
      if (!model) continue;
      const QModelIndex root = view->rootIndex();
      for (int column = 0; column < model->columnCount(root); ++column) {
        texts << model->headerData(column, Qt::Horizontal).toString();
        if (column == 1 || column == 3) continue;  // size and date
        for (int row = 0; row < model->rowCount(root); ++row)
          texts << model->index(row, column, root).data().toString();
      }
    }
  }
  for (const QAction* action : dialog.findChildren<QAction*>())
    texts << action->text() << action->toolTip();
  texts.removeAll(QString());
  return texts;
}

}  // namespace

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

  // Every text of Qt's own in the file dialog (its list and detail views, with a folder, a
  // picture, a text file and a link in them) and the error box reads as Russian.
  void everyTextQtShowsInTheDialogsIsRussian() {
    testsupport::StartFolderFixture fx;
    const QString shown = QDir::currentPath() + QStringLiteral("/shown");
    QVERIFY(QDir().mkpath(shown + QStringLiteral("/Pictures")));
    for (const char* name : {"photo.bmp", "notes.txt", "data.unknownkind"})
      testsupport::writeFile((shown + QLatin1Char('/') + QLatin1String(name)).toStdString(), "BM");
    QVERIFY(QFile::link(shown + QStringLiteral("/notes.txt"), shown + QStringLiteral("/link")));
    const QStringList names{QStringLiteral("Pictures"),  QStringLiteral("photo.bmp"),
                            QStringLiteral("notes.txt"), QStringLiteral("data.unknownkind"),
                            QStringLiteral("link"),      QStringLiteral("shown"),
                            QDir::home().dirName()};

    TForm1 form;
    form.N12Click();
    QPointer<TCreatSkin> maker = CreatSkin;
    QVERIFY(maker);
    maker->show();
    QStringList foreign;
    testsupport::onNextModal(
        [&](QDialog& d) {
          auto closeAnyway = qScopeGuard([&d] {
            if (d.isVisible()) d.reject();
          });
          auto* dialog = qobject_cast<QFileDialog*>(&d);
          QVERIFY(dialog);
          dialog->setDirectory(shown);
          // The game's own filter is the game's text.
          const QStringList own = dialog->nameFilters();
          // Every file shows, not only the pictures.
          dialog->setNameFilters(own + QStringList{QStringLiteral("*")});
          dialog->selectNameFilter(QStringLiteral("*"));
          auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
          QVERIFY(list);
          for (QFileDialog::ViewMode mode : {QFileDialog::List, QFileDialog::Detail}) {
            dialog->setViewMode(mode);
            QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 5);
            for (const QString& text : shownTexts(d))
              if (!readsRussian(text, names) && !own.contains(text)) foreign << text;
          }
        },
        20000);
    maker->BtnLoadPicture->click();
    QVERIFY(maker);
    maker->close();

    QMessageBox box(QMessageBox::Critical, QStringLiteral("Квадрилки"), QStringLiteral("Ошибка"),
                    QMessageBox::Ok);
    for (const QString& text : shownTexts(box))
      if (!readsRussian(text, names)) foreign << text;
    foreign.removeDuplicates();
    QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(QStringLiteral(" | "))));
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
