// The gamma editor window: keeps the library of user gammas in its tree,
// the groups in its group table, and the view settings; reads and writes
// the library folder, imports camera gamma files, makes names unique and
// registers the gammas with the engine.
//
// Built so far: the tree and its operations, the name rule, the engine
// registration, the library files (GammaEditorFiles.cpp) and the .ce2
// import (GammaEditorCe2.cpp). The window's full form and the editing and
// group operations come later; the widgets here are the ones those
// operations need and carry their final object names.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class BaseGammaData;
class GammaData;
class GammaGroupItemTable;
class GammaGroupTable;
class GammaTree;
class GroupData;
class QDomElement;
class QToolButton;
class QTreeWidgetItem;
class UiGamma;
class WexGammaData;

namespace corvel {
class IRawDevelopment;
}

class GammaEditor : public QWidget {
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
  bool loadCurveFile(const QString& path);
  bool readWexElement(const QDomElement& root);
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

  // ---- groups ----
  // Appends a row to the group table holding the group (owned by the editor).
  void appendGroup(std::unique_ptr<GroupData> group);
  // The groups in the table's row order.
  QList<GroupData*> groups() const;

  // The engine's RAW development object: the one set here, else the running
  // engine's (null without one).
  void setRawDevelopment(corvel::IRawDevelopment* raw) { m_rawDev = raw; }
  corvel::IRawDevelopment* rawDevelopment() const;

  GammaTree* treeWidget() const { return m_treeWidget; }
  QTreeWidgetItem* rootItem() const { return m_rootItem; }
  GammaGroupTable* groupTable() const { return m_tableWidgetGroup; }
  const std::array<int, 4>& viewConf() const { return m_viewConf; }
  QToolButton* linearButton() const { return m_btnLinear; }
  QToolButton* logButton() const { return m_btnLog; }
  QToolButton* lookButton() const { return m_btnLook; }
  QToolButton* ireButton() const { return m_btnIRE; }
  QToolButton* nitsButton() const { return m_btnNits; }

 signals:
  void sigGammaAdd(QString strGamma);
  void sigGammaDataChanged(QString strGamma);

 private:
  void registerWexLut(WexGammaData* gamma);
  void setViewMode(int mode);
  QStringList engineLutNames() const;
  QTreeWidgetItem* appendItem(QTreeWidgetItem* parent, BaseGammaData* gamma, ItemKind kind);

  GammaTree* m_treeWidget = nullptr;
  GammaGroupTable* m_tableWidgetGroup = nullptr;
  GammaGroupItemTable* m_tableWidgetGroupItem = nullptr;
  UiGamma* m_widgetGamma = nullptr;
  QToolButton* m_btnLinear = nullptr;
  QToolButton* m_btnLog = nullptr;
  QToolButton* m_btnLook = nullptr;
  QToolButton* m_btnIRE = nullptr;
  QToolButton* m_btnNits = nullptr;
  QToolButton* m_btnUndo = nullptr;
  QToolButton* m_btnRedo = nullptr;
  QIcon m_rootIcon;
  QIcon m_gammaIcon;
  QTreeWidgetItem* m_rootItem = nullptr;
  // view mode (0 linear, 1 log, 2 look), EOTF index, OOTF index, D-range flag
  std::array<int, 4> m_viewConf{2, 1, 1, 0};
  bool m_recordHistory = false;
  corvel::IRawDevelopment* m_rawDev = nullptr;
  // The tree's gammas (the items point at them) and the table's groups.
  std::vector<std::shared_ptr<BaseGammaData>> m_gammas;
  std::vector<std::unique_ptr<GroupData>> m_groups;
};
