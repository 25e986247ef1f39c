// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window settings shared by the program's windows.

#include <QDialog>
#include <QRect>
#include <functional>

#include "platform/pictures/Glyphs.h"

class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace platform {

// Window sizes are given as outer sizes of a sizeable frame (4-pixel borders and a 19-pixel
// caption bar); the client area, where every control has its fixed place, is what remains.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 27;

void setOuterSize(QWidget& window, int outerWidth, int outerHeight);

// The system menu and the close box only; no minimise, maximise or help box.
void setCloseBoxOnly(QWidget& window);

// No box at all in the caption bar.
void setNoBorderIcons(QWidget& window);

// A fixed font height in pixels (the program's layouts are pixel layouts).
void setFontPixelHeight(QWidget& widget, int pixels, bool bold = false);

// A label of plain text sized to its text with its top left corner at (left, top).
QLabel* placeLabel(QWidget* parent, const char* name, int left, int top, const QString& text);

// A push button at `geometry` in `parent`; its clicks run `onClick` through the application's
// guard. Like a dialog button, it answers Enter while it has the focus.
QPushButton* placeButton(QWidget* parent, const char* name, const QString& caption,
                         const QRect& geometry, std::function<void()> onClick);
// The same with the OK or cancel glyph.
QPushButton* placeGlyphButton(QWidget* parent, const char* name, const QString& caption,
                              const QRect& geometry, Glyph glyph, std::function<void()> onClick);

// Centres the outer frame of the top-level `window` on the centre of `area()` (global
// coordinates); call it as the window is first shown. The window manager reports the frame only
// once the window is mapped: until then the frame of `model` (when given) stands in for it, and
// once the real frame shows, the window is centred again with it, once, unless somebody has moved
// the window meanwhile. A window moved by anyone else is never moved again.
void centreFrame(QWidget& window, std::function<QRect()> area, const QWidget* model = nullptr);
// The same over the outer frame of the window that holds `owner`.
void centreFrameOver(QWidget& window, QWidget& owner);
// The window's outer frame in global coordinates, as the window manager has reported it last.
QRect outerFrame(const QWidget& window);

// Runs `work` once, from the event loop, after the first expose of a window watched through
// `watched`: a QWindow (its own first expose) or the application (the first expose of any of its
// windows). On X11 a window is exposed once the server has mapped it, so that the work is off the
// way to the first frame. `context` owns the watch; the work is dropped when it goes first.
void afterFirstExpose(QObject& watched, QObject& context, std::function<void()> work);

// Puts a scrolling client area into `window` and returns the widget that holds the controls;
// scroll bars appear when the window is made smaller than the controls' extent. The scroll area
// itself takes no focus, so the tab order holds the controls alone.
QWidget* makeScrollingClient(QWidget& window);
// Sizes the scrolling client to the extent of its controls, once they are in place.
void fitScrollingClient(QWidget& client);

// A dialog window of the program. Esc presses its cancel button, and does nothing when it has
// none; the activation handler runs once, as the dialog opens, once its window has been shown.
class TDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TDialog(QWidget* parent);

  QPushButton* cancelButton = nullptr;

  void setVisible(bool visible) override;

 protected:
  virtual void FormActivate() {}
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool centred_ = false;
  bool activated_ = false;
};

}  // namespace platform
