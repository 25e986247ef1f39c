// SPDX-License-Identifier: GPL-3.0-or-later
#include "MenuBarStyle.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <optional>

namespace platform {
namespace {

class KeyboardModeTitleStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    // The menu bar holds the focus only in its keyboard mode (the application gives it back as
    // the mode ends); with a menu dropped down the title is sunken already.
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuBarItem && item && widget && widget->hasFocus() &&
        (item->state & State_Selected) && !(item->state & State_Sunken) &&
        !marksSelection(*item, widget)) {
      QStyleOptionMenuItem open = *item;
      open.state |= State_Sunken;
      QProxyStyle::drawControl(element, &open, painter, widget);
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

 private:
  // Whether the style draws a selected title unlike a plain one, asked once by drawing both.
  bool marksSelection(const QStyleOptionMenuItem& item, const QWidget* widget) const {
    if (!marksSelection_) {
      auto draw = [&](State state) {
        QImage image(item.rect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QStyleOptionMenuItem copy = item;
        copy.rect = image.rect();
        copy.state = state;
        QPainter painter(&image);
        baseStyle()->drawControl(CE_MenuBarItem, &copy, &painter, widget);
        return image;
      };
      marksSelection_ = draw(item.state) != draw(item.state & ~State_Selected);
    }
    return *marksSelection_;
  }

  mutable std::optional<bool> marksSelection_;
};

// QMenu measures its rows in order and hands each the widest key of the rows before it as the
// key column's width, so a row whose key is wider than those (the first row with a key, always)
// is measured without the room its own key takes. Where that row is the menu's widest, the key is
// drawn into the command's space: the gap closes, and at large fonts the command is cut short.
// Such a row is given the room its key lacks; every other row keeps the style's width.
class KeyGapStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const qsizetype tab = item ? item->text.indexOf(QLatin1Char('\t')) : -1;
    if (type == CT_MenuItem && tab >= 0) {
      const int key = item->fontMetrics.horizontalAdvance(item->text.mid(tab + 1));
      result.rwidth() += std::max(0, key - item->reservedShortcutWidth);
    }
    return result;
  }
};

// A style of the same kind as the application's, owned by `owner`: the proxy owns its base.
template <typename Proxy>
Proxy* applicationLikeStyle(QObject& owner) {
  auto* style = new Proxy(QStyleFactory::create(QApplication::style()->name()));
  style->setParent(&owner);
  return style;
}

}  // namespace

void keepKeyGaps(QMenuBar& bar) {
  auto* style = applicationLikeStyle<KeyGapStyle>(bar);
  for (QMenu* menu : bar.findChildren<QMenu*>()) menu->setStyle(style);
}

void showKeyboardModeTitle(QMenuBar& bar) {
  bar.setStyle(applicationLikeStyle<KeyboardModeTitleStyle>(bar));
}

}  // namespace platform
