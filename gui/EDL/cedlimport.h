// The EDL window's event table: one row per event of the current playlist,
// filled, moved and removed by the playlist manager's signals; event numbers
// and record timecodes; sorting; clips dropped on the table linked to events
// by reel, by hand or through the reel-link dialog; and the queries export
// asks of the table.
#pragma once

#include "ClipBrowser/errorinfolist.h"
#include "EDL/playlist.h"

#include <fendrel/Timecode.h>

#include <QList>
#include <QMap>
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
class EDLTableItem;
class QAction;
class QLineEdit;
class QMenu;
class QTableWidget;
class QTableWidgetItem;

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

class CEDLImport : public QWidget {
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

  explicit CEDLImport(QWidget* parent = nullptr);
  ~CEDLImport() override;
  CEDLImport(const CEDLImport&) = delete;
  CEDLImport& operator=(const CEDLImport&) = delete;

  void setLinkHooks(LinkHooks hooks) { m_hooks = std::move(hooks); }

  // Window settings the table reads.
  void setUseClipName(bool on) { m_useClipName = on; }
  bool useClipName() const { return m_useClipName; }
  // 0, 1, 2: names cut to 8, 16, 32; event numbers of 6 digits under 2.
  void setEdlNameFormat(int format) { m_edlNameFormat = format; }
  int edlNameFormat() const { return m_edlNameFormat; }
  void setManualLink(bool on) { m_manualLink = on; }
  bool manualLink() const { return m_manualLink; }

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
  void sigSortPlaylistItem(QList<int> sortIndexs);
  void sigDropDown(QString strClipPath);
  // Connected directly: the current playlist's record start.
  QString sigGetRecIn();
  // Connected directly: the next unclaimed unlinked item of that name, -1.
  int sigGetUnlinkClipIndex(QString strReelName);
  void sigUpdatePlaylistItems(QList<int> vecIndex, QStringList strPaths);

 public slots:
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
    bool operator==(const RecInputs&) const = default;
  };
  struct RecMemo {
    bool current = false;
    RecInputs inputs;
  };
  std::unordered_map<const EDLTableItem*, RecMemo> m_recMemo;
  int m_staleRecRows = 0;  // rows in the table whose memo is not current
};
