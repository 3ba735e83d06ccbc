#include "ClipBrowser/cclipwidget.h"

#include "CommonUi/commonconstants.h"

CClipWidget::CClipWidget(QWidget* parent) : QWidget(parent) { resize(kClipTileSize); }
CClipWidget::~CClipWidget() = default;

CTextClipWidget::CTextClipWidget(QWidget* parent) : QWidget(parent) { resize(kTextTileSize); }
CTextClipWidget::~CTextClipWidget() = default;
