/*
 * Wraps Qt's Fusion style and swallows a single primitive, the focus rectangle; other primitives
 * go on to the wrapped style.
 */
#include "CommonUi/customstyle.h"

#include <QStyleFactory>
#include <QWidget>

CustomStyle::CustomStyle(QObject* owner) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
  setParent(owner);
}

CustomStyle::~CustomStyle() = default;

void CustomStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  if (element == QStyle::PE_FrameFocusRect) return;
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

namespace commonui {

// QWidget::setStyle does not take ownership, so the widget is also passed as QObject parent, which
// deletes the style with it.
void installCustomStyle(QWidget* widget) { widget->setStyle(new CustomStyle(widget)); }

}  // namespace commonui
