// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accessibility.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "Application.h"
#include "ImageControl.h"

namespace platform {

namespace {

class FocusStandIn;

FocusStandIn* standInOf(const QWidget& group);

// Whether `group` stands in for the keyboard focus now: its window is the active one, no menu is
// open and no control of the window has the focus.
bool holdsFocus(const QWidget& group) {
  if (!group.isVisible()) return false;
  const QWidget* window = group.window();
  if (!window->isActiveWindow() || QApplication::activePopupWidget()) return false;
  const QWidget* focus = QApplication::focusWidget();
  return focus == nullptr || focus == window;
}

// The object of the group that has the focus on the bus while the group holds it: the group
// itself until the first announcement, then the speaker of the last one. A screen reader speaks an
// object as it takes the focus, and only then (Qt 6.4 reports the new text of a name or description
// change in a form that Orca cannot speak): each announcement goes to the one of two hidden
// speakers that does not have the focus, whose name is its text, so that the same text twice is
// heard twice. A notice (the win, followed at once by a dialog, whose focus would make Orca pass
// over the speaker's) is said by a hidden notification that shows on the bus instead; the speaker
// takes the focus when the window comes back.
// The focus moves at most once per kPace: commands given faster than that (a flood of presses over
// the bus) are said as the last of them, so that the screen reader's queue of events stays short
// (Orca 43 sorts through its whole queue for each focus event it adds: thousands of them leave it
// silent for good). At a player's pace each command is said at once.
constexpr int kPace = 50;  // ms

class FocusStandIn : public QObject, public QAccessible::ActivationObserver {
 public:
  explicit FocusStandIn(QWidget& group) : QObject(&group), group_(group), target_(&group) {
    setObjectName(QStringLiteral("FocusStandIn"));
    for (QWidget*& speaker : speakers_) speaker = hiddenSpeaker(group, QStringLiteral("Speaker"));
    notice_ = hiddenSpeaker(group, QStringLiteral("Notice"), true);
    group.window()->installEventFilter(this);
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] { later(); });
    QAccessible::installActivationObserver(this);
    pacer_.setSingleShot(true);
    connect(&pacer_, &QTimer::timeout, this, [this] { refresh(); });
  }

  ~FocusStandIn() override { QAccessible::removeActivationObserver(this); }

  // A screen reader that starts, or a window activated before the bridge to the bus was up.
  void accessibilityActiveChanged(bool active) override {
    busFocus_ = nullptr;
    if (active) later();
  }

  bool isFocused(const QWidget& object) const { return &object == busFocus_ && holdsFocus(group_); }

  void announce(const QString& text, bool notice) {
    QWidget* speaker = busFocus_ == speakers_[0] ? speakers_[1] : speakers_[0];
    speaker->setProperty(kSpeaker, text);
    target_ = speaker;
    parked_ = false;
    if (!holdsFocus(group_)) return;  // said as the focus comes back
    if (notice) {
      sayAsNotice(*notice_, text);
      parked_ = true;
      return;
    }
    sendFocus();
  }

  // Puts the focus on the bus on the target where the group holds the focus and the target does not
  // have it there.
  void refresh() {
    pending_ = false;
    if (!QAccessible::isActive() || !holdsFocus(group_)) {
      busFocus_ = nullptr;
      return;
    }
    if (busFocus_ == target_ || (parked_ && busFocus_ != nullptr)) return;
    sendFocus();
  }

  static constexpr char kSpeaker[] = "kvSpoken";
  static constexpr char kNotice[] = "kvNotice";

  // A hidden child of `parent` that a screen reader hears by the text it is given; a notice is
  // heard as a notification.
  static QWidget* hiddenSpeaker(QWidget& parent, const QString& name, bool notice = false) {
    auto* speaker = new QWidget(&parent);
    speaker->setObjectName(name);
    if (notice) speaker->setProperty(kNotice, true);
    speaker->setProperty(kSpeaker, QString());
    speaker->hide();
    return speaker;
  }

  // Says `text` once through the hidden notice `notice`, wherever the focus is.
  static void sayAsNotice(QWidget& notice, const QString& text) {
    notice.setProperty(kSpeaker, text);
    QAccessibleEvent event(&notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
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
          busFocus_ = nullptr;
          later();
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void sendFocus() {
    if (sent_.isValid() && sent_.elapsed() < kPace) {
      if (!pacer_.isActive()) pacer_.start(int(kPace - sent_.elapsed()));
      return;
    }
    sent_.start();
    busFocus_ = target_;
    parked_ = false;
    QAccessibleEvent event(target_, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }

  // After the event at hand: Qt reports the window's activation on the bus first.
  void later() {
    if (pending_ || !QAccessible::isActive()) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
  }

  QWidget& group_;
  QWidget* speakers_[2] = {};
  QWidget* notice_ = nullptr;
  QWidget* target_;                    // what has or is to have the focus on the bus
  const QObject* busFocus_ = nullptr;  // what has it there, as far as the group knows
  bool parked_ = false;                // the target was said as a notice: it waits for the focus
  bool pending_ = false;
  QElapsedTimer sent_;  // since the focus last moved on the bus
  QTimer pacer_;
};

FocusStandIn* standInOf(const QWidget& group) {
  for (QObject* child : group.children()) {
    if (auto* standIn = dynamic_cast<FocusStandIn*>(child)) return standIn;
  }
  return nullptr;
}

// A named group; a focus stand-in is focusable on the bus and focused while it holds the focus.
class GroupAccessible : public QAccessibleWidget {
 public:
  explicit GroupAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (const FocusStandIn* standIn = standInOf(*widget())) {
      state.focusable = true;
      state.focused = standIn->isFocused(*widget());
    }
    return state;
  }
};

// A speaker of a stand-in: an object without a role of its own (which a screen reader does not
// name), whose name is the text announced last through it.
class SpeakerAccessible : public QAccessibleWidget {
 public:
  explicit SpeakerAccessible(QWidget* widget)
      : QAccessibleWidget(widget, widget->property(FocusStandIn::kNotice).toBool()
                                      ? QAccessible::Notification
                                      : QAccessible::Client) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return widget()->property(FocusStandIn::kSpeaker).toString();
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.focusable = true;
    const FocusStandIn* standIn = standInOf(*widget()->parentWidget());
    state.focused = standIn != nullptr && standIn->isFocused(*widget());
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

constexpr char kSpeaksTexts[] = "kvSpeaksTexts";

// A label of a window that speaks its texts as it opens: a text of the window's description, which
// it labels on the bus, so that a screen reader does not read it a second time as a loose label.
class DescriptionPartAccessible : public QAccessibleWidget {
 public:
  explicit DescriptionPartAccessible(QLabel* label)
      : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
      return static_cast<const QLabel*>(widget())->text();
    return QAccessibleWidget::text(t);
  }

  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto related = QAccessibleWidget::relations(match);
    if (match & QAccessible::Labelled) {
      if (QAccessibleInterface* window = QAccessible::queryAccessibleInterface(widget()->window()))
        related.append({window, QAccessible::Labelled});
    }
    return related;
  }
};

QAccessibleInterface* factory(const QString& key, QObject* object) {
  if (key == QLatin1String("platform::TImage")) {
    return new ImageAccessible(static_cast<TImage*>(object));
  }
  if (key == QLatin1String("QLabel")) {
    auto* label = static_cast<QLabel*>(object);
    if (label->window()->property(kSpeaksTexts).toBool())
      return new DescriptionPartAccessible(label);
    return nullptr;
  }
  if (key != QLatin1String("QWidget") || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  // Qt reports both as a nameless "filler", which screen readers pass over.
  if (widget->windowType() == Qt::Window) return new QAccessibleWidget(widget, QAccessible::Window);
  if (widget->metaObject() != &QWidget::staticMetaObject) return nullptr;
  if (widget->property(FocusStandIn::kSpeaker).isValid()) return new SpeakerAccessible(widget);
  if (!widget->accessibleName().isEmpty()) return new GroupAccessible(widget);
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

void speakTextsOnOpen(QWidget& window) { window.setProperty(kSpeaksTexts, true); }

QString labelTexts(const QWidget& window) {
  QStringList texts;
  for (const QLabel* label : window.findChildren<QLabel*>()) texts << label->text();
  return texts.join(QLatin1Char(' '));
}

void sayShownLine(const QLabel& label) {
  if (!QAccessible::isActive()) return;
  QWidget* window = label.window();
  auto* notice =
      window->findChild<QWidget*>(QStringLiteral("LineNotice"), Qt::FindDirectChildrenOnly);
  if (notice == nullptr)
    notice = FocusStandIn::hiddenSpeaker(*window, QStringLiteral("LineNotice"), true);
  FocusStandIn::sayAsNotice(*notice, label.text());
}

void announce(QWidget& group, const QString& text, Spoken kind) {
  if (!QAccessible::isActive()) return;
  if (FocusStandIn* standIn = standInOf(group)) standIn->announce(text, kind == Spoken::Notice);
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
