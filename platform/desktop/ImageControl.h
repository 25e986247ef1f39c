// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A picture control: shows one picture, either stretched to the control's box or at its natural
// size from the top left corner, and reports clicks of the left button. A hidden control neither
// draws nor gets clicks.

#include <QImage>
#include <QWidget>
#include <functional>

namespace platform {

class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  // A null image is an empty picture: the control shows its background.
  void setPicture(QImage picture);
  const QImage& picture() const { return picture_; }

  // Makes the picture for the screen the control is drawn on: `make` gets the control's size and
  // device pixel ratio. It runs at once (what it throws leaves the control as it was) and again
  // when the control is painted at another ratio, as when its window moves to a screen of another
  // ratio; a picture that cannot be made then leaves the one shown, for that ratio.
  using PictureMaker = std::function<QImage(QSize size, qreal devicePixelRatio)>;
  void setScreenPicture(PictureMaker make);

  void setStretch(bool stretch);
  bool stretch() const { return stretch_; }

  // Runs through the application's guard on every click: a press and a release of the left button
  // over the control. The second press of a double click is no click.
  std::function<void()> OnClick;

  // A press asked for by an assistive technology (the accessible "Press" action): it does what a
  // click does, and so nothing while the control is hidden, disabled or behind a modal dialog.
  void pressFromAssistant();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void click();

  QImage picture_;
  PictureMaker make_;
  qreal madeFor_ = 1;
  bool stretch_ = false;
  bool pressed_ = false;
};

// `picture` for a control that shows it at its natural size on a screen of `devicePixelRatio`:
// scaled smoothly to that many device pixels per pixel, with the ratio set, so that it is drawn
// with the screen's own pixels instead of blocks; at ratio 1 it is returned as it is.
QImage scaledForScreen(const QImage& picture, qreal devicePixelRatio);

}  // namespace platform
