// Small builders the three scope panels lay out their forms with.
#pragma once

#include <QSize>

class CustomButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;
class SmallWidget;

namespace scopeui {

// A vertical or horizontal layout on the widget with no margins.
QVBoxLayout* vbox(QWidget* widget, int spacing = 0);
QHBoxLayout* hbox(QWidget* widget, int spacing = 0);
// A CustomButton of fixed size without keyboard focus.
CustomButton* button(QWidget* parent, const char* name, QSize size, bool checkable, bool checked, bool exclusive);
// A SmallWidget between 100 x 20 and 200 x 20.
SmallWidget* intensity(QWidget* parent, const char* name);
// A centred white-on-black caption label.
QLabel* caption(QWidget* parent, const char* name);

}  // namespace scopeui
