/*
 * Shows the clips of a folder or a bin as tiles, with the current clip's metadata beside or below
 * them. A folder's clips come from the engine as one list, through a queued update; a bin's clips
 * arrive singly from the clip manager, tagged with an operate id that lets late answers be
 * dropped. Both ways go through leaveFolder first, because the rows point to clip objects that a
 * scan may delete. Checksum and catalogue commands run in threads, one job of each kind at a time,
 * behind a progress dialog that their finish slots take down.
 */
#include "ClipBrowser/cclipbrowser.h"

#include "ClipBrowser/cclipitem.h"
#include "ClipBrowser/ccliplistview.h"
#include "ClipBrowser/md5checksum.h"
#include "ClipBrowser/metadatatableview.h"
#include "ClipBrowser/qtreectrlex.h"
#include "ClipBrowser/showprogressthread.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/folderwalk.h"
#include "CommonUi/progressdlg.h"
#include "CommonUi/titlechrome.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/ccliplistnotifier.h"
#include "Engine/cengine.h"
#include "Tools/gencatalogconfigdlg.h"
#include "Tools/genpdfthread.h"
#include "Engine/clipmanager.h"
#include "CommonUi/commonconstants.h"
#include "capplog.h"

#include <fendrel/ResultCodes.h>
#include <platform/os/FileReplace.h>

#include <QAction>
#include <QDataStream>
#include <QFile>
#include <QLabel>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QSet>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <filesystem>
#include <functional>
#include <mutex>
#include <QStorageInfo>

namespace {

// Folder names in the tree keep room for this many characters beside their
// icon, down to kFolderLevelsShown levels below a top-level node (a card's
// clip folder on a volume).
constexpr int kFolderNameChars = 12;
constexpr int kFolderLevelsShown = 4;

// The folder tree, at least as wide as readable folder names need.
class CFolderTreeView : public QTreeView {
 public:
  using QTreeView::QTreeView;

  // Adds up the width of one row at the deepest level shown. With an indentation of 20 the
  // branches take 20 * (4 + 1) = 100 pixels, as a top-level node is itself indented once; margins,
  // icon, name, scroll bar and frame are added to that.
  QSize minimumSizeHint() const override {
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // An icon size that was never set is invalid, with a width of -1, so the style's small icon
    // size stands in for it.
    const int icon =
        iconSize().isValid() ? iconSize().width() : style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int name = fontMetrics().averageCharWidth() * kFolderNameChars;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int width = indentation() * (kFolderLevelsShown + 1) + 3 * margin + icon + name + bar + 2 * frameWidth();
    // expandedTo compares width and height separately, so the height of 0 leaves the base class's
    // height unchanged.
    return QTreeView::minimumSizeHint().expandedTo(QSize(width, 0));
  }
};

constexpr const char* kClipBrowserSource = "ClipBrowser\\cclipbrowser";

// Gives a path the one spelling that the tree compares by: absolute, without "..", doubled or
// trailing slashes, so "/a/b/../c/" becomes "/a/c". Symbolic links are not resolved, and a
// relative path is taken from the current directory.
QString normalized(const QString& path) {
  QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  return clean;
}

}  // namespace

const QString kClipDragFormat = QStringLiteral("clip/text");

// Carries the text twice: written by QDataStream under the private format, so a reader has to
// stream a QString back out of it, and as plain text for other drop targets. The caller takes over
// the returned object.
QMimeData* makeClipDragData(const QString& text) {
  QByteArray bytes;
  {
    // The inner scope ends the stream before the bytes are handed to the mime data.
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << text;
  }
  auto* data = new QMimeData();
  data->setData(kClipDragFormat, bytes);
  data->setText(text);
  return data;
}

QStringList CFolderTreeModel::mimeTypes() const { return {kClipDragFormat}; }

// Drags one folder, the first valid index, whatever else is selected. Null when there is none, and
// Qt's views then start no drag.
QMimeData* CFolderTreeModel::mimeData(const QModelIndexList& indexes) const {
  for (const QModelIndex& index : indexes) {
    if (index.isValid()) return makeClipDragData(index.data(CClipBrowser::kPathRole).toString());
  }
  return nullptr;
}

QStringList CClipModel::mimeTypes() const { return {kClipDragFormat}; }

// Joins the paths with a '|' after each one, so two clips give "/a/1.mxf|/a/2.mxf|", closing
// separator included. Rows without a clip are passed over.
QMimeData* CClipModel::mimeData(const QModelIndexList& indexes) const {
  QString text;
  for (const QModelIndex& index : indexes) {
    CClipItem* item = clipItem(index.row());
    if (item != nullptr && item->clip() != nullptr) text += item->clip()->clipPath() + QLatin1Char('|');
  }
  return text.isEmpty() ? nullptr : makeClipDragData(text);
}

// Null both for a row out of range, where item() gives null, and for an item of another class, so
// one null test covers the two cases.
CClipItem* CClipModel::clipItem(int row) const { return dynamic_cast<CClipItem*>(item(row)); }

// Builds the widgets, then the commands, then the connections. The models are set on the views
// before the selection models are connected, because setModel gives a view a new selection model.
// setUpBins comes last, as it moves m_tree and m_modeButton, made here, into a column of its own.
CClipBrowser::CClipBrowser(QWidget* parent)
    : CCustomWidget(parent, kPanelId),
      m_splitter(new QSplitter(Qt::Horizontal, this)),
      m_tree(new CFolderTreeView(m_splitter)),
      m_folderModel(new CFolderTreeModel(this)),
      m_view(nullptr),
      m_model(new CClipModel(this)),
      m_modeButton(nullptr),
      m_actGenerateMd5(nullptr),
      m_actCheckMd5(nullptr),
      m_actGenerateM01(nullptr),
      m_actCheckMoire(nullptr) {
  setObjectName(QStringLiteral("CClipBrowser"));
  setWindowTitle(QStringLiteral("Clip Browser"));
  m_tree->setObjectName(QStringLiteral("m_treeFolder"));
  m_tree->setModel(m_folderModel);
  m_tree->setHeaderHidden(true);
  m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_tree->setDragEnabled(true);
  m_tree->setDragDropMode(QAbstractItemView::DragOnly);

  auto* right = new QWidget(m_splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(2);
  m_modeButton = new QToolButton(right);
  m_modeButton->setObjectName(QStringLiteral("m_btnTextMode"));
  m_modeButton->setText(QStringLiteral("Text"));
  m_modeButton->setCheckable(true);
  m_modeButton->setToolTip(QStringLiteral("Show the clips as text tiles"));
  m_view = new CClipListView(right);
  m_view->setObjectName(QStringLiteral("m_listClip"));
  m_view->setModel(m_model);
  m_view->setViewMode(QListView::IconMode);
  m_view->setFlow(QListView::LeftToRight);
  m_view->setWrapping(true);
  m_view->setResizeMode(QListView::Adjust);
  m_view->setMovement(QListView::Static);
  // The view measures one tile and uses that size for them all, so tiles of different sizes would
  // be laid out wrongly.
  m_view->setUniformItemSizes(true);
  m_view->setSpacing(4);
  m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_view->setDragEnabled(true);
  m_view->setDragDropMode(QAbstractItemView::DragOnly);
  // The clip list above the current clip's metadata (beside it in a
  // browser too short for both); neither is ever collapsed away.
  m_listAndTable = new QSplitter(Qt::Vertical, right);
  m_listAndTable->setChildrenCollapsible(false);
  m_view->setParent(m_listAndTable);
  m_metadataTable = new MetadataTableView(m_listAndTable);
  // The two addWidget calls settle the order, list at index 0 and table at index 1, which the
  // stretch factors below refer to; a widget already in the splitter is moved to the end.
  m_listAndTable->addWidget(m_view);
  m_listAndTable->addWidget(m_metadataTable);
  m_listAndTable->setStretchFactor(0, 3);
  m_listAndTable->setStretchFactor(1, 1);
  rightLayout->addWidget(m_listAndTable, 1);
  m_actGenerateMd5 = new QAction(tr("Generate MD5"), m_view);
  m_actGenerateMd5->setObjectName(QStringLiteral("m_actGenerateMd5"));
  m_actCheckMd5 = new QAction(tr("Check MD5"), m_view);
  m_actCheckMd5->setObjectName(QStringLiteral("m_actCheckMd5"));
  m_actGenerateM01 = new QAction(tr("Generate M01"), m_view);
  m_actGenerateM01->setObjectName(QStringLiteral("m_actGenerateM01"));
  m_actCheckMoire = new QAction(tr("Check Moire"), m_view);
  m_actCheckMoire->setObjectName(QStringLiteral("m_actCheckMoire"));
  m_view->addAction(m_actGenerateMd5);
  m_view->addAction(m_actCheckMd5);
  m_view->addAction(m_actGenerateM01);
  m_view->addAction(m_actCheckMoire);
  // The context menu is made from the actions added to the view, so a further command needs no
  // menu code, just addAction.
  m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(m_actGenerateMd5, &QAction::triggered, this, &CClipBrowser::slotGenerateMd5);
  connect(m_actCheckMd5, &QAction::triggered, this, &CClipBrowser::slotCheckMd5);
  connect(m_actGenerateM01, &QAction::triggered, this,
          [this] { startChecksumJob(ShowProgressThread::GENERATE_M01); });
  connect(m_actCheckMoire, &QAction::triggered, this, [this] { startChecksumJob(ShowProgressThread::CHECK_MOIRE); });
  // The folder tree's catalogue commands.
  m_actGenCatalog = new QAction(tr("Generate Catalog PDF"), m_tree);
  m_actGenCatalog->setObjectName(QStringLiteral("m_actGenCatalog"));
  m_actGenCatalogCsv = new QAction(tr("Generate Catalog CSV"), m_tree);
  m_actGenCatalogCsv->setObjectName(QStringLiteral("m_actGenCatalogCsv"));
  m_tree->addAction(m_actGenCatalog);
  m_tree->addAction(m_actGenCatalogCsv);
  m_tree->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(m_actGenCatalog, &QAction::triggered, this, &CClipBrowser::slotTreeMenuGenCatalog);
  connect(m_actGenCatalogCsv, &QAction::triggered, this, &CClipBrowser::slotTreeMenuGenCatalogCSV);
  // The card checksum (.sum) commands.
  m_actGenerateSum = new QAction(tr("Generate SUM"), m_view);
  m_actGenerateSum->setObjectName(QStringLiteral("m_actGenerateSum"));
  m_actCheckSum = new QAction(tr("Check SUM"), m_view);
  m_actCheckSum->setObjectName(QStringLiteral("m_actCheckSum"));
  m_view->addAction(m_actGenerateSum);
  m_view->addAction(m_actCheckSum);
  connect(m_actGenerateSum, &QAction::triggered, this,
          [this] { startChecksumJob(ShowProgressThread::GENERATE_SUM); });
  connect(m_actCheckSum, &QAction::triggered, this, [this] { startChecksumJob(ShowProgressThread::CHECK_SUM); });
  m_splitter->setChildrenCollapsible(false);
  m_splitter->setStretchFactor(0, 0);
  m_splitter->setStretchFactor(1, 1);
  m_splitter->setSizes({220, 800});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_splitter);

  // The folder shown follows the tree's current item and not its selection, so moving with the
  // keyboard loads folders too.
  connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) { slotFolderChanged(current); });
  connect(m_tree, &QTreeView::expanded, this, &CClipBrowser::slotFolderExpanded);
  connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CClipBrowser::slotClipSelectionChanged);
  connect(m_modeButton, &QToolButton::toggled, this, [this](bool on) { setDisplayMode(on ? 2 : 0); });
  setUpBins();
}

// Until an engine is set, folders list no clips and bins send no requests. The destructor still
// calls the engine, to withdraw this browser as an owner of requests.
void CClipBrowser::setEngine(CEngine* engine) { m_engine = engine; }

// The order matters: whatever could still report to this object is stopped first, then the dialogs
// go, then the rows. The child widgets are still alive in this body, as QWidget's destructor
// deletes them later, so emptyModel may use the table and the model.
CClipBrowser::~CClipBrowser() {
  // The clip manager's threads never answer a browser that is gone.
  if (m_engine != nullptr) m_engine->clipManager().forgetOwner(this, this);
  // A running checksum job stops before the objects it reports to go.
  m_checksumJob.reset();
  // So does a running catalogue (its destructor waits for the thread).
  if (m_genPdfThread) {
    m_genPdfThread->slotCancel();
    m_genPdfThread.reset();
  }
  m_catalogFrame.reset();
  m_progressFrame.reset();
  // The tiles go with the rows, before the clips they show.
  if (m_list != nullptr) disconnect(m_list.data(), nullptr, this, nullptr);
  emptyModel();
}

// Makes a node that carries the full path under kPathRole. The path is the node's identity for the
// other methods; the visible text may be changed afterwards, as it is for "Home". Each new node
// costs one listing of its folder.
QStandardItem* CClipBrowser::makeFolderItem(const QString& path) const {
  const QFileInfo info(path);
  QString name = info.fileName();
  // A root such as "/" has no file name, so the path itself becomes the label.
  if (name.isEmpty()) name = path;
  auto* item = new QStandardItem(name);
  item->setData(path, kPathRole);
  item->setEditable(false);
  item->setDragEnabled(true);
  item->setToolTip(path);
  // A stand-in child shows the expander until the node is opened.
  if (!commonui::subFolders(path).isEmpty()) item->appendRow(new QStandardItem());
  return item;
}

void CClipBrowser::populate(QStandardItem* item) {
  if (item == nullptr) return;
  const bool standIn = item->rowCount() == 1 && item->child(0)->data(kPathRole).toString().isEmpty();
  if (item->rowCount() > 0 && !standIn) return;
  item->removeRows(0, item->rowCount());
  for (const QFileInfo& info : commonui::subFolders(item->data(kPathRole).toString())) {
    item->appendRow(makeFolderItem(info.absoluteFilePath()));
  }
}

void CClipBrowser::relistFolders(QStandardItem* item) {
  if (item == nullptr) return;
  const auto pathOf = [](const QStandardItem* node) { return node->data(kPathRole).toString(); };
  // The stand-in goes; the folders as they are now take its place.
  if (item->rowCount() == 1 && pathOf(item->child(0)).isEmpty()) item->removeRow(0);
  const QFileInfoList folders = commonui::subFolders(pathOf(item));
  QSet<QString> present;
  for (const QFileInfo& info : folders) present.insert(info.absoluteFilePath());
  // Folders gone from the disk leave, but for the current folder's branch
  // (the user leaves it; a listing does not).
  const QModelIndex current = m_tree->currentIndex();
  QSet<QString> listed;
  // Goes from the last row up, so that a removal does not shift the rows still to be looked at.
  for (int row = item->rowCount() - 1; row >= 0; --row) {
    const QString path = pathOf(item->child(row));
    if (present.contains(path)) {
      listed.insert(path);
      continue;
    }
    const QModelIndex branch = item->child(row)->index();
    bool holdsCurrent = false;
    // Climbs from the current item towards the root. Meeting this row on the way means that the
    // current folder is this one or lies below it.
    for (QModelIndex up = current; up.isValid() && !holdsCurrent; up = up.parent()) holdsCurrent = up == branch;
    if (!holdsCurrent) item->removeRow(row);
  }
  // The listed items stay where they are (expanded, current, selected); new
  // folders go in between in the listing's order.
  int row = 0;
  for (const QFileInfo& info : folders) {
    // A row kept just for the current item is missing from the listing; stepping over it keeps
    // rows and listing in step.
    const QString path = info.absoluteFilePath();
    while (row < item->rowCount() && !present.contains(pathOf(item->child(row)))) ++row;
    if (!listed.contains(path)) {
      // The position moves past the new row, so the next folder of the listing lands behind it.
      item->insertRow(row++, makeFolderItem(path));
      continue;
    }
    QStandardItem* child = nullptr;
    if (row < item->rowCount() && pathOf(item->child(row)) == path) {
      child = item->child(row++);
    } else {
      // The rows are in another order than the listing here. The item is looked up by path and
      // stays where it is, and the merge position does not move. The path was found among the rows
      // above, so child is set when the loop ends.
      for (int i = 0; i < item->rowCount() && child == nullptr; ++i) {
        if (pathOf(item->child(i)) == path) child = item->child(i);
      }
    }
    // A folder not opened yet shows an expander as it has sub-folders now.
    const bool unopened = child->rowCount() == 0 || (child->rowCount() == 1 && pathOf(child->child(0)).isEmpty());
    // A child that was opened keeps its rows as they are; it is compared with the disk when it is
    // expanded itself.
    if (!unopened) continue;
    const bool hasSubFolders = !commonui::subFolders(path).isEmpty();
    if (hasSubFolders && child->rowCount() == 0) child->appendRow(new QStandardItem());
    if (!hasSubFolders && child->rowCount() == 1) child->removeRow(0);
  }
}

// Adds a top-level node, unless one with the same normalised path exists. Just the top level is
// compared, so a folder that can also be reached deeper in the tree still gets a node of its own.
void CClipBrowser::addRootFolder(const QString& path) {
  const QString clean = normalized(path);
  for (int row = 0; row < m_folderModel->rowCount(); ++row) {
    if (m_folderModel->item(row)->data(kPathRole).toString() == clean) return;
  }
  m_folderModel->appendRow(makeFolderItem(clean));
}

// Finds the node of a normalised path and lists the folders on the way down to it. Null when no
// top-level node holds the path or one of its names is not found. With the nodes "/" and
// "/media/card", the path "/media/card/CLIPS" is searched from "/media/card", the longer match.
QStandardItem* CClipBrowser::findFolderItem(const QString& path) {
  // The top-level node nearest the folder: a mounted volume inside the
  // home folder or inside "/" is searched from its own node.
  QStandardItem* node = nullptr;
  qsizetype nearest = -1;
  for (int row = 0; row < m_folderModel->rowCount(); ++row) {
    QStandardItem* top = m_folderModel->item(row);
    const QString nodePath = top->data(kPathRole).toString();
    // The closing slash keeps "/media/card2" from matching the node "/media/card"; the path "/"
    // already ends in one.
    const QString prefix = nodePath.endsWith('/') ? nodePath : nodePath + '/';
    if ((nodePath == path || path.startsWith(prefix)) && nodePath.size() > nearest) {
      node = top;
      nearest = nodePath.size();
    }
  }
  if (node == nullptr) return nullptr;
  const QString nodePath = node->data(kPathRole).toString();
  if (nodePath == path) return node;
  const QString prefix = nodePath.endsWith('/') ? nodePath : nodePath + '/';
  // Down the tree one name at a time.
  const QStringList names = path.mid(prefix.size()).split('/', Qt::SkipEmptyParts);
  for (const QString& name : names) {
    relistFolders(node);  // as it is now: the folder may be new
    QStandardItem* next = nullptr;
    for (int i = 0; i < node->rowCount() && next == nullptr; ++i) {
      // Below the top level the visible text is the folder's file name. The relabelled nodes are
      // top-level ones, and those were matched by path above.
      if (node->child(i)->text() == name) next = node->child(i);
    }
    if (next == nullptr) return nullptr;
    node = next;
  }
  return node->data(kPathRole).toString() == path ? node : nullptr;
}

// Puts the home folder first and the mounted volumes after it in sorted order. The labels are set
// through a second lookup, because addRootFolder returns nothing and may have found the node
// already there.
void CClipBrowser::addFileSystemRoots() {
  addRootFolder(QDir::homePath());
  if (QStandardItem* home = findFolderItem(normalized(QDir::homePath()))) home->setText(QStringLiteral("Home"));
  QStringList volumes;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    // A mount point can be a file and not a directory, and a file cannot serve as a folder node.
    if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir()) volumes.append(volume.rootPath());
  }
  volumes.sort();
  volumes.removeDuplicates();
  for (const QString& volume : volumes) {
    addRootFolder(volume);
    // A home folder that is itself a mount point has a single node, whose label becomes the path
    // here.
    if (QStandardItem* node = findFolderItem(normalized(volume))) node->setText(normalized(volume));
  }
}

// Makes the folder current in the tree, and the tree's signal then loads its clips. A folder that
// cannot be reached from a top-level node gets one of its own. False when the path is not a
// directory.
bool CClipBrowser::selectFolder(const QString& path) {
  const QString clean = normalized(path);
  if (!QFileInfo(clean).isDir()) return false;
  QStandardItem* item = findFolderItem(clean);
  if (item == nullptr) {
    addRootFolder(clean);
    item = findFolderItem(clean);
  }
  if (item == nullptr) return false;
  const QModelIndex index = item->index();
  {
    // The flag goes back to its old value at the end of this scope, so a later expansion by the
    // user lists the folder afresh.
    const QScopedValueRollback<bool> opening(m_openingBranch, true);
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) m_tree->expand(up);
  }
  // Setting an index that is already current sends no signal, so the slot is called by hand, and
  // just when the clips shown are not this folder's.
  if (m_tree->currentIndex() == index) {
    if (m_currentFolder != clean) slotFolderChanged(index);
  } else {
    m_tree->setCurrentIndex(index);
  }
  m_tree->scrollTo(index);
  return true;
}

void CClipBrowser::slotFolderExpanded(const QModelIndex& index) {
  QStandardItem* item = m_folderModel->itemFromIndex(index);
  if (m_openingBranch) {
    populate(item);  // findFolderItem has just listed it as it is
  } else {
    relistFolders(item);
  }
}

// Must run before clip objects are deleted or another source is listed. It blocks the GUI thread
// until a running checksum job has stopped; the job object itself stays until
// slotChecksumJobFinished frees it.
void CClipBrowser::emptyModel() {
  // Rows (and the tiles the view hosts) go before any clip object can.
  if (m_metadataTable != nullptr) m_metadataTable->setClip(nullptr);
  // A job on these clips ends first (its end is still reported).
  if (m_checksumJob != nullptr) {
    m_checksumJob->cancel();
    m_checksumJob->wait();
  }
  m_model->removeRows(0, m_model->rowCount());
}

// The common way out of a folder or a bin, run before something else is listed. An update that is
// already queued can still arrive after the disconnect; slotUpdateClipList drops it, because its
// list is no longer m_list.
void CClipBrowser::leaveFolder() {
  if (m_engine != nullptr) m_engine->clearCurrentClip(0);
  leaveBin();
  if (m_list != nullptr) disconnect(m_list.data(), nullptr, this, nullptr);
  m_list = nullptr;
  m_currentFolder.clear();
  emptyModel();
}

// Leaves what is shown, then either starts a scan of the new folder or takes over a list that was
// loaded before. An invalid index, a missing engine or a folder without clips leaves the list
// empty.
void CClipBrowser::slotFolderChanged(const QModelIndex& current) {
  // A folder takes the list from a bin: the bin tree has no current item.
  if (current.isValid() && m_binTree != nullptr && m_binTree->currentIndex().isValid()) {
    // Without the block, clearing would call slotBinChanged in the middle of this switch. The view
    // does not hear of the change either, hence the repaint by hand.
    const QSignalBlocker block(m_binTree->selectionModel());
    m_binTree->selectionModel()->clear();
    m_binTree->viewport()->update();
  }
  leaveFolder();
  if (!current.isValid() || m_engine == nullptr) return;
  const QString path = current.data(kPathRole).toString();
  if (path.isEmpty()) return;
  // A top-level node is a drive the user opened: its reader kind is asked
  // again; below it the cached kinds stay valid only for this selection.
  if (!current.parent().isValid()) {
    m_engine->updateFolderType(path);
  } else {
    m_engine->clearFolderTypeCache();
  }
  // Set before the test for clips, so a folder without any still counts as current for
  // selectFolder and catalogFolder.
  m_currentFolder = path;
  if (m_engine->getFolderStructType(path) == 0) {
    CAppLog::write(CAppLog::LOG_INFO, kClipBrowserSource, __LINE__, "CClipBrowser::slotFolderChanged", "No clips in %s",
                   path.toUtf8().constData());
    return;
  }
  CClipListNotifier* list = nullptr;
  const bool started = m_engine->loadFolder(path, &list);
  if (list == nullptr) return;
  // Set and connected before the scan starts below, so a quick scan's update cannot be missed and
  // is accepted as coming from the current list.
  m_list = list;
  connect(list, &CClipListNotifier::sigNotifyClipListUpdate, this, &CClipBrowser::slotUpdateClipList,
          Qt::QueuedConnection);
  if (started) {
    m_engine->cancelLoadFolder(list, false);  // starts the scan
  } else {
    slotUpdateClipList(list);  // loaded before: its clips are there
  }
}

// Reads the shown folder again into the same list object. The connection made in slotFolderChanged
// still stands, so the rows come back through slotUpdateClipList. While a bin is shown m_list is
// null and nothing happens.
void CClipBrowser::rescan() {
  if (m_list == nullptr || m_engine == nullptr) return;
  CClipListNotifier* list = m_list.data();
  // The scan deletes the clip objects: nothing may show or use them.
  m_engine->clearCurrentClip(0);
  emptyModel();
  m_engine->cancelLoadFolder(list, false);
}

// Replaces the rows with the clips of the current list; an update from another list is ignored.
// Emptying first means that a repeated update does not double the rows. The tracked clip is looked
// for last, as it needs the new rows.
void CClipBrowser::slotUpdateClipList(CClipListNotifier* list) {
  if (list == nullptr || list != m_list.data()) return;
  emptyModel();
  const QList<CClipDataNotifier*> clips = list->clipList();
  CAppLog::write(CAppLog::LOG_INFO, kClipBrowserSource, __LINE__, "CClipBrowser::slotUpdateClipList",
                 "%lld clips in %s", static_cast<long long>(clips.size()), list->folderPath().toUtf8().constData());
  // One insertion for the whole list: the view lays out once.
  QList<QStandardItem*> items;
  items.reserve(clips.size());
  for (CClipDataNotifier* clip : clips) {
    if (clip != nullptr) items.append(new CClipItem(clip));
  }
  m_model->invisibleRootItem()->appendRows(items);
  // The data is asked for once the rows are in, so a clip's tile exists before its answer can
  // arrive.
  for (CClipDataNotifier* clip : clips) {
    if (clip != nullptr && m_engine != nullptr) m_engine->requestClipData(clip);
  }
  selectTrackedClip();
}

// Shows the clip of a full path: "/card/A001.MXF" opens "/card". If that folder is already shown
// the clip is selected at once, otherwise when the list arrives, which is why the path is kept in
// m_trackPath. A path without a folder part, or directly below "/", is ignored.
void CClipBrowser::slotTrackEdlFile(QString fullpath) {
  const qsizetype slash = fullpath.lastIndexOf(QLatin1Char('/'));
  if (slash <= 0) return;
  m_trackPath = fullpath;
  const QString folder = fullpath.left(slash);
  if (normalized(folder) == m_currentFolder) {
    selectTrackedClip();
  } else {
    selectFolder(folder);
  }
}

// The path is forgotten on a match and not before, so a clip that is not listed yet is tried again
// at the next update. The comparison is by exact text, without normalising.
void CClipBrowser::selectTrackedClip() {
  if (m_trackPath.isEmpty()) return;
  for (int row = 0; row < m_model->rowCount(); ++row) {
    CClipItem* item = m_model->clipItem(row);
    if (item != nullptr && item->clip() != nullptr && item->clip()->clipPath() == m_trackPath) {
      m_trackPath.clear();
      const QModelIndex index = m_model->index(row, 0);
      m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
      m_view->scrollTo(index);
      return;
    }
  }
}

// Moves the selection by step rows, counted from the given clip: from row 3 a step of -1 goes to
// row 2. False, with the selection unchanged, beyond either end or when the clip is not listed; it
// does not wrap around.
bool CClipBrowser::slotStepClip(CClipDataNotifier* clip, int step) {
  if (clip == nullptr) return false;
  for (int row = 0; row < m_model->rowCount(); ++row) {
    const CClipItem* item = m_model->clipItem(row);
    if (item == nullptr || item->clip() != clip) continue;
    const int target = row + step;
    if (target < 0 || target >= m_model->rowCount()) return false;
    const QModelIndex index = m_model->index(target, 0);
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_view->scrollTo(index);
    return true;
  }
  return false;
}

// Copies the view's changes into the clips' selected flags, which getSelectedClipData reads, and
// picks one clip for the engine and the metadata table. When the last tile is deselected no clip
// is picked, so both keep the one they had.
void CClipBrowser::slotClipSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  for (const QModelIndex& index : deselected.indexes()) {
    CClipItem* item = m_model->clipItem(index.row());
    if (item != nullptr && item->clip() != nullptr) item->clip()->setSelected(false);
  }
  CClipDataNotifier* chosen = nullptr;
  for (const QModelIndex& index : selected.indexes()) {
    CClipItem* item = m_model->clipItem(index.row());
    if (item == nullptr || item->clip() == nullptr) continue;
    item->clip()->setSelected(true);
    chosen = item->clip();
  }
  // The tile the user pressed last is current; otherwise the last selected.
  const QModelIndex current = m_view->selectionModel()->currentIndex();
  if (current.isValid() && m_view->selectionModel()->isSelected(current)) {
    if (CClipItem* item = m_model->clipItem(current.row())) chosen = item->clip();
  }
  if (chosen != nullptr && m_engine != nullptr) m_engine->setCurrentClip(chosen);
  if (chosen != nullptr) m_metadataTable->setClip(chosen);
}

std::int32_t CClipBrowser::displayMode() const { return m_view->displayMode(); }

void CClipBrowser::setDisplayMode(std::int32_t mode) {
  m_view->setDisplayMode(mode);
  // Without the block, a mode of 1 set while the button is down would release the button, and its
  // toggled signal would come back here and turn the mode into 0.
  const QSignalBlocker block(m_modeButton);
  m_modeButton->setChecked(mode == 2);
}

// Appends to the list without emptying it, unlike getAllClipData, so the caller passes an empty
// one for the selection alone. The result is in row order, and it goes by the clips' own flags,
// not by the view's selection.
void CClipBrowser::getSelectedClipData(QList<CClipDataNotifier*>& list) const {
  for (int row = 0; row < m_model->rowCount(); ++row) {
    CClipItem* item = m_model->clipItem(row);
    if (item != nullptr && item->clip() != nullptr && item->clip()->isSelected()) list.append(item->clip());
  }
}

void CClipBrowser::getAllClipData(QList<CClipDataNotifier*>& list) const {
  list.clear();
  for (int row = 0; row < m_model->rowCount(); ++row) {
    CClipItem* item = m_model->clipItem(row);
    if (item != nullptr && item->clip() != nullptr) list.append(item->clip());
  }
}

// Gives one entry per path in the same order, null where no row has that path, so the two lists
// can be paired by index. The rows are searched anew for each path, so the time grows with paths
// times rows.
QList<CClipDataNotifier*> CClipBrowser::getClipDataByPaths(const QStringList& paths) const {
  QList<CClipDataNotifier*> out;
  out.reserve(paths.size());
  for (const QString& path : paths) {
    CClipDataNotifier* found = nullptr;
    for (int row = 0; row < m_model->rowCount() && found == nullptr; ++row) {
      CClipItem* item = m_model->clipItem(row);
      if (item != nullptr && item->clip() != nullptr && item->clip()->clipPath() == path) found = item->clip();
    }
    out.append(found);
  }
  return out;
}

// The same form as the text of a clip drag: a '|' follows each path, the last one too. Empty when
// no clips are listed.
QString CClipBrowser::getAllClipPaths() const {
  QString text;
  for (int row = 0; row < m_model->rowCount(); ++row) {
    CClipItem* item = m_model->clipItem(row);
    if (item != nullptr && item->clip() != nullptr) text += item->clip()->clipPath() + QLatin1Char('|');
  }
  return text;
}

void CClipBrowser::getAllSubFolders(const QString& folder, QStringList& list) {
  commonui::allSubFolders(folder, list);
}

// ---- checksum commands

void CClipBrowser::slotGenerateMd5() { startChecksumJob(ShowProgressThread::GENERATE_MD5); }

void CClipBrowser::slotCheckMd5() { startChecksumJob(ShowProgressThread::CHECK_MD5); }

namespace {

// Whether the clip has an M01 sidecar on disk: the one the engine knows
// (found at load or written since, by an edit or a generation) or, without
// an engine clip, the browser's record of one.
bool hasM01File(CClipDataNotifier* clip) {
  if (clip == nullptr) return false;
  corvel::IClip* engineClip = clip->getIClip();
  if (engineClip == nullptr) return clip->hasM01();
  // A path from the engine is not enough, since the file may have been deleted after the engine
  // learned of it; it has to be on the disk as well.
  std::wstring sidecar;
  return engineClip->GetNrtXmlPath(&sidecar) == corvel::rc::OK && !sidecar.empty() &&
         QFileInfo(QString::fromStdWString(sidecar)).isFile();
}

// Before M01 sidecars are generated for the clips: a sidecar holds what was
// written to it since (marks, user items), so replacing one is asked first.
// One clip: "Yes" regenerates, "No" abandons. Several: "Yes" regenerates
// every sidecar, "No" keeps the existing ones and generates the missing
// ones, "Cancel" abandons. False when nothing is to be generated.
bool confirmM01Generation(QWidget* parent, QList<CClipDataNotifier*>& clips) {
  QList<CClipDataNotifier*> withM01;
  for (CClipDataNotifier* clip : clips) {
    if (hasM01File(clip)) withM01.append(clip);
  }
  if (withM01.isEmpty()) return true;
  if (clips.size() == 1) {
    CCustomMessageBox box(parent, 0);
    return box.question(CClipBrowser::tr("Confirmation"),
                        CClipBrowser::tr("This Clip already have M01 file.\n Are you sure you want to regenerate and "
                                         "overwrite the file?")) == 1;
  }
  CCustomMessageBox box(parent, 1);
  const int answer = box.question(CClipBrowser::tr("Confirmation"),
                                  CClipBrowser::tr("Some Clips already have M01 file.\n Are you sure you want to "
                                                   "regenerate and overwrite the file?"));
  if (answer == -1) return false;
  // The caller's own list is cut down here. Of ten clips with three sidecars, "No" leaves seven to
  // generate; if all ten have one, nothing is left and the result is false. "Yes" changes nothing
  // in the list.
  if (answer == 0) {
    for (CClipDataNotifier* clip : withM01) clips.removeAll(clip);
  }
  return !clips.isEmpty();
}

}  // namespace

// Starts one job on the selected clips and shows its progress. A call while a job exists returns
// at once, because the counters, the error list and the dialog serve a single run. The job stays
// in m_checksumJob until slotChecksumJobFinished.
void CClipBrowser::startChecksumJob(int mode) {
  if (m_checksumJob != nullptr) return;
  QList<CClipDataNotifier*> clips;
  getSelectedClipData(clips);
  if (clips.isEmpty()) {
    CCustomMessageBox box(this);
    box.information(tr("Information"), tr("Please select the clips first."));
    return;
  }
  // The question may take clips out of the list, so it has to come before the job is made from
  // that list.
  if (mode == ShowProgressThread::GENERATE_M01 && !confirmM01Generation(this, clips)) return;
  m_saveErrors.clear();
  m_checksumMode = mode;
  m_checksMatched = 0;
  m_checksMismatched = 0;
  m_checksumJob = std::make_unique<ShowProgressThread>(static_cast<ShowProgressThread::Mode>(mode), clips);
  m_progressFrame = std::make_unique<CCustomModalDialog>(this);
  m_progressDlg = new ProgressDlg();
  m_progressFrame->setContentWidget(m_progressDlg);
  // The dialog's title is the text of the command that started the job; a mode not named in this
  // chain gets the text of the last one.
  const QAction* command = mode == ShowProgressThread::GENERATE_MD5 ? m_actGenerateMd5
                           : mode == ShowProgressThread::CHECK_MD5  ? m_actCheckMd5
                           : mode == ShowProgressThread::GENERATE_M01 ? m_actGenerateM01
                           : mode == ShowProgressThread::GENERATE_SUM ? m_actGenerateSum
                           : mode == ShowProgressThread::CHECK_SUM    ? m_actCheckSum
                                                                       : m_actCheckMoire;
  m_progressFrame->frame()->hTitleBar()->titleLabel()->setText(command->text());
  m_progressDlg->slotInitProgress();

  ShowProgressThread* job = m_checksumJob.get();
  connect(job, &ShowProgressThread::sigTotalRange, m_progressDlg, &ProgressDlg::slotSetTotalRange);
  connect(job, &ShowProgressThread::sigTotalProgress, m_progressDlg, &ProgressDlg::slotTotalProgress);
  connect(job, &ShowProgressThread::sigSubProgress, m_progressDlg, &ProgressDlg::slotSubProgress);
  // A direct call: cancel runs inside the button's signal and waits for no event loop.
  connect(m_progressDlg, &ProgressDlg::sigCancel, job, &ShowProgressThread::cancel, Qt::DirectConnection);
  connect(job, &ShowProgressThread::sigSaveCheckState, this, &CClipBrowser::slotSaveCheckState);
  connect(job, &ShowProgressThread::sigChecksumGenerated, this, &CClipBrowser::slotChecksumGenerated);
  connect(job, &ShowProgressThread::sigFinished, this, &CClipBrowser::slotChecksumJobFinished);
  CAppLog::write(CAppLog::LOG_INFO, kClipBrowserSource, __LINE__, "CClipBrowser::startChecksumJob", "Mode %d, %d clips",
                 mode, static_cast<int>(clips.size()));
  // Started after the connections are made, so that neither early progress nor the end of a very
  // short job is lost.
  job->start();
  m_progressFrame->showDialog(true);
}

// The job reports by path and not by object, so a report that arrives after the rows have gone
// finds nothing and does no harm. More than one row may have the path, and all of them are
// returned.
QList<CClipDataNotifier*> CClipBrowser::clipsOfPath(const QString& path) const {
  QList<CClipDataNotifier*> found;
  for (int row = 0; row < m_model->rowCount(); ++row) {
    CClipItem* item = m_model->clipItem(row);
    if (item != nullptr && item->clip() != nullptr && item->clip()->clipPath() == path) found.append(item->clip());
  }
  return found;
}

// Stores one check's result, the file first and then the counter and the clips' states. A result
// that cannot be written therefore counts as an error, neither as a match nor as a mismatch, and
// the tile keeps its old state.
void CClipBrowser::slotSaveCheckState(QString clipPath, bool md5, bool match) {
  const QString resultPath = checksumFilePath(clipPath, md5, true);
  const QByteArray text = md5checksum::resultFileText(clipPath, md5, match);
  if (!platform::os::WriteFileReplacing(std::filesystem::path(QFile::encodeName(resultPath).toStdString()),
                                        text.toStdString())) {
    m_saveErrors.append({ShowProgressThread::WRITE_FAILED, clipPath, tr("Cannot write the result file %1.").arg(resultPath)});
    return;
  }
  // The conditional picks the variable itself, not a copy of it, so the increment lands in one of
  // the two members.
  ++(match ? m_checksMatched : m_checksMismatched);
  const int state = match ? CClipDataNotifier::CHECK_MATCH : CClipDataNotifier::CHECK_MISMATCH;
  for (CClipDataNotifier* clip : clipsOfPath(clipPath)) {
    if (md5) {
      clip->setMd5State(state);
    } else {
      clip->setSumState(state);
    }
  }
}

void CClipBrowser::slotChecksumGenerated(QString clipPath, bool md5) {
  // The new checksum file is not verified yet.
  for (CClipDataNotifier* clip : clipsOfPath(clipPath)) {
    if (md5) {
      clip->setMd5State(CClipDataNotifier::CHECK_UNKNOWN);
    } else {
      clip->setSumState(CClipDataNotifier::CHECK_UNKNOWN);
    }
  }
}

// Ends the run: waits for the thread, joins its errors with those from saving, frees job and
// dialog, then reports. All is released before a message box opens, because the box runs an event
// loop in which other slots can be called. With the job already gone, the call does nothing.
void CClipBrowser::slotChecksumJobFinished(bool cancelled) {
  if (m_checksumJob == nullptr) return;
  m_checksumJob->wait();
  QList<errorInfoList> errors = m_checksumJob->errors();
  errors.append(m_saveErrors);
  m_saveErrors.clear();
  CAppLog::write(CAppLog::LOG_INFO, kClipBrowserSource, __LINE__, "CClipBrowser::slotChecksumJobFinished", "%s, %d failed", cancelled ? "cancelled" : "done",
                 static_cast<int>(errors.size()));
  m_checksumJob.reset();
  m_progressDlg = nullptr;
  m_progressFrame.reset();
  // The mode was kept in a member because the job is gone by now. The summary below is for a check
  // that ran to its end without errors; a single failed clip brings up the error list in its
  // place.
  const bool check = m_checksumMode == ShowProgressThread::CHECK_MD5 || m_checksumMode == ShowProgressThread::CHECK_SUM;
  if (errors.isEmpty() && check && !cancelled) {
    // A check always says what it found.
    CCustomMessageBox box(this);
    if (m_checksMismatched == 0) {
      box.information(tr("Check"), tr("%n clip(s) checked: every checksum matches.", nullptr, m_checksMatched));
    } else {
      box.warning(tr("Check"), tr("%1 clip(s) checked: %2 match, %3 do not match.")
                                   .arg(m_checksMatched + m_checksMismatched)
                                   .arg(m_checksMatched)
                                   .arg(m_checksMismatched));
    }
  }
  if (errors.isEmpty()) return;
  ErrorListmessageBox box(this);
  box.setTitle(tr("Error"));
  box.setText(tr("%1 clips failed.").arg(errors.size()));
  box.setErrorList(errors);
  box.exec();
}

// ---- catalogue commands

QString CClipBrowser::catalogFolder() const {
  // The folder tree's current item comes first and m_currentFolder is the fallback. While a bin is
  // shown both are empty, and the catalogue commands then say that there is no clip.
  const QString path = m_tree->currentIndex().data(kPathRole).toString();
  return path.isEmpty() ? m_currentFolder : path;
}

// Searches the folder and then its sub-folders for a first clip, which shows that a catalogue is
// possible and gives the settings dialog something to display. clipsOf hands over its objects, so
// the first goes to the caller and the others are deleted here. The search runs in the GUI thread.
std::unique_ptr<CClipDataNotifier> CClipBrowser::findCatalogClip(const QString& folder) const {
  if (folder.isEmpty()) return nullptr;
  QStringList folders{folder};
  getAllSubFolders(folder, folders);
  for (const QString& path : folders) {
    QList<CClipDataNotifier*> clips = PdfManager::clipsOf(path);
    if (clips.isEmpty()) continue;
    // takeFirst takes the clip out of the list, so qDeleteAll does not delete the one that is
    // returned.
    std::unique_ptr<CClipDataNotifier> first(clips.takeFirst());
    qDeleteAll(clips);
    if (first) return first;
  }
  return nullptr;
}

// Does nothing while a catalogue is running. The folder is fixed once at the start, so the
// catalogue is made of the folder that was checked for clips, even if the tree changes while the
// dialog is open.
void CClipBrowser::slotTreeMenuGenCatalog() {
  if (m_genPdfThread) return;
  const QString folder = catalogFolder();
  std::unique_ptr<CClipDataNotifier> clip = findCatalogClip(folder);
  if (!clip) {
    CCustomMessageBox box(this, 0);
    box.warning(tr("Information"), tr("There is no clip to generate a pdf file."));
    return;
  }
  catalogConfig config;
  {
    // The dialog is given the bare address of the clip, which this function owns. The block ends
    // the dialog before the clip goes and before the progress window opens.
    GenCatalogConfigDlg dialog;
    dialog.setClip(clip.get());
    if (dialog.run() != QDialog::Accepted) return;
    config = dialog.config();
  }
  startCatalog(1, folder, config);
}

// Asks for a save path and no other settings. The path of the CSV file travels in pdfPath, the
// same field that the PDF uses, and the rest of the config keeps its defaults.
void CClipBrowser::slotTreeMenuGenCatalogCSV() {
  if (m_genPdfThread) return;
  const QString folder = catalogFolder();
  if (!findCatalogClip(folder)) {
    CCustomMessageBox box(this, 0);
    box.warning(tr("Information"), tr("There is no clip to generate a csv file."));
    return;
  }
  static QString lastCsvFolder;  // for the life of the program
  const QString start = lastCsvFolder.isEmpty() ? catalogDocumentsFolder() : lastCsvFolder;
  QString path = askCatalogSaveFile(this, tr("Save path"), start, tr("Files (*.csv)"));
  if (path.isEmpty()) return;
  // With one kind of separator the last '/' is found whatever the dialog returned:
  // "C:\out\list.csv" is remembered as the folder "C:/out".
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  lastCsvFolder = path.left(path.lastIndexOf(QLatin1Char('/')));
  catalogConfig config;
  config.pdfPath = path;
  startCatalog(2, folder, config);
}

// Runs the catalogue thread behind a progress dialog; mode 1 writes a PDF and mode 2 a CSV file.
// The path is kept in m_catalogPath, since slotGenPdfComplete needs it when the config is gone.
// The thread starts last, with its signals connected.
void CClipBrowser::startCatalog(int mode, const QString& folder, const catalogConfig& config) {
  m_genPdfThread = std::make_unique<GenPdfThread>();
  m_genPdfThread->init(mode, folder, config);
  m_catalogPath = config.pdfPath;
  m_catalogFrame = std::make_unique<CCustomModalDialog>(this);
  auto* progress = new ProgressDlg();
  // Shows the value and the maximum, such as 3/12, where a progress bar would show a percentage by
  // default.
  progress->setProgressFormat(QStringLiteral("%v/%m"));
  progress->setWindowTitle(mode == 1 ? tr("Generate PDF") : tr("Generate CSV"));
  m_catalogFrame->setContentWidget(progress);
  m_catalogFrame->frame()->hTitleBar()->titleLabel()->setText(progress->windowTitle());
  m_catalogFrame->disableResize();
  GenPdfThread* thread = m_genPdfThread.get();
  connect(progress, &ProgressDlg::sigCancel, thread, &GenPdfThread::slotCancel);
  connect(thread, &GenPdfThread::sigTotalCount, progress, &ProgressDlg::slotSetTotalRange);
  connect(thread, &GenPdfThread::sigSubCount, progress, &ProgressDlg::slotSetSubRange);
  connect(thread, &GenPdfThread::sigTotalProgress, progress, &ProgressDlg::slotTotalProgress);
  connect(thread, &GenPdfThread::sigSubProgress, progress, &ProgressDlg::slotSubProgress);
  // Queued, because the slot destroys the thread object, and that must not happen inside a signal
  // of the same object.
  connect(thread, &GenPdfThread::sigExit, this, &CClipBrowser::slotGenPdfComplete, Qt::QueuedConnection);
  CAppLog::write(CAppLog::LOG_INFO, kClipBrowserSource, __LINE__, "CClipBrowser::startCatalog", "Mode %d on %s", mode,
                 folder.toUtf8().constData());
  m_catalogFrame->showDialog(true);
  thread->start(QThread::InheritPriority);
}

// Ends the thread and closes the dialog before reporting. Success is announced when the file is
// really at the path; exit codes other than failed and done close the dialog without a message.
void CClipBrowser::slotGenPdfComplete(int nExitCode) {
  if (m_genPdfThread) m_genPdfThread->finish();
  m_genPdfThread.reset();
  m_catalogFrame.reset();
  if (nExitCode == GenPdfThread::kExitFailed) {
    CCustomMessageBox box(this, 0);
    box.critical(tr("Error"), tr("Failed to write the catalogue."));
  } else if (nExitCode == GenPdfThread::kExitDone && QFileInfo(m_catalogPath).isFile()) {
    CCustomMessageBox box(this, 0);
    box.information(tr("Information"),
                    tr("The catalogue was written to %1.").arg(QDir::toNativeSeparators(m_catalogPath)));
  }
}

// ---- bins

void CClipBrowser::setUpBins() {
  // The bin tree under the folder tree, the tile kind's button above them.
  m_treeColumn = new QWidget;
  auto* column = new QVBoxLayout(m_treeColumn);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* bar = new QHBoxLayout();
  // The button was made for the clip pane; as part of this layout it becomes a child of the tree
  // column.
  bar->addWidget(m_modeButton);
  bar->addStretch(1);
  column->addLayout(bar);
  auto* left = new QSplitter(Qt::Vertical, m_treeColumn);
  left->setChildrenCollapsible(false);
  column->addWidget(left, 1);
  // The column takes the first place in the splitter and the folder tree moves from the splitter
  // into the column next, which leaves two panes: the trees and the clips.
  m_splitter->insertWidget(0, m_treeColumn);
  left->addWidget(m_tree);
  m_binTree = new QTreeCtrlEx(left);
  left->addWidget(m_binTree);
  left->setStretchFactor(0, 3);
  left->setStretchFactor(1, 1);
  m_binTree->setBinRoot(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + kBinManagerDir);
  m_actRemoveFromBin = new QAction(tr("Remove from Bin"), m_view);
  m_actRemoveFromBin->setObjectName(QStringLiteral("m_actRemoveFromBin"));
  // showBin enables the command and leaveBin disables it, so it is greyed out while a folder is
  // shown.
  m_actRemoveFromBin->setEnabled(false);
  m_view->addAction(m_actRemoveFromBin);
  connect(m_actRemoveFromBin, &QAction::triggered, this, &CClipBrowser::slotRemoveFromBin);
  connect(m_binTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) { slotBinChanged(current); });
  connect(m_binTree, &QTreeCtrlEx::sigBinClipsAdded, this, &CClipBrowser::slotBinClipsAdded);
  connect(m_binTree, &QTreeCtrlEx::sigBinRemoved, this, &CClipBrowser::slotBinRemoved);
  connect(m_binTree, &QTreeCtrlEx::sigBinRenamed, this, &CClipBrowser::slotBinRenamed);
  connect(m_binTree, &QTreeCtrlEx::sigAddBinToEdl, this,
          [this](const QStringList& paths) { emit sigInsertBinItem(QVector<QString>(paths.begin(), paths.end())); });
  // The threads' answers reach the GUI thread queued.
  connect(this, &CClipBrowser::sigClipReady, this, &CClipBrowser::slotClipReady, Qt::QueuedConnection);
  connect(this, &CClipBrowser::sigThumReady, this, &CClipBrowser::slotThumReady, Qt::QueuedConnection);
}

// The metadata table is left out of the sum. A column of 260 x 300, a handle of 5 and a list of
// 200 x 150 give 465 x 300.
QSize CClipBrowser::minimumSizeHint() const {
  const QSize column = m_treeColumn->minimumSizeHint();
  const QSize list = m_view->minimumSizeHint();
  const int handle = m_splitter->handleWidth();
  return QSize(column.width() + handle + list.width(), qMax(column.height(), list.height()));
}

void CClipBrowser::resizeEvent(QResizeEvent* event) {
  CCustomWidget::resizeEvent(event);
  arrangeListAndTable();
}

// Puts the table beside the list when the two do not fit one above the other and the width is
// enough for all three parts. With a list of 150, a handle of 5 and a table of 100, that is below
// a height of 255. If the width is too small as well, they stay stacked.
void CClipBrowser::arrangeListAndTable() {
  const QSize list = m_view->minimumSizeHint();
  const QSize table = m_metadataTable->minimumSizeHint();
  const int handle = m_listAndTable->handleWidth();
  const int besideWidth = m_treeColumn->minimumSizeHint().width() + m_splitter->handleWidth() + list.width() +
                          handle + table.width();
  const bool beside = height() < list.height() + handle + table.height() && width() >= besideWidth;
  const Qt::Orientation wanted = beside ? Qt::Horizontal : Qt::Vertical;
  if (m_listAndTable->orientation() != wanted) m_listAndTable->setOrientation(wanted);
}

// True while the bin tree's current item is the bin being shown. A persistent index becomes
// invalid when its row is removed, so a deleted bin no longer counts as shown.
bool CClipBrowser::isBinShown() const {
  if (!m_shownBin.isValid() || m_binTree == nullptr || m_binTree->currentIndex() != m_shownBin) return false;
  return QTreeCtrlEx::isBinItem(m_binTree->binModel()->itemFromIndex(m_shownBin));
}

namespace {

// The clip objects the clip manager's thread makes reach the GUI thread in a
// queued signal, whose posted-event lock the thread checkers cannot see; a
// release here and an acquire in the slot make the hand-over visible (the
// event itself orders them already).
std::mutex g_binHandOver;

}  // namespace

// Called from the clip manager's thread, so it does no more than send the signal; rows are touched
// in the GUI thread. The id is copied, so the queued signal does not depend on the pointer. A null
// pointer becomes a null id, which slotClipReady refuses.
void CClipBrowser::onClipReady(CClipDataNotifier* clip, const QUuid* operateId) {
  { const std::lock_guard<std::mutex> release(g_binHandOver); }
  emit sigClipReady(clip, operateId != nullptr ? *operateId : QUuid());
}

void CClipBrowser::onThumReady(CClipDataNotifier* clip, const QUuid* operateId) {
  emit sigThumReady(clip, operateId != nullptr ? *operateId : QUuid());
}

// The counterpart of slotFolderChanged. Moving to the root clears the list if a bin was shown, but
// leaves a folder's clips in place.
void CClipBrowser::slotBinChanged(const QModelIndex& current) {
  QStandardItem* item = m_binTree->binModel()->itemFromIndex(current);
  if (!QTreeCtrlEx::isBinItem(item)) {
    // The root: nothing is listed.
    if (m_shownBin.isValid()) leaveFolder();
    return;
  }
  {
    // The folder tree has no current folder while a bin is shown.
    const QSignalBlocker block(m_tree->selectionModel());
    m_tree->selectionModel()->clear();
    m_tree->viewport()->update();
  }
  leaveFolder();
  showBin(current);
}

// Lists a bin; the caller has to run leaveFolder first, because rows are only added from here on.
// The new operate id stands for this one showing, so answers to older requests fail the comparison
// in slotClipReady, even for the same bin. It must be set before the clips are requested.
void CClipBrowser::showBin(const QModelIndex& bin) {
  // A persistent index follows its bin when rows above it come or go, which a plain index does
  // not.
  m_shownBin = QPersistentModelIndex(bin);
  m_shownBinFolder = bin.data(QTreeCtrlEx::kPathRole).toString();
  m_binOperateId = QUuid::createUuid();
  m_actRemoveFromBin->setEnabled(true);
  QString error;
  const QStringList paths = QTreeCtrlEx::binClips(m_shownBinFolder, &error);
  CAppLog::write(CAppLog::LOG_INFO, kClipBrowserSource, __LINE__, "CClipBrowser::showBin", "%lld clips in %s",
                 static_cast<long long>(paths.size()), m_shownBinFolder.toUtf8().constData());
  requestBinClips(paths);
  emit sigSelectedBinChanged(isBinShown());
  // The box waits in an event loop of its own, so it opens after the state is set, the requests
  // are out and the signal is sent.
  if (!error.isEmpty()) {
    CAppLog::write(CAppLog::LOG_ERROR, kClipBrowserSource, __LINE__, "CClipBrowser::showBin", "%s",
                   error.toUtf8().constData());
    CCustomMessageBox box(this);
    box.warning(tr("Warning"), error);
  }
}

// Asks for the clips one by one with the current operate id. slotClipReady appends a row for each
// answer, so the tiles stand in the order of arrival.
void CClipBrowser::requestBinClips(const QStringList& paths) {
  if (m_engine == nullptr) return;
  ClipManager& clips = m_engine->clipManager();
  for (const QString& path : paths) clips.requestClip(this, m_binOperateId, path);
}

// Can be called when no bin is shown, as leaveFolder does for folders. The id is cleared before
// the requests are withdrawn, so an answer already queued meets a null id and is dropped.
void CClipBrowser::leaveBin() {
  // The folder is tested as well, because the index is already invalid when the bin's row was
  // deleted first; the signal still has to go out then.
  const bool wasShown = m_shownBin.isValid() || !m_shownBinFolder.isEmpty();
  m_shownBin = QPersistentModelIndex();
  m_shownBinFolder.clear();
  m_binOperateId = QUuid();
  if (m_actRemoveFromBin != nullptr) m_actRemoveFromBin->setEnabled(false);
  if (m_engine != nullptr) {
    // Our operate ids are never null: every request of this browser goes.
    m_engine->clipManager().cancelClipRequests(this, QUuid());
    m_engine->clipManager().cancelThumbnailRequests(this, QUuid());
  }
  if (wasShown) emit sigSelectedBinChanged(false);
}

// Adds one clip of the bin, provided that the answer carries the id of the showing in progress. A
// clip is recognised by its address, so a second answer with the same object adds no second row.
void CClipBrowser::slotClipReady(CClipDataNotifier* clip, QUuid operateId) {
  { const std::lock_guard<std::mutex> acquire(g_binHandOver); }
  if (clip == nullptr || m_binOperateId.isNull() || operateId != m_binOperateId) return;
  for (int row = 0; row < m_model->rowCount(); ++row) {
    CClipItem* item = m_model->clipItem(row);
    if (item != nullptr && item->clip() == clip) return;  // listed twice in the bin
  }
  // The object may have been listed before (the manager keeps it).
  clip->setSelected(false);
  m_model->appendRow(new CClipItem(clip));
  // A clip that still has its picture from an earlier listing is shown with it and needs no new
  // request.
  if (clip->thumbnail().isNull() && m_engine != nullptr) {
    corvel::EDL_PARAM param;
    param.anamorphic = 100;
    param.flip = corvel::FLIP_TYPE_NONE;
    m_engine->clipManager().requestThumbnail(this, m_binOperateId, clip, param);
  }
}

// Hands the finished picture on to the clip as an image. Answers for a bin that was left are
// dropped, and so is one without a picture.
void CClipBrowser::slotThumReady(CClipDataNotifier* clip, QUuid operateId) {
  if (clip == nullptr || m_binOperateId.isNull() || operateId != m_binOperateId) return;
  // The picture was handed to the clip before this answer was sent.
  if (!clip->thumbnailPixmap().isNull()) clip->thumbReady(clip->thumbnailPixmap().toImage());
}

// Requests just the new paths under the running id, so the rows already there stay. Clips added to
// another bin need nothing here, since its list is read when it is shown.
void CClipBrowser::slotBinClipsAdded(QString binFolder, QStringList paths) {
  if (!m_binOperateId.isNull() && binFolder == m_shownBinFolder) requestBinClips(paths);
}

// Compares folders and not m_shownBin, because the index may already be invalid once the bin's row
// is gone.
void CClipBrowser::slotBinRemoved(QString binFolder) {
  if (binFolder == m_shownBinFolder) leaveFolder();
}

// The rows and open requests remain good, as they do not depend on the folder. Without the new
// name, later additions and removals would be compared with the old folder and miss this bin.
void CClipBrowser::slotBinRenamed(QString oldFolder, QString newFolder) {
  if (oldFolder == m_shownBinFolder) m_shownBinFolder = newFolder;
}

// Takes the selected clips out of the shown bin's list and then lists the bin again. The paths are
// collected while the rows still exist, as leaveFolder removes them.
void CClipBrowser::slotRemoveFromBin() {
  if (m_shownBinFolder.isEmpty()) return;
  QList<CClipDataNotifier*> clips;
  getSelectedClipData(clips);
  if (clips.isEmpty()) return;
  QStringList paths;
  for (CClipDataNotifier* clip : clips) paths.append(clip->clipPath());
  QString error;
  // The bin's list is changed before the view, so after a failure the tiles still show what the
  // bin holds.
  if (!m_binTree->removeClipsFromBin(m_shownBinFolder, paths, &error)) {
    CCustomMessageBox box(this);
    box.warning(tr("Warning"), error);
    return;
  }
  // The list again, without them.
  const QModelIndex bin = m_shownBin;
  // leaveFolder resets m_shownBin through leaveBin, which is why the index was copied beforehand.
  // showBin then starts with a new operate id and an empty list.
  leaveFolder();
  if (bin.isValid()) showBin(bin);
}
