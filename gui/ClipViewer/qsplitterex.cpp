#include "ClipViewer/qsplitterex.h"

QSplitterEx::QSplitterEx(QWidget* parent) : QSplitter(parent) {}

QSplitterEx::QSplitterEx(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {}

QSplitterEx::~QSplitterEx() = default;
