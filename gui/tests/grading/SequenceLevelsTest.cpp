// DPX sequences of two flat greys (10-bit codes 124 left and 895 right)
// opened in the assembled program. Without reference codes (written by
// oiiotool, and by ffmpeg, which fills them with 0 and 0) a sequence is
// recorded full range: the grading panel says Full and hands over "as
// recorded"; the viewer, the histogram and the waveform, the clip's
// thumbnail and a still (the image generator as the catalogue calls it)
// show 31 and 223 (124 and 895 of 1023 in 8 bits, within 2); the export
// panel's 10-bit DPX keeps the codes (ffmpeg reads them back) and its
// OpenEXR holds the same picture (oiiotool compares the two). A DPX stating
// the video pair 64 and 940 starts at Legal and is read at video levels
// everywhere: 17 and 242, and codes 70 and 970 in the full-range export.
#include "GradingTests.h"

#include "ClipViewer/cclipviewer.h"
#include "CommonUi/customcontrols.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/TaskManager/taskexecutor.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/taskdatanotifier.h"
#include "Engine/taskmanager.h"
#include "ParameterSetting/parameterinputwidget.h"
#include "TaskQueue/exportwidget.h"
#include "cmainwindow.h"

#include <GuiExport.h>
#include <TestSupport.h>
#include <Tools.h>

#include <fendrel/ColorParam.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QRadioButton>

#include <filesystem>
#include <string>

using guitest::QuillmarSession;
using guitest::quoted;
using testsupport::GreyDpx;

Q_DECLARE_METATYPE(testsupport::GreyDpx)

namespace {

constexpr int kSeqW = 640;
constexpr int kSeqH = 360;
// Where the two greys are read: the middle of each half.
constexpr double kColumns[] = {0.25, 0.75};

// The 8-bit value a grey of the 10-bit code shows as.
int shownValue(int code, bool videoLevels) {
  const double v = videoLevels ? (code - 64) * 255.0 / 876.0 : code * 255.0 / 1023.0;
  return static_cast<int>(std::lround(v));
}

// Every channel of the picture at the middle of each half within two of
// the expected values; empty when so, else what differs.
QString greysAre(const QImage& picture, const int (&expected)[2]) {
  if (picture.isNull()) return QStringLiteral("no picture");
  QStringList problems;
  for (int i = 0; i < 2; ++i) {
    const QColor c = picture.pixelColor(static_cast<int>(kColumns[i] * picture.width()), picture.height() / 2);
    for (const int v : {c.red(), c.green(), c.blue()}) {
      if (qAbs(v - expected[i]) > 2) {
        problems << QStringLiteral("half %1: %2,%3,%4, expected %5")
                        .arg(i)
                        .arg(c.red())
                        .arg(c.green())
                        .arg(c.blue())
                        .arg(expected[i]);
        break;
      }
    }
  }
  return problems.join("; ");
}

// The grey codes of a 10-bit DPX export (ffmpeg's decode) as the source's
// 124 and 895 read at video or full levels and spread over full range,
// within 1; empty when so, else what differs.
QString exportedCodesAre(const QString& dpx, bool videoLevels) {
  const std::vector<std::uint16_t> codes = testsupport::DecodeGbr10(dpx.toStdString(), kSeqW, kSeqH);
  if (codes.empty()) return QStringLiteral("no decode");
  QStringList problems;
  for (int i = 0; i < 2; ++i) {
    const int code = i == 0 ? testsupport::kGreyDark : testsupport::kGreyLight;
    const double wanted = videoLevels ? (code - 64) * 1023.0 / 876.0 : code;
    const std::size_t x = static_cast<std::size_t>(kColumns[i] * kSeqW);
    for (std::size_t p = 0; p < 3; ++p) {
      const int got = codes[p * kSeqW * kSeqH + std::size_t{kSeqW} * (kSeqH / 2) + x];
      if (qAbs(got - wanted) > 1.0)
        problems << QStringLiteral("half %1 plane %2: %3, expected %4").arg(i).arg(p).arg(got).arg(wanted);
    }
  }
  return problems.join("; ");
}

// Runs one export of the current clip from the export panel (Viewer source,
// full size, Bake "ALL") into the folder; the files it wrote, sorted.
QStringList exportFromPanel(const QuillmarSession& app, const QString& format, const QString& depth,
                            const QString& folder) {
  CMainWindow* window = app.window();
  window->exportDock()->show();
  ExportWidget* panel = window->exportWidget();
  const ExportWidgetForm& f = panel->form();
  if (!QDir().mkpath(folder) || !guitest::chooseItem(f.m_comboClipSource, "Viewer") ||
      !guitest::chooseItem(f.m_comboFormat, format))
    return {};
  f.m_editExportFilePath->setText(folder);
  f.m_editExportFileName->setText("levels");
  f.m_checkExportVideo->setChecked(true);
  if (!guitest::chooseItem(f.m_comboResolution, "Full *") || !guitest::chooseItem(f.m_comboBake, "ALL") ||
      (!depth.isEmpty() && !guitest::chooseItem(f.m_comboDepth, depth)) || !f.m_btnExport->isEnabled())
    return {};
  TaskManager* tasks = app.engine()->taskManager();
  const qsizetype before = tasks->executors().size();
  f.m_btnExport->click();
  if (!QTest::qWaitFor([&] { return tasks->executors().size() > before; }, guitest::kWaitMs)) return {};
  TaskDataNotifier* task = tasks->executors().last()->task();
  if (!QTest::qWaitFor([&] { return TaskDataNotifier::isFinal(task->state()); }, QuillmarSession::kDefaultWaitMs) ||
      task->state() != std::uint32_t(TaskDataNotifier::Succeeded))
    return {};
  QStringList files;
  for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) files << it.next();
  files.sort();
  return files;
}

}  // namespace

class SequenceLevelsTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void everyPathReadsTheRecordedRange_data() {
    QTest::addColumn<GreyDpx>("kind");
    QTest::addColumn<bool>("videoLevels");
    QTest::newRow("oiiotool") << GreyDpx::kOiiotool << false;
    QTest::newRow("ffmpeg") << GreyDpx::kFfmpeg << false;
    QTest::newRow("stated video pair") << GreyDpx::kStatedVideo << true;
  }

  void everyPathReadsTheRecordedRange() {
    QM_QT_REQUIRE_TOOL("oiiotool");
    QM_QT_REQUIRE_TOOL("ffmpeg");
    QFETCH(GreyDpx, kind);
    QFETCH(bool, videoLevels);
    testsupport::TempDir dir;
    const std::filesystem::path dpx = dir.path() / "G_0001.dpx";
    QVERIFY(testsupport::WriteGreyDpx(dpx, kSeqW, kSeqH, kind));
    const int expected[2] = {shownValue(testsupport::kGreyDark, videoLevels),
                             shownValue(testsupport::kGreyLight, videoLevels)};

    QuillmarSession::Options options;
    options.clipFile = QString::fromStdString(dpx.string());
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CMainWindow* window = app.window();

    // The panel: the recorded range, handed over as such.
    ParameterInputWidget* input = gradingtest::inputSection(app);
    QVERIFY(input != nullptr);
    auto* full = input->findChild<QRadioButton*>(QStringLiteral("m_radioFull"));
    auto* legal = input->findChild<QRadioButton*>(QStringLiteral("m_radioLegal"));
    QVERIFY(full != nullptr && legal != nullptr);
    QCOMPARE(full->isChecked(), !videoLevels);
    QCOMPARE(legal->isChecked(), videoLevels);
    ParameterDataNotifier* holder = app.engine()->parameterMng()->getParameterData(app.clip());
    QVERIFY(holder != nullptr);
    QCOMPARE(holder->currentParam().input_range, 0);

    // The viewer and the scopes.
    QVERIFY(gradingtest::showScopes(window));
    QVERIFY(app.waitForLatest(1));
    QString problems = greysAre(app.frame(1), expected);
    QVERIFY2(problems.isEmpty(), qPrintable("viewer: " + problems));
    QList<int> peaks;
    int left = -1;
    int right = -1;
    const bool scopesShow = QTest::qWaitFor(
        [&] {
          const gradingtest::ScopeShots shots = gradingtest::grabScopes(window, 1);
          peaks = gradingtest::histogramPeaks(shots.histogram);
          left = gradingtest::waveformLevel(shots.waveform, kColumns[0]);
          right = gradingtest::waveformLevel(shots.waveform, kColumns[1]);
          return peaks.size() == 2 && qAbs(peaks[0] - expected[0]) <= 2 && qAbs(peaks[1] - expected[1]) <= 2 &&
                 qAbs(left - expected[0]) <= 2 && qAbs(right - expected[1]) <= 2;
        },
        30000);
    QVERIFY2(scopesShow, qPrintable(QStringLiteral("histogram peaks %1, waveform %2 | %3")
                                        .arg([&] {
                                          QStringList t;
                                          for (int p : peaks) t << QString::number(p);
                                          return t.join(',');
                                        }())
                                        .arg(left)
                                        .arg(right)));

    // The thumbnail and a still.
    QVERIFY(QTest::qWaitFor([&] { return !app.clip()->thumbnail().isNull(); }, QuillmarSession::kDefaultWaitMs));
    problems = greysAre(app.clip()->thumbnail(), expected);
    QVERIFY2(problems.isEmpty(), qPrintable("thumbnail: " + problems));
    const QImage still = app.developStill(0, nullptr, gradingtest::kHalfSizeMode);
    problems = greysAre(still, expected);
    QVERIFY2(problems.isEmpty(), qPrintable("still: " + problems));

    // The 10-bit DPX export: the codes as read, spread over full range.
    const QStringList dpxFiles = exportFromPanel(app, "DPX", "10", app.home().path() + "/dpx");
    QCOMPARE(dpxFiles.size(), 1);
    problems = exportedCodesAre(dpxFiles[0], videoLevels);
    QVERIFY2(problems.isEmpty(), qPrintable("DPX export: " + problems));
    // The OpenEXR export holds the same picture.
    const QStringList exrFiles = exportFromPanel(app, "OpenEXR", QString(), app.home().path() + "/exr");
    QCOMPARE(exrFiles.size(), 1);
    const auto [status, text] = testsupport::Run(
        ("oiiotool " + quoted(dpxFiles[0]) + " --ch R,G,B " + quoted(exrFiles[0]) + " --ch R,G,B --fail 0.002 --diff")
            .toStdString());
    QVERIFY2(status == 0, text.c_str());
  }

  // A range the user chooses against the recorded one reaches the viewer
  // and the export.
  void aChosenRangeReachesEveryPath_data() {
    QTest::addColumn<GreyDpx>("kind");
    QTest::addColumn<bool>("chooseLegal");
    QTest::newRow("recorded full, Legal chosen") << GreyDpx::kOiiotool << true;
    QTest::newRow("recorded video, Full chosen") << GreyDpx::kStatedVideo << false;
  }

  void aChosenRangeReachesEveryPath() {
    QM_QT_REQUIRE_TOOL("oiiotool");
    QM_QT_REQUIRE_TOOL("ffmpeg");
    QFETCH(GreyDpx, kind);
    QFETCH(bool, chooseLegal);
    testsupport::TempDir dir;
    const std::filesystem::path dpx = dir.path() / "G_0001.dpx";
    QVERIFY(testsupport::WriteGreyDpx(dpx, kSeqW, kSeqH, kind));
    const int expected[2] = {shownValue(testsupport::kGreyDark, chooseLegal),
                             shownValue(testsupport::kGreyLight, chooseLegal)};

    QuillmarSession::Options options;
    options.clipFile = QString::fromStdString(dpx.string());
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));

    ParameterInputWidget* input = gradingtest::inputSection(app);
    QVERIFY(input != nullptr);
    auto* choice = input->findChild<QRadioButton*>(chooseLegal ? QStringLiteral("m_radioLegal")
                                                               : QStringLiteral("m_radioFull"));
    QVERIFY(choice != nullptr && !choice->isChecked());
    choice->click();
    QVERIFY(choice->isChecked());
    ParameterDataNotifier* holder = app.engine()->parameterMng()->getParameterData(app.clip());
    QVERIFY(holder != nullptr);
    QCOMPARE(holder->currentParam().input_range, chooseLegal ? 2 : 1);

    QVERIFY(app.waitForLatest(1));
    QString problems = greysAre(app.frame(1), expected);
    QVERIFY2(problems.isEmpty(), qPrintable("viewer: " + problems));

    const QStringList dpxFiles = exportFromPanel(app, "DPX", "10", app.home().path() + "/dpx");
    QCOMPARE(dpxFiles.size(), 1);
    problems = exportedCodesAre(dpxFiles[0], chooseLegal);
    QVERIFY2(problems.isEmpty(), qPrintable("DPX export: " + problems));
  }
};

std::unique_ptr<QObject> makeSequenceLevelsTest() { return std::make_unique<SequenceLevelsTest>(); }

#include "SequenceLevelsTest.moc"
