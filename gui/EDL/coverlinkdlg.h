// The reel-link dialog: reel by reel, the candidate clips of the reels whose
// link the user settles, one check box each and at most one per reel.
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class CCustomTitleWidget;
class QButtonGroup;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

class COverLinkDlg : public QDialog {
  Q_OBJECT

 public:
  // The dialog sits in a framed window titled "Select Clip" whose parent is
  // the main window.
  explicit COverLinkDlg(QWidget* parent = nullptr);
  ~COverLinkDlg() override;

  // Appends one reel group: one row per candidate text in order, the first
  // row's box checked when checkFirst is set.
  void addReelGroup(QStringList candidates, const QString& reelName, bool checkFirst);
  // Shows the frame and runs the dialog; when selections is given it
  // receives getSelections(). True when the dialog was accepted (OK).
  bool showAndSelect(QList<int>* selections);
  // Per group in the order added: the index within the group of the
  // checked row, -1 when none of its rows is checked.
  QList<int> getSelections() const;

  CCustomTitleWidget* frame() const;
  QTableWidget* table() const { return m_tableWidget; }
  QPushButton* okButton() const { return m_btnYes; }
  QPushButton* cancelButton() const { return m_btnNo; }
  // The check box of table row `row`, null outside the table.
  QCheckBox* rowCheckBox(int row) const;

 public slots:
  void slotCancel();
  void slotOk();

 private:
  void setupUi();

  QVBoxLayout* verticalLayout = nullptr;
  QWidget* widget = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* m_alerticon = nullptr;
  QLabel* m_alertMessage = nullptr;
  QWidget* widget_2 = nullptr;
  QVBoxLayout* verticalLayout_2 = nullptr;
  QLabel* m_label = nullptr;
  QTableWidget* m_tableWidget = nullptr;
  QWidget* widget_3 = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  QPushButton* m_btnYes = nullptr;
  QPushButton* m_btnNo = nullptr;

  // Owned; the guard covers a main window that deleted the frame first.
  QPointer<CCustomTitleWidget> m_frame;
  QList<int> m_groupSizes;
  // The check box of each table row in row order (the table owns them as
  // cell widgets, with the row's items).
  QList<QCheckBox*> m_rowChecks;
  std::vector<std::unique_ptr<QButtonGroup>> m_groups;
};
