/*
 * Supplies empty template hooks, so a panel without such values need not override either one.
 */
#include "CommonUi/ccollectdatawidget.h"

CCollectDataWidget::CCollectDataWidget(QWidget* parent) : CCustomWidget(parent, -1) {}

CCollectDataWidget::~CCollectDataWidget() = default;

void CCollectDataWidget::setTemplateData(CBaseData* /*data*/) {}

void CCollectDataWidget::getTemplateData(CBaseData* /*data*/) {}
