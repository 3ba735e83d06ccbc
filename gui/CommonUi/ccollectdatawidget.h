// The common base of the panels whose values can be saved as a template and
// loaded from one. A template object hands its data object (of the panel's
// own kind) to setTemplateData after a load and to getTemplateData before a
// save; the base versions do nothing.
#pragma once

#include "CommonUi/ccustomwidget.h"

class CBaseData;

class CCollectDataWidget : public CCustomWidget {
  Q_OBJECT

 public:
  explicit CCollectDataWidget(QWidget* parent);
  ~CCollectDataWidget() override;

  // The panel takes the values of a template that was just loaded; it keeps
  // no reference to data.
  virtual void setTemplateData(CBaseData* data);
  // The panel writes every value its kind's file stores into data.
  virtual void getTemplateData(CBaseData* data);
};
