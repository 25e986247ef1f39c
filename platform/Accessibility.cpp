// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accessibility.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "Application.h"
#include "ImageControl.h"

namespace platform {

namespace {

class FocusStandIn;

FocusStandIn* standInOf(const QWidget& group) { return group.findChild<FocusStandIn*>(); }

// Whether `group` stands in for the keyboard focus now: its window is the active one, no menu is
// open and no control of the window has the focus.
bool holdsFocus(const QWidget& group) {
  if (!group.isVisible()) return false;
  const QWidget* window = group.window();
  if (!window->isActiveWindow() || QApplication::activePopupWidget()) return false;
  const QWidget* focus = QApplication::focusWidget();
  return focus == nullptr || focus == window;
}

// Follows the window's activation, the keyboard focus and the menus, and puts the focus on the bus
// on the group whenever it comes to hold it. Works only while an assistive tool listens.
class FocusStandIn : public QObject {
 public:
  explicit FocusStandIn(QWidget& group) : QObject(&group), group_(group) {
    setObjectName(QStringLiteral("FocusStandIn"));
    group.window()->installEventFilter(this);
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] { later(); });
  }

  // Sends the focus to the group on the bus where it holds the focus and something else had it
  // there last.
  void refresh() {
    pending_ = false;
    const bool holds = QAccessible::isActive() && holdsFocus(group_);
    if (holds && !sent_) {
      QAccessibleEvent event(&group_, QAccessible::Focus);
      QAccessible::updateAccessibility(&event);
    }
    sent_ = holds;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        if (watched == group_.window()) later();
        break;
      case QEvent::Show:
      case QEvent::Hide:
        // A menu that pops up takes the focus on the bus without taking the keyboard focus.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->windowType() == Qt::Popup) {
          sent_ = false;
          later();
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // After the event at hand: Qt reports the window's activation on the bus first.
  void later() {
    if (pending_ || !QAccessible::isActive()) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
  }

  QWidget& group_;
  bool sent_ = false;
  bool pending_ = false;
};

// A named group; a focus stand-in is focusable on the bus and focused while it holds the focus.
class GroupAccessible : public QAccessibleWidget {
 public:
  explicit GroupAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (standInOf(*widget()) != nullptr) {
      state.focusable = true;
      state.focused = holdsFocus(*widget());
    }
    return state;
  }
};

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
    // The click may open a modal dialog (the name entry after a win).
    runAfterReply(*image(), [image = image()] { image->pressFromAssistant(); });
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
    return new GroupAccessible(widget);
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

void setFocusStandIn(QWidget& group) {
  if (standInOf(group) == nullptr) new FocusStandIn(group);
}

void announce(QWidget& group, const QString& text) {
  if (!QAccessible::isActive()) return;
  if (FocusStandIn* standIn = standInOf(group)) standIn->refresh();
  group.setAccessibleDescription(text);
}

bool blockedByModal(const QWidget& widget) {
  const QWidget* modal = QApplication::activeModalWidget();
  return modal != nullptr && modal != &widget && !modal->isAncestorOf(&widget);
}

void runAfterReply(QWidget& context, std::function<void()> command) {
  QTimer::singleShot(0, &context, [context = QPointer<QWidget>(&context), command] {
    if (context && !blockedByModal(*context)) TApplication::instance()->guard(command);
  });
}

void runCommand(QWidget& context, const std::function<void()>& command) {
  if (!TApplication::instance()->answeringBus()) {
    command();
  } else if (!blockedByModal(context)) {
    runAfterReply(context, command);
  }
}

}  // namespace platform
