// The grading panel's colour-parameter computations, kept free of widgets:
// a clip's colour metadata (readMetaParams), the default grading values
// derived from it, the calculation of the engine's ColorParam from the panel
// values, the export and off-panel parameters, the LUT folder library and the
// output-size texts. CParameterSetting inherits CParameterCalc and fills its
// context (RAW development, scope sink, current holder, panel values).
#pragma once

#include "Engine/Grading/clipmetatext.h"
#include "Engine/Grading/paramsettingdata.h"

#include <fendrel/ColorParam.h>

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <string>

namespace corvel {
struct CLIP_INFO;
class IClip;
class IClipMeta;
class IRawDevelopment;
}  // namespace corvel

// ---- output-size texts ----

// The code of the first size-table entry whose text begins the given text
// (exact, case-sensitive); 0 when none does.
std::int32_t sizeCodeFromText(const QString& text);
// True when sizeCodeFromText gives the code for a text of the list.
bool textsHaveSizeCode(const QStringList& texts, std::int32_t code);
// The full-frame television and cinema sizes: 8, 9, 10, 11, 16, 17.
bool isMarkerSizeCode(std::int32_t code);
// Width and height of a "<width>*<height>" text (the part after the last
// blank); without a "*" both outputs keep their values.
void parseResolutionText(const QString& text, int& width, int& height);

// The white-balance camera type of a camera model text.
std::int32_t cameraModelCode(const QString& model);

// Receives the waveform scale and vectorscope target of a calculation.
class IScopeTargetSink {
 public:
  virtual ~IScopeTargetSink() = default;
  virtual void setWaveformScale(bool logScale, bool hdrOutput, int hdrCurve) = 0;
  virtual void setVecscopeTarget(int gamut, int gamma) = 0;
};

// The twelve name lists of the LUT library.
struct lutListRecord {
  enum : int {
    LookCommon = 0,
    LookQGamut = 1,
    LookQGamut3 = 2,
    LookQGamut3Cine = 3,
    AcesLmt = 4,
    AcesOdt = 5,
    OutputViewing = 6,
    User3D = 7,
    User1D = 11,
    Count = 12
  };
  std::array<QStringList, Count> lists;
};

class CParameterCalc {
 public:
  CParameterCalc();
  virtual ~CParameterCalc();
  CParameterCalc(const CParameterCalc&) = delete;
  CParameterCalc& operator=(const CParameterCalc&) = delete;

  // ---- context ----
  // The engine's RAW development object (not owned; may be null).
  void setRawDevelopment(corvel::IRawDevelopment* rawDev) { m_rawDev = rawDev; }
  corvel::IRawDevelopment* rawDevelopment() const { return m_rawDev; }
  // Where the panel's own recomputations send the scope targets (not owned;
  // null: nowhere).
  void setScopeTargetSink(IScopeTargetSink* sink) { m_scopeSink = sink; }
  // The current clip's colour metadata.
  const clipMetaText& clipMeta() const { return m_clipMeta; }
  void setClipMeta(const clipMetaText& meta) { m_clipMeta = meta; }

  // ---- metadata ----
  static void readMetaParams(clipMetaText& meta, const corvel::CLIP_INFO* info, int codec);
  // The colour metadata texts of a clip's metadata object, with its recorded
  // range; the defaults without one (false then).
  static bool readMetaParams(clipMetaText& meta, corvel::IClipMeta* clipMeta);
  static void normalizeTransformName(QString& name);

  // ---- calculation ----
  static int calcMode() { return 2; }
  // The panel's calculation: also sends the scope targets to the sink.
  void calcColorParams(ColorParam* out, int mode, const ParamSettingData& values, const clipMetaText& meta) const;
  // The same calculation for other clips than the one the viewer shows: the
  // scopes are left alone.
  void calcColorParamsQuiet(ColorParam* out, int mode, const ParamSettingData& values,
                            const clipMetaText& meta) const;

  // ---- default grading values ----
  void inputParamFromMeta(CinemaParam& param, clipMetaText meta) const;
  void paramFromMeta(const clipMetaText& meta, ParamSettingData& data) const;
  // The material colour a clip's record gives the panel: its recorded
  // material colour space; for "Rec709" and "Rec2020" the chosen selection.
  static QString recordedMaterialColor(const clipMetaText& meta, const QString& selection);

  // ---- export ----
  ColorParam colorParamForClip(const clipMetaText* clip, int bake, bool* hdr) const;
  ColorParam getColorParamForExport(const clipMetaText* clip, ParamSettingData& data, int bake, bool* hdr) const;
  // The "input only" bake: the clip's input transform stays, the look goes
  // (CDL, output LUT, HDR); an ACES input LUT gives way to its colour space.
  static void keepInputTransformOnly(ColorParam& colour);

  // ---- clips off the panel (ParamCalculator) ----
  void calcColorParamForClip(corvel::IClip* clip, const ParamSettingData* values, ColorParam* out) const;
  void calcParamSettingDataForClip(corvel::IClip* clip, ParamSettingData* out) const;
  static void applyColorParam(corvel::IClip* clip, const ColorParam* stored, ColorParam* out);
  // The panel's current values (defaults without a panel).
  void currentPanelValues(ParamSettingData& data) const { panelValues(data); }

  // ---- LUT folder library ----
  // The program's data folder (the executable's folder + "/Data/") and the
  // user's (Documents + "/Tavrin/Quillmar/Data/"), each ending in "/".
  void setDataFolders(const QString& programData, const QString& userData);
  QString programDataFolder() const { return m_programData; }
  QString userDataFolder() const { return m_userData; }
  void updateLuts();
  const lutListRecord& lutLists() const { return m_lutLists; }

  // The HDR transform table: (EOTF, OOTF) -> input, inverse-OOTF and output
  // transform.
  const QMap<QPair<QString, QString>, QStringList>& hdrTransforms() const { return m_hdrTransforms; }

 protected:
  // What the panel fills in: whether a clip is current, the holder's
  // current parameters (null without holder), the panel's values.
  virtual bool hasCurrentClip() const { return false; }
  virtual ColorParam* currentColorParam() const { return nullptr; }
  virtual void panelValues(ParamSettingData& data) const;
  // Registration of one LUT file with the engine (true when it took it).
  virtual bool register3DLut(const QString& path, const QString& group, std::int32_t* profileId);
  virtual bool register1DLut(const QString& path);
  virtual bool register3x3Matrix(const QString& path);
  // Hands the finished lists to the cinema tab.
  virtual void lutListsUpdated() {}

  // The clip's colour metadata texts (false without a clip meta).
  bool readClipMeta(corvel::IClip* clip, clipMetaText& meta) const;

  clipMetaText m_clipMeta;
  lutListRecord m_lutLists;

 private:
  void calcColorParamsWith(ColorParam* out, int mode, const ParamSettingData& values, const clipMetaText& meta,
                           IScopeTargetSink* sink) const;

  corvel::IRawDevelopment* m_rawDev = nullptr;
  IScopeTargetSink* m_scopeSink = nullptr;
  QMap<QPair<QString, QString>, QStringList> m_hdrTransforms;
  QString m_programData;
  QString m_userData;
};
