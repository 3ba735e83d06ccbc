// The classic user gamma in the form the engine understands: slider
// parameters or knots, the output configuration and the camera-process
// flags, with its own engine curve object and a history of snapshots for
// undo and redo.
#pragma once

#include "BaseGammaData.h"
#include <fendrel/UserGamma.h>

#include <memory>
#include <vector>

class WexGammaData;

class GammaData : public BaseGammaData, public std::enable_shared_from_this<GammaData> {
  Q_OBJECT

 public:
  static constexpr int kHistoryLimit = 100;

  // Empty name and comment, data and configuration all zero.
  explicit GammaData(const QString& name = QString(), const QString& comment = QString());
  // A copy of other: empty name, other's comment, data, configuration,
  // flags and source; the curve object is fed; no history.
  explicit GammaData(const GammaData& other);
  GammaData& operator=(const GammaData&) = delete;
  ~GammaData() override;

  CUserGamma& userGamma() { return m_userGamma; }
  const CUserGamma& userGamma() const { return m_userGamma; }
  CUserGamma::UserGammaData& params() { return m_params; }
  const CUserGamma::UserGammaData& params() const { return m_params; }
  CUserGamma::UserGammaConf& conf() { return m_conf; }
  const CUserGamma::UserGammaConf& conf() const { return m_conf; }
  bool showNits() const { return m_showNits; }
  void setShowNits(bool nits) { m_showNits = nits; }
  int selectedKnot() const { return m_selectedKnot; }
  void setSelectedKnot(int index) { m_selectedKnot = index; }

  // Feeds the curve object: the configuration first, then the data. False
  // when the curve object refused the data (too many knots).
  bool feedUserGamma();

  // The HDR marker the grading panel's gamma export reads: the output curve
  // (EOTF) is not "SDR" (0) but "HLG" (1) or "RUri3" (2).
  bool isHdr() const { return m_conf.eotf != 0; }

  // The parametric gamma this gamma leads back to: set on the first snapshot
  // of a conversion, and on the gamma itself once undo reached that
  // snapshot. Null when there is none (or it is gone).
  std::shared_ptr<WexGammaData> source() const { return m_source.lock(); }
  void setSource(const std::shared_ptr<WexGammaData>& source) { m_source = source; }

  int historyPos() const { return m_historyPos; }
  int historySize() const { return static_cast<int>(m_history.size()); }
  const GammaData* snapshot(int index) const;

  void pushHistory(std::unique_ptr<GammaData> snapshot);
  void pushSnapshot();
  bool equalsCurrentSnapshot() const;

  bool canRedo() const override;
  bool canUndo() const override;
  // Undo onto the first snapshot of a conversion only sets source(): the
  // editor goes back to that parametric gamma, whose conversion entry now
  // holds this gamma, and undoes its conversion step at once, which ends this
  // gamma's hold on it.
  void undo() override;
  void redo() override;

 private:
  friend class WexGammaData;
  struct SnapshotTag {};
  GammaData(SnapshotTag, const GammaData& current);
  void takeFrom(const GammaData& snapshot);

  CUserGamma m_userGamma;
  CUserGamma::UserGammaData m_params;
  CUserGamma::UserGammaConf m_conf;
  bool m_showNits = false;
  int m_selectedKnot = -1;
  std::vector<std::unique_ptr<GammaData>> m_history;
  int m_historyPos = -1;
  std::weak_ptr<WexGammaData> m_source;
  // The parametric gamma of the conversion, held while this gamma is shown.
  std::shared_ptr<WexGammaData> m_heldSource;
};
