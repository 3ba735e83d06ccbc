/*
 * Turns the export dialog's choices and a clip's facts into decisions: which kind number a format
 * and codec make, which resolutions, codecs and bit depths are offered, which input colour
 * applies, and whether a clip may be exported. The kind from exportKind and the index from
 * formatIndex drive nearly every later branch, so the texts in the lists and in those two
 * functions must agree to the letter. The lists also serve as rules, since validateClip accepts
 * only a resolution whose size code occurs in resolutionList for that clip. For an EDL item with
 * its own settings, useItemGrade has to change the choices and facts before validateClip reads
 * them. The functions keep no state beyond constant text lists; failures go into the caller's
 * error list.
 */
#include "TaskQueue/exportrules.h"

#include "Engine/Playlist/cconvertcorvel.h"
#include "Engine/Grading/cparameterCalc.h"
#include "Engine/Grading/clipmetatext.h"
#include "Engine/Grading/paramsettingdata.h"

#include <fendrel/Clip.h>
#include <fendrel/ClipInfo.h>
#include <fendrel/ColorParam.h>

#include <QCoreApplication>
#include <QDebug>

#include <initializer_list>

namespace exportrules {

namespace {

// The fixed context makes these texts use the translations filed under ExportWidget, although no
// widget is involved here.
QString tr(const char* text) { return QCoreApplication::translate("ExportWidget", text); }

bool oneOf(int value, std::initializer_list<int> set) {
  for (int v : set) {
    if (v == value) return true;
  }
  return false;
}

// 20, 21 and 22 are the DPX, TIFF and OpenEXR types of clipTypeName.
bool isSequenceType(int type) { return type >= 20 && type <= 22; }

// A ProRes clip that is not an MXF file, or an image sequence: neither
// trimmed nor read for CSV.
bool isNonMxfMaterial(const ExportClipFacts& clip) {
  return isSequenceType(clip.type) || (clip.type == 18 && !clip.mxfFile);
}

// These ranges repeat the numbers that exportKind returns, so a new kind has to be entered in both
// places.
bool isCsvKind(int kind) { return kind >= 16 && kind <= 18; }
bool isVespKind(int kind) { return kind >= 6 && kind <= 9; }
// 4 to 9 takes in both the Helvo and the Vesp kinds, and 19 and 20 are the Tavrin variants. Trim,
// kind 3, is left out, so the frame rate check of step 6b does not apply to it.
bool isSingleFileMxfKind(int kind) { return (kind >= 4 && kind <= 9) || kind == 19 || kind == 20; }

// The codec family: the Codec text up to its first blank.
QString codecFamily(const QString& codec) {
  // "Helvo Intra 422 (Tavrin)" gives "Helvo"; "Trim" has no blank and comes back whole.
  const qsizetype blank = codec.indexOf(u' ');
  return blank < 0 ? codec : codec.left(blank);
}

// The leading blanks belong to the texts. Other functions look rows up by exact text, so changing
// a blank here makes those lookups miss.
const QStringList& fixedSizes() {
  static const QStringList sizes = {
      QStringLiteral("8K 8192*4320"),       QStringLiteral("8KUHD 7680*4320"),    QStringLiteral(" 4K 4096*2160"),
      QStringLiteral("UHD 3840*2160"),      QStringLiteral(" 2K 2048*1080"),      QStringLiteral(" HD 1920*1080"),
      QStringLiteral("4K Scope 4096*1716"), QStringLiteral(" 4K Flat 3996*2160"), QStringLiteral(" 2K Scope 2048*858"),
      QStringLiteral(" 2K Flat 1998*1080")};
  return sizes;
}

const QStringList& singleFileSizes() {
  static const QStringList sizes = {QStringLiteral(" 4K 4096*2160"), QStringLiteral("UHD 3840*2160"),
                                    QStringLiteral(" 2K 2048*1080"), QStringLiteral(" HD 1920*1080")};
  return sizes;
}

// The result is put in front of "p clip" in the error message. A mode outside the five listed
// gives "Illegal " instead of a rate.
QString frameRateText(std::uint32_t mode) {
  if (mode == 48) return QStringLiteral("47.95");
  if (mode == 0x4000001Eu || mode == 0xC000001Eu) return QStringLiteral("30");
  if (mode == 0x4000003Cu || mode == 0xC000003Cu) return QStringLiteral("60");
  return QStringLiteral("Illegal ");
}

// validateClip judges a clip by whether the list has grown, so a failure that does not pass
// through here would count as success.
void fail(QList<errorInfoList>& errors, const ExportClipFacts& clip, const QString& message) {
  errors.append(errorInfoList{0, clip.clipPath, message});
}

QString pathTooLong() {
  return tr("The length of the file path (including the File name) exceeds the maximum limit.Please make sure it is "
            "less than %1 characters.")
      .arg(260);
}

// Step 4: the clip's colour space against the material colour chosen.
bool colourSpaceMatches(const ExportChoices& choices, int kind, const ExportClipFacts& clip) {
  const QString& text = clip.colorSpaceText;
  const QString& material = choices.materialColor;
  const bool zo1 = clip.ictColor == 1;
  const bool vu3 = oneOf(clip.ictColor, {2, 3, 8});
  // One hit is enough: the clip's type, its own colour text or the material the user chose.
  // Picking a Rec2020 material therefore refuses a clip with ictColor 1 whatever its type.
  const bool ruri3 = oneOf(clip.type, {13, 14, 16, 17}) || text.contains(QLatin1String("Q-Log3")) ||
                     material.contains(QLatin1String("Rec2020"));
  const bool ruri2 = text.contains(QLatin1String("Q-Log2"));
  bool mismatch = false;
  // A clip with ictColor 1 and type 13 is refused here, as is one with ictColor 2 and "Q-Log2" in
  // its text. Other ictColor values pass this test.
  if ((zo1 && ruri3) || (vu3 && ruri2)) {
    qDebug() << "MULTI EXPORT : ZO1/VU3 Mismatch";
    mismatch = true;
  }
  // This compares whole texts, unlike the contains tests above, so a longer text that merely
  // includes "Rec709" is not caught.
  if (material == kRawMaterial && (text == QLatin1String("Rec709") || text == QLatin1String("Rec2020"))) {
    qDebug() << "MULTI EXPORT : RAW Param vs NoMeta Clip";
    mismatch = true;
  }
  // Kinds 14 and 15 are the two ProRes 4444 codecs. For the Viewer, codecList already withholds
  // them from unsuitable clips; other sources are offered them regardless, so each clip is tested
  // here.
  if ((kind == 14 || kind == 15) && choices.clipSource != kSourceViewer) {
    // The range test comes before the cast, so a large unsigned code is not squeezed into an int.
    // A code outside the set still passes when the subsampling is 4.
    const bool format444 = clip.videoFormatCode < 18 &&
                           oneOf(static_cast<int>(clip.videoFormatCode), {5, 6, 7, 8, 11, 12, 13, 14, 16, 17});
    if (!format444 && clip.subsampling != 4) mismatch = true;
  }
  return !mismatch;
}

}  // namespace

// The position in the list is the returned index, so the order must stay in step with the kFormat
// constants. The three CSV texts share one index, and an unknown text counts as DPX.
int formatIndex(const QString& format) {
  static const QStringList formats = {QStringLiteral("DPX"),          QStringLiteral("OpenEXR"),
                                      QStringLiteral("OpenEXR (Inject Meta)"), QStringLiteral("MXF"),
                                      QStringLiteral("CSV (Cooke Lens Meta)"), QStringLiteral("QuickTime"),
                                      QStringLiteral("TIFF")};
  if (format == QLatin1String("CSV (Spirit Level Meta)") || format == QLatin1String("CSV (All Meta)")) return kFormatCsv;
  const qsizetype i = formats.indexOf(format);
  return i < 0 ? kFormatDpx : static_cast<int>(i);
}

// An unknown format or codec gives 0, the same as DPX. injectMeta is written only for the two
// OpenEXR formats, so the caller must set it beforehand.
int exportKind(const QString& format, const QString& codec, const QString& videoClass, bool* injectMeta) {
  if (format == QLatin1String("DPX")) return 0;
  if (format == QLatin1String("TIFF")) return 1;
  if (format == QLatin1String("OpenEXR") || format == QLatin1String("OpenEXR (Inject Meta)")) {
    if (injectMeta != nullptr) *injectMeta = format != QLatin1String("OpenEXR");
    return 2;
  }
  if (format == QLatin1String("MXF")) {
    const bool class480 = videoClass == QLatin1String("480");
    if (codec == QLatin1String("Vesp KAR-Lite 422")) return 6;
    if (codec == QLatin1String("Vesp KAR-SQ 422")) return 7;
    if (codec == QLatin1String("Vesp KAR-SQ 444")) return 8;
    if (codec == QLatin1String("Vesp KAR-HQ 444")) return 9;
    if (codec == QLatin1String("Trim")) return 3;
    if (codec == QLatin1String("Helvo Intra 422")) return class480 ? 5 : 4;
    if (codec == QLatin1String("Helvo Intra 422 (Tavrin)")) return class480 ? 20 : 19;
    return 0;
  }
  if (format == QLatin1String("QuickTime")) {
    static const QStringList proRes = {
        QStringLiteral("Apple ProRes 422 (Proxy)"), QStringLiteral("Apple ProRes 422 (LT)"),
        QStringLiteral("Apple ProRes 422"),         QStringLiteral("Apple ProRes 422 (HQ)"),
        QStringLiteral("Apple ProRes 4444"),        QStringLiteral("Apple ProRes 4444 (XQ)")};
    // The list order fixes the kind: "Apple ProRes 422 (HQ)" is at position 3 and becomes 13, and
    // the two 4444 codecs become 14 and 15.
    const qsizetype i = proRes.indexOf(codec);
    return i < 0 ? 0 : 10 + static_cast<int>(i);
  }
  if (format == QLatin1String("CSV (Cooke Lens Meta)")) return 16;
  if (format == QLatin1String("CSV (Spirit Level Meta)")) return 17;
  if (format == QLatin1String("CSV (All Meta)")) return 18;
  return 0;
}

// highFrameRate matters for type 5 alone. Some types share a name, so the result suits messages
// but cannot be turned back into a type.
QString clipTypeName(int type, bool highFrameRate) {
  switch (type) {
    case 5:
      return highFrameRate ? QStringLiteral("K90 HFR") : QStringLiteral("K90 NFR");
    case 6:
    case 11:
      return QStringLiteral("K70");
    case 7:
    case 12:
      return QStringLiteral("K50");
    case 8:
      return QStringLiteral("RG810");
    case 9:
      return QStringLiteral("Vesp");
    case 10:
      return QStringLiteral("Helvo");
    case 13:
    case 14:
      return QStringLiteral("TOLBRA");
    case 15:
      return QStringLiteral("7100");
    case 16:
      return QStringLiteral("TOLBRA 2");
    case 17:
      return QStringLiteral("SELKAN");
    case 18:
      return QStringLiteral("ProRes");
    case 20:
      return QStringLiteral("DPX");
    case 21:
      return QStringLiteral("TIFF");
    case 22:
      return QStringLiteral("OpenEXR");
    default:
      return QStringLiteral("Unknown");
  }
}

// The Viewer ignores the browser's metadata source and uses 0.
int rangeSource(const QString& clipSource, int browserMetaSource) {
  return clipSource == kSourceViewer ? 0 : browserMetaSource;
}

// The result is both what the dialog offers and what validateClip accepts, so adding a row here
// also permits that size for batch exports.
QStringList resolutionList(const QString& format, const QString& codec, const ExportClipFacts* clip) {
  const int index = formatIndex(format);
  QStringList list;
  switch (index) {
    case kFormatDpx:
    case kFormatExr:
    case kFormatExrInject:
    case kFormatTiff: {
      if (clip == nullptr) {
        list << tr("%1").arg(QStringLiteral("Full")) << tr("%1").arg(QStringLiteral("1/2"));
      } else {
        const int w = clip->size.width();
        const int h = clip->size.height();
        const QString full = tr("%1 %2*%3").arg(QStringLiteral("Full")).arg(w).arg(h);
        // Integer division drops an odd remainder: 4096*2160 gives 2048*1080, while a height of
        // 1079 gives 539.
        const QString half = tr("%1 %2*%3").arg(QStringLiteral("1/2")).arg(w / 2).arg(h / 2);
        if (oneOf(clip->type, {5, 13, 14, 16, 17})) {
          list << full << half;
        } else if (oneOf(clip->type, {6, 7, 8, 11, 12, 15})) {
          list << full;
          // These types get the half size only for resolution types 3, 4 and 7. A type found in
          // none of the three sets gets neither row and is left with the fixed sizes.
          if (oneOf(clip->resolutionType, {3, 4, 7})) list << half;
        } else if (oneOf(clip->type, {9, 10, 18, 20, 21, 22})) {
          list << full;
        }
      }
      // The mark is no real choice. resolutionItems finds it through the same translated text and
      // takes it out, so both must keep using the same string.
      list << tr("-") << fixedSizes();
      break;
    }
    case kFormatMxf:
      if (codec.contains(QLatin1String("Vesp"))) {
        list << QStringLiteral(" HD 1920*1080");
      } else {
        list << singleFileSizes();
      }
      break;
    case kFormatQuickTime:
      if (clip != nullptr) qDebug().nospace() << "Codec: " << clip->type;
      // A clip type outside both ranges, such as 19, leaves the list empty, and validateClip then
      // finds no matching resolution for it.
      if (clip == nullptr || (clip->type >= 5 && clip->type <= 18) || (clip->type >= 20 && clip->type <= 22)) {
        list << singleFileSizes();
      }
      break;
    default:  // CSV
      break;
  }
  return list;
}

ResolutionItems resolutionItems(const QString& format, const QString& codec, const ExportClipFacts* clip) {
  ResolutionItems out;
  out.items = resolutionList(format, codec, clip);
  // The prefix also matches the Tavrin variant. A 24p clip keeps only the 4K and 2K rows;
  // validateClip enforces a matching limit through size codes, because resolutionList itself does
  // not drop these rows.
  if (codec.startsWith(QLatin1String("Helvo Intra 422")) && clip != nullptr && clip->is24p) {
    out.items.removeOne(QStringLiteral("UHD 3840*2160"));
    out.items.removeOne(QStringLiteral(" HD 1920*1080"));
  }
  const QString mark = tr("-");
  // Each index is the row that follows the mark once the mark is removed. With a full and a half
  // row in front, firstSeparator is 2; without a mark it is -1. The second search runs after the
  // first removal, so its index also fits the final list.
  out.firstSeparator = static_cast<int>(out.items.indexOf(mark));
  if (out.firstSeparator >= 0) out.items.removeAt(out.firstSeparator);
  out.secondSeparator = static_cast<int>(out.items.indexOf(mark));
  if (out.secondSeparator >= 0) out.items.removeAt(out.secondSeparator);
  return out;
}

int resolutionReselectIndex(const QStringList& items, const QString& keptText, bool hasClip) {
  // Rows are matched by size code instead of text, so the user's size can survive a change of
  // format even where the row is worded differently.
  const std::int32_t code = sizeCodeFromText(keptText);
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (!items[i].isEmpty() && sizeCodeFromText(items[i]) == code) return static_cast<int>(i);
  }
  if (hasClip) return 0;
  // Without a clip the 4K row is the default. In the DPX list it follows Full, 1/2, 8K and 8KUHD,
  // which gives index 4. An empty list also returns 0, so the caller must not take the result as
  // proof that a row exists.
  const qsizetype i = items.indexOf(QStringLiteral(" 4K 4096*2160"));
  return i < 0 ? 0 : static_cast<int>(i);
}

// exportKind compares these texts exactly; a codec spelled differently here would fall back to
// kind 0.
QStringList codecList(const ExportChoices& choices, const ExportClipFacts* clip) {
  const bool viewer = choices.clipSource == kSourceViewer;
  QStringList list;
  switch (formatIndex(choices.format)) {
    case kFormatDpx:
      list << QStringLiteral("RGB444");
      break;
    case kFormatExr:
    case kFormatExrInject:
      list << QStringLiteral("No Compression") << QStringLiteral("RLE") << QStringLiteral("ZIPS") << QStringLiteral("ZIP")
           << QStringLiteral("PIZ");
      if (choices.exrLossy) {
        list << QStringLiteral("PXR24") << QStringLiteral("B44") << QStringLiteral("B44A") << QStringLiteral("DWAA")
             << QStringLiteral("DWAB");
      }
      break;
    case kFormatTiff:
      list << QStringLiteral("No Compression");
      if (choices.tiffCompression) {
        list << QStringLiteral("LZW") << QStringLiteral("Pack Bits") << QStringLiteral("Deflate")
             << QStringLiteral("Adobe Deflate");
      }
      break;
    case kFormatMxf: {
      bool trimAllowed = clip == nullptr || (!clip->chunkClip && !clip->chunkSubClip);
      if (clip != nullptr && isNonMxfMaterial(*clip)) trimAllowed = false;
      // This comes before the other codecs are added because validateClip refuses such a clip for
      // every MXF codec but Trim. It also applies when trimAllowed is false.
      if (viewer && clip != nullptr && clip->raw48) {
        list << QStringLiteral("Trim");
        break;
      }
      list << QStringLiteral("Helvo Intra 422");
      if (choices.vespExport) {
        list << QStringLiteral("Vesp KAR-Lite 422") << QStringLiteral("Vesp KAR-SQ 422")
             << QStringLiteral("Vesp KAR-SQ 444") << QStringLiteral("Vesp KAR-HQ 444");
      }
      // With other sources the list serves many clips at once, so Trim stays on offer and
      // validateClip refuses the unsuitable ones singly.
      if (!viewer || trimAllowed) list << QStringLiteral("Trim");
      break;
    }
    case kFormatQuickTime: {
      list << QStringLiteral("Apple ProRes 422 (Proxy)") << QStringLiteral("Apple ProRes 422 (LT)")
           << QStringLiteral("Apple ProRes 422") << QStringLiteral("Apple ProRes 422 (HQ)");
      bool with4444 = true;
      if (viewer && clip != nullptr) {
        // As in the colour check, the range is tested before the cast. Without a clip, or for
        // sources other than the Viewer, the 4444 codecs stay listed.
        const bool code444 = clip->videoFormatCode <= 25 &&
                             oneOf(static_cast<int>(clip->videoFormatCode), {5, 6, 7, 8, 11, 12, 13, 14, 16, 17, 25});
        with4444 = code444 || clip->subsampling == 4;
      }
      if (with4444) list << QStringLiteral("Apple ProRes 4444") << QStringLiteral("Apple ProRes 4444 (XQ)");
      break;
    }
    default:  // CSV
      break;
  }
  return list;
}

// kind must be the one exportKind gives for the same format, since the MXF and QuickTime branches
// depend on it. An MXF codec of unknown name arrives as kind 0 and only has its audio disabled.
FormatEffect formatEffect(const QString& format, int kind, bool exportVideo, bool exportAudio) {
  FormatEffect e;
  e.videoEnabled = exportVideo;
  e.audioEnabled = exportAudio;
  const auto singleFile = [&e](bool classEnabled) {
    e.classEnabled = classEnabled;
    e.numberedRows = false;
    e.setBitDepths = true;
  };
  switch (formatIndex(format)) {
    case kFormatDpx:
      e.setBitDepths = true;
      e.bitDepths = {QStringLiteral("16"), QStringLiteral("10")};
      break;
    case kFormatExr:
    case kFormatExrInject:
    case kFormatTiff:
      e.setBitDepths = true;
      e.bitDepths = {QStringLiteral("16"), QStringLiteral("32")};
      break;
    case kFormatMxf:
      e.audioEnabled = false;
      if (kind == 3) {
        e.codecRowOnly = true;
      } else if (isVespKind(kind)) {
        singleFile(false);
        // Kind 9 lists "12" ahead of "10"; the other Vesp kinds list "10" alone.
        if (kind == 9) e.bitDepths << QStringLiteral("12");
        e.bitDepths << QStringLiteral("10");
      } else if (kind == 4 || kind == 5 || kind == 19 || kind == 20) {
        singleFile(true);
        e.bitDepths << QStringLiteral("10");
      }
      break;
    case kFormatCsv:
      e.videoEnabled = false;
      e.audioEnabled = false;
      break;
    case kFormatQuickTime:
      e.audioEnabled = false;
      singleFile(false);
      e.bitDepths << (kind == 14 || kind == 15 ? QStringLiteral("12") : QStringLiteral("10"));
      break;
    default:
      break;
  }
  return e;
}

// Runs the same calculation as an export with this bake but keeps only the input colour. The flag
// is null because no record is being filled.
int exportInputColour(const CParameterCalc& calc, corvel::IClipMeta* meta, int bake) {
  clipMetaText text;
  CParameterCalc::readMetaParams(text, meta);
  return calc.colorParamForClip(&text, bake, nullptr).ict_color;
}

void edlExportColour(ColorParam& out, const CParameterCalc* calc, const clipMetaText& meta, const ItemGrade& item,
                     int bake, bool* flag) {
  // For these bakes the colour is worked out afresh from the clip's metadata, with the item's
  // cinema values if it has settings and the panel's otherwise. The two remaining bakes copy the
  // colour stored with the item. When calc or the stored colour is missing, out is left untouched,
  // so it must hold usable defaults on entry.
  if (bake != kBakeInputOnly && bake != kBakeAll) {
    if (calc == nullptr) return;
    if (item.settings != nullptr) {
      // Only the cinema part is taken from the item; the other values stay as a new
      // ParamSettingData has them.
      ParamSettingData values;
      values.cinema = item.settings->cinema;
      out = calc->getColorParamForExport(&meta, values, bake, flag);
    } else {
      out = calc->colorParamForClip(&meta, bake, flag);
    }
    return;
  }
  if (item.colour == nullptr) return;
  out = *item.colour;
  // The stored colour is the full grade, so it has to be cut down after copying; kBakeAll keeps it
  // whole.
  if (bake == kBakeInputOnly) CParameterCalc::keepInputTransformOnly(out);
}

void useItemGrade(ExportChoices& choices, ExportClipFacts& facts, const CParameterCalc* calc, corvel::IClipMeta* meta,
                  const ItemGrade& item, int bake) {
  // An item without its own settings leaves choices and facts as the caller filled them.
  if (item.settings == nullptr) return;
  clipMetaText text;
  CParameterCalc::readMetaParams(text, meta);
  choices.materialColor =
      CParameterCalc::recordedMaterialColor(text, item.settings->cinema.input.materialColorSelection);
  ColorParam colour;
  // Uses the same function as the job's colour, so the check sees the colour that will be
  // exported. If nothing is filled in, ictColor becomes that of a default ColorParam.
  edlExportColour(colour, calc, text, item, bake, nullptr);
  facts.ictColor = colour.ict_color;
}

bool validateClip(QList<errorInfoList>& errors, const ExportChoices& choices, const ExportClipFacts& clip) {
  // The list may already hold errors of earlier clips in the batch, so the result depends on
  // growth, not on emptiness. Steps 1 to 4 stop at the first failure; later ones mostly collect,
  // so one clip can report several.
  const qsizetype before = errors.size();
  const int kind = exportKind(choices);
  const bool viewer = choices.clipSource == kSourceViewer;
  const QString message47 = QStringLiteral("This is %1p clip, and can not be exported in %2 format.");

  // 1. RAW 47.95p is written only as a trim.
  if (clip.raw48 && choices.format == QLatin1String("MXF") && choices.codec != QLatin1String("Trim")) {
    fail(errors, clip, message47.arg(QStringLiteral("47.95"), codecFamily(choices.codec)));
    return false;
  }
  // 2.-3. Trim and CSV read MXF material only.
  if (kind == 3 && isNonMxfMaterial(clip)) {
    fail(errors, clip,
         QStringLiteral("This is %1 file, can't perform MXF Trim operation.").arg(CConvertCorvel::codecTypeText(clip.type)));
    return false;
  }
  if (isCsvKind(kind)) {
    if (isNonMxfMaterial(clip)) {
      fail(errors, clip,
           QStringLiteral("This is %1 file, can't perform CSV extract.").arg(CConvertCorvel::codecTypeText(clip.type)));
      return false;
    }
  } else if (!colourSpaceMatches(choices, kind, clip)) {
    // 4. The clip's colour space against the material colour.
    fail(errors, clip, tr("This Clip's Color Space is different with the selected Material Color Space."));
    return false;
  }

  // 5. The output name.
  const QString& folder = choices.folder;
  QString name = choices.fileName.trimmed();
  if (!viewer) {
    name = clip.fileName;
    name.replace(u'\\', u'/');
    const qsizetype slash = name.lastIndexOf(u'/');
    if (slash > 0) name.truncate(slash);
  }
  // The 1 stands for the separator between folder and name.
  const qsizetype pathLength = folder.size() + 1 + name.size();

  if (choices.exportVideo) {
    // 6a. Name and path length (the numbered files add their digits).
    if (name.isEmpty()) {
      fail(errors, clip, tr("The File Name is empty. Please enter it."));
    } else {
      // Digits appended to the name shorten what is allowed: with 7 digits a length of 248 passes
      // and 249 fails, while a trim passes up to 255.
      const int digits = (kind == 3 || isVespKind(kind)) ? 0 : choices.digits;
      if (pathLength >= 256 - digits) fail(errors, clip, pathTooLong());
    }
    // 6b. Single-file MXF takes no 47.95p, 30p or 60p ProRes or sequence.
    if (isSingleFileMxfKind(kind) && (clip.proResDropFrame || clip.sequenceDropFrame)) {
      fail(errors, clip, message47.arg(frameRateText(clip.frameMode), codecFamily(choices.codec)));
      // The error just added makes this false. It ends the check early, so no resolution error is
      // added for a clip whose frame rate already rules it out.
      return errors.size() == before;
    }
    // 6c. Frame numbers and resolution.
    if (kind != 3 && !isCsvKind(kind)) {
      // The last frame number, start + frames - 1, may equal startMaximum. From start 0 with a
      // maximum of 9999, 10000 frames pass and 10001 fail. The cast widens the sum so that a long
      // range does not wrap.
      if (kind <= 2 && choices.start + static_cast<std::int64_t>(clip.rangeFrames) > choices.startMaximum + 1) {
        fail(errors, clip,
             tr("The number of saved frames exceeds the maximum limit.Please enter a larger number of digits."));
      }
      if (!viewer) {
        const std::int32_t code = sizeCodeFromText(choices.resolution);
        const QStringList list = resolutionList(choices.format, choices.codec, &clip);
        // resolutionList still contains these sizes for a 24p clip, so the flag is needed to force
        // the refusal below.
        const bool h24 = choices.codec.startsWith(QLatin1String("Helvo Intra 422")) && clip.is24p &&
                         (code == 9 || code == 11);
        // For an EDL clip this suppresses the Quality message, leaving the resolution message as
        // the one reported for the size.
        const bool fromEdl = h24 && choices.clipSource == kSourceEdl;
        const QString qualityMessage = tr("This is an %1 file, and can't be exported in the Quality mode for %2.");
        if (clip.type == 5 && choices.quality && !fromEdl) {
          // 16 and 17 are in this set too, so a high frame rate clip never reaches the NFR
          // message. The resolution test below still runs and can add a second error.
          if (clip.highFrameRate && oneOf(code, {4, 8, 9, 12, 13, 16, 17})) {
            fail(errors, clip, qualityMessage.arg(QStringLiteral("K90 HFR"), choices.resolution));
          } else if (code == 16 || code == 17) {
            fail(errors, clip, qualityMessage.arg(QStringLiteral("K90 NFR"), choices.resolution));
          }
        }
        if (!textsHaveSizeCode(list, code) || h24) {
          QString camera = clipTypeName(clip.type, clip.highFrameRate);
          if (h24) camera += QStringLiteral(" 24p");
          fail(errors, clip,
               tr("This is an %1 file, and can't be exported at a designated resolution.  Please check it.").arg(camera));
        }
      }
    }
    // 6d. A chunk clip is not trimmed.
    if (kind == 3 && !viewer && (clip.chunkClip || clip.chunkSubClip)) {
      fail(errors, clip, QStringLiteral("This is a Chunk Clip, and cannot be exported in RAW Trim format."));
    }
  } else if (choices.exportAudio) {
    // 7. Audio only.
    if (clip.channelPairMask == 0) fail(errors, clip, tr("This clip has no audio data."));
    if (pathLength > 253) fail(errors, clip, pathTooLong());
  }
  return errors.size() == before;
}

}  // namespace exportrules
