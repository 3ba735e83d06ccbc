// Clips dropped on the EDL table linked to its events: by reel or clip
// name, by hand ("Manual Link"), or through the reel-link dialog.
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "EDL/cedlimport.h"
#include "EDL/edltableitem.h"
#include "Engine/cclipdatanotifier.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QMap>
#include <QMetaMethod>
#include <QTableWidget>

#include <algorithm>

namespace {

// Turns clips dropped on the table into pairs of item index and clip path, sent in one
// sigUpdatePlaylistItems. slotDropDown resolves the dropped text to clips and applies the
// manual-link limits; linkDroppedClips then groups rows by their Reel cell and matches the clips
// to each group. A group with a clear answer is paired at once, while a doubtful one is set aside
// until one dialog can ask about them together. Every pair must first pass checkClip, which shares
// the error list and the raw and helvo flags across the whole drop.
struct ConflictGroup {
  ReelLinkGroup dialog;
  QList<CClipDataNotifier*> candidates;
  QList<EDLTableItem*> rows;
};

// A pair asked of the manager: item index and clip path.
struct Pairs {
  // Parallel lists: indexes[i] belongs to paths[i], so both grow only through append.
  QList<int> indexes;
  QStringList paths;
  void append(int index, const QString& path) {
    indexes.append(index);
    paths.append(path);
  }
};

}  // namespace

QString CEDLImport::rowName(const EDLTableItem* row) const { return m_useClipName ? row->clipName : row->reelText; }

bool CEDLImport::checkClip(CClipDataNotifier* clip, EDLTableItem* row, QList<errorInfoList>& errors, bool& raw,
                           bool& helvo) {
  return m_hooks.checkClipForEvent && m_hooks.checkClipForEvent(clip, row, errors, raw, helvo);
}

int CEDLImport::unlinkIndex(const EDLTableItem* row) {
  // Unanswered, the signal would read as item 0.
  if (!isSignalConnected(QMetaMethod::fromSignal(&CEDLImport::sigGetUnlinkClipIndex))) return -1;
  return emit sigGetUnlinkClipIndex(rowName(row));
}

// Runs before a linked row is given another clip, so the engine does not keep the outgoing clip as
// its current one. Without both hooks it does nothing.
void CEDLImport::releaseIfCurrent(CClipDataNotifier* clip) {
  if (m_hooks.currentClip && m_hooks.clearCurrentClip && clip != nullptr && m_hooks.currentClip() == clip) {
    m_hooks.clearCurrentClip(1);
  }
}

void CEDLImport::slotDropDown(QString strClipPath) {
  // Empty parts are dropped so that the path counts below hold: "a|b|" counts as two paths, not
  // three.
  QStringList paths = strClipPath.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  // A single dropped folder stands for all the clips the browser hook lists; the folder itself is
  // not read. Under manual link the expanded list still has to pass the one-clip limit below.
  if (paths.size() == 1 && QFileInfo(paths.front()).isDir()) {
    paths.clear();
    if (m_hooks.allClips) {
      for (CClipDataNotifier* clip : m_hooks.allClips()) {
        if (clip != nullptr) paths.append(clip->clipPath());
      }
    }
  }
  QList<CClipDataNotifier*> clips;
  if (m_hooks.clipsByPaths) clips = m_hooks.clipsByPaths(paths);
  const bool hasRows = !m_rows.isEmpty();
  if (m_manualLink && hasRows && paths.size() > 1) {
    CCustomMessageBox(this).critical(tr("Error"), tr("Manual link accepts one clip by a drag-and-drop."));
    return;
  }
  if (m_manualLink && hasRows && table()->selectedItems().isEmpty()) {
    CCustomMessageBox(this).critical(
        tr("Error"), tr("In case of manual link,at least one line in the EDL Import window should be highlighted in blue."));
    return;
  }
  if (!clips.isEmpty()) linkDroppedClips(clips);
}

void CEDLImport::linkDroppedClips(QList<CClipDataNotifier*> clips) {
  if (clips.isEmpty() || m_rows.isEmpty()) return;
  QList<errorInfoList> errors;
  bool raw = false;
  bool helvo = false;
  // The flags start from the items already in the playlist, so a dropped clip is weighed against
  // these as well as against the other dropped clips.
  for (const EDLTableItem* row : m_rows) {
    if (row->playlistItem == nullptr) continue;
    raw = raw || row->playlistItem->isRaw;
    helvo = helvo || row->playlistItem->isHelvo;
  }

  // Rows by the text of their "Reel" cell, in name order.
  QMap<QString, QList<EDLTableItem*>> groups;
  for (EDLTableItem* row : m_rows) {
    QTableWidgetItem* reel = row->cell(ColReel);
    if (reel == nullptr) continue;
    // Manual link narrows the work to selected rows, judged by the Reel cell alone.
    if (m_manualLink && !reel->isSelected()) continue;
    groups[reel->text()].append(row);
  }

  Pairs pairs;
  QList<ConflictGroup> conflicts;
  for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
    const QString& name = it.key();
    const QList<EDLTableItem*>& rows = it.value();
    QList<CClipDataNotifier*> candidates;
    for (CClipDataNotifier* clip : clips) {
      if (clip != nullptr && m_hooks.clipMatchesReel && m_hooks.clipMatchesReel(clip, name)) candidates.append(clip);
    }
    if (candidates.isEmpty()) continue;
    QStringList linked;
    for (const EDLTableItem* row : rows) {
      if (row->linkedClip != nullptr && !linked.contains(row->linkedClip->clipPath())) {
        linked.append(row->linkedClip->clipPath());
      }
    }

    // No question is needed when one clip matches and the rows are unlinked or linked to that clip
    // only. With three rows, one already on /a, and /a dropped, the other two can still be filled.
    if (candidates.size() == 1 &&
        (linked.isEmpty() || (linked.size() == 1 && linked.front() == candidates.front()->clipPath()))) {
      CClipDataNotifier* clip = candidates.front();
      for (EDLTableItem* row : rows) {
        if (!checkClip(clip, row, errors, raw, helvo)) continue;
        const int index = unlinkIndex(row);
        if (index >= 0) pairs.append(index, clip->clipPath());
      }
    } else if (!m_manualLink) {
      ConflictGroup group;
      // A lone row's present clip already appears as the first entry, so it is not offered twice.
      // With several rows it stays a candidate, since choosing it can bring the other rows onto
      // the same clip.
      if (rows.size() == 1 && rows.front()->linkedClip != nullptr) {
        const QString own = rows.front()->linkedClip->clipPath();
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](CClipDataNotifier* c) { return c->clipPath() == own; }),
                         candidates.end());
      }
      // The existing links share one entry, which shifts the candidates by one. Links /a and /b
      // with candidates /c and /d give "/a;/b", "/c", "/d".
      if (!linked.isEmpty()) group.dialog.entries.append(linked.join(QLatin1Char(';')));
      for (const CClipDataNotifier* clip : candidates) group.dialog.entries.append(clip->clipPath());
      group.dialog.reelName = name;
      group.dialog.preselectFirst = !linked.isEmpty();
      group.candidates = candidates;
      group.rows = rows;
      conflicts.append(group);
    } else {
      // Manual link asks nothing: the first matching clip replaces whatever the selected rows
      // hold.
      CClipDataNotifier* clip = candidates.front();
      for (EDLTableItem* row : rows) {
        if (!checkClip(clip, row, errors, raw, helvo)) continue;
        if (row->linkedClip != nullptr) {
          if (row->linkedClip->clipPath() == clip->clipPath()) continue;
          releaseIfCurrent(row->linkedClip);
          // A linked row is relinked in place: a lookup by name finds only
          // items without a clip, so it would miss this row.
          pairs.append(static_cast<int>(m_rows.indexOf(row)), clip->clipPath());
          continue;
        }
        const int index = unlinkIndex(row);
        if (index >= 0) pairs.append(index, clip->clipPath());
      }
    }
  }

  if (!conflicts.isEmpty()) {
    QList<ReelLinkGroup> dialogGroups;
    for (const ConflictGroup& group : conflicts) dialogGroups.append(group.dialog);
    QList<int> choices;
    const bool accepted = m_hooks.reelLinkDialog && m_hooks.reelLinkDialog(this, dialogGroups, choices);
    if (accepted) {
      // Bounded by both lists, so a hook that returns fewer choices than groups leaves the
      // remaining groups untouched.
      for (int g = 0; g < conflicts.size() && g < choices.size(); ++g) {
        const ConflictGroup& group = conflicts[g];
        int chosen = choices[g];
        if (chosen < 0) continue;
        // Entry 0 keeps the links as they are; other choices step back by one to index candidates.
        // In the example above, choice 2 becomes 1, which is /d.
        if (group.dialog.preselectFirst) {
          if (chosen == 0) continue;
          chosen -= 1;
        }
        if (chosen >= group.candidates.size()) continue;
        CClipDataNotifier* clip = group.candidates[chosen];
        for (EDLTableItem* row : group.rows) {
          if (!checkClip(clip, row, errors, raw, helvo)) continue;
          if (row->linkedClip != nullptr) {
            if (row->linkedClip->clipPath() == clip->clipPath()) continue;
            releaseIfCurrent(row->linkedClip);
            // Each row of the group relinks its own item.
            pairs.append(static_cast<int>(m_rows.indexOf(row)), clip->clipPath());
            continue;
          }
          const int index = unlinkIndex(row);
          if (index >= 0) pairs.append(index, clip->clipPath());
        }
      }
    }
  }

  // Once both flags are set, the whole drop is given up: empty lists go out, even if some pairs
  // passed their checks.
  if (raw && helvo) {
    emit sigUpdatePlaylistItems({}, {});
  } else {
    emit sigUpdatePlaylistItems(pairs.indexes, pairs.paths);
  }

  // Shown after the pairs are sent, so rejected clips do not hold back the links that passed while
  // the modal box is open.
  if (!errors.isEmpty()) {
    ErrorListmessageBox box(this);
    box.setTitle(tr("Error"));
    box.setText(tr("Error occurred for the following clip(s)."));
    box.setErrorList(errors);
    box.exec();
  }
}
