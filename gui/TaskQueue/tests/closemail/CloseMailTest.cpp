// The application-close mail: the recipients cut from the close lists, the
// rows each recipient gets, and the mails sent through the real SMTP client
// to python3-aiosmtpd once the event loop has ended, each read back by
// python's email package.
#include "CloseMailTests.h"

#include "Engine/SendMail/mailconfig.h"
#include "MailTestTools.h"
#include "QueueRig.h"
#include "TaskQueue/closemail.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

using closemail::Row;
using queuetest::PanelRig;
using queuetest::TS;

namespace {

// The (number, path) pairs of a close mail's item rows, in order.
QStringList itemRows(const QString& body) {
  // The cells are captured as they stand in the HTML, so escaped text is not decoded: a path
  // holding "A<1>&B" comes back as "A&lt;1&gt;&amp;B", and expected rows must be written that way.
  static const QRegularExpression row(
      QStringLiteral("<td class=\"item_left\">([^<]*)</td><td class=\"item_right\">([^<]*)</td>"));
  QStringList out;
  for (auto it = row.globalMatch(body); it.hasNext();) {
    const auto match = it.next();
    out << match.captured(1) + QStringLiteral(" ") + match.captured(2);
  }
  return out;
}

// Zero for transcode and a negative taskState each mean "leave it alone". The transcode state goes
// through the executor's result and applyTranscodeState() first, so a task state given as well is
// set last and has the final word.
void setStates(PanelRig::Entry entry, int transcode, int taskState) {
  if (transcode != 0) {
    entry.executor->result.SetTranscodeState(static_cast<TS::TRANSCODE_STATE>(transcode));
    entry.task->applyTranscodeState();
  }
  if (taskState >= 0) entry.task->setState(static_cast<std::uint32_t>(taskState));
}

}  // namespace

void CloseMailTest::recipients_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<QStringList>("pieces");
  QTest::newRow("as the dialog joins them") << "a@x.org;b@y.org;" << QStringList{"a@x.org;", "b@y.org;"};
  QTest::newRow("last without ';'") << "a@x.org;b@y.org" << QStringList{"a@x.org;", "b@y.org;"};
  QTest::newRow("one without ';'") << "a@x.org" << QStringList{"a@x.org;"};
  // An empty list gives no pieces at all, rather than one empty piece.
  QTest::newRow("empty") << "" << QStringList{};
  // Between the two addresses lie a lone space and an empty piece; both are dropped and neither
  // becomes a recipient.
  QTest::newRow("blank pieces") << "a@x.org; ;;b@y.org;" << QStringList{"a@x.org;", "b@y.org;"};
  QTest::newRow("case kept") << "A@x.org;a@x.org;" << QStringList{"A@x.org;", "a@x.org;"};
}

void CloseMailTest::recipients() {
  QFETCH(QString, list);
  QFETCH(QStringList, pieces);
  QCOMPARE(closemail::splitRecipients(list), pieces);
}

// Covers which states count as unfinished and how rows are grouped by recipient. Each row holds
// the transcode state, the task state, the close list and the clip path, and the lists mix endings
// with and without ';' to show that grouping works on the split pieces.
void CloseMailTest::whoGetsWhichRows() {
  const QList<Row> rows = {
      {TS::TRANSCODE_STATE_RUNNING, TaskDataNotifier::Running, "a@x.org;B@y.org;", "/c/A<1>&B.MXF"},
      {TS::TRANSCODE_STATE_IDLE, TaskDataNotifier::Queued, "a@x.org;b@y.org", "/c/B.MXF"},
      {TS::TRANSCODE_STATE_FINISHED, TaskDataNotifier::Succeeded, "a@x.org;", "/c/C.MXF"},
      {TS::TRANSCODE_STATE_IDLE, TaskDataNotifier::Aborted, "a@x.org;", "/c/D.MXF"},
      {TS::TRANSCODE_STATE_IDLE, TaskDataNotifier::NoInput, "a@x.org;", "/c/E.MXF"},
      {TS::TRANSCODE_STATE_PAUSED, TaskDataNotifier::Paused, "c@z.org;", "/c/F.MXF"},
      {TS::TRANSCODE_STATE_IDLE, TaskDataNotifier::Error, "a@x.org;", "/c/G.MXF"},
      {TS::TRANSCODE_STATE_PAUSE_REQUESTED, TaskDataNotifier::Pausing, "", "/c/H.MXF"},
      {TS::TRANSCODE_STATE_CANCEL_REQUESTED, TaskDataNotifier::Aborting, "d@w.org;", "/c/I.MXF"},
      {TS::TRANSCODE_STATE_ABORTED, TaskDataNotifier::Aborted, "e@v.org;", "/c/J.MXF"},
      {TS::TRANSCODE_STATE_ERROR, TaskDataNotifier::Error, "e@v.org;", "/c/K.MXF"},
      {TS::TRANSCODE_STATE_IDLE, TaskDataNotifier::Paused, "f@u.org;", "/c/L.MXF"},
  };
  const QList<closemail::Mail> mails = closemail::compose(rows, QStringLiteral("<table>$ClipItems</table>"));
  QStringList recipients;
  QList<QList<int>> listed;
  for (const auto& mail : mails) {
    recipients << mail.recipients;
    listed << mail.rows;
    QCOMPARE(mail.subject, QString("Quillmar Notification[APPLICATION CLOSE]"));
  }
  QCOMPARE(recipients, (QStringList{"a@x.org;", "B@y.org;", "b@y.org;", "c@z.org;", "d@w.org;", "f@u.org;"}));
  QCOMPARE(listed, (QList<QList<int>>{{0, 1, 6}, {0}, {1}, {5}, {8}, {11}}));
  // Items are numbered within the mail and not by row index, so row 6 appears as 3. The path is
  // HTML-escaped before it goes into its cell.
  QCOMPARE(mails.at(0).body,
           QString("<table><tr><td class=\"item_left\">1</td><td class=\"item_right\">/c/A&lt;1&gt;&amp;B.MXF</td></tr>"
                   "<tr><td class=\"item_left\">2</td><td class=\"item_right\">/c/B.MXF</td></tr>"
                   "<tr><td class=\"item_left\">3</td><td class=\"item_right\">/c/G.MXF</td></tr></table>"));
  // Numbering starts again at 1 for each recipient, though this mail's only row has index 1.
  QCOMPARE(itemRows(mails.at(2).body), QStringList{"1 /c/B.MXF"});
  QVERIFY(closemail::compose({}, QStringLiteral("$ClipItems")).isEmpty());
}

void CloseMailTest::unreadableTemplateGivesEmptyBodies() {
  // A null template does not suppress the mail: the recipient still gets one, with an empty body.
  const QList<Row> rows = {{TS::TRANSCODE_STATE_IDLE, TaskDataNotifier::Queued, "a@x.org;", "/c/A.MXF"}};
  const QList<closemail::Mail> mails = closemail::compose(rows, QString());
  QCOMPARE(mails.size(), 1);
  QVERIFY(mails.at(0).body.isEmpty());
}

// Runs the whole path: tasks in a real panel, closeQueue(), the SMTP client, the local server's
// spool, and the python parser that reads each mail back.
void CloseMailTest::mailsReachALocalServerAfterTheEventLoop() {
  const QString python = sendmailtest::pythonWithAiosmtpd();
  if (python.isEmpty()) {
    // In CI a missing server package fails the test, so the coverage cannot vanish unnoticed;
    // elsewhere the test is skipped.
    if (guitest::inCi()) QFAIL("no python3 with aiosmtpd (python3-aiosmtpd)");
    QSKIP("python3-aiosmtpd is missing");
  }
  QTemporaryDir dir;
  sendmailtest::LocalSmtpServer server;
  QString error;
  QVERIFY2(server.start(python, dir.path(), &error), qPrintable(error));
  const int port = server.port();
  const QString& spool = server.spool();
  const QString& parseScript = server.parseScript();

  MailConfig* config = MailConfig::create(home().path() + QStringLiteral("/MailProperty.xml"));
  // The QVERIFY and QCOMPARE macros return from the function on failure, so a destructor is what
  // makes sure the configuration is destroyed on every way out.
  struct ConfigGone {
    ~ConfigGone() { MailConfig::destroy(); }
  } configGone;
  MailServerInfo account;
  account.mail_address = QStringLiteral("quillmar@x.org");
  account.mail_smtp = QStringLiteral("127.0.0.1");
  account.serverport = QString::number(port);
  account.use_ssl = false;
  config->saveMailServer(account);

  {
    // The rig lives in its own block, so the panel and its manager are gone before the server is
    // stopped.
    PanelRig rig;
    struct Task {
      int transcode;
      int taskState;
      QString closeList;
      QString clipPath;
    };
    // Here 0 and -1 are the "leave it alone" values of setStates(). The second task therefore
    // keeps the state it had when added and must still be listed, while the third, fourth and
    // fifth have ended and must not be.
    const QList<Task> tasks = {
        {TS::TRANSCODE_STATE_RUNNING, -1, "a@x.org;B@y.org;", "/cards/A<1>&B/CLIP/A001C001.MXF"},
        {0, -1, "a@x.org;b@y.org", "/cards/B/CLIP/B002C001.MXF"},
        {TS::TRANSCODE_STATE_FINISHED, -1, "a@x.org;", "/cards/C/CLIP/C003C001.MXF"},
        {0, TaskDataNotifier::Aborted, "a@x.org;", "/cards/D/CLIP/D004C001.MXF"},
        {0, TaskDataNotifier::NoInput, "a@x.org;", "/cards/E/CLIP/E005C001.MXF"},
        {TS::TRANSCODE_STATE_PAUSED, -1, "a@x.org;", "/cards/F/CLIP/F006C001.MXF"},
    };
    for (const Task& task : tasks) {
      TaskRecord record = queuetest::makeRecord(corvel::FORMAT_TYPE_DPX, QStringLiteral("/out/A_%07d.dpx"), false);
      // The close list has to be in the record before rig.add() receives it.
      record.mailClose = task.closeList;
      const PanelRig::Entry entry = rig.add(record, task.clipPath);
      entry.task->setMailer(&rig.manager.mailer());
      setStates(entry, task.transcode, task.taskState);
    }
    // The application's event loop has ended when the shell closes the
    // queue.
    QEventLoop loop;
    // The zero timer ends the loop on its first pass, so closeQueue() runs with no loop left to
    // deliver queued events; sending must not depend on one.
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    rig.panel->closeQueue();
    // Every mail was handed over before closeQueue returned.
    QCOMPARE(QDir(spool).entryList({QStringLiteral("*.eml")}).size(), 3);
  }
  QVERIFY(server.stop());

  struct Expected {
    QStringList envelope;
    QStringList rows;
  };
  const QList<Expected> expected = {
      {{"a@x.org"},
       {"1 /cards/A&lt;1&gt;&amp;B/CLIP/A001C001.MXF", "2 /cards/B/CLIP/B002C001.MXF", "3 /cards/F/CLIP/F006C001.MXF"}},
      {{"B@y.org"}, {"1 /cards/A&lt;1&gt;&amp;B/CLIP/A001C001.MXF"}},
      {{"b@y.org"}, {"1 /cards/B/CLIP/B002C001.MXF"}},
  };
  for (int i = 0; i < expected.size(); ++i) {
    // The spool numbers its files from 1, so expected.at(0) is checked against mail-1.
    const QString base = spool + QStringLiteral("/mail-%1").arg(i + 1);
    QFile envelopeFile(base + QStringLiteral(".json"));
    QVERIFY(envelopeFile.open(QIODevice::ReadOnly));
    const QJsonObject envelope = QJsonDocument::fromJson(envelopeFile.readAll()).object();
    QStringList to;
    // The envelope carries the bare address without the ';' of the split piece, and comparing
    // whole lists also proves that each mail has a single recipient.
    for (const auto& value : envelope.value(QStringLiteral("to")).toArray()) to << value.toString();
    QCOMPARE(to, expected.at(i).envelope);
    QCOMPARE(envelope.value(QStringLiteral("from")).toString(), QString("quillmar@x.org"));

    QByteArray parsed;
    QVERIFY(sendmailtest::runProgram(python, {parseScript, base + QStringLiteral(".eml")}, &parsed));
    const QJsonObject mail = QJsonDocument::fromJson(parsed).object();
    QCOMPARE(mail.value(QStringLiteral("subject")).toString(), QString("Quillmar Notification[APPLICATION CLOSE]"));
    QVERIFY(mail.value(QStringLiteral("to")).toString().contains(expected.at(i).envelope.first()));
    QVERIFY(!mail.value(QStringLiteral("date")).toString().isEmpty());
    QCOMPARE(mail.value(QStringLiteral("type")).toString(), QString("text/html"));
    QVERIFY(mail.value(QStringLiteral("defects")).toArray().isEmpty());
    QVERIFY(!mail.value(QStringLiteral("bare_lf")).toBool());
    const QString body = mail.value(QStringLiteral("body")).toString();
    // This text does not come from the item rows, and an unreadable template would leave the body
    // empty, so finding it shows that a real template was loaded.
    QVERIFY(body.contains(QStringLiteral("THIS IS A SYSTEM GENERATED EMAIL - PLEASE DO NOT RESPOND TO QUILLMAR!")));
    QVERIFY(!body.contains(QStringLiteral("$ClipItems")));
    QCOMPARE(itemRows(body), expected.at(i).rows);
  }
}
