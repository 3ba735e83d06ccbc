// What the user grades is what the export bakes: the graded demo clip
// exported from the export panel (Viewer source, DPX 16 bit, Bake "ALL",
// the viewer's size and speed) reads back (oiiotool) as the viewer's After
// frames.
#include "GradingTests.h"
#include "GuiExport.h"
#include "GuiShots.h"

#include "ClipViewer/cclipviewer.h"
#include "CommonUi/customcontrols.h"
#include "Engine/TaskManager/taskexecutor.h"
#include "Engine/cengine.h"
#include "Engine/taskdatanotifier.h"
#include "Engine/taskmanager.h"
#include "ParameterSetting/parametercdlwidget.h"
#include "ParameterSetting/parameterinputwidget.h"
#include "ParameterSetting/rgbwidget.h"
#include "CommonUi/valuecontrols.h"
#include "TaskQueue/exportwidget.h"
#include "cmainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>

#include <string>
#include <utility>
#include <vector>

using guitest::QuillmarSession;

namespace {

using guitest::chooseItem;

QString bitDepthOf(const QString& dpx) {
  const auto [status, out] = guitest::oiiotool("--info " + guitest::quoted(dpx));
  if (status != 0) return {};
  const QString text = QString::fromStdString(out);
  return text.contains(QLatin1String("uint16")) ? QStringLiteral("uint16") : text.simplified();
}

}  // namespace

class GradedExportTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void bakedDpxEqualsTheAfterFrames() {
    QM_QT_REQUIRE_TOOL("oiiotool");
    QuillmarSession app;
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CClipViewer* viewer = app.viewer();
    QCOMPARE(viewer->showMode(), 1);
    // A grade: CDL slope, two stops down, a warmer white.
    gradingtest::cdlSection(app)->gainGroup()->globalSlider()->spinBox()->setValue(0.6);
    gradingtest::inputSection(app)->m_wiRGB->globalSlider()->spinBox()->setValue(-1.0);
    gradingtest::inputSection(app)->m_wiKelvinSlider->spinBox()->setValue(3800.0);

    // The viewer's After frame of every frame of the clip.
    const int frames = QuillmarSession::Options().frames;
    std::vector<QImage> after;
    viewer->onSkipBackwardBtnClicked();
    for (int i = 0; i < frames; ++i) {
      if (i > 0) viewer->onStepForwardBtnClicked(false);
      QVERIFY2(app.waitForLatest(1, i), qPrintable(QString("frame %1").arg(i)));
      after.push_back(app.frame(1));
    }

    // The export panel, as a user fills it.
    CMainWindow* window = app.window();
    window->exportDock()->show();
    ExportWidget* panel = window->exportWidget();
    const ExportWidgetForm& f = panel->form();
    const QString out = app.home().path() + "/export";
    QVERIFY(QDir().mkpath(out));
    QVERIFY(chooseItem(f.m_comboClipSource, "Viewer"));
    QVERIFY(chooseItem(f.m_comboFormat, "DPX"));
    f.m_editExportFilePath->setText(out);
    f.m_editExportFileName->setText("graded");
    f.m_checkExportVideo->setChecked(true);
    QVERIFY2(chooseItem(f.m_comboResolution, "1/2 *"), "no 1/2 size");
    QVERIFY(f.m_radioSpeedOn->isEnabled());
    f.m_radioSpeedOn->setChecked(true);
    QVERIFY(chooseItem(f.m_comboDepth, "16"));
    QVERIFY(chooseItem(f.m_comboBake, "ALL"));
    QCOMPARE(panel->bakeIndex(), 7);
    QVERIFY(f.m_btnExport->isEnabled());
    guitest::grabShot(window, QStringLiteral("export_panel"));
    f.m_btnExport->click();

    // The task runs from the queue to its end.
    TaskManager* tasks = app.engine()->taskManager();
    QVERIFY(QTest::qWaitFor([&] { return !tasks->executors().isEmpty(); }, guitest::kWaitMs));
    TaskDataNotifier* task = tasks->executors().last()->task();
    QVERIFY(QTest::qWaitFor([&] { return TaskDataNotifier::isFinal(task->state()); },
                            QuillmarSession::kDefaultWaitMs));
    QCOMPARE(task->state(), std::uint32_t(TaskDataNotifier::Succeeded));

    // One 16-bit DPX per frame, each the viewer's After frame.
    // (In the clip's sub folder: "Create Sub Folder" is on.)
    const QStringList files = guitest::filesBelow(out, "*.dpx");
    QCOMPARE(files.size(), frames);
    const QString readFolder = app.home().path() + "/read";
    QVERIFY(QDir().mkpath(readFolder));
    for (int i = 0; i < frames; ++i) {
      const QString& dpx = files[i];
      QCOMPARE(bitDepthOf(dpx), QString("uint16"));
      const QImage back = guitest::readImage(dpx, readFolder + QString("/%1.png").arg(i));
      const int difference = guitest::imageDifference(back, after[static_cast<std::size_t>(i)]);
      QVERIFY2(difference >= 0 && difference <= 1,
               qPrintable(files[i] + ": " + gradingtest::differenceText(back, after[static_cast<std::size_t>(i)])));
    }
  }
};

std::unique_ptr<QObject> makeGradedExportTest() { return std::make_unique<GradedExportTest>(); }

#include "GradedExportTest.moc"
