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
  bool stretch_ = false;
  bool pressed_ = false;
};

}  // namespace platform
