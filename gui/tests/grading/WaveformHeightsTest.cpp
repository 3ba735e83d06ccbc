// The waveform scope of a picture opened in the assembled program shows
// every level the picture holds at any plot height, the least the docked
// panel allows (69 rows) and lower included: a DPX of two flat greys (31 and
// 223 in 8 bits) and a DPX of 75 % colour bars (every channel at 191 or 0),
// both made by oiiotool, at plot heights from 60 to 260 rows.
#include "GradingTests.h"

#include "ClipViewer/cwaveform.h"
#include "cmainwindow.h"

#include <TestSupport.h>
#include <Tools.h>

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using guitest::QuillmarSession;

namespace {

constexpr int kHeightsW = 640;
constexpr int kHeightsH = 360;
constexpr int kPlotHeights[] = {60, 69, 100, 172, 220, 260};

// What the picture holds at a column: the fraction of the width and the
// 8-bit level of red, green and blue there.
struct ColumnLevels {
  double column;
  std::array<int, 3> rgb;
};

// 75 % bars left to right: white, yellow, cyan, green, magenta, red, blue,
// black, as red, green, blue on/off bits (4, 2, 1).
constexpr int kBarBits[8] = {7, 6, 3, 2, 5, 4, 1, 0};
constexpr int kBarLevel = 191;  // 0.75 of full scale in 10 bits (767), read full range

bool writeBarsDpx(const std::filesystem::path& file) {
  std::string command = "oiiotool ";
  for (const int bits : kBarBits) {
    const auto on = [&](int bit) { return (bits & bit) != 0 ? std::string("0.75") : std::string("0"); };
    command += "--pattern constant:color=" + on(4) + "," + on(2) + "," + on(1) + " " +
               std::to_string(kHeightsW / 8) + "x" + std::to_string(kHeightsH) + " 3 ";
  }
  command += "--mosaic 8x1 -d uint10 -o '" + file.string() + "'";
  return testsupport::Run(command).first == 0;
}

// The levels a plot row of ph rows stands for, [first, end): a row reaches
// up to the next row's level.
std::pair<int, int> rowLevels(int row, int ph) {
  const int first = row * 256 / ph;
  return {first, std::max(first + 1, std::min(256, (row + 1) * 256 / ph))};
}

// Where the After waveform's grab misses a level or shows one the picture
// does not hold (each channel lit at 150 or more, within 2 of the level);
// empty when it shows exactly the picture's levels.
QString levelProblems(const QImage& waveform, const std::vector<ColumnLevels>& expected) {
  const int pw = waveform.width() - 48;
  const int ph = waveform.height() - 24;
  if (pw <= 0 || ph <= 0) return QStringLiteral("no plot");
  QStringList problems;
  for (const ColumnLevels& at : expected) {
    const int x = 42 + static_cast<int>(at.column * pw);
    for (int channel = 0; channel < 3; ++channel) {
      const int level = at.rgb[static_cast<std::size_t>(channel)];
      bool shown = false;
      for (int row = 0; row < ph; ++row) {
        const QColor c = waveform.pixelColor(x, 12 + ph - 1 - row);
        const int value = channel == 0 ? c.red() : channel == 1 ? c.green() : c.blue();
        if (value < 150) continue;
        const auto [first, end] = rowLevels(row, ph);
        if (first <= level + 2 && end - 1 >= level - 2) {
          shown = true;
        } else {
          problems << QStringLiteral("column %1 channel %2: row %3 (levels %4..%5) lit, the picture holds %6")
                          .arg(at.column)
                          .arg(channel)
                          .arg(row)
                          .arg(first)
                          .arg(end - 1)
                          .arg(level);
        }
      }
      if (!shown) {
        problems << QStringLiteral("column %1 channel %2: level %3 not shown").arg(at.column).arg(channel).arg(level);
      }
    }
  }
  return problems.join("; ");
}

}  // namespace

class WaveformHeightsTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void everyLevelShowsAtEveryHeight_data() {
    QTest::addColumn<bool>("bars");
    QTest::newRow("greys 124 | 895") << false;
    QTest::newRow("75 % bars") << true;
  }

  void everyLevelShowsAtEveryHeight() {
    QM_QT_REQUIRE_TOOL("oiiotool");
    QFETCH(bool, bars);
    testsupport::TempDir dir;
    const std::filesystem::path dpx = dir.path() / "W_0001.dpx";
    std::vector<ColumnLevels> expected;
    if (bars) {
      QVERIFY(writeBarsDpx(dpx));
      for (int i = 0; i < 8; ++i) {
        ColumnLevels at{(i + 0.5) / 8.0, {}};
        for (int channel = 0; channel < 3; ++channel)
          at.rgb[static_cast<std::size_t>(channel)] = (kBarBits[i] & (4 >> channel)) != 0 ? kBarLevel : 0;
        expected.push_back(at);
      }
    } else {
      QVERIFY(testsupport::WriteGreyDpx(dpx, kHeightsW, kHeightsH, testsupport::GreyDpx::kOiiotool));
      expected = {{0.25, {31, 31, 31}}, {0.75, {223, 223, 223}}};
    }

    QuillmarSession::Options options;
    options.clipFile = QString::fromStdString(dpx.string());
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CMainWindow* window = app.window();
    QVERIFY(gradingtest::showScopes(window));
    QVERIFY(app.waitForLatest(1));
    CWaveform* view = window->waveformDisplay()->afterView();
    for (const int ph : kPlotHeights) {
      view->setFixedHeight(ph + 24);
      QString problems;
      const bool shows = QTest::qWaitFor(
          [&] {
            const QImage shot = gradingtest::grabScopes(window, 1).waveform;
            problems = shot.height() == ph + 24 ? levelProblems(shot, expected) : QStringLiteral("not laid out yet");
            return problems.isEmpty();
          },
          30000);
      QVERIFY2(shows, qPrintable(QStringLiteral("plot height %1: %2").arg(ph).arg(problems)));
    }
  }
};

std::unique_ptr<QObject> makeWaveformHeightsTest() { return std::make_unique<WaveformHeightsTest>(); }

#include "WaveformHeightsTest.moc"
