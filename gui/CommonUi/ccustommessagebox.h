// The one frameless, modal message box of Quillmar (information, warning,
// critical, question), the modal frame around dialog-like widgets, and the
// error list of batch tasks.
#pragma once

#include "CommonUi/errorinfolist.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>

// Forward declarations are enough for the pointers below; code that calls through a returned
// pointer has to include the header that defines the class.
class CCustomTitleWidget;
class CHTitleBar;
class CResizerWidget;
class CustomButton;
class QLabel;
class QStandardItemModel;
class QTableView;
class QVBoxLayout;

class CCustomMessageBox : public QDialog {
  Q_OBJECT

 public:
  CCustomMessageBox(QWidget* parent, int withCancel = 0);
  ~CCustomMessageBox() override;

  int showMessage(int kind, const QString& title, const QString& text);
  bool information(const QString& title, const QString& text);
  bool warning(const QString& title, const QString& text);
  bool critical(const QString& title, const QString& text);
  // 1 Yes, 0 No, -1 Cancel (or the close button of a box with cancel).
  int question(const QString& title, const QString& text);

  // This and the getters below hand out the live widgets, so a change made through them shows in
  // the box itself.
  CHTitleBar* titleBar() const { return m_wgtTitleBar; }
  CustomButton* acceptButton() const { return m_btnAccept; }
  CustomButton* rejectButton() const { return m_btnReject; }
  CustomButton* cancelButton() const { return m_btnCancel; }
  QLabel* iconLabel() const { return m_lblIcon; }
  QLabel* messageLabel() const { return m_lblMessage; }

 public slots:
  void slotClose();
  void slotAccept();
  void slotReject();
  void slotCancel();

 private:
  CResizerWidget* m_wgtBorderLeft;
  CResizerWidget* m_wgtBorderRight;
  CustomButton* m_btnAccept;
  CustomButton* m_btnReject;
  QLabel* m_lblIcon;
  QLabel* m_lblMessage;
  CResizerWidget* m_wgtBorderBottom;
  CResizerWidget* m_wgtBorderTop;
  CHTitleBar* m_wgtTitleBar;
  CustomButton* m_btnCancel;
  // Starts at 0, the value that question() lists as No.
  int m_result = 0;
  // Has no default here, unlike m_result, so the constructor must set it before it is read.
  int m_withCancel;
};

// A QObject rather than a widget: the window on screen is the separate CCustomTitleWidget held in
// m_frame.
class CCustomModalDialog : public QObject {
  Q_OBJECT

 public:
  explicit CCustomModalDialog(QWidget* parent);
  ~CCustomModalDialog() override;

  void setContentWidget(QWidget* content);
  void disableResize();
  void showDialog(bool overMainWindow);
  // The guarded m_frame turns null once the frame is destroyed, so callers must allow for a null
  // result.
  CCustomTitleWidget* frame() const;

 public slots:
  void slotClose();

 private:
  // Owned; the guard covers a parent that deleted the frame first.
  QPointer<CCustomTitleWidget> m_frame;
  // A plain pointer: unlike m_frame it is not cleared when the widget is destroyed, so the widget
  // must outlive its use here.
  QWidget* m_parent;
};

// Two objects with separate lifetimes work together here: the dialog itself and the
// CCustomTitleWidget in m_frame, which Qt's parent-child cleanup of the dialog is not relied on to
// delete.
class ErrorListmessageBox : public QDialog {
  Q_OBJECT

 public:
  explicit ErrorListmessageBox(QWidget* parent = nullptr);
  ~ErrorListmessageBox() override;

  void setTitle(const QString& title);
  void setIconPixmap(const QPixmap& pixmap);
  void setText(const QString& text);
  void setErrorList(const QList<errorInfoList>& list);
  // QDialog::exec() is virtual, so a call through a QDialog pointer also ends up here.
  int exec() override;

  // The dialog keeps ownership, so a caller must not delete the frame.
  CCustomTitleWidget* frame() const { return m_frame; }
  QTableView* tableView() const { return m_tableView; }
  QWidget* tableWidget() const { return m_tableWidget; }
  CustomButton* moreFewerButton() const { return m_moreFewerButton; }
  CustomButton* okButton() const { return m_ok; }
  CustomButton* tableOkButton() const { return m_ok1; }
  QLabel* alertMessage() const { return m_alertMessage; }
  QLabel* alertIcon() const { return m_alertIcon; }
  bool isExpanded() const { return m_expanded; }

 signals:
  void sigHideSignal();

 public slots:
  void slotmoreFewerButtonClicked();
  void slotClose();

 private:
  void setResizable(bool resizable);

  QLabel* m_alertIcon;
  QLabel* m_alertMessage;
  CustomButton* m_moreFewerButton;
  CustomButton* m_ok;
  QWidget* m_tableWidget;
  QTableView* m_tableView;
  CustomButton* m_ok1;
  QStandardItemModel* m_model;  // a child of the dialog
  // 0x0 instead of QSize's default of -1x-1: isValid() is already true for it, so isEmpty() is the
  // test that tells it from a real size.
  QSize m_savedSize{0, 0};
  QIcon m_collapsedIcon;
  QIcon m_expandedIcon;
  bool m_expanded = false;
  CCustomTitleWidget* m_frame;  // owned: deleted in the destructor
};
