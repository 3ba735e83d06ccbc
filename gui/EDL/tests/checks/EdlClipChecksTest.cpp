// The EDL window's clip checks: the reel match and the per-event check with
// its range messages, codec refusals, frame-rate and mixing rules and the
// drop condition it completes.
#include "ChecksTests.h"
#include "GuiTest.h"

#include "Engine/Playlist/cconvertcorvel.h"

#include <QTest>

using namespace edltest;

// The check takes its results in three in-out arguments, the error list and the two family flags,
// and adds to what the caller passes in. Tests that make several calls therefore clear the list or
// reset the flags wherever the next expectation needs a fresh start.
class EdlClipChecksTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Each row gives a file name, a reel, the two switches and the expected verdict. The rows are
  // grouped by switch, since the switches change what is compared.
  void reelMatch_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("reel");
    QTest::addColumn<bool>("useClipName");
    QTest::addColumn<bool>("manualLink");
    QTest::addColumn<bool>("matches");
    const QString clip = "A001C002_220101AB.MXF";
    // Use-clip-name off: the reel is the beginning of the name, any case.
    QTest::newRow("prefix") << clip << "A001" << false << false << true;
    QTest::newRow("prefix, lower-case reel") << clip << "a001c" << false << false << true;
    QTest::newRow("prefix, lower-case name") << "a001c002_220101ab.mxf" << "A001" << false << false << true;
    QTest::newRow("other reel") << clip << "A002" << false << false << false;
    QTest::newRow("reel longer than the name") << "A001.MXF" << "A001C002" << false << false << false;
    QTest::newRow("whole name without extension") << clip << "A001C002_220101AB" << false << false << true;
    // The extension is cut from the file name but not from the reel here, so the reel is longer
    // than the remaining stem and cannot be its beginning.
    QTest::newRow("extension not compared when off") << clip << "A001C002_220101AB.MXF" << false << false << false;
    // Use-clip-name on: the whole name without extension, either form of the reel.
    QTest::newRow("on, prefix no longer enough") << clip << "A001" << true << false << false;
    QTest::newRow("on, name") << clip << "a001c002_220101ab" << true << false << true;
    QTest::newRow("on, reel with extension") << clip << "A001C002_220101AB.MXF" << true << false << true;
    QTest::newRow("on, reel with another extension") << clip << "A001C002_220101AB.mov" << true << false << true;
    // Cutting at the first dot would leave "A" and fail this row; cutting at the last one leaves
    // "A.B", equal to the reel.
    QTest::newRow("on, only the last dot goes") << "A.B.MXF" << "A.B" << true << false << true;
    QTest::newRow("on, shorter stem") << "A.B.MXF" << "A" << true << false << false;
    QTest::newRow("on, name without extension") << "B003" << "b003" << true << false << true;
    // An empty reel names no clip, unless Manual Link is on.
    QTest::newRow("empty reel") << clip << "" << false << false << false;
    QTest::newRow("empty reel, on") << clip << "" << true << false << false;
    QTest::newRow("empty reel, manual") << clip << "" << false << true << true;
    // Manual Link: any clip, any reel.
    QTest::newRow("manual, other names") << "C010.MXF" << "B003" << false << true << true;
    QTest::newRow("manual, on") << "C010.MXF" << "B003" << true << true << true;
  }

  // Runs one row against a clip whose other properties are the defaults, as the name alone matters
  // for the reel match.
  void reelMatch() {
    QFETCH(QString, fileName);
    QFETCH(QString, reel);
    QFETCH(bool, useClipName);
    QFETCH(bool, manualLink);
    QFETCH(bool, matches);
    ClipRig rig;
    ClipSpec spec;
    spec.name = fileName;
    EdlClipChecks checks;
    checks.useClipName = useClipName;
    checks.manualLink = manualLink;
    QCOMPARE(checks.clipMatchesReel(rig.clip(spec), reel), matches);
  }

  // A null clip is refused even with Manual Link on, which otherwise accepts whatever clip is
  // offered. The event check must return before it touches the drop condition or adds a message,
  // hence the zero calls and the empty list.
  void nullClipMatchesNothing() {
    EdlClipChecks checks;
    checks.manualLink = true;
    QVERIFY(!checks.clipMatchesReel(nullptr, "A001"));
    CheckRig rig;
    QList<errorInfoList> errors;
    bool raw = false;
    bool helvo = false;
    QVERIFY(!rig.checks.checkClipForEvent(nullptr, L"01:00:00:00", L"01:00:01:00", errors, raw, helvo));
    QVERIFY(errors.isEmpty());
    QCOMPARE(rig.gets + rig.sets, 0);
  }

  // The clip runs from 01:00:00:00 to 01:00:04:03 (100 frames at 24); the
  // event's out text names the frame after its last.
  void rangeMessages_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("messages");
    const QString before = "In Point is smaller than Start TC";
    const QString after = "Out Point is greater than End TC";
    // The clip starts at frame 86400 and its last frame is 86499, which is 01:00:04:03 since 4 *
    // 24 + 3 = 99. An out text of 01:00:04:04 is frame 86500, one past the last, and still fits.
    QTest::newRow("whole clip") << "01:00:00:00" << "01:00:04:04" << QStringList{};
    QTest::newRow("inside") << "01:00:01:00" << "01:00:02:00" << QStringList{};
    QTest::newRow("one frame over") << "01:00:00:00" << "01:00:04:05" << QStringList{after};
    // One frame before the start: 00:59:59:23 is frame 86399 against a start of 86400.
    QTest::newRow("starts before") << "00:59:59:23" << "01:00:02:00" << QStringList{before};
    QTest::newRow("ends after") << "01:00:01:00" << "01:00:05:00" << QStringList{after};
    // Semicolons and commas before the frame digits must be read like colons; a failed parse would
    // not give the same message as the plain row above.
    QTest::newRow("ends after, drop-frame separators") << "01:00:01;00" << "01:00:05;00" << QStringList{after};
    QTest::newRow("starts before, drop-frame separators") << "00:59:59,23" << "01:00:02,00" << QStringList{before};
    QTest::newRow("both sides: one combined message")
        << "00:59:59:00" << "01:00:05:00"
        << QStringList{"In Point is smaller than Start TC and Out Point is greater than End TC"};
    // The in point here is the clip's last frame, 86499. The check refuses it although the out
    // point, 86500, is within the limit, so an in point has to lie before the last frame.
    QTest::newRow("in at the end") << "01:00:04:03" << "01:00:04:04" << QStringList{"In Point is invalid."};
    // The combined text belongs to an in point before the start. An in point past the end yields
    // its own message, and the out point is then judged separately, giving two entries.
    QTest::newRow("in after the end, out after")
        << "01:00:04:10" << "01:00:05:00" << QStringList{"In Point is invalid.", after};
    // When the whole event lies before the clip, the out point's message replaces the one about
    // the in point, so a single entry is expected.
    QTest::newRow("out before the start") << "00:59:50:00" << "00:59:55:00" << QStringList{"Out Point is invalid."};
  }

  // Uses the default clip, whose codec type 5 is accepted, and an unfixed drop condition, so the
  // range is the sole reason for a refusal.
  void rangeMessages() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QFETCH(QStringList, messages);
    CheckRig rig;
    CClipDataNotifier* clip = rig.clips.clip({});
    QList<errorInfoList> errors;
    bool raw = false;
    bool helvo = false;
    const bool ok = rig.checks.checkClipForEvent(clip, in.toStdWString(), out.toStdWString(), errors, raw, helvo);
    QCOMPARE(messagesOf(errors), messages);
    QCOMPARE(ok, messages.isEmpty());
    // The error's path field carries the clip's file name, not the full path under /media that the
    // rig sets on the clip.
    for (const auto& e : errors) QCOMPARE(e.path, QStringLiteral("A001C002_220101AB.MXF"));
    // Only a clip that passes fixes the condition and raises its flag.
    QCOMPARE(rig.sets, ok ? 1 : 0);
    // The raw flag began as false, so it equals the verdict: raised for a clip that passes and
    // untouched for one that is refused.
    QCOMPARE(raw, ok);
  }

  // Varies the codec type and clip state while the out point stays at 01:00:02:00, so rows that
  // keep the in point inside the clip fail on codec or structure alone.
  void codecAndStructure_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QStringList>("messages");
    const int single = corvel::CLIP_STATE_SINGLE;
    // Builds the expected text from the converter's own codec name, so these rows follow a renamed
    // codec. The DPX row below spells the text out to pin one name literally.
    const auto named = [](int type) {
      return QString("%1 is not supported in EDL.").arg(CConvertCorvel::codecTypeText(type));
    };
    const QString unnamed = "This Codec is not supported in EDL.";
    const QString inside = "01:00:01:00";
    // Type 10 is accepted like the others but raises the other family flag, which the test body
    // tells apart.
    for (int type : {5, 8, 10, 11, 17})
      QTest::newRow(qPrintable(QString("%1 accepted").arg(type))) << type << single << inside << QStringList{};
    for (int type : {9, 20, 21, 22})
      QTest::newRow(qPrintable(QString("%1 named").arg(type))) << type << single << inside << QStringList{named(type)};
    // ProRes is named by the playlist's check only.
    for (int type : {0, 4, 18, 19, 23})
      QTest::newRow(qPrintable(QString("%1 unnamed").arg(type))) << type << single << inside << QStringList{unnamed};
    QTest::newRow("DPX text") << 20 << single << inside << QStringList{"DPX is not supported in EDL."};
    // Both chunk states give one shared message, so the user is not told which of the two was met.
    QTest::newRow("chunk") << 5 << int(corvel::CLIP_STATE_CHUNKS) << inside
                           << QStringList{"Chunk is not supported in EDL."};
    QTest::newRow("chunk sub-clip") << 5 << int(corvel::CLIP_STATE_CHUNK_MISSING) << inside
                                    << QStringList{"Chunk is not supported in EDL."};
    // Type 6 is an accepted codec, so the single message comes from the interrupted state.
    QTest::newRow("salvage") << 6 << int(corvel::CLIP_STATE_INTERRUPTED) << inside
                             << QStringList{"Salvage is not supported in EDL."};
    // The check does not stop at the first problem: one clip can collect three messages, in the
    // order range, codec, structure. The comparison is on the whole list, so reordering the steps
    // fails here.
    QTest::newRow("range, codec and chunk together")
        << 20 << int(corvel::CLIP_STATE_CHUNKS) << "00:59:00:00"
        << QStringList{"In Point is smaller than Start TC", named(20), "Chunk is not supported in EDL."};
  }

  void codecAndStructure() {
    QFETCH(int, type);
    QFETCH(int, state);
    QFETCH(QString, in);
    QFETCH(QStringList, messages);
    CheckRig rig;
    ClipSpec spec;
    spec.type = type;
    spec.state = state;
    QList<errorInfoList> errors;
    bool raw = false;
    bool helvo = false;
    const bool ok =
        rig.checks.checkClipForEvent(rig.clips.clip(spec), in.toStdWString(), L"01:00:02:00", errors, raw, helvo);
    QCOMPARE(messagesOf(errors), messages);
    QCOMPARE(ok, messages.isEmpty());
    // A passing clip raises exactly one flag, chosen by its type: 10 sets helvo and the other
    // accepted types set raw. A refused clip raises neither.
    QCOMPARE(raw, ok && type != 10);
    QCOMPARE(helvo, ok && type == 10);
  }

  // Sends four clips through one rig, so the condition stored by one call is what the next call
  // reads. The order matters: refused, first to pass, same rate, then another rate.
  void firstPassingClipFixesTheCondition() {
    CheckRig rig;
    QList<errorInfoList> errors;
    bool raw = false;
    bool helvo = false;
    // A refused clip leaves the condition alone.
    ClipSpec refused;
    // Type 9 alone is enough for a refusal. The 25 frame mode is there so that a wrongly stored
    // condition would show up as a nonzero frame mode.
    refused.type = 9;
    refused.mode = corvel::FRAMEMODE_25;
    QVERIFY(!rig.checks.checkClipForEvent(rig.clips.clip(refused), L"01:00:01:00", L"01:00:02:00", errors, raw,
                                          helvo));
    QCOMPARE(rig.sets, 0);
    QCOMPARE(rig.stored.frameMode, 0);

    ClipSpec first;
    // These values differ from the ClipSpec defaults and from the second clip, so the stored
    // record can be traced to this clip.
    first.type = 13;
    first.width = 3840;
    first.height = 2160;
    first.highFrameRate = true;
    QVERIFY(rig.checks.checkClipForEvent(rig.clips.clip(first), L"01:00:01:00", L"01:00:02:00", errors, raw, helvo));
    QCOMPARE(rig.sets, 1);
    QCOMPARE(rig.stored.frameMode, static_cast<std::int32_t>(k24));
    // The picture size is kept as text, width and height joined by an "x".
    QCOMPARE(rig.stored.resolution, QStringLiteral("3840x2160"));
    QCOMPARE(rig.stored.clipType, 13);
    QVERIFY(rig.stored.highFrameRate);

    // A later clip keeps the first one's record.
    ClipSpec second;
    // A different size and codec do not refuse the clip: of the stored values, the frame mode is
    // the one this test sees enforced.
    second.type = 5;
    second.width = 1920;
    second.height = 1080;
    QVERIFY(rig.checks.checkClipForEvent(rig.clips.clip(second), L"01:00:01:00", L"01:00:02:00", errors, raw, helvo));
    QCOMPARE(rig.stored.resolution, QStringLiteral("3840x2160"));
    QCOMPARE(rig.stored.clipType, 13);

    // Another frame mode is refused although every other check passes.
    ClipSpec other;
    other.mode = corvel::FRAMEMODE_25;
    // The start is moved to 3600 * 25 so that 01:00:00:00 is again the first frame. With the
    // default 86400 the range would fail too, and the message list below would not hold the frame
    // rate alone.
    other.start = 90000;  // 01:00:00:00 at 25
    errors.clear();
    QVERIFY(!rig.checks.checkClipForEvent(rig.clips.clip(other), L"01:00:01:00", L"01:00:02:00", errors, raw, helvo));
    QCOMPARE(messagesOf(errors), QStringList{"FPS is different from the existing Clip in EDL."});
    // The second passing clip also called the setter, writing back an unchanged record, which
    // makes two calls. The clip refused for its frame rate added none.
    QCOMPARE(rig.sets, 2);
    QCOMPARE(rig.stored.frameMode, static_cast<std::int32_t>(k24));
    QCOMPARE(errorsPathOf(errors), QStringLiteral("A001C002_220101AB.MXF"));
  }

  // With source 1 the clip's own 24 record is compared with the stored 25 and refused; with source
  // 2 the M01 record's 25 is used and the same clip passes.
  void frameRateFollowsTheTimecodeSource() {
    CheckRig rig;
    rig.stored.frameMode = static_cast<std::int32_t>(corvel::FRAMEMODE_25);
    CClipDataNotifier* clip = rig.clips.clip({});  // own record at 24
    // A copy of the own record in which just the start timecode is replaced, so the frame mode of
    // that timecode is what tells the two sources apart.
    METADATE m01 = clip->metadata(1);
    m01.startTimecode = corvel::CTimecode(90000, corvel::FRAMEMODE_25);
    clip->setM01Metadata(m01);
    clip->setHasM01();
    QList<errorInfoList> errors;
    bool raw = false;
    bool helvo = false;
    // The rig left the timecode source at 1, so merely having an M01 record must not change which
    // rate is compared.
    QVERIFY(!rig.checks.checkClipForEvent(clip, L"01:00:01:00", L"01:00:02:00", errors, raw, helvo));
    // The range is still read from the clip's own record (24).
    clip->setTimecodeSource(2);
    errors.clear();
    QVERIFY(rig.checks.checkClipForEvent(clip, L"01:00:01:00", L"01:00:02:00", errors, raw, helvo));
    QVERIFY(errors.isEmpty());
  }

  // Without a playlist the getter returns without filling its argument, so the check goes on with
  // the default condition it passed in.
  void noCurrentPlaylist() {
    CheckRig rig;
    rig.hasPlaylist = false;
    // This conflicts with the clip's 24 on purpose: if the value reached the check, the call below
    // would be refused.
    rig.stored.frameMode = static_cast<std::int32_t>(corvel::FRAMEMODE_25);
    QList<errorInfoList> errors;
    bool raw = false;
    bool helvo = false;
    // The condition stays as sent (nothing fixed): no frame-rate refusal.
    QVERIFY(rig.checks.checkClipForEvent(rig.clips.clip({}), L"01:00:01:00", L"01:00:02:00", errors, raw, helvo));
    QCOMPARE(rig.gets, 1);
    QVERIFY(errors.isEmpty());
  }

  // Mixing the two families adds a message, yet the answer stays true. A caller therefore has to
  // look at the error list as well as the return value to notice it.
  void mixingIsReportedAndStillAnswersTrue() {
    CheckRig rig;
    QList<errorInfoList> errors;
    bool raw = true;  // the table's items already hold RAW-family clips
    bool helvo = false;
    ClipSpec h;
    h.name = "H001.MXF";
    h.type = 10;
    QVERIFY(rig.checks.checkClipForEvent(rig.clips.clip(h), L"01:00:01:00", L"01:00:02:00", errors, raw, helvo));
    // The clip's own flag is raised despite the mix, so later clips of either family are reported
    // as well.
    QVERIFY(raw && helvo);
    QCOMPARE(messagesOf(errors), QStringList{"Cannot mix Helvo and RAW/V-QRL clips."});
    QCOMPARE(errors.first().path, QStringLiteral("H001.MXF"));
    QCOMPARE(rig.sets, 0);  // the condition is not touched

    // Within one drop: a RAW clip after a Helvo clip.
    CheckRig drop;
    errors.clear();
    raw = false;
    helvo = false;
    QVERIFY(drop.checks.checkClipForEvent(drop.clips.clip(h), L"01:00:01:00", L"01:00:02:00", errors, raw, helvo));
    QVERIFY(errors.isEmpty());
    QVERIFY(drop.checks.checkClipForEvent(drop.clips.clip({}), L"01:00:01:00", L"01:00:02:00", errors, raw, helvo));
    QCOMPARE(messagesOf(errors), QStringList{"Cannot mix Helvo and RAW/V-QRL clips."});
    // The one call comes from the Helvo clip, which passed without a clash; the RAW clip that was
    // reported as a mix did not write the condition.
    QCOMPARE(drop.sets, 1);
    // A refused Helvo clip raises no flag.
    CheckRig refused;
    errors.clear();
    raw = true;
    helvo = false;
    // The raw flag is already up, so this clip would count as a mix if it passed. Being refused
    // for its state first, it must produce the salvage message alone.
    h.state = corvel::CLIP_STATE_INTERRUPTED;
    QVERIFY(!refused.checks.checkClipForEvent(refused.clips.clip(h), L"01:00:01:00", L"01:00:02:00", errors, raw,
                                              helvo));
    QVERIFY(!helvo);
    QCOMPARE(messagesOf(errors), QStringList{"Salvage is not supported in EDL."});
  }

  // The playlist's check and the window's share the codec verdict, but
  // only the playlist's names ProRes.
  void sharedCodecVerdict() {
    // Runs one past each end of the tested types, from -1 to 24, so values outside the known range
    // are shown to be refused and not accepted by default.
    for (int type = -1; type <= 24; ++type) {
      // Accepted types are 5 to 17 without 9. An empty refusal text is the sign of acceptance, and
      // the second argument must not alter that verdict.
      const bool accepted = (type >= 5 && type <= 17 && type != 9);
      QCOMPARE(edlcheck::codecRefusal(type, true).isEmpty(), accepted);
      QCOMPARE(edlcheck::codecRefusal(type, false).isEmpty(), accepted);
      // Type 18 is left out because its wording is the one difference between the two callers; the
      // lines after the loop pin both texts.
      if (type != 18) QCOMPARE(edlcheck::codecRefusal(type, true), edlcheck::codecRefusal(type, false));
    }
    QCOMPARE(edlcheck::codecRefusal(18, true), QStringLiteral("ProRes is not supported in EDL."));
    QCOMPARE(edlcheck::codecRefusal(18, false), QStringLiteral("This Codec is not supported in EDL."));
  }

 private:
  // Gives an empty string for an empty list, so a missing error shows up as a failed comparison
  // and not as an access past the end.
  static QString errorsPathOf(const QList<errorInfoList>& errors) {
    return errors.isEmpty() ? QString() : errors.first().path;
  }
};

std::unique_ptr<QObject> makeEdlClipChecksTest() { return std::make_unique<EdlClipChecksTest>(); }

#include "EdlClipChecksTest.moc"
