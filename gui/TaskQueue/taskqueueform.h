// The task queue panel's form, in the style of Qt's form compiler: the
// button bar (Run, Pause, Abort, the order buttons, Abort All, Clear List)
// above the task table.
#pragma once

#include <QString>

class CustomButton;
class CustomColorTableWidget;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

class Ui_CTaskQueue {
 public:
  QGridLayout* gridLayout = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  CustomButton* m_btnRun = nullptr;
  CustomButton* m_btnPause = nullptr;
  QHBoxLayout* horizontalLayout_abort = nullptr;
  CustomButton* m_btnAbort = nullptr;
  QLabel* label = nullptr;
  CustomButton* m_btnUp = nullptr;
  CustomButton* m_btnDown = nullptr;
  QSpacerItem* horizontalSpacer = nullptr;
  CustomButton* m_btnAbortAll = nullptr;
  CustomButton* m_btnClear = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  CustomColorTableWidget* m_wiTable = nullptr;

  void setupUi(QWidget* CTaskQueue);
  void retranslateUi(QWidget* CTaskQueue);
};

namespace Ui {
class CTaskQueue : public Ui_CTaskQueue {};
}  // namespace Ui
