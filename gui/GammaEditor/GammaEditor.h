// The gamma editor window: keeps the library of user gammas in its tree,
// the groups in its group table, and the view settings; reads and writes
// the library folder, imports camera gamma files, makes names unique and
// registers the gammas with the engine.
//
// The window's form is built in GammaEditorForm.cpp; the library files in
// GammaEditorFiles.cpp and the .ce2 import in GammaEditorCe2.cpp.
#pragma once

#include "CommonUi/ccustomwidget.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QIcon>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class BaseGammaData;
class FreeEditTable;
class FreeTableItemDelegate;
class GammaData;
class GammaGroupItemTable;
class GammaGroupTable;
class GammaTree;
class GroupData;
class QPoint;
class QCheckBox;
class QComboBox;
class QDomElement;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTableWidgetItem;
class QTreeWidgetItem;
class QVBoxLayout;
class SmallWidget;
class UiGamma;
class UiZoomManager;
class WexCurveEditor;
class WexGammaData;
class WexParameterEditor;

namespace corvel {
class IRawDevelopment;
}

class GammaEditor : public CCustomWidget {
  Q_OBJECT

 public:
  // Qt::UserRole + 2 of a tree item.
  enum ItemKind { ItemRoot = 0, ItemGamma = 1, ItemWex = 2 };
  // The length of a Wex gamma's table handed to the engine.
  static constexpr int kWexTableLength = 65536;

  explicit GammaEditor(QWidget* parent = nullptr);
  ~GammaEditor() override;

  // ---- library folder ----
  // Documents + "/Tavrin/Quillmar/GammaEditor/".
  static QString gammaEditorDir();
  void loadGroupData();
  // Writes every document through a temporary file and a rename; files the
  // library no longer names are removed only after all were written. False
  // when anything could not be written (logged; older versions stay).
  bool saveGroupData();
  // A document without a name names its gamma after the file (path).
  bool loadCurveFile(const QString& path);
  bool readWexElement(const QDomElement& root, const QString& path = QString());
  static bool writeGammaCurve(const GammaData* gamma, const QString& path);
  static bool writeWexCurve(const WexGammaData* gamma, const QString& path);
  // The documents' text (UTF-8).
  static QByteArray gammaCurveDocument(const GammaData& gamma);
  static QByteArray wexCurveDocument(const WexGammaData& gamma);
  QByteArray groupDocument() const;
  QByteArray uiDocument() const;

  // ---- camera gamma import ----
  bool importCe2(const QString& path);

  // ---- tree ----
  QString makeUniqueName(const QString& text) const;
  BaseGammaData* findGammaByName(const QString& name) const;
  QTreeWidgetItem* addWexItem(QTreeWidgetItem* parent, const std::shared_ptr<WexGammaData>& gamma);
  QTreeWidgetItem* addGammaItem(QTreeWidgetItem* parent, const std::shared_ptr<GammaData>& gamma);
  void refreshUndoRedo(GammaData* gamma);
  static WexGammaData* wexDataOf(const QTreeWidgetItem* item);
  static BaseGammaData* gammaDataOf(const QTreeWidgetItem* item);
  static bool isWexItem(const QTreeWidgetItem* item);
  // Registers every classic gamma with the engine and announces every gamma.
  void announceUserGammas();

  // ---- panels ----
  // Edit view (edit) or Gamma Group view; in the Edit view the panels of a
  // Wex gamma (wex) or of a classic gamma.
  void setGroupMode(bool edit, bool wex);
  void showEditPanels(bool wex);
  // The classic gamma being edited (null for none or a Wex gamma).
  GammaData* currentGammaData() const { return m_curGammaData; }
  QTreeWidgetItem* currentItem() const { return m_curItem; }
  bool cubeThinning() const { return m_cubeThinning; }
  const QString& saveDir() const { return m_saveDir; }
  const QString& importDir() const { return m_importDir; }
  UiZoomManager* zoomManager() const { return m_zoomManager; }

  // Shown or hidden by the dock: announced, and the root item made current.
  void onVisibilityChanged(bool visible) override;

  // ---- groups ----
  // Appends a row to the group table holding the group (owned by the editor).
  void appendGroup(std::unique_ptr<GroupData> group);
  // The groups in the table's row order.
  QList<GroupData*> groups() const;

  // ---- library and group operations (GammaEditorLibrary.cpp) ----
  // The open and save questions of Import and Save go to the hook when one
  // is installed (tests), else to Qt's file dialog; an empty answer cancels.
  struct FileDialogRequest {
    bool save = false;
    QString caption;
    QString folder;
    QString filter;
  };
  using FileDialogHook = std::function<QString(const FileDialogRequest&)>;
  static void setFileDialogHook(FileDialogHook hook);
  // The group whose entries the group item table shows (null for none).
  GroupData* currentGroup() const;
  GammaGroupItemTable* groupItemTable() const { return m_tableWidgetGroupItem; }
  const QList<GammaData*>& compareSlots() const { return m_compareSlots; }
  // The actions of the tree and group menus.
  void newGamma();
  void newWexGamma();
  void newLibraryGamma(int index);
  void duplicateGamma(QTreeWidgetItem* item);
  void deleteGamma(QTreeWidgetItem* item);
  void newGroup();
  void duplicateGroup(GroupData* source);
  // Import of one chosen path (.curve, .cube, .ce2).
  void importGammaFile(const QString& path);

 public slots:
  void slotCustomTreeMenuRequested(const QPoint& pos);
  void slotItemChanged(QTreeWidgetItem* item, int column);
  void soltTreeItemRename(QString strOld, BaseGammaData* pGammaData);
  void slotBtnImportGammaClicked();
  void slotBtnSaveGammaClicked();
  void slotCustomGroupMenuRequested(const QPoint& pos);
  void soltGroupDel();
  void slotCustomGroupItemMenuRequested(const QPoint& pos);
  void soltGroupItemDel();
  void soltGroupItemDataChanged(QTableWidgetItem* item, BaseGammaData* pGammaData);
  void slotBtnGroupItemUp();
  void slotBtnGroupItemDown();
  void slotBtnGroupExportClicked();

 private:
  void connectLibrarySlots();
  // The tree's reaction to a new current item: compare colours, a Wex
  // gamma's points and registration.
  void libraryItemBecameCurrent(QTreeWidgetItem* current);
  QTreeWidgetItem* itemOfGamma(const BaseGammaData* gamma) const;
  QString askFileName(bool save, const QString& caption, const QString& folder, const QString& filter);
  void showLoadError();
  void addGroupRow(GroupData* group);
  void fillGroupItemTable();
  void moveGroupEntry(int step);
  QPointer<GroupData> m_currentGroup;

 public:
  // ---- end of library and group operations ----

  // The engine's RAW development object: the one set here, else the running
  // engine's (null without one).
  void setRawDevelopment(corvel::IRawDevelopment* raw) { m_rawDev = raw; }
  corvel::IRawDevelopment* rawDevelopment() const;

  GammaTree* treeWidget() const { return m_treeWidget; }
  QTreeWidgetItem* rootItem() const { return m_rootItem; }
  GammaGroupTable* groupTable() const { return m_tableWidgetGroup; }
  const std::array<int, 4>& viewConf() const { return m_viewConf; }
  QPushButton* linearButton() const { return m_btnLinear; }
  QPushButton* logButton() const { return m_btnLog; }
  QPushButton* lookButton() const { return m_btnLook; }
  QPushButton* ireButton() const { return m_btnIRE; }
  QPushButton* nitsButton() const { return m_btnNits; }

 signals:
  void sigVisiblityChanged(bool bVisibl);
  void sigGammaAdd(QString strGamma);
  void sigGammaDataChanged(QString strGamma);
  void sigGammaRename(QString strOld, QString strNew);
  void sigGammaDel(QString strGamma);
  void sigGammaEotfChanged(int iEotf);
  void sigDataChange();

 public slots:
  void slotBtnEditClicked();
  void slotBtnGammaGroupClicked();
  void slotViewRect(double x, double y, double width, double height);
  void slotDataViewChanged(double x, double y, double width, double height);
  void soltCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void soltCurrentGroupItemChanged(QTableWidgetItem* current, QTableWidgetItem* previous);
  void soltGroupSelectionChanged();
  void slotGroupItemTableItemChanged(QTableWidgetItem* current, QTableWidgetItem* previous);
  void slotBtnLinearClicked();
  void slotBtnLogClicked();
  void slotBtnLookClicked();
  void slotBtnIREClicked();
  void slotBtnNitsClicked();
  void slotChkHighlightClipStatChanged(int state);
  void slotEOTFCurrentIndexChanged(int index);

  // ---- editing, history and undo (GammaEditorEdit.cpp) ----
 public slots:
  void slotSliderGainValueChanged(double dValue);
  void slotSliderBlackValueChanged(double dValue);
  void slotSliderContrastValueChanged(double dValue);
  void slotSliderDarkValueChanged(double dValue);
  void slotSliderShadowValueChanged(double dValue);
  void slotSliderGrayValueChanged(double dValue);
  void slotSliderHighlightValueChanged(double dValue);
  void slotSliderSoftClipValueChanged(double dValue);
  void slotSliderPeakValueChanged(int iValue);
  void slotChkBlackClipStatChanged(int state);
  void slotBlackClipOffClicked(bool checked);
  void slotGammaFixClicked(bool checked);
  void slotKneeOffClicked(bool checked);
  void slotCameraBlack0Clicked(bool checked);
  void slotOOTFCurrentIndexChanged(int iIndex);
  void slotDRangeCurrentIndexChanged(int iIndex);
  void slotBtnParampClicked();
  void slotBtnFreeEditClicked();
  void slotCurrentGammaDataChange(GammaData* pGammaData);
  void slotGammaChange();
  void slotEditFreeTable(double dValue, QModelIndex index);
  void soltCurrentFreeEditItemChanged(QTableWidgetItem* current, QTableWidgetItem* previous);
  void slotGammaUserOperation();
  void slotCtrlZ();
  void slotCtrlY();
  void slotWexUndoRedoStateChanged();

 private:
  void connectEditSlots();
  // Feeds the edited gamma's data to its curve, registers it with the
  // engine and announces the change.
  void applyCurrentGamma();
  // After a parameter was stored: apply, copy the knots back, repaint,
  // record.
  void parameterChanged();
  // After conf changed: feed it to the curve, apply, repaint, rebuild the
  // knot table in free edit.
  void confChanged();
  void viewToggleClicked(int mode);
  void copyKnotsFromCurve();
  // Free Edit on the current Wex gamma: its item takes the classic gamma.
  void convertCurrentWexGamma();
  // Undo reached the first snapshot of a conversion: back to the Wex gamma.
  void returnToWexGamma(const std::shared_ptr<WexGammaData>& wex);
  std::shared_ptr<BaseGammaData> releaseGamma(const BaseGammaData* gamma);
  // ---- end of editing, history and undo ----

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Builds the widget tree with its object names, texts and sizes.
  void setupUi();
  // Moves the zoom box back inside the curve view when it hangs over the
  // right or bottom edge.
  void keepOverlayInside();
  // The controls that depend on the current tree item.
  void updateItemEnabling();
  void mirrorViewConf();
  void registerWexLut(WexGammaData* gamma);
  void setViewMode(int mode);
  QStringList engineLutNames() const;
  QTreeWidgetItem* appendItem(QTreeWidgetItem* parent, BaseGammaData* gamma, ItemKind kind);

  // ---- the form (Qt children of the editor) ----
  QHBoxLayout* horizontalLayout_15 = nullptr;
  QSplitter* splitter = nullptr;
  QWidget* widget = nullptr;
  QWidget* widget_2 = nullptr;
  QWidget* m_widgetEdit = nullptr;
  QWidget* widget_3 = nullptr;
  QWidget* widget_18 = nullptr;
  QWidget* m_widgetParamAndFreeEdit = nullptr;
  QWidget* m_widgetEditMode = nullptr;
  QWidget* m_eotfGroup = nullptr;
  QWidget* m_ootfGroup = nullptr;
  QWidget* widget_dr = nullptr;
  QWidget* m_widgetParam = nullptr;
  QFormLayout* formLayout = nullptr;
  QWidget* m_widgetFreeEdit = nullptr;
  QWidget* widget_5 = nullptr;
  QWidget* m_widgetGmEdit = nullptr;
  QWidget* widget_14 = nullptr;
  QWidget* widget_16 = nullptr;
  QWidget* widget_4 = nullptr;
  QWidget* m_widgetGroup = nullptr;
  QWidget* widget_15 = nullptr;
  GammaTree* m_treeWidget = nullptr;
  GammaGroupTable* m_tableWidgetGroup = nullptr;
  GammaGroupItemTable* m_tableWidgetGroupItem = nullptr;
  FreeEditTable* m_tableWidgetFreeEdit = nullptr;
  UiGamma* m_widgetGamma = nullptr;
  WexCurveEditor* m_wexEditor = nullptr;
  WexParameterEditor* m_wexParam = nullptr;
  QPushButton* m_btnImportGamma = nullptr;
  QPushButton* m_btnSaveGamma = nullptr;
  QPushButton* m_btnEdit = nullptr;
  QPushButton* m_btnGammaGroup = nullptr;
  QPushButton* m_btnParam = nullptr;
  QPushButton* m_btnFreeEdit = nullptr;
  QPushButton* m_btnUndo = nullptr;
  QPushButton* m_btnRedo = nullptr;
  QPushButton* m_btnLinear = nullptr;
  QPushButton* m_btnLog = nullptr;
  QPushButton* m_btnLook = nullptr;
  QPushButton* m_btnIRE = nullptr;
  QPushButton* m_btnNits = nullptr;
  QPushButton* m_btnUp = nullptr;
  QPushButton* m_btnDown = nullptr;
  QPushButton* m_btnGroupExport = nullptr;
  QComboBox* m_cmbEOTF = nullptr;
  QComboBox* m_cmbOOTF = nullptr;
  QComboBox* m_cmbDRange = nullptr;
  SmallWidget* m_sliderGain = nullptr;
  SmallWidget* m_sliderBlack = nullptr;
  SmallWidget* m_sliderContrast = nullptr;
  SmallWidget* m_sliderDark = nullptr;
  SmallWidget* m_sliderShadow = nullptr;
  SmallWidget* m_sliderGray = nullptr;
  SmallWidget* m_sliderHighlight = nullptr;
  SmallWidget* m_sliderPeak = nullptr;
  SmallWidget* m_sliderSoftClip = nullptr;
  QLabel* m_labelPeak = nullptr;
  QSpinBox* m_spinPeak = nullptr;
  QCheckBox* m_chkBlackClip = nullptr;
  QCheckBox* m_chkHighlightClip = nullptr;
  QCheckBox* m_chkBlackClipOff = nullptr;
  QCheckBox* m_chkGammaFix = nullptr;
  QCheckBox* m_chkKneeOff = nullptr;
  QCheckBox* m_chkCameraBlack0 = nullptr;

  // ---- the editor's state ----
  UiZoomManager* m_zoomManager = nullptr;
  QIcon m_rootIcon;
  QIcon m_gammaIcon;
  // x, y, width, height of the overview
  std::array<double, 4> m_overviewRect{-0.1, -0.1, 1.2, 1.2};
  double m_overlayLimit = 1.0;
  GammaData* m_curGammaData = nullptr;
  QTreeWidgetItem* m_rootItem = nullptr;
  QTreeWidgetItem* m_curItem = nullptr;
  FreeTableItemDelegate* m_freeEditDelegate = nullptr;
  QList<GammaData*> m_compareSlots;
  QList<QColor> m_curveColors;
  QList<QColor> m_itemColors;
  // view mode (0 linear, 1 log, 2 look), EOTF index, OOTF index, D-range flag
  std::array<int, 4> m_viewConf{2, 1, 1, 0};
  bool m_cubeThinning = false;
  QString m_saveDir;
  QString m_importDir;
  bool m_recordHistory = false;
  corvel::IRawDevelopment* m_rawDev = nullptr;
  // The tree's gammas (the items point at them) and the table's groups.
  std::vector<std::shared_ptr<BaseGammaData>> m_gammas;
  std::vector<std::unique_ptr<GroupData>> m_groups;
};
