#include "FormSupport.h"

#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "Application.h"

namespace platform {

namespace {

QMargins frameMargins(const QWidget& window) {
  const QRect outer = window.frameGeometry();
  const QRect inner = window.geometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

void placeFrame(QWidget& window, const QRect& area, const QMargins& frame) {
  QRect outer = QRect(QPoint(0, 0), window.size()).marginsAdded(frame);
  outer.moveCenter(area.center());
  window.move(outer.topLeft());
}

// Waits on a window placed before its frame was known for the first geometry change that brings
// the window manager's frame, centres the window with it and goes.
class FrameCentring : public QObject {
 public:
  FrameCentring(QWidget& window, std::function<QRect()> area, QMargins assumed)
      : QObject(&window), window_(window), area_(std::move(area)), assumed_(assumed) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
      const QMargins frame = frameMargins(window_);
      if (!frame.isNull()) {
        window_.removeEventFilter(this);
        deleteLater();
        if (frame != assumed_) placeFrame(window_, area_(), frame);
      }
    }
    return false;
  }

 private:
  QWidget& window_;
  std::function<QRect()> area_;
  QMargins assumed_;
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
  auto* label = new QLabel(text, parent);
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

void centreFrame(QWidget& window, std::function<QRect()> area, const QWidget* model) {
  QMargins frame = frameMargins(window);
  const bool known = !frame.isNull();
  if (!known && model) frame = frameMargins(*model);
  placeFrame(window, area(), frame);
  if (!known) window.installEventFilter(new FrameCentring(window, std::move(area), frame));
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

TDialog::TDialog(QWidget* parent) : QDialog(parent) {}

void TDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (activated_) return;
  activated_ = true;
  if (QWidget* owner = parentWidget()) {
    QWidget* main = owner->window();
    centreFrame(
        *this, [main = QPointer<QWidget>(main)] { return main ? main->frameGeometry() : QRect(); },
        main);
  }
  TApplication::instance()->guard([this] { FormActivate(); });
}

void TDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (CancelButton && CancelButton->isEnabled()) CancelButton->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace platform
