/*
 * Builds layouts and child widgets with their look and size preset, giving each a Qt parent that
 * owns and deletes it, so the caller only places and connects what it gets back.
 */
#include "ClipViewer/scopeui.h"

#include "CommonUi/customcontrols.h"
#include "CommonUi/valuecontrols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace scopeui {

QVBoxLayout* vbox(QWidget* widget, int spacing) {
  // Constructing with the widget installs the layout on it, so the widget must not have a layout
  // yet.
  auto* layout = new QVBoxLayout(widget);
  layout->setSpacing(spacing);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

QHBoxLayout* hbox(QWidget* widget, int spacing) {
  auto* layout = new QHBoxLayout(widget);
  layout->setSpacing(spacing);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

CustomButton* button(QWidget* parent, const char* name, QSize size, bool checkable, bool checked, bool exclusive) {
  auto* b = new CustomButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setFixedSize(size);
  b->setFocusPolicy(Qt::NoFocus);
  // Must precede setChecked, which has no effect on a button that is not checkable.
  b->setCheckable(checkable);
  b->setChecked(checked);
  // Checkable auto-exclusive buttons under the same parent act as one group, where checking one
  // unchecks the others.
  b->setAutoExclusive(exclusive);
  return b;
}

SmallWidget* intensity(QWidget* parent, const char* name) {
  auto* w = new SmallWidget(parent);
  w->setObjectName(QLatin1String(name));
  w->setMinimumSize(100, 20);
  w->setMaximumSize(200, 20);
  return w;
}

QLabel* caption(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setStyleSheet(QStringLiteral("background-color: rgb(0, 0, 0);\ncolor: rgb(255, 255, 255);"));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace scopeui
