// The small progress window of long jobs: a sub bar for the item in hand, a
// total bar counting finished items, the current item's name and Cancel.
// Worker threads drive it through queued signals.
#pragma once

#include <QWidget>

class CustomButton;
class QGridLayout;
class QLabel;
class QProgressBar;
class QSpacerItem;
class QVBoxLayout;
class QHBoxLayout;

// The slots change widgets directly, so they must run in the GUI thread.
class ProgressDlg : public QWidget {
  Q_OBJECT

 public:
  explicit ProgressDlg(QWidget* parent = nullptr);
  ~ProgressDlg() override;

  void setProgressFormat(const QString& format);
  void setFileName(const QString& path);

  // These accessors hand out parts that stay owned by the dialog and its layouts; callers must not
  // delete them or keep them beyond its life.
  QLabel* currentTask() const { return m_CurrentTask; }
  QLabel* currentPercent() const { return m_Currentpercent; }
  QLabel* totalPercent() const { return m_TotalPrecent; }
  QProgressBar* subBar() const { return m_Currentprogress; }
  QProgressBar* totalBar() const { return m_progress; }
  CustomButton* cancelButton() const { return m_btnCancel; }
  QSpacerItem* spacer() const { return m_spacer; }

 signals:
  // The dialog neither closes nor stops the job on Cancel; the receiver has to do both.
  void sigCancel();
  // Emitted at the end of each slotSetProgressRange call, for a zero range too.
  void sigWakeThread();

 public slots:
  void slotBtnCancel();
  void slotInitProgress();
  void slotSetProgressRange(int maxRange);
  void slotSetTotalRange(int max);
  void slotSetSubRange(int max);
  void slotUpdateProgress(int i);
  void slotRecoveryClipProgress(unsigned int i);
  void slotTotalProgress(int cur);
  void slotSubProgress(int cur, QString name);
  void slotUpdateLabel(QString name);

 private:
  void showItemName(const QString& name);
  void fixParentHeight(int height);

  QGridLayout* gridLayout;
  QVBoxLayout* verticalLayout_4;
  QVBoxLayout* verticalLayout_3;
  // Holds m_spacer and must be invalidated whenever the spacer's size is changed.
  QVBoxLayout* verticalLayout_2;
  QVBoxLayout* verticalLayout_5;
  QLabel* m_CurrentTask;
  QLabel* m_Currentpercent;
  QProgressBar* m_Currentprogress;
  // Not a widget but a layout item, owned by verticalLayout_2 once added; it is resized with
  // changeSize.
  QSpacerItem* m_spacer;
  QLabel* m_TotalPrecent;
  QVBoxLayout* verticalLayout;
  QProgressBar* m_progress;
  QHBoxLayout* horizontalLayout;
  QSpacerItem* m_buttonSpacer;
  CustomButton* m_btnCancel;
};
