// The EDL window: the playlist tree, the event table of the current
// playlist with the storyboard under it and the text of the EDL file the
// playlist came from; EDL import and export; the window's settings.
// The table: one row per event of the current playlist, filled, moved and
// removed by the playlist manager's signals; event numbers and record
// timecodes; sorting; clips dropped on the table linked to events by reel,
// by hand or through the reel-link dialog; and the queries export asks of
// the table.
#pragma once

#include "CommonUi/errorinfolist.h"
#include "CommonUi/ccustomwidget.h"
#include "Engine/Playlist/playlist.h"

#include <fendrel/Timecode.h>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CClipDataNotifier;
class CEngine;
class CustomButton;
class EDLTableItem;
class PlaylistManager;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QAbstractScrollArea;
class QTreeWidget;
class QTableWidget;
class QTableWidgetItem;
class QTextEdit;
class WindowConfig;
struct DropCondition;
Q_MOC_INCLUDE("Engine/Playlist/playlistmanager.h")

// Nominal rate of an event's frame mode for the speed and transition
// arithmetic of the table; 0 for a mode the table does not list.
int edlNominalRate(std::int32_t frameMode);

// One reel of the reel-link dialog: its entries, its name and whether the
// first entry (the existing links) starts selected.
struct ReelLinkGroup {
  QStringList entries;
  QString reelName;
  bool preselectFirst = false;
};

class CEDLImport : public CCustomWidget {
  Q_OBJECT

 public:
  static constexpr int kColumnCount = 12;
  enum Column {
    ColCheck = 0,
    ColLinkedName = 1,
    ColNumber = 2,
    ColReel = 3,
    ColTrack = 4,
    ColEdit = 5,
    ColTransition = 6,
    ColSpeed = 7,
    ColSrcIn = 8,
    ColSrcOut = 9,
    ColRecIn = 10,
    ColRecOut = 11,
  };

  // What the table reaches in other parts of the program: the EDL clip
  // check and name match, the reel-link dialog, the clip browser and the
  // engine's current clip. Unset hooks refuse (no check passes, no clip
  // matches, the dialog reads as cancelled, the browser has no clips).
  struct LinkHooks {
    std::function<bool(CClipDataNotifier* clip, EDLTableItem* row, QList<errorInfoList>& errors, bool& raw,
                       bool& helvo)>
        checkClipForEvent;
    std::function<bool(CClipDataNotifier* clip, const QString& name)> clipMatchesReel;
    // Runs the dialog modally; true when accepted, choices then holds one
    // index per group (-1: none).
    std::function<bool(QWidget* parent, const QList<ReelLinkGroup>& groups, QList<int>& choices)> reelLinkDialog;
    std::function<QList<CClipDataNotifier*>()> allClips;
    std::function<QList<CClipDataNotifier*>(const QStringList& paths)> clipsByPaths;
    std::function<CClipDataNotifier*()> currentClip;
    std::function<void(int scope)> clearCurrentClip;
  };

  // What the window reaches in the playlist tree that sits in its left
  // pane: a new playlist of that name (its id back, empty when none was
  // made) and playing the current playlist. Unset hooks do nothing.
  struct TreeHooks {
    std::function<QString(const QString& name)> addPlaylist;
    std::function<void()> play;
  };

  // The file dialogs of Import and Export: Qt's own, or, when a hook is set
  // (tests), the hook, which sees the same caption, folder and filter and
  // answers with a path (empty: cancelled).
  struct FileDialogRequest {
    bool save = false;
    QWidget* parent = nullptr;
    QString caption;
    QString folder;
    QString filter;
  };
  using FileDialogHook = std::function<QString(const FileDialogRequest&)>;
  static void setFileDialogHook(FileDialogHook hook);

  // The most the text pane reads of an EDL file.
  static constexpr qint64 kMaxTextBytes = 4 * 1024 * 1024;
  // The panel id the main window gives the EDL window.
  static constexpr int kPanelId = 7;

  explicit CEDLImport(QWidget* parent = nullptr);
  ~CEDLImport() override;
  CEDLImport(const CEDLImport&) = delete;
  CEDLImport& operator=(const CEDLImport&) = delete;

  void setLinkHooks(LinkHooks hooks) { m_hooks = std::move(hooks); }
  // The hooks now: the window starts with the clip checks and the reel-link
  // dialog set.
  const LinkHooks& linkHooks() const { return m_hooks; }
  void setTreeHooks(TreeHooks hooks) { m_treeHooks = std::move(hooks); }
  // The engine facade that imports and exports EDL files and clears the
  // current clip (not owned; null: import and export fail).
  void setEngine(CEngine* engine);
  // The manager whose storyboard tiles follow the names (not owned).
  void setPlaylistManager(PlaylistManager* manager);
  // The playlist tree of the left pane and the storyboard view of the
  // storyboard pane (the window makes both; a second one is refused): the
  // window takes them as children and sets them up as its form has them.
  void setPlaylistTree(QTreeWidget* tree);
  void setGraphView(QAbstractScrollArea* view);
  QTreeWidget* playlistTree() const { return m_playlistTree; }

  // Window settings the table reads. Both rename every row (and refresh
  // its storyboard tile).
  void setUseClipName(bool use);
  bool useClipName() const { return m_useClipName; }
  // 0, 1, 2: names cut to 8, 16, 32; event numbers of 6 digits under 2.
  void setEdlNameFormat(int format);
  int edlNameFormat() const { return m_edlNameFormat; }
  void setManualLink(bool on);
  bool manualLink() const { return m_manualLink; }

  // Import of an EDL file under the FPS choice; the frame mode of the
  // current FPS entry (0 when none is current).
  void importEdlFile(QString path);
  corvel::FRAMEMODE selectedFrameMode() const;
  // The text of the FPS entry of a frame mode, "--" for a mode not listed.
  static QString fpsText(std::uint32_t frameMode);
  QString currentEdlFile() const { return m_currentEdlFile; }
  QString lastImportFolder() const { return m_lastImportFolder; }
  QString lastExportFolder() const { return m_lastExportFolder; }
  // Reads at most kMaxTextBytes of a regular file as text; false when it
  // is not a regular file or does not open.
  static bool readEdlText(const QString& path, QString& text);
  // Whether the storyboard pane shows, stored as EDLImport/StoryboardStatus.
  void saveProperty(WindowConfig* config = nullptr);
  void loadProperty();

  // The form.
  QSplitter* splitter() const { return m_splitter; }
  QWidget* playlistTreePane() const { return m_treePane; }
  QPushButton* playButton() const { return m_btnEdlPlay; }
  QPushButton* exportButton() const { return m_btnExportEDL; }
  QComboBox* fpsCombo() const { return m_comboFPS; }
  CustomButton* importButton() const { return m_btnImportEDL; }
  CustomButton* showTextButton() const { return m_btnShowText; }
  CustomButton* showPlaylistButton() const { return m_btnShowPlaylist; }
  QCheckBox* manualLinkBox() const { return m_comManualLink; }
  QLabel* fpsLabel() const { return m_labFPS; }
  QWidget* settingWidget() const { return m_wiSetting; }
  QWidget* storyboardPane() const { return m_playlistWidget; }
  QAbstractScrollArea* graphView() const { return m_pGraphView; }
  QWidget* textPane() const { return m_textWidget; }
  QTextEdit* textEdit() const { return m_textEdit; }

  QTableWidget* table() const { return m_tableEDL; }
  QLineEdit* handleField() const { return m_lineEditHandle; }
  QMenu* contextMenu() const { return m_menu; }
  QAction* openInBrowserAction() const { return m_actionOpenInBrowser; }
  // The clip path the context menu's action opens.
  QString contextClipPath() const { return m_contextClipPath; }
  const QList<EDLTableItem*>& rows() const { return m_rows; }
  int freeRowCount() const { return static_cast<int>(m_freeRows.size()); }
  int usedRowCount() const { return static_cast<int>(m_usedRows.size()); }

  int indexOfClip(CClipDataNotifier* clip) const;
  QString reelOfClip(CClipDataNotifier* clip) const;
  void getCheckedClips(QList<CClipDataNotifier*>& out);
  void sortByColumn(int column, Qt::SortOrder order);
  void recycleRow(EDLTableItem* row);
  void linkDroppedClips(QList<CClipDataNotifier*> clips);
  // The sort state goes back to "no column sorted" (a new EDL was loaded).
  void resetSortState() { m_lastSortColumn = -1; }

  QString eventNumberText(int position) const;
  int nameLength() const;

 signals:
  void sigCheckboxClicked(bool checked);
  void sigTrackEdlFile(QString fullpath);
  void sigShowViewer();
  void sigAddUnlinkClips(QList<PlaylistItem> items, corvel::FRAMEMODE mode, QString strRecIn,
                         QString strOrgEdlFileName);
  void sigGetDropCondition(DropCondition& condition);
  void sigSetDropCondition(DropCondition condition);
  void sigDoubleClickItem(int idx);
  void sigHandle(int iHandle);
  void sigSortPlaylistItem(QList<int> sortIndexs);
  void sigDropDown(QString strClipPath);
  // Connected directly: the current playlist's record start.
  QString sigGetRecIn();
  // Connected directly: the next unclaimed unlinked item of that name, -1.
  int sigGetUnlinkClipIndex(QString strReelName);
  void sigUpdatePlaylistItems(QList<int> vecIndex, QStringList strPaths);

 public slots:
  void slotBtnFilePathClicked();
  void slotBtnExportEDLClicked();
  void slotEdlSettingChanged();
  void slotSetOrgEdlFileName(QString strOrgEdlFileName);
  void slotSetFPSText(corvel::FRAMEMODE frameMode);
  void slotCanPlay(bool bCan);
  void slotPlayBtnUncheck(bool bUnchecked);
  void slotShowText();
  void slotShowPlaylist();
  void slotHandleValChanged(QString text);
  void slotItemDoubleClicked(QTableWidgetItem* item);
  void slotcellClicked(int row, int column);
  void slotCheckBoxClicked(bool checked);
  void slotMenuClicked(bool checked);
  void slotInit(int iMaxCount);
  void slotUpdateEdlRowCount(int iIdx, int iCount);
  void slotRemoveEdlItem(int index);
  void slotMoveEdlItem(int iFrom, int iTo, PlaylistItem item);
  void slotClearEdlItem();
  void slotUpdateEdlItem(int index, EdlItemData data, PlaylistItem* pPlaylistItem);
  void slotUpdateEdlItem(int index, CClipDataNotifier* pData, PlaylistItem* pPlaylistItem);
  void slotUpdateEdlItemAllData(int index, CClipDataNotifier* pData, PlaylistItem* pPlaylistItem);
  void slotUpdateEdlTc(int index, CClipDataNotifier* pData);
  void slotUpdateEdlTc();
  void slotUpdateEdlPlaylistItem(int index, PlaylistItem* pPlaylistItem);
  void slotUpdateEdlMarkIn(corvel::CTimecode ctIn);
  void slotUpdateEdlMarkOut(corvel::CTimecode ctOut);
  void slotUpdateEdlNum(int iStartIndex);
  void slotUpdateEdlRecTc(int iStartIndex);
  void slotHeaderClikced(int nIndex);
  void slotDropDown(QString strClipPath);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The form around the table (the window's own part).
  void buildWindow();
  void showEdlText(const QString& text);
  void refreshStoryboardItem(int index, EDLTableItem* row);
  EDLTableItem* takeFreeRow();
  void insertRows(int index, int count);
  void removeRow(int index);
  void putCells(int tableRow, EDLTableItem* row);
  // Record-timecode bookkeeping: what each row's record texts were last
  // computed from. A pass stops at a row whose inputs are unchanged while
  // every row is up to date, since the rest of the chain is then unchanged.
  void markRecStale(EDLTableItem* row);
  void forgetRec(EDLTableItem* row);
  void setLinkedColour(EDLTableItem* row);
  int rowOfSender() const;
  void slotCellChanged(QTableWidgetItem* item);
  bool checkClip(CClipDataNotifier* clip, EDLTableItem* row, QList<errorInfoList>& errors, bool& raw, bool& helvo);
  int unlinkIndex(const EDLTableItem* row);
  void releaseIfCurrent(CClipDataNotifier* clip);
  QString rowName(const EDLTableItem* row) const;

  QTableWidget* m_tableEDL = nullptr;
  QLineEdit* m_lineEditHandle = nullptr;
  QSplitter* m_splitter = nullptr;
  QWidget* m_treePane = nullptr;
  QPushButton* m_btnEdlPlay = nullptr;
  QPushButton* m_btnExportEDL = nullptr;
  QComboBox* m_comboFPS = nullptr;
  CustomButton* m_btnImportEDL = nullptr;
  CustomButton* m_btnShowText = nullptr;
  CustomButton* m_btnShowPlaylist = nullptr;
  QCheckBox* m_comManualLink = nullptr;
  QLabel* m_labFPS = nullptr;
  QWidget* m_wiSetting = nullptr;
  QWidget* m_playlistWidget = nullptr;
  QAbstractScrollArea* m_pGraphView = nullptr;
  QTreeWidget* m_playlistTree = nullptr;
  QWidget* m_textWidget = nullptr;
  QTextEdit* m_textEdit = nullptr;
  TreeHooks m_treeHooks;
  QPointer<CEngine> m_engine;
  QPointer<PlaylistManager> m_playlistManager;
  QString m_currentEdlFile;
  QString m_lastImportFolder;
  QString m_lastExportFolder;
  QMenu* m_menu = nullptr;
  QAction* m_actionOpenInBrowser = nullptr;
  QString m_contextClipPath;
  LinkHooks m_hooks;
  bool m_useClipName = false;
  int m_edlNameFormat = 0;
  bool m_manualLink = false;
  bool m_fillingRows = false;  // cell 0 changes made by the table itself

  std::vector<std::unique_ptr<EDLTableItem>> m_ownedRows;  // every row object
  QList<EDLTableItem*> m_rows;                             // table order
  std::vector<EDLTableItem*> m_usedRows;
  std::deque<EDLTableItem*> m_freeRows;  // reused front first

  QMap<int, int> m_sortDirection;  // column -> 0 ascending, 1 descending
  int m_lastSortColumn = -1;

  struct RecInputs {
    QString recIn;
    std::int32_t frameMode = 0;
    std::wstring srcIn;
    std::wstring srcOut;
    QString speed;
    QString transitionIn;   // the row's own transition
    QString transitionOut;  // the next row's
    bool operator==(const RecInputs&) const = default;
  };
  struct RecMemo {
    bool current = false;
    RecInputs inputs;
  };
  std::unordered_map<const EDLTableItem*, RecMemo> m_recMemo;
  int m_staleRecRows = 0;  // rows in the table whose memo is not current
};
