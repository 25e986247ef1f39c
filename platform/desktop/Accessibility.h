// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the accessibility bus (AT-SPI) learns of the program's own controls beyond Qt's defaults:
// picture controls are images, and one that takes clicks has a "Press" action; a plain widget
// given an accessible name is a group of the controls it holds; a plain top-level widget is a
// window. A group may stand in for its window's keyboard focus and tell a screen reader what
// happened (see setFocusStandIn).

#include <functional>

class QLabel;
class QString;
class QWidget;

namespace platform {

// Installs the interfaces above for every widget created from then on. Called once by the
// application object; calling it again changes nothing.
void installAccessibility();

// Makes the named group `group` the focused object on the bus while its window is active and no
// control of the window has the keyboard focus (the board, whose keys go to the window): a screen
// reader speaks it as the window comes back and speaks what announce() says. The keyboard focus,
// the Tab order and the screen stay as they are.
void setFocusStandIn(QWidget& group);

// Makes `window` say its texts as it opens, after its name, where a screen reader would read only
// its longer labels (Orca reads a dialog's labels of three words or more, else its description):
// its labels, made after this call, are marked as the parts of its description, which the window
// sets with setAccessibleDescription (see labelTexts). They stay on the bus as they are for a
// screen reader's review; nothing changes on the screen.
void speakTextsOnOpen(QWidget& window);

// The texts of `window`'s labels in the order they were made, joined by spaces.
QString labelTexts(const QWidget& window);

// Says the text of `label`, a line that has just shown or changed in a window whose keyboard focus
// stays elsewhere (an error line under a field), once through a screen reader, as a notice (Orca
// names it a notification). Nothing changes on the screen. Does nothing while no assistive tool
// listens.
void sayShownLine(const QLabel& label);

// Says `text` once through a screen reader: an object of the stand-in `group` named `text` takes
// the focus on the bus, at once where the group holds the focus, else as soon as it comes to hold
// it (a menu that has just closed). Does nothing while no assistive tool listens.
// A notice is said at once even where a dialog opens right after it (Orca names it a notification),
// and again as the group's window comes back.
enum class Spoken { Focus, Notice };
void announce(QWidget& group, const QString& text, Spoken kind = Spoken::Focus);

// True while a modal dialog other than `widget`'s own window is open: clicks and keys do not
// reach `widget` then, and neither do actions over the bus.
bool blockedByModal(const QWidget& widget);

// Runs `command` from the event loop once the current call has returned, so that an action over
// the bus is answered before a modal dialog opened by it; the command is dropped when `context` is
// gone or blocked by a modal dialog by then, as a click would be.
void runAfterReply(QWidget& context, std::function<void()> command);

// Runs a command of `context`'s window: at once when a key, a click or the program itself gives
// it; when an action over the bus gives it, after the reply (see runAfterReply), and not at all
// while a modal dialog blocks the window.
void runCommand(QWidget& context, const std::function<void()>& command);

}  // namespace platform
