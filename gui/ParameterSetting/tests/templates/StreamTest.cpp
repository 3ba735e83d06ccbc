// The colour records in the playlist data stream: golden bytes checked by
// the independent codec records.py, reads of the older layouts (the bytes
// they consume and the members they set or keep), and hostile streams:
// counts out of range, huge text lengths and truncation.
#include "GuiTest.h"
#include "TemplateTests.h"

#include "Engine/Grading/cbasetemplate.h"
#include "Engine/Grading/ccolorparamtemplate.h"

#include <QBuffer>
#include <QDataStream>
#include <QtEndian>

using namespace tmpltest;

namespace {

// The stream is passed on with QDataStream's defaults, big-endian and double precision; patchInt32
// relies on the byte order, and the 8 bytes per real come from the precision.
QByteArray cinemaBytes(const CinemaParam& p) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  CCinemaTemplate::writeCinemaParam(out, p);
  return bytes;
}

QByteArray colorBytes(const ColorParam& p) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  CColorParamTemplate::writeColorParam(out, p);
  return bytes;
}

// For "cinema" this gives fixtures/cinema_param_5_1.bin below the source folder.
QString goldenPath(const QString& record) {
  return sourceFolder() + QStringLiteral("/fixtures/") + record + QStringLiteral("_param_5_1.bin");
}

// The codec's JSON of bytes; fails the test when it refuses them.
QJsonObject decoded(const QString& record, const QString& version, const QByteArray& bytes) {
  QByteArray json;
  QByteArray errors;
  if (!runCodec({"decode", record, version}, bytes, json, &errors)) {
    // The codec's message is printed and an empty object returned; callers notice the refusal
    // because the result is empty or lacks the offsets.
    qWarning("records.py: %s", errors.constData());
    return {};
  }
  return QJsonDocument::fromJson(json).object();
}

// A record whose LED-wall members differ from the sample's and the defaults.
CinemaParam previousCinema() {
  CinemaParam p;
  p.input.vpCheck = false;
  p.input.vpMetaCheck = true;
  p.input.metaVpCheck = false;
  p.input.vpKelvin = 2900;
  p.input.metaVpKelvin = 3100;
  p.input.vpBlend = 11;
  p.input.metaVpBlend = 22;
  return p;
}

// Overwrites four bytes in place and keeps the size, so later offsets stay valid; the caller must
// leave at least four bytes after the position. A count of 257 is stored as 00 00 01 01.
void patchInt32(QByteArray& bytes, qsizetype at, quint32 value) {
  qToBigEndian(value, bytes.data() + at);
}

}  // namespace

// The writers always produce the 5.1 layout, as they take no version. Streams of older layouts are
// therefore made by records.py, and damaged ones by changing or cutting bytes from the writers.
class StreamTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void goldenBytesAndTheIndependentDecoder_data();
  void goldenBytesAndTheIndependentDecoder();
  void olderVersionsConsumeTheirBytes_data();
  void olderVersionsConsumeTheirBytes();
  void knotCountsOutOfRangeFail_data();
  void knotCountsOutOfRangeFail();
  void truncatedStreamsFail_data();
  void truncatedStreamsFail();
  void hugeTextLengthFails();
  void roundTripsAt51();
};

void StreamTest::goldenBytesAndTheIndependentDecoder_data() {
  QTest::addColumn<QString>("record");
  QTest::newRow("cinema") << "cinema";
  QTest::newRow("color") << "color";
}

void StreamTest::goldenBytesAndTheIndependentDecoder() {
  QFETCH(QString, record);
  QM_QT_REQUIRE_TOOL("python3");
  const bool cinema = record == QStringLiteral("cinema");
  const QByteArray bytes = cinema ? cinemaBytes(sampleCinema()) : colorBytes(sampleColor());
  // With QM_WRITE_GOLDEN set, the fixture is replaced by the current bytes first. The comparison
  // below then matches by construction, and in such a run the check of the layout rests on the
  // independent decoder.
  if (qEnvironmentVariableIsSet("QM_WRITE_GOLDEN")) QVERIFY(writeFile(goldenPath(record), bytes));
  const QByteArray golden = readFile(goldenPath(record));
  QVERIFY2(!golden.isEmpty(), qPrintable(goldenPath(record)));
  QCOMPARE(bytes, golden);

  const QJsonObject got = decoded(record, "5.1", golden);
  QVERIFY(!got.isEmpty());
  const QJsonObject expected = cinema ? cinemaJson(sampleCinema()) : colorJson(sampleColor());
  // Tolerance 0 is right here: a float widened to 8 bytes loses nothing.
  const QString diff = jsonDiff(expected, got, 0);
  QVERIFY2(diff.isEmpty(), qPrintable(diff));
  // Every single-precision value takes 8 bytes: a 1024-entry table 8192.
  QCOMPARE(got["_offsets"].toObject()[cinema ? "editBytes" : "ict_lut_dataBytes"].toInt(), 8192);
}

void StreamTest::olderVersionsConsumeTheirBytes_data() {
  QTest::addColumn<QString>("record");
  QTest::addColumn<QString>("version");
  // Two records times four versions give eight rows. 4.9 and 5.0 lie on either side of the first
  // change of layout, 5.0 and 5.1 on either side of the second.
  for (const char* record : {"cinema", "color"}) {
    for (const char* version : {"4.0", "4.9", "5.0", "5.1"}) {
      QTest::addRow("%s %s", record, version) << QString::fromLatin1(record) << QString::fromLatin1(version);
    }
  }
}

void StreamTest::olderVersionsConsumeTheirBytes() {
  QFETCH(QString, record);
  QFETCH(QString, version);
  QM_QT_REQUIRE_TOOL("python3");
  // "5.1" parses to the same double as the literal 5.1, so the comparisons with < below are exact
  // at the limits.
  const double v = version.toDouble();
  const bool cinema = record == QStringLiteral("cinema");
  const QJsonObject sample = cinema ? cinemaJson(sampleCinema()) : colorJson(sampleColor());
  QByteArray bytes;
  QByteArray errors;
  QVERIFY2(runCodec({"encode", record, version}, QJsonDocument(sample).toJson(), bytes, &errors), errors.constData());
  // A marker after the record shows where the reader stopped.
  const qsizetype recordSize = bytes.size();
  bytes.append("\x12\x34\x56\x78", 4);

  QDataStream in(bytes);
  // The expectation starts as the full sample and is then corrected for the members that the older
  // layout does not carry.
  QJsonObject expected = sample;
  QJsonObject got;
  if (cinema) {
    const CinemaParam previous = previousCinema();
    CinemaParam param = previous;
    CCinemaTemplate::readCinemaParam(in, param, v);
    got = cinemaJson(param);
    const QJsonObject kept = cinemaJson(previous);
    // The cinema reader leaves members that the stream lacks as they were, so these keys are
    // expected from the earlier record. The colour reader below sets them to fixed values instead.
    if (v < 5.0) {
      for (const char* key : {"vpCheck", "metaVpCheck", "vpKelvin", "metaVpKelvin", "vpBlend", "metaVpBlend"})
        expected[key] = kept[key];
    }
    if (v < 5.1) expected["vpMetaCheck"] = kept["vpMetaCheck"];
  } else {
    ColorParam param;
    // These values differ both from the sample's handling and from the fixed values 6500 and 1.0
    // expected below, so a member that the reader forgets to reset is seen.
    param.ict_vp_enable = true;
    param.ict_vp_kelvin = 1;
    param.ict_vp_blend = 0.25f;
    param.ict_vp_meta_kelvin = 2;
    param.ict_vp_meta_blend = 0.25f;
    param.elzone_enable = true;
    param.force_apply = true;
    CColorParamTemplate::readColorParam(in, param, v);
    QVERIFY(!param.elzone_enable && !param.force_apply);
    got = colorJson(param);
    // Below 5.0 both pairs of the LED wall are reset, because a version under 5.0 also meets the
    // next condition; at 5.0 only the meta pair is.
    if (v < 5.0) {
      expected["ict_vp_enable"] = false;
      expected["ict_vp_kelvin"] = 6500;
      expected["ict_vp_blend"] = 1.0;
    }
    if (v < 5.1) {
      expected["ict_vp_meta_kelvin"] = 6500;
      expected["ict_vp_meta_blend"] = 1.0;
    }
  }
  QCOMPARE(in.status(), QDataStream::Ok);
  // The position must equal the record's size before the marker is read. One byte too many or too
  // few would shift whatever follows the record in the stream.
  QCOMPARE(in.device()->pos(), recordSize);
  quint32 marker = 0;
  in >> marker;
  QCOMPARE(marker, 0x12345678u);
  const QString diff = jsonDiff(expected, got, 0);
  QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void StreamTest::knotCountsOutOfRangeFail_data() {
  QTest::addColumn<quint32>("count");
  // The counts are raw 32-bit patterns: read as signed, 0xFFFFFFFF is -1 and 0x80000000 is the
  // lowest negative number. 257 is the smallest positive count that must be refused here.
  QTest::newRow("-1") << quint32(0xFFFFFFFFu);
  QTest::newRow("257") << quint32(257);
  QTest::newRow("300") << quint32(300);
  QTest::newRow("2^31 - 1") << quint32(0x7FFFFFFFu);
  QTest::newRow("2^31") << quint32(0x80000000u);
}

void StreamTest::knotCountsOutOfRangeFail() {
  QFETCH(quint32, count);
  QM_QT_REQUIRE_TOOL("python3");
  QByteArray bytes = cinemaBytes(sampleCinema());
  // The positions of the counts come from the codec, which decodes the undamaged bytes, so no
  // offsets have to be kept up to date in this test.
  const QJsonObject offsets = decoded("cinema", "5.1", bytes)["_offsets"].toObject();
  QVERIFY(offsets.contains("knots0"));
  // The first and the last channel are damaged in turn, each in its own copy. With knots3, three
  // good lists have been read before the failure, and the record must still be unchanged.
  for (const char* channel : {"knots0", "knots3"}) {
    QByteArray hostile = bytes;
    patchInt32(hostile, offsets[channel].toInt(), count);
    QDataStream in(hostile);
    CinemaParam param = previousCinema();
    const QJsonObject before = cinemaJson(param);
    CCinemaTemplate::readCinemaParam(in, param, 5.1);
    QVERIFY(in.status() != QDataStream::Ok);
    QCOMPARE(cinemaJson(param), before);
  }
}

void StreamTest::truncatedStreamsFail_data() {
  QTest::addColumn<QString>("record");
  QTest::addColumn<int>("keep");  // bytes kept; negative: counted from the end
  for (const QString& record : {QStringLiteral("cinema"), QStringLiteral("color")}) {
    for (int keep : {0, 1, 5, 200, 8300, -1}) {
      QTest::addRow("%s %d", qPrintable(record), keep) << record << keep;
    }
  }
}

void StreamTest::truncatedStreamsFail() {
  QFETCH(QString, record);
  QFETCH(int, keep);
  const bool cinema = record == QStringLiteral("cinema");
  const QByteArray whole = cinema ? cinemaBytes(sampleCinema()) : colorBytes(sampleColor());
  // A negative number counts from the end: -1 keeps everything but the last byte, and 0 gives an
  // empty stream.
  const QByteArray cut = whole.left(keep >= 0 ? keep : whole.size() + keep);
  QDataStream in(cut);
  if (cinema) {
    CinemaParam param = previousCinema();
    const QJsonObject before = cinemaJson(param);
    CCinemaTemplate::readCinemaParam(in, param, 5.1);
    QCOMPARE(in.status(), QDataStream::ReadPastEnd);
    QCOMPARE(cinemaJson(param), before);
  } else {
    ColorParam param;
    // A complete read clears this flag, so finding it still set shows that the cut record was not
    // taken over.
    param.force_apply = true;
    const QJsonObject before = colorJson(param);
    CColorParamTemplate::readColorParam(in, param, 5.1);
    QCOMPARE(in.status(), QDataStream::ReadPastEnd);
    QCOMPARE(colorJson(param), before);
    QVERIFY(param.force_apply);
  }
}

void StreamTest::hugeTextLengthFails() {
  // The first text of each record claims almost 2 GiB; the reader stops at
  // the end of the stream without taking the memory.
  QByteArray cinema = cinemaBytes(sampleCinema());
  // The length starts at byte 1, after a single byte. QDataStream counts a string in bytes of
  // UTF-16, so the false length is even; an odd one would be reported as corrupt data instead of a
  // read past the end.
  patchInt32(cinema, 1, 0x7FFFFFFEu);
  QDataStream in(cinema);
  CinemaParam param;
  CCinemaTemplate::readCinemaParam(in, param, 5.1);
  QCOMPARE(in.status(), QDataStream::ReadPastEnd);
  QCOMPARE(param.input.materialColorSelection, CinemaParam().input.materialColorSelection);

  // The parts of the offset below add up to 96, the byte at which the length of the LUT name
  // starts.
  QByteArray color = colorBytes(sampleColor());
  // input ints (16), gain flag and gains (1 + 24), wb flag and ints (1 + 20),
  // LED wall (1 + 4 + 8 + 4 + 8), sharpness and colour (8), LUT flag (1).
  patchInt32(color, 16 + 25 + 21 + 25 + 8 + 1, 0x7FFFFFFEu);
  QDataStream colorIn(color);
  ColorParam record;
  CColorParamTemplate::readColorParam(colorIn, record, 5.1);
  QCOMPARE(colorIn.status(), QDataStream::ReadPastEnd);
  QVERIFY(record.ict_lut_name == L"DEFAULT");
}

void StreamTest::roundTripsAt51() {
  const CinemaParam cinema = sampleCinema();
  QByteArray bytes = cinemaBytes(cinema);
  const ColorParam color = sampleColor();
  // The two records lie directly behind each other, so the colour record is only read correctly if
  // the cinema reader stops exactly at its own end.
  bytes += colorBytes(color);
  QDataStream in(bytes);
  CinemaParam cinemaBack;
  // The knot lists are removed first, so the reader has to create the four channels itself and
  // cannot rely on a prepared record.
  cinemaBack.input.lut.knots.clear();
  ColorParam colorBack;
  CCinemaTemplate::readCinemaParam(in, cinemaBack, 5.1);
  CColorParamTemplate::readColorParam(in, colorBack, 5.1);
  QCOMPARE(in.status(), QDataStream::Ok);
  QVERIFY(in.atEnd());
  // The comparison is exact, as the binary form keeps the full value; the file tests need a
  // tolerance because they write decimal text.
  QCOMPARE(cinemaJson(cinemaBack), cinemaJson(cinema));
  QCOMPARE(cinemaBack.input.lut.knots.size(), 4);
  QCOMPARE(cinemaBack.input.lut.knots[2].size(), 3);
  QCOMPARE(colorJson(colorBack), colorJson(color));
}

std::unique_ptr<QObject> makeStreamTest() { return std::make_unique<StreamTest>(); }

#include "StreamTest.moc"
