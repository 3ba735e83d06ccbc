// The recipient choice of one export job: which addresses of the address
// book are told about which conditions. The choice lives in memory; the
// export settings copy it into each job they submit.
#pragma once

#include "Engine/SendMail/maildialogbase.h"

#include <QList>
#include <QStringList>

#include <array>

class CustomButton;
class CustomColorListView;
class QCheckBox;
class QGroupBox;
class QLabel;
class QStandardItemModel;

// The notification conditions; a set of them is a mask with bit (1 << index).
enum MailCondition : int {
  MailStart = 0,
  MailFinished = 1,
  MailAborted = 2,
  MailError = 3,
  MailPause = 4,
  MailClose = 5,
  MailResume = 6,
  MailConditionCount = 7,
};

class GetAddressDialog : public MailDialogBase {
  Q_OBJECT

 public:
  explicit GetAddressDialog(QWidget* parent = nullptr);
  ~GetAddressDialog() override;

  // Rebuilds the view from the address book and the stored choice.
  void loadMailAddress();
  // Sets the choice from outside: the valid addresses of the list go to
  // every condition whose bit is set. The view follows at the next refresh.
  void setMailSetting(const QStringList& addresses, int conditionMask);
  // The seven recipient lists, in MailCondition order, without addresses
  // that are no longer in the address book.
  QList<QStringList> getMailSetting();

  QCheckBox* conditionBox(MailCondition condition) const { return m_checks[static_cast<std::size_t>(condition)]; }
  CustomColorListView* listView() const { return m_listView; }
  QStandardItemModel* model() const { return m_model; }
  CustomButton* okButton() const { return m_btnOK; }
  CustomButton* cancelButton() const { return m_btnCancel; }
  const QStringList& selectedAddresses() const { return m_selected; }
  const QList<int>& conditionStates() const { return m_conditionStates; }

 public slots:
  void slotBtnOKClicked();
  void slotBtnCancelClicked();

 protected:
  void confirm() override { slotBtnOKClicked(); }

 private:
  QLabel* m_lbAddress;
  CustomColorListView* m_listView;
  QGroupBox* m_grpCondition;
  QCheckBox* m_chkFinished;
  QCheckBox* m_chkAborted;
  QCheckBox* m_chkError;
  QCheckBox* m_chkStart;
  QCheckBox* m_chkPause;
  QCheckBox* m_chkResume;
  QCheckBox* m_chkClose;
  CustomButton* m_btnOK;
  CustomButton* m_btnCancel;
  std::array<QCheckBox*, MailConditionCount> m_checks{};  // in MailCondition order
  QStandardItemModel* m_model;                             // child of the dialog

  std::array<QStringList, MailConditionCount> m_recipients;
  QStringList m_selected;
  QList<int> m_conditionStates;  // empty until a choice is made or set
};
