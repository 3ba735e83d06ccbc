#include "cmainwindow.h"

#include "ParameterSetting/cparametersetting.h"

CMainWindow::CMainWindow(CParameterSetting* panel, QWidget* parent)
    : QMainWindow(parent), m_parameterSetting(panel != nullptr ? panel : new CParameterSetting()) {
  m_parameterSetting->setParent(this);
}

CMainWindow::~CMainWindow() = default;
