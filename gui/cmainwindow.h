// Quillmar's main window. It holds the one grading panel, which the GUI
// engine layer reads through parameterSetting.
#pragma once

#include <QMainWindow>

class CParameterSetting;

class CMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The window with the grading panel given (the window becomes its parent)
  // or, without one, a new panel.
  explicit CMainWindow(CParameterSetting* panel = nullptr, QWidget* parent = nullptr);
  ~CMainWindow() override;

  // The grading panel.
  CParameterSetting* parameterSetting() const { return m_parameterSetting; }

 private:
  CParameterSetting* m_parameterSetting;  // a child of the window
};
