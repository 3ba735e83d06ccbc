// The export panel's "EDL" source on the assembled program: an item's
// handle widens the frames written, held inside the clip; a playlist of
// clips that are not the grading panel's material exports, each item
// checked against and graded with its own grade, each frame as the clip
// exported alone from the viewer with that grade (files read back by
// oiiotool).
#include "GradingTests.h"
#include "GuiExport.h"

#include "ClipViewer/cclipviewer.h"
#include "CommonUi/valuecontrols.h"
#include "EDL/cedlimport.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/TaskManager/taskexecutor.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"
#include "Engine/taskdatanotifier.h"
#include "Engine/taskmanager.h"
#include "ParameterSetting/parametercdlwidget.h"
#include "ParameterSetting/rgbwidget.h"
#include "TaskQueue/exportwidget.h"
#include "cmainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

using guitest::QuillmarSession;
using guitest::chooseItem;

namespace {

// The export panel set for 10-bit DPX of the source into the folder, Bake
// "ALL" (each clip's own grade); false when a choice is missing.
bool fillExportPanel(const QuillmarSession& app, const QString& source, const QString& resolution,
                     const QString& folder, const QString& name) {
  CMainWindow* window = app.window();
  window->exportDock()->show();
  const ExportWidgetForm& f = window->exportWidget()->form();
  if (!chooseItem(f.m_comboClipSource, source) || !chooseItem(f.m_comboFormat, "DPX")) return false;
  if (!QDir().mkpath(folder)) return false;
  f.m_editExportFilePath->setText(folder);
  f.m_editExportFileName->setText(name);
  f.m_checkExportVideo->setChecked(true);
  return chooseItem(f.m_comboResolution, resolution) && chooseItem(f.m_comboDepth, "10") &&
         chooseItem(f.m_comboBake, "ALL");
}

// The export panel's error list, kept instead of shown for the life of the
// object.
class RefusalLog {
 public:
  RefusalLog() {
    ExportWidget::setErrorListHook(
        [this](const QString&, const QString&, const QList<errorInfoList>& rows) { m_rows += rows; });
  }
  ~RefusalLog() { ExportWidget::setErrorListHook({}); }
  RefusalLog(const RefusalLog&) = delete;
  RefusalLog& operator=(const RefusalLog&) = delete;
  bool empty() const { return m_rows.isEmpty(); }
  QString text() const {
    QStringList lines;
    for (const errorInfoList& row : m_rows) lines << row.path + ": " + row.message;
    return lines.join("; ");
  }

 private:
  QList<errorInfoList> m_rows;
};

// Clicks Submit and waits until the count tasks it queues have ended; the
// tasks, or fewer when they were not queued (refused: in the log).
QList<TaskDataNotifier*> submitAndWait(const QuillmarSession& app, int count, const RefusalLog& refusals) {
  const ExportWidgetForm& f = app.window()->exportWidget()->form();
  TaskManager* tasks = app.engine()->taskManager();
  const qsizetype before = tasks->executors().size();
  if (!QTest::qWaitFor([&] { return f.m_btnExport->isEnabled(); }, guitest::kWaitMs)) return {};
  f.m_btnExport->click();
  QList<TaskDataNotifier*> queued;
  if (!QTest::qWaitFor([&] { return tasks->executors().size() >= before + count || !refusals.empty(); },
                       guitest::kWaitMs) ||
      !refusals.empty())
    return {};
  const QList<TaskExecutor*> executors = tasks->executors();
  for (qsizetype i = before; i < executors.size(); ++i) queued.append(executors[i]->task());
  for (TaskDataNotifier* task : queued) {
    if (!QTest::qWaitFor([&] { return TaskDataNotifier::isFinal(task->state()); }, guitest::kWaitMs)) return {};
  }
  return queued;
}

// oiiotool finds the pictures of the two files equal.
bool samePicture(const QString& a, const QString& b) {
  return guitest::oiiotool(guitest::quoted(a) + " " + guitest::quoted(b) + " --diff").first == 0;
}

void setCdlGain(const QuillmarSession& app, double gain) {
  gradingtest::cdlSection(app)->gainGroup()->globalSlider()->spinBox()->setValue(gain);
}

}  // namespace

class EdlExportTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Frames 3..6 of the ten-frame demo clip as a playlist item: a handle of
  // 2 writes frames 1..8, a handle of 5 stops at the clip's first and last
  // frame.
  void handleWidensTheFramesWritten() {
    QM_QT_REQUIRE_TOOL("oiiotool");
    QuillmarSession::Options options;
    options.frames = 10;
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    const RefusalLog refusals;
    CClipViewer* viewer = app.viewer();
    // The marks, set at frames 3 and 6 as a user steps to them.
    viewer->onSkipBackwardBtnClicked();
    for (int frame = 1; frame <= 6; ++frame) {
      viewer->onStepForwardBtnClicked(false);
      QVERIFY2(app.waitForLatest(1, frame), qPrintable(QString("frame %1").arg(frame)));
      if (frame == 3) viewer->onMarkInBtnClicked();
    }
    viewer->onMarkOutBtnClicked();
    QCOMPARE(app.clip()->getInFrame(0), 3u);
    QCOMPARE(app.clip()->getOutFrame(0), 6);
    QVERIFY(!gradingtest::playlistOfViewerClip(app, QStringLiteral("Handles"), 1).isEmpty());

    const struct {
      const char* handle;
      std::uint64_t first;
      std::uint64_t last;
    } cases[] = {{"2", 1, 8}, {"5", 0, 9}};
    for (const auto& c : cases) {
      const QString folder = app.home().path() + "/handle" + c.handle;
      QVERIFY(fillExportPanel(app, "EDL", "1/2", folder, QString()));
      app.window()->edlImport()->handleField()->setText(QString::fromLatin1(c.handle));
      const QList<TaskDataNotifier*> tasks = submitAndWait(app, 1, refusals);
      QVERIFY2(refusals.empty(), qPrintable(refusals.text()));
      QCOMPARE(tasks.size(), 1);
      QCOMPARE(tasks[0]->state(), std::uint32_t(TaskDataNotifier::Succeeded));
      // The task records the range with its handles...
      QCOMPARE(tasks[0]->firstFrame(), c.first);
      QCOMPARE(tasks[0]->lastFrame(), c.last);
      QCOMPARE(std::uint64_t(tasks[0]->record().inFrame), c.first);
      QCOMPARE(std::uint64_t(tasks[0]->record().outFrame), c.last);
      // ...and writes those frames, each with its own timecode.
      const QStringList files = guitest::filesBelow(folder, "*.dpx");
      QCOMPARE(std::uint64_t(files.size()), c.last - c.first + 1);
      for (qsizetype i = 0; i < files.size(); ++i) {
        const QString expected = QStringLiteral("01:00:00:%1").arg(c.first + static_cast<std::uint64_t>(i), 2, 10,
                                                                    QLatin1Char('0'));
        QCOMPARE(guitest::imageAttribute(files[i], "dpx:TimeCode"), expected);
      }
    }
  }

  // Two H.264 clips, each graded and exported alone from the viewer, then
  // put into a playlist; the RAW demo clip made current again leaves the
  // panel on RAW material; the playlist played and exported from the "EDL"
  // source writes each item as its clip alone.
  void playlistExportsEachItemWithItsGrade() {
    QM_QT_REQUIRE_TOOL("ffmpeg");
    QM_QT_REQUIRE_TOOL("oiiotool");
    QuillmarSession app;
    const QStringList clips = {QStringLiteral("H001.MXF"), QStringLiteral("H002.MXF")};
    QVERIFY(!gradingtest::writeH264Clip(app.clipFolder() + "/" + clips[0], "testsrc2", 2).isEmpty());
    QVERIFY(!gradingtest::writeH264Clip(app.clipFolder() + "/" + clips[1], "smptebars", 2).isEmpty());
    QVERIFY2(app.start(), qPrintable(app.failure()));
    const RefusalLog refusals;
    const QString demo = QFileInfo(app.clipPath()).fileName();

    const double gains[2] = {0.6, 1.4};
    QString playlist;
    for (int k = 0; k < 2; ++k) {
      QVERIFY2(app.makeCurrent(clips[k]), qPrintable(app.failure()));
      setCdlGain(app, gains[k]);
      QVERIFY(app.waitForLatest(1));
      QVERIFY(fillExportPanel(app, "Viewer", " HD 1920*1080", app.home().path() + "/alone", clips[k].left(4)));
      const QList<TaskDataNotifier*> alone = submitAndWait(app, 1, refusals);
      QVERIFY2(refusals.empty(), qPrintable(refusals.text()));
      QCOMPARE(alone.size(), 1);
      QCOMPARE(alone[0]->state(), std::uint32_t(TaskDataNotifier::Succeeded));
      if (k == 0) {
        playlist = gradingtest::playlistOfViewerClip(app, QStringLiteral("Two clips"), 1);
        QVERIFY(!playlist.isEmpty());
      } else {
        QVERIFY(gradingtest::addViewerClipToPlaylist(app, playlist, 2));
      }
    }
    QVERIFY2(app.makeCurrent(demo), qPrintable(app.failure()));

    auto* play = app.window()->edlImport()->findChild<QPushButton*>(QStringLiteral("m_btnEdlPlay"));
    QVERIFY(play != nullptr);
    QVERIFY(QTest::qWaitFor([&] { return play->isEnabled(); }, guitest::kWaitMs));
    play->click();
    QVERIFY(QTest::qWaitFor([&] { return app.player()->mode() == 2; }, guitest::kWaitMs));

    const QString folder = app.home().path() + "/playlist";
    QVERIFY(fillExportPanel(app, "EDL", " HD 1920*1080", folder, QString()));
    app.window()->edlImport()->handleField()->setText("0");
    const QList<TaskDataNotifier*> tasks = submitAndWait(app, 2, refusals);
    QVERIFY2(refusals.empty(), qPrintable(refusals.text()));
    QCOMPARE(tasks.size(), 2);
    for (TaskDataNotifier* task : tasks) QCOMPARE(task->state(), std::uint32_t(TaskDataNotifier::Succeeded));

    const QStringList alone = guitest::filesBelow(app.home().path() + "/alone", "*.dpx");
    const QStringList items = guitest::filesBelow(folder, "*.dpx");
    QCOMPARE(alone.size(), 4);
    QCOMPARE(items.size(), 4);
    for (qsizetype i = 0; i < items.size(); ++i) {
      QVERIFY2(QFileInfo(items[i]).path().contains(clips[i / 2].left(4)), qPrintable(items[i]));
      QVERIFY2(samePicture(items[i], alone[i]), qPrintable(items[i] + " differs from " + alone[i]));
    }
    // Two clips, not one twice.
    QVERIFY(!samePicture(items[0], items[2]));
  }
};

std::unique_ptr<QObject> makeEdlExportTest() { return std::make_unique<EdlExportTest>(); }

#include "EdlExportTest.moc"
