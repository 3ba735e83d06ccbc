// The clip browser's bin tree: one top-level item for the bin root
// (Documents + kBinManagerDir) and under it one item per bin, a sub-folder
// of the root that holds a kBinClipFile (CBinXmlFile). Bins are made,
// renamed (edited in place; the name-mode delegate drops the characters a
// folder name cannot hold) and deleted here, and clips dragged from the
// browser ("clip/text") are dropped onto a bin to add them to its list.
// Bin items have the default item type; the root item has kRootType.
// GUI thread.
#pragma once

#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <functional>

class QAction;
class UserItemDelegate;

// The bin tree's model: renames and drops go to the tree's handlers.
class CBinTreeModel : public QStandardItemModel {
  Q_OBJECT

 public:
  using QStandardItemModel::QStandardItemModel;

  // A bin item's new name (edit role); false keeps the old one.
  std::function<bool(QStandardItem*, const QString&)> renameHandler;
  // Clip paths dropped onto a bin item.
  std::function<void(QStandardItem*, const QStringList&)> dropHandler;

  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QStringList mimeTypes() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
};

class QTreeCtrlEx : public QTreeView {
  Q_OBJECT

 public:
  static constexpr int kPathRole = Qt::UserRole;
  static constexpr int kRootType = QStandardItem::UserType + 1;
  // Name of a new bin; a taken name gets " (2)", " (3)", ...
  static const QString kNewBinName;

  explicit QTreeCtrlEx(QWidget* parent = nullptr);
  ~QTreeCtrlEx() override;

  // The folder of the bins (made when missing), then the bins read again.
  void setBinRoot(const QString& folder);
  QString binRoot() const { return m_root; }
  // Lists the bins again, in case-insensitive name order.
  void reloadBins();

  CBinTreeModel* binModel() const { return m_model; }
  QStandardItem* rootItem() const { return m_rootItem; }
  // The bin item of that name, or null.
  QStandardItem* binItem(const QString& name) const;
  // True for a bin item (the default item type, under the root).
  static bool isBinItem(const QStandardItem* item);

  // The clip paths of a bin, in its order; empty, with the reason, when its
  // list cannot be read.
  static QStringList binClips(const QString& binFolder, QString* error = nullptr);

  // A new, empty bin named kNewBinName (numbered when taken); its item, or
  // null with the reason.
  QStandardItem* createBin(QString* error = nullptr);
  // Renames a bin's folder; false, with the reason, for an empty name, one
  // with a character the name-mode delegate drops, "." or "..", or a name
  // another bin or folder has.
  bool renameBin(QStandardItem* item, const QString& name, QString* error = nullptr);
  // Takes the bin's clip list away and its folder when nothing else is in
  // it; the item goes.
  bool deleteBin(QStandardItem* item, QString* error = nullptr);
  // Adds clip files to a bin's list and writes it; the paths added.
  QStringList addClipsToBin(QStandardItem* item, const QStringList& paths, QString* error = nullptr);
  // Takes clips out of a bin's list and writes it.
  bool removeClipsFromBin(const QString& binFolder, const QStringList& paths, QString* error = nullptr);

  // The context menu's commands.
  QAction* newBinAction() const { return m_actNewBin; }
  QAction* renameBinAction() const { return m_actRenameBin; }
  QAction* deleteBinAction() const { return m_actDeleteBin; }
  QAction* addToEdlAction() const { return m_actAddToEdl; }

 signals:
  // Clips were added to the bin of that folder.
  void sigBinClipsAdded(QString binFolder, QStringList paths);
  // The bin of that folder is gone, or now lives in another folder.
  void sigBinRemoved(QString binFolder);
  void sigBinRenamed(QString oldFolder, QString newFolder);
  // The current bin's clips, for the current playlist.
  void sigAddBinToEdl(QStringList paths);

 private:
  QStandardItem* makeBinItem(const QString& name) const;
  void showError(const QString& text);
  void slotNewBin();
  void slotDeleteBin();
  void slotAddToEdl();

  CBinTreeModel* m_model;
  UserItemDelegate* m_delegate;
  QStandardItem* m_rootItem = nullptr;  // owned by the model
  QString m_root;
  QAction* m_actNewBin;
  QAction* m_actRenameBin;
  QAction* m_actDeleteBin;
  QAction* m_actAddToEdl;
};
