// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageControl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <exception>

#include "Accessibility.h"
#include "Application.h"

namespace platform {

TImage::TImage(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

void TImage::setPicture(QImage picture) {
  make_ = nullptr;
  picture_ = std::move(picture);
  update();
}

void TImage::setScreenPicture(PictureMaker make) {
  const qreal ratio = devicePixelRatioF();
  picture_ = make(size(), ratio);
  make_ = std::move(make);
  madeFor_ = ratio;
  update();
}

void TImage::setStretch(bool stretch) {
  stretch_ = stretch;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  if (make_ && ratio != madeFor_) {
    madeFor_ = ratio;
    try {
      picture_ = make_(size(), ratio);
    } catch (const std::exception&) {
      // The picture shown stays: it is the right one, only not at this screen's pixels, and a
      // screen change is no moment for an error message; the next load reports it.
    }
  }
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
  pressed_ = false;
  if (rect().contains(event->position().toPoint())) click();
}

void TImage::pressFromAssistant() {
  if (!isVisible() || !isEnabled() || blockedByModal(*this)) return;
  click();
}

void TImage::click() {
  if (OnClick) TApplication::instance()->guard(OnClick);
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt's default turns the second press into another press; here it is no click.
  if (event->button() == Qt::LeftButton) pressed_ = false;
}

QImage scaledForScreen(const QImage& picture, qreal devicePixelRatio) {
  if (picture.isNull() || devicePixelRatio == 1) return picture;
  QImage scaled = picture.scaled(qCeil(picture.width() * devicePixelRatio),
                                 qCeil(picture.height() * devicePixelRatio), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(devicePixelRatio);
  return scaled;
}

}  // namespace platform
