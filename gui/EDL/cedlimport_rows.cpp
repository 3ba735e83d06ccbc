// The EDL table's rows: filled from the playlist manager's items, event
// numbers and record timecodes.
#include "EDL/cedlimport.h"
#include "EDL/edltableitem.h"
#include "Engine/cclipdatanotifier.h"

#include <QCheckBox>
#include <QScopedValueRollback>
#include <QTableWidget>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace {

void setCellText(EDLTableItem* row, int column, const QString& text) {
  if (QTableWidgetItem* cell = row->cell(column)) cell->setText(text);
}

QString cellText(const EDLTableItem* row, int column) {
  const QTableWidgetItem* cell = row->cell(column);
  return cell != nullptr ? cell->text() : QString();
}

corvel::CTimecode timecodeOf(const std::wstring& text, corvel::FRAMEMODE mode) {
  corvel::CTimecode tc(0, mode);
  readEdlTime(tc, QString::fromStdWString(text));
  return tc;
}

// A speed text as the engine's EDL reader reads it (plain decimal notation,
// nearest float); nothing for any other text.
std::optional<float> speedOf(const QString& text) {
  const QByteArray ascii = text.trimmed().toLatin1();
  std::string_view v(ascii.constData(), static_cast<std::size_t>(ascii.size()));
  const bool negative = !v.empty() && v.front() == '-';
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) v.remove_prefix(1);
  if (v.empty() || v.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  float value = 0.0F;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

// Half a transition text's frames, the share of each side of the cut the
// engine's reader makes of it; 0 for an empty or unreadable text.
std::int64_t halfTransition(const QString& text) {
  bool ok = false;
  const int frames = text.trimmed().toInt(&ok);
  return ok ? frames / 2 : 0;
}

// Record frames of an event whose source runs sourceFrames at the speed,
// between the transition into it and the one out of it. The engine's EDL
// reader made the source points from the list's record times: at a speed
// s the record part r took trunc(r * |s| / rate) source frames (in single
// precision), each transition moved the cut by half its duration on the
// record and by that half, scaled the same way, on the source. This is its
// inverse: the shortest record part whose source frames reach the event's,
// so that an event read from a list is written back with its own record
// times. (Below the nominal rate several record lengths take the same
// source frames; the shortest stands for them.)
std::int64_t recordFramesOf(std::int64_t sourceFrames, const QString& speedText, int rate,
                            const QString& transitionIn, const QString& transitionOut) {
  const std::optional<float> speed = speedOf(speedText);
  if (!speed || *speed == 0.0F || rate <= 0) return sourceFrames;
  const float s = std::fabs(*speed);
  const auto a = static_cast<float>(rate);
  const auto scaled = [s, a](std::int64_t frames) {
    return static_cast<std::int64_t>(std::trunc(static_cast<float>(frames) * s / a));
  };
  const std::int64_t out = halfTransition(transitionOut);
  const std::int64_t in = halfTransition(transitionIn);
  const std::int64_t target = sourceFrames - scaled(out) + scaled(in);
  if (target <= 0) return out - in;
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
  auto r = static_cast<std::int64_t>(std::clamp(std::floor(static_cast<double>(target) * rate / s), 0.0,
                                                static_cast<double>(kMost)));
  // The estimate lies a frame or two off at most; the steps are bounded all the same.
  for (int step = 0; step < 64 && r > 0 && scaled(r - 1) >= target; ++step) --r;
  for (int step = 0; step < 64 && r < kMost && scaled(r) < target; ++step) ++r;
  return r + out - in;
}

}  // namespace

QString CEDLImport::eventNumberText(int position) const {
  return QStringLiteral("%1").arg(position + 1, m_edlNameFormat == 2 ? 6 : 3, 10, QLatin1Char('0'));
}

int CEDLImport::nameLength() const {
  switch (m_edlNameFormat) {
    case 1: return 16;
    case 2: return 32;
    default: return 8;
  }
}

void CEDLImport::slotInit(int iMaxCount) {
  for (int i = 0; i < iMaxCount; ++i) {
    m_ownedRows.push_back(std::make_unique<EDLTableItem>(kColumnCount));
    m_freeRows.push_back(m_ownedRows.back().get());
  }
}

void CEDLImport::slotUpdateEdlRowCount(int iIdx, int iCount) {
  if (iCount <= 0) return;
  const int at = qBound(0, iIdx, static_cast<int>(m_rows.size()));
  insertRows(at, iCount);
  slotUpdateEdlNum(at + iCount);
}

void CEDLImport::slotRemoveEdlItem(int index) {
  if (index < 0 || index >= m_rows.size()) return;
  removeRow(index);
  slotUpdateEdlNum(index);
  slotUpdateEdlRecTc(index);
}

void CEDLImport::slotMoveEdlItem(int iFrom, int iTo, PlaylistItem item) {
  const int count = static_cast<int>(m_rows.size());
  if (iFrom < 0 || iFrom >= count || iTo < 0 || iTo >= count) return;
  // The manager moved the item record itself: the moved row keeps it.
  PlaylistItem* record = m_rows[iFrom]->playlistItem;
  slotRemoveEdlItem(iFrom);
  slotUpdateEdlRowCount(iTo, 1);
  if (item.clip != nullptr) {
    // The row object is another one now: the source points come with the item.
    m_rows[iTo]->srcIn = (item.inText.isEmpty() ? item.edlData.srcIn : item.inText).toStdWString();
    m_rows[iTo]->srcOut = (item.outText.isEmpty() ? item.edlData.srcOut : item.outText).toStdWString();
    slotUpdateEdlItem(iTo, item.clip, record);
    slotUpdateEdlTc(iTo, item.clip);
  } else {
    slotUpdateEdlItem(iTo, item.edlData, record);
  }
}

void CEDLImport::slotClearEdlItem() {
  if (m_hooks.clearCurrentClip) m_hooks.clearCurrentClip(1);
  for (int r = static_cast<int>(m_rows.size()) - 1; r >= 0; --r) removeRow(r);
}

void CEDLImport::slotUpdateEdlItem(int index, EdlItemData data, PlaylistItem* pPlaylistItem) {
  if (index < 0 || index >= m_rows.size()) return;
  EDLTableItem* row = m_rows[index];
  {
    QScopedValueRollback<bool> filling(m_fillingRows, true);
    row->playlistItem = pPlaylistItem;
    row->clipName = data.fileName;
    row->reelText = data.reelName;
    row->linkedClip = nullptr;
    setCellText(row, ColLinkedName, tr("Not Linked"));
    if (QTableWidgetItem* cell = row->cell(ColLinkedName)) {
      cell->setForeground(QBrush(QColor(155, 155, 155), Qt::SolidPattern));
    }
    setCellText(row, ColNumber, eventNumberText(index));
    setCellText(row, ColReel, m_useClipName ? data.fileName : data.reelName);
    setCellText(row, ColTrack, data.track);
    setCellText(row, ColEdit, data.edit);
    setCellText(row, ColTransition, data.transition);
    setCellText(row, ColSpeed, data.speed);
    setCellText(row, ColSrcIn, data.srcIn);
    setCellText(row, ColSrcOut, data.srcOut);
    row->frameMode = data.frameMode;
    row->srcIn = data.srcIn.toStdWString();
    row->srcOut = data.srcOut.toStdWString();
    if (QTableWidgetItem* cell0 = row->cell(ColCheck)) {
      cell0->setFlags(Qt::ItemIsUserCheckable);
      cell0->setCheckState(Qt::Unchecked);
    }
    row->checkBox()->setEnabled(false);
    row->checkBox()->setChecked(false);
  }
  slotUpdateEdlRecTc(index);
}

void CEDLImport::slotUpdateEdlItem(int index, CClipDataNotifier* pData, PlaylistItem* pPlaylistItem) {
  if (pData == nullptr || index < 0 || index >= m_rows.size()) return;
  EDLTableItem* row = m_rows[index];
  QScopedValueRollback<bool> filling(m_fillingRows, true);
  row->playlistItem = pPlaylistItem;
  setCellText(row, ColNumber, eventNumberText(index));
  const QString fileName = pData->fileName();
  const EdlItemData edl = pPlaylistItem != nullptr ? pPlaylistItem->edlData : EdlItemData();
  const QString shortName = edl.reelName.isEmpty() ? fileName.left(nameLength()) : edl.reelName;
  row->clipName = fileName;
  setCellText(row, ColReel, m_useClipName ? fileName : shortName);
  row->reelText = shortName;
  if (edl.reelName.isEmpty()) {
    setCellText(row, ColTrack, QStringLiteral("V"));
    setCellText(row, ColEdit, QStringLiteral("C"));
    setCellText(row, ColTransition, QString());
    setCellText(row, ColSpeed, QString());
  } else {
    setCellText(row, ColTrack, edl.track);
    setCellText(row, ColEdit, edl.edit);
    setCellText(row, ColTransition, edl.transition);
    setCellText(row, ColSpeed, edl.speed);
  }
  row->linkedClip = pData;
  markRecStale(row);  // the item, and with it the speed, may be another one
  connect(pData, &CClipDataNotifier::sigUpdateEdlMarkIn, this, &CEDLImport::slotUpdateEdlMarkIn,
          Qt::UniqueConnection);
  connect(pData, &CClipDataNotifier::sigUpdateEdlMarkOut, this, &CEDLImport::slotUpdateEdlMarkOut,
          Qt::UniqueConnection);
  if (QTableWidgetItem* cell0 = row->cell(ColCheck)) {
    cell0->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    cell0->setCheckState(Qt::Checked);
  }
  row->checkBox()->setEnabled(true);
  row->checkBox()->setChecked(true);
}

void CEDLImport::slotUpdateEdlItemAllData(int index, CClipDataNotifier* pData, PlaylistItem* pPlaylistItem) {
  slotUpdateEdlItem(index, pData, pPlaylistItem);
  if (pData != nullptr) slotUpdateEdlTc(index, pData);
}

void CEDLImport::slotUpdateEdlTc(int index, CClipDataNotifier* pData) {
  if (pData == nullptr || index < 0 || index >= m_rows.size()) return;
  EDLTableItem* row = m_rows[index];
  {
    QScopedValueRollback<bool> filling(m_fillingRows, true);
    row->frameMode =
        static_cast<std::int32_t>(pData->getInTimecode(pData->timecodeSource(), true).GetFrameMode());
    // A clip put into the playlist directly has no EDL event: its source
    // points are the item's edit points.
    if (row->linkedClip != nullptr && row->srcIn.empty() && row->srcOut.empty() && row->playlistItem != nullptr) {
      row->srcIn = row->playlistItem->inText.toStdWString();
      row->srcOut = row->playlistItem->outText.toStdWString();
    }
    setCellText(row, ColSrcIn, QString::fromStdWString(row->srcIn));
    setCellText(row, ColSrcOut, QString::fromStdWString(row->srcOut));
    if (row->linkedClip != nullptr) {
      row->linkedClip->setTimecodeSource(3);
      row->checkBox()->setChecked(true);
      row->checkBox()->setEnabled(true);
      setCellText(row, ColLinkedName, row->linkedClip->fileName());
    } else {
      row->checkBox()->setChecked(false);
      row->checkBox()->setEnabled(false);
    }
    setLinkedColour(row);
  }
  slotUpdateEdlRecTc(index);
}

int CEDLImport::rowOfSender() const {
  const auto* clip = qobject_cast<CClipDataNotifier*>(sender());
  if (clip == nullptr) return -1;
  for (int i = 0; i < m_rows.size(); ++i) {
    if (m_rows[i]->linkedClip == clip) return i;
  }
  return -1;
}

void CEDLImport::slotUpdateEdlTc() {
  const int index = rowOfSender();
  if (index < 0) return;
  slotUpdateEdlTc(index, m_rows[index]->linkedClip);
}

void CEDLImport::slotUpdateEdlPlaylistItem(int index, PlaylistItem* pPlaylistItem) {
  if (index < 0 || index >= m_rows.size()) return;
  m_rows[index]->playlistItem = pPlaylistItem;
  markRecStale(m_rows[index]);
}

void CEDLImport::slotUpdateEdlMarkIn(corvel::CTimecode ctIn) {
  const int index = rowOfSender();
  if (index < 0) return;
  EDLTableItem* row = m_rows[index];
  row->srcIn = ctIn.GetString(true, false);
  setCellText(row, ColSrcIn, QString::fromStdWString(row->srcIn));
  slotUpdateEdlRecTc(index);
}

void CEDLImport::slotUpdateEdlMarkOut(corvel::CTimecode ctOut) {
  const int index = rowOfSender();
  if (index < 0) return;
  EDLTableItem* row = m_rows[index];
  // The mark out is the last frame shown; the EDL's source out the first
  // frame after it.
  ctOut.Offset(1);
  row->srcOut = ctOut.GetString(true, false);
  setCellText(row, ColSrcOut, QString::fromStdWString(row->srcOut));
  slotUpdateEdlRecTc(index);
}

void CEDLImport::slotUpdateEdlNum(int iStartIndex) {
  if (iStartIndex < 0) return;
  for (int r = iStartIndex; r < m_rows.size(); ++r) setCellText(m_rows[r], ColNumber, eventNumberText(r));
}

void CEDLImport::slotUpdateEdlRecTc(int iStartIndex) {
  if (iStartIndex < 0 || iStartIndex >= m_rows.size()) return;
  // The row before ends half of this row's transition later: it is worked
  // out again too.
  if (iStartIndex > 0) --iStartIndex;
  QString recInText = emit sigGetRecIn();
  const auto edlOf = [](const EDLTableItem* row) {
    return row->playlistItem != nullptr ? row->playlistItem->edlData : EdlItemData();
  };
  for (int r = iStartIndex; r < m_rows.size(); ++r) {
    EDLTableItem* row = m_rows[r];
    if (r > 0) recInText = cellText(m_rows[r - 1], ColRecOut);
    if (row->frameMode == 0) {
      markRecStale(row);
      break;
    }
    const EdlItemData edl = edlOf(row);
    RecInputs inputs{recInText, row->frameMode, row->srcIn, row->srcOut, edl.speed, edl.transition,
                     r + 1 < m_rows.size() ? edlOf(m_rows[r + 1]).transition : QString()};
    RecMemo& memo = m_recMemo[row];
    // Nothing this row is computed from changed and every row is up to
    // date: the texts from here on stay as they are.
    if (r > iStartIndex && m_staleRecRows == 0 && memo.current && memo.inputs == inputs) break;

    const auto mode = static_cast<corvel::FRAMEMODE>(static_cast<std::uint32_t>(row->frameMode));
    const corvel::CTimecode recordIn = timecodeOf(recInText.toStdWString(), mode);
    const corvel::CTimecode srcIn = timecodeOf(row->srcIn, mode);
    const corvel::CTimecode srcOut = timecodeOf(row->srcOut, mode);
    const std::int64_t length = (srcOut - srcIn).GetFrame();
    // One rate table for speed arithmetic; modes it does not list count 24.
    const int listed = edlNominalRate(row->frameMode);
    const std::int64_t recordLength =
        recordFramesOf(length, inputs.speed, listed != 0 ? listed : 24, inputs.transitionIn, inputs.transitionOut);
    corvel::CTimecode recordOut = recordIn;
    recordOut.Offset(static_cast<std::int32_t>(std::clamp<std::int64_t>(
        recordLength, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
    if (row->playlistItem != nullptr) {
      row->playlistItem->recordIn = recordIn;
      row->playlistItem->recordOut = recordOut;
    }
    setCellText(row, ColRecIn, recInText);
    setCellText(row, ColRecOut, QString::fromStdWString(recordOut.GetString(true, false)));
    if (!memo.current) {
      memo.current = true;
      --m_staleRecRows;
    }
    memo.inputs = std::move(inputs);
  }
}
