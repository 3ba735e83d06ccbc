/*
 * Turns the state of the export dialog into task records and hands them to a submit function,
 * either for a batch of clips or for the single viewer clip. Each record is built in two steps:
 * fillJobOptions writes what the dialog alone decides, then the clip's own path, colour, size and
 * audio are laid over it. The first step also yields the file suffix and a pointer to the bake
 * flag inside the record, which the second step needs, so the order is fixed. Batch clips are all
 * validated before the first one is submitted.
 */
#include "TaskQueue/exportjobs.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "EDL/cedlimport.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/taskmanager.h"
#include "Engine/Grading/cparameterCalc.h"
#include "TaskQueue/exportclipfacts.h"
#include "quillmarsettings.h"

#include <fendrel/Clip.h>
#include <fendrel/ClipInfo.h>
#include <fendrel/Transcoder.h>

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <utility>

namespace {

// File suffixes pass through this lookup as well as visible texts, so a translation entry for one
// of them in the ExportWidget context would change output names.
QString tr(const char* text) { return QCoreApplication::translate("ExportWidget", text); }

// The numbers are the results of exportrules::exportKind. Kinds 19 and 20 are the
// FORMAT_TYPE_TAVRINHELVO counterparts of 4 and 5, with the same two classes.
bool isHelvoKind(int kind) { return kind == 4 || kind == 5 || kind == 19 || kind == 20; }
bool isVespKind(int kind) { return kind >= 6 && kind <= 9; }
bool isProResKind(int kind) { return kind >= 10 && kind <= 15; }
bool isCsvKind(int kind) { return kind >= 16 && kind <= 18; }

// Limits instead of wrapping: a plain cast would turn 70000 into 4464, while this gives 65535.
std::uint16_t clampU16(int value) {
  if (value < 0) return 0;
  if (value > 0xFFFF) return 0xFFFF;
  return static_cast<std::uint16_t>(value);
}

// Gives null for a null clip, a clip without an engine object or a failed call, so callers must be
// ready to pass on or test a null result.
corvel::IClipMeta* clipMetaOf(CClipDataNotifier* clip) {
  corvel::IClip* engineClip = clip != nullptr ? clip->getIClip() : nullptr;
  corvel::IClipMeta* meta = nullptr;
  if (engineClip == nullptr || corvel::Failed(engineClip->GetClipMeta(&meta))) return nullptr;
  return meta;
}

// The clip frame an export of the clip starts at when its task is ranged
// by `source`: for an EDL item its range with handles (clampEdlMarks), else
// the in point of that source.
std::uint32_t firstExportFrame(CClipDataNotifier* clip, int source) {
  // Both callers run clampEdlMarks before they get here, and that order must stay for exportIn to
  // match the range being exported.
  if (source == 3) return static_cast<std::uint32_t>(clip->edlInfo().exportIn);
  return clip->getInFrame(source);
}

// The Start spin's value as the first file number (the spin never goes
// below 0).
std::uint64_t startNumber(std::int64_t start) { return start > 0 ? static_cast<std::uint64_t>(start) : 0; }

}  // namespace

// ---- settings ----

ExportJobSettings ExportJobSettings::read(exportrules::ExportChoices* choices) {
  ExportJobSettings s;
  s.dpxUse12MTcOut = QuillmarSettings::boolValue(QStringLiteral("/DPX/Use12MTcOut"), false);
  bool ok = false;
  const int threads = QuillmarSettings::value(QStringLiteral("/EXR/Threads"), 4).toInt(&ok);
  // Text that is not a number, zero and negative values all fall back to 4 threads.
  s.exrThreads = ok && threads > 0 ? static_cast<std::uint32_t>(threads) : 4u;
  s.exrAddMetadata = QuillmarSettings::boolValue(QStringLiteral("/EXR/AddMetadata"), false);
  s.tiffEnableExport = QuillmarSettings::boolValue(QStringLiteral("/TIFF/EnableExport"), false);
  // These two switches widen what the rules accept rather than how a job is written, so they go to
  // the caller's choices and not into the returned settings. A caller without choices may pass
  // null.
  if (choices != nullptr) {
    choices->exrLossy = QuillmarSettings::boolValue(QStringLiteral("/EXR/SupportLossyCodec"), false);
    choices->tiffCompression = QuillmarSettings::boolValue(QStringLiteral("/TIFF/SupportCompression"), false);
  }
  return s;
}

// ---- EDL lookup over the panel ----

int EdlPanelLookup::indexOfClip(CClipDataNotifier* clip) const {
  // The lookups in this class answer without a panel too: -1, an empty reel, null pointers, no
  // flip, or 100 percent, which anamorphicCode turns into DEANA_OFF.
  return m_edl != nullptr ? m_edl->indexOfClip(clip) : -1;
}

QString EdlPanelLookup::reelOfClip(CClipDataNotifier* clip) const {
  return m_edl != nullptr ? m_edl->reelOfClip(clip) : QString();
}

const ColorParam* EdlPanelLookup::itemColorParam(int index) const {
  return m_playlists != nullptr ? m_playlists->currentItemColorParam(index) : nullptr;
}

corvel::FLIP_TYPE EdlPanelLookup::itemFlip(int index) const {
  return m_playlists != nullptr ? m_playlists->currentItemFlip(index) : corvel::FLIP_TYPE_NONE;
}

const ParamSettingData* EdlPanelLookup::itemSettings(int index) const {
  return m_playlists != nullptr ? m_playlists->currentItemSettings(index) : nullptr;
}

exportrules::ItemGrade ExportEdlLookup::itemGrade(CClipDataNotifier* clip) const {
  const int index = indexOfClip(clip);
  exportrules::ItemGrade grade;
  grade.colour = itemColorParam(index);
  // Settings are fetched only for an item that has colour parameters, so they do not travel
  // without the colour they belong to.
  if (grade.colour != nullptr) grade.settings = itemSettings(index);
  return grade;
}

std::uint32_t EdlPanelLookup::itemAnamorphic(int index) const {
  return m_playlists != nullptr ? m_playlists->currentItemAnamorphic(index) : 100u;
}

// ---- builder ----

const QStringList& ExportJobBuilder::bakeNames() {
  // The position in this list is the bake index passed to the colour calculation, for example 5
  // for "ACES/Linear". Reordering or inserting entries changes what a chosen name produces.
  static const QStringList names = {
      QStringLiteral("Q-Gamut/Linear"),       QStringLiteral("Q-Gamut/Q-Log2"), QStringLiteral("Q-Gamut3/Linear"),
      QStringLiteral("Q-Gamut3/Q-Log3"),      QStringLiteral("Q-Gamut3.Cine/Q-Log3"),
      QStringLiteral("ACES/Linear"),          QStringLiteral("Input Setting Only"), QStringLiteral("ALL")};
  return names;
}

ExportJobBuilder::SubmitTask ExportJobBuilder::submitTo(TaskManager& manager) {
  // The returned function keeps a reference to the manager, which must therefore outlive every
  // builder that holds it.
  return [&manager](CClipDataNotifier* clip, TaskRecord* record) { return manager.addTask(clip, record, 0); };
}

// calc, edl and errorParent are kept as plain pointers and must outlive the builder. calc and edl
// may be null: the colour parameters then stay as fillJobOptions left them, and EDL items get an
// empty reel, no flip and no de-squeeze.
ExportJobBuilder::ExportJobBuilder(ExportDialogState state, SubmitTask submit, const CParameterCalc* calc,
                                   const ExportEdlLookup* edl, QWidget* errorParent)
    : m_state(std::move(state)), m_submit(std::move(submit)), m_calc(calc), m_edl(edl), m_errorParent(errorParent) {}

int ExportJobBuilder::bakeIndex() const {
  // The match is exact and case-sensitive; a bake text outside the list gives -1, which is passed
  // on as it is.
  const int index = static_cast<int>(bakeNames().indexOf(m_state.bake));
  qDebug() << " BAKE INDEX = " << index;
  return index;
}

// Gives the starting value of the bake flag: false for "Input Setting Only" and "ALL", true for
// any other bake text.
void ExportJobBuilder::initColourFlag(bool* flag) const {
  if (flag == nullptr) return;
  *flag = m_state.bake != tr("Input Setting Only") && m_state.bake != tr("ALL");
}

std::uint32_t ExportJobBuilder::desqueezeCode() const {
  if (!m_state.desqueezeEnabled || m_state.desqueezeIndex < 0 || m_state.desqueezeIndex > 6) return 0;
  return static_cast<std::uint32_t>(m_state.desqueezeIndex);
}

// A ticked box counts only while its control is enabled, so a tick left behind in a disabled
// control has no effect.
bool ExportJobBuilder::qualityChosen() const { return m_state.qualityChecked && m_state.qualityEnabled; }

// Only the listed percentages have a code. 100 and unlisted values such as 133 give DEANA_OFF.
std::uint32_t ExportJobBuilder::anamorphicCode(std::uint32_t percent) {
  switch (percent) {
    case 125:
      return corvel::DEANA_125;
    case 130:
      return corvel::DEANA_13;
    case 150:
      return corvel::DEANA_15;
    case 165:
      return corvel::DEANA_165;
    case 180:
      return corvel::DEANA_18;
    case 200:
      return corvel::DEANA_20;
    default:
      return corvel::DEANA_OFF;
  }
}

std::uint8_t ExportJobBuilder::channelPairMask(CClipDataNotifier* clip) const {
  if (clip == nullptr) return 0;
  const int channels = clip->getAudioChannelCount();
  if (channels < 1 || channels > 16) return 0;
  std::uint8_t mask = 0;
  for (int k = 0; k < 8; ++k) {
    // Pair k needs both its channels, that is at least 2k+2. With 4 channels and pairs 0, 1 and 2
    // ticked, pairs 0 and 1 pass, pair 2 would need 6, and the mask is 3.
    if (m_state.channelPairs[static_cast<std::size_t>(k)] && channels >= 2 * k + 2) {
      mask = static_cast<std::uint8_t>(mask | (1u << k));
    }
  }
  return mask;
}

// Fills the part of the record that does not depend on the exported clip. colourFlag is set only
// for formats that carry a bake flag; otherwise the caller's pointer stays as it was, so callers
// start it at null.
void ExportJobBuilder::fillJobOptions(TaskRecord& record, QString& suffix, bool*& colourFlag) const {
  corvel::TRANSCODE_PARAM& param = record.transcodeParam;
  if (m_state.exportVideo) {
    fillVideoPart(record, suffix, colourFlag);
  } else {
    param.video_format = corvel::FORMAT_NONE;
    param.color_param.ict_color = 1;
  }
  record.extraFormat = corvel::FORMAT_NONE;
  record.head.createSubFolder = m_state.createSubFolder;
  // An unset selection of -1 becomes 0. submitClips replaces this value afterwards, while
  // submitViewerClip keeps it.
  record.head.overwriteMode = static_cast<std::uint32_t>(std::max(0, m_state.duplication));
  if (m_state.notification) {
    // The order must match that of m_state.mailLists, because list i is written to target i.
    QString* const targets[] = {&record.mailStart, &record.mailFinished, &record.mailAborted, &record.mailError,
                                &record.mailPause, &record.mailClose,    &record.mailResume};
    for (int i = 0; i < 7 && i < m_state.mailLists.size(); ++i) {
      // Each address gets its own ';', the form closemail::splitRecipients later cuts the close
      // list by.
      for (const QString& address : m_state.mailLists[i]) *targets[i] += address + tr(";");
    }
  }
  param.export_cdl = m_state.ascCdlOn && m_state.ascCdlEnabled;
  record.restored = false;
}

void ExportJobBuilder::fillVideoPart(TaskRecord& record, QString& suffix, bool*& colourFlag) const {
  corvel::TRANSCODE_PARAM& param = record.transcodeParam;
  bool inject = m_state.settings.exrAddMetadata;
  // inject starts from the metadata setting and is passed by address, so the kind lookup can
  // change it before the EXR branch stores it.
  const int kind = exportrules::exportKind(m_state.format, m_state.codec, m_state.videoClass, &inject);
  int width = 0;
  int height = 0;
  parseResolutionText(m_state.resolution, width, height);
  const std::uint16_t w = clampU16(width);
  const std::uint16_t h = clampU16(height);
  const int bitDepth = m_state.bitDepth.toInt();
  const std::uint32_t codecIndex = m_state.codecIndex > 0 ? static_cast<std::uint32_t>(m_state.codecIndex) : 0u;
  // Builds the front of a printf-style frame number. With delimiter "_" and 7 digits it is "_%07",
  // and the branch's "d.dpx" completes it to "_%07d.dpx".
  const QString numbered = m_state.delimiter + tr("%0") + QString::number(m_state.digits);
  bool flag = false;
  initColourFlag(&flag);

  if (kind == 0) {
    param.video_format = corvel::FORMAT_TYPE_DPX;
    corvel::ParamDPX dpx;
    dpx.width = w;
    dpx.height = h;
    dpx.bit_depth = static_cast<std::uint8_t>(bitDepth);
    dpx.use_12m_tc = m_state.settings.dpxUse12MTcOut;
    param.video_param = dpx;
    suffix += numbered + tr("d.dpx");
    param.start_number = startNumber(m_state.start);
  } else if (kind == 1) {
    param.video_format = corvel::FORMAT_TYPE_TIFF;
    corvel::ParamTIF tif;
    tif.width = w;
    tif.height = h;
    tif.bit_depth = static_cast<std::uint32_t>(std::max(0, bitDepth));
    tif.compression = codecIndex;
    param.video_param = tif;
    suffix += numbered + tr("d.tif");
    param.start_number = startNumber(m_state.start);
  } else if (kind == 2) {
    param.video_format = corvel::FORMAT_TYPE_EXR;
    corvel::ParamEXR exr;
    exr.width = w;
    exr.height = h;
    exr.bit_depth = static_cast<std::uint8_t>(bitDepth);
    exr.compression = codecIndex;
    exr.desqueeze = desqueezeCode();
    exr.threads = m_state.settings.exrThreads;
    exr.add_metadata = inject;
    // These are provisional values from the dialog's current clip; fillClipPart and
    // submitViewerClip overwrite both with those of the clip being exported.
    if (CClipDataNotifier* current = m_state.currentClip) {
      exr.source_path = current->clipPath().toStdWString();
      exr.source_frame = current->timecodeSource() == 3 ? current->getInFrame(3) : 0u;
    }
    exr.application = "Quillmar";
    exr.version = "5.2.0.06040";
    param.video_param = exr;
    suffix += numbered + tr("d.exr");
    param.start_number = startNumber(m_state.start);
  } else if (kind == 3) {
    param.video_format = corvel::FORMAT_TYPE_MXF;
    param.video_param = corvel::ParamTrim{-1, 0, 0};
    suffix += tr(".mxf");
    param.start_number = 0;
  } else if (isHelvoKind(kind)) {
    param.video_format = (kind == 19 || kind == 20) ? corvel::FORMAT_TYPE_TAVRINHELVO : corvel::FORMAT_TYPE_HELVO;
    corvel::ParamHelvo helvo;
    helvo.class_ = (kind == 5 || kind == 20) ? corvel::HELVO_CLASS480 : corvel::HELVO_CLASS300;
    helvo.width = w;
    helvo.height = h;
    helvo.bake_flag = flag;
    param.video_param = helvo;
    // The pointer must lead to the copy held in video_param, not to the local struct, which ends
    // with this branch. Assigning video_param again after this would leave colourFlag dangling.
    colourFlag = &boost::any_cast<corvel::ParamHelvo>(&param.video_param)->bake_flag;
    suffix += tr(".mxf");
    param.start_number = 0;
  } else if (isVespKind(kind)) {
    param.video_format = corvel::FORMAT_TYPE_VESP;
    corvel::ParamVesp vesp;
    // Kind 9 covers two profiles that only the bit depth text tells apart. Kinds 6 to 8 map
    // straight to profiles 0 to 2.
    if (kind == 9) {
      vesp.profile = m_state.bitDepth == QLatin1String("12") ? corvel::VESP_444_HQ12 : corvel::VESP_444_HQ;
    } else {
      vesp.profile = static_cast<std::uint32_t>(kind - 6);
    }
    vesp.bake_flag = flag;
    param.video_param = vesp;
    colourFlag = &boost::any_cast<corvel::ParamVesp>(&param.video_param)->bake_flag;
    suffix += tr(".mxf");
    param.start_number = 0;
  } else if (isProResKind(kind)) {
    param.video_format = corvel::FORMAT_TYPE_PRORES;
    corvel::ParamProres prores;
    prores.width = w;
    prores.height = h;
    // Kinds 10 to 15 become profiles 0 to 5, so the profile codes and the kind numbers have to
    // keep the same order.
    prores.profile = static_cast<std::uint32_t>(kind - 10);
    prores.format_select = 0;
    prores.bake_flag = flag;
    param.video_param = prores;
    suffix += tr(".mov");
    param.start_number = 0;
  } else if (isCsvKind(kind)) {
    param.video_format = corvel::FORMAT_METADATA_CSV;
    param.video_param = static_cast<corvel::ITranscoder::CSV_MODE>(kind - 16);
    suffix += tr(".csv");
  }

  corvel::FramingSetting& framing = param.framing;
  // The flip code is one above the list index: index 0 gives 1, and so does an unset index of -1.
  // For EDL items fillClipPart replaces it with the item's own flip.
  framing.flip = static_cast<std::uint32_t>(std::max(0, m_state.flipIndex) + 1);
  param.debayer.quality = qualityChosen() ? corvel::DebayerSetting::QUALITY_HIGH : corvel::DebayerSetting::QUALITY_STANDARD;
  if (m_state.scalingEnabled) {
    // Any scaling index other than 0 means crop, and the marker switch then has no say in the
    // mode. It matters only for index 0 and when scaling is disabled.
    framing.scaling = m_state.scalingIndex != 0 ? corvel::SCALING_MODE_CROP
                      : m_state.aspectMarkerOn  ? corvel::SCALING_MODE_ENTIRE_WITH_MARKER
                                                : corvel::SCALING_MODE_ENTIRE;
  } else {
    framing.scaling = m_state.aspectMarkerOn ? corvel::SCALING_MODE_OFF_WITH_MARKER : corvel::SCALING_MODE_OFF;
  }
  framing.anamorphic = desqueezeCode();
  framing.aspect = static_cast<std::uint32_t>(m_state.marker.aspect);
  framing.intensity = static_cast<std::uint32_t>(m_state.marker.intensity);
  framing.thickness = static_cast<std::uint32_t>(m_state.marker.thickness);
  framing.mask = static_cast<std::uint32_t>(m_state.marker.mask);
}

void ExportJobBuilder::fillAudioPart(corvel::TRANSCODE_PARAM& param, CClipDataNotifier* clip) const {
  const int format = exportrules::formatIndex(m_state.format);
  const bool audioFormat = format != exportrules::kFormatMxf && format != exportrules::kFormatCsv &&
                           format != exportrules::kFormatQuickTime;
  if (m_state.exportAudio && audioFormat) {
    // The mask depends on the clip's channel count, which is why audio is filled per clip. If no
    // ticked pair fits the clip, the mask is 0 and the audio format is set to none.
    const std::uint8_t mask = channelPairMask(clip);
    corvel::ParamBWF bwf;
    bwf.channel_pairs = mask;
    param.audio_param = bwf;
    param.audio_format = mask != 0 ? corvel::FORMAT_TYPE_BWF : corvel::FORMAT_NONE;
  } else {
    param.audio_format = corvel::FORMAT_NONE;
  }
}

QString ExportJobBuilder::outputPathOf(CClipDataNotifier* clip, const QString& suffix) const {
  QString path = m_state.folder;
  if (!path.endsWith(u'\\') && !path.endsWith(u'/')) path += tr("/");
  QString name = clip->fileName().trimmed();
  const qsizetype dot = name.lastIndexOf(u'.');
  // Only the last extension is cut, so "A001.take.mxf" becomes "A001.take". A name whose only dot
  // comes first, such as ".mxf", is kept whole rather than becoming empty.
  if (dot > 0) name.truncate(dot);
  path += name;
  if (m_state.exportVideo) path += suffix;
  return path;
}

bool ExportJobBuilder::validate(QList<errorInfoList>& errors, CClipDataNotifier* clip) const {
  exportrules::ExportChoices choices = m_state;
  // The copied choices hold the raw tick box, so it is replaced by the effective value that
  // fillVideoPart also uses. Otherwise the rules would judge a different quality from the one
  // exported.
  choices.quality = qualityChosen();
  exportrules::ExportClipFacts facts =
      exportrules::exportClipFacts(*clip, exportrules::rangeSource(m_state.clipSource, m_state.browserMetaSource));
  if (m_calc != nullptr) facts.ictColor = exportrules::exportInputColour(*m_calc, clipMetaOf(clip), bakeIndex());
  // A playlist item is checked against its own material and grade, not the
  // panel's, which show another item or clip.
  if (clip->timecodeSource() == 3) {
    exportrules::useItemGrade(choices, facts, m_calc, clipMetaOf(clip), itemGrade(clip), bakeIndex());
  }
  facts.channelPairMask = channelPairMask(clip);
  return exportrules::validateClip(errors, choices, facts);
}

exportrules::ItemGrade ExportJobBuilder::itemGrade(CClipDataNotifier* clip) const {
  return m_edl != nullptr ? m_edl->itemGrade(clip) : exportrules::ItemGrade();
}

// Expects a record that fillJobOptions has already filled, with colourFlag either null or pointing
// into that same record. It also changes the clip itself: EDL items get their marks clamped, other
// clips get a new timecode source.
void ExportJobBuilder::fillClipPart(TaskRecord& record, const QString& suffix, bool* colourFlag,
                                    CClipDataNotifier* clip) const {
  corvel::TRANSCODE_PARAM& param = record.transcodeParam;
  param.output_path = outputPathOf(clip, suffix).toStdWString();

  corvel::IClipMeta* meta = clipMetaOf(clip);

  const bool fromEdl = clip->timecodeSource() == 3;
  const int kind = exportrules::exportKind(m_state);
  if (fromEdl) {
    if (m_state.exportVideo && kind == 0) {
      if (auto* dpx = boost::any_cast<corvel::ParamDPX>(&param.video_param)) {
        dpx->reel_name = (m_edl != nullptr ? m_edl->reelOfClip(clip) : QString()).toStdWString();
      }
    }
    clip->clampEdlMarks();
  }

  if (m_state.exportVideo) {
    clipMetaText metaText;
    CParameterCalc::readMetaParams(metaText, meta);
    const int bake = bakeIndex();
    if (fromEdl) {
      const int item = m_edl != nullptr ? m_edl->indexOfClip(clip) : -1;
      exportrules::edlExportColour(param.color_param, m_calc, metaText, itemGrade(clip), bake, colourFlag);
      // The item's own flip and de-squeeze replace the panel's values set in fillVideoPart;
      // without an EDL lookup they become no flip and off.
      param.framing.flip = static_cast<std::uint32_t>(m_edl != nullptr ? m_edl->itemFlip(item) : corvel::FLIP_TYPE_NONE);
      param.framing.anamorphic = anamorphicCode(m_edl != nullptr ? m_edl->itemAnamorphic(item) : 100u);
    } else if (m_calc != nullptr) {
      param.color_param = m_calc->colorParamForClip(&metaText, bake, colourFlag);
    }

    // Picture size of the "Full" and "1/2" batch items: the clip's own.
    qDebug() << "Export resolution" << m_state.resolution;
    const bool full = m_state.resolution == QLatin1String("Full");
    const bool half = m_state.resolution == QLatin1String("1/2");
    corvel::VIDEO_FORMAT format{};
    // If the metadata or the format cannot be read, the size set by fillVideoPart stays.
    if ((full || half) && meta != nullptr && corvel::Succeeded(meta->GetVideoFormat(&format))) {
      // Integer division drops an odd last line or column: a height of 2161 becomes 1080 for
      // "1/2".
      const std::uint16_t w = half ? static_cast<std::uint16_t>(format.width / 2) : format.width;
      const std::uint16_t h = half ? static_cast<std::uint16_t>(format.height / 2) : format.height;
      // The cast gives null unless video_param holds that very type, so the chain picks the branch
      // by the stored format. Formats other than DPX, EXR and TIFF keep their size.
      if (auto* dpx = boost::any_cast<corvel::ParamDPX>(&param.video_param)) {
        dpx->width = w;
        dpx->height = h;
      } else if (auto* exr = boost::any_cast<corvel::ParamEXR>(&param.video_param)) {
        exr->width = w;
        exr->height = h;
        exr->desqueeze = param.framing.anamorphic;
      } else if (auto* tif = boost::any_cast<corvel::ParamTIF>(&param.video_param)) {
        tif->width = w;
        tif->height = h;
      }
    }
    if (auto* exr = boost::any_cast<corvel::ParamEXR>(&param.video_param)) {
      exr->source_path = clip->clipPath().toStdWString();
      // The task takes its range from the source the clip is set to below.
      exr->source_frame = firstExportFrame(clip, fromEdl ? 3 : m_state.browserMetaSource);
    }
  }

  fillAudioPart(param, clip);
  // EDL items must stay on source 3. Other clips are switched before the record is submitted, and
  // the setting remains on the clip afterwards.
  if (!fromEdl) clip->setTimecodeSource(m_state.browserMetaSource);
}

QList<errorInfoList> ExportJobBuilder::submitClips(const QList<CClipDataNotifier*>& clips) {
  QList<errorInfoList> errors;
  if (clips.isEmpty()) return errors;

  QStringList skip;
  for (CClipDataNotifier* clip : clips) {
    if (clip == nullptr) continue;
    const qsizetype before = errors.size();
    validate(errors, clip);
    // Each entry validate adds blocks its clip. Skipping goes by path, so if a path occurs twice
    // in the batch and one occurrence fails, neither is exported.
    for (qsizetype i = before; i < errors.size(); ++i) skip.append(errors[i].path);
  }

  for (CClipDataNotifier* clip : clips) {
    if (clip == nullptr || skip.contains(clip->clipPath())) continue;
    // Every clip starts from a fresh record: nothing of the clip before
    // (its colour flag, reel, flip or de-squeeze) carries over.
    TaskRecord record;
    QString suffix;
    bool* colourFlag = nullptr;
    fillJobOptions(record, suffix, colourFlag);
    // Batch jobs use a fixed overwrite mode in place of the dialog's choice, so this must come
    // after fillJobOptions.
    record.head.overwriteMode = 2;
    fillClipPart(record, suffix, colourFlag, clip);
    // The record lives only for this pass of the loop, so the submit function must not keep the
    // pointer. A refusal is noted as an error and the remaining clips still go ahead.
    if (!m_submit || !m_submit(clip, &record)) {
      errors.append({0, clip->clipPath(), QStringLiteral("Unknown error")});
    }
  }

  // The message box comes after the last submission, so it does not hold up the clips that passed,
  // and it reports rule errors and refused submissions together.
  if (!errors.isEmpty()) showErrors(errors);
  return errors;
}

QString ExportJobBuilder::viewerOutputPath(const QString& suffix) const {
  QString path = m_state.folder;
  if (!path.endsWith(u'\\') && !path.endsWith(u'/')) path += u'/';
  // The name comes from the dialog and is used whole apart from outer blanks: unlike in
  // outputPathOf, nothing after a dot is cut, so "shot.v2" keeps its ending.
  path += m_state.fileName.trimmed();
  if (m_state.exportVideo) path += suffix;
  return path;
}

// Returns false both for a null clip and for a refused submission, but only the refusal shows the
// error box.
bool ExportJobBuilder::submitViewerClip(CClipDataNotifier* clip) {
  if (clip == nullptr) return false;
  TaskRecord record;
  QString suffix;
  bool* colourFlag = nullptr;
  fillJobOptions(record, suffix, colourFlag);
  corvel::TRANSCODE_PARAM& param = record.transcodeParam;
  // The panel's current values (no clip of their own).
  if (m_state.exportVideo && m_calc != nullptr) param.color_param = m_calc->colorParamForClip(nullptr, bakeIndex(), colourFlag);
  fillAudioPart(param, clip);
  param.output_path = viewerOutputPath(suffix).toStdWString();
  if (clip->timecodeSource() == 3) {
    if (m_state.exportVideo && exportrules::exportKind(m_state) == 0) {
      if (auto* dpx = boost::any_cast<corvel::ParamDPX>(&param.video_param))
        dpx->reel_name = (m_edl != nullptr ? m_edl->reelOfClip(clip) : QString()).toStdWString();
    }
    clip->clampEdlMarks();
  } else {
    // The source is set before the EXR block below asks for it, so the source frame of an ordinary
    // clip is its in point of source 0.
    clip->setTimecodeSource(0);
  }
  if (auto* exr = boost::any_cast<corvel::ParamEXR>(&param.video_param)) {
    exr->source_path = clip->clipPath().toStdWString();
    exr->source_frame = firstExportFrame(clip, clip->timecodeSource());
  }
  if (m_submit && m_submit(clip, &record)) return true;
  showErrors({{0, clip->clipPath(), QStringLiteral("Unknown error")}});
  return false;
}

void ExportJobBuilder::showErrors(const QList<errorInfoList>& errors) const {
  ErrorListmessageBox box(m_errorParent);
  box.setTitle(tr("Error"));
  box.setText(tr("Error occurred for the following clip(s)."));
  box.setErrorList(errors);
  // exec() blocks until the user closes the box, so both submit methods return only after that.
  box.exec();
}
