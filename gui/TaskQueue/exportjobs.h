// Export job building and submission: turns the export dialog's state into
// one TaskRecord per clip (the job options, the video part with its writer
// parameter record, the colour processing of the clip, the audio part) and
// hands each to the task manager. The builder reads a plain copy of the
// dialog's controls (ExportDialogState), so it runs without the dialog; the
// dialog fills the state and forwards its operations here.
#pragma once

#include "CommonUi/errorinfolist.h"
#include "ClipViewer/markersetting.h"
#include "Engine/taskdatanotifier.h"
#include "TaskQueue/exportrules.h"

#include <fendrel/ColorParam.h>
#include <fendrel/MediaFormat.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

class CClipDataNotifier;
class CEDLImport;
class CParameterCalc;
class PlaylistManager;
struct ParamSettingData;
class QWidget;
class TaskManager;

// The settings the dialog reads once when it is built (Quillmar.ini).
struct ExportJobSettings {
  bool dpxUse12MTcOut = false;  // /DPX/Use12MTcOut
  std::uint32_t exrThreads = 4;  // /EXR/Threads
  bool exrAddMetadata = false;   // /EXR/AddMetadata (the format choice replaces it)
  bool tiffEnableExport = false;  // /TIFF/EnableExport

  // Reads the four keys, and the lossy-codec and compression keys into
  // choices (ExportChoices::exrLossy, tiffCompression).
  static ExportJobSettings read(exportrules::ExportChoices* choices = nullptr);
};

// The dialog's controls as the job building reads them. The rules' choices
// (format, codec, class, resolution, clip source, folder, digits, start,
// video and audio checks, material colour) come from ExportChoices; its
// `quality` is set from qualityChecked and qualityEnabled before a clip is
// validated.
struct ExportDialogState : exportrules::ExportChoices {
  QString bitDepth;                    // Bit Depth text ("10", "12", "16", "32")
  int codecIndex = 0;                  // Codec combo index
  QString delimiter = QStringLiteral("_");
  bool createSubFolder = false;        // Create Sub Folder "On"
  int duplication = 0;                 // 0 "Error", 1 "Over Write", 2 "Sub Folder"
  bool notification = false;           // Notification "On"
  // The recipient lists of the notification dialog in the order Start,
  // Finished, Aborted, Error, Pause, Close, Resume.
  QList<QStringList> mailLists;
  bool ascCdlOn = false;
  bool ascCdlEnabled = true;
  bool qualityChecked = false;         // the "Quality" radio
  bool qualityEnabled = true;
  bool scalingEnabled = false;
  int scalingIndex = 0;                // 0 "Crop and Fit"
  bool aspectMarkerOn = false;
  MarkerSetting marker;                // as the viewer's configuration gives it for the Aspect Marker choice
  bool desqueezeEnabled = false;
  int desqueezeIndex = 0;
  int flipIndex = 0;
  QString bake;                        // the Bake combo's text
  std::array<bool, 8> channelPairs{};  // boxes "1-2" .. "15-16"
  CClipDataNotifier* currentClip = nullptr;  // the dialog's current clip (not owned)
  int browserMetaSource = 1;           // the clip browser's metadata source: 1 clip, 2 M01
  ExportJobSettings settings;
};

// What the job building asks of the EDL panel and its playlist for clips
// whose range comes from EDL marks.
class ExportEdlLookup {
 public:
  virtual ~ExportEdlLookup() = default;
  virtual int indexOfClip(CClipDataNotifier* clip) const = 0;
  virtual QString reelOfClip(CClipDataNotifier* clip) const = 0;
  // The item's colour parameters (null when there are none), flip and
  // anamorphic percentage (100 when none).
  virtual const ColorParam* itemColorParam(int index) const = 0;
  virtual corvel::FLIP_TYPE itemFlip(int index) const = 0;
  virtual std::uint32_t itemAnamorphic(int index) const = 0;
  // The item's own panel values (null when it has none).
  virtual const ParamSettingData* itemSettings(int index) const {
    (void)index;
    return nullptr;
  }
  // The item's grade for the clip of an EDL row.
  exportrules::ItemGrade itemGrade(CClipDataNotifier* clip) const;
};

// The lookup over the program's EDL panel and playlist manager (either may
// be null: no item then).
class EdlPanelLookup final : public ExportEdlLookup {
 public:
  EdlPanelLookup(const CEDLImport* edl, const PlaylistManager* playlists) : m_edl(edl), m_playlists(playlists) {}
  int indexOfClip(CClipDataNotifier* clip) const override;
  QString reelOfClip(CClipDataNotifier* clip) const override;
  const ColorParam* itemColorParam(int index) const override;
  corvel::FLIP_TYPE itemFlip(int index) const override;
  std::uint32_t itemAnamorphic(int index) const override;
  const ParamSettingData* itemSettings(int index) const override;

 private:
  const CEDLImport* m_edl;
  const PlaylistManager* m_playlists;
};

class ExportJobBuilder {
 public:
  // Hands one job to the queue; false when it was refused. The manager keeps
  // its own copy of the record.
  using SubmitTask = std::function<bool(CClipDataNotifier* clip, TaskRecord* record)>;

  // The bake names in index order.
  static const QStringList& bakeNames();
  // Submission through TaskManager::addTask (restore count 0).
  static SubmitTask submitTo(TaskManager& manager);

  // calc: the grading panel's colour calculation (null: every clip keeps the
  // record's default colour parameters). edl: null when no EDL is open.
  // errorParent: the parent of the batch's error box.
  ExportJobBuilder(ExportDialogState state, SubmitTask submit, const CParameterCalc* calc = nullptr,
                   const ExportEdlLookup* edl = nullptr, QWidget* errorParent = nullptr);

  const ExportDialogState& state() const { return m_state; }
  ExportDialogState& state() { return m_state; }

  // The batch submission of the "Selected Clips", "Bin" and "EDL" sources:
  // validation of every clip, one task per valid clip, one error box for
  // every failure. Answers the errors shown (empty: no box).
  QList<errorInfoList> submitClips(const QList<CClipDataNotifier*>& clips);
  // The "Viewer" source's one task (the clip already checked by the dialog):
  // the job options with the Duplication choice kept, the grading panel's
  // current colour setting, the audio part, the output path of the folder
  // and name fields, the clip's EDL reel and marks or timecode source 0.
  // False (and one error box) when the queue refused it.
  bool submitViewerClip(CClipDataNotifier* clip);
  // The output path of a Viewer submission: the folder, "/" unless it ends
  // with one, the trimmed name and, with video on, the suffix.
  QString viewerOutputPath(const QString& suffix) const;

  // The job options and, with video on, the video part. suffix and
  // colourFlag come back (colourFlag points into the record's writer
  // parameter record for the single-file MXF kinds, else null).
  void fillJobOptions(TaskRecord& record, QString& suffix, bool*& colourFlag) const;
  void fillVideoPart(TaskRecord& record, QString& suffix, bool*& colourFlag) const;
  void fillAudioPart(corvel::TRANSCODE_PARAM& param, CClipDataNotifier* clip) const;
  std::uint8_t channelPairMask(CClipDataNotifier* clip) const;
  int bakeIndex() const;
  void initColourFlag(bool* flag) const;
  std::uint32_t desqueezeCode() const;
  bool qualityChosen() const;
  // The output path of a clip: the folder, the file name without its
  // extension, and the sequence suffix when video is on.
  QString outputPathOf(CClipDataNotifier* clip, const QString& suffix) const;

  // The anamorphic code of a percentage: 100 -> 0, 125 -> 1, 130 -> 2,
  // 150 -> 3, 165 -> 4, 180 -> 5, 200 -> 6, any other -> 0.
  static std::uint32_t anamorphicCode(std::uint32_t percent);

 private:
  // Checks a clip with the export rules.
  bool validate(QList<errorInfoList>& errors, CClipDataNotifier* clip) const;
  // The playlist item's grade of a clip of an EDL row (none without a lookup).
  exportrules::ItemGrade itemGrade(CClipDataNotifier* clip) const;
  // Fills the per-clip part of a fresh record: output path, EDL reel and
  // marks, colour processing, picture size, audio, timecode source.
  void fillClipPart(TaskRecord& record, const QString& suffix, bool* colourFlag, CClipDataNotifier* clip) const;
  void showErrors(const QList<errorInfoList>& errors) const;

  ExportDialogState m_state;
  SubmitTask m_submit;
  const CParameterCalc* m_calc;
  const ExportEdlLookup* m_edl;
  QWidget* m_errorParent;
};
