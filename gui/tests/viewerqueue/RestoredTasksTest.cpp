// The export queue kept from the last run, restored at start-up on the
// assembled program: queued tasks on clips of an ordinary folder and of a
// card's clip folder find their clips at once and run one after another to
// the end; tasks whose clip was deleted, or whose file is no clip, show as
// failed (the whole status as a tool tip where its column cuts it) and
// Clear List removes them.
#include "GuiMedia.h"
#include "QuillmarSession.h"
#include "ViewerQueueTests.h"

#include "CommonUi/customcontrols.h"
#include "Engine/TaskManager/taskexecutor.h"
#include "Engine/cengine.h"
#include "Engine/taskdatanotifier.h"
#include "Engine/taskmanager.h"
#include "TaskQueue/tasklistfile.h"
#include "TaskQueue/taskqueue.h"
#include "TaskQueue/taskqueueform.h"
#include "cmainwindow.h"

#include <fendrel/MediaFormat.h>
#include <fendrel/TranscodeParam.h>

#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QToolTip>
#include <QTest>

using guitest::QuillmarSession;

namespace {

constexpr int kJobFrames = 3;

// A queued DPX export of a whole bars clip (256 x 128) into out, as the job
// list keeps it.
TaskListRow queuedJob(const QString& clipPath, const QString& out) {
  TaskListRow row;
  TaskRecord& job = row.record;
  const QString name = QFileInfo(clipPath).completeBaseName();
  job.transcodeParam.video_format = corvel::FORMAT_TYPE_DPX;
  job.transcodeParam.output_path = (out + QLatin1Char('/') + name + QStringLiteral("_%07d.dpx")).toStdWString();
  job.transcodeParam.start_number = 0;
  corvel::ParamDPX dpx;
  dpx.width = 256;
  dpx.height = 128;
  dpx.bit_depth = 10;
  job.transcodeParam.video_param = dpx;
  // Scaled to the whole picture, as the export panel does for sizes that
  // are not the camera's own.
  job.transcodeParam.framing.flip = corvel::FLIP_TYPE_NONE;
  job.transcodeParam.framing.scaling = corvel::SCALING_MODE_ENTIRE;
  job.transcodeParam.audio_format = corvel::FORMAT_NONE;
  job.extraFormat = corvel::FORMAT_NONE;
  job.fileName = QFileInfo(clipPath).fileName();
  job.clipPath = clipPath;
  job.stateText = QStringLiteral("Queued");
  job.inFrame = 0;
  job.outFrame = kJobFrames - 1;
  row.statusText = QStringLiteral("Queued");
  row.markInText = QStringLiteral("01:00:00:00");
  row.markOutText = QStringLiteral("01:00:00:02");
  row.submitTime = QStringLiteral("08:00:01");
  row.startTime = QStringLiteral("--");
  row.endTime = QStringLiteral("--");
  row.progress = QStringLiteral("0%");
  row.source = QStringLiteral("RAW");
  row.target = QStringLiteral("DPX");
  return row;
}

// A card's index naming its one clip.
bool writeCardIndex(const QString& path, const QString& uri) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<MediaProfile xmlns=\"http://example.com/ns/mediaprofile\"><Properties>"
                            "<System systemKind=\"card\"/></Properties><Contents>"
                            "<Material type=\"MXF\" videoType=\"K90RAW\" fps=\"23.98p\" uri=\"%1\"/>"
                            "</Contents></MediaProfile>\n")
                 .arg(uri)
                 .toUtf8());
  return file.error() == QFileDevice::NoError;
}

}  // namespace

class RestoredTasksTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void queuedTasksFindTheirClipsAndRun();
};

void RestoredTasksTest::queuedTasksFindTheirClipsAndRun() {
  QuillmarSession::Options options;
  options.openClip = false;
  QuillmarSession app(options);
  const QString home = app.home().path();
  const QString folder = home + QStringLiteral("/media/day 1");
  const QString card = home + QStringLiteral("/cards/B7");
  const QString cardClips = card + QStringLiteral("/PRIVATE/CLIP");
  const QString out = home + QStringLiteral("/out");
  for (const QString& path : {folder, cardClips, out}) QVERIFY(QDir().mkpath(path));
  const QString first = folder + QStringLiteral("/A001.MXF");
  const QString second = folder + QStringLiteral("/B002.MXF");
  const QString onCard = cardClips + QStringLiteral("/C003.MXF");
  const QString deleted = folder + QStringLiteral("/D004.MXF");
  const QString notAClip = folder + QStringLiteral("/E005.MXF");
  guimedia::writeBarsClip(first.toStdString(), kJobFrames, 86400, 11);
  guimedia::writeBarsClip(second.toStdString(), kJobFrames, 86400, 12);
  guimedia::writeBarsClip(onCard.toStdString(), kJobFrames, 86400, 13);
  QVERIFY(writeCardIndex(card + QStringLiteral("/PRIVATE/VANTORIX.xml"), QStringLiteral("CLIP/C003.MXF")));
  guimedia::writeBarsClip(deleted.toStdString(), kJobFrames, 86400, 14);
  QVERIFY(QFile::remove(deleted));
  {
    QFile junk(notAClip);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
  }
  const QStringList clips = {first, second, onCard, deleted, notAClip};
  QList<TaskListRow> rows;
  for (const QString& clip : clips) rows.append(queuedJob(clip, out));
  const QString settings = app.documents() + QStringLiteral("/Tavrin/Quillmar/Settings");
  QVERIFY(QDir().mkpath(settings));
  TaskListFile list(settings + QStringLiteral("/TranscodeList.xml"));
  QVERIFY(list.save(rows));

  // The window comes up once every clip was looked for: each task has its
  // folder's answer (a task whose folder had not answered within the wait
  // would read as not loaded).
  QVERIFY2(app.start(), qPrintable(app.failure()));
  TaskManager* manager = app.engine()->taskManager();
  CTaskQueue* queue = app.window()->taskQueue();
  QCOMPARE(queue->rows().size(), clips.size());
  QList<TaskDataNotifier*> tasks;
  for (const auto& row : queue->rows()) tasks.append(row->taskNotifier());
  for (int i = 0; i < clips.size(); ++i) {
    QVERIFY2(tasks[i]->clipLoaded(), qPrintable(clips[i]));
    QCOMPARE(tasks[i]->record().clipPath, clips[i]);
  }
  for (int i = 0; i < 3; ++i) QVERIFY2(tasks[i]->clip() != nullptr, qPrintable(clips[i]));

  // The found ones run one after another to their end; the others failed.
  QVERIFY(QTest::qWaitFor(
      [&] {
        return std::all_of(tasks.cbegin(), tasks.cend(),
                           [](TaskDataNotifier* t) { return TaskDataNotifier::isFinal(t->state()); });
      },
      QuillmarSession::kDefaultWaitMs));
  for (int i = 0; i < 3; ++i) {
    QVERIFY2(tasks[i]->state() == TaskDataNotifier::Succeeded,
             qPrintable(clips[i] + QStringLiteral(": ") + queue->cellText(i, CTaskQueue::ColStatus)));
  }
  for (int i = 0; i < clips.size(); ++i) {
    const QString expected = i < 3 ? QStringLiteral("Succeed") : QStringLiteral("Error [Invalid Clip]");
    QTRY_COMPARE_WITH_TIMEOUT(queue->cellText(i, CTaskQueue::ColStatus), expected, guitest::kWaitMs);
  }
  QCOMPARE(tasks[3]->state(), std::uint32_t(TaskDataNotifier::Error));
  QCOMPARE(tasks[4]->state(), std::uint32_t(TaskDataNotifier::Error));

  // A status its column cuts shows whole, with the failure's cause, as the
  // cell's tool tip where a person points at it; a status the column holds
  // shows none.
  app.window()->taskQueueDock()->raise();
  QTableWidget* table = queue->form().m_wiTable;
  const auto tipOf = [table](int row) -> QString {
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, QuillmarSession::kDefaultWaitMs))
      return QStringLiteral("(an earlier tip stays)");
    table->scrollToItem(table->item(row, CTaskQueue::ColStatus));
    const QPoint at = table->visualItemRect(table->item(row, CTaskQueue::ColStatus)).center();
    QHelpEvent help(QEvent::ToolTip, at, table->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(table->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  table->setColumnWidth(CTaskQueue::ColStatus, 60);
  QCOMPARE(tipOf(3), QStringLiteral("Error [Invalid Clip]"));
  table->setColumnWidth(CTaskQueue::ColStatus, 400);
  QCOMPARE(tipOf(3), QString());
  QToolTip::hideText();
  for (const QString& clip : clips.mid(0, 3)) {
    const QString name = QFileInfo(clip).completeBaseName();
    for (int frame = 0; frame < kJobFrames; ++frame) {
      const QString dpx = out + QStringLiteral("/%1_%2.dpx").arg(name).arg(frame, 7, 10, QLatin1Char('0'));
      QVERIFY2(QFileInfo(dpx).size() > 0, qPrintable(dpx));
    }
  }
  for (const QString& clip : clips.mid(3)) {
    QVERIFY(QDir(out).entryList({QFileInfo(clip).completeBaseName() + QStringLiteral("*")}, QDir::Files).isEmpty());
  }

  // Clear List removes the ended tasks and the failed ones.
  queue->form().m_btnClear->click();
  QCOMPARE(queue->form().m_wiTable->rowCount(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(manager->executors().size(), 0, guitest::kWaitMs);
  // The cleared list stays cleared for the next start.
  app.shutDown();
  TaskListFile kept(list.path());
  QCOMPARE(kept.load([](const RestoredTask&, int) {}), 0);
}

std::unique_ptr<QObject> makeRestoredTasksTest() { return std::make_unique<RestoredTasksTest>(); }

#include "RestoredTasksTest.moc"
