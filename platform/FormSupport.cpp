/*
 * Sizes and places windows and fills them with labels, buttons and scrolling areas. A window is
 * centred together with its window manager's frame: centreFrame moves it at once and, while the
 * frame is unknown, leaves a FrameCentring filter to correct the place later. The first show of a
 * TDialog centres it over its owner's window and then runs FormActivate under the application's
 * guard. fitScrollingClient measures the children, so it has to run after they are placed.
 */
#include "FormSupport.h"

#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "Application.h"

namespace platform {

namespace {

// The frame's thickness on each side. All four are zero while the frame and client rectangles are
// equal, which the callers take as a frame not yet known.
QMargins frameMargins(const QWidget& window) {
  const QRect outer = window.frameGeometry();
  const QRect inner = window.geometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

// The window is centred with its frame, not by its client area alone: a client of 200 × 100 with
// margins 4, 30, 4, 4 makes an outer box of 208 × 134.
QRect centredFrame(const QWidget& window, const QRect& area, const QMargins& frame) {
  QRect outer = QRect(QPoint(0, 0), window.size()).marginsAdded(frame);
  outer.moveCenter(area.center());
  return outer;
}

// Watches a window placed before its frame was known until the window manager's frame shows and
// centres the window with it. The window manager may still be placing the window as the frame
// shows, so for a short while after that a frame found off centre is centred again (a few times
// at most, so that nobody is fought for long).
class FrameCentring : public QObject {
 public:
  // The window owns the filter, so window_ stays valid for the filter's life. The area is a
  // function so that each check uses the area as it is at that moment.
  FrameCentring(QWidget& window, std::function<QRect()> area)
      : QObject(&window), window_(window), area_(std::move(area)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The frame becomes known with no event of its own, so every event of the window is a
    // chance to see it.
    if (watched != &window_ || event->type() == QEvent::DeferredDelete || pending_) return false;
    const QMargins frame = frameMargins(window_);
    if (frame.isNull()) return false;
    // The first sight of the frame starts the only timer. When it fires the filter takes itself
    // off the window and is deleted, whether or not corrections are left.
    if (!settling_) {
      settling_ = true;
      QTimer::singleShot(kSettleMs, this, [this] {
        window_.removeEventFilter(this);
        deleteLater();
      });
    }
    const QPoint corner = centredFrame(window_, area_(), frame).topLeft();
    // A window found in place does not end the watch: if it is shifted within the settling time,
    // it is still put back.
    if (window_.frameGeometry().topLeft() == corner || corrections_ == kMaxCorrections)
      return false;
    ++corrections_;
    pending_ = true;
    // The move waits until the event at hand is done. Meanwhile pending_ turns further events
    // away, so that one displacement does not use up several corrections.
    QMetaObject::invokeMethod(
        this,
        [this, corner] {
          pending_ = false;
          window_.move(corner);
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  static constexpr int kSettleMs = 2000;
  static constexpr int kMaxCorrections = 3;
  QWidget& window_;
  std::function<QRect()> area_;
  bool settling_ = false;
  int corrections_ = 0;
  bool pending_ = false;
};

}  // namespace

void setOuterSize(QWidget& window, int outerWidth, int outerHeight) {
  // QWidget::resize sets the client area, so the frame's share is taken off the outer size first.
  window.resize(outerWidth - kFrameWidth, outerHeight - kFrameHeight);
}

void setCloseBoxOnly(QWidget& window) {
  // Only the window's type is kept of the old flags; CustomizeWindowHint drops the default title
  // bar buttons, leaving those named. Changing the flags hides a window already shown, so this
  // belongs before the show.
  window.setWindowFlags((window.windowFlags() & Qt::WindowType_Mask) | Qt::CustomizeWindowHint |
                        Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void setNoBorderIcons(QWidget& window) {
  window.setWindowFlags((window.windowFlags() & Qt::WindowType_Mask) | Qt::CustomizeWindowHint |
                        Qt::WindowTitleHint);
}

void setFontPixelHeight(QWidget& widget, int pixels, bool bold) {
  QFont font = widget.font();
  font.setPixelSize(pixels);
  font.setBold(bold);
  widget.setFont(font);
}

QLabel* placeLabel(QWidget* parent, const char* name, int left, int top, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, top);
  // The label fits the text and font of this moment; a later change of either needs another
  // adjustSize.
  label->adjustSize();
  return label;
}

QPushButton* placeButton(QWidget* parent, const char* name, const QString& caption,
                         const QRect& geometry, std::function<void()> onClick) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  button->setAutoDefault(true);
  connectGuarded(button, &QPushButton::clicked, button, std::move(onClick));
  return button;
}

QPushButton* placeGlyphButton(QWidget* parent, const char* name, const QString& caption,
                              const QRect& geometry, Glyph glyph, std::function<void()> onClick) {
  QPushButton* button = placeButton(parent, name, caption, geometry, std::move(onClick));
  setGlyph(*button, glyph);
  return button;
}

void centreFrame(QWidget& window, std::function<QRect()> area, const QWidget* model) {
  QMargins frame = frameMargins(window);
  const bool known = !frame.isNull();
  // The frame of `model` serves as an estimate. Without a model the margins stay zero, and the
  // client area alone is centred until the filter sees the real frame.
  if (!known && model) frame = frameMargins(*model);
  // Before the frame is known, a move places the client area's corner, and the frame goes round it.
  const QPoint corner = centredFrame(window, area(), frame).topLeft();
  // With a frame of 4 left and 30 above, an outer corner at (100, 50) puts the client's corner at
  // (104, 80).
  window.move(known ? corner : corner + QPoint(frame.left(), frame.top()));
  if (!known) window.installEventFilter(new FrameCentring(window, std::move(area)));
}

QWidget* makeScrollingClient(QWidget& window) {
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* area = new QScrollArea(&window);
  area->setFrameShape(QFrame::NoFrame);
  // The client keeps the size it is given instead of following the view, so a smaller window gets
  // scroll bars.
  area->setWidgetResizable(false);
  area->setFocusPolicy(Qt::NoFocus);
  // Made without a parent because setWidget takes ownership of it.
  auto* client = new QWidget;
  area->setWidget(client);
  layout->addWidget(area);
  return client;
}

void fitScrollingClient(QWidget& client) {
  const QRect extent = client.childrenRect();
  // right() and bottom() are the last pixels inside, hence the + 1, and measuring from the
  // client's origin keeps the left and top gaps: a child at 10 with width 100 ends at 109 and
  // gives 110.
  client.setFixedSize(extent.right() + 1, extent.bottom() + 1);
}

TDialog::TDialog(QWidget* parent) : QDialog(parent) {}

void TDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Later shows leave the dialog where the player put it and do not run FormActivate again.
  if (activated_) return;
  activated_ = true;
  if (QWidget* owner = parentWidget()) {
    QWidget* main = owner->window();
    // The function may live on in the centring filter after this call, so it holds the main window
    // by a QPointer and gives an empty rectangle once that is gone.
    centreFrame(
        *this, [main = QPointer<QWidget>(main)] { return main ? main->frameGeometry() : QRect(); },
        main);
  }
  TApplication::instance()->guard([this] { FormActivate(); });
}

void TDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // A plain Escape is kept from QDialog, which would reject the dialog by itself; without an
    // enabled CancelButton the key does nothing.
    if (CancelButton && CancelButton->isEnabled()) CancelButton->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace platform
