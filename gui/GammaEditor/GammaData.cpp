/*
 * Keeps a gamma's parameters and mode together with an undo history whose entries are GammaData
 * objects too. Pushing a snapshot makes it the current entry at m_historyPos; undo and redo move
 * that position and copy the entry's state back. An entry linked to a living parametric gamma
 * makes undo return to that gamma instead.
 */
#include "GammaData.h"

#include "WexGammaData.h"

#include <algorithm>

GammaData::GammaData(const QString& name, const QString& comment) : BaseGammaData(name, comment) {
  // Data and configuration start all zero.
  m_conf.mode = 0;
  m_params.peak = 0;
}

// The copy keeps the comment and the source link but gets no name, no history and no selected
// knot.
GammaData::GammaData(const GammaData& other)
    : BaseGammaData(QString(), other.comment()), std::enable_shared_from_this<GammaData>() {
  m_source = other.m_source;
  m_params = other.m_params;
  m_conf = other.m_conf;
  copyFlagsFrom(other);
  feedUserGamma();
  m_selectedKnot = -1;
}

// Unlike the public copy, a snapshot keeps the selected knot and leaves out the source link, so
// undoing to it restores values.
GammaData::GammaData(SnapshotTag, const GammaData& current) : BaseGammaData() {
  m_params = current.m_params;
  m_conf = current.m_conf;
  copyFlagsFrom(current);
  m_selectedKnot = current.m_selectedKnot;
}

GammaData::~GammaData() = default;

bool GammaData::feedUserGamma() {
  m_userGamma.setMode(m_conf);
  return m_userGamma.setData(m_params);
}

const GammaData* GammaData::snapshot(int index) const {
  if (index < 0 || index >= historySize()) return nullptr;
  return m_history[static_cast<std::size_t>(index)].get();
}

void GammaData::pushHistory(std::unique_ptr<GammaData> snapshot) {
  if (!snapshot) return;
  // A push discards the redo entries: at position 2 of 5, keep is 3, entries 3 and 4 go and the
  // new one lands at index 3. Beyond the limit the oldest entry goes, and the position steps down
  // to stay on the new one.
  const int keep = std::clamp(m_historyPos + 1, 0, historySize());
  m_history.erase(m_history.begin() + keep, m_history.end());
  m_historyPos = keep;
  m_history.push_back(std::move(snapshot));
  if (historySize() > kHistoryLimit) {
    m_history.erase(m_history.begin());
    --m_historyPos;
  }
}

void GammaData::pushSnapshot() { pushHistory(std::unique_ptr<GammaData>(new GammaData(SnapshotTag{}, *this))); }

// Compares only the values the data mode uses: the single parameters in mode 0, the knots in mode
// 1. A different knot selection alone does not count as a change, and without a current snapshot
// the answer is false.
bool GammaData::equalsCurrentSnapshot() const {
  if (m_history.empty() || m_historyPos < 0 || m_historyPos >= historySize()) return false;
  const GammaData& s = *m_history[static_cast<std::size_t>(m_historyPos)];
  const CUserGamma::UserGammaData& a = m_params;
  const CUserGamma::UserGammaData& b = s.m_params;
  if (blackClipOff() != s.blackClipOff() || gammaFix() != s.gammaFix() || kneeOff() != s.kneeOff() ||
      cameraBlack0() != s.cameraBlack0() || a.blackClip != b.blackClip || a.DataMode != b.DataMode) {
    return false;
  }
  if (a.DataMode == 0) {
    if (a.highlightClip != b.highlightClip || a.black != b.black || a.contrast != b.contrast || a.dark != b.dark ||
        a.gain != b.gain || a.gray != b.gray || a.hilight != b.hilight || a.peak != b.peak || a.shadow != b.shadow ||
        a.softclip != b.softclip) {
      return false;
    }
  } else if (a.DataMode == 1 && a.knots != b.knots) {
    return false;
  }
  return m_conf.eotf == s.m_conf.eotf && m_conf.ootf == s.m_conf.ootf && m_conf.drange26 == s.m_conf.drange26;
}

bool GammaData::canRedo() const { return m_historyPos < historySize() - 1; }

bool GammaData::canUndo() const { return m_historyPos > 0; }

void GammaData::takeFrom(const GammaData& snapshot) {
  m_params = snapshot.m_params;
  m_conf = snapshot.m_conf;
  copyFlagsFrom(snapshot);
  m_selectedKnot = snapshot.m_selectedKnot;
}

void GammaData::undo() {
  if (!canUndo()) return;
  --m_historyPos;
  const GammaData& s = *m_history[static_cast<std::size_t>(m_historyPos)];
  if (const std::shared_ptr<WexGammaData> wex = s.m_source.lock()) {
    // The first snapshot of a conversion: the editor goes back to the
    // parametric gamma, whose conversion entry now holds this gamma.
    m_source = wex;
    // weak_from_this() gives null when no shared_ptr owns this object, where shared_from_this()
    // would throw; the link is then left as it was.
    if (const std::shared_ptr<GammaData> self = weak_from_this().lock()) wex->m_freeEditGamma = self;
    return;
  }
  takeFrom(s);
}

void GammaData::redo() {
  if (!canRedo()) return;
  ++m_historyPos;
  takeFrom(*m_history[static_cast<std::size_t>(m_historyPos)]);
}
