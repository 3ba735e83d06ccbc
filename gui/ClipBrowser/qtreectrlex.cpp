/*
 * Shows the bins of a root folder as a tree, where a bin is a subfolder holding a clip list file,
 * and makes, renames, deletes and fills them on disk. Name edits and drops enter through the
 * model, which passes them to handlers the view installs; the menu enters through actions. Changes
 * reach the disk before the tree item, so a failed step leaves the tree as it was. Bin items carry
 * their folder path in kPathRole, which has to follow the name. The root must be set before a bin
 * can be made.
 */
#include "ClipBrowser/qtreectrlex.h"

#include "ClipBrowser/cbinxmlfile.h"
#include "ClipBrowser/cclipbrowser.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "Engine/cengine.h"
#include "CommonUi/commonconstants.h"
#include "CommonUi/useritemdelegate.h"
#include "capplog.h"

#include <QAction>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

namespace {

constexpr const char* kTreeCtrlExSource = "ClipBrowser\\qtreectrlex";

// The characters the name-mode delegate drops from a name.
const QString kNameFilter = QStringLiteral("\\/*!<>|?:.\"");

// The clip paths of a "clip/text" payload.
QStringList dragPaths(const QMimeData* data) {
  if (data == nullptr || !data->hasFormat(kClipDragFormat)) return {};
  QByteArray bytes = data->data(kClipDragFormat);
  QDataStream stream(&bytes, QIODevice::ReadOnly);
  QString text;
  // The payload is one serialized QString, so a drag source has to write it with QDataStream; raw
  // text bytes would not read back.
  stream >> text;
  if (stream.status() != QDataStream::Ok) return {};
  // Empty parts are dropped: "a|b||" gives a and b.
  return text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

}  // namespace

const QString QTreeCtrlEx::kNewBinName = QStringLiteral("New Bin");

// A bin's name edit goes to the rename handler instead of into the item. The handler sets the text
// itself once the folder is renamed, so a refused name leaves the old one showing.
bool CBinTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  QStandardItem* item = itemFromIndex(index);
  if (role == Qt::EditRole && QTreeCtrlEx::isBinItem(item) && renameHandler) {
    // An unchanged name counts as done and does not touch the disk.
    if (value.toString() == item->text()) return true;
    return renameHandler(item, value.toString());
  }
  return QStandardItemModel::setData(index, value, role);
}

QStringList CBinTreeModel::mimeTypes() const { return {kClipDragFormat}; }

bool CBinTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                    const QModelIndex& parent) const {
  // Only a drop onto a bin itself passes. Between two bins the parent is the root item, and on
  // empty space there is no item, so both are refused.
  return data != nullptr && data->hasFormat(kClipDragFormat) && QTreeCtrlEx::isBinItem(itemFromIndex(parent));
}

// Returns false even when the handler took the clips, so the result does not tell whether anything
// was added.
bool CBinTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent) || !dropHandler) return false;
  dropHandler(itemFromIndex(parent), dragPaths(data));
  // The dragged clips stay where they came from.
  return false;
}

QTreeCtrlEx::QTreeCtrlEx(QWidget* parent)
    : QTreeView(parent),
      m_model(new CBinTreeModel(this)),
      m_delegate(new UserItemDelegate(this)),
      m_actNewBin(new QAction(tr("New Bin"), this)),
      m_actRenameBin(new QAction(tr("Rename Bin"), this)),
      m_actDeleteBin(new QAction(tr("Delete Bin"), this)),
      m_actAddToEdl(new QAction(tr("Add to EDL"), this)) {
  setObjectName(QStringLiteral("m_treeBin"));
  setModel(m_model);
  setHeaderHidden(true);
  m_delegate->setNameMode(true);
  setItemDelegateForColumn(0, m_delegate);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  m_model->renameHandler = [this](QStandardItem* item, const QString& name) {
    // The delayed call captures a copy of this text, since the local is gone when the timer fires.
    // With the tree as its context, the call is dropped if the tree is destroyed first.
    QString error;
    if (renameBin(item, name, &error)) return true;
    // Told once the editor has closed.
    QTimer::singleShot(0, this, [this, error] { showError(error); });
    return false;
  };
  m_model->dropHandler = [this](QStandardItem* item, const QStringList& paths) {
    QString error;
    addClipsToBin(item, paths, &error);
    // A drop that adds no clip without an error passes silently.
    if (!error.isEmpty()) showError(error);
  };

  m_actNewBin->setObjectName(QStringLiteral("m_actNewBin"));
  m_actRenameBin->setObjectName(QStringLiteral("m_actRenameBin"));
  m_actDeleteBin->setObjectName(QStringLiteral("m_actDeleteBin"));
  m_actAddToEdl->setObjectName(QStringLiteral("m_actAddToEdl"));
  for (QAction* action : {m_actNewBin, m_actRenameBin, m_actDeleteBin, m_actAddToEdl}) addAction(action);
  // Qt builds the context menu from the actions added to the widget, in the order of the loop
  // above.
  setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(m_actNewBin, &QAction::triggered, this, &QTreeCtrlEx::slotNewBin);
  connect(m_actRenameBin, &QAction::triggered, this, [this] {
    // The actions stay enabled on the root and with no current row, so each one has to check for a
    // bin itself.
    if (isBinItem(m_model->itemFromIndex(currentIndex()))) edit(currentIndex());
  });
  connect(m_actDeleteBin, &QAction::triggered, this, &QTreeCtrlEx::slotDeleteBin);
  connect(m_actAddToEdl, &QAction::triggered, this, &QTreeCtrlEx::slotAddToEdl);
}

QTreeCtrlEx::~QTreeCtrlEx() = default;

// A bin is known by its place, as a plain item directly under the root item. Null is accepted, so
// the item of an invalid current index can be passed straight in.
bool QTreeCtrlEx::isBinItem(const QStandardItem* item) {
  return item != nullptr && item->type() == QStandardItem::Type && item->parent() != nullptr &&
         item->parent()->type() == kRootType;
}

void QTreeCtrlEx::setBinRoot(const QString& folder) {
  // Cleaned because folder paths built from it are later compared as text: "/bins//a/" becomes
  // "/bins/a".
  m_root = QDir::cleanPath(folder);
  // A failure is only logged; the reload still runs and removes the bins of the former root.
  if (!QDir().mkpath(m_root)) {
    CAppLog::write(CAppLog::LOG_ERROR, kTreeCtrlExSource, __LINE__, "QTreeCtrlEx::setBinRoot", "Cannot make %s",
                   m_root.toUtf8().constData());
  }
  reloadBins();
}

namespace {

// The root item: a QStandardItem of its own type.
class BinRootItem : public QStandardItem {
 public:
  explicit BinRootItem(const QString& text) : QStandardItem(text) {}
  int type() const override { return QTreeCtrlEx::kRootType; }
};

}  // namespace

QStandardItem* QTreeCtrlEx::makeBinItem(const QString& name) const {
  auto* item = new QStandardItem(name);
  // The other methods take the folder from this role and not from the text, so whoever changes the
  // name must change both.
  item->setData(QDir(m_root).filePath(name), kPathRole);
  // The name-mode delegate edits cells that carry the line limit role.
  item->setData(255, UserItemDelegate::kLineByteLimitRole);
  item->setEditable(true);
  item->setDropEnabled(true);
  item->setDragEnabled(false);
  item->setToolTip(QDir(m_root).filePath(name));
  return item;
}

void QTreeCtrlEx::reloadBins() {
  // Clearing deletes the items, so m_rootItem and any bin pointer held from before are invalid
  // until looked up again.
  m_model->clear();
  auto* root = new BinRootItem(QStringLiteral("Bin Manager"));
  root->setData(m_root, kPathRole);
  root->setEditable(false);
  root->setDropEnabled(false);
  root->setDragEnabled(false);
  m_model->appendRow(root);
  m_rootItem = root;
  // An empty path would make QDir list the working directory.
  if (m_root.isEmpty()) return;
  const QFileInfoList folders =
      QDir(m_root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& folder : folders) {
    // A folder without the clip list is left out of the tree, yet its name still counts as taken
    // when a bin is made or renamed.
    if (QFileInfo(QDir(folder.absoluteFilePath()).filePath(kBinClipFile)).isFile())
      root->appendRow(makeBinItem(folder.fileName()));
  }
  expand(root->index());
}

QStandardItem* QTreeCtrlEx::binItem(const QString& name) const {
  if (m_rootItem == nullptr) return nullptr;
  for (int row = 0; row < m_rootItem->rowCount(); ++row) {
    if (m_rootItem->child(row)->text() == name) return m_rootItem->child(row);
  }
  return nullptr;
}

QStringList QTreeCtrlEx::binClips(const QString& binFolder, QString* error) {
  CBinXmlFile file(binFolder);
  // A failed load and an empty bin both give an empty list; only the error text tells them apart.
  if (!file.load(error)) return {};
  return file.clipPaths();
}

QStandardItem* QTreeCtrlEx::createBin(QString* error) {
  if (m_root.isEmpty() || m_rootItem == nullptr) {
    if (error != nullptr) *error = tr("There is no bin folder.");
    return nullptr;
  }
  QString name = kNewBinName;
  // With "New Bin" and "New Bin (2)" present, the loop stops at "New Bin (3)". Files count as
  // taken names as well as folders.
  for (int n = 2; QFileInfo::exists(QDir(m_root).filePath(name)); ++n) name = kNewBinName + QStringLiteral(" (%1)").arg(n);
  const QString folder = QDir(m_root).filePath(name);
  if (!QDir().mkdir(folder)) {
    if (error != nullptr) *error = tr("Cannot make the bin folder %1.").arg(folder);
    return nullptr;
  }
  CBinXmlFile file(folder);
  // The folder was just made and holds no list yet, so the result of this load is ignored; the
  // save decides whether the bin exists.
  file.load();
  if (!file.save(error)) {
    // Takes back the new folder. rmdir removes a folder only while it is empty.
    QDir().rmdir(folder);
    return nullptr;
  }
  QStandardItem* item = makeBinItem(name);
  // In name order among the others.
  int row = 0;
  // Ignores case like the sorting in reloadBins, so a new bin lands where a reload would put it.
  // Between "Day 1" and "Scenes", "New Bin" gets row 1.
  while (row < m_rootItem->rowCount() && QString::compare(m_rootItem->child(row)->text(), name, Qt::CaseInsensitive) < 0)
    ++row;
  m_rootItem->insertRow(row, item);
  CAppLog::write(CAppLog::LOG_INFO, kTreeCtrlExSource, __LINE__, "QTreeCtrlEx::createBin", "Bin %s",
                 name.toUtf8().constData());
  return item;
}

bool QTreeCtrlEx::renameBin(QStandardItem* item, const QString& given, QString* error) {
  auto fail = [error](const QString& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (!isBinItem(item)) return fail(tr("Only a bin can be renamed."));
  const QString name = given.trimmed();
  // "." and ".." would lead to the root folder itself and to its parent.
  bool clean = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
  // Refuses path separators, the other filtered characters and control characters, so "A/B" cannot
  // point into another folder.
  for (const QChar c : name) clean = clean && !kNameFilter.contains(c) && c.unicode() >= 0x20;
  if (!clean) return fail(tr("\"%1\" cannot be the name of a bin.").arg(name));
  const QString oldFolder = item->data(kPathRole).toString();
  const QString newFolder = QDir(m_root).filePath(name);
  // Trimming can bring back the old name: "Day 1 " differs from "Day 1" in the model's check but
  // ends here. Otherwise the next test would find the bin's own folder and report it as taken.
  if (newFolder == oldFolder) return true;
  if (QFileInfo::exists(newFolder)) return fail(tr("There is already a bin or folder named \"%1\".").arg(name));
  if (!QDir().rename(oldFolder, newFolder)) return fail(tr("Cannot rename the bin to \"%1\".").arg(name));
  // This sets the item directly and does not pass through CBinTreeModel::setData, so the rename
  // handler is not entered again.
  item->setText(name);
  item->setData(newFolder, kPathRole);
  item->setToolTip(newFolder);
  emit sigBinRenamed(oldFolder, newFolder);
  return true;
}

bool QTreeCtrlEx::deleteBin(QStandardItem* item, QString* error) {
  if (!isBinItem(item)) {
    if (error != nullptr) *error = tr("Only a bin can be deleted.");
    return false;
  }
  // Copied now, because removing the row destroys the item while the log and the signal still need
  // the path.
  const QString folder = item->data(kPathRole).toString();
  const QString list = QDir(folder).filePath(kBinClipFile);
  // A list that is already gone is no obstacle, so such a bin can still be removed from the tree.
  if (QFileInfo::exists(list) && !QFile::remove(list)) {
    if (error != nullptr) *error = tr("Cannot delete the bin's clip list %1.").arg(list);
    return false;
  }
  // Other files the user put there stay, and so does their folder.
  QDir().rmdir(folder);
  // No other bin becomes current in its place.
  if (currentIndex() == item->index()) selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
  m_rootItem->removeRow(item->row());
  CAppLog::write(CAppLog::LOG_INFO, kTreeCtrlExSource, __LINE__, "QTreeCtrlEx::deleteBin", "Bin %s deleted",
                 folder.toUtf8().constData());
  emit sigBinRemoved(folder);
  return true;
}

QStringList QTreeCtrlEx::addClipsToBin(QStandardItem* item, const QStringList& paths, QString* error) {
  if (!isBinItem(item)) return {};
  const QString folder = item->data(kPathRole).toString();
  CBinXmlFile file(folder);
  // The existing list is read first, since the save writes the list back with the new clips added.
  if (!file.load(error)) return {};
  const QStringList added = file.addClips(paths);
  // The signal and the returned paths come only after a successful save, so listeners do not learn
  // of clips that were not stored.
  if (added.isEmpty() || !file.save(error)) return {};
  emit sigBinClipsAdded(folder, added);
  return added;
}

bool QTreeCtrlEx::removeClipsFromBin(const QString& binFolder, const QStringList& paths, QString* error) {
  CBinXmlFile file(binFolder);
  if (!file.load(error)) return false;
  // Removing nothing counts as success and leaves the file unwritten.
  if (file.removeClips(paths) == 0) return true;
  return file.save(error);
}

void QTreeCtrlEx::showError(const QString& text) {
  // The text goes in as an argument and not as the format, because a bin name may contain a
  // percent sign.
  CAppLog::write(CAppLog::LOG_ERROR, kTreeCtrlExSource, __LINE__, "QTreeCtrlEx", "%s", text.toUtf8().constData());
  CCustomMessageBox box(this);
  box.warning(tr("Warning"), text);
}

void QTreeCtrlEx::slotNewBin() {
  QString error;
  QStandardItem* item = createBin(&error);
  if (item == nullptr) {
    showError(error);
    return;
  }
  setCurrentIndex(item->index());
  // Opens the name for editing at once; if the user cancels, the bin keeps its generated name.
  edit(item->index());
}

void QTreeCtrlEx::slotDeleteBin() {
  QStandardItem* item = m_model->itemFromIndex(currentIndex());
  if (!isBinItem(item)) return;
  CCustomMessageBox box(this);
  if (box.question(tr("Delete Bin"), tr("Delete the bin \"%1\"? Its clips stay where they are.").arg(item->text())) != 1)
    return;
  QString error;
  if (!deleteBin(item, &error)) showError(error);
}

void QTreeCtrlEx::slotAddToEdl() {
  QStandardItem* item = m_model->itemFromIndex(currentIndex());
  if (!isBinItem(item)) return;
  QString error;
  const QStringList paths = binClips(item->data(kPathRole).toString(), &error);
  // Checked by the error and not by the empty list, as an empty bin is no failure and simply sends
  // nothing.
  if (!error.isEmpty()) {
    showError(error);
    return;
  }
  if (!paths.isEmpty()) emit sigAddBinToEdl(paths);
}
