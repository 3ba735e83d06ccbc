// The export dialog's run-time rules: the format index and export kind it
// works with, the resolution, codec and bit-depth lists it offers for each
// format and clip, the enabling that follows a format change, and the check
// of one clip against the chosen output. The rules read nothing themselves:
// the dialog hands them its combo texts and settings (ExportChoices) and the
// clip's facts (ExportClipFacts), so they run without a window.
#pragma once

#include "CommonUi/errorinfolist.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>

class CParameterCalc;
struct ColorParam;
struct ParamSettingData;
struct clipMetaText;
namespace corvel {
class IClipMeta;
}

namespace exportrules {

// Clip sources of the dialog's source combo.
inline const QString kSourceViewer = QStringLiteral("Viewer");
inline const QString kSourceEdl = QStringLiteral("EDL");
// The material colour text used when there is no grading panel.
inline const QString kRawMaterial = QStringLiteral("RAW/V-QRL");
// Bake indexes of "Input Setting Only" and "ALL".
inline constexpr int kBakeInputOnly = 6;
inline constexpr int kBakeAll = 7;

// Format texts and their indexes.
enum FormatIndex : int {
  kFormatDpx = 0,
  kFormatExr = 1,
  kFormatExrInject = 2,
  kFormatMxf = 3,
  kFormatCsv = 4,
  kFormatQuickTime = 5,
  kFormatTiff = 6,
};

// What the rules need to know of one clip; the dialog fills it from the
// clip notifier (and the grading panel for the colour fields).
struct ExportClipFacts {
  QString clipPath;
  QString fileName;        // the clip's file name below the card folder
  int type = 0;            // CClipDataNotifier::getClipType
  int resolutionType = 0;  // CClipDataNotifier::getResolutionType
  QSize size;              // picture size
  bool is24p = false;
  bool raw48 = false;  // RAW clip at 47.95p
  bool highFrameRate = false;
  bool chunkClip = false;
  bool chunkSubClip = false;
  bool mxfFile = false;
  bool proResDropFrame = false;
  bool sequenceDropFrame = false;
  std::uint32_t frameMode = 0;  // the start timecode's frame mode
  // Video format of the clip (IClipMeta GetVideoFormat).
  std::uint32_t videoFormatCode = 0;
  std::uint32_t subsampling = 0;
  // Colour: the clip's colour-space description and the ict_color of its
  // ColorParam for the current bake index.
  QString colorSpaceText;
  int ictColor = 0;
  // Frames of the range the export covers (source 0 for the Viewer, the
  // clip browser's metadata source otherwise: rangeSource).
  std::uint32_t rangeFrames = 0;
  int channelPairMask = 0;
};

// The dialog's choices the rules read.
struct ExportChoices {
  QString format;
  QString codec;
  QString videoClass;
  QString resolution;
  QString clipSource;  // "Viewer", "Selected Clips", "EDL"
  QString folder;      // the Export File Path text
  QString fileName;    // the Export File Name text
  int digits = 7;      // Number of Digits
  std::int64_t start = 0;
  std::int64_t startMaximum = 9999;
  bool exportVideo = true;
  bool exportAudio = false;
  bool quality = false;                  // ExportWidget::qualityChosen
  QString materialColor = kRawMaterial;  // the exposure widget's material colour
  // Settings read at every rebuild.
  bool vespExport = false;       // /Debug/VespExport
  bool exrLossy = false;         // /EXR/SupportLossyCodec
  bool tiffCompression = false;  // /TIFF/SupportCompression
};

// The position of the format text in the format list; the three CSV texts
// give 4, any other text 0.
int formatIndex(const QString& format);

// The export kind of the Format, Codec and Class texts. For the two
// OpenEXR texts *injectMeta (when given) is set or cleared.
int exportKind(const QString& format, const QString& codec, const QString& videoClass, bool* injectMeta = nullptr);
inline int exportKind(const ExportChoices& c) { return exportKind(c.format, c.codec, c.videoClass); }

// Name of the camera or format of a clip type in the resolution message.
QString clipTypeName(int type, bool highFrameRate);

// The source of getRangeFrames: 0 for the Viewer, else the clip browser's.
int rangeSource(const QString& clipSource, int browserMetaSource);

// The resolution list for a format and codec text and a clip (none unless
// the clip source is the Viewer), with the "-" marks the combo turns into
// separators.
QStringList resolutionList(const QString& format, const QString& codec, const ExportClipFacts* clip);

// The resolution combo's items after a rebuild: the list without the
// Helvo 24p sizes and without its "-" marks; a separator goes at
// secondSeparator when it is above 0, then at firstSeparator when above 0.
struct ResolutionItems {
  QStringList items;
  int firstSeparator = -1;
  int secondSeparator = -1;
};
ResolutionItems resolutionItems(const QString& format, const QString& codec, const ExportClipFacts* clip);

// The index the rebuilt combo selects for the Resolution text kept from
// before (items without separators).
int resolutionReselectIndex(const QStringList& items, const QString& keptText, bool hasClip);

// The Codec (compression) list of the format; clip is the dialog's current
// clip, or none.
QStringList codecList(const ExportChoices& choices, const ExportClipFacts* clip);

// What a format change enables.
struct FormatEffect {
  bool videoEnabled = true;    // children of the video settings area (the Export Video box)
  bool codecRowOnly = false;   // then every child but the codec row disabled
  bool audioEnabled = true;    // children of the audio area but its title row
  bool classEnabled = false;   // the Class combo
  bool numberedRows = true;    // Number of Digits, Delimiter and Start rows
  bool setBitDepths = false;   // the Bit Depth combo is cleared and filled
  QStringList bitDepths;
};
FormatEffect formatEffect(const QString& format, int kind, bool exportVideo, bool exportAudio);

// The input colour (ict_color) of the clip's ColorParam for the bake
// index, without a colour flag: the clip's information 0 and codec read
// into a clipMetaText, then the calculation's colorParamForClip.
int exportInputColour(const CParameterCalc& calc, corvel::IClipMeta* meta, int bake);

// A playlist item's own grade, for the clip of an EDL row that stands for
// the item: its panel values (null when the item has none of its own) and
// its colour parameters (null without an item).
struct ItemGrade {
  const ParamSettingData* settings = nullptr;
  const ColorParam* colour = nullptr;
};

// The colour parameters an export writes for the clip of an EDL row, for
// the bake index: a bake into a workspace develops the clip (its record
// meta) with the item's panel values, or the grading panel's (calc) when
// the item has none; "Input Setting Only" and "ALL" take the item's colour
// parameters, the former without its look. out keeps its values when there
// is nothing to take. flag: the colour flag of the video parameter.
void edlExportColour(ColorParam& out, const CParameterCalc* calc, const clipMetaText& meta, const ItemGrade& item,
                     int bake, bool* flag);

// The colour check's inputs (validateClip, step 4) for the clip of an EDL
// row whose playlist item has its own panel values: the material colour
// the item's clip records, and the input colour of what the export writes
// for the item. Without the item's values nothing changes.
void useItemGrade(ExportChoices& choices, ExportClipFacts& facts, const CParameterCalc* calc, corvel::IClipMeta* meta,
                  const ItemGrade& item, int bake);

// Checks one clip against the choices; each failure is appended to errors
// as {0, clip path, message}. Answers true when none was added.
bool validateClip(QList<errorInfoList>& errors, const ExportChoices& choices, const ExportClipFacts& clip);

}  // namespace exportrules
