// A compressed clip recorded in video range, opened in the assembled
// program: the grading panel starts at its recorded range (Legal) and the
// viewer shows what ffmpeg's R'G'B' decode of the clip shows; choosing Full
// in the panel reads the same codes full range (black lifted), choosing
// Legal again brings the recorded picture back.
#include "GradingTests.h"

#include "ClipViewer/cclipviewer.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"
#include "ParameterSetting/parameterinputwidget.h"

#include <TestSupport.h>
#include <Tools.h>

#include <fendrel/ColorParam.h>

#include <QRadioButton>

#include <string>

using guitest::QuillmarSession;

namespace {

constexpr int kClipW = 384;
constexpr int kClipH = 216;
// Centres of the clip's three bars (black, grey, white) as fractions of
// the width.
constexpr double kBars[] = {1.0 / 6.0, 0.5, 5.0 / 6.0};

ColorParam currentBlock(const QuillmarSession& app) {
  ParameterDataNotifier* holder = app.engine()->parameterMng()->getParameterData(app.clip());
  return holder == nullptr ? ColorParam() : holder->currentParam();
}

QColor barOf(const QImage& frame, double column) {
  return frame.pixelColor(static_cast<int>(column * frame.width()), frame.height() / 2);
}

// Every bar of the frame within two codes of the expected colours; empty
// when so, else what differs.
QString barsAre(const QImage& frame, const QColor (&expected)[3]) {
  if (frame.isNull()) return QStringLiteral("no frame");
  QStringList problems;
  for (int i = 0; i < 3; ++i) {
    const QColor got = barOf(frame, kBars[i]);
    if (qAbs(got.red() - expected[i].red()) > 2 || qAbs(got.green() - expected[i].green()) > 2 ||
        qAbs(got.blue() - expected[i].blue()) > 2) {
      problems << QStringLiteral("bar %1: %2, expected %3")
                      .arg(i)
                      .arg(gradingtest::colourText(got), gradingtest::colourText(expected[i]));
    }
  }
  return problems.join("; ");
}

}  // namespace

class RecordedRangeTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void panelAndViewerFollowTheRecordedRange() {
    if (!testsupport::HaveTool("ffmpeg")) {
      if (qgetenv("CI") == "true") QFAIL("the independent tool 'ffmpeg' is not on PATH");
      QSKIP("ffmpeg is missing");
    }
    // Black, 50 % grey and white bars in 10-bit video-range Y'CbCr.
    testsupport::TempDir dir;
    const std::string clip = (dir.path() / "R001.mov").string();
    const std::string size = std::to_string(kClipW / 3) + "x" + std::to_string(kClipH);
    QVERIFY(testsupport::Ffmpeg("-f lavfi -i color=c=black:s=" + size + ":r=24 -f lavfi -i color=c=0x808080:s=" +
                                size + ":r=24 -f lavfi -i color=c=white:s=" + size +
                                ":r=24 -filter_complex hstack=inputs=3 -frames:v 4 -pix_fmt yuv422p10le"
                                " -colorspace bt709 -color_range tv -c:v prores_ks '" + clip + "'"));
    // ffmpeg's R'G'B' decode of the first frame.
    const std::string rgb = (dir.path() / "r001.rgb").string();
    QVERIFY(testsupport::Ffmpeg("-i '" + clip + "' -frames:v 1 -vf scale=in_color_matrix=bt709:in_range=tv:"
                                "out_range=pc -pix_fmt rgb24 -f rawvideo '" + rgb + "'"));
    const std::string theirs = testsupport::ReadFile(rgb);
    QCOMPARE(theirs.size(), std::size_t{kClipW} * kClipH * 3);
    QColor decoded[3];
    for (int i = 0; i < 3; ++i) {
      const std::size_t at = (std::size_t{kClipW} * (kClipH / 2) + static_cast<std::size_t>(kBars[i] * kClipW)) * 3;
      decoded[i] = QColor(static_cast<std::uint8_t>(theirs[at]), static_cast<std::uint8_t>(theirs[at + 1]),
                          static_cast<std::uint8_t>(theirs[at + 2]));
    }
    QVERIFY2(decoded[0].red() <= 2 && decoded[2].red() >= 253, qPrintable(gradingtest::colourText(decoded[0])));

    QuillmarSession::Options options;
    options.clipFile = QString::fromStdString(clip);
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    QCOMPARE(app.viewer()->showMode(), 1);  // After: the grading panel's parameters
    ParameterInputWidget* input = gradingtest::inputSection(app);
    QVERIFY(input != nullptr);
    auto* full = input->findChild<QRadioButton*>(QStringLiteral("m_radioFull"));
    auto* legal = input->findChild<QRadioButton*>(QStringLiteral("m_radioLegal"));
    QVERIFY(full != nullptr && legal != nullptr);

    // The clip's recorded range: Legal shown, "as recorded" handed over.
    QVERIFY(legal->isChecked());
    QCOMPARE(currentBlock(app).input_range, 0);
    QVERIFY(app.waitForLatest(1));
    QString problems = barsAre(app.frame(1), decoded);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    const std::int32_t paused = app.frameNumber(1);

    // Full chosen: the video-range codes read as they are, black 64 of
    // 1023 shows as 16 of 255, white 940 as 234.
    const std::uint32_t before = app.player()->currentVersion();
    full->click();
    QCOMPARE(currentBlock(app).input_range, 1);
    QVERIFY(app.player()->currentVersion() != before);
    QVERIFY(app.waitForLatest(1, paused));
    const QImage lifted = app.frame(1);
    QVERIFY2(qAbs(barOf(lifted, kBars[0]).red() - 16) <= 2,
             qPrintable(gradingtest::colourText(barOf(lifted, kBars[0]))));
    QVERIFY2(qAbs(barOf(lifted, kBars[2]).red() - 234) <= 2,
             qPrintable(gradingtest::colourText(barOf(lifted, kBars[2]))));

    // Legal again: the recorded range, the recorded picture.
    legal->click();
    QCOMPARE(currentBlock(app).input_range, 0);
    QVERIFY(app.waitForLatest(1, paused));
    problems = barsAre(app.frame(1), decoded);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
  }
};

std::unique_ptr<QObject> makeRecordedRangeTest() { return std::make_unique<RecordedRangeTest>(); }

#include "RecordedRangeTest.moc"
