// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include <QDialog>
#include <QFont>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include "Accessibility.h"
#include "ShownText.h"

namespace platform {
namespace {

// A full stop follows a message whose last UTF-8 byte, taken unsigned, is greater than '.': any
// character beyond ASCII ends in such a byte, so only the last character needs looking at.
QString withFullStop(const QString& message) {
  if (message.isEmpty()) return message;
  const char16_t last = message.back().unicode();
  return last >= 0x80 || last > u'.' ? message + '.' : message;
}

}  // namespace

QFont windowFont() {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

void setWindowFont(QWidget& window) {
  QFont font = windowFont();
  // Every property counts as set, so that a control's own kind of theme font adds nothing.
  font.setResolveMask(QFont::AllPropertiesResolved);
  window.setFont(font);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The default for what the platform draws (the menus that drop down, message boxes, the file
  // dialog) where no desktop theme sets fonts; the windows set their own font.
  setFont(windowFont());

  // The game speaks Russian whatever the desktop's language, and so do the texts Qt draws itself
  // (file dialogs, context menus). Without the translations those texts stay English.
  auto* qtTexts = new QTranslator(this);
  if (qtTexts->load(QStringLiteral("qtbase_ru"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    installTranslator(qtTexts);
  // The few texts of Qt's dialogs that Qt's translation lacks (the file dialog's "Folder"); asked
  // before Qt's, having been installed after it.
  auto* extraTexts = new QTranslator(this);
  if (extraTexts->load(QStringLiteral(":/translations/qt_extra_ru.qm")))
    installTranslator(extraTexts);
  // Names Qt takes from the locale, such as the file dialog's kinds of file, are Russian too.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

  installAccessibility();
}

TApplication::~TApplication() = default;

TApplication* TApplication::instance() { return static_cast<TApplication*>(qApp); }

void TApplication::setErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }

void TApplication::showError(const QString& message) {
  const QString text = shownText(withFullStop(message));
  if (errorSink_) {
    errorSink_(text);
    return;
  }
  QPointer<QWidget> previous = activeWindow();
  QMessageBox box(QMessageBox::Critical, Title, QString(), QMessageBox::Ok);
  // Error texts hold paths and stored values: they are shown as they are, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  ModalFrame frame{nullptr, nullptr};
  modalFrames_.push_back(&frame);
  box.exec();
  modalFrames_.pop_back();
  if (previous) previous->activateWindow();
}

void TApplication::report(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()));
  } catch (...) {
    showError(QStringLiteral("Unknown error"));
  }
}

void TApplication::guard(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    report(std::current_exception());
  }
}

void TApplication::setKeyHook(KeyHook hook) { keyHook_ = std::move(hook); }

bool TApplication::runKeyHook(QKeyEvent& event) {
  try {
    keyHook_(event);
    return true;
  } catch (...) {
    ModalFrame* frame = modalFrames_.empty() ? nullptr : modalFrames_.back();
    if (frame && frame->dialog && !frame->error) {
      frame->error = std::current_exception();
      frame->dialog->reject();
    } else {
      report(std::current_exception());
    }
    return false;
  }
}

void TApplication::settleMenuBar(const QObject* receiver, QEvent::Type type) {
  auto* bar = qobject_cast<QMenuBar*>(focusWidget());
  if (!bar || activePopupWidget()) return;
  // The menu bar takes the focus as its keyboard mode begins and keeps a highlighted title while
  // the mode lasts. When the mode ends it keeps the focus all the same (its window has no other
  // focus widget), and a pointer resting on a title highlights it again: the keys would go on to
  // the menu bar. The window gets its keys back instead, right after the event that ended the mode
  // and at the latest before the next key press. Never during a press: the menu bar watches an Alt
  // from its shortcut override on and forgets it on any change of the focus, so that Alt would
  // begin no keyboard mode. A click elsewhere in the program ends the mode, as it ends the
  // platform's menu mode; losing the focus ends it inside the menu bar.
  const bool clickElsewhere = type == QEvent::MouseButtonPress && receiver != bar &&
                              !bar->isAncestorOf(static_cast<const QWidget*>(receiver));
  if (!bar->activeAction() || clickElsewhere) bar->clearFocus();
}

bool TApplication::keysGoToHook() const {
  // A key pressed while a menu is popped up, while the menu bar is worked from the keyboard, or
  // while the error box is open belongs to that menu or box alone.
  if (activePopupWidget()) return false;
  if (auto* bar = qobject_cast<QMenuBar*>(focusWidget()); bar && bar->activeAction()) return false;
  return modalFrames_.empty() || modalFrames_.back()->dialog;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // Under X a key or mouse event reaches notify() twice, first for the QWindow and then for the
  // widget; only the widget delivery counts.
  if (!receiver->isWidgetType()) {
    // Qt's accessibility bridge answers the bus's calls as D-Bus object calls delivered here.
    if (event->type() != QEvent::MetaCall || !receiver->inherits("QDBusVirtualObject"))
      return QApplication::notify(receiver, event);
    ++busCalls_;
    const auto answered = qScopeGuard([this] { --busCalls_; });
    return QApplication::notify(receiver, event);
  }
  const QEvent::Type type = event->type();
  switch (type) {
    case QEvent::ShortcutOverride:  // comes before each key press
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Enter:
      settleMenuBar(receiver, type);
      break;
    default:
      break;
  }
  if (type == QEvent::KeyPress && keyHook_ && keysGoToHook()) {
    if (!runKeyHook(*static_cast<QKeyEvent*>(event))) return true;
  }
  const bool result = QApplication::notify(receiver, event);
  // The events that end the menu bar's keyboard mode (Esc, Alt, a chosen command, a click), and
  // the focus coming back to the menu bar as its window is activated again. The receiver may be
  // gone by now.
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
      settleMenuBar(nullptr, type);
      break;
    default:
      break;
  }
  return result;
}

int TApplication::execModal(QDialog& dialog) { return runModal(dialog, true); }

int TApplication::execPlatformModal(QDialog& dialog) { return runModal(dialog, false); }

int TApplication::runModal(QDialog& dialog, bool hookSeesKeys) {
  QPointer<QWidget> previous = activeWindow();
  if (!previous) previous = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
  ModalFrame frame{hookSeesKeys ? &dialog : nullptr, nullptr};
  modalFrames_.push_back(&frame);
  // Without a window manager nobody gives the new dialog the keyboard focus.
  QTimer::singleShot(0, &dialog, [&dialog] { dialog.activateWindow(); });
  const int result = dialog.exec();
  modalFrames_.pop_back();
  if (previous) previous->activateWindow();
  if (frame.error) std::rethrow_exception(frame.error);
  return result;
}

}  // namespace platform
