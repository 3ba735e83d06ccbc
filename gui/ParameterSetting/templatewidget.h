// The foldable "Parameter Template" section at the top of a template panel:
// a title bar with a fold button, the template tree of the panel's kind and
// the buttons Save, Load, Delete, New Folder and Update that run the tree's
// operations. The panels also keep the fold state and the kind's last-state
// file through it.
#pragma once

#include <QWidget>

class CCollectDataWidget;
class CEditTreeView;
class CListButton;
class CListTitle;
class CustomButton;
class QLabel;

class TemplateWidget : public QWidget {
 public:
  explicit TemplateWidget(QWidget* parent = nullptr);
  ~TemplateWidget() override;

  // Kind 1 original tab, 2 export, 3 cinema tab, 4 video tab: connects the
  // buttons to the tree and lists the kind's folder.
  void initTemplate(int kind, CCollectDataWidget* panel);
  bool isExpanded() const;
  void setExpanded(bool expanded);
  // The panel's values into the kind's last-state file, and back.
  bool templateFolderState();
  bool refreshTemplateFolder();

  int templateKind() const { return m_kind; }

  // The form.
  QWidget* m_wiParamReserve = nullptr;
  CListTitle* m_wiParamReserveTitle = nullptr;
  CListButton* m_btnParamReserveList = nullptr;
  QLabel* m_labelParamReserveTitle = nullptr;
  QWidget* m_wiParamReserveContent = nullptr;
  CEditTreeView* m_tableViewParamReserve = nullptr;
  QWidget* m_wiParamReserveControls = nullptr;
  CustomButton* m_btnParamReserveSave = nullptr;
  CustomButton* m_btnParamReserveLoad = nullptr;
  CustomButton* m_btnParamReserveDelete = nullptr;
  CustomButton* m_btnParamReserveCreateFolder = nullptr;
  CustomButton* m_btnParamReserveUpdate = nullptr;

 private:
  int m_kind = 0;
};
