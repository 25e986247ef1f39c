// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <QWindow>
#include <utility>

#include "Application.h"

namespace platform {

namespace {

// The window manager's frame as the platform window knows it last; the widget's own copy of it is
// renewed only as the window moves.
QMargins frameMargins(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle ? handle->frameMargins() : QMargins();
}

// Whether the window manager's frame is known. Qt can briefly report a frame whose corner is the
// client area's own while the window is being reparented; no real frame has neither a left nor
// a top edge.
bool frameKnown(const QMargins& frame) { return frame.left() > 0 || frame.top() > 0; }

// Where the client area's corner goes when the frame round it is centred on `area`; the client
// area's place is the one that does not depend on whether the widget knows its frame yet.
QPoint clientCorner(const QWidget& window, const QRect& area, const QMargins& frame) {
  QRect outer = QRect(QPoint(0, 0), window.size()).marginsAdded(frame);
  outer.moveCenter(area.center());
  return outer.topLeft() + QPoint(frame.left(), frame.top());
}

// Watches a window placed before its frame was known until the window manager has framed,
// placed and activated it, and then centres its real frame, once. That brings the window no event
// of its own, so the window is looked at a few times a second. A window moved meanwhile by anyone
// else (the player, a window manager's own placement) stays where it was put, and so does a window
// that never gets a frame (no window manager).
class FrameCentring : public QObject {
 public:
  FrameCentring(QWidget& window, std::function<QRect()> area)
      : QObject(&window),
        window_(window),
        area_(std::move(area)),
        placed_(window.geometry().topLeft()) {
    connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    timer_.start(kLookMs);
  }

 private:
  static constexpr int kLookMs = 50;
  static constexpr int kLooks = 100;

  void look() {
    const QMargins frame = frameMargins(window_);
    const bool known = frameKnown(frame);
    const QPoint now = window_.geometry().topLeft();
    // A window manager frames a window either round the client area where it was asked to be or
    // with the frame's corner there; anything else is a move.
    const bool moved =
        now != placed_ && !(known && now == placed_ + QPoint(frame.left(), frame.top()));
    if (--looksLeft_ <= 0 || moved) {
      finish();
      return;
    }
    if (!known || !window_.isVisible() || !window_.isActiveWindow()) return;
    const QPoint client = clientCorner(window_, area_(), frame);
    if (now != client) window_.setGeometry(QRect(client, window_.size()));
    finish();
  }

  void finish() {
    timer_.stop();
    deleteLater();
  }

  QWidget& window_;
  std::function<QRect()> area_;
  const QPoint placed_;
  QTimer timer_;
  int looksLeft_ = kLooks;
};

}  // namespace

void setOuterSize(QWidget& window, int outerWidth, int outerHeight) {
  window.resize(outerWidth - kFrameWidth, outerHeight - kFrameHeight);
}

void setCloseBoxOnly(QWidget& window) {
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
  auto* label = new QLabel(parent);
  // Labels show the characters they hold: a stored name or a path that looks like markup is
  // neither drawn as rich text nor followed to a file.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, top);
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

QRect outerFrame(const QWidget& window) {
  return window.geometry().marginsAdded(frameMargins(window));
}

void centreFrameOver(QWidget& window, QWidget& owner) {
  QWidget* main = owner.window();
  centreFrame(
      window, [main = QPointer<QWidget>(main)] { return main ? outerFrame(*main) : QRect(); },
      main);
}

void centreFrame(QWidget& window, std::function<QRect()> area, const QWidget* model) {
  QMargins frame = frameMargins(window);
  const bool known = frameKnown(frame);
  if (!known && model) frame = frameMargins(*model);
  window.setGeometry(QRect(clientCorner(window, area(), frame), window.size()));
  if (!known) new FrameCentring(window, std::move(area));
}

QWidget* makeScrollingClient(QWidget& window) {
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* area = new QScrollArea(&window);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(false);
  area->setFocusPolicy(Qt::NoFocus);
  auto* client = new QWidget;
  area->setWidget(client);
  layout->addWidget(area);
  return client;
}

void fitScrollingClient(QWidget& client) {
  const QRect extent = client.childrenRect();
  client.setFixedSize(extent.right() + 1, extent.bottom() + 1);
}

TDialog::TDialog(QWidget* parent) : QDialog(parent) { setWindowFont(*this); }

void TDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (QWidget* owner = parentWidget()) centreFrameOver(*this, *owner);
}

void TDialog::setVisible(bool visible) {
  QDialog::setVisible(visible);
  if (!visible || activated_) return;
  activated_ = true;
  // The show event comes before the window is mapped: the handler runs once the window is on its
  // way to the screen, so that a box it opens with an error stands in front of the dialog.
  TApplication::instance()->guard([this] { FormActivate(); });
}

void TDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (cancelButton && cancelButton->isEnabled()) cancelButton->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void afterFirstExpose(QObject& watched, QObject& context, std::function<void()> work) {
  class Watch : public QObject {
   public:
    Watch(QObject& watched, QObject& context, std::function<void()> then)
        : QObject(&context), watched_(watched), then_(std::move(then)) {
      watched_.installEventFilter(this);
    }
    bool eventFilter(QObject* object, QEvent* event) override {
      auto* window = qobject_cast<QWindow*>(object);
      if (event->type() == QEvent::Expose && window != nullptr && window->isExposed() && then_) {
        watched_.removeEventFilter(this);
        QTimer::singleShot(0, parent(), std::exchange(then_, {}));
        deleteLater();
      }
      return false;
    }

   private:
    QObject& watched_;
    std::function<void()> then_;
  };
  new Watch(watched, context, std::move(work));
}

}  // namespace platform
