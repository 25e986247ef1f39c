// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accessibility.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QTimer>

#include "ImageControl.h"

namespace platform {

namespace {

// A picture control. Its name and description are the widget's accessible name and description,
// which the windows set; Qt reports their changes on the bus.
class ImageAccessible : public QAccessibleWidget {
 public:
  explicit ImageAccessible(TImage* image) : QAccessibleWidget(image, QAccessible::Graphic) {}

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (image()->OnClick) names << pressAction();
    return names;
  }

  void doAction(const QString& actionName) override {
    if (actionName != pressAction()) {
      QAccessibleWidget::doAction(actionName);
      return;
    }
    // The bus waits for the answer to this call, and a click may open a modal dialog (the name
    // entry after a win): the click runs from the event loop once the call has returned.
    QTimer::singleShot(0, image(), [image = QPointer<TImage>(image())] {
      if (image) image->pressFromAssistant();
    });
  }

 private:
  TImage* image() const { return static_cast<TImage*>(widget()); }
};

QAccessibleInterface* factory(const QString& key, QObject* object) {
  if (key == QLatin1String("platform::TImage")) {
    return new ImageAccessible(static_cast<TImage*>(object));
  }
  if (key != QLatin1String("QWidget") || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  // Qt reports both as a nameless "filler", which screen readers pass over.
  if (widget->windowType() == Qt::Window) return new QAccessibleWidget(widget, QAccessible::Window);
  if (widget->metaObject() == &QWidget::staticMetaObject && !widget->accessibleName().isEmpty())
    return new QAccessibleWidget(widget, QAccessible::Grouping);
  return nullptr;
}

}  // namespace

void installAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}

}  // namespace platform
