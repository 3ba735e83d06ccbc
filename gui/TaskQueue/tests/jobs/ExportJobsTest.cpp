/*
 * Checks how the choices of an export dialog and a list of clips become task records. Most tests
 * start from dpxState(), change the fields under test, and build an ExportJobBuilder over a
 * RecordingQueue. They then either call one filling step directly on an empty record, or submit
 * clips and read the copies the queue kept. Qt Test runs the function ending in _data first and
 * then the test body once per row. Clips stay owned by a ClipSet while queue entries point at
 * them, and ModalRuns records the error box. The task manager and settings tests use those parts
 * instead of the recording queue.
 */
#include "ExportJobsSupport.h"
#include "ExportJobsTests.h"
#include "Engine/Grading/cparameterCalc.h"
#include "TaskRig.h"
#include "quillmarsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


using namespace exportjobstest;

namespace {

// Gives the constant the type of the record's format fields and of the uint columns, since
// QCOMPARE and the row data both need matching types.
constexpr std::uint32_t kNone = corvel::FORMAT_NONE;

// The submit callback holds a pointer to the queue, so the queue must stay in place for as long as
// the builder is used. A null calc or edl runs the builder without a grading panel or without EDL
// items.
ExportJobBuilder builderFor(const ExportDialogState& state, RecordingQueue& queue, const CParameterCalc* calc = nullptr,
                            const ExportEdlLookup* edl = nullptr) {
  return ExportJobBuilder(state, queue.submit(), calc, edl);
}

// A clip whose range comes from EDL marks 10..19 of a 01:02:30:00 start.
void makeEdlClip(CClipDataNotifier* clip) {
  // Source 3 is the value the tests later expect an EDL clip to keep after an export, where other
  // clips are moved to another source.
  clip->setTimecodeSource(3);
  METADATE facts;
  // 90000 frames at 24 per second are 3750 seconds, which is 1 hour, 2 minutes and 30 seconds.
  facts.startTimecode = corvel::CTimecode(90000, corvel::FRAMEMODE_24);
  clip->setMetadata(facts);
  EdlItemInfo edl;
  // The marks are absolute timecodes, not offsets: 90010 - 90000 = 10, the in point that
  // viewerClipKeepsDuplicationAndNamedPath expects in exportIn.
  edl.markIn = corvel::CTimecode(90010, corvel::FRAMEMODE_24);
  edl.markOut = corvel::CTimecode(90019, corvel::FRAMEMODE_24);
  clip->setEdlInfo(edl);
}

// A grading panel whose values give an HDR output (the Rec2020/Q-Log3
// work space with the viewer section on).
class HdrPanel : public CParameterCalc {
 protected:
  void panelValues(ParamSettingData& data) const override {
    // Starts from default values so that the two settings below are the only ones that differ from
    // a neutral panel.
    data = ParamSettingData();
    data.cinema.input.lut.workSpace = QStringLiteral("Rec2020/Q-Log3");
    data.cinema.viewer.check = true;
  }
};

}  // namespace

// The first six columns are dialog choices, the rest what fillJobOptions must make of them.
// Numbered sequences expect a printf-style frame field in the suffix and the dialog's start number
// 100; the single-file kinds expect a bare extension and start number 0, although the dialog still
// says 100.
void ExportJobsTest::writerRecordPerKind_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("codec");
  QTest::addColumn<QString>("videoClass");
  QTest::addColumn<QString>("bitDepth");
  QTest::addColumn<QString>("delimiter");
  QTest::addColumn<int>("digits");
  // Row values must have the exact column type, hence 1u and 100ull in the rows; plain string
  // literals are turned into QString by Qt Test.
  QTest::addColumn<uint>("videoFormat");
  QTest::addColumn<QString>("suffix");
  QTest::addColumn<qulonglong>("startNumber");
  // True where fillJobOptions must hand back a pointer to the record's bake flag. That holds for
  // the Helvo and Vesp rows; ProRes has a bake flag too, but its pointer must stay null.
  QTest::addColumn<bool>("colourFlagOut");
  QTest::addColumn<QString>("record");
  const QString mxf = QStringLiteral("MXF");
  const QString qt = QStringLiteral("QuickTime");
  // The reel is empty because no clip or EDL item takes part here, and tc12m=1 comes from the
  // setting the test body switches on.
  QTest::newRow("DPX") << "DPX" << "" << "" << "10" << "_" << 7 << 1u << "_%07d.dpx" << 100ull << false
                       << "DPX 4096x2160 bits=10 reel='' tc12m=1";
  // The digit count goes into the zero-padded field and the delimiter in front of it: "-" and 10
  // give "-%010d.dpx".
  QTest::newRow("DPX 10 digits") << "DPX" << "" << "" << "16" << "-" << 10 << 1u << "-%010d.dpx" << 100ull << false
                                 << "DPX 4096x2160 bits=16 reel='' tc12m=1";
  // comp=2 equals the codecIndex the test body sets; the OpenEXR rows show the same 2 for another
  // codec name.
  QTest::newRow("TIFF") << "TIFF" << "LZW" << "" << "16" << "_" << 7 << 2u << "_%07d.tif" << 100ull << false
                        << "TIF 4096x2160 bits=16 comp=2";
  // desq=3 and threads=6 also come from the test body. Source path and frame stay empty and 0
  // until a clip is known.
  QTest::newRow("OpenEXR") << "OpenEXR" << "PIZ" << "" << "16" << "_" << 7 << 3u << "_%07d.exr" << 100ull << false
                           << "EXR 4096x2160 bits=16 comp=2 desq=3 threads=6 meta=0 src='' frame=0 Quillmar 5.2.0.06040";
  // Differs from the row above in meta=1. The body sets exrAddMetadata to true for both rows, so
  // the 0 above and the 1 here can only come from the format name.
  QTest::newRow("OpenEXR inject") << "OpenEXR (Inject Meta)" << "PIZ" << "" << "32" << "_" << 4 << 3u << "_%04d.exr"
                                  << 100ull << false
                                  << "EXR 4096x2160 bits=32 comp=2 desq=3 threads=6 meta=1 src='' frame=0 Quillmar 5.2.0.06040";
  QTest::newRow("Trim") << mxf << "Trim" << "" << "" << "_" << 7 << 0x10000u << ".mxf" << 0ull << false << "Trim -1 0 0";
  // The class text is turned into a code: "300" gives 0 and "480" gives 1.
  QTest::newRow("Helvo 300") << mxf << "Helvo Intra 422" << "300" << "" << "_" << 7 << 7u << ".mxf" << 0ull << true
                             << "Helvo class=0 4096x2160 bake=1";
  QTest::newRow("Helvo 480") << mxf << "Helvo Intra 422" << "480" << "" << "_" << 7 << 7u << ".mxf" << 0ull << true
                             << "Helvo class=1 4096x2160 bake=1";
  // The "(Tavrin)" codec fills the same record as the plain one; only video_format changes, from 7
  // to 8.
  QTest::newRow("Helvo parallel 300") << mxf << "Helvo Intra 422 (Tavrin)" << "300" << "" << "_" << 7 << 8u << ".mxf"
                                      << 0ull << true << "Helvo class=0 4096x2160 bake=1";
  QTest::newRow("Helvo parallel 480") << mxf << "Helvo Intra 422 (Tavrin)" << "480" << "" << "_" << 7 << 8u << ".mxf"
                                      << 0ull << true << "Helvo class=1 4096x2160 bake=1";
  QTest::newRow("Vesp Lite") << mxf << "Vesp KAR-Lite 422" << "" << "10" << "_" << 7 << 6u << ".mxf" << 0ull << true
                             << "Vesp profile=0 bake=1";
  QTest::newRow("Vesp SQ 422") << mxf << "Vesp KAR-SQ 422" << "" << "10" << "_" << 7 << 6u << ".mxf" << 0ull << true
                               << "Vesp profile=1 bake=1";
  QTest::newRow("Vesp SQ 444") << mxf << "Vesp KAR-SQ 444" << "" << "10" << "_" << 7 << 6u << ".mxf" << 0ull << true
                               << "Vesp profile=2 bake=1";
  // KAR-HQ 444 is the codec whose profile also depends on the bit depth: 10 gives profile 3 and 12
  // gives profile 4.
  QTest::newRow("Vesp HQ 10") << mxf << "Vesp KAR-HQ 444" << "" << "10" << "_" << 7 << 6u << ".mxf" << 0ull << true
                              << "Vesp profile=3 bake=1";
  QTest::newRow("Vesp HQ 12") << mxf << "Vesp KAR-HQ 444" << "" << "12" << "_" << 7 << 6u << ".mxf" << 0ull << true
                              << "Vesp profile=4 bake=1";
  // bake=1 shows the flag was filled from the bake choice, while the null flag pointer keeps a
  // later colour calculation from changing it.
  QTest::newRow("ProRes Proxy") << qt << "Apple ProRes 422 (Proxy)" << "" << "" << "_" << 7 << 5u << ".mov" << 0ull
                                << false << "Prores 4096x2160 profile=0 select=0 bake=1";
  QTest::newRow("ProRes HQ") << qt << "Apple ProRes 422 (HQ)" << "" << "" << "_" << 7 << 5u << ".mov" << 0ull << false
                             << "Prores 4096x2160 profile=3 select=0 bake=1";
  QTest::newRow("ProRes 4444 XQ") << qt << "Apple ProRes 4444 (XQ)" << "" << "" << "_" << 7 << 5u << ".mov" << 0ull
                                  << false << "Prores 4096x2160 profile=5 select=0 bake=1";
  // The CSV kinds hold a bare mode value instead of a parameter structure, and the three format
  // names map to 0, 1 and 2.
  QTest::newRow("CSV lens") << "CSV (Cooke Lens Meta)" << "" << "" << "" << "_" << 7 << 0x20000u << ".csv" << 0ull
                            << false << "CSV 0";
  QTest::newRow("CSV spirit level") << "CSV (Spirit Level Meta)" << "" << "" << "" << "_" << 7 << 0x20000u << ".csv"
                                    << 0ull << false << "CSV 1";
  QTest::newRow("CSV all") << "CSV (All Meta)" << "" << "" << "" << "_" << 7 << 0x20000u << ".csv" << 0ull << false
                           << "CSV 2";
}

void ExportJobsTest::writerRecordPerKind() {
  QFETCH(QString, format);
  QFETCH(QString, codec);
  QFETCH(QString, videoClass);
  QFETCH(QString, bitDepth);
  QFETCH(QString, delimiter);
  QFETCH(int, digits);
  QFETCH(uint, videoFormat);
  QFETCH(QString, suffix);
  QFETCH(qulonglong, startNumber);
  QFETCH(bool, colourFlagOut);
  QFETCH(QString, record);

  // The bake choice of dpxState() stays in force for the rows, which is why the records with a
  // bake flag expect bake=1.
  ExportDialogState state = dpxState();
  state.format = format;
  state.codec = codec;
  state.videoClass = videoClass;
  state.bitDepth = bitDepth;
  state.delimiter = delimiter;
  state.digits = digits;
  // These values are the same for each row, so a record shows them only if its kind uses them: DPX
  // ignores the codec index, for example, while TIFF and OpenEXR print it as comp.
  state.codecIndex = 2;
  state.desqueezeEnabled = true;
  state.desqueezeIndex = 3;
  state.settings.dpxUse12MTcOut = true;
  state.settings.exrThreads = 6;
  state.settings.exrAddMetadata = true;  // the format choice replaces it
  RecordingQueue queue;
  const ExportJobBuilder builder = builderFor(state, queue);

  TaskRecord job;
  QString jobSuffix;
  bool* flag = nullptr;
  // No clip is passed, so this checks only the part of the record that follows from the dialog.
  // The flag pointer aims into the value held by job.transcodeParam.video_param and is valid only
  // while that value is neither replaced nor destroyed.
  builder.fillJobOptions(job, jobSuffix, flag);
  QCOMPARE(job.transcodeParam.video_format, videoFormat);
  QCOMPARE(jobSuffix, suffix);
  QCOMPARE(qulonglong(job.transcodeParam.start_number), startNumber);
  QCOMPARE(describe(job.transcodeParam.video_param), record);
  QCOMPARE(job.extraFormat, kNone);
  QCOMPARE(flag != nullptr, colourFlagOut);
  if (flag != nullptr) {
    // The flag handed back is the one inside the record.
    *flag = false;
    // The rows with a flag expect bake=1 above, so reading bake=0 after the write proves that the
    // pointer reaches the stored record and not a copy. The check relies on describe() printing
    // bake last for these kinds.
    QVERIFY(describe(job.transcodeParam.video_param).endsWith(QLatin1String("bake=0")));
  }
}

// Checks the options that do not depend on the writer: duplication mode, sub folder, mail
// recipients and the CDL file. The second half switches two of them off and looks for empty
// results.
void ExportJobsTest::jobOptions() {
  ExportDialogState state = dpxState();
  state.createSubFolder = true;
  state.duplication = 1;
  state.notification = true;
  // The position in the list decides the event: start, finished, aborted, error, pause, close,
  // resume. The empty third list must give an empty string, not a lone separator.
  state.mailLists = {{"start@example.org"},
                     {"done@example.org", "lead@example.org"},
                     {},
                     {"error@example.org"},
                     {"pause@example.org"},
                     {"close@example.org"},
                     {"resume@example.org"}};
  state.ascCdlOn = true;
  RecordingQueue queue;
  TaskRecord job;
  QString suffix;
  bool* flag = nullptr;
  builderFor(state, queue).fillJobOptions(job, suffix, flag);
  QCOMPARE(job.head.overwriteMode, 1u);
  QVERIFY(job.head.createSubFolder);
  QCOMPARE(job.mailStart, QStringLiteral("start@example.org;"));
  // A semicolon follows each address, the last one too, so two addresses give two semicolons.
  QCOMPARE(job.mailFinished, QStringLiteral("done@example.org;lead@example.org;"));
  QCOMPARE(job.mailAborted, QString());
  QCOMPARE(job.mailError, QStringLiteral("error@example.org;"));
  QCOMPARE(job.mailPause, QStringLiteral("pause@example.org;"));
  QCOMPARE(job.mailClose, QStringLiteral("close@example.org;"));
  QCOMPARE(job.mailResume, QStringLiteral("resume@example.org;"));
  QVERIFY(job.transcodeParam.export_cdl);
  QVERIFY(!job.restored);

  // Notification off: no recipients; ASC-CDL disabled: no CDL file.
  state.notification = false;
  // ascCdlOn stays true, so the missing CDL file below can only come from the disabled control.
  state.ascCdlEnabled = false;
  // A fresh record is needed here, since recipients left over from the first fill would hide
  // whether the builder left the fields empty.
  TaskRecord quiet;
  suffix.clear();
  builderFor(state, queue).fillJobOptions(quiet, suffix, flag);
  QVERIFY(quiet.mailFinished.isEmpty() && quiet.mailStart.isEmpty());
  QVERIFY(!quiet.transcodeParam.export_cdl);
}

// Without video the suffix stays empty, and a submitted clip still gets an output path and its
// audio part. The first half checks the dialog part alone, the second a whole submission by the
// same builder.
void ExportJobsTest::videoOffGivesNoVideoAndNoSuffix() {
  ExportDialogState state = dpxState();
  state.exportVideo = false;
  state.exportAudio = true;
  // The first two boxes are bits 0 and 1, and the clip below has four channels for both pairs, so
  // the mask is 1 + 2 = 3.
  state.channelPairs = {true, true, false, false, false, false, false, false};
  RecordingQueue queue;
  TaskRecord job;
  QString suffix;
  bool* flag = nullptr;
  ExportJobBuilder builder = builderFor(state, queue);
  builder.fillJobOptions(job, suffix, flag);
  QCOMPARE(job.transcodeParam.video_format, kNone);
  QCOMPARE(job.transcodeParam.color_param.ict_color, 1);
  QVERIFY(suffix.isEmpty());
  QVERIFY(job.transcodeParam.video_param.empty());
  QVERIFY(flag == nullptr);

  ClipSet clips;
  clips.add(QStringLiteral("A001C002.MXF"), 5, 4096, 2160, 4);
  QVERIFY(builder.submitClips({clips.clips[0].get()}).isEmpty());
  QCOMPARE(queue.jobs.size(), std::size_t(1));
  const corvel::TRANSCODE_PARAM& param = queue.jobs[0].record.transcodeParam;
  // The clip's own extension is removed and, with no suffix to append, nothing takes its place.
  QCOMPARE(QString::fromStdWString(param.output_path), QStringLiteral("/out/A001C002"));
  QCOMPARE(param.video_format, kNone);
  QCOMPARE(param.audio_format, std::uint32_t(corvel::FORMAT_TYPE_BWF));
  QCOMPARE(describe(param.audio_param), QStringLiteral("BWF 3"));
}

// Scaling depends on the combo being enabled, its index and the marker. Index 0 gives 2, or 4 with
// the marker; indexes 1 and 2 give 3 in the rows here. With scaling disabled the index is ignored
// and the marker alone decides between 0 and 1. Quality is 1 only when its box is both ticked and
// enabled.
void ExportJobsTest::framing_data() {
  QTest::addColumn<bool>("scalingEnabled");
  QTest::addColumn<int>("scalingIndex");
  QTest::addColumn<bool>("marker");
  QTest::addColumn<uint>("scaling");
  QTest::addColumn<bool>("qualityChecked");
  QTest::addColumn<bool>("qualityEnabled");
  QTest::addColumn<uint>("quality");
  QTest::newRow("crop and fit off: crop") << true << 1 << false << 3u << true << true << 1u;
  // A ticked but disabled quality box must count as off. The "entire with marker" row covers the
  // opposite case, enabled but not ticked.
  QTest::newRow("crop with marker: crop") << true << 2 << true << 3u << true << false << 0u;
  QTest::newRow("entire with marker") << true << 0 << true << 4u << false << true << 0u;
  QTest::newRow("entire") << true << 0 << false << 2u << false << false << 0u;
  QTest::newRow("no scaling, marker") << false << 1 << true << 1u << true << true << 1u;
  QTest::newRow("no scaling") << false << 2 << false << 0u << false << true << 0u;
}

void ExportJobsTest::framing() {
  QFETCH(bool, scalingEnabled);
  QFETCH(int, scalingIndex);
  QFETCH(bool, marker);
  QFETCH(uint, scaling);
  QFETCH(bool, qualityChecked);
  QFETCH(bool, qualityEnabled);
  QFETCH(uint, quality);
  ExportDialogState state = dpxState();
  state.scalingEnabled = scalingEnabled;
  state.scalingIndex = scalingIndex;
  state.aspectMarkerOn = marker;
  state.qualityChecked = qualityChecked;
  state.qualityEnabled = qualityEnabled;
  // The flip code is one above the combo index: 2 gives 3 here, and
  // edlValuesDoNotCarryToTheNextClip has 1 giving 2. The desqueeze index goes through unchanged,
  // so 4 stays 4.
  state.flipIndex = 2;
  state.desqueezeEnabled = true;
  state.desqueezeIndex = 4;
  // The checks below compare these marker choices with plain numbers, so renumbering the enums
  // makes the test fail.
  state.marker.aspect = corvel::ASPECT_MODE_17_9;
  state.marker.intensity = corvel::MARKER_INTENSITY_LOW;
  state.marker.thickness = 3;
  state.marker.mask = corvel::MARKER_MASK_BLACK;
  RecordingQueue queue;
  const ExportJobBuilder builder = builderFor(state, queue);
  TaskRecord job;
  QString suffix;
  bool* flag = nullptr;
  builder.fillJobOptions(job, suffix, flag);
  const corvel::FramingSetting& f = job.transcodeParam.framing;
  QCOMPARE(f.scaling, scaling);
  QCOMPARE(job.transcodeParam.debayer.quality, quality);
  // qualityChosen() must agree with the value written into the debayer settings for the same
  // state.
  QCOMPARE(builder.qualityChosen(), quality == 1u);
  QCOMPARE(f.flip, 3u);
  QCOMPARE(f.anamorphic, 4u);
  QCOMPARE(f.aspect, 6u);
  QCOMPARE(f.intensity, 0u);
  QCOMPARE(f.thickness, 3u);
  QCOMPARE(f.mask, 2u);

  // A disabled Desqueeze combo gives no de-squeeze.
  ExportDialogState off = state;
  // The index is still 4 in this copy, so the 0 can only come from the enabled flag.
  off.desqueezeEnabled = false;
  QCOMPARE(builderFor(off, queue).desqueezeCode(), 0u);
}

// The flag starts on for the named colour spaces tested here and off for indexes 6 and 7. A name
// that is not in the list gives index -1 and still starts the flag on.
void ExportJobsTest::colourFlagStart_data() {
  QTest::addColumn<QString>("bake");
  QTest::addColumn<int>("index");
  QTest::addColumn<bool>("flag");
  QTest::newRow("Q-Gamut/Linear") << "Q-Gamut/Linear" << 0 << true;
  QTest::newRow("Q-Gamut3.Cine/Q-Log3") << "Q-Gamut3.Cine/Q-Log3" << 4 << true;
  QTest::newRow("ACES/Linear") << "ACES/Linear" << 5 << true;
  QTest::newRow("Input Setting Only") << "Input Setting Only" << 6 << false;
  QTest::newRow("ALL") << "ALL" << 7 << false;
  QTest::newRow("unknown") << "Q-Gamut9" << -1 << true;
}

void ExportJobsTest::colourFlagStart() {
  QFETCH(QString, bake);
  QFETCH(int, index);
  QFETCH(bool, flag);
  ExportDialogState state = dpxState();
  state.bake = bake;
  // ProRes lets the test see the starting value inside a finished record, because no flag pointer
  // is handed out for it.
  state.format = QStringLiteral("QuickTime");
  state.codec = QStringLiteral("Apple ProRes 422");
  RecordingQueue queue;
  const ExportJobBuilder builder = builderFor(state, queue);
  QCOMPARE(builder.bakeIndex(), index);
  // Starts at the opposite of the expected value, so an initColourFlag that writes nothing fails
  // the check.
  bool value = !flag;
  builder.initColourFlag(&value);
  QCOMPARE(value, flag);
  TaskRecord job;
  QString suffix;
  bool* out = nullptr;
  builder.fillJobOptions(job, suffix, out);
  const auto* prores = boost::any_cast<corvel::ParamProres>(&job.transcodeParam.video_param);
  // any_cast on a pointer returns null when another type is held, so this must be checked before
  // the flag is read.
  QVERIFY(prores != nullptr);
  QCOMPARE(prores->bake_flag, flag);
  QVERIFY(out == nullptr);  // the colour calculation never sets the ProRes flag
}

// Bit k stands for channels 2k+1 and 2k+2. It is set when box k+1 is ticked and the clip has both
// channels, so 3 channels give only pair 1 and 15 channels give seven pairs, 0x7F. A count of 17
// gives no pair at all, not the first eight.
void ExportJobsTest::channelPairMask_data() {
  QTest::addColumn<int>("channels");
  QTest::addColumn<int>("checked");  // bit k: box k+1
  QTest::addColumn<int>("mask");
  QTest::newRow("3 channels, all boxes") << 3 << 0xFF << 1;
  QTest::newRow("17 channels") << 17 << 0xFF << 0;
  QTest::newRow("no audio") << 0 << 0xFF << 0;
  QTest::newRow("16 channels, all boxes") << 16 << 0xFF << 0xFF;
  QTest::newRow("15 channels: no pair 8") << 15 << 0xFF << 0x7F;
  // The bit keeps the position of its box: pair 3-4 alone gives 0x02 and does not move down to
  // 0x01.
  QTest::newRow("4 channels, box 3-4 only") << 4 << 0x02 << 0x02;
  QTest::newRow("8 channels, no box") << 8 << 0x00 << 0;
  QTest::newRow("1 channel") << 1 << 0xFF << 0;
}

void ExportJobsTest::channelPairMask() {
  QFETCH(int, channels);
  QFETCH(int, checked);
  QFETCH(int, mask);
  ExportDialogState state = dpxState();
  // Spreads the bits of the column over the eight boxes, for example 0x02 ticks only the box at
  // index 1.
  for (int k = 0; k < 8; ++k) state.channelPairs[static_cast<std::size_t>(k)] = (checked & (1 << k)) != 0;
  RecordingQueue queue;
  const ExportJobBuilder builder = builderFor(state, queue);
  ClipSet clips;
  CClipDataNotifier* clip = clips.add(QStringLiteral("A001C002.MXF"), 5, 4096, 2160, channels);
  QCOMPARE(int(builder.channelPairMask(clip)), mask);
  // A null clip must give an empty mask even with boxes ticked.
  QCOMPARE(int(builder.channelPairMask(nullptr)), 0);
}

// Separate audio goes with the image sequences in this table; MXF, CSV and QuickTime leave the
// audio part empty even with audio switched on.
void ExportJobsTest::audioPart_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<bool>("audio");
  QTest::addColumn<int>("channels");
  QTest::addColumn<uint>("audioFormat");
  QTest::addColumn<QString>("param");
  QTest::newRow("DPX, 4 channels") << "DPX" << true << 4 << 0x100u << "BWF 3";
  QTest::newRow("TIFF, 2 channels") << "TIFF" << true << 2 << 0x100u << "BWF 1";
  // A clip without channels still gets a BWF record with mask 0, but the format stays none. With
  // audio off the record is not filled either, so the two cases differ in audio_param.
  QTest::newRow("DPX, no audio in the clip") << "DPX" << true << 0 << kNone << "BWF 0";
  QTest::newRow("DPX, audio off") << "DPX" << false << 4 << kNone << "empty";
  QTest::newRow("MXF") << "MXF" << true << 4 << kNone << "empty";
  QTest::newRow("CSV") << "CSV (All Meta)" << true << 4 << kNone << "empty";
  QTest::newRow("QuickTime") << "QuickTime" << true << 4 << kNone << "empty";
}

void ExportJobsTest::audioPart() {
  QFETCH(QString, format);
  QFETCH(bool, audio);
  QFETCH(int, channels);
  QFETCH(uint, audioFormat);
  QFETCH(QString, param);
  ExportDialogState state = dpxState();
  state.format = format;
  state.exportAudio = audio;
  // With the boxes all ticked, the channel count alone decides the mask: 4 channels give 3, 2
  // channels give 1.
  state.channelPairs.fill(true);
  RecordingQueue queue;
  ClipSet clips;
  CClipDataNotifier* clip = clips.add(QStringLiteral("A001C002.MXF"), 5, 4096, 2160, channels);
  corvel::TRANSCODE_PARAM out;
  builderFor(state, queue).fillAudioPart(out, clip);
  QCOMPARE(out.audio_format, audioFormat);
  QCOMPARE(describe(out.audio_param), param);
}

// Submits three clips with awkward names twice, once per spelling of the folder, and checks path,
// mode, order and range source of each job.
void ExportJobsTest::batchIsSubFolderModeWithOutputPaths() {
  ExportDialogState state = dpxState();
  state.duplication = 1;  // "Over Write" on the combo; a batch always writes into a sub folder
  state.createSubFolder = true;
  // ClipSet::add puts clips on source 1, so finding them on source 2 after the first pass shows
  // that the submission switched them.
  state.browserMetaSource = 2;
  ClipSet clips;
  clips.add(QStringLiteral("A001C002.MXF"));
  // The only dot is the first character, so the name has no extension to cut and must survive
  // whole.
  clips.add(QStringLiteral(".hidden"));
  // Surrounding spaces are trimmed and only the last extension is cut, which leaves
  // "B003C004.part".
  clips.add(QStringLiteral(" B003C004.part.MXF "));
  const QList<CClipDataNotifier*> batch = {clips.clips[0].get(), clips.clips[1].get(), clips.clips[2].get()};
  // A folder with a trailing slash must give the same paths, without a doubled separator.
  for (const QString& folder : {QStringLiteral("/out"), QStringLiteral("/out/")}) {
    state.folder = folder;
    // A new queue for each pass lets the indexes below start again at 0.
    RecordingQueue queue;
    ModalRuns boxes;
    QVERIFY(builderFor(state, queue).submitClips(batch).isEmpty());
    QVERIFY(boxes.runs.empty());
    QCOMPARE(queue.jobs.size(), std::size_t(3));
    const QStringList expected = {QStringLiteral("/out/A001C002_%07d.dpx"), QStringLiteral("/out/.hidden_%07d.dpx"),
                                  QStringLiteral("/out/B003C004.part_%07d.dpx")};
    for (std::size_t i = 0; i < 3; ++i) {
      const TaskRecord& job = queue.jobs[i].record;
      QCOMPARE(queue.jobs[i].clip, batch[static_cast<qsizetype>(i)]);
      QCOMPARE(QString::fromStdWString(job.transcodeParam.output_path), expected[static_cast<qsizetype>(i)]);
      // The mode is 2 although the dialog's duplication choice is 1; the viewer export keeps the
      // 1.
      QCOMPARE(job.head.overwriteMode, 2u);
      QVERIFY(job.head.createSubFolder);
      QCOMPARE(job.transcodeParam.start_number, std::uint64_t(100));
      // The range follows the clip browser's metadata source.
      QCOMPARE(batch[static_cast<qsizetype>(i)]->timecodeSource(), 2);
    }
  }
}

// "1/2" and "Full" carry no size of their own, so the picture size must come from the clip:
// 4096x2160 gives 2048x1080 at half size. The other values are those of a state with default
// settings, such as tc12m=0 and threads=4.
void ExportJobsTest::halfSizeTakesTheClipsSize_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("resolution");
  QTest::addColumn<QString>("record");
  QTest::newRow("DPX 1/2") << "DPX" << "1/2" << "DPX 2048x1080 bits=10 reel='' tc12m=0";
  QTest::newRow("DPX Full") << "DPX" << "Full" << "DPX 4096x2160 bits=10 reel='' tc12m=0";
  QTest::newRow("TIFF 1/2") << "TIFF" << "1/2" << "TIF 2048x1080 bits=10 comp=0";
  QTest::newRow("OpenEXR 1/2")
      << "OpenEXR" << "1/2"
      << "EXR 2048x1080 bits=10 comp=0 desq=2 threads=4 meta=0 src='/cards/A/CLIP/A001C002.MXF' frame=0 Quillmar 5.2.0.06040";
}

void ExportJobsTest::halfSizeTakesTheClipsSize() {
  QFETCH(QString, format);
  QFETCH(QString, resolution);
  QFETCH(QString, record);
  ExportDialogState state = dpxState();
  state.format = format;
  state.resolution = resolution;
  state.desqueezeEnabled = true;
  state.desqueezeIndex = 2;
  ClipSet clips;
  CClipDataNotifier* clip = clips.add(QStringLiteral("A001C002.MXF"), 5, 4096, 2160);
  clip->setTimecodeSource(0);
  RecordingQueue queue;
  ModalRuns boxes;
  const QList<errorInfoList> errors = builderFor(state, queue).submitClips({clip});
  // The message is taken from the list only when it has an entry, since indexing an empty list is
  // not allowed.
  QVERIFY2(errors.isEmpty(), qPrintable(errors.isEmpty() ? QString() : errors[0].message));
  QCOMPARE(queue.jobs.size(), std::size_t(1));
  QCOMPARE(describe(queue.jobs[0].record.transcodeParam.video_param), record);
}

void ExportJobsTest::exrTakesEachClipsPathAndInFrame() {
  ExportDialogState state = dpxState();
  state.format = QStringLiteral("OpenEXR");
  state.bitDepth = QStringLiteral("16");
  state.browserMetaSource = 1;
  ClipSet clips;
  CClipDataNotifier* first = clips.add(QStringLiteral("A001C002.MXF"));
  CClipDataNotifier* second = clips.add(QStringLiteral("A001C003.MXF"));
  // Each clip: the clip's own in mark (source 1, the browser's range) and
  // another in point stored for the viewer (source 0); the clip still on
  // source 0, as a clip the export has not ranged yet is.
  const std::pair<std::uint32_t, std::uint32_t> marks[] = {{12, 5}, {40, 7}};
  for (std::size_t i = 0; i < 2; ++i) {
    corvel::CLIP_INFO& info = clips.metaOf(i).info[0];
    info.bValid = true;
    info.userDescriptiveMetadataPresent = true;
    info.markIn = corvel::CTimecode(marks[i].first, corvel::FRAMEMODE_24);
    // Stored for source 0, as the check of getInFrame(0) below confirms; the mark above is read
    // through source 1.
    clips.clips[i]->setInFrame(marks[i].second);
    // The submission must switch the source before it reads the in frame. Read too early, the
    // first clip would give 5 instead of 12.
    clips.clips[i]->setTimecodeSource(0);
  }
  // Confirms that the two sources really give different frames, because otherwise the later checks
  // could not tell which one was used.
  QCOMPARE(first->getInFrame(1), 12u);
  QCOMPARE(first->getInFrame(0), 5u);
  // The dialog's current clip fills the record first; each clip then its own.
  state.currentClip = first;
  RecordingQueue queue;
  QVERIFY(builderFor(state, queue).submitClips({first, second}).isEmpty());
  QCOMPARE(queue.jobs.size(), std::size_t(2));
  const auto* a = boost::any_cast<corvel::ParamEXR>(&queue.jobs[0].record.transcodeParam.video_param);
  const auto* b = boost::any_cast<corvel::ParamEXR>(&queue.jobs[1].record.transcodeParam.video_param);
  QVERIFY(a != nullptr && b != nullptr);
  // The metadata starts at the frame the task's range starts at.
  QCOMPARE(first->timecodeSource(), 1);
  QCOMPARE(a->source_path, std::wstring(L"/cards/A/CLIP/A001C002.MXF"));
  QCOMPARE(a->source_frame, first->getInFrame(first->timecodeSource()));
  QCOMPARE(a->source_frame, 12u);
  QCOMPARE(b->source_path, std::wstring(L"/cards/A/CLIP/A001C003.MXF"));
  QCOMPARE(b->source_frame, 40u);

  // The viewer's export ranges the clip by the viewer's marks (source 0).
  state.currentClip = second;
  QVERIFY(builderFor(state, queue).submitViewerClip(first));
  QCOMPARE(queue.jobs.size(), std::size_t(3));
  const auto* v = boost::any_cast<corvel::ParamEXR>(&queue.jobs[2].record.transcodeParam.video_param);
  QVERIFY(v != nullptr);
  QCOMPARE(first->timecodeSource(), 0);
  QCOMPARE(v->source_path, std::wstring(L"/cards/A/CLIP/A001C002.MXF"));
  QCOMPARE(v->source_frame, 5u);
}

// Runs an EDL clip through each pair of bake choice and input LUT and compares the colour
// parameters that reach the record. The "ACESproxy2" case shows that the LUT name must match as a
// whole: it keeps input colour 2 and its LUT, yet still loses CDL, output LUT and HDR.
void ExportJobsTest::edlInputOnlyBake() {
  struct Case {
    const char* bake;
    const wchar_t* lut;
    int ictColor;
    bool lutOn;
    // Expected for the CDL, the output LUT and HDR together, since they go on or off as one in
    // these cases.
    bool cdlOn;
  };
  // "Input Setting Only" with an ACESproxy or ACEScct input LUT gives the
  // ACES input colour without the LUT; CDL, output LUT and HDR go off for
  // that bake whatever the LUT. "ALL" keeps the item's parameters.
  const Case cases[] = {{"Input Setting Only", L"ACESproxy", 4, false, false},
                        {"Input Setting Only", L"ACEScct", 4, false, false},
                        {"Input Setting Only", L"ACESproxy2", 2, true, false},
                        {"ALL", L"ACESproxy", 2, true, true}};
  for (const Case& c : cases) {
    ExportDialogState state = dpxState();
    state.bake = QString::fromLatin1(c.bake);
    ClipSet clips;
    CClipDataNotifier* clip = clips.add(QStringLiteral("A001C002.MXF"));
    makeEdlClip(clip);
    ScriptedEdl edl;
    // The item starts with its switches on, so any that is off in the result was turned off by the
    // bake rule.
    auto colour = std::make_unique<ColorParam>();
    colour->ict_color = 2;
    colour->ict_lut_enable = true;
    colour->ict_lut_name = c.lut;
    colour->ict_lut_data_enable = true;
    colour->cdl_enable = true;
    colour->oct_lut_enable = true;
    colour->hdr_enable = true;
    edl.item(clip).colour = std::move(colour);
    CParameterCalc calc;
    RecordingQueue queue;
    QVERIFY(builderFor(state, queue, &calc, &edl).submitClips({clip}).isEmpty());
    QCOMPARE(queue.jobs.size(), std::size_t(1));
    const ColorParam& out = queue.jobs[0].record.transcodeParam.color_param;
    // Names the bake and LUT in a failure message, because the cases share one test function and
    // the line number would not tell them apart.
    const QByteArray where = QByteArray(c.bake) + " " + QString::fromWCharArray(c.lut).toLatin1();
    QVERIFY2(out.ict_color == c.ictColor, where.constData());
    QVERIFY2(out.ict_lut_enable == c.lutOn && out.ict_lut_data_enable == c.lutOn, where.constData());
    QVERIFY2(out.cdl_enable == c.cdlOn && out.oct_lut_enable == c.cdlOn && out.hdr_enable == c.cdlOn, where.constData());
    QCOMPARE(clip->timecodeSource(), 3);  // an EDL clip keeps its marks
  }
}

// The values of the EDL item must replace what the dialog gives. No grading panel is passed, so
// reel, flip and anamorphic have to arrive without one.
void ExportJobsTest::edlClipGetsReelFlipAndAnamorphic() {
  ExportDialogState state = dpxState();
  state.flipIndex = 0;
  ClipSet clips;
  CClipDataNotifier* clip = clips.add(QStringLiteral("A001C002.MXF"));
  makeEdlClip(clip);
  ScriptedEdl edl;
  edl.item(clip).reel = QStringLiteral("R0042");
  edl.item(clip).flip = corvel::FLIP_TYPE_HORIZONTAL;
  edl.item(clip).anamorphic = 150;
  RecordingQueue queue;
  QVERIFY(builderFor(state, queue, nullptr, &edl).submitClips({clip}).isEmpty());
  QCOMPARE(queue.jobs.size(), std::size_t(1));
  const corvel::TRANSCODE_PARAM& param = queue.jobs[0].record.transcodeParam;
  QCOMPARE(describe(param.video_param), QStringLiteral("DPX 4096x2160 bits=10 reel='R0042' tc12m=0"));
  QCOMPARE(param.framing.flip, 2u);
  // The item holds a percentage while the record holds a code: 150 becomes 3.
  QCOMPARE(param.framing.anamorphic, 3u);

  // Only exact percentages have a code. 133 is not rounded to 130 and falls back to 0, the same
  // code as 100.
  const std::pair<std::uint32_t, std::uint32_t> codes[] = {{100, 0}, {125, 1}, {130, 2}, {150, 3}, {165, 4},
                                                           {180, 5}, {200, 6}, {133, 0}, {0, 0}};
  for (const auto& [percent, code] : codes) QCOMPARE(ExportJobBuilder::anamorphicCode(percent), code);
}

// Puts the bad clip in the middle, so the test shows both that the clip before it is kept and that
// the batch goes on after it.
void ExportJobsTest::failedValidationSkipsTheClipAndShowsOneBox() {
  ExportDialogState state = dpxState();
  state.format = QStringLiteral("MXF");
  state.codec = QStringLiteral("Trim");
  ClipSet clips;
  clips.add(QStringLiteral("A001C002.MXF"));
  clips.add(QStringLiteral("shot_0001.dpx"), 20, 1920, 1080);  // a DPX sequence cannot be trimmed
  clips.add(QStringLiteral("A001C004.MXF"));
  RecordingQueue queue;
  ModalRuns boxes;
  const QList<errorInfoList> errors =
      builderFor(state, queue).submitClips({clips.clips[0].get(), clips.clips[1].get(), clips.clips[2].get()});
  QCOMPARE(queue.jobs.size(), std::size_t(2));
  QCOMPARE(queue.jobs[0].clip, clips.clips[0].get());
  QCOMPARE(queue.jobs[1].clip, clips.clips[2].get());
  // The source extension .MXF is replaced by the writer's own .mxf, with no frame number for a
  // single file.
  QCOMPARE(QString::fromStdWString(queue.jobs[1].record.transcodeParam.output_path),
           QStringLiteral("/out/A001C004.mxf"));
  QCOMPARE(errors.size(), 1);
  QCOMPARE(errors[0].path, QStringLiteral("/cards/A/CLIP/shot_0001.dpx"));
  QCOMPARE(errors[0].message, QStringLiteral("This is DPX file, can't perform MXF Trim operation."));
  QCOMPARE(boxes.runs.size(), std::size_t(1));
  QCOMPARE(boxes.runs[0].kind, QStringLiteral("errorList"));
  QCOMPARE(boxes.runs[0].title, QStringLiteral("Error"));
  QCOMPARE(boxes.runs[0].text, QStringLiteral("Error occurred for the following clip(s)."));
  // The box lists one row per failed clip, so one failure out of three gives one row.
  QCOMPARE(boxes.rows[0], 1);
}

// Here the record passes validation and the submit callback returns false. That result carries no
// reason, so the entry gets the general text "Unknown error".
void ExportJobsTest::refusedTaskJoinsTheErrorList() {
  ClipSet clips;
  clips.add(QStringLiteral("A001C002.MXF"));
  clips.add(QStringLiteral("A001C003.MXF"));
  clips.add(QStringLiteral("A001C004.MXF"));
  RecordingQueue queue;
  // Refusals are looked up by full clip path, so this must match the path ClipSet::add builds from
  // the file name.
  queue.refused.insert(QStringLiteral("/cards/A/CLIP/A001C003.MXF"));
  ModalRuns boxes;
  const QList<errorInfoList> errors =
      builderFor(dpxState(), queue).submitClips({clips.clips[0].get(), clips.clips[1].get(), clips.clips[2].get()});
  QCOMPARE(queue.jobs.size(), std::size_t(2));
  QCOMPARE(errors.size(), 1);
  QCOMPARE(errors[0].path, QStringLiteral("/cards/A/CLIP/A001C003.MXF"));
  QCOMPARE(errors[0].message, QStringLiteral("Unknown error"));
  QCOMPARE(boxes.runs.size(), std::size_t(1));
  QCOMPARE(boxes.rows[0], 1);
}

void ExportJobsTest::everyClipStartsFromAFreshRecord() {
  // "ALL" starts the flag off. The first clip's colour comes from the
  // panel's calculation, an HDR output, which sets the flag; the second, an
  // EDL clip, takes its item's colour without a calculation and keeps the
  // flag it started with.
  ExportDialogState state = dpxState();
  state.format = QStringLiteral("MXF");
  state.codec = QStringLiteral("Helvo Intra 422");
  state.videoClass = QStringLiteral("300");
  state.bake = QStringLiteral("ALL");
  ClipSet clips;
  CClipDataNotifier* graded = clips.add(QStringLiteral("A001C002.MXF"), 10);
  CClipDataNotifier* fromEdl = clips.add(QStringLiteral("A001C003.MXF"), 10);
  makeEdlClip(fromEdl);
  ScriptedEdl edl;
  // A default ColorParam is enough: the lookup then returns a non-null pointer, which makes the
  // builder take the item's colour, and its HDR switch is off as checked at the end.
  edl.item(fromEdl).colour = std::make_unique<ColorParam>();
  HdrPanel calc;
  RecordingQueue queue;
  ModalRuns boxes;
  // The graded clip has to come first. Its calculation turns bake to 1, and a record reused for
  // the second clip would show that 1 where 0 is expected.
  const QList<errorInfoList> errors = builderFor(state, queue, &calc, &edl).submitClips({graded, fromEdl});
  QVERIFY2(errors.isEmpty(), qPrintable(errors.isEmpty() ? QString() : errors[0].message));
  QCOMPARE(queue.jobs.size(), std::size_t(2));
  QCOMPARE(describe(queue.jobs[0].record.transcodeParam.video_param),
           QStringLiteral("Helvo class=0 4096x2160 bake=1"));
  QVERIFY(queue.jobs[0].record.transcodeParam.color_param.hdr_enable);
  QCOMPARE(describe(queue.jobs[1].record.transcodeParam.video_param),
           QStringLiteral("Helvo class=0 4096x2160 bake=0"));
  QVERIFY(!queue.jobs[1].record.transcodeParam.color_param.hdr_enable);
}

// The EDL clip goes first and the plain one second, so a reel, flip or anamorphic code left behind
// would show in the second record. That record must have the dialog's flip 2, an empty reel and
// code 0 instead.
void ExportJobsTest::edlValuesDoNotCarryToTheNextClip() {
  ExportDialogState state = dpxState();
  state.flipIndex = 1;  // FLIP_TYPE 2
  ClipSet clips;
  CClipDataNotifier* edlClip = clips.add(QStringLiteral("A001C002.MXF"));
  CClipDataNotifier* plain = clips.add(QStringLiteral("A001C003.MXF"));
  makeEdlClip(edlClip);
  ScriptedEdl edl;
  edl.item(edlClip).reel = QStringLiteral("R0042");
  edl.item(edlClip).flip = corvel::FLIP_TYPE_ROTATIONAL;
  edl.item(edlClip).anamorphic = 200;
  RecordingQueue queue;
  QVERIFY(builderFor(state, queue, nullptr, &edl).submitClips({edlClip, plain}).isEmpty());
  QCOMPARE(queue.jobs.size(), std::size_t(2));
  const corvel::TRANSCODE_PARAM& first = queue.jobs[0].record.transcodeParam;
  const corvel::TRANSCODE_PARAM& second = queue.jobs[1].record.transcodeParam;
  QCOMPARE(describe(first.video_param), QStringLiteral("DPX 4096x2160 bits=10 reel='R0042' tc12m=0"));
  QCOMPARE(first.framing.flip, 4u);
  QCOMPARE(first.framing.anamorphic, 6u);
  QCOMPARE(describe(second.video_param), QStringLiteral("DPX 4096x2160 bits=10 reel='' tc12m=0"));
  QCOMPARE(second.framing.flip, 2u);
  QCOMPARE(second.framing.anamorphic, 0u);
}

void ExportJobsTest::submitsThroughTheTaskManager() {
  ClipSet clips;  // outlives the manager's tasks
  // Declared after the clips and so destroyed before them, which keeps the clip pointers in its
  // tasks valid to the end.
  taskfakes::TaskRig rig;
  clips.add(QStringLiteral("A001C002.MXF"));
  clips.add(QStringLiteral("A001C003.MXF"));
  ExportDialogState state = dpxState();
  // Uses the callback made for the task manager in place of the recording one, so acceptance and
  // refusal come from the manager itself.
  ExportJobBuilder builder(state, ExportJobBuilder::submitTo(*rig.manager));
  ModalRuns boxes;
  QVERIFY(builder.submitClips({clips.clips[0].get(), clips.clips[1].get()}).isEmpty());
  const QList<TaskExecutor*> queued = rig.manager->executors();
  QCOMPARE(queued.size(), 2);
  QCOMPARE(QString::fromStdWString(queued[0]->task()->record().transcodeParam.output_path),
           QStringLiteral("/out/A001C002_%07d.dpx"));
  QCOMPARE(QString::fromStdWString(queued[1]->task()->record().transcodeParam.output_path),
           QStringLiteral("/out/A001C003_%07d.dpx"));
  QCOMPARE(queued[1]->task()->record().stateText, QStringLiteral("Queued"));

  // The engine gives no transcoder: the manager refuses and the batch says so.
  rig.host.createResult = corvel::rc::FAIL;
  const QList<errorInfoList> errors = builder.submitClips({clips.clips[1].get()});
  QCOMPARE(errors.size(), 1);
  QCOMPARE(errors[0].message, QStringLiteral("Unknown error"));
  // Still two: the refused task must not stay in the manager's list.
  QCOMPARE(rig.manager->executors().size(), 2);
  // The hook has been active since before the first batch, so a count of one also shows that the
  // successful batch raised no box.
  QCOMPARE(boxes.runs.size(), std::size_t(1));
}

// The "Viewer" road: one task with the Duplication choice kept and the
// path of the folder and name fields; a clip ranged by its own timecodes
// goes to timecode source 0, an EDL clip keeps source 3 with its reel and
// clamped marks; a refused task shows one box.
void ExportJobsTest::viewerClipKeepsDuplicationAndNamedPath() {
  ExportDialogState state = dpxState();
  state.duplication = 1;
  state.folder = QStringLiteral("/out");
  // The outer spaces are trimmed and the inner one stays, giving "Take 7" in the path.
  state.fileName = QStringLiteral(" Take 7 ");
  ClipSet clips;
  CClipDataNotifier* plain = clips.add(QStringLiteral("A001C002.MXF"));
  CClipDataNotifier* fromEdl = clips.add(QStringLiteral("A001C003.MXF"));
  makeEdlClip(fromEdl);
  ScriptedEdl edl;
  edl.item(fromEdl).reel = QStringLiteral("R0007");
  RecordingQueue queue;
  ExportJobBuilder builder = builderFor(state, queue, nullptr, &edl);
  QVERIFY(builder.submitViewerClip(plain));
  QVERIFY(builder.submitViewerClip(fromEdl));
  QCOMPARE(queue.jobs.size(), std::size_t(2));
  const TaskRecord& first = queue.jobs[0].record;
  QCOMPARE(QString::fromStdWString(first.transcodeParam.output_path), QStringLiteral("/out/Take 7_%07d.dpx"));
  // The dialog's choice 1 arrives unchanged here, where a batch would write 2.
  QCOMPARE(first.head.overwriteMode, 1u);
  QCOMPARE(plain->timecodeSource(), 0);
  QCOMPARE(describe(first.transcodeParam.video_param), QStringLiteral("DPX 4096x2160 bits=10 reel='' tc12m=0"));
  QCOMPARE(fromEdl->timecodeSource(), 3);
  QCOMPARE(describe(queue.jobs[1].record.transcodeParam.video_param),
           QStringLiteral("DPX 4096x2160 bits=10 reel='R0007' tc12m=0"));
  // The mark in at 90010 less the clip start at 90000 gives frame 10.
  QCOMPARE(fromEdl->edlInfo().exportIn, std::uint64_t(10));

  // Audio only: no suffix; a trailing separator is not doubled.
  state.exportVideo = false;
  state.exportAudio = true;
  state.folder = QStringLiteral("/out/");
  // The suffix is passed in but must be left out when video is off. A new builder is made because
  // the state has changed.
  QCOMPARE(builderFor(state, queue).viewerOutputPath(QStringLiteral("_%07d.dpx")), QStringLiteral("/out/Take 7"));

  queue.refused.insert(plain->clipPath());
  // Created only for the refused submission, so the count covers that call alone.
  ModalRuns boxes;
  QVERIFY(!builder.submitViewerClip(plain));
  QCOMPARE(boxes.runs.size(), std::size_t(1));
}

// An empty list returns no errors, hands nothing to the queue and must not open an empty error
// box.
void ExportJobsTest::emptyBatchDoesNothing() {
  RecordingQueue queue;
  ModalRuns boxes;
  QVERIFY(builderFor(dpxState(), queue).submitClips({}).isEmpty());
  QVERIFY(queue.jobs.empty());
  QVERIFY(boxes.runs.empty());
}

void ExportJobsTest::settingsReadOnce() {
  // Without Quillmar.ini every key has its default.
  exportrules::ExportChoices choices;
  // Set to true beforehand because read() also writes into the choices; finding false afterwards
  // proves that it stored the defaults and did not leave the fields alone.
  choices.exrLossy = true;
  choices.tiffCompression = true;
  ExportJobSettings none = ExportJobSettings::read(&choices);
  QVERIFY(!none.dpxUse12MTcOut && !none.exrAddMetadata && !none.tiffEnableExport);
  QCOMPARE(none.exrThreads, 4u);
  QVERIFY(!choices.exrLossy && !choices.tiffCompression);

  const QString file = QuillmarSettings::filePath();
  // Creates the folder first, since QFile::open makes the file but not missing directories.
  QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
  QFile ini(file);
  QVERIFY(ini.open(QIODevice::WriteOnly));
  ini.write("[DPX]\nUse12MTcOut=true\n[EXR]\nThreads=8\nAddMetadata=true\nSupportLossyCodec=true\n"
            "[TIFF]\nEnableExport=true\nSupportCompression=true\n");
  // Closing writes out the buffered text; without it the next read could find an incomplete file.
  ini.close();
  // Reads again with the same choices object, which now holds false, so the true values below must
  // come from the new file and not from the earlier read.
  const ExportJobSettings set = ExportJobSettings::read(&choices);
  QVERIFY(set.dpxUse12MTcOut && set.exrAddMetadata && set.tiffEnableExport);
  QCOMPARE(set.exrThreads, 8u);
  QVERIFY(choices.exrLossy && choices.tiffCompression);
}
