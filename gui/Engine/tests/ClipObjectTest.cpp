/*
 * Tests how a clip object answers from its engine clip and its stored metadata records, and how
 * engine clip information is turned into such a record. Most tests set fields on a fake engine
 * clip or its meta and then query the object, which reads those fields afresh, so one object can
 * be led through many cases. The timecode tests pick their data by a source number from 0 to 3:
 * stored offsets, the clip's own information, the M01 and the EDL marks. Tests of the record
 * filling run the full and the acquisition-only function against the same expectations, except
 * where the two differ. Functions ending in _data supply the rows that the test of the same name
 * fetches.
 */
#include "EngineTests.h"
#include "FakeClipObject.h"

#include "FakeEngine.h"
#include "LogCapture.h"

#include "Engine/cclipdatamanager.h"
#include "Engine/cclipdatanotifier.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <memory>

using corvel::CTimecode;

namespace {

// A nominal day of 24 * 3600 * 30 = 2592000 frames, less the 108 frame numbers that drop-frame
// counting skips per hour: 2592000 - 24 * 108 = 2589408. Timecodes past midnight are reduced by
// this value.
constexpr std::uint32_t kDfDay = 2589408;  // frames of a day at 29.97 drop-frame

// Baseline that each fill test starts from and then alters. The timecodes give offsets that are
// easy to trace: start 1000 and duration 100 make the last frame offset 99. No marks, key frame or
// acquisition record are set here, so a test that needs them has to add both the data and its
// present flag.
corvel::CLIP_INFO validInfo() {
  corvel::CLIP_INFO info;
  info.bValid = true;
  info.videoFormatPresent = true;
  info.videoCodecName = L"Codec A";
  info.cameraType = L"Camera B";
  info.formatFps = L"23.98p";
  info.pixel = 4096;
  info.numOfVerticalLine = 2160;
  info.lastUpdate = corvel::CTime(2024, 5, 2, 11, 0, 0, nullptr);
  info.creationDate = corvel::CTime(2024, 5, 1, 10, 20, 30, nullptr);
  info.duration = CTimecode(100, corvel::FRAMEMODE_24);
  info.ltcStart = CTimecode(1000, corvel::FRAMEMODE_24);
  return info;
}

}  // namespace

void ClipObjectTest::withoutEngineClipEveryQueryGivesItsDefault_data() {
  QTest::addColumn<int>("kind");
  QTest::newRow("no engine clip") << 0;
  QTest::newRow("engine clip without meta") << 1;
}

// Runs once with no engine clip at all and once with a clip whose meta is gone; both must give the
// same defaults. Not every default is zero: the flip type falls back to 1 and the trim value to
// -1, so callers can't treat 0 as "unknown" throughout.
void ClipObjectTest::withoutEngineClipEveryQueryGivesItsDefault() {
  QFETCH(int, kind);
  fakes::FakeClip clip(L"/media/x/A.MXF");
  clip.meta.reset();
  CClipDataNotifier c;
  if (kind == 1) c.setIClip(&clip);
  QCOMPARE(c.getClipType(), 0);
  QCOMPARE(c.isChunkOrSalvage(), false);
  QCOMPARE(c.isK90Raw(), false);
  QCOMPARE(c.isHelvoClip(), false);
  QCOMPARE(c.isProRes(), false);
  QCOMPARE(c.isRawClip(), false);
  QCOMPARE(c.isSequenceClip(), false);
  QCOMPARE(c.isProResDropFrame(), false);
  QCOMPARE(c.isSequenceDropFrame(), false);
  QCOMPARE(c.isRaw48(), false);
  QCOMPARE(c.isHighFrameRate(), false);
  QCOMPARE(c.formatName(), QString());
  QVERIFY(!c.getResolution().isValid());
  QCOMPARE(c.getResolutionType(), 0);
  QCOMPARE(c.getResolutionClass(), 0);
  QCOMPARE(c.getAudioChannelCount(), 0);
  QCOMPARE(c.getPixelAspectType(), 0);
  QCOMPARE(c.getFlipType(), 1);
  QCOMPARE(c.getTrimValue(), -1);
  QCOMPARE(c.getM01PosterFrame(), 0u);
  QCOMPARE(c.getMetadataValue("Scene"), QString());
  QCOMPARE(c.getMetadataList(1).size(), 0u);
  std::vector<std::wstring> names{L"kept"};
  QCOMPARE(c.getMetadataItems(&names), 0);
  // Two entries go in so that an untouched vector can be told from a cleared one: without an
  // engine clip both remain, with one the list comes back empty.
  std::vector<corvel::CHUNK_INFO> chunks(2);
  c.getChunkList(chunks);
  QCOMPARE(chunks.size(), kind == 0 ? 2u : 0u);  // a clip without meta still lists its (no) chunks
  // These answers rest on the clip's state and owner rather than on its meta, so they are only
  // expected to be defaults when there is no engine clip.
  if (kind == 0) {
    QCOMPARE(c.clipKind(), 0);
    QCOMPARE(c.isChunkClip(), false);
    QCOMPARE(c.isSalvageState(), false);
  }
  // The optional output must also end up false when there is nothing to ask, not just the return
  // value.
  bool other = false;
  QCOMPARE(c.isChunkOrSalvage(&other), false);
  QCOMPARE(other, false);
}

void ClipObjectTest::formatNames() {
  const QMap<int, QString> names = {{5, "RAW"},    {6, "RAW"},   {7, "RAW"},     {8, "RAW"},     {13, "RAW"},
                                    {9, "Vesp"},   {10, "Helvo"}, {11, "V-QRL"}, {12, "V-QRL"},  {14, "V-QRL"},
                                    {16, "V-QRL"}, {17, "V-QRL"}, {15, "7100"},  {18, "ProRes"}, {20, "DPX"},
                                    {21, "TIFF"},  {22, "OpenEXR"}};
  FakeClipObject c;
  // The range runs past both ends of the table, so codecs without a name are checked too.
  // QMap::value gives an empty QString for a missing key, which makes "no entry" mean "no name".
  for (int codec = 0; codec <= 25; ++codec) {
    c.meta().codec = static_cast<std::uint32_t>(codec);
    QCOMPARE(c.object.formatName(), names.value(codec));  // 19 (uncompressed) and the rest: empty
  }
}

// The type column follows from the picture size alone: 4096x2160 is 3, 2048x1080 is 4, 1280x720 is
// 5, 1920x1080 is 6, 3840x2160 is 7, and 640x480 gives 0. The class column depends on the codec as
// well, so 1920x1080 is class 8 for codec 9 but 13 for codec 10. A size that a codec has no class
// for gives 0, as with codec 10 at 1280x720.
void ClipObjectTest::resolutionClasses_data() {
  QTest::addColumn<int>("codec");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<bool>("hfr");
  QTest::addColumn<int>("type");
  QTest::addColumn<int>("klass");
  // For codec 5 the high frame rate flag decides the class: the same size gives 2 with it and 1
  // without.
  QTest::newRow("5 HFR") << 5 << 4096 << 2160 << true << 3 << 2;
  QTest::newRow("5") << 5 << 4096 << 2160 << false << 3 << 1;
  QTest::newRow("6 at 2048x1080") << 6 << 2048 << 1080 << false << 4 << 4;
  QTest::newRow("7 at 1280x720") << 7 << 1280 << 720 << false << 5 << 5;
  QTest::newRow("12 at 1920x1080") << 12 << 1920 << 1080 << false << 6 << 0;
  QTest::newRow("8 at 4096x2160") << 8 << 4096 << 2160 << false << 3 << 3;
  QTest::newRow("8 at 1920x1080") << 8 << 1920 << 1080 << false << 6 << 0;
  QTest::newRow("9 at 2048x1080") << 9 << 2048 << 1080 << false << 4 << 7;
  QTest::newRow("9 at 1920x1080") << 9 << 1920 << 1080 << false << 6 << 8;
  QTest::newRow("9 at 1280x720") << 9 << 1280 << 720 << false << 5 << 9;
  QTest::newRow("10 at 4096x2160") << 10 << 4096 << 2160 << false << 3 << 10;
  QTest::newRow("10 at 3840x2160") << 10 << 3840 << 2160 << false << 7 << 11;
  QTest::newRow("10 at 2048x1080") << 10 << 2048 << 1080 << false << 4 << 12;
  QTest::newRow("10 at 1920x1080") << 10 << 1920 << 1080 << false << 6 << 13;
  QTest::newRow("10 at 1280x720") << 10 << 1280 << 720 << false << 5 << 0;
  // Codec 13 gets its class 6 even at a size whose type is 0, so a class of its own does not
  // require a known type.
  QTest::newRow("13") << 13 << 640 << 480 << false << 0 << 6;
  QTest::newRow("16") << 16 << 4096 << 2160 << false << 3 << 6;
  QTest::newRow("15 at 3840x2160") << 15 << 3840 << 2160 << false << 7 << 3;
  QTest::newRow("15 at 1920x1080") << 15 << 1920 << 1080 << false << 6 << 4;
  QTest::newRow("15 at 4096x2160") << 15 << 4096 << 2160 << false << 3 << 0;
  QTest::newRow("18") << 18 << 1920 << 1080 << false << 6 << 0;
}

void ClipObjectTest::resolutionClasses() {
  QFETCH(int, codec);
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(bool, hfr);
  QFETCH(int, type);
  QFETCH(int, klass);
  FakeClipObject c;
  c.meta().codec = static_cast<std::uint32_t>(codec);
  c.meta().format.width = static_cast<std::uint16_t>(width);
  c.meta().format.height = static_cast<std::uint16_t>(height);
  c.meta().highFrameRate = hfr;
  QCOMPARE(c.object.getResolution(), QSize(width, height));
  QCOMPARE(c.object.getResolutionType(), type);
  QCOMPARE(c.object.getResolutionClass(), klass);
}

// The flag is the answer expected from the predicates, not a statement about the mode itself:
// 29.97 DF is expected to give false, while 47.952 and the modes labelled 30 and 60 give true,
// with or without DF. Take the rows, not the predicate names, as the rule.
void ClipObjectTest::dropFramePredicates_data() {
  QTest::addColumn<quint32>("mode");
  QTest::addColumn<bool>("dropFrame");
  QTest::newRow("47.952") << quint32(48) << true;
  QTest::newRow("30") << quint32(0x4000001E) << true;
  QTest::newRow("60") << quint32(0x4000003C) << true;
  QTest::newRow("30 DF") << quint32(0xC000001E) << true;
  QTest::newRow("60 DF") << quint32(0xC000003C) << true;
  QTest::newRow("29.97 DF") << quint32(0x8000001E) << false;
  QTest::newRow("23.976") << quint32(0x18) << false;
  QTest::newRow("24") << quint32(0x40000018) << false;
}

void ClipObjectTest::dropFramePredicates() {
  QFETCH(quint32, mode);
  QFETCH(bool, dropFrame);
  FakeClipObject c;
  METADATE record;
  // The mode is taken from the start timecode of the stored record; its frame number of 0 plays no
  // part. The codec, in contrast, comes from the engine meta, so both have to be set.
  record.startTimecode = CTimecode(0, static_cast<corvel::FRAMEMODE>(mode));
  c.object.setMetadata(record);
  c.meta().codec = 18;
  QCOMPARE(c.object.isProResDropFrame(), dropFrame);
  QCOMPARE(c.object.isSequenceDropFrame(), false);
  QCOMPARE(c.object.isRaw48(), false);
  // The same mode is reported by one predicate or the other, depending on the codec: 18 answers
  // only to the ProRes one, 20 to 22 only to the sequence one.
  for (std::uint32_t codec : {20u, 21u, 22u}) {
    c.meta().codec = codec;
    QCOMPARE(c.object.isSequenceDropFrame(), dropFrame);
    QCOMPARE(c.object.isProResDropFrame(), false);
  }
  c.meta().codec = 5;
  QCOMPARE(c.object.isProResDropFrame(), false);
  QCOMPARE(c.object.isSequenceDropFrame(), false);
  // The 48 check wants a raw codec as well as the mode. Codecs 5 and 14 qualify; codec 18 was
  // checked above to give false even at mode 48.
  QCOMPARE(c.object.isRaw48(), mode == 48);
  c.meta().codec = 14;
  QCOMPARE(c.object.isRaw48(), mode == 48);
}

void ClipObjectTest::clipStatesAndOwners() {
  FakeClipObject c;
  const struct {
    std::int32_t state;
    bool chunk, sub, salvage;
  } states[] = {{1, false, false, false}, {2, true, false, false}, {32, false, true, false}, {64, false, false, true}};
  for (const auto& s : states) {
    c.clip.state = s.state;
    QCOMPARE(c.object.clipKind(), s.state);
    QCOMPARE(c.object.isChunkClip(), s.chunk);
    QCOMPARE(c.object.isChunkSubClip(), s.sub);
    QCOMPARE(c.object.isSalvageClip(), s.salvage);
  }
  // The state still holds 64 from the last round of the loop, so the 0 shows that a failed query
  // discards the value instead of passing it on.
  c.clip.stateResult = corvel::rc::INVALID_ARG;
  QCOMPARE(c.object.clipKind(), 0);

  // The state query keeps failing from here on, so these answers can only come from the type of
  // the owning structure. Type 32 sets the return value and type 64 sets the output flag; the two
  // are never true together, and a caller interested in 64 has to pass the pointer.
  for (std::int32_t type : {4, 32, 64, 0}) {
    fakes::FakeStructure owner(L"/media/card", type);
    c.clip.owner = &owner;
    bool other = false;
    QCOMPARE(c.object.isChunkOrSalvage(&other), type == 32);
    QCOMPARE(other, type == 64);
    QCOMPARE(c.object.isChunkOrSalvage(), type == 32);
    QCOMPARE(c.object.isSalvageState(), type == 64);
    // The owner lives for one round only. Clearing the pointer keeps the clip from referring to a
    // destroyed object, and sets up the check after the loop that a clip without owner gives
    // false.
    c.clip.owner = nullptr;
  }
  QCOMPARE(c.object.isSalvageState(), false);

  // Only the codec changes between these checks. Raw covers 5 and 11 but not 9 or 10, so having a
  // format name of its own does not make a codec raw.
  c.meta().codec = 5;
  QVERIFY(c.object.isK90Raw() && c.object.isRawClip() && !c.object.isSequenceClip());
  c.meta().codec = 10;
  QVERIFY(c.object.isHelvoClip() && !c.object.isRawClip());
  c.meta().codec = 11;
  QVERIFY(c.object.isRawClip());
  c.meta().codec = 9;
  QVERIFY(!c.object.isRawClip());
  c.meta().codec = 21;
  QVERIFY(c.object.isSequenceClip());
  c.meta().codec = 18;
  QVERIFY(c.object.isProRes());
  c.meta().audioChannels = 4;
  QCOMPARE(c.object.getAudioChannelCount(), 4);
  c.meta().pixelAspect = corvel::PIXEL_ASPECT_1_3_1;
  QCOMPARE(c.object.getPixelAspectType(), 3);
}

void ClipObjectTest::is24pAndMxfNames() {
  FakeClipObject c;
  // The whole text has to match apart from case: an inner space or another rate such as "23.98p"
  // is enough to fail.
  const QList<QPair<QString, bool>> rates = {{"24p", true}, {"24P", true}, {"24 p", false}, {"23.98p", false},
                                             {"", false}};
  for (const auto& [text, expected] : rates) {
    METADATE record;
    record.formatFps = text;
    c.object.setMetadata(record);
    QCOMPARE(c.object.is24p(), expected);
  }
  // The name must end in the suffix including its dot, in any case. A bare "mxf" therefore fails,
  // and so does a sidecar file that merely contains ".mxf" in the middle.
  const QList<QPair<QString, bool>> files = {{"A001.mxf", true},  {"A001.MXF", true}, {"A001.Mxf", true},
                                             {"A001.mxf.xml", false}, {"mxf", false}, {"A001.mov", false}};
  for (const auto& [name, expected] : files) {
    c.object.setFileName(name);
    QCOMPARE(c.object.isMxfFile(), expected);
  }
}

void ClipObjectTest::trimValueAndFlip() {
  FakeClipObject c;
  c.meta().saveKey = 7;
  QCOMPARE(c.object.getTrimValue(), 7);
  // The key is still 7 here; the failing result alone turns the answer into -1. The flip check
  // below works the same way, falling back to 1, the value also given without an engine clip.
  c.meta().saveResult = corvel::rc::FAIL;
  QCOMPARE(c.object.getTrimValue(), -1);
  c.meta().flip = corvel::FLIP_TYPE_VERTICAL;
  QCOMPARE(c.object.getFlipType(), 3);
  c.meta().flipResult = corvel::rc::FAIL;
  QCOMPARE(c.object.getFlipType(), 1);
}

// Everything else in the information is valid, so bValid alone must stop both fill functions
// before they write. The distinct starting values would reveal a partial write, including a reset
// of the offsets or the marker size.
void ClipObjectTest::invalidInformationChangesNothing() {
  METADATE record;
  record.camera = "kept";
  record.width = 10;
  record.inOffset = 3;
  record.outOffset = 4;
  record.markerWidth = 5;
  corvel::CLIP_INFO info = validInfo();
  info.bValid = false;
  for (bool full : {true, false}) {
    METADATE m = record;
    if (full) {
      CClipDataManager::extractMetadata(m, info);
    } else {
      CClipDataNotifier::parseAcquisitionMetadata(m, info);
    }
    QCOMPARE(m.camera, QString("kept"));
    QCOMPARE(m.width, 10);
    QCOMPARE(m.inOffset, 3u);
    QCOMPARE(m.outOffset, 4);
    QCOMPARE(m.markerWidth, 5);
    QVERIFY(!m.startTimecode.IsValid());
  }
}

void ClipObjectTest::fillsBasicsTimecodesAndMarks() {
  for (bool full : {true, false}) {
    // Sends the same record and information through either function, so each expectation below
    // binds both. A change to the basic fields, timecodes or marks in one function has to be made
    // in the other as well.
    auto fill = [full](METADATE& m, const corvel::CLIP_INFO& info) {
      if (full) {
        CClipDataManager::extractMetadata(m, info);
      } else {
        CClipDataNotifier::parseAcquisitionMetadata(m, info);
      }
    };
    corvel::CLIP_INFO info = validInfo();
    METADATE m;
    fill(m, info);
    QCOMPARE(m.videoCodec, QString("Codec A"));
    QCOMPARE(m.camera, QString("Camera B"));
    QCOMPARE(m.formatFps, QString("23.98p"));
    QCOMPARE(m.width, 4096);
    QCOMPARE(m.height, 2160);
    QVERIFY(m.lastUpdate == info.lastUpdate);
    QVERIFY(m.creationDate == info.creationDate);
    QCOMPARE(m.startTimecode.GetFrame(), 1000u);
    QCOMPARE(m.durationTimecode.GetFrame(), 100u);
    QCOMPARE(m.inOffset, 0u);
    // Without a mark-out the last frame is used, duration - 1 = 100 - 1. Offsets count from the
    // start timecode and are inclusive.
    QCOMPARE(m.outOffset, 99);

    // Without basic texts the sizes are unknown and the texts stay.
    info.videoFormatPresent = false;
    info.lastUpdate = corvel::CTime();
    METADATE kept = m;
    fill(kept, info);
    QCOMPARE(kept.width, -1);
    QCOMPARE(kept.height, -1);
    QCOMPARE(kept.camera, QString("Camera B"));
    QVERIFY(kept.lastUpdate == m.lastUpdate);  // an invalid time is not taken

    // Marks: a mark-in at the duration is not taken; the mark-out is.
    info = validInfo();
    // Mark-in distance is 1100 - 1000 = 100, which is not below the duration of 100, so the offset
    // becomes 0. The stale 9 set below shows that a rejected mark resets the offset rather than
    // leaving it. The mark-out gives 1050 - 1000 = 50.
    info.userDescriptiveMetadataPresent = true;
    info.markIn = CTimecode(1100, corvel::FRAMEMODE_24);
    info.markOut = CTimecode(1050, corvel::FRAMEMODE_24);
    METADATE marked;
    marked.inOffset = 9;
    fill(marked, info);
    QCOMPARE(marked.inOffset, 0u);
    QCOMPARE(marked.outOffset, 50);
    // 1099 - 1000 = 99 is the last frame and the highest offset accepted. The mark-out is still at
    // 50, so a mark-in is measured against the duration and not against the mark-out.
    info.markIn = CTimecode(1099, corvel::FRAMEMODE_24);
    fill(marked, info);
    QCOMPARE(marked.inOffset, 99u);
    // A mark-in before the start wraps to a large distance: not taken.
    info.markIn = CTimecode(999, corvel::FRAMEMODE_24);
    fill(marked, info);
    QCOMPARE(marked.inOffset, 0u);
  }
}

// The one difference between the two fill functions tested here: the acquisition-only fill must
// leave an earlier capture gamma alone even when the information carries one, while the other
// camera items are taken by both.
void ClipObjectTest::captureGammaOnlyInTheFullFill() {
  corvel::CLIP_INFO info = validInfo();
  info.acquisitionRecordPresent = true;
  info.acquisitionGroups[L"CameraUnitMetadataSet"] = {{L"ExposureIndexOfPhotoMeter", L"800"},
                                                      {L"ISOSensitivity", L"1250"},
                                                      {L"WhiteBalance", L"5600"},
                                                      {L"CaptureGammaEquation", L"q-log3"}};
  METADATE full;
  METADATE partial;
  partial.captureGamma = "earlier";
  CClipDataManager::extractMetadata(full, info);
  CClipDataNotifier::parseAcquisitionMetadata(partial, info);
  for (const METADATE* m : {&full, &partial}) {
    QCOMPARE(m->exposureIndex, QString("800"));
    QCOMPARE(m->isoSensitivity, QString("1250"));
    QCOMPARE(m->whiteBalance, QString("5600"));
  }
  QCOMPARE(full.captureGamma, QString("q-log3"));
  QCOMPARE(partial.captureGamma, QString("earlier"));

  // Items that are absent leave their fields.
  info.acquisitionGroups[L"CameraUnitMetadataSet"] = {{L"WhiteBalance", L"3200"}};
  // The assignment above replaced the whole group, so the ISO item is gone. Filling the same
  // record again must update the white balance and keep the old 1250, which means repeated fills
  // merge into a record and don't clear it first.
  CClipDataManager::extractMetadata(full, info);
  QCOMPARE(full.isoSensitivity, QString("1250"));
  QCOMPARE(full.whiteBalance, QString("3200"));
}

// The text is taken apart at the colon and each side is judged alone. A side that is no number or
// exceeds the picture becomes 0 while the other side is kept: "5000:1080" gives 0 and 1080 since
// 5000 > 4096, and a side equal to the picture size still fits. With no colon, or nothing before
// it, both old values stay.
void ClipObjectTest::markerAspectRatio_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  // The record starts with markers 7 x 8 on a 4096 x 2160 clip.
  QTest::newRow("leading colon") << ":1080" << 7 << 8;
  QTest::newRow("wider than the picture") << "5000:1080" << 0 << 1080;
  QTest::newRow("not a number") << "x:12" << 0 << 12;
  QTest::newRow("both fit") << "4096:1716" << 4096 << 1716;
  QTest::newRow("higher than the picture") << "3840:3000" << 3840 << 0;
  QTest::newRow("no colon") << "4096" << 7 << 8;
  QTest::newRow("empty") << "" << 7 << 8;
}

void ClipObjectTest::markerAspectRatio() {
  QFETCH(QString, text);
  QFETCH(int, width);
  QFETCH(int, height);
  corvel::CLIP_INFO info = validInfo();
  info.acquisitionRecordPresent = true;
  info.acquisitionGroups[L"TavrinK90CameraMetadataSet"] = {{L"EffectiveMarkerAspectRatio", text.toStdWString()}};
  // The record is built anew for each function, so that the 7 and 8 expected by some rows can't be
  // left over from the first round.
  for (bool full : {true, false}) {
    METADATE m;
    m.markerWidth = 7;
    m.markerHeight = 8;
    if (full) {
      CClipDataManager::extractMetadata(m, info);
    } else {
      CClipDataNotifier::parseAcquisitionMetadata(m, info);
    }
    QCOMPARE(m.markerWidth, width);
    QCOMPARE(m.markerHeight, height);
  }
}

void ClipObjectTest::sourcesOnADropFrameClipCrossingMidnight() {
  const corvel::FRAMEMODE df = corvel::FRAMEMODE_29_97_DF;
  // The clip starts 100 frames before midnight and runs for 300, so it has 100 frames on the first
  // day and 200 on the next. For a timecode after midnight, the offset into the clip is its frame
  // number plus 100.
  const std::uint32_t start = kDfDay - 100;  // 23:59:56;xx
  FakeClipObject c;
  METADATE own;
  own.startTimecode = CTimecode(start, df);
  own.durationTimecode = CTimecode(300, df);
  own.inOffset = 0;
  own.outOffset = 299;
  c.object.setMetadata(own);
  // The clip's own information carries marks 10 and 250 frames in.
  c.meta().info[0].bValid = true;
  // Entry 0 holds the clip's own information, which source 1 reads; the M01's information is entry
  // 1. The mark-out has to be reduced by the day length, as 250 frames in is frame 150 of the next
  // day.
  c.meta().info[0].userDescriptiveMetadataPresent = true;
  c.meta().info[0].markIn = CTimecode(start + 10, df);
  c.meta().info[0].markOut = CTimecode((start + 250) % kDfDay, df);

  // End: across midnight.
  QCOMPARE(c.object.getEndTimecode(1).GetFrame(), 199u);
  // The last frame is start + 300 - 1, which is 199 after the day wrap. 199 = 6 * 30 + 19 gives
  // second 6, frame 19; no frame numbers are dropped in minute 0.
  QCOMPARE(c.object.getEndTimecode(1).GetString(true, false), std::wstring(L"00:00.06:19"));
  QCOMPARE(c.object.getDuration(1), 300u);

  // Source 1: the marks of the clip information.
  QCOMPARE(c.object.getInTimecode(1, true).GetFrame(), start + 10);
  // Marks come back as timecodes and as offsets: frame 150 after midnight is offset 250. Both ends
  // count in a range, so it is 250 - 10 + 1 = 241 frames.
  QCOMPARE(c.object.getOutTimecode(1, true).GetFrame(), 150u);
  QCOMPARE(c.object.getInFrame(1), 10u);
  QCOMPARE(c.object.getOutFrame(1), 250);
  QCOMPARE(c.object.getRangeFrames(1), 241u);

  // Source 0: the stored offsets.
  c.object.setInFrame(5);
  // Offset 290 lies 190 frames after midnight, and the range is 290 - 5 + 1 = 286. The marks set
  // in the clip information must not affect this source.
  c.object.setOutFrame(290);
  QCOMPARE(c.object.getInTimecode(0, false).GetFrame(), start + 5);
  QCOMPARE(c.object.getOutTimecode(0, false).GetFrame(), 190u);
  QCOMPARE(c.object.getInFrame(0), 5u);
  QCOMPARE(c.object.getOutFrame(0), 290);
  QCOMPARE(c.object.getRangeFrames(0), 286u);

  // Source 3: the EDL marks.
  c.object.setEdlMarkIn(CTimecode(start + 20, df));
  // Frame 100 of the next day is offset 200, so the range is 200 - 20 + 1 = 181.
  c.object.setEdlMarkOut(CTimecode(100, df));
  QCOMPARE(c.object.getInTimecode(3, true).GetFrame(), start + 20);
  QCOMPARE(c.object.getInFrame(3), 20u);
  QCOMPARE(c.object.getOutFrame(3), 200);
  QCOMPARE(c.object.getRangeFrames(3), 181u);

  // Without marks in the information: the record's start and end, or
  // nothing without fallback.
  c.meta().info[0].markIn = CTimecode();
  // The second argument of the timecode getters decides what a missing mark means: true gives the
  // start or end of the record, false an invalid timecode. The range falls back too and covers the
  // whole 300 frames.
  c.meta().info[0].markOut = CTimecode();
  QCOMPARE(c.object.getInTimecode(1, true).GetFrame(), start);
  QVERIFY(!c.object.getInTimecode(1, false).IsValid());
  QCOMPARE(c.object.getOutTimecode(1, true).GetFrame(), 199u);
  QVERIFY(!c.object.getOutTimecode(1, false).IsValid());
  QCOMPARE(c.object.getRangeFrames(1), 300u);
}

void ClipObjectTest::sourceTwoWithoutM01UsesTheOwnRecord() {
  FakeClipObject c;
  METADATE own;
  own.startTimecode = CTimecode(500, corvel::FRAMEMODE_25);
  own.durationTimecode = CTimecode(50, corvel::FRAMEMODE_25);
  METADATE m01;
  m01.startTimecode = CTimecode(900, corvel::FRAMEMODE_25);
  m01.durationTimecode = CTimecode(20, corvel::FRAMEMODE_25);
  c.object.setMetadata(own);
  // Storing an M01 record is not enough to make it count. Until setHasM01 is called, source 2 must
  // go on answering from the own record.
  c.object.setM01Metadata(m01);
  // No M01: source 2 reads the own record; its information (which 1) is
  // missing, so the fallback is the own start.
  QCOMPARE(c.object.getStartTimecode(2).GetFrame(), 500u);
  QCOMPARE(c.object.getDuration(2), 50u);
  QCOMPARE(c.object.getInTimecode(2, true).GetFrame(), 500u);
  QCOMPARE(c.object.getOutTimecode(2, true).GetFrame(), 549u);
  QCOMPARE(c.object.getInFrame(2), 0u);
  QCOMPARE(c.object.getRangeFrames(2), 50u);
  // The log shows which information was asked for: source 2 looks at entry 1 even without an M01,
  // and does not turn to the clip's own entry 0 when that is missing.
  QVERIFY(c.meta().log.Count("GetClipInfo(1)") > 0);
  QCOMPARE(c.meta().log.Count("GetClipInfo(0)"), 0);
  // With the M01: its record.
  c.object.setHasM01();
  // The flag alone switches the record: start 900 and end 900 + 20 - 1 = 919, while source 1 still
  // gives the own 500.
  QCOMPARE(c.object.getStartTimecode(2).GetFrame(), 900u);
  QCOMPARE(c.object.getEndTimecode(2).GetFrame(), 919u);
  QCOMPARE(c.object.getStartTimecode(1).GetFrame(), 500u);
  // Source 0 now reads the stored (M01) record.
  QCOMPARE(c.object.getInTimecode(0, false).GetFrame(), 900u);
}

void ClipObjectTest::posterFrameOfTheM01() {
  FakeClipObject c;
  corvel::CLIP_INFO& m01 = c.meta().info[1];
  m01 = validInfo();  // start 1000, 100 frames
  // Entry 1 counts as missing until its result is set to OK. The reference m01 points into the
  // fake, so later edits to the key frame take effect without setting anything again.
  c.meta().infoResult[1] = corvel::rc::OK;
  m01.keyFramePresent = true;
  m01.keyFrame = CTimecode(1040, corvel::FRAMEMODE_24);
  // No stored duration: a fresh record of this information is the base.
  QCOMPARE(c.object.getM01PosterFrame(), 40u);
  // 1100 - 1000 = 100 is outside a clip of 100 frames, and such a key frame gives 0. A result of 0
  // can thus mean the first frame, a key frame out of range or none at all.
  m01.keyFrame = CTimecode(1100, corvel::FRAMEMODE_24);
  QCOMPARE(c.object.getM01PosterFrame(), 0u);
  // With a stored record, it is the base.
  METADATE own;
  // The key frame is still at 1100. Measured from the stored start it is 1100 - 1020 = 80, within
  // the 200 frames, so the same key frame that was rejected before is now accepted.
  own.startTimecode = CTimecode(1020, corvel::FRAMEMODE_24);
  own.durationTimecode = CTimecode(200, corvel::FRAMEMODE_24);
  c.object.setMetadata(own);
  QCOMPARE(c.object.getM01PosterFrame(), 80u);
  m01.keyFramePresent = false;
  QCOMPARE(c.object.getM01PosterFrame(), 0u);
}

void ClipObjectTest::clampEdlMarksWithHandleAndExtensions() {
  const corvel::FRAMEMODE df = corvel::FRAMEMODE_29_97_DF;
  const std::uint32_t start = kDfDay - 100;
  FakeClipObject c;
  METADATE own;
  own.startTimecode = CTimecode(start, df);
  own.durationTimecode = CTimecode(300, df);
  c.object.setMetadata(own);
  // Handle and extension add up on each side: the export starts 10 + 5 = 15 frames before the
  // mark-in and ends 10 + 7 = 17 frames after the mark-out. For marks at 20 and 200 that gives 5
  // and 217.
  c.object.setEdlHandle(10);
  c.object.setEdlInExtension(5);
  c.object.setEdlOutExtension(7);

  c.object.setEdlMarkIn(CTimecode(start + 20, df));
  c.object.setEdlMarkOut(CTimecode(100, df));  // 200 frames in, after midnight
  c.object.clampEdlMarks();
  QCOMPARE(c.object.edlInfo().exportIn, quint64(5));
  QCOMPARE(c.object.edlInfo().exportOut, quint64(217));

  // Marks near the ends are held inside the clip.
  c.object.setEdlMarkIn(CTimecode(start + 3, df));
  // 3 - 15 would fall before the clip and is held at 0; 290 + 17 = 307 would pass its end and is
  // held at the last offset, 299. The export fields change in clampEdlMarks, so it has to run
  // again after marks are moved.
  c.object.setEdlMarkOut(CTimecode(190, df));  // 290 frames in
  c.object.clampEdlMarks();
  QCOMPARE(c.object.edlInfo().exportIn, quint64(0));
  QCOMPARE(c.object.edlInfo().exportOut, quint64(299));

  // setEdlInfo takes marks, extra and handles; extensions and exports stay.
  EdlItemInfo info;
  info.handle = 1;
  info.viewHandle = 2;
  info.extra = 3;
  // These two differ from what the object holds, 5 and 0, to prove that they are ignored.
  info.inExtension = 99;
  info.exportIn = 77;
  info.markIn = CTimecode(start, df);
  c.object.setEdlInfo(info);
  QCOMPARE(c.object.edlHandle(), 1u);
  QCOMPARE(c.object.edlViewHandle(), 2u);
  QCOMPARE(c.object.edlInfo().extra, 3u);
  QCOMPARE(c.object.edlInfo().inExtension, 5u);
  QCOMPARE(c.object.edlInfo().exportIn, quint64(0));
  QCOMPARE(c.object.edlInfo().markIn.GetFrame(), start);
}

// Setting a mark notifies only on a change, so setting the same value twice gives one signal,
// which carries the new timecode. A view that writes back the mark it has just received therefore
// causes no further signal.
void ClipObjectTest::equalEdlMarkEmitsNothing() {
  CClipDataNotifier c;
  QSignalSpy in(&c, &CClipDataNotifier::sigUpdateEdlMarkIn);
  QSignalSpy out(&c, &CClipDataNotifier::sigUpdateEdlMarkOut);
  const CTimecode tc(100, corvel::FRAMEMODE_25);
  c.setEdlMarkIn(tc);
  c.setEdlMarkIn(tc);
  c.setEdlMarkOut(tc);
  c.setEdlMarkOut(tc);
  QCOMPARE(in.count(), 1);
  QCOMPARE(out.count(), 1);
  QCOMPARE(in.at(0).at(0).value<CTimecode>().GetFrame(), 100u);
  c.setEdlMarkIn(CTimecode(101, corvel::FRAMEMODE_25));
  QCOMPARE(in.count(), 2);
}

void ClipObjectTest::metadataReadyKeepsAnM01WhenNoneComes() {
  CClipDataNotifier c;
  QSignalSpy updated(&c, &CClipDataNotifier::sigNotifyClipMetaUpdate);
  METADATE own;
  own.camera = "own";
  METADATE m01;
  m01.camera = "m01";
  c.metadataReady(own, true, m01);
  QVERIFY(c.hasM01());
  QCOMPARE(c.metadata(2).camera, QString("m01"));
  own.camera = "own again";
  m01.camera = "ignored";
  // The M01 record counts only when the flag says so. With false, the one passed along is ignored
  // and the earlier one stays in place, but the own record is replaced and the update signal is
  // sent all the same.
  c.metadataReady(own, false, m01);
  QVERIFY(c.hasM01());
  QCOMPARE(c.metadata(2).camera, QString("m01"));
  QCOMPARE(c.metadata(1).camera, QString("own again"));
  QCOMPARE(updated.count(), 2);

  QSignalSpy thumb(&c, &CClipDataNotifier::sigNotifyClipThnUpdate);
  // The arrival of the image does three things at once: it ends the pending state, stores the
  // picture and sends one signal.
  c.setThumbnailPending(true);
  c.thumbReady(QImage(4, 3, QImage::Format_RGB32));
  QVERIFY(!c.thumbnailPending());
  QCOMPARE(c.thumbnail().size(), QSize(4, 3));
  QCOMPARE(thumb.count(), 1);
}

void ClipObjectTest::copyRereadsUncachedChecksumStatesIntoBoth() {
  const QString folder = home().path() + "/card";
  QVERIFY(QDir().mkpath(folder));
  const QString path = folder + "/A001C003.MXF";
  FakeClipObject original(path.toStdWString());
  // State 0 stands for "not cached" and makes the copy look for the result files beside the clip.
  // The sum state of 2 is already known, so it is simply taken over; no file for it exists here.
  original.object.setMd5State(0);
  original.object.setSumState(2);
  METADATE own;
  own.camera = "own";
  original.object.setMetadata(own);
  original.object.setTimecodeSource(3);
  // QVERIFY leaves the function it stands in by a plain return, so this lambda has to return
  // nothing.
  auto write = [](const QString& file, const QByteArray& bytes) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  write(folder + "/A001C003.md5", "d41d8cd98f00b204e9800998ecf8427e\r\n");
  write(folder + "/A001C003.MD5Result", (path + "  MD5#1\r\n").toUtf8());

  // Copying also changes the original: the state read from the files is stored in both objects.
  // The engine clip pointer is shared, not duplicated, and the copy has no QObject parent, so its
  // owner must delete it.
  CClipDataNotifier copy(&original.object);
  QCOMPARE(copy.getIClip(), &original.clip);
  QCOMPARE(copy.clipPath(), path);
  QCOMPARE(copy.timecodeSource(), 3);
  QCOMPARE(copy.metadata(1).camera, QString("own"));
  QVERIFY(!copy.hasM01());
  QCOMPARE(copy.metadata(2).camera, QString("own"));  // the M01 record of a copy: the own record
  QCOMPARE(copy.parent(), nullptr);
  // The result was read once and is now cached in both objects.
  QFile::remove(folder + "/A001C003.md5");
  QFile::remove(folder + "/A001C003.MD5Result");
  // With the files gone, a state of 1 can only come from the cached values.
  QCOMPARE(copy.md5State(), 1);
  QCOMPARE(original.object.md5State(), 1);
  QCOMPARE(copy.sumState(), 2);
}

void ClipObjectTest::selectionLogsAndSignals() {
  testsupport::LogCapture log(2);
  CClipDataNotifier c;
  QSignalSpy select(&c, &CClipDataNotifier::signalSelect);
  // A new object is not selected, so this call changes nothing and must stay silent, as must the
  // second call with true. Of the three calls only one signals.
  c.setSelected(false);
  c.setSelected(true);
  c.setSelected(true);
  QCOMPARE(select.count(), 1);
  QVERIFY(c.isSelected());
  c.notifyClipError();
  QVERIFY(c.hasClipError());
  const auto lines = log.LoggedLines();
  auto count = [&](const std::string& text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  QCOMPARE(count("<CClipDataNotifier::setSelected> the clip be selected: 1"), 1);
  QCOMPARE(count("<CClipDataNotifier::setSelected> emit signalSelect(1)"), 1);
  // The tag is counted over the whole test, so a log line added under it for an unchanged
  // selection or for notifyClipError would break the 2.
  QCOMPARE(count("[Engine\\cclipdatanotifier:"), 2);
}
