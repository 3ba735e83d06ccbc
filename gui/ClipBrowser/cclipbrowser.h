// The clip browser, panel 0 of the main window: a folder tree (folders
// only) beside the clip list of the selected folder. Selecting a folder
// loads it through the engine facade (structure type, clip-list loader,
// scan); the list's update shows one tile per clip in engine order and asks
// for each clip's thumbnail and metadata. Selecting a tile makes its clip
// the current one. GUI thread only.
#pragma once

#include "CommonUi/errorinfolist.h"
#include "CommonUi/ccustomwidget.h"
#include "Engine/Playlist/playlistclipbrowser.h"
#include "Engine/clipcallbacks.h"

#include <QList>
#include <QMimeData>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVector>

#include <cstdint>
#include <memory>

class CCustomModalDialog;
class CClipDataNotifier;
class CClipItem;
class CClipListNotifier;
class CClipListView;
class CEngine;
class GenPdfThread;
class MetadataTableView;
class ProgressDlg;
class QAction;
class ShowProgressThread;
class QItemSelection;
class QSplitter;
class QStandardItem;
class QToolButton;
class QTreeCtrlEx;
class QTreeView;

// The MIME format of clip and folder drags and its payload: one QString in
// a data stream, also set as the drag's plain text.
extern const QString kClipDragFormat;
QMimeData* makeClipDragData(const QString& text);

// The folder tree's model: each item holds its folder's absolute path
// (Qt::UserRole); a dragged folder carries its path.
class CFolderTreeModel : public QStandardItemModel {
  Q_OBJECT

 public:
  using QStandardItemModel::QStandardItemModel;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
};

// The clip list's model: a drag carries the dragged clips' paths, each
// followed by "|".
class CClipModel : public QStandardItemModel {
  Q_OBJECT

 public:
  using QStandardItemModel::QStandardItemModel;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  CClipItem* clipItem(int row) const;
};

// The browser also shows bins: pressing a bin in its bin tree lists the
// bin's clips, opened on the clip manager's threads (the browser is their
// IClipCallback and IThumCallback).
class CClipBrowser : public CCustomWidget, public IClipCallback, public IThumCallback, public IPlaylistClipBrowser {
  Q_OBJECT

 public:
  static constexpr int kPanelId = 0;
  static constexpr int kPathRole = Qt::UserRole;

  explicit CClipBrowser(QWidget* parent = nullptr);
  ~CClipBrowser() override;

  // The facade folders are loaded through (null: nothing loads).
  void setEngine(CEngine* engine);

  // Adds a folder as a top-level node of the tree (once).
  void addRootFolder(const QString& path);
  // Adds the file system to the tree: the home folder ("Home") and every
  // mounted volume the system lists (named by its mount point), each a
  // top-level node, so any folder or card can be opened.
  void addFileSystemRoots();
  // Selects the folder's node (adding the folder as a top-level node when
  // no node holds it), which loads it. False for a folder that does not
  // exist.
  bool selectFolder(const QString& path);
  // The folder whose clips the list shows (empty without one).
  QString currentFolder() const { return m_currentFolder; }
  // Scans the shown folder again.
  void rescan();

  // 0 thumbnail tiles, 2 text tiles.
  std::int32_t displayMode() const;
  void setDisplayMode(std::int32_t mode);

  QTreeView* folderTree() const { return m_tree; }
  CFolderTreeModel* folderModel() const { return m_folderModel; }
  CClipListView* clipView() const { return m_view; }
  CClipModel* clipModel() const { return m_model; }
  QToolButton* modeButton() const { return m_modeButton; }
  // The metadata of the current clip.
  MetadataTableView* metadataTable() const { return m_metadataTable; }

  // The clips of every row whose selected flag is set, in row order
  // (appended).
  void getSelectedClipData(QList<CClipDataNotifier*>& list) const;
  // The clips of every row, in row order (the list is emptied first).
  void getAllClipData(QList<CClipDataNotifier*>& list) const;
  // 1: the clips' own metadata (no other source can be chosen yet).
  int getMetaSource() const { return 1; }
  // One entry per path: the browser's clip of that path, or null.
  QList<CClipDataNotifier*> getClipDataByPaths(const QStringList& paths) const override;
  // Every clip's path followed by "|".
  QString getAllClipPaths() const override;
  // Appends every folder below the given one, depth first, siblings in
  // case-insensitive name order, hidden folders left out; a folder reached
  // twice (through a link) is listed once and not entered again.
  static void getAllSubFolders(const QString& folder, QStringList& list);
  // The clip path slotTrackEdlFile asked for, until its clip was selected.
  QString trackedClip() const { return m_trackPath; }

  // The clip view's checksum commands (its context menu).
  QAction* generateMd5Action() const { return m_actGenerateMd5; }
  QAction* checkMd5Action() const { return m_actCheckMd5; }
  // The M01 generation and the moire check of the selected clips.
  QAction* generateM01Action() const { return m_actGenerateM01; }
  QAction* checkMoireAction() const { return m_actCheckMoire; }
  // Make or verify the card checksum (.sum) file of the selected clips.
  QAction* generateSumAction() const { return m_actGenerateSum; }
  QAction* checkSumAction() const { return m_actCheckSum; }
  // While a checksum job runs: its progress window (null otherwise).
  bool checksumJobRunning() const { return m_checksumJob != nullptr; }
  ProgressDlg* progressDialog() const { return m_progressDlg; }
  // The folder tree's catalogue commands and, while one runs, its thread.
  QAction* genCatalogAction() const { return m_actGenCatalog; }
  QAction* genCatalogCsvAction() const { return m_actGenCatalogCsv; }
  GenPdfThread* catalogThread() const { return m_genPdfThread.get(); }

  // ---- bins
  QTreeCtrlEx* binTree() const { return m_binTree; }
  // The bin folder whose clips the list shows (empty without one).
  QString shownBinFolder() const { return m_shownBinFolder; }
  // True when the list shows a bin that is the bin tree's current item.
  bool isBinShown() const;
  // Takes the selected clips out of the shown bin (its context command).
  QAction* removeFromBinAction() const { return m_actRemoveFromBin; }
  // On the generation threads: only emit sigClipReady / sigThumReady.
  void onClipReady(CClipDataNotifier* clip, const QUuid* operateId) override;
  void onThumReady(CClipDataNotifier* clip, const QUuid* operateId) override;

 signals:
  // Requests to add clips to the current playlist.
  void sigInsertBinItem(const QVector<QString>&);
  void sigInsertMXFItem(const QVector<QString>&);
  // Whether the list now shows a bin (the export dialog's "Bin " source).
  void sigSelectedBinChanged(bool);
  // A bin's clip or its thumbnail is ready (queued to the GUI thread; the
  // operate id travels by value: the thread's own copy is gone by then).
  void sigClipReady(CClipDataNotifier* clip, QUuid operateId);
  void sigThumReady(CClipDataNotifier* clip, QUuid operateId);

 public slots:
  // Shows the list's clips when it is the shown folder's list.
  void slotUpdateClipList(CClipListNotifier* list);
  // Selects the folder of the path and remembers the clip to track.
  void slotTrackEdlFile(QString fullpath);
  // Makes the tile step places from the clip's tile current and selected,
  // as a click does; false when the clip is not listed or the list ends
  // there (the viewer's previous/next keys).
  bool slotStepClip(CClipDataNotifier* clip, int step);
  // Make or verify the MD5 file of every selected clip on a worker thread
  // behind a progress window; the clips that failed are listed at the end.
  // Nothing starts while a job runs.
  void slotGenerateMd5();
  void slotCheckMd5();
  // A verification's outcome: writes the clip's result file and, when that
  // worked, the state of the browser's clip of that path.
  void slotSaveCheckState(QString clipPath, bool md5, bool match);
  // The PDF and CSV catalogues of the tree's selected folder and the folders
  // below it; the end of a run deletes its thread and progress frame and,
  // for a run that could not write its file, shows an error box.
  void slotTreeMenuGenCatalog();
  void slotTreeMenuGenCatalogCSV();
  void slotGenPdfComplete(int nExitCode);

 private slots:
  void slotFolderChanged(const QModelIndex& current);
  void slotFolderExpanded(const QModelIndex& index);
  void slotClipSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void slotChecksumGenerated(QString clipPath, bool md5);
  void slotChecksumJobFinished(bool cancelled);
  void slotBinChanged(const QModelIndex& current);
  void slotClipReady(CClipDataNotifier* clip, QUuid operateId);
  void slotThumReady(CClipDataNotifier* clip, QUuid operateId);
  void slotBinClipsAdded(QString binFolder, QStringList paths);
  void slotBinRemoved(QString binFolder);
  void slotBinRenamed(QString oldFolder, QString newFolder);
  void slotRemoveFromBin();

 protected:
  // The least size that keeps a whole tile and readable folder names:
  // the tree's and the list's least widths side by side, and as tall as
  // the list beside its metadata (the arrangement a short browser takes).
  QSize minimumSizeHint() const override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The metadata table under the clip list where the browser is tall
  // enough for both at their least heights, else beside it.
  void arrangeListAndTable();
  QStandardItem* makeFolderItem(const QString& path) const;
  // Lists a node's sub-folders when it holds only its stand-in.
  void populate(QStandardItem* item);
  // Lists a node's sub-folders as they are now (at each expansion): new
  // folders are added, gone ones leave (unless the current folder is one of
  // them or inside one), listed ones keep their items and what is open.
  void relistFolders(QStandardItem* item);
  QStandardItem* findFolderItem(const QString& path);
  // Clears the current clip, forgets the shown list and empties the model.
  void leaveFolder();
  void emptyModel();
  void selectTrackedClip();
  void startChecksumJob(int mode);
  QList<CClipDataNotifier*> clipsOfPath(const QString& path) const;
  QString catalogFolder() const;
  std::unique_ptr<CClipDataNotifier> findCatalogClip(const QString& folder) const;
  void startCatalog(int mode, const QString& folder, const struct catalogConfig& config);
  void setUpBins();
  void showBin(const QModelIndex& bin);
  // Forgets the shown bin and its outstanding requests.
  void leaveBin();
  void requestBinClips(const QStringList& paths);

  QPointer<CEngine> m_engine;
  QSplitter* m_splitter;
  QSplitter* m_listAndTable = nullptr;
  QWidget* m_treeColumn = nullptr;
  QTreeView* m_tree;
  CFolderTreeModel* m_folderModel;
  CClipListView* m_view;
  CClipModel* m_model;
  QToolButton* m_modeButton;
  MetadataTableView* m_metadataTable = nullptr;
  QPointer<CClipListNotifier> m_list;  // the shown folder's list (the engine owns it)
  QString m_currentFolder;
  // While selectFolder opens the branches down to a folder, which
  // findFolderItem has just listed: an expansion there lists nothing again.
  bool m_openingBranch = false;
  QString m_trackPath;
  QAction* m_actGenerateMd5;
  QAction* m_actCheckMd5;
  QAction* m_actGenerateM01;
  QAction* m_actCheckMoire;
  QAction* m_actGenerateSum = nullptr;
  QAction* m_actCheckSum = nullptr;
  std::unique_ptr<ShowProgressThread> m_checksumJob;
  std::unique_ptr<CCustomModalDialog> m_progressFrame;
  ProgressDlg* m_progressDlg = nullptr;  // owned by m_progressFrame
  QList<errorInfoList> m_saveErrors;     // result files that could not be written
  // The running checksum job's mode and, for a check, its verdicts so far.
  int m_checksumMode = -1;
  int m_checksMatched = 0;
  int m_checksMismatched = 0;
  QString m_catalogPath;  // the file the running catalogue writes
  // Catalogue commands.
  QAction* m_actGenCatalog = nullptr;
  QAction* m_actGenCatalogCsv = nullptr;
  std::unique_ptr<GenPdfThread> m_genPdfThread;
  std::unique_ptr<CCustomModalDialog> m_catalogFrame;
  // Bins.
  QTreeCtrlEx* m_binTree = nullptr;
  QPersistentModelIndex m_shownBin;  // the bin item whose clips the list shows
  QString m_shownBinFolder;
  QUuid m_binOperateId;  // of the shown bin's requests (null without one)
  QAction* m_actRemoveFromBin = nullptr;
};
