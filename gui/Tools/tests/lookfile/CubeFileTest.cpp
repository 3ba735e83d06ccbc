// readCubeFile's results, where each line's values land, and writeCubeFile's
// lines read back by us and by ffmpeg's lut3d filter.
#include "LookFileTests.h"

#include "Tools/createorl.h"

#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Drives CreateORL's cube reader and writer on files in temporary folders. Reading is checked by a
// table of texts and then by position; writing by its exact lines, by reading them back and by
// ffmpeg as an independent judge. An axis mix-up shared by our reader and writer would cancel out
// in the round trip, so the outside check matters.
class CubeFileTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Qt Test pairs this with results() by the _data suffix and calls that slot once for each row.
  void results_data();
  void results();
  void valuesLandRedFastest();
  void writtenCubeReadsBackAndLoadsInFfmpeg();
  void unwritableTargetFails();
};

// The result codes as the rows pin them: 0 read, 1 wrong suffix, 2 bad size, 3 wrong number of
// usable data lines, 4 no usable size line. A failing row expects size 0.
void CubeFileTest::results_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("result");
  QTest::addColumn<int>("size");
  QTest::newRow("17 with 4913 lines") << "look.cube" << lookfile::cubeText(17, 4913) << 0 << 17;
  QTest::newRow("4912 lines") << "look.cube" << lookfile::cubeText(17, 4912) << 3 << 0;
  QTest::newRow("4914 lines: a surplus line") << "look.cube" << lookfile::cubeText(17, 4914) << 3 << 0;
  // 15 cubed is 3375, so the line count is right and the size alone causes the 2.
  QTest::newRow("size 15") << "look.cube" << lookfile::cubeText(15, 3375) << 2 << 0;
  // One data line is enough here: the bad size must give 2 and not the 3 of a wrong count.
  QTest::newRow("size 130") << "look.cube" << QByteArray("LUT_3D_SIZE 130\n0 0 0\n") << 2 << 0;
  QTest::newRow("size 16") << "look.cube" << lookfile::cubeText(16, 4096) << 0 << 16;
  QTest::newRow("size 129") << "look.cube" << lookfile::cubeText(129, 129L * 129 * 129) << 0 << 129;
  QTest::newRow("size not a number") << "look.cube" << QByteArray("LUT_3D_SIZE x7\n") << 2 << 0;
  QTest::newRow("no size line") << "look.cube" << lookfile::cubeText(17, 4913, false) << 4 << 0;
  QTest::newRow("size line with three pieces is ignored")
      << "look.cube" << QByteArray("LUT_3D_SIZE 17 x\n") + lookfile::cubeText(17, 0, false) << 4 << 0;
  QTest::newRow("upper-case suffix") << "look.CUBE" << lookfile::cubeText(16, 4096) << 0 << 16;
  QTest::newRow("other suffix") << "look.txt" << lookfile::cubeText(16, 4096) << 1 << 0;
  QByteArray blanks = lookfile::cubeText(16, 4096);
  // The size line is 15 bytes long with its line feed, so the blank lines go right behind it.
  blanks.insert(blanks.indexOf("LUT_3D_SIZE 16\n") + 15, "\n\n");
  blanks.insert(blanks.lastIndexOf("0.000000 0.000000 0.066667"), "\n\n");
  QTest::newRow("double blank lines skipped") << "look.cube" << blanks << 0 << 16;
  QByteArray crlf = lookfile::cubeText(16, 4096);
  crlf.replace("\n", "\r\n");
  QTest::newRow("CRLF lines") << "look.cube" << crlf << 0 << 16;
  QByteArray twoSpaces = lookfile::cubeText(16, 4096);
  // The second space makes an empty extra piece. With that line skipped, 4095 of 4096 remain,
  // hence 3.
  twoSpaces.replace("LUT_3D_SIZE 16\n0.000000 0.000000 0.000000\n", "LUT_3D_SIZE 16\n0.000000  0.000000 0.000000\n");
  QTest::newRow("two spaces: four pieces, skipped") << "look.cube" << twoSpaces << 3 << 0;
  // These leading lines have three pieces each, just like a data line. Counting the first one
  // would make 4097 lines and give 3.
  QTest::newRow("data before the size line ignored")
      << "look.cube" << QByteArray("0.5 0.5 0.5\nLUT_3D_INPUT_RANGE 0 1\nPROFILE_ID a b\n") + lookfile::cubeText(16, 4096) << 0
      << 16;
  QByteArray word = lookfile::cubeText(16, 4096);
  word.replace("LUT_3D_SIZE 16\n0.000000 0.000000 0.000000\n", "LUT_3D_SIZE 16\n0.000000 zero 0.000000\n");
  QTest::newRow("a value that is no number") << "look.cube" << word << 3 << 0;
  QTest::newRow("empty file") << "look.cube" << QByteArray() << 4 << 0;
}

void CubeFileTest::results() {
  QFETCH(QString, name);
  QFETCH(QByteArray, text);
  QFETCH(int, result);
  QFETCH(int, size);
  QTemporaryDir dir;
  const QString path = dir.filePath(name);
  QVERIFY(lookfile::writeFile(path, text));
  // Both outputs start with wrong values, so a failing read passes only if it empties the vector
  // and sets the size to 0.
  std::vector<OrlCubeEntry> data{{9, 9, 9, 9}};
  int n = -1;
  QCOMPARE(CreateORL::readCubeFile(path, data, n), result);
  QCOMPARE(n, size);
  QCOMPARE(data.size(), result == 0 ? std::size_t(size) * size * size : std::size_t{0});
}

void CubeFileTest::valuesLandRedFastest() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("look.cube"));
  // Line k holds (k, -k, 0.5): red index k mod 16, green k/16 mod 16, blue k/256.
  QByteArray text = "LUT_3D_SIZE 16\n";
  // The values run far beyond 1, so the reader must keep them unclamped.
  for (int k = 0; k < 4096; ++k) text += QByteArray::number(k) + " -" + QByteArray::number(k) + " 0.5\n";
  QVERIFY(lookfile::writeFile(path, text));
  std::vector<OrlCubeEntry> data;
  int n = 0;
  QCOMPARE(CreateORL::readCubeFile(path, data, n), 0);
  // The picks sit around the carries: 16 is the first step of green, 256 the first of blue, 4095
  // the last line.
  for (int k : {0, 1, 15, 16, 17, 256, 4095}) {
    const int r = k % 16, g = (k / 16) % 16, b = k / 256;
    // Memory has red slowest, the reverse of the file: k = 17 is r 1, g 1, b 0 and lands at 256 +
    // 16 = 272, while k = 256 lands at 1.
    const OrlCubeEntry& e = data[std::size_t(r) * 256 + g * 16 + b];
    QCOMPARE(e.red, float(k));
    QCOMPARE(e.green, -float(k));
    QCOMPARE(e.blue, 0.5f);
    QCOMPARE(e.zero, 0.0f);
  }
}

void CubeFileTest::writtenCubeReadsBackAndLoadsInFfmpeg() {
  QTemporaryDir dir;
  const int n = 17;
  // Red inverted, green and blue kept: (r, g, b) -> (1 - r, g, b), red slowest in memory.
  std::vector<OrlCubeEntry> cube(std::size_t(n) * n * n);
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b)
        cube[(std::size_t(r) * n + g) * n + b] = {1.0f - r / float(n - 1), g / float(n - 1), b / float(n - 1), 0};
  const QString path = dir.filePath(QStringLiteral("S3tolook.cube"));
  // The read-back below takes its size from this header, so the 17 must agree with n.
  const QString header = QStringLiteral("TITLE \"look\"\r\nLUT_3D_SIZE 17\r\n");
  QVERIFY(CreateORL::writeCubeFile(path, n, cube.data(), header));

  const QByteArray bytes = lookfile::readFile(path);
  QVERIFY(bytes.startsWith(header.toUtf8()));
  // The header is ASCII, so its character count is also its byte count. Splitting at the line feed
  // leaves the carriage return on each line, which the pattern below expects.
  const QList<QByteArray> lines = bytes.mid(header.size()).split('\n');
  QCOMPARE(lines.size(), 4913 + 1);
  QVERIFY(lines.last().isEmpty());
  const QRegularExpression line(QStringLiteral("^-?\\d+\\.\\d{6} -?\\d+\\.\\d{6} -?\\d+\\.\\d{6}\\r$"));
  for (int i = 0; i < 4913; ++i) QVERIFY2(line.match(QString::fromLatin1(lines[i])).hasMatch(), lines[i].constData());
  QCOMPARE(lines[0], QByteArray("1.000000 0.000000 0.000000\r"));
  QCOMPARE(lines[1], QByteArray("0.937500 0.000000 0.000000\r"));  // red fastest
  QCOMPARE(lines[17], QByteArray("1.000000 0.062500 0.000000\r"));
  QCOMPARE(lines[289], QByteArray("1.000000 0.000000 0.062500\r"));

  std::vector<OrlCubeEntry> back;
  int size = 0;
  QCOMPARE(CreateORL::readCubeFile(path, back, size), 0);
  QCOMPARE(size, n);
  // Steps of 1/16 need at most four decimals, so the six in the file lose nothing here.
  for (std::size_t i = 0; i < cube.size(); ++i) {
    QVERIFY(qAbs(back[i].red - cube[i].red) < 1e-6f && qAbs(back[i].green - cube[i].green) < 1e-6f &&
            qAbs(back[i].blue - cube[i].blue) < 1e-6f);
  }

  // ffmpeg reads the order: red becomes black, blue becomes magenta.
  QM_QT_REQUIRE_TOOL("ffmpeg");
  // (The colour source is YUV: its red and blue come back a step or two off.)
  const QByteArray red = lookfile::ffmpegLut(path, QStringLiteral("0xFF0000"));
  // ffmpegLut gives an empty array on failure, so the size has to be checked before the bytes are
  // indexed.
  QCOMPARE(red.size(), 3);
  QVERIFY2(quint8(red[0]) <= 3 && quint8(red[1]) <= 3 && quint8(red[2]) <= 3, red.toHex().constData());
  const QByteArray blue = lookfile::ffmpegLut(path, QStringLiteral("0x0000FF"));
  QCOMPARE(blue.size(), 3);
  QVERIFY2(quint8(blue[0]) >= 252 && quint8(blue[1]) <= 3 && quint8(blue[2]) >= 252, blue.toHex().constData());
}

void CubeFileTest::unwritableTargetFails() {
  QTemporaryDir dir;
  std::vector<OrlCubeEntry> cube(16 * 16 * 16, OrlCubeEntry{0, 0, 0, 0});
  // Cube and size are valid; the folder that does not exist is what must make this fail.
  QVERIFY(!CreateORL::writeCubeFile(dir.filePath(QStringLiteral("missing/x.cube")), 16, cube.data(), QString()));
  // An old file of that name is left as it was.
  const QString path = dir.filePath(QStringLiteral("x.cube"));
  QVERIFY(lookfile::writeFile(path, "old"));
  // Size 0 has to be refused before the target is truncated, or the old text would already be
  // gone.
  QVERIFY(!CreateORL::writeCubeFile(path, 0, cube.data(), QString()));
  QCOMPARE(lookfile::readFile(path), QByteArray("old"));
}

}  // namespace

std::unique_ptr<QObject> makeCubeFileTest() { return std::make_unique<CubeFileTest>(); }

#include "CubeFileTest.moc"
