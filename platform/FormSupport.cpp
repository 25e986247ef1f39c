#include "FormSupport.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "Application.h"
namespace platform {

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

QWidget* makeScrollingClient(QWidget& window) {
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* area = new QScrollArea(&window);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(false);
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
