/*
 * Paints one picture and turns a left click or a press from an assistive tool into a call of
 * OnClick. A mouse press arms pressed_ and the release spends it; both ways end in click, which
 * runs the handler through the application's guard.
 */
#include "ImageControl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "Application.h"

namespace platform {

TImage::TImage(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

void TImage::setPicture(QImage picture) {
  picture_ = std::move(picture);
  update();
}

void TImage::setStretch(bool stretch) {
  stretch_ = stretch;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  if (stretch_)
    painter.drawImage(rect(), picture_);
  else
    painter.drawImage(QPoint(0, 0), picture_);
}

void TImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  // The press is spent wherever the button goes up, so letting go outside the control cancels the
  // click.
  pressed_ = false;
  if (rect().contains(event->position().toPoint())) click();
}

void TImage::pressFromAssistant() {
  // Qt keeps mouse events from hidden, disabled or modally blocked widgets, but this call does not
  // come as a mouse event, so the same conditions are tested here.
  const QWidget* modal = QApplication::activeModalWidget();
  if (!isVisible() || !isEnabled() || (modal && !modal->isAncestorOf(this))) return;
  click();
}

void TImage::click() {
  if (OnClick) TApplication::instance()->guard(OnClick);
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt's default turns the second press into another press; here it is no click.
  if (event->button() == Qt::LeftButton) pressed_ = false;
}

}  // namespace platform
