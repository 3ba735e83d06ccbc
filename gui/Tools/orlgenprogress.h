// The progress panel of a look-file run: status text, a thin bar and the
// Cancel (at the end OK) button.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class OrlGenProgress : public QWidget {
  Q_OBJECT

 public:
  explicit OrlGenProgress(QWidget* parent = nullptr);
  ~OrlGenProgress() override;

  // Bar value n, label n followed by "%".
  void showProgress(int n);
  // Label "Error", button "OK".
  void showFailure();
  // Label "Finished", button "OK".
  void showFinished();
  // "Finished" with the folders the files were written to below it (one a
  // line).
  void showFinished(const QString& folder);
  // Button "Cancel", progress 0.
  void showStart();

  QLabel* label() const { return m_lb; }
  // Where the files went (empty until a run finishes).
  QLabel* whereLabel() const { return m_where; }
  QProgressBar* progressBar() const { return m_progress; }
  QPushButton* button() const { return m_btnCancel; }

 signals:
  void sigOrlGenCancel();

 private:
  QLabel* m_lb;
  QLabel* m_where;
  QProgressBar* m_progress;
  QPushButton* m_btnCancel;
};
