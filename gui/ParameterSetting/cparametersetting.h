// The grading panel: shows the colour settings of the current clip or
// playlist item and turns the user's edits into colour parameters for the
// players. The computations are CParameterCalc's (cparameterCalc.h); the
// panel fills their context: the current clip and its parameter holder and
// the values of its controls.
#pragma once

#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "ParameterSetting/clipmetatext.h"
#include "ParameterSetting/cparameterCalc.h"
#include "ParameterSetting/paramsettingdata.h"

#include <fendrel/ClipInfo.h>

#include <QString>
#include <QWeakPointer>
#include <QWidget>

#include <cstdint>

class Playlist;

class CParameterSetting : public QWidget, public CParameterCalc {
  Q_OBJECT

 public:
  explicit CParameterSetting(QWidget* parent = nullptr);
  ~CParameterSetting() override;

  // The panel's current values.
  void getCurrentParam(ParamSettingData& data) const;

  // The current clip (null without one).
  CClipDataNotifier* currentClip() const { return m_pClipData; }

 public slots:
  // Takes up a new current clip and its parameter holder; with both given it
  // announces the reset through the holder.
  void slotCurrentClipChanged(CClipDataNotifier* pClipData, ParameterDataNotifier* pParaData);
  // Takes up a playlist: its first clip and the holder; nothing is reloaded.
  void slotCurrentPlaylistChanged(QWeakPointer<Playlist> pl, ParameterDataNotifier* pParaData);
  // Takes up the playlist item at idx: its clip and its own panel values.
  void slotCurPLItemChanged(QWeakPointer<Playlist> pl, int idx, ParameterDataNotifier* pParaData);

 public:
  // The clip's colour metadata and, when given, the cinema part of the
  // item's values (held: later edits are written back into them).
  void loadClipParam(CClipDataNotifier* clip, ParamSettingData* params, bool notify);
  // The values of the playlist item in hand (null without one).
  ParamSettingData* itemParam() const { return m_pItemParam; }

 protected:
  bool hasCurrentClip() const override { return m_pClipData != nullptr; }
  ColorParam* currentColorParam() const override {
    return m_pParaData != nullptr ? &m_pParaData->currentParam() : nullptr;
  }
  void panelValues(ParamSettingData& data) const override { getCurrentParam(data); }

  // The values of the panel's controls.
  ParamSettingData m_controls;

 private:
  CClipDataNotifier* m_pClipData = nullptr;
  ParameterDataNotifier* m_pParaData = nullptr;
  ParamSettingData* m_pItemParam = nullptr;
};
