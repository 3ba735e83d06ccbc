// The EDL event table: the table widget, the row pool, sorting, drops onto
// the table, its context menu and the queries export asks of it.
#include "CommonUi/customcontrols.h"
#include "CommonUi/customstyle.h"
#include "CommonUi/signalcut.h"
#include "EDL/cedlimport.h"
#include "EDL/edltableitem.h"
#include "Engine/cclipdatanotifier.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTableWidget>

#include <algorithm>

namespace {

// Keeps m_rows and the table widget in step: entry r of the list holds the cells shown in table
// row r. Row objects circulate between a free and a used list, while the widget deletes their
// cells whenever a table row goes. Inserting and removing rows also adjust m_staleRecRows, the
// count by which slotUpdateEdlRecTc decides whether it may stop early. Inserting, removing and
// sorting raise m_fillingRows, so that slotCellChanged does not take them for clicks. Sorting
// rearranges m_rows first and then reports the old positions by signal, before the rows get new
// numbers.
const QString kClipMime = QStringLiteral("clip/text");

// The key of a row in column 0: not linked before linked, then unchecked
// before checked.
int checkKey(const EDLTableItem* row) {
  // The link weighs two so that it outranks the check mark: linked and unchecked gives 2, linked
  // and checked 3. An enabled box stands for a linked row, as slotUpdateEdlItem sets it.
  return (row->checkBox()->isEnabled() ? 2 : 0) + (row->checkBox()->isChecked() ? 1 : 0);
}

}  // namespace

// Rounds to whole frames per second: 23.976 counts as 24, and 29.97 as 30 with or without drop
// frame. For an unlisted mode the result is 0, and the callers put their own fallback in its
// place.
int edlNominalRate(std::int32_t frameMode) {
  switch (static_cast<std::uint32_t>(frameMode)) {
    case corvel::FRAMEMODE_23_976:
    case corvel::FRAMEMODE_24:
      return 24;
    case corvel::FRAMEMODE_25:
      return 25;
    case corvel::FRAMEMODE_29_97:
    case corvel::FRAMEMODE_29_97_DF:
    case corvel::FRAMEMODE_30:
    case corvel::FRAMEMODE_30_DF:
      return 30;
    case corvel::FRAMEMODE_47_952:
      return 48;
    case corvel::FRAMEMODE_50:
      return 50;
    case corvel::FRAMEMODE_59_94:
    case corvel::FRAMEMODE_59_94_DF:
      return 60;
    default:
      return 0;
  }
}

// The table and the menu action must exist before buildWindow runs, because it moves the one into
// its layout and connects the other.
CEDLImport::CEDLImport(QWidget* parent) : CCustomWidget(parent, kPanelId) {
  m_tableEDL = new QTableWidget(this);
  m_tableEDL->setObjectName(QStringLiteral("m_tableEDL"));
  m_tableEDL->setColumnCount(kColumnCount);
  m_tableEDL->setHorizontalHeaderLabels({QString(), tr("Linked File Name"), tr("No."), tr("Reel"), tr("Track"),
                                         tr("Edit"), tr("Transition"), tr("Speed"), tr("Src In"), tr("Src Out"),
                                         tr("Rec In"), tr("Rec Out")});
  m_tableEDL->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_tableEDL->setDragEnabled(false);
  m_tableEDL->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_tableEDL->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_tableEDL->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_tableEDL->setShowGrid(false);
  m_tableEDL->setCornerButtonEnabled(false);
  m_tableEDL->setAlternatingRowColors(true);
  m_tableEDL->setAcceptDrops(true);
  m_tableEDL->setFocusPolicy(Qt::StrongFocus);
  m_tableEDL->setMouseTracking(true);
  QHeaderView* header = m_tableEDL->horizontalHeader();
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setStretchLastSection(true);
  m_tableEDL->setColumnWidth(ColCheck, 30);
  keepHeaderTitlesWhole(header);
  QHeaderView* vertical = m_tableEDL->verticalHeader();
  vertical->setVisible(false);
  vertical->setMinimumSectionSize(20);
  vertical->setDefaultSectionSize(20);
  vertical->setHighlightSections(false);
  m_tableEDL->setStyleSheet(QStringLiteral("QTableWidget:item{padding-left:4px;}"));
  commonui::installCustomStyle(m_tableEDL);
  m_tableEDL->installEventFilter(this);
  // itemChanged also fires for changes made from code, which is why the filling code raises
  // m_fillingRows.
  connect(m_tableEDL, &QTableWidget::itemChanged, this, &CEDLImport::slotCellChanged);

  m_menu = new QMenu(this);
  m_actionOpenInBrowser = m_menu->addAction(tr("Open In Clip Browser"));

  // The rest of the form (the handle field among it) and its connections.
  buildWindow();

  // Queued, so slotDropDown starts only after dropEvent has returned and the drag is over.
  connect(this, &CEDLImport::sigDropDown, this, &CEDLImport::slotDropDown, Qt::QueuedConnection);
}

// The child widgets are still alive here, since QWidget's destructor deletes them later; saving
// the setting and emptying the table both depend on that.
CEDLImport::~CEDLImport() {
  // Whether the storyboard pane shows, for the next start.
  saveProperty();
  m_fillingRows = true;
  for (int r = m_tableEDL->rowCount() - 1; r >= 0; --r) m_tableEDL->removeRow(r);
  // The table has just deleted the cells, so each row must let go of its pointers before it is
  // destroyed itself.
  for (EDLTableItem* row : m_rows) row->releaseCells();
  m_rows.clear();
  m_recMemo.clear();
  // The row objects (m_ownedRows) go with the window; their check boxes
  // have no parent.
}

// ---- the row pool ----

EDLTableItem* CEDLImport::takeFreeRow() {
  if (!m_freeRows.empty()) {
    EDLTableItem* row = m_freeRows.front();
    m_freeRows.pop_front();
    return row;
  }
  // The pool grows on demand. Ownership stays in m_ownedRows and the other lists hold plain
  // pointers, which stay valid when it grows because the objects are allocated separately.
  m_ownedRows.push_back(std::make_unique<EDLTableItem>(kColumnCount));
  return m_ownedRows.back().get();
}

// Puts a row back for reuse. A row that is not in the used list is not queued, so the same object
// cannot enter the free list twice.
void CEDLImport::recycleRow(EDLTableItem* row) {
  if (row == nullptr) return;
  row->frameMode = 0;
  commonui::disconnectSignals(row->checkBox());
  // Search from the back: rows mostly leave in the reverse of their arrival.
  const auto it = std::find(m_usedRows.rbegin(), m_usedRows.rend(), row);
  if (it == m_usedRows.rend()) return;
  // A reverse iterator's base() is one element further on, so it is advanced first to make base()
  // name the row just found.
  m_usedRows.erase(std::next(it).base());
  m_freeRows.push_back(row);
}

// setItem hands each cell to the table, which deletes an item already in that place and refuses
// one it still owns. Sorting therefore takes all cells out before calling this.
void CEDLImport::putCells(int tableRow, EDLTableItem* row) {
  for (int c = 0; c < kColumnCount; ++c) m_tableEDL->setItem(tableRow, c, row->cell(c));
}

// Counts a row only on its change from current to stale, so repeated calls leave m_staleRecRows
// exact.
void CEDLImport::markRecStale(EDLTableItem* row) {
  RecMemo& memo = m_recMemo[row];
  if (memo.current) {
    memo.current = false;
    ++m_staleRecRows;
  }
}

void CEDLImport::forgetRec(EDLTableItem* row) {
  const auto it = m_recMemo.find(row);
  if (it == m_recMemo.end()) return;
  // A stale row leaves the count together with its entry; otherwise the count would never get back
  // to 0 and slotUpdateEdlRecTc could no longer stop early.
  if (!it->second.current) --m_staleRecRows;
  m_recMemo.erase(it);
}

// Inserts rows from index on, which the caller has brought into the range of m_rows. Each starts
// blank and stale, and its texts come later through slotUpdateEdlItem.
void CEDLImport::insertRows(int index, int count) {
  m_fillingRows = true;
  for (int k = 0; k < count; ++k) {
    const int at = index + k;
    m_tableEDL->insertRow(at);
    EDLTableItem* row = takeFreeRow();
    row->reset();
    m_recMemo[row] = RecMemo{};
    ++m_staleRecRows;
    m_usedRows.push_back(row);
    m_rows.insert(at, row);
    putCells(at, row);
  }
  m_fillingRows = false;
}

// Needs a valid index. The row's memo goes before the object is recycled, because the memo is
// keyed by the row's address and the next user of the object would inherit it.
void CEDLImport::removeRow(int index) {
  EDLTableItem* row = m_rows.takeAt(index);
  m_fillingRows = true;
  m_tableEDL->removeRow(index);  // deletes the row's cells
  m_fillingRows = false;
  row->releaseCells();
  forgetRec(row);
  recycleRow(row);
}

// Light grey for a linked row, darker for an unlinked one. It reads the check box, so the box must
// be enabled or disabled beforehand.
void CEDLImport::setLinkedColour(EDLTableItem* row) {
  QTableWidgetItem* cell = row->cell(ColLinkedName);
  if (cell == nullptr) return;
  const QColor colour = row->checkBox()->isEnabled() ? QColor(220, 220, 220) : QColor(155, 155, 155);
  cell->setForeground(QBrush(colour, Qt::SolidPattern));
}

// A click on the check mark of a linked row chooses or drops its clip.
void CEDLImport::slotCellChanged(QTableWidgetItem* item) {
  if (m_fillingRows || item == nullptr || !(item->flags() & Qt::ItemIsUserCheckable)) return;
  for (EDLTableItem* row : m_rows) {
    if (row->cell(ColCheck) != item) continue;
    if (row->checkBox()->isEnabled()) row->checkBox()->setChecked(item->checkState() == Qt::Checked);
    return;
  }
}

// ---- sorting ----

void CEDLImport::slotHeaderClikced(int nIndex) {
  QHeaderView* header = m_tableEDL->horizontalHeader();
  if (nIndex == ColNumber || nIndex == ColRecIn || nIndex == ColRecOut) {
    header->setSortIndicator(nIndex, Qt::AscendingOrder);
    return;
  }
  if (nIndex != m_lastSortColumn) {
    for (int c = 0; c < kColumnCount; ++c) m_sortDirection[c] = 0;
  }
  const int direction = m_sortDirection.value(nIndex, 0);
  const Qt::SortOrder order = direction == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
  sortByColumn(nIndex, order);
  header->setSortIndicator(nIndex, order);
  m_sortDirection[nIndex] = direction == 0 ? 1 : 0;
  m_lastSortColumn = nIndex;
}

void CEDLImport::sortByColumn(int column, Qt::SortOrder order) {
  if (m_rows.isEmpty() || column < 0 || column >= kColumnCount) return;
  // A row counts as selected when any of its cells is: cell 0 of an
  // unlinked row cannot be selected.
  for (EDLTableItem* row : m_rows) {
    row->selected = false;
    for (int c = 0; c < kColumnCount && !row->selected; ++c) {
      row->selected = row->cell(c) != nullptr && row->cell(c)->isSelected();
    }
  }
  QList<int> previousNumbers;
  previousNumbers.reserve(m_rows.size());
  QList<EDLTableItem*> sorted = m_rows;
  const bool ascending = order == Qt::AscendingOrder;
  // Texts compare as strings, so a speed of "100" comes before "24". Swapping the operands for
  // descending order, instead of reversing the result, keeps equal rows in their present order in
  // both directions.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const EDLTableItem* a, const EDLTableItem* b) {
    if (column == ColCheck) return ascending ? checkKey(a) < checkKey(b) : checkKey(b) < checkKey(a);
    const QString ka = a->cell(column) != nullptr ? a->cell(column)->text() : QString();
    const QString kb = b->cell(column) != nullptr ? b->cell(column)->text() : QString();
    return ascending ? ka < kb : kb < ka;
  });
  for (const EDLTableItem* row : sorted) {
    const QTableWidgetItem* number = row->cell(ColNumber);
    // The number cells still show the old order, so number minus one is the old index: if 003,
    // 001, 002 is the new order, the list is 2, 0, 1.
    previousNumbers.append((number != nullptr ? number->text().toInt() : 0) - 1);
  }

  // Every row moves whole: its cells go back into the table at the row's
  // new position, with its selection.
  m_fillingRows = true;
  const int count = static_cast<int>(m_rows.size());
  for (int r = 0; r < count; ++r) {
    for (int c = 0; c < kColumnCount; ++c) m_tableEDL->takeItem(r, c);
  }
  m_rows = sorted;
  m_tableEDL->clearSelection();
  for (int r = 0; r < count; ++r) {
    EDLTableItem* row = m_rows[r];
    putCells(r, row);
    setLinkedColour(row);
    if (row->selected) {
      // Selection belongs to the table, so it can be restored only once putCells has put the cells
      // back.
      for (int c = 0; c < kColumnCount; ++c) row->cell(c)->setSelected(true);
    }
  }
  m_fillingRows = false;

  // The record times come last, since each row starts where the row now above it ends.
  emit sigSortPlaylistItem(previousNumbers);
  slotUpdateEdlNum(0);
  slotUpdateEdlRecTc(0);
}

// ---- drops onto the table ----

void CEDLImport::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (mime == nullptr || !mime->hasFormat(kClipMime) || !mime->hasText()) return;
  // The drag's own position: the cursor is not where a synthetic or remote
  // drag is.
  const QPoint global = mapToGlobal(event->position().toPoint());
  const QRect area(m_tableEDL->mapToGlobal(QPoint(0, 0)),
                   m_tableEDL->mapToGlobal(QPoint(m_tableEDL->width() - 1, m_tableEDL->height() - 1)));
  if (!area.contains(global)) return;
  event->acceptProposedAction();
  // Must follow acceptProposedAction, which sets the drop action to the proposed one.
  event->setDropAction(Qt::LinkAction);
}

void CEDLImport::dropEvent(QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (mime == nullptr) return;
  const QString text = mime->text();
  event->acceptProposedAction();
  emit sigDropDown(text);
}

// ---- the context menu ----

bool CEDLImport::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_tableEDL || event->type() != QEvent::ContextMenu) return false;
  const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
  QPoint at = m_tableEDL->mapFromGlobal(menuEvent->globalPos());
  // itemAt expects viewport coordinates, and the viewport begins below the header. The vertical
  // header is hidden, so x needs no such shift.
  at.ry() -= m_tableEDL->horizontalHeader()->height();
  QTableWidgetItem* item = m_tableEDL->itemAt(at);
  if (item == nullptr || item->tableWidget() == nullptr || item->row() < 0) return false;
  const int r = item->row();
  if (r >= m_rows.size()) return false;
  EDLTableItem* row = m_rows[r];
  // Cleared first so that slotMenuClicked cannot send the path of an earlier row.
  m_contextClipPath.clear();
  if (row->checkBox()->isEnabled()) {
    m_actionOpenInBrowser->setEnabled(true);
    if (row->linkedClip != nullptr) m_contextClipPath = row->linkedClip->clipPath();
  } else {
    m_actionOpenInBrowser->setEnabled(false);
  }
  m_menu->popup(QCursor::pos());
  return false;
}

// ---- queries ----

int CEDLImport::indexOfClip(CClipDataNotifier* clip) const {
  for (int i = 0; i < m_rows.size(); ++i) {
    if (m_rows[i]->linkedClip == clip) return i;
  }
  return -1;
}

// Searches from the end, so a clip used by several rows gives the reel of the last one, whereas
// indexOfClip finds the first.
QString CEDLImport::reelOfClip(CClipDataNotifier* clip) const {
  for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0; --i) {
    if (m_rows[i]->linkedClip == clip) return m_rows[i]->reelText;
  }
  return QString();
}

// Lists the clips of checked, linked rows in table order and sets on each the handle and the extra
// source frames its transitions need. A clip used twice is listed twice and keeps the values of
// its later row.
void CEDLImport::getCheckedClips(QList<CClipDataNotifier*>& out) {
  out.clear();
  bool handleOk = false;
  int handle = m_lineEditHandle->text().toInt(&handleOk);
  if (!handleOk) handle = 0;
  int rate = 0;
  const int count = static_cast<int>(m_rows.size());
  for (int i = 0; i < count; ++i) {
    EDLTableItem* row = m_rows[i];
    if (!row->checkBox()->isChecked()) continue;
    CClipDataNotifier* clip = row->linkedClip;
    if (clip == nullptr) continue;
    clip->setEdlHandle(static_cast<std::uint32_t>(handle));
    // A row without a listed mode takes over the rate of the checked row before it; only while
    // there is none does the clip's own mode decide, and after that 24.
    if (const int r = edlNominalRate(row->frameMode); r != 0) {
      rate = r;
    } else if (rate == 0) {
      // No earlier checked row gave a rate: the clip's own timecode mode.
      const int own = edlNominalRate(static_cast<std::int32_t>(
          clip->getStartTimecode(clip->timecodeSource()).GetFrameMode()));
      rate = own != 0 ? own : 24;
    }
    const auto speedOf = [](const EDLTableItem* r) {
      return r->playlistItem != nullptr ? r->playlistItem->edlData.speed : QString();
    };
    const auto transitionOf = [](const EDLTableItem* r) {
      return r->playlistItem != nullptr ? r->playlistItem->edlData.transition : QString();
    };
    const QString speed = speedOf(row);
    const float s = speed.isEmpty() ? 0.0F : speed.toFloat();
    const float r = static_cast<float>(rate);
    int inExt = 0;
    int outExt = 0;
    // The next row's transition reaches past this row's end by half its length. At 25 fps,
    // transition 25 gives h = 12, and speed 50 makes that 12 * 50 / 25 = 24 source frames. With
    // negative speed the event ends at its source in, so the frames go there.
    if (i + 1 < count) {
      const QString next = transitionOf(m_rows[i + 1]);
      if (!next.isEmpty()) {
        const int h = next.toInt() / 2;
        if (speed.isEmpty()) {
          outExt = h;
        } else if (s > 0) {
          outExt = static_cast<int>(static_cast<float>(h) * s / r);
        } else {
          inExt = static_cast<int>(-s * static_cast<float>(h) / r);
        }
      }
    }
    // The mirror case at the start of the event. For a given speed the two blocks set different
    // variables, so neither overwrites the other.
    const QString own = transitionOf(row);
    if (!own.isEmpty()) {
      const int h = own.toInt() / 2;
      if (speed.isEmpty()) {
        inExt = h;
      } else if (s > 0) {
        inExt = static_cast<int>(static_cast<float>(h) * s / r);
      } else {
        outExt = static_cast<int>(-s * static_cast<float>(h) / r);
      }
    }
    // Negative lengths wrap and are read back as signed offsets.
    clip->setEdlInExtension(static_cast<std::uint32_t>(inExt));
    clip->setEdlOutExtension(static_cast<std::uint32_t>(outExt));
    out.append(clip);
  }
}
