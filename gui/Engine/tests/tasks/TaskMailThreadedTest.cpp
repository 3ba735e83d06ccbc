/*
 * Checks the notices a task sends: what the HTML body and the subject say for a given record,
 * result and status, and when and on which thread they go out. The text cases build a notifier
 * over a fake clip in MailFixture, call composeMail directly and read single table cells back with
 * mailCell. The sending cases put a TaskMailer behind the task with a recorder as its sender, or
 * post to real SMTP clients that cannot connect. Mail leaves on the mailer's own thread, so these
 * cases flush the mailer before they look at the outcome.
 */
#include "Engine/SendMail/mailconfig.h"
#include "Engine/SendMail/smtp.h"
#include "LogCapture.h"
#include "TaskRig.h"
#include "TaskTests.h"

#include <QRegularExpression>

using taskfakes::TaskRig;
using TS = corvel::CTranscodeResult;

namespace {

// The right cell of a row of the notice ("Target File Name" -> its value
// as the HTML holds it).
QString mailCell(const QString& body, const QString& label) {
  // The label is escaped so that it matches literally, and the value may not cross a newline,
  // which keeps the match inside one row. A missing row gives "<no row>", a text that no case
  // expects, so the comparison fails and names the reason.
  const QRegularExpression row(QStringLiteral("<td class=\"left\">") + QRegularExpression::escape(label) +
                               QStringLiteral("</td><td class=\"right\">([^\\n]*)</td></tr>"));
  const QRegularExpressionMatch match = row.match(body);
  return match.hasMatch() ? match.captured(1) : QStringLiteral("<no row>");
}

// A notifier over a fake clip (range 10..19) with the record given.
struct MailFixture {
  MailFixture(const TaskRecord& record, const QString& path)
      : engineClip(path.toStdWString()), clip(taskfakes::makeClip(&engineClip, path)) {
    // 90000 frames at 24 per second are 3750 seconds, so the clip starts at 01:02:30:00. The range
    // 10..19 stays within that second, and its out point is frame 19 itself, not the one after it.
    engineClip.meta->start = corvel::CTimecode(90000, corvel::FRAMEMODE_24);
    task = std::make_unique<TaskDataNotifier>(nullptr, clip.get(), record);
    task->attachResult(&result);
  }
  QString body(QString status, QString* subject = nullptr) const {
    QString text;
    // composeMail takes the status in and leaves the subject in the same string, so body() works
    // on a copy and hands the subject out only when asked.
    task->composeMail(status, text);
    if (subject != nullptr) *subject = status;
    return text;
  }
  // The order of the members matters: clip is built on the address of engineClip, and task is
  // given clip and result. Destruction runs the other way round, so task goes before the objects
  // it was given.
  fakes::FakeClip engineClip;
  std::unique_ptr<CClipDataNotifier> clip;
  corvel::CTranscodeResult result;
  std::unique_ptr<TaskDataNotifier> task;
};

}  // namespace

void TaskMailThreadedTest::targetNames_data() {
  QTest::addColumn<uint>("video");
  QTest::addColumn<uint>("audio");
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("clip");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("name");
  // QTest checks the type of each streamed value against its column, so the formats must be uint:
  // hence this typed copy and the u suffixes below.
  const uint none = corvel::FORMAT_NONE;
  const QString clip = QStringLiteral("/cards/A/CLIP/A001C002.MXF");
  // The ten frames 10..19 become files 0000100 to 0000109: the numbers in the names are not the
  // clip's frame numbers, and %07d pads them to seven digits.
  QTest::newRow("DPX sequence") << 1u << none << "/out/A001_%07d.dpx" << clip << "/out/"
                                << "A001_0000100.dpx~A001_0000109.dpx";
  // The sound name is built from the clip, A001C002, not from the target pattern A001_, and its
  // %02d stays unexpanded in the notice.
  QTest::newRow("DPX and sound") << 1u << 0x100u << "/out/A001_%07d.dpx" << clip << "/out/"
                                 << "A001_0000100.dpx~A001_0000109.dpx , A001C002_%02d.wav";
  QTest::newRow("studio MXF") << 6u << none << "/out/A001.mxf" << clip << "/out/" << "A001.mxf";
  QTest::newRow("QuickTime") << 5u << none << "/out/A001.mov" << clip << "/out/" << "A001.mov";
  QTest::newRow("trim") << 0x10000u << none << "/out/x/A001C002.MXF" << clip << "/out/x/" << "A001C002.MXF";
  QTest::newRow("metadata CSV") << 0x20000u << none << "/out/base.csv" << "/cards/A/CLIP/base.MXF" << "/out/"
                                << "base.csv";
  QTest::newRow("sound only") << none << 0x100u << "/out/A001C002" << clip << "/out/" << "A001C002_%02d.wav";
  // The target says 50%off but the clip 50%1off, so the expected name can only come from the clip.
  // Its %1 is also a QString::arg place marker and must come through unreplaced.
  QTest::newRow("percent in the clip name") << 0x20000u << none << "/out/50%off.csv" << "/cards/50%1off.MXF"
                                            << "/out/" << "50%1off.csv";
}

void TaskMailThreadedTest::targetNames() {
  QFETCH(uint, video);
  QFETCH(uint, audio);
  QFETCH(QString, target);
  QFETCH(QString, clip);
  QFETCH(QString, folder);
  QFETCH(QString, name);
  TaskRecord record = taskfakes::dpxRecord();
  record.transcodeParam.video_format = video;
  record.transcodeParam.audio_format = audio;
  record.transcodeParam.output_path = target.toStdWString();
  MailFixture fixture(record, clip);
  const QString body = fixture.body(QStringLiteral("Succeed"));
  QCOMPARE(mailCell(body, QStringLiteral("Target Path")), folder);
  QCOMPARE(mailCell(body, QStringLiteral("Target File Name")), name);
  QCOMPARE(mailCell(body, QStringLiteral("Source File Name")), clip);
  // Timecodes of the range on the clip's own timeline (start 01:02:30:00).
  QCOMPARE(mailCell(body, QStringLiteral("In Point")), QStringLiteral("01:02:30:10"));
  QCOMPARE(mailCell(body, QStringLiteral("Out Point")), QStringLiteral("01:02:30:19"));
}

void TaskMailThreadedTest::errorReasons_data() {
  QTest::addColumn<uint>("code");
  QTest::addColumn<QString>("status");
  QTest::newRow("buffer") << 0x81000002u << "Error [Buffer error]";
  QTest::newRow("write") << 0x8100000Du << "Error [Write error]";
  QTest::newRow("exists") << 0x82000011u << "Error [File already exist]";
  // Reads as an invalid clip, the same reason the queue tests expect when Prepare refuses a job
  // with this code.
  QTest::newRow("not in the table") << 0x82000004u << "Error [Invalid Clip]";
}

void TaskMailThreadedTest::errorReasons() {
  QFETCH(uint, code);
  QFETCH(QString, status);
  MailFixture fixture(taskfakes::dpxRecord(), QStringLiteral("/cards/A/CLIP/A001C002.MXF"));
  // The fixture attached this result to the task, so setting the error here is enough for
  // composeMail to find the reason. The reason goes into the Status cell only; the subject keeps
  // the bare status.
  fixture.result.SetErrorResult(corvel::rc::code(code));
  QString subject;
  const QString body = fixture.body(QStringLiteral("Error"), &subject);
  QCOMPARE(mailCell(body, QStringLiteral("Status")), status);
  QCOMPARE(subject, QStringLiteral("Quillmar Notification[TASK ERROR] A001C002.MXF"));
}

void TaskMailThreadedTest::endTimeOfNoticesWithoutEnd_data() {
  QTest::addColumn<QString>("status");
  QTest::addColumn<bool>("dashes");
  QTest::newRow("Start") << "Start" << true;
  QTest::newRow("Resume") << "Resume" << true;
  QTest::newRow("Paused") << "Paused" << true;
  QTest::newRow("Succeed") << "Succeed" << false;
  QTest::newRow("Aborted") << "Aborted" << false;
}

void TaskMailThreadedTest::endTimeOfNoticesWithoutEnd() {
  QFETCH(QString, status);
  QFETCH(bool, dashes);
  MailFixture fixture(taskfakes::dpxRecord(), QStringLiteral("/cards/A/CLIP/A001C002.MXF"));
  const QDateTime start(QDate(2026, 3, 4), QTime(5, 6, 7));
  fixture.task->setStartTime(start);
  // An end time is set in every row, an hour after the start, so dashes can only come from the
  // status. A running task keeps an estimate there, which a start, pause or resume notice must not
  // present as the end.
  fixture.task->setEndTime(start.addSecs(3600));
  const QString body = fixture.body(status);
  QCOMPARE(mailCell(body, QStringLiteral("Start Time")), QStringLiteral("2026-03-04    05:06:07"));
  QCOMPARE(mailCell(body, QStringLiteral("End Time")), dashes ? QStringLiteral("--") : QStringLiteral("2026-03-04    06:06:07"));
  QCOMPARE(mailCell(body, QStringLiteral("Status")), status);
}

void TaskMailThreadedTest::subjectAndSource() {
  MailFixture fixture(taskfakes::dpxRecord(), QStringLiteral("/cards/A/CLIP/A001C002.MXF"));
  QString subject;
  const QString body = fixture.body(QStringLiteral("Succeed"), &subject);
  QCOMPARE(subject, QStringLiteral("Quillmar Notification[TASK SUCCEED] A001C002.MXF"));
  QVERIFY(body.contains(QStringLiteral("THIS IS A SYSTEM GENERATED EMAIL - PLEASE DO NOT RESPOND TO Quillmar!")));
  // No start yet: both times read "--".
  QCOMPARE(mailCell(body, QStringLiteral("Start Time")), QStringLiteral("--"));
  QCOMPARE(mailCell(body, QStringLiteral("End Time")), QStringLiteral("--"));
}

void TaskMailThreadedTest::clipNamesAreEscaped() {
  TaskRecord record = taskfakes::dpxRecord();
  record.transcodeParam.video_format = corvel::FORMAT_METADATA_CSV;
  // A plain target path: for metadata CSV the name is taken from the clip, so the markup in the
  // target cell proves that the clip's name was escaped there as well.
  record.transcodeParam.output_path = L"/out/x.csv";
  MailFixture fixture(record, QStringLiteral("/cards/<b>&.MXF"));
  QString subject;
  const QString body = fixture.body(QStringLiteral("Succeed"), &subject);
  QCOMPARE(mailCell(body, QStringLiteral("Source File Name")), QStringLiteral("/cards/&lt;b&gt;&amp;.MXF"));
  QCOMPARE(mailCell(body, QStringLiteral("Target File Name")), QStringLiteral("&lt;b&gt;&amp;.csv"));
  QVERIFY(!body.contains(QStringLiteral("<b>&")));
  // The subject is a header, not HTML: it keeps the name.
  QCOMPARE(subject, QStringLiteral("Quillmar Notification[TASK SUCCEED] <b>&.MXF"));
}

void TaskMailThreadedTest::setStateMails() {
  TaskMailer mailer;
  taskfakes::MailRecorder recorder;
  mailer.setSender(recorder.sender());
  TaskRecord record = taskfakes::dpxRecord();
  record.mailAborted = QStringLiteral("a@example.com;");
  record.mailPause = QStringLiteral("p@example.com;");
  record.mailError = QStringLiteral("e@example.com;");
  MailFixture fixture(record, QStringLiteral("/cards/A/CLIP/A001C002.MXF"));
  fixture.task->setMailer(&mailer);

  fixture.task->setState(TaskDataNotifier::Paused);
  QCOMPARE(fixture.task->state(), std::uint32_t(TaskDataNotifier::Paused));
  // Finished: 0, 1, 5 and 8 change nothing and send nothing; 6 still applies.
  fixture.result.SetTranscodeState(TS::TRANSCODE_STATE_FINISHED);
  fixture.task->applyTranscodeState();
  QCOMPARE(fixture.task->state(), std::uint32_t(TaskDataNotifier::Succeeded));
  for (std::uint32_t state : {0u, 1u, 5u, 8u}) fixture.task->setState(state);
  QCOMPARE(fixture.task->state(), std::uint32_t(TaskDataNotifier::Succeeded));
  // The text in the record is not tied to setState: it still reads Queued after Paused and
  // Succeeded.
  QCOMPARE(fixture.task->record().stateText, QStringLiteral("Queued"));
  fixture.task->setState(TaskDataNotifier::Error);
  QCOMPARE(fixture.task->state(), std::uint32_t(TaskDataNotifier::Error));
  mailer.flush();
  const auto mails = recorder.all();
  QCOMPARE(int(mails.size()), 2);
  QCOMPARE(mails[0].recipients, QStringLiteral("p@example.com;"));
  QVERIFY(mails[0].subject.startsWith(QStringLiteral("Quillmar Notification[TASK PAUSED]")));
  QCOMPARE(mails[1].recipients, QStringLiteral("e@example.com;"));
  QVERIFY(mails[1].subject.startsWith(QStringLiteral("Quillmar Notification[TASK ERROR]")));
}

void TaskMailThreadedTest::mailsGoOutOnTheMailThread() {
  TaskRig rig;
  TaskRecord record = taskfakes::dpxRecord();
  record.mailStart = QStringLiteral("s@example.com;");
  record.mailFinished = QStringLiteral("f@example.com;");
  TaskDataNotifier* task = rig.add(record);
  // The signal's return value is that of the connected slot, so the emit itself tells whether the
  // job started. emit expands to nothing, which lets it stand inside QVERIFY.
  QVERIFY(emit task->sigExcute());
  rig.host.transcoder(0)->reportOnEngine(TS::TRANSCODE_STATE_RUNNING);
  rig.host.transcoder(0)->reportOnEngine(TS::TRANSCODE_STATE_FINISHED);
  rig.manager->mailer().flush();
  const auto mails = rig.mails.all();
  QCOMPARE(int(mails.size()), 2);
  QCOMPARE(mails[0].subject, QStringLiteral("Quillmar Notification[TASK START] A001C002.MXF"));
  QCOMPARE(mails[1].subject, QStringLiteral("Quillmar Notification[TASK SUCCEED] A001C002.MXF"));
  QCOMPARE(mailCell(mails[1].body, QStringLiteral("Status")), QStringLiteral("Succeed"));
  for (QThread* thread : rig.mails.allThreads()) {
    QCOMPARE(thread, rig.manager->mailer().thread());
    QVERIFY(thread != QThread::currentThread());
  }
  QCOMPARE(task->record().stateText, QStringLiteral("Succeed"));
  QCOMPARE(task->state(), std::uint32_t(TaskDataNotifier::Succeeded));
}

void TaskMailThreadedTest::hundredSmtpMailsLeaveNothing() {
  // Port 0: every client gives up at once without touching the network
  // (a port of this machine may be taken by anything meanwhile).
  MailConfig::create(home().path() + QStringLiteral("/MailProperty.xml"));
  MailServerInfo server;
  server.mail_address = QStringLiteral("quillmar@example.com");
  server.mail_smtp = QStringLiteral("127.0.0.1");
  server.serverport = QStringLiteral("0");
  server.use_ssl = false;
  MailConfig::instance()->saveMailServer(server);
  // The timeout is set for the whole class, not for one client, so it is put back with 0 at the
  // end lest later tests inherit it.
  Smtp::setTimeoutForTests(200);
  testsupport::LogCapture log(2);
  {
    TaskMailer mailer;  // the SMTP sender
    for (int i = 0; i < 100; ++i) {
      mailer.post(TaskMail{QStringLiteral("ops@example.com;"), QStringLiteral("Quillmar Notification[TASK START]"),
                           QStringLiteral("<p>%1</p>").arg(i)});
    }
    // All hundred must be through before the log is counted. The block then ends the mailer before
    // the timeout and MailConfig, which its clients may depend on, are taken away.
    mailer.flush();
  }
  Smtp::setTimeoutForTests(0);
  MailConfig::destroy();
  // Every mail went through its own client on the mail thread; the clients
  // were deleted by its loop (the leak checker reports any left at exit).
  QCOMPARE(log.Count("[SMTP] Not connected to 127.0.0.1."), 100);
}
