// Mails through the real client to python3-aiosmtpd on 127.0.0.1 (a port of
// the system's choosing), each read back by python's email package: the
// envelope, the headers, Date, the body unstuffed, CR LF line ends, and a
// template whose values are escaped.
#include "SendMailTests.h"

#include "Engine/SendMail/mailtemplate.h"
#include "Engine/SendMail/smtp.h"
#include "MailTestTools.h"
#include "GuiTest.h"
#include "Tools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>


// The first case needs python with aiosmtpd and goes through the whole chain from template to
// parsed mail. The second stays on the template functions and needs only xmllint for its last
// part.
class DeliveryTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void mailsReachALocalServerWellFormed();
  void templatesFilledAsText();
};

void DeliveryTest::mailsReachALocalServerWellFormed() {
  // An empty path means that no interpreter found could import aiosmtpd.
  const QString python = sendmailtest::pythonWithAiosmtpd();
  if (python.isEmpty()) {
    // A skipped test does not turn a run red, so on CI the missing package has to be a failure.
    if (guitest::inCi()) QFAIL("no python3 with aiosmtpd (python3-aiosmtpd)");
    QSKIP("python3-aiosmtpd is missing");
  }
  // Declared before the server, so it is destroyed after it: the folder with the scripts and the
  // spool outlives the server object.
  QTemporaryDir dir;
  sendmailtest::LocalSmtpServer server;
  QString error;
  QVERIFY2(server.start(python, dir.path(), &error), qPrintable(error));
  const int port = server.port();
  const QString& spool = server.spool();
  const QString& parseScript = server.parseScript();

  // A fixed moment with an offset of 9 * 3600 seconds. The Date header has to keep it as +09:00
  // instead of turning it into UTC or the machine's own zone.
  const QDateTime sent(QDate(2025, 2, 3), QTime(9, 5, 7), QTimeZone(9 * 3600));
  // Holds the characters HTML gives a meaning to (<, &, > and the quote) and one outside ASCII, so
  // escaping and UTF-8 are both put to use.
  const QString path = QStringLiteral("/media/card/<A001&B>/\"Ä001\".mov");
  // The value for $TargetPath contains $EndTime, which is a key too. A fill that ran over its own
  // results would turn it into "--".
  const QString stateBody = mailtemplate::fill(mailtemplate::load(mailtemplate::kStateMail),
                                               {{QStringLiteral("$Status"), QStringLiteral("Error [disk <full>]")},
                                                {QStringLiteral("$StartTime"), QStringLiteral("2025-02-03    09:05:07")},
                                                {QStringLiteral("$EndTime"), QStringLiteral("--")},
                                                {QStringLiteral("$SourceFileName"), path},
                                                {QStringLiteral("$InPoint"), QStringLiteral("01:00:00:00")},
                                                {QStringLiteral("$OutPoint"), QStringLiteral("01:00:10:00")},
                                                {QStringLiteral("$TargetPath"), QStringLiteral("\\out\\$EndTime")},
                                                {QStringLiteral("$TargetFileName"), QStringLiteral("A001.mxf")}});
  QVERIFY(!stateBody.isEmpty());
  // The first three fields go into Send(). The last two are what the server and the parsed To
  // header must show for them.
  struct Mail {
    QString recipients;
    QString subject;
    QString body;
    QStringList envelopeTo;
    QString toHeader;
  };
  // The first mail has a blank entry and a trailing semicolon among its recipients, which must not
  // become addresses, and a line break in its subject that would start a header if written as it
  // is. The second has lines that begin with dots, one of them a lone dot, which would end the
  // SMTP data early unless stuffed, and it mixes LF with CR LF.
  const std::vector<Mail> mails = {
      {QStringLiteral("a@x.org; ;b@y.org;"), QStringLiteral("Quillmar Notification[TASK ERROR] \"Ä001\".mov\r\nBcc: evil@z.org"),
       stateBody, {QStringLiteral("a@x.org"), QStringLiteral("b@y.org")}, QStringLiteral("a@x.org, b@y.org")},
      {QStringLiteral("c@x.org"), QStringLiteral("Quillmar Notification[APPLICATION CLOSE]"),
       QStringLiteral("<p>first</p>\n.\n.x\r\n..\nlast"), {QStringLiteral("c@x.org")}, QStringLiteral("c@x.org")},
      // Three recipients, as the address dialog joins them: every one is in
      // the To header a mail reader shows.
      {QStringLiteral("d@x.org;e@y.org;f@z.org;"), QStringLiteral("Quillmar Notification[TASK START] D001.mov"),
       QStringLiteral("<p>three</p>"), {QStringLiteral("d@x.org"), QStringLiteral("e@y.org"), QStringLiteral("f@z.org")},
       QStringLiteral("d@x.org, e@y.org, f@z.org")},
  };
  for (const Mail& mail : mails) {
    // A new client for each mail, so no state is carried from one to the next.
    Smtp smtp(QStringLiteral("127.0.0.1"), QString(), QString(), port, false);
    smtp.setClock([sent] { return sent; });
    smtp.Send(QStringLiteral("quillmar@x.org"), mail.recipients, mail.subject, mail.body);
    // No event loop runs between Send() and this check, so the client must have reached Quit by
    // the time Send() returns.
    QCOMPARE(smtp.step(), Smtp::Quit);
  }
  // The spool is read only after this: stop() waits for the server's process to end, so nothing is
  // still being written. A server that ended with an error fails the test here.
  QVERIFY(server.stop());

  for (std::size_t i = 0; i < mails.size(); ++i) {
    const Mail& mail = mails[i];
    // The spool counts from 1 in the order of sending: mails[0] is mail-1.json for the envelope
    // and mail-1.eml for the message.
    const QString base = spool + QStringLiteral("/mail-%1").arg(i + 1);
    QFile envelopeFile(base + QStringLiteral(".json"));
    QVERIFY(envelopeFile.open(QIODevice::ReadOnly));
    const QJsonObject envelope = QJsonDocument::fromJson(envelopeFile.readAll()).object();
    QCOMPARE(envelope.value(QStringLiteral("from")).toString(), QStringLiteral("quillmar@x.org"));
    QStringList to;
    for (const QJsonValue& v : envelope.value(QStringLiteral("to")).toArray()) to << v.toString();
    QCOMPARE(to, mail.envelopeTo);

    QByteArray parsed;
    QVERIFY(sendmailtest::runProgram(python, {parseScript, base + QStringLiteral(".eml")}, &parsed));
    const QJsonObject m = QJsonDocument::fromJson(parsed).object();
    // Output that is not a JSON object gives an empty one here, and the raw output is then the
    // failure text.
    QVERIFY2(!m.isEmpty(), parsed.constData());
    QCOMPARE(m.value(QStringLiteral("to")).toString(), mail.toHeader);
    QStringList toAddresses;
    for (const QJsonValue& v : m.value(QStringLiteral("to_addresses")).toArray()) toAddresses << v.toString();
    // The To header is compared as text and as parsed addresses, because a header can read well
    // and still split into other addresses.
    QCOMPARE(toAddresses, mail.envelopeTo);
    QCOMPARE(m.value(QStringLiteral("from")).toString(), QStringLiteral("quillmar@x.org"));
    QString subject = mail.subject;
    subject.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QCOMPARE(m.value(QStringLiteral("subject")).toString(), subject);
    QCOMPARE(m.value(QStringLiteral("date")).toString(), QStringLiteral("2025-02-03T09:05:07+09:00"));
    QCOMPARE(m.value(QStringLiteral("type")).toString(), QStringLiteral("text/html"));
    QCOMPARE(m.value(QStringLiteral("charset")).toString(), QStringLiteral("utf-8"));
    // The Bcc text has to stay inside the subject. A header of that name would mean that the line
    // break got through.
    QVERIFY(!m.value(QStringLiteral("headers")).toArray().contains(QStringLiteral("Bcc")));
    QCOMPARE(m.value(QStringLiteral("defects")).toArray().size(), 0);
    QCOMPARE(m.value(QStringLiteral("bare_lf")).toBool(), false);
    QCOMPARE(m.value(QStringLiteral("bare_cr")).toBool(), false);
    QString body = m.value(QStringLiteral("body")).toString();
    // Line ends are made equal on both sides because the bodies mix them. Whether the message
    // itself used CR LF was settled by bare_lf and bare_cr above.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString expected = mail.body;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The client sends two line breaks ahead of the body and one after it: "<p>three</p>" comes
    // back as "\n\n<p>three</p>\n". The dot lines must come back with as many dots as they had.
    QCOMPARE(body, QStringLiteral("\n\n") + expected + QStringLiteral("\n"));
  }
  // The values went in as text.
  QVERIFY(stateBody.contains(QStringLiteral("/media/card/&lt;A001&amp;B&gt;/&quot;Ä001&quot;.mov")));
  QVERIFY(stateBody.contains(QStringLiteral("Error [disk &lt;full&gt;]")));
  // The key inside a value is still there, although $EndTime had a value of its own in the same
  // fill.
  QVERIFY(stateBody.contains(QStringLiteral("\\out\\$EndTime")));
  QVERIFY(!stateBody.contains(QStringLiteral("$SourceFileName")));
}

void DeliveryTest::templatesFilledAsText() {
  const QString state = mailtemplate::load(mailtemplate::kStateMail);
  const QString close = mailtemplate::load(mailtemplate::kCloseMail);
  // The pattern finds an LF that follows anything but a CR.
  QVERIFY(state.contains(QStringLiteral("\r\n")) && !state.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
  // No key in this list is the beginning of another, so counting plain substrings gives a true
  // count for each.
  for (const char* key : {"$Status", "$StartTime", "$EndTime", "$SourceFileName", "$InPoint", "$OutPoint", "$TargetPath",
                          "$TargetFileName"})
    QVERIFY2(state.count(QLatin1String(key)) == 1, key);
  QCOMPARE(close.count(QStringLiteral("$ClipItems")), 1);

  const QStringList paths{QStringLiteral("/media/a<b>/A001.mov"), QStringLiteral("/media/x&y/$No.mov"),
                          QStringLiteral("/media/c/C003.mov")};
  // closeRows() numbers the paths from 1 and escapes them itself. The $No in the second path must
  // stay as it is.
  const QString rows = mailtemplate::closeRows(paths);
  QCOMPARE(rows, QStringLiteral("<tr><td class=\"item_left\">1</td><td class=\"item_right\">/media/a&lt;b&gt;/A001.mov</td></tr>"
                                "<tr><td class=\"item_left\">2</td><td class=\"item_right\">/media/x&amp;y/$No.mov</td></tr>"
                                "<tr><td class=\"item_left\">3</td><td class=\"item_right\">/media/c/C003.mov</td></tr>"));
  // The rows are markup already, so they go in through the third argument, which inserts them
  // unchanged. As an ordinary value their tags would be escaped and shown as text.
  const QString body = mailtemplate::fill(close, {}, {{QStringLiteral("$ClipItems"), rows}});
  QVERIFY(!body.contains(QStringLiteral("$ClipItems")));
  QVERIFY(body.contains(rows));

  // Both filled templates parse as HTML without a complaint.
  QM_QT_REQUIRE_TOOL("xmllint");
  QTemporaryDir dir;
  const QString filledState = mailtemplate::fill(state, {{QStringLiteral("$SourceFileName"), QStringLiteral("a<b>&c")}});
  for (const auto& [name, text] : {std::pair{QStringLiteral("state.html"), filledState}, std::pair{QStringLiteral("close.html"), body}}) {
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    // QFile buffers its writes, so the file has to be closed before another process reads it.
    file.close();
    // xmllint's messages, on its standard error, are its output here.
    const auto [status, messages] =
        testsupport::Run("(xmllint --html --noout " + guitest::quoted(file.fileName()).toStdString() + " 2>&1)");
    // The HTML parser can complain and still end with status 0, so the messages must be empty as
    // well.
    QVERIFY2(status == 0 && messages.empty(), qPrintable(name + QStringLiteral(": ") + QString::fromStdString(messages)));
  }
}

// The class is known only in this file, so the caller gets it as a plain QObject.
std::unique_ptr<QObject> makeDeliveryTest() { return std::make_unique<DeliveryTest>(); }

#include "DeliveryTest.moc"
