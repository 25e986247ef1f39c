// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object: the program title, the default error display, the one guard that every
// event-loop entry point runs in, the application-wide key hook and modal showing.

#include <QApplication>
#include <QEvent>
#include <QString>
#include <exception>
#include <functional>
#include <vector>

class QDialog;
class QFont;
class QKeyEvent;

namespace platform {

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  static TApplication* instance();

  // Caption of every error box.
  QString Title;

  // The default error display shows the message in a modal box, with a full stop appended when
  // the message is not empty and its last byte (UTF-8, unsigned) is greater than '.'; tests
  // replace the box with a sink that records the text as it would be shown.
  using ErrorSink = std::function<void(const QString& text)>;
  void setErrorSink(ErrorSink sink);
  void showError(const QString& message);

  // Runs `body`; an exception that escapes it ends it and is shown by the default error display.
  // Nothing of ours unwinds through Qt's frames: every slot, event handler and timer of the program
  // runs its body through here.
  void guard(const std::function<void()>& body);

  // Sees every key press of the program once, before it is delivered, in every window of its own
  // including modal dialogs, but not the keys of an open menu, of the menu bar's keyboard mode, of
  // the error box or of the file dialog (see execPlatformModal). An exception from the hook ends
  // the innermost modal dialog opened through execModal and is rethrown from that execModal; with
  // no such dialog it is shown. Either way that key press is not delivered.
  using KeyHook = std::function<void(QKeyEvent& event)>;
  void setKeyHook(KeyHook hook);

  // Shows `dialog` modally and waits until it closes; then brings the previously active window
  // back to the front (a bare X server activates nothing by itself) and rethrows an error that
  // ended the dialog from the key hook.
  int execModal(QDialog& dialog);
  // The same for a dialog of the platform's own (the file dialog): it runs a loop of its own, which
  // the key hook does not see, as it does not see the error box.
  int execPlatformModal(QDialog& dialog);

  // True while a call of an assistive tool over the accessibility bus is being answered (an action
  // such as a menu item's "Press"): the tool waits for the reply meanwhile.
  bool answeringBus() const { return busCalls_ > 0; }

 protected:
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  struct ModalFrame {
    QDialog* dialog;  // null for the platform's own boxes and dialogs: their keys skip the hook
    std::exception_ptr error;
  };

  int runModal(QDialog& dialog, bool hookSeesKeys);

  void settleMenuBar(const QObject* receiver, QEvent::Type type);
  bool keysGoToHook() const;
  bool runKeyHook(QKeyEvent& event);
  void report(std::exception_ptr error);

  ErrorSink errorSink_;
  KeyHook keyHook_;
  std::vector<ModalFrame*> modalFrames_;
  int busCalls_ = 0;
};

// The font the program's windows are laid out for: a sans font 11 pixels high with the widths of
// the classic Windows dialog font, which Liberation Sans has (fontconfig falls back to another sans
// font where it is missing), upright and of normal weight.
QFont windowFont();
// Gives `window` that font as its own in every property, so that its controls keep it whatever
// fonts a desktop theme sets for the application or for kinds of controls (buttons, labels).
void setWindowFont(QWidget& window);

// Connects `signal` of `sender` to `handler`, run through the application's guard.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, QObject* context,
                                       Handler handler) {
  return QObject::connect(sender, signal, context,
                          [handler](auto&&...) { TApplication::instance()->guard(handler); });
}

}  // namespace platform
