// The export dialog's rules as tables: format index, export kind, the
// resolution, codec and bit-depth lists, and the check of one clip with the
// exact texts the user sees.
#include "TaskQueue/exportrules.h"

#include <QCoreApplication>
#include <QTest>

#include <functional>
#include <vector>

using namespace exportrules;

namespace {

// The leading blanks are part of the texts, and the tests compare whole strings, so neither blanks
// nor order may change. The reselection test also counts positions: UHD is index 3 here and index
// 5 once the full and half entries stand in front.
const QStringList kFixedSizes = {"8K 8192*4320",       "8KUHD 7680*4320",    " 4K 4096*2160",      "UHD 3840*2160",
                                 " 2K 2048*1080",      " HD 1920*1080",      "4K Scope 4096*1716", " 4K Flat 3996*2160",
                                 " 2K Scope 2048*858", " 2K Flat 1998*1080"};
// The choices for Helvo MXF and for QuickTime, spelled exactly as in kFixedSizes, blanks included.
const QStringList kSingleFileSizes = {" 4K 4096*2160", "UHD 3840*2160", " 2K 2048*1080", " HD 1920*1080"};
// Kept apart from the 4444 family because a 4:2:2 clip in the Viewer is offered only these four,
// while other QuickTime cases expect both lists joined.
const QStringList kProRes422 = {"Apple ProRes 422 (Proxy)", "Apple ProRes 422 (LT)", "Apple ProRes 422",
                                "Apple ProRes 422 (HQ)"};
const QStringList kProRes4444 = {"Apple ProRes 4444", "Apple ProRes 4444 (XQ)"};

// Supplies a clip that passes the checks in combination with dpxFromViewer, so a row needs to set
// only the facts it is about. The facts not assigned here keep the defaults of ExportClipFacts.
ExportClipFacts clipOf(int type, QSize size = QSize(4096, 2160), int resolutionType = 3) {
  ExportClipFacts c;
  c.clipPath = QStringLiteral("/cards/A001/A001C002.MXF");
  c.fileName = QStringLiteral("A001C002/A001C002.MXF");
  c.type = type;
  c.size = size;
  c.resolutionType = resolutionType;
  c.mxfFile = true;
  // Works together with start and startMaximum in dpxFromViewer to decide the frame number check.
  c.rangeFrames = 20;
  // A mask of 0 is what the audio-only row uses to get the message about missing audio.
  c.channelPairMask = 1;
  return c;
}

// A Viewer export of a K70 clip to DPX that passes every check; the rows
// change what they test.
ExportChoices dpxFromViewer() {
  ExportChoices c;
  c.format = QStringLiteral("DPX");
  c.codec = QStringLiteral("RGB444");
  c.resolution = QStringLiteral("Full 4096*2160");
  c.clipSource = kSourceViewer;
  c.folder = QStringLiteral("/out");
  c.fileName = QStringLiteral("A001");
  // The DPX path limit depends on this setting: the rows expect 248 characters to pass and 249 to
  // fail, which leaves 11 characters below 260.
  c.digits = 7;
  c.start = 100;
  // With the 20 frames of clipOf, a start of 9980 ends at 9980 + 19 = 9999 and just passes; 9990
  // would end at 10009 and fails.
  c.startMaximum = 9999;
  return c;
}

// Folder "/out" plus "/" plus a name of the length that makes the whole
// path `total` characters.
QString nameForPathLength(int total) { return QString(total - 5, u'n'); }

// Compared character by character with what validateClip reports, so spacing and punctuation
// count. The two literals are joined by the compiler into one text.
const QString kPathMessage =
    "The length of the file path (including the File name) exceeds the maximum limit.Please make sure it is less "
    "than 260 characters.";

// One case of the validation test. The name becomes the tag in the test output, setUp changes the
// passing base pair, and messages lists the expected texts in the order they are reported. An
// empty list means that validateClip must return true.
struct ValidateRow {
  const char* name;
  std::function<void(ExportChoices&, ExportClipFacts&)> setUp;
  QStringList messages;
};

// The table is built once and handed out by reference, so validation_data and validation see the
// same rows under the same indexes. Rows may be added anywhere, as nothing refers to a fixed
// index.
const std::vector<ValidateRow>& validateRows() {
  static const std::vector<ValidateRow> rows = {
      {"passes", [](ExportChoices&, ExportClipFacts&) {}, {}},
      {"47.95p RAW as Helvo MXF stops",
       [](ExportChoices& c, ExportClipFacts& k) {
         // Expecting a single message despite the empty name proves that this check returns at
         // once, unlike most of the later ones, which let further messages follow.
         k.raw48 = true;
         c.format = "MXF";
         c.codec = "Helvo Intra 422";
         c.fileName = "";  // would add the empty-name message without the stop
       },
       {"This is 47.95p clip, and can not be exported in Helvo format."}},
      {"47.95p RAW as Trim passes",
       [](ExportChoices& c, ExportClipFacts& k) {
         // The same clip passes as Trim, so the stop above depends on the codec and not on the MXF
         // format.
         k.raw48 = true;
         c.format = "MXF";
         c.codec = "Trim";
       },
       {}},
      {"Trim on a DPX sequence",
       [](ExportChoices& c, ExportClipFacts& k) {
         // Type 20 is what the message calls a DPX file. The row clears mxfFile as well, as a
         // sequence is not an MXF file.
         k.type = 20;
         k.mxfFile = false;
         c.format = "MXF";
         c.codec = "Trim";
       },
       {"This is DPX file, can't perform MXF Trim operation."}},
      {"Trim on a ProRes MXF passes",
       [](ExportChoices& c, ExportClipFacts& k) {
         // clipOf leaves mxfFile set, and that lets a ProRes clip of type 18 be trimmed.
         k.type = 18;
         c.format = "MXF";
         c.codec = "Trim";
       },
       {}},
      {"CSV on a ProRes clip that is not MXF",
       [](ExportChoices& c, ExportClipFacts& k) {
         // Here the cleared mxfFile makes the difference: type 18 is the same as in the Trim row
         // above.
         k.type = 18;
         k.mxfFile = false;
         c.format = "CSV (All Meta)";
       },
       {"This is ProRes file, can't perform CSV extract."}},
      {"CSV skips the colour check",
       [](ExportChoices& c, ExportClipFacts& k) {
         // A Q-Log3 text against ictColor 1 is the kind of mismatch the next row rejects for DPX;
         // a CSV export must ignore it.
         k.ictColor = 1;
         k.colorSpaceText = "Q-Log3";
         c.format = "CSV (Cooke Lens Meta)";
       },
       {}},
      {"ZO1 input with a Q-Log3 clip",
       [](ExportChoices&, ExportClipFacts& k) {
         // ictColor 1 accepts a Q-Log2 clip, as a later row shows, but not a Q-Log3 one.
         k.ictColor = 1;
         k.colorSpaceText = "Q-Log3/V-Gamut";
       },
       {"This Clip's Color Space is different with the selected Material Color Space."}},
      {"ZO1 input with a Rec2020 material",
       [](ExportChoices& c, ExportClipFacts& k) {
         // The clip's own colour text stays at its default, so the material text alone must
         // trigger the message.
         k.ictColor = 1;
         c.materialColor = "Rec2020/HLG";
       },
       {"This Clip's Color Space is different with the selected Material Color Space."}},
      {"ZO1 input with a clip of type 16",
       [](ExportChoices&, ExportClipFacts& k) {
         // No colour text is set either: for ictColor 1 the clip type by itself is enough to fail.
         k.type = 16;
         k.ictColor = 1;
       },
       {"This Clip's Color Space is different with the selected Material Color Space."}},
      {"VU3 input with a Q-Log2 clip",
       [](ExportChoices&, ExportClipFacts& k) {
         // The reverse of the ZO1 rows: ictColor 8 rejects the Q-Log2 text that ictColor 1
         // accepts.
         k.ictColor = 8;
         k.colorSpaceText = "Q-Log2";
       },
       {"This Clip's Color Space is different with the selected Material Color Space."}},
      {"ZO1 input with a Q-Log2 clip passes",
       [](ExportChoices&, ExportClipFacts& k) {
         k.ictColor = 1;
         k.colorSpaceText = "Q-Log2";
       },
       {}},
      {"RAW material with a Rec709 clip",
       [](ExportChoices&, ExportClipFacts& k) { k.colorSpaceText = "Rec709"; },
       {"This Clip's Color Space is different with the selected Material Color Space."}},
      {"ProRes 4444 of a 4:2:2 clip from the browser",
       [](ExportChoices& c, ExportClipFacts& k) {
         // For a browser selection the codec list offers the 4444 entries even to a 4:2:2 clip, so
         // the mismatch has to be caught here, clip by clip. The resolution is changed too, since
         // the QuickTime list has no Full entry.
         c.format = "QuickTime";
         c.codec = "Apple ProRes 4444";
         c.clipSource = "Selected Clips";
         c.resolution = " HD 1920*1080";
         k.videoFormatCode = 18;
         k.subsampling = 3;
       },
       {"This Clip's Color Space is different with the selected Material Color Space."}},
      {"ProRes 4444 of a 4:4:4 clip from the browser passes",
       [](ExportChoices& c, ExportClipFacts& k) {
         c.format = "QuickTime";
         c.codec = "Apple ProRes 4444 (XQ)";
         c.clipSource = "Selected Clips";
         c.resolution = " HD 1920*1080";
         k.videoFormatCode = 18;
         // Only the subsampling and the codec differ from the row above: 3 stands for 4:2:2 and
         // fails, 4 stands for 4:4:4 and passes.
         k.subsampling = 4;
       },
       {}},
      {"empty file name",
       [](ExportChoices& c, ExportClipFacts&) { c.fileName = "   "; },
       {"The File Name is empty. Please enter it."}},
      {"DPX, 7 digits, path of 249",
       [](ExportChoices& c, ExportClipFacts&) { c.fileName = nameForPathLength(249); },
       {kPathMessage}},
      {"DPX, 7 digits, path of 248 passes",
       [](ExportChoices& c, ExportClipFacts&) { c.fileName = nameForPathLength(248); },
       {}},
      {"Vesp at 256",
       [](ExportChoices& c, ExportClipFacts&) {
         // For MXF the limit lies at 255 characters, since 255 + 4 = 259 stays below 260. That is
         // seven more than for DPX, the same number as the digits set in dpxFromViewer.
         c.format = "MXF";
         c.codec = "Vesp KAR-SQ 422";
         c.fileName = nameForPathLength(256);
       },
       {kPathMessage}},
      {"Vesp at 255 passes",
       [](ExportChoices& c, ExportClipFacts&) {
         c.format = "MXF";
         c.codec = "Vesp KAR-HQ 444";
         c.fileName = nameForPathLength(255);
       },
       {}},
      {"Trim at 256",
       [](ExportChoices& c, ExportClipFacts&) {
         // Trim shares the limit of the Vesp codecs: 256 fails and the next row's 255 passes.
         c.format = "MXF";
         c.codec = "Trim";
         c.fileName = nameForPathLength(256);
       },
       {kPathMessage}},
      {"Trim at 255 passes",
       [](ExportChoices& c, ExportClipFacts&) {
         c.format = "MXF";
         c.codec = "Trim";
         c.fileName = nameForPathLength(255);
       },
       {}},
      {"browser clip's name is cut at its last back-slash: 248 passes",
       [](ExportChoices& c, ExportClipFacts& k) {
         // The dialog's name plays no part for a browser selection; the clip's own fileName is
         // measured. Uncut, it would make 248 + 13 = 261 characters and fail, so passing proves
         // that the cut comes before the length check.
         c.clipSource = "Selected Clips";
         c.fileName = "ignored";
         k.fileName = nameForPathLength(248) + "\\A001C002.MXF";
       },
       {}},
      {"browser clip's name at 249",
       [](ExportChoices& c, ExportClipFacts& k) {
         c.clipSource = "Selected Clips";
         // An empty dialog name must not raise the empty-name message here, because the name comes
         // from the clip.
         c.fileName = "";
         k.fileName = nameForPathLength(249) + "/A001C002.MXF";
       },
       {kPathMessage}},
      {"audio only at 253 passes",
       [](ExportChoices& c, ExportClipFacts&) {
         // Without video the limit moves to 253 although the format is still DPX with 7 digits;
         // 254 is the first length that fails.
         c.exportVideo = false;
         c.exportAudio = true;
         c.fileName = nameForPathLength(253);
       },
       {}},
      {"audio only at 254",
       [](ExportChoices& c, ExportClipFacts&) {
         c.exportVideo = false;
         c.exportAudio = true;
         c.fileName = nameForPathLength(254);
       },
       {kPathMessage}},
      {"audio only without audio, path too long: both",
       [](ExportChoices& c, ExportClipFacts& k) {
         // Neither failure stops the check, so both messages are expected, the missing audio
         // first.
         c.exportVideo = false;
         c.exportAudio = true;
         c.fileName = nameForPathLength(254);
         k.channelPairMask = 0;
       },
       {"This clip has no audio data.", kPathMessage}},
      {"30p ProRes as Helvo stops",
       [](ExportChoices& c, ExportClipFacts& k) {
         // A ProRes clip has its drop-frame flag in proResDropFrame, while the sequence row below
         // uses sequenceDropFrame. The low byte of the frame mode, 0x1E, is 30, the rate the
         // message names.
         k.type = 18;
         k.proResDropFrame = true;
         k.frameMode = 0xC000001Eu;
         c.format = "MXF";
         c.codec = "Helvo Intra 422 (Tavrin)";
         c.fileName = nameForPathLength(300);  // the path message comes first
       },
       {kPathMessage, "This is 30p clip, and can not be exported in Helvo format."}},
      {"60p sequence as Vesp",
       [](ExportChoices& c, ExportClipFacts& k) {
         // The low byte 0x3C is 60, which appears as 60p in the message. The codec family, here
         // Vesp, is also worked into the text.
         k.type = 21;
         k.sequenceDropFrame = true;
         k.frameMode = 0x4000003Cu;
         c.format = "MXF";
         c.codec = "Vesp KAR-Lite 422";
       },
       {"This is 60p clip, and can not be exported in Vesp format."}},
      {"unknown drop-frame mode",
       [](ExportChoices& c, ExportClipFacts& k) {
         k.type = 18;
         k.proResDropFrame = true;
         // A mode that matches no known rate still fails the export; the message then carries the
         // word Illegal in place of a number.
         k.frameMode = 7;
         c.format = "MXF";
         c.codec = "Helvo Intra 422";
       },
       {"This is Illegal p clip, and can not be exported in Helvo format."}},
      {"Start 9990 with 20 frames",
       [](ExportChoices& c, ExportClipFacts&) { c.start = 9990; },
       {"The number of saved frames exceeds the maximum limit.Please enter a larger number of digits."}},
      {"Start 9980 with 20 frames passes", [](ExportChoices& c, ExportClipFacts&) { c.start = 9980; }, {}},
      {"K90 HFR in Quality mode from the browser",
       [](ExportChoices& c, ExportClipFacts& k) {
         // Type 5 is reported as K90. The message is put together from the HFR flag and the chosen
         // resolution text, so the row sets both.
         k.type = 5;
         k.highFrameRate = true;
         c.clipSource = "Selected Clips";
         c.resolution = "UHD 3840*2160";
         c.quality = true;
       },
       {"This is an K90 HFR file, and can't be exported in the Quality mode for UHD 3840*2160."}},
      {"K90 HFR without Quality mode passes",
       [](ExportChoices& c, ExportClipFacts& k) {
         // Same clip, source and resolution as above, which leaves the Quality mode as the only
         // cause of that failure.
         k.type = 5;
         k.highFrameRate = true;
         c.clipSource = "Selected Clips";
         c.resolution = "UHD 3840*2160";
       },
       {}},
      {"K90 NFR at 8K in Quality mode",
       [](ExportChoices& c, ExportClipFacts& k) {
         // highFrameRate keeps its default here, and the message says NFR instead of HFR.
         k.type = 5;
         c.clipSource = "Selected Clips";
         c.resolution = "8K 8192*4320";
         c.quality = true;
       },
       {"This is an K90 NFR file, and can't be exported in the Quality mode for 8K 8192*4320."}},
      {"K90 24p Helvo at UHD from the EDL: resolution only, with 24p",
       [](ExportChoices& c, ExportClipFacts& k) {
         // With the EDL as source the Quality check reports nothing even though quality is set.
         // The resolution check still fails, because the Helvo list of a 24p clip has no UHD
         // entry.
         k.type = 5;
         k.highFrameRate = true;
         k.is24p = true;
         c.format = "MXF";
         c.codec = "Helvo Intra 422";
         c.clipSource = kSourceEdl;
         c.resolution = "UHD 3840*2160";
         c.quality = true;
       },
       {"This is an K90 HFR 24p file, and can't be exported at a designated resolution.  Please check it."}},
      {"the same from the browser: Quality and resolution",
       [](ExportChoices& c, ExportClipFacts& k) {
         // Only clipSource differs from the row above, and that brings in the Quality message. It
         // comes first and does not stop the resolution check.
         k.type = 5;
         k.highFrameRate = true;
         k.is24p = true;
         c.format = "MXF";
         c.codec = "Helvo Intra 422";
         c.clipSource = "Selected Clips";
         c.resolution = "UHD 3840*2160";
         c.quality = true;
       },
       {"This is an K90 HFR file, and can't be exported in the Quality mode for UHD 3840*2160.",
        "This is an K90 HFR 24p file, and can't be exported at a designated resolution.  Please check it."}},
      {"type 19 to QuickTime is Unknown",
       [](ExportChoices& c, ExportClipFacts& k) {
         // The QuickTime resolution list is empty for type 19, so no resolution can match, not
         // even HD. The type has no name of its own in the message either.
         k.type = 19;
         c.format = "QuickTime";
         c.codec = "Apple ProRes 422";
         c.clipSource = "Selected Clips";
         c.resolution = " HD 1920*1080";
       },
       {"This is an Unknown file, and can't be exported at a designated resolution.  Please check it."}},
      {"half size of a K70 clip without a half class",
       [](ExportChoices& c, ExportClipFacts& k) {
         // A K70 clip of resolution class 6 gets a list without a half entry, so the half size
         // chosen here cannot be found in it.
         k.resolutionType = 6;
         c.clipSource = "Selected Clips";
         c.resolution = "1/2 960*540";
       },
       {"This is an K70 file, and can't be exported at a designated resolution.  Please check it."}},
      {"chunk clip as Trim from the browser",
       [](ExportChoices& c, ExportClipFacts& k) {
         // This row sets chunkSubClip, the Viewer row below sets chunkClip. The two flags are
         // separate facts and must not be swapped.
         k.chunkSubClip = true;
         c.format = "MXF";
         c.codec = "Trim";
         c.clipSource = "Selected Clips";
       },
       {"This is a Chunk Clip, and cannot be exported in RAW Trim format."}},
      {"chunk clip as Trim from the Viewer passes",
       [](ExportChoices& c, ExportClipFacts& k) {
         // validateClip lets this pair pass; in the Viewer it is codecList that leaves Trim out
         // for a chunk clip.
         k.chunkClip = true;
         c.format = "MXF";
         c.codec = "Trim";
       },
       {}},
  };
  return rows;
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs each _data slot before the test
// of the same name. The tests share only constant tables and build their own choices and clips, so
// they do not depend on their order. As the class is declared in a .cpp file, the generated moc
// code has to be included at the end.
class ExportRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void formatIndexes_data();
  void formatIndexes();
  void exportKinds_data();
  void exportKinds();
  void exrInjectFlag();
  void resolutionLists_data();
  void resolutionLists();
  void resolutionItemsAndReselection();
  void codecLists_data();
  void codecLists();
  void formatEffects_data();
  void formatEffects();
  void validation_data();
  void validation();
  void validationKeepsEarlierErrors();
};

// The three CSV texts share index 4, so the index alone does not tell which metadata is exported.
void ExportRulesTest::formatIndexes_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<int>("index");
  QTest::newRow("DPX") << "DPX" << 0;
  QTest::newRow("OpenEXR") << "OpenEXR" << 1;
  QTest::newRow("inject") << "OpenEXR (Inject Meta)" << 2;
  QTest::newRow("MXF") << "MXF" << 3;
  QTest::newRow("Cooke") << "CSV (Cooke Lens Meta)" << 4;
  QTest::newRow("Spirit") << "CSV (Spirit Level Meta)" << 4;
  QTest::newRow("All") << "CSV (All Meta)" << 4;
  QTest::newRow("QuickTime") << "QuickTime" << 5;
  QTest::newRow("TIFF") << "TIFF" << 6;
  // Matching is case-sensitive, and an unmatched text yields 0, the same index as DPX. A caller
  // cannot tell the two apart by the result.
  QTest::newRow("case") << "mxf" << 0;
  QTest::newRow("empty") << "" << 0;
}

void ExportRulesTest::formatIndexes() {
  QFETCH(QString, format);
  QFETCH(int, index);
  QCOMPARE(formatIndex(format), index);
}

// The third column matters only to the Helvo codecs: 480 selects kind 5, or 20 for the Tavrin
// codec, and the other classes tested give 4 and 19.
void ExportRulesTest::exportKinds_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("codec");
  QTest::addColumn<QString>("videoClass");
  QTest::addColumn<int>("kind");
  QTest::newRow("DPX") << "DPX" << "RGB444" << "" << 0;
  QTest::newRow("TIFF") << "TIFF" << "LZW" << "" << 1;
  QTest::newRow("EXR") << "OpenEXR" << "PIZ" << "" << 2;
  QTest::newRow("EXR inject") << "OpenEXR (Inject Meta)" << "" << "" << 2;
  QTest::newRow("Vesp Lite") << "MXF" << "Vesp KAR-Lite 422" << "" << 6;
  QTest::newRow("Vesp SQ 422") << "MXF" << "Vesp KAR-SQ 422" << "" << 7;
  QTest::newRow("Vesp SQ 444") << "MXF" << "Vesp KAR-SQ 444" << "" << 8;
  QTest::newRow("Vesp HQ") << "MXF" << "Vesp KAR-HQ 444" << "" << 9;
  QTest::newRow("Trim") << "MXF" << "Trim" << "" << 3;
  QTest::newRow("Helvo 480") << "MXF" << "Helvo Intra 422" << "480" << 5;
  QTest::newRow("Helvo 220") << "MXF" << "Helvo Intra 422" << "220" << 4;
  QTest::newRow("Helvo Tavrin 480") << "MXF" << "Helvo Intra 422 (Tavrin)" << "480" << 20;
  QTest::newRow("Helvo Tavrin other") << "MXF" << "Helvo Intra 422 (Tavrin)" << "" << 19;
  // The lower-case spelling is not recognised as Trim and falls to 0, the kind that DPX has as
  // well.
  QTest::newRow("MXF other") << "MXF" << "trim" << "" << 0;
  QTest::newRow("Proxy") << "QuickTime" << "Apple ProRes 422 (Proxy)" << "" << 10;
  QTest::newRow("LT") << "QuickTime" << "Apple ProRes 422 (LT)" << "" << 11;
  QTest::newRow("422") << "QuickTime" << "Apple ProRes 422" << "" << 12;
  QTest::newRow("HQ") << "QuickTime" << "Apple ProRes 422 (HQ)" << "" << 13;
  QTest::newRow("4444") << "QuickTime" << "Apple ProRes 4444" << "" << 14;
  QTest::newRow("XQ") << "QuickTime" << "Apple ProRes 4444 (XQ)" << "" << 15;
  QTest::newRow("QuickTime other") << "QuickTime" << "RGB444" << "" << 0;
  QTest::newRow("Cooke") << "CSV (Cooke Lens Meta)" << "" << "" << 16;
  QTest::newRow("Spirit") << "CSV (Spirit Level Meta)" << "" << "" << 17;
  QTest::newRow("All") << "CSV (All Meta)" << "" << "" << 18;
  // The format is decided first: a known codec name does not rescue an unknown format.
  QTest::newRow("unknown format") << "AVI" << "Trim" << "" << 0;
}

void ExportRulesTest::exportKinds() {
  QFETCH(QString, format);
  QFETCH(QString, codec);
  QFETCH(QString, videoClass);
  QFETCH(int, kind);
  QCOMPARE(exportKind(format, codec, videoClass), kind);
}

// The flag is an optional output; exportKinds calls the same function without it.
void ExportRulesTest::exrInjectFlag() {
  bool inject = false;
  exportKind("OpenEXR (Inject Meta)", "", "", &inject);
  QVERIFY(inject);
  exportKind("OpenEXR", "", "", &inject);
  QVERIFY(!inject);
  // Preset to true, since with false an untouched flag could not be told from one that was
  // cleared.
  inject = true;
  exportKind("DPX", "", "", &inject);
  QVERIFY(inject);  // only the OpenEXR texts touch the flag
}

// Expected lists in their raw form, with the separator entry still in them. A type of -1 makes the
// test pass a null clip.
void ExportRulesTest::resolutionLists_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("codec");
  QTest::addColumn<int>("type");  // -1: no clip
  QTest::addColumn<int>("resolutionType");
  QTest::addColumn<QStringList>("list");
  // The "-" marks the place of a separator between the clip's own sizes and the fixed ones;
  // resolutionItems later turns it into an index.
  const QStringList fixed = QStringList{"-"} + kFixedSizes;
  const QString full = "Full 4096*2160";
  const QString half = "1/2 2048*1080";
  // With no clip there is no picture size to append, so the first two entries are bare words.
  QTest::newRow("DPX without a clip") << "DPX" << "" << -1 << 0 << QStringList{"Full", "1/2"} + fixed;
  QTest::newRow("EXR, K90") << "OpenEXR" << "" << 5 << 3 << QStringList{full, half} + fixed;
  QTest::newRow("TIFF, K70 of class 3") << "TIFF" << "" << 6 << 3 << QStringList{full, half} + fixed;
  // The class decides on the half entry: class 3 in the row above has it, class 6 does not.
  QTest::newRow("TIFF, K70 of class 6") << "TIFF" << "" << 6 << 6 << QStringList{full} + fixed;
  QTest::newRow("inject, Helvo") << "OpenEXR (Inject Meta)" << "" << 10 << 3 << QStringList{full} + fixed;
  // Type 19 has neither a full nor a half entry, so its list begins with the separator itself.
  QTest::newRow("DPX, type 19") << "DPX" << "" << 19 << 3 << fixed;
  QTest::newRow("MXF Vesp") << "MXF" << "Vesp KAR-SQ 444" << 5 << 3 << QStringList{" HD 1920*1080"};
  QTest::newRow("MXF Helvo") << "MXF" << "Helvo Intra 422" << -1 << 0 << kSingleFileSizes;
  QTest::newRow("QuickTime without a clip") << "QuickTime" << "" << -1 << 0 << kSingleFileSizes;
  QTest::newRow("QuickTime, ProRes") << "QuickTime" << "" << 18 << 0 << kSingleFileSizes;
  QTest::newRow("QuickTime, OpenEXR") << "QuickTime" << "" << 22 << 0 << kSingleFileSizes;
  // Types 19 and 4 get no QuickTime sizes at all, whereas a null clip gets the four standard ones.
  QTest::newRow("QuickTime, type 19") << "QuickTime" << "" << 19 << 0 << QStringList{};
  QTest::newRow("QuickTime, type 4") << "QuickTime" << "" << 4 << 0 << QStringList{};
  QTest::newRow("CSV") << "CSV (All Meta)" << "" << 5 << 3 << QStringList{};
}

void ExportRulesTest::resolutionLists() {
  QFETCH(QString, format);
  QFETCH(QString, codec);
  QFETCH(int, type);
  QFETCH(int, resolutionType);
  QFETCH(QStringList, list);
  // resolutionList accepts a null pointer for "no clip"; the resolutionType column is unused in
  // that case.
  if (type < 0) {
    QCOMPARE(resolutionList(format, codec, nullptr), list);
  } else {
    const ExportClipFacts clip = clipOf(type, QSize(4096, 2160), resolutionType);
    QCOMPARE(resolutionList(format, codec, &clip), list);
  }
}

// Covers the step from the raw list to the entries shown, and then the choice of the entry to
// select again when the list has changed.
void ExportRulesTest::resolutionItemsAndReselection() {
  // An odd picture size halves downwards.
  const ExportClipFacts k90 = clipOf(5, QSize(4097, 2161));
  ResolutionItems dpx = resolutionItems("DPX", "RGB444", &k90);
  QCOMPARE(dpx.items, QStringList({"Full 4097*2161", "1/2 2048*1080"}) + kFixedSizes);
  // The "-" entry is removed from the items and its position reported instead: two entries precede
  // it, so the index is 2. A value of -1 means no separator.
  QCOMPARE(dpx.firstSeparator, 2);
  QCOMPARE(dpx.secondSeparator, -1);

  // Helvo of a 24p clip loses UHD and HD; without 24p it keeps them.
  ExportClipFacts k24 = clipOf(5);
  k24.is24p = true;
  const ResolutionItems helvo24 = resolutionItems("MXF", "Helvo Intra 422 (Tavrin)", &k24);
  QCOMPARE(helvo24.items, QStringList({" 4K 4096*2160", " 2K 2048*1080"}));
  // The single-file lists contain no "-", hence no separator index.
  QCOMPARE(helvo24.firstSeparator, -1);
  k24.is24p = false;
  QCOMPARE(resolutionItems("MXF", "Helvo Intra 422", &k24).items, kSingleFileSizes);

  // Re-selection by resolution code: "1/2 ..." keeps the half entry of
  // another size, a kept code the list lacks falls back.
  QCOMPARE(resolutionReselectIndex(dpx.items, "1/2 1024*540", true), 1);
  // Counted in the DPX list: Full, 1/2, 8K, 8KUHD, 4K, UHD, so UHD has index 5.
  QCOMPARE(resolutionReselectIndex(dpx.items, "UHD 3840*2160", true), 5);
  // The 24p list has lost UHD, so the choice falls back to index 0, which is the 4K entry there.
  QCOMPARE(resolutionReselectIndex(helvo24.items, "UHD 3840*2160", true), 0);
  QCOMPARE(resolutionReselectIndex(kSingleFileSizes, "8K 8192*4320", false), 0);
  const QStringList noClip = resolutionItems("DPX", "", nullptr).items;
  // Found without a clip as well: Full, 1/2 and 8K come before 8KUHD, which gives 3.
  QCOMPARE(resolutionReselectIndex(noClip, "8KUHD 7680*4320", false), 3);
  // An empty earlier choice falls back to the 4K entry and not to the first one.
  QCOMPARE(resolutionReselectIndex(noClip, "", false), 4);  // " 4K 4096*2160"
  // When the list has neither the wanted size nor 4K, the first entry is taken.
  QCOMPARE(resolutionReselectIndex(QStringList{" HD 1920*1080"}, "UHD 3840*2160", false), 0);
}

// The variant number picks the change that codecLists makes to the clip, so the list below and the
// switch there must be kept in step.
void ExportRulesTest::codecLists_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("source");
  QTest::addColumn<int>("type");  // -1: no clip
  QTest::addColumn<int>("variant");
  QTest::addColumn<bool>("settingsOn");
  QTest::addColumn<QStringList>("list");
  const QStringList vesp = {"Vesp KAR-Lite 422", "Vesp KAR-SQ 422", "Vesp KAR-SQ 444", "Vesp KAR-HQ 444"};
  const QStringList exr = {"No Compression", "RLE", "ZIPS", "ZIP", "PIZ"};
  // variant: 0 plain, 1 RAW 47.95p, 2 chunk clip, 3 not an MXF file,
  // 4 format code 9 in 4:2:2, 5 format code 25, 6 format code 26 in 4:4:4
  QTest::newRow("DPX") << "DPX" << "Viewer" << -1 << 0 << false << QStringList{"RGB444"};
  QTest::newRow("EXR") << "OpenEXR" << "Viewer" << -1 << 0 << false << exr;
  QTest::newRow("EXR lossy") << "OpenEXR (Inject Meta)" << "Viewer" << -1 << 0 << true
                             << exr + QStringList{"PXR24", "B44", "B44A", "DWAA", "DWAB"};
  QTest::newRow("TIFF") << "TIFF" << "Viewer" << -1 << 0 << false << QStringList{"No Compression"};
  QTest::newRow("TIFF compression") << "TIFF" << "Viewer" << -1 << 0 << true
                                    << QStringList{"No Compression", "LZW", "Pack Bits", "Deflate", "Adobe Deflate"};
  QTest::newRow("MXF without a clip") << "MXF" << "Viewer" << -1 << 0 << false << QStringList{"Helvo Intra 422", "Trim"};
  // The Vesp codecs appear only with their setting on, and they go between Helvo and Trim.
  QTest::newRow("MXF with Vesp") << "MXF" << "Viewer" << 5 << 0 << true
                                 << QStringList{"Helvo Intra 422"} + vesp + QStringList{"Trim"};
  // In the Viewer a 47.95p clip leaves only Trim, even with the Vesp setting on; the browser row
  // below keeps Helvo.
  QTest::newRow("MXF, 47.95p in the Viewer") << "MXF" << "Viewer" << 5 << 1 << true << QStringList{"Trim"};
  QTest::newRow("MXF, 47.95p from the browser") << "MXF" << "Selected Clips" << 5 << 1 << false
                                               << QStringList{"Helvo Intra 422", "Trim"};
  QTest::newRow("MXF, chunk clip in the Viewer") << "MXF" << "Viewer" << 5 << 2 << false
                                                << QStringList{"Helvo Intra 422"};
  QTest::newRow("MXF, sequence in the Viewer") << "MXF" << "Viewer" << 20 << 0 << false
                                              << QStringList{"Helvo Intra 422"};
  // Variant 3 clears mxfFile and Trim disappears; the ProRes MXF row that follows keeps it.
  QTest::newRow("MXF, ProRes file in the Viewer") << "MXF" << "Viewer" << 18 << 3 << false
                                                 << QStringList{"Helvo Intra 422"};
  QTest::newRow("MXF, ProRes MXF in the Viewer") << "MXF" << "Viewer" << 18 << 0 << false
                                                << QStringList{"Helvo Intra 422", "Trim"};
  QTest::newRow("MXF, sequence from the EDL") << "MXF" << "EDL" << 20 << 0 << false
                                             << QStringList{"Helvo Intra 422", "Trim"};
  QTest::newRow("QuickTime without a clip") << "QuickTime" << "Viewer" << -1 << 0 << false << kProRes422 + kProRes4444;
  // Only the Viewer narrows the list to the 422 family. The same clip from the browser, in the
  // next row, still gets the 4444 codecs.
  QTest::newRow("QuickTime, 4:2:2 clip in the Viewer") << "QuickTime" << "Viewer" << 10 << 4 << false << kProRes422;
  QTest::newRow("QuickTime, 4:2:2 clip from the browser") << "QuickTime" << "Selected Clips" << 10 << 4 << false
                                                         << kProRes422 + kProRes4444;
  // This clip has subsampling 3 like variant 4 but keeps the 4444 codecs, so the format code takes
  // part in the decision.
  QTest::newRow("QuickTime, format 25 in the Viewer") << "QuickTime" << "Viewer" << 22 << 5 << false
                                                     << kProRes422 + kProRes4444;
  QTest::newRow("QuickTime, 4:4:4 in the Viewer") << "QuickTime" << "Viewer" << 22 << 6 << false
                                                 << kProRes422 + kProRes4444;
  QTest::newRow("CSV") << "CSV (All Meta)" << "Viewer" << 5 << 0 << true << QStringList{};
}

void ExportRulesTest::codecLists() {
  QFETCH(QString, format);
  QFETCH(QString, source);
  QFETCH(int, type);
  QFETCH(int, variant);
  QFETCH(bool, settingsOn);
  QFETCH(QStringList, list);
  ExportChoices c;
  c.format = format;
  c.clipSource = source;
  // One column drives three settings. That is enough because each row names a single format, and
  // the rows show one setting at work per format.
  c.vespExport = c.exrLossy = c.tiffCompression = settingsOn;
  // For a row without a clip this object is only a placeholder; the call below passes a null
  // pointer instead.
  ExportClipFacts clip = clipOf(type < 0 ? 0 : type);
  // Every variant starts from format code 5 in 4:2:2, and the switch overrides only what its case
  // is about. Variant 0 takes the default branch and changes nothing.
  clip.videoFormatCode = 5;
  clip.subsampling = 3;
  switch (variant) {
    case 1:
      clip.raw48 = true;
      break;
    case 2:
      clip.chunkClip = true;
      break;
    case 3:
      clip.mxfFile = false;
      break;
    case 4:
      clip.videoFormatCode = 9;
      break;
    case 5:
      clip.videoFormatCode = 25;
      break;
    case 6:
      clip.videoFormatCode = 26;
      clip.subsampling = 4;
      break;
    default:
      break;
  }
  QCOMPARE(codecList(c, type < 0 ? nullptr : &clip), list);
}

// The flags column is positional: its six values must follow the order in which formatEffects
// builds its list from the result.
void ExportRulesTest::formatEffects_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<int>("kind");
  // video, codec row only, audio, class, numbered rows, bit depths set
  QTest::addColumn<QList<bool>>("flags");
  QTest::addColumn<QStringList>("bitDepths");
  using F = QList<bool>;
  QTest::newRow("DPX") << "DPX" << 0 << F{true, false, true, false, true, true} << QStringList{"16", "10"};
  QTest::newRow("EXR") << "OpenEXR" << 2 << F{true, false, true, false, true, true} << QStringList{"16", "32"};
  QTest::newRow("TIFF") << "TIFF" << 1 << F{true, false, true, false, true, true} << QStringList{"16", "32"};
  // Trim is the one row here with the codec-row-only flag set.
  QTest::newRow("Trim") << "MXF" << 3 << F{true, true, false, false, true, false} << QStringList{};
  QTest::newRow("Vesp HQ") << "MXF" << 9 << F{true, false, false, false, false, true} << QStringList{"12", "10"};
  QTest::newRow("Vesp Lite") << "MXF" << 6 << F{true, false, false, false, false, true} << QStringList{"10"};
  // The class choice is enabled for the Helvo kinds alone, which fits exportKind, where the class
  // changes only their result.
  QTest::newRow("Helvo") << "MXF" << 4 << F{true, false, false, true, false, true} << QStringList{"10"};
  QTest::newRow("Helvo Tavrin 480") << "MXF" << 20 << F{true, false, false, true, false, true} << QStringList{"10"};
  // Kind 0 is also the kind of DPX, yet the effects differ: no audio and no bit depths. The kind
  // is therefore not enough without the format.
  QTest::newRow("MXF other") << "MXF" << 0 << F{true, false, false, false, true, false} << QStringList{};
  // A CSV export has no video area even though formatEffects passes both boxes as checked.
  QTest::newRow("CSV") << "CSV (Spirit Level Meta)" << 17 << F{false, false, false, false, true, false}
                       << QStringList{};
  QTest::newRow("ProRes 4444") << "QuickTime" << 14 << F{true, false, false, false, false, true} << QStringList{"12"};
  QTest::newRow("ProRes XQ") << "QuickTime" << 15 << F{true, false, false, false, false, true} << QStringList{"12"};
  QTest::newRow("ProRes HQ") << "QuickTime" << 13 << F{true, false, false, false, false, true} << QStringList{"10"};
}

void ExportRulesTest::formatEffects() {
  QFETCH(QString, format);
  QFETCH(int, kind);
  QFETCH(QList<bool>, flags);
  QFETCH(QStringList, bitDepths);
  // Both boxes are passed as checked, so a false value for video or audio can come only from the
  // format and kind.
  const FormatEffect e = formatEffect(format, kind, true, true);
  // The extra parentheses keep the commas of the braced list from being read as separate arguments
  // of the QCOMPARE macro.
  QCOMPARE((QList<bool>{e.videoEnabled, e.codecRowOnly, e.audioEnabled, e.classEnabled, e.numberedRows,
                        e.setBitDepths}),
           flags);
  QCOMPARE(e.bitDepths, bitDepths);
  // Unchecked boxes keep their areas disabled whatever the format.
  const FormatEffect off = formatEffect(format, kind, false, false);
  QVERIFY(!off.videoEnabled);
  QVERIFY(!off.audioEnabled);
}

// Passes only the row's index, because a test column needs a type known to Qt's meta-type system,
// which ValidateRow with its std::function is not.
void ExportRulesTest::validation_data() {
  QTest::addColumn<int>("row");
  const auto& rows = validateRows();
  for (std::size_t i = 0; i < rows.size(); ++i) QTest::newRow(rows[i].name) << static_cast<int>(i);
}

// Each row starts from fresh copies of the passing pair, with a clip of type 6, the K70, and lets
// setUp change them, so no row can influence another.
void ExportRulesTest::validation() {
  QFETCH(int, row);
  const ValidateRow& r = validateRows()[static_cast<std::size_t>(row)];
  ExportChoices choices = dpxFromViewer();
  ExportClipFacts clip = clipOf(6);
  r.setUp(choices, clip);
  QList<errorInfoList> errors;
  const bool ok = validateClip(errors, choices, clip);
  QStringList messages;
  for (const errorInfoList& e : errors) {
    // An error identifies the clip by its full clipPath, not by the fileName used for the length
    // check.
    QCOMPARE(e.path, clip.clipPath);
    QCOMPARE(e.code, 0);
    messages << e.message;
  }
  // Compares the whole list, so an extra, missing or reordered message fails the row. The return
  // value has to agree with it.
  QCOMPARE(messages, r.messages);
  QCOMPARE(ok, r.messages.isEmpty());
}

void ExportRulesTest::validationKeepsEarlierErrors() {
  // A batch collects the failures of every clip in one list.
  QList<errorInfoList> errors{{7, "/cards/first", "earlier"}};
  ExportChoices choices = dpxFromViewer();
  ExportClipFacts clip = clipOf(6);
  // True although the list is not empty: the result speaks for this clip alone, not for the errors
  // collected before it.
  QVERIFY(validateClip(errors, choices, clip));
  QCOMPARE(errors.size(), 1);
  // 9990 + 19 = 10009 exceeds startMaximum, so a second error is expected behind the first, which
  // must remain unchanged.
  choices.start = 9990;
  QVERIFY(!validateClip(errors, choices, clip));
  QCOMPARE(errors.size(), 2);
  QCOMPARE(errors.first().message, QString("earlier"));
}

// The application object exists before the tests run. qExec returns the number of failed tests, so
// an exit code of 0 means that all passed.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ExportRulesTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "ExportRulesTest.moc"
