// The SMTP client against a scripted server on 127.0.0.1: the dialogue and
// its reply tests, a reply arriving in chunks, the message's lines, Date,
// CR LF and dot-stuffing, header values with line ends or non-ASCII text,
// TLS with a test CA and with an untrusted certificate, and the ways a
// connection is not made.
#include "SendMailTests.h"

#include "Engine/SendMail/smtp.h"
#include "LogCapture.h"
#include "MailTestTools.h"
#include "ScriptedSmtpServer.h"

#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTimeZone>

#include <memory>
#include <thread>

using sendmailtest::Replies;
using sendmailtest::ScriptedSmtpServer;

namespace {

QStringList toQt(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list.append(QString::fromStdString(line));
  return list;
}

// What one session left behind: commands and data as the server recorded them, signal counts and
// last step as the client had them.
struct SmtpRun {
  QStringList commands;
  std::vector<std::string> data;
  int quits = 0;
  int errors = 0;
  Smtp::SmtpStep step = Smtp::Idle;
};

// One Send to a scripted server; the client is destroyed before the
// server's records are read (a dialogue that stopped leaves it connected).
SmtpRun runSmtp(ScriptedSmtpServer::Options options, const QString& user, const QString& password,
                const QString& recipients = QStringLiteral("a@x.com; ;b@y.org;"),
                const QString& subject = QStringLiteral("Quillmar Notification[TASK START] A001.mov"),
                const QString& body = QStringLiteral("<html>body</html>")) {
  ScriptedSmtpServer server(std::move(options));
  SmtpRun run;
  {
    // The spies are declared after the client and so go before it. The counts are read straight
    // after Send, without an event loop, so they hold just the signals emitted while Send ran.
    auto smtp = std::make_unique<Smtp>(QStringLiteral("127.0.0.1"), user, password, server.port(), false);
    QSignalSpy quit(smtp.get(), &Smtp::SuccessQuit);
    QSignalSpy error(smtp.get(), &Smtp::ErrorCloseAll);
    smtp->Send(QStringLiteral("s@x.org"), recipients, subject, body);
    run.quits = static_cast<int>(quit.count());
    run.errors = static_cast<int>(error.count());
    run.step = smtp->step();
  }
  // The client is gone by now, so the server sees the connection close and join returns even when
  // the dialogue stopped without QUIT.
  server.join();
  run.commands = toQt(server.commands());
  run.data = server.dataBlocks();
  return run;
}

}  // namespace

class SmtpThreadedTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  // The timeout is a static setting of Smtp, so the 300 ms that connectionsNotMade sets would
  // otherwise stay in force for clients made later.
  void tearDown() override { Smtp::setTimeoutForTests(0); }

 private slots:
  void dialogueFollowsTheReplies();
  void replyInThreeChunksIsReadWhole();
  void messageLinesDateAndStuffing();
  void dateHeaderZones_data();
  void dateHeaderZones();
  void headerValuesStayOnTheirLine();
  void tlsWithTrustedAndUntrustedCertificates();
  void connectionsNotMade();
};

void SmtpThreadedTest::dialogueFollowsTheReplies() {
  // The login lines are the Base64 of the UTF-8 bytes. The umlaut in the password would show a
  // client that encoded it as Latin-1.
  const QString userB64 = QString::fromLatin1(QByteArray("mailer").toBase64());
  const QString passB64 = QString::fromLatin1(QByteArray("pässwort").toBase64());
  const QStringList envelope{QStringLiteral("MAIL FROM: <s@x.org>"), QStringLiteral("RCPT TO: <a@x.com>"),
                             QStringLiteral("RCPT TO: <b@y.org>"), QStringLiteral("DATA")};
  // One dialogue: changes replaces single entries of the usual replies, commands is the exact list
  // the server must have recorded, delivered expects one data block, and quit expects one
  // SuccessQuit.
  struct Case {
    const char* name;
    QString user;
    Replies changes;
    std::vector<std::string> greeting;
    QStringList commands;
    bool delivered;
    bool quit;
  };
  const std::vector<std::string> usualGreeting{"220 test.local ESMTP ready\r\n"};
  // delivered and quit part ways in one row: after "250 Accepted" the data has arrived, but the
  // client neither sends QUIT nor signals success, while "250 OK" and the usual "250 2.0.0 Ok:
  // queued" lead to both. In the AUTH row the 504 and the 500 are passed over and only the 535 to
  // the password stops the client, so no MAIL line follows.
  const std::vector<Case> cases = {
      {"empty user skips AUTH", QString(), {}, usualGreeting,
       QStringList{QStringLiteral("ehlo localhost")} + envelope + QStringList{QStringLiteral("QUIT")}, true, true},
      {"login", QStringLiteral("mailer"), {}, usualGreeting,
       QStringList{QStringLiteral("ehlo localhost"), QStringLiteral("AUTH LOGIN"), userB64, passB64} + envelope +
           QStringList{QStringLiteral("QUIT")},
       true, true},
      {"any AUTH reply goes on; the password needs 235", QStringLiteral("mailer"),
       {{"AUTH", {"504 unknown\r\n"}}, {"<login 1>", {"500 what\r\n"}}, {"<login 2>", {"535 5.7.8 failed\r\n"}}},
       usualGreeting,
       QStringList{QStringLiteral("ehlo localhost"), QStringLiteral("AUTH LOGIN"), userB64, passB64}, false, false},
      {"502 to EHLO ends", QStringLiteral("mailer"), {{"EHLO", {"502 5.5.1 not implemented\r\n"}}}, usualGreeting,
       QStringList{QStringLiteral("ehlo localhost")}, false, false},
      {"Not to DATA ends", QString(), {{"DATA", {"554 Not now\r\n"}}}, usualGreeting,
       QStringList{QStringLiteral("ehlo localhost")} + envelope, false, false},
      {"250 OK leads to QUIT", QString(), {{"<end of data>", {"250 OK\r\n"}}}, usualGreeting,
       QStringList{QStringLiteral("ehlo localhost")} + envelope + QStringList{QStringLiteral("QUIT")}, true, true},
      {"250 Accepted does not", QString(), {{"<end of data>", {"250 Accepted\r\n"}}}, usualGreeting,
       QStringList{QStringLiteral("ehlo localhost")} + envelope, true, false},
      {"greeting other than 220", QString(), {}, {"554 go away\r\n"}, QStringList{}, false, false},
  };
  for (const Case& c : cases) {
    ScriptedSmtpServer::Options options;
    // Options starts with usualReplies, so commands a row does not name keep their normal answer.
    for (const auto& [key, chunks] : c.changes) options.replies[key] = chunks;
    options.greeting = c.greeting;
    const SmtpRun run = runSmtp(options, c.user, QStringLiteral("pässwort"));
    QVERIFY2(run.commands == c.commands,
             qPrintable(QStringLiteral("%1: got [%2]").arg(QLatin1String(c.name), run.commands.join(QLatin1String(" | ")))));
    QVERIFY2(run.data.size() == (c.delivered ? 1u : 0u), c.name);
    QVERIFY2(run.quits == (c.quit ? 1 : 0), c.name);
    // A refusal by the server is not a failed connection: ErrorCloseAll must stay silent in the
    // rows that stop early, too.
    QVERIFY2(run.errors == 0, c.name);
    if (c.quit) QVERIFY2(run.step == Smtp::Quit, c.name);
  }
}

void SmtpThreadedTest::replyInThreeChunksIsReadWhole() {
  // The EHLO reply comes in three writes; read as three replies, AUTH LOGIN
  // and the login lines would take its tail and the password's "235" would
  // never be seen.
  ScriptedSmtpServer::Options options;
  // The first break falls inside the word PIPELINING, and only the last chunk has the "250"
  // followed by a blank that ends a multi-line reply. The greeting is split as well, between its
  // "220-" and "220 " lines.
  options.replies["EHLO"] = {"250-test.local\r\n250-PIPEL", "INING\r\n250-SIZE 10240000\r\n", "250 AUTH LOGIN\r\n"};
  options.greeting = {"220-test.local first line\r\n", "220 test.local ready\r\n"};
  const SmtpRun run = runSmtp(options, QStringLiteral("mailer"), QStringLiteral("secret"));
  // The nine are ehlo, AUTH LOGIN, user, password, MAIL, two RCPT, DATA and QUIT. A reply read in
  // pieces would shift or cut this list.
  QCOMPARE(run.commands.size(), 9);
  QCOMPARE(run.commands.at(1), QStringLiteral("AUTH LOGIN"));
  QCOMPARE(run.commands.last(), QStringLiteral("QUIT"));
  QCOMPARE(run.data.size(), 1u);
  QCOMPARE(run.quits, 1);
}

void SmtpThreadedTest::messageLinesDateAndStuffing() {
  ScriptedSmtpServer server({});
  auto smtp = std::make_unique<Smtp>(QStringLiteral("127.0.0.1"), QString(), QString(), server.port(), false);
  // A fixed clock in a fixed +0900 zone makes the Date line, and so the whole block, comparable
  // byte for byte.
  smtp->setClock([] { return QDateTime(QDate(2025, 2, 3), QTime(9, 5, 7), QTimeZone(9 * 3600)); });
  smtp->Send(QStringLiteral("s@x.org"), QStringLiteral("a@x.com; ;b@y.org;"), QStringLiteral("Subject text"),
             QStringLiteral("<p>one</p>\n.\n.x\r\nplain\r\n..two\nend"));
  // Closing the client first lets the server's thread end; waiting in join with the client still
  // connected could last until the session's bound.
  smtp.reset();
  server.join();
  const auto data = server.dataBlocks();
  QCOMPARE(data.size(), 1u);
  // The server keeps the stuffing, so the body shows it: "." becomes "..", ".x" becomes "..x" and
  // "..two" becomes "...two". Bare LFs turn into CR LF, the CR LF already after ".x" is not
  // doubled, and "end" gains a line end. Of the three CR LFs after the last header, the first
  // closes the head and the other two are empty body lines.
  const QByteArray expected =
      "Date: Mon, 3 Feb 2025 09:05:07 +0900\r\n"
      "User-Agent: Mozilla Thunderbird 1.0.6 (Macintosh/20050716)\r\n"
      "X-Accept-Language: en-us, en\r\n"
      "MIME-Version: 1.0\r\n"
      "To: a@x.com, b@y.org\r\n"
      "From:s@x.org\r\n"
      "Subject: Subject text\r\n"
      "Content-Type: text/html; charset=UTF-8;\r\n"
      "Content-transfer-encoding: 7BIT\r\n"
      "\r\n\r\n\r\n"
      "<p>one</p>\r\n..\r\n..x\r\nplain\r\n...two\r\nend\r\n";
  QCOMPARE(QByteArray::fromStdString(data.front()), expected);
}

void SmtpThreadedTest::dateHeaderZones_data() {
  QTest::addColumn<QDateTime>("now");
  QTest::addColumn<QString>("line");
  const QDate day(2025, 2, 3);
  const QTime time(9, 5, 7);
  QTest::newRow("+0900") << QDateTime(day, time, QTimeZone(9 * 3600))
                         << QStringLiteral("Date: Mon, 3 Feb 2025 09:05:07 +0900");
  QTest::newRow("-0500") << QDateTime(day, time, QTimeZone(-5 * 3600))
                         << QStringLiteral("Date: Mon, 3 Feb 2025 09:05:07 -0500");
  // UTC is written "-0000", not "+0000".
  QTest::newRow("UTC") << QDateTime(day, time, QTimeZone::utc()) << QStringLiteral("Date: Mon, 3 Feb 2025 09:05:07 -0000");
  // Local and UTC on different days.
  QTest::newRow("+0900 early") << QDateTime(day, QTime(2, 0, 0), QTimeZone(9 * 3600))
                               << QStringLiteral("Date: Mon, 3 Feb 2025 02:00:00 +0900");
  // 22:30 at -0500 is 03:30 UTC on 1 January, so the plain hour difference, 22 - 3 = 19, has to
  // come out as -5, and the date must remain the local one. In the row above, 02:00 is 17:00 UTC
  // of the day before, and 2 - 17 = -15 has to come out as +9.
  QTest::newRow("-0500 late") << QDateTime(QDate(2025, 12, 31), QTime(22, 30, 0), QTimeZone(-5 * 3600))
                              << QStringLiteral("Date: Wed, 31 Dec 2025 22:30:00 -0500");
  // A zone with minutes: the difference of the clock hours.
  QTest::newRow("+0530 at :05") << QDateTime(day, time, QTimeZone(5 * 3600 + 1800))
                                << QStringLiteral("Date: Mon, 3 Feb 2025 09:05:07 +0600");
  // 09:45 is 04:15 UTC, and 9 - 4 gives +0500. In the row above, 09:05 is 03:35 UTC, and 9 - 3
  // gives +0600.
  QTest::newRow("+0530 at :45") << QDateTime(day, QTime(9, 45, 0), QTimeZone(5 * 3600 + 1800))
                                << QStringLiteral("Date: Mon, 3 Feb 2025 09:45:00 +0500");
}

void SmtpThreadedTest::dateHeaderZones() {
  QFETCH(QDateTime, now);
  QFETCH(QString, line);
  // buildDateHeader is static and takes the time as an argument, so these rows need neither a
  // server nor a clock. The line it returns has no CR LF.
  QCOMPARE(Smtp::buildDateHeader(now), line);
}

void SmtpThreadedTest::headerValuesStayOnTheirLine() {
  struct Case {
    QString subject;
    QString recipients;
  };
  // In UTF-8 this is 12 + 120 = 132 bytes. A word of 75 characters has 63 left for Base64 after
  // its 12 of framing, which is 60 usable ones or 45 bytes, so the subject needs at least three
  // words.
  const QString longName = QStringLiteral("Überlänge ") + QString(40, QChar(0x97F3));  // 40 three-byte characters
  // The first row tries to start new header lines through both the subject and the recipients. The
  // last is pure ASCII that merely looks like an encoded word and must go out unencoded.
  const std::vector<Case> cases = {
      {QStringLiteral("Clip\r\nBcc: evil@x.org"), QStringLiteral("a@x.com\nCc: evil@x.org")},
      {QStringLiteral("Quillmar Notification[TASK START] Ä001.mov"), QStringLiteral("a@x.com")},
      {longName, QStringLiteral("a@x.com")},
      {QStringLiteral("Plain ASCII ~ subject =?x?="), QStringLiteral("a@x.com")},
  };
  for (const Case& c : cases) {
    ScriptedSmtpServer server({});
    auto smtp = std::make_unique<Smtp>(QStringLiteral("127.0.0.1"), QString(), QString(), server.port(), false);
    smtp->Send(QStringLiteral("s@x.org"), c.recipients, c.subject, QStringLiteral("body"));
    smtp.reset();
    server.join();
    const auto data = server.dataBlocks();
    QCOMPARE(data.size(), 1u);
    const QByteArray block = QByteArray::fromStdString(data.front());
    // The + 2 keeps the CR LF of the last header line. Splitting at LF then leaves an empty last
    // element, which the check for CR below skips.
    const QByteArray head = block.left(block.indexOf("\r\n\r\n") + 2);
    const QList<QByteArray> lines = head.split('\n');
    for (const QByteArray& line : lines) {
      // A line end let through from a value would show here as a header line of its own.
      QVERIFY2(!line.startsWith("Bcc:") && !line.startsWith("Cc:"), line.constData());
      if (!line.isEmpty()) QVERIFY2(line.endsWith('\r'), line.constData());
    }
    QString expectedSubject = c.subject;
    // CR and LF each become a blank, so "Clip\r\nBcc:" is expected back with two blanks between
    // "Clip" and "Bcc:".
    expectedSubject.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString decoded = sendmailtest::decodedSubject(head);
    QCOMPARE(decoded, expectedSubject);
    bool ascii = true;
    for (QChar ch : c.subject) ascii = ascii && ch.unicode() < 0x80;
    // The CR LF in the pattern also proves that an ASCII subject stays whole on one line.
    if (ascii) QVERIFY(head.contains("Subject: " + expectedSubject.toUtf8() + "\r\n"));
    else QVERIFY(head.contains("Subject: =?UTF-8?B?"));
    // Encoded words of at most 75 characters each.
    for (const QByteArray& line : lines) {
      // trimmed takes off the CR and the blank that starts a folded line, so neither is counted in
      // a word's length.
      for (const QByteArray& word : line.trimmed().split(' ')) {
        if (word.startsWith("=?UTF-8?B?")) QVERIFY2(word.size() <= 75, word.constData());
      }
    }
  }
}

void SmtpThreadedTest::tlsWithTrustedAndUntrustedCertificates() {
  QM_QT_REQUIRE_TOOL("openssl");
  if (!QSslSocket::supportsSsl()) QFAIL("Qt has no TLS backend");
  QTemporaryDir dir;
  const sendmailtest::TestCertificates certs = sendmailtest::makeTestCertificates(dir.path());
  QVERIFY2(certs.ok, qPrintable(certs.error));

  // The Smtp constructor is given no CA here, so the test CA goes into Qt's default configuration,
  // which new SSL sockets start from. That setting holds for the whole process and must be put
  // back.
  const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
  QSslConfiguration withCa = saved;
  withCa.addCaCertificates(QSslCertificate::fromPath(certs.caFile));
  QSslConfiguration::setDefaultConfiguration(withCa);
  // A failing QVERIFY or QCOMPARE returns from the function at once; the destructor restores the
  // configuration on that path too.
  struct Restore {
    QSslConfiguration config;
    ~Restore() { QSslConfiguration::setDefaultConfiguration(config); }
  } restore{saved};

  {
    ScriptedSmtpServer::Options options;
    options.tls = ScriptedSmtpServer::Tls{certs.serverCert.toStdString(), certs.serverKey.toStdString()};
    ScriptedSmtpServer server(options);
    auto smtp = std::make_unique<Smtp>(QStringLiteral("127.0.0.1"), QStringLiteral("mailer"), QStringLiteral("pw"),
                                       server.port(), true);
    QSignalSpy quit(smtp.get(), &Smtp::SuccessQuit);
    smtp->Send(QStringLiteral("s@x.org"), QStringLiteral("a@x.com"), QStringLiteral("TLS"), QStringLiteral("body"));
    QCOMPARE(quit.count(), 1);
    smtp.reset();
    server.join();
    QVERIFY(server.tlsEstablished());
    QCOMPARE(server.dataBlocks().size(), 1u);
  }
  {
    ScriptedSmtpServer::Options options;
    // It carries the same names as the certificate above, so the missing trust is what must make
    // the client refuse.
    options.tls = ScriptedSmtpServer::Tls{certs.selfSignedCert.toStdString(), certs.selfSignedKey.toStdString()};
    ScriptedSmtpServer server(options);
    testsupport::LogCapture log(2);
    auto smtp = std::make_unique<Smtp>(QStringLiteral("127.0.0.1"), QString(), QString(), server.port(), true);
    QSignalSpy error(smtp.get(), &Smtp::ErrorCloseAll);
    smtp->Send(QStringLiteral("s@x.org"), QStringLiteral("a@x.com"), QStringLiteral("TLS"), QStringLiteral("body"));
    QCOMPARE(error.count(), 1);
    smtp.reset();
    server.join();
    // The client has to break off during the handshake; with no command recorded, it did not carry
    // on with the dialogue either.
    QVERIFY(!server.tlsEstablished());
    QVERIFY(server.commands().empty());
    QVERIFY(log.Has("<Smtp::Send> [SMTPs] Not connected to 127.0.0.1."));
    QVERIFY(log.Has("[SMTPs] SSL lib ver : "));
  }
}

void SmtpThreadedTest::connectionsNotMade() {
  // Lowers the client's waits, so that the cases below in which the server stays silent end
  // quickly.
  Smtp::setTimeoutForTests(300);
  // A refused port, and ports outside 1-65535 (70000 and the listening
  // port plus 65536 would reach the listening port when cut to 16 bits).
  {
    ScriptedSmtpServer server({});
    const int refused = sendmailtest::unusedPort();
    // Cut to 16 bits, server.port() + 65536 is server.port() again, so a client that shortened the
    // number would reach the live server above; 70000 would become 4464.
    for (const int port : {refused, 0, 70000, server.port() + 65536, -1}) {
      testsupport::LogCapture log(2);
      Smtp smtp(QStringLiteral("127.0.0.1"), QString(), QString(), port, false);
      QSignalSpy error(&smtp, &Smtp::ErrorCloseAll);
      smtp.Send(QStringLiteral("s@x.org"), QStringLiteral("a@x.com"), QStringLiteral("S"), QStringLiteral("B"));
      QVERIFY2(error.count() == 1, qPrintable(QString::number(port)));
      QVERIFY2(log.Has("<Smtp::Send> [SMTP] Not connected to 127.0.0.1."), qPrintable(QString::number(port)));
      QVERIFY2(log.Has("<Smtp::Send> [SMTP] Connecting to 127.0.0.1"), qPrintable(QString::number(port)));
    }
    // The server sets accepted on its own thread, so a connection made by mistake is given time to
    // show before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QVERIFY(!server.accepted());
  }
  // A listener that never speaks: Send returns after the lowered wait,
  // sends nothing and logs no failure.
  {
    ScriptedSmtpServer::Options options;
    options.silent = true;
    ScriptedSmtpServer server(options);
    testsupport::LogCapture log(2);
    auto smtp = std::make_unique<Smtp>(QStringLiteral("127.0.0.1"), QString(), QString(), server.port(), false);
    QSignalSpy error(smtp.get(), &Smtp::ErrorCloseAll);
    smtp->Send(QStringLiteral("s@x.org"), QStringLiteral("a@x.com"), QStringLiteral("S"), QStringLiteral("B"));
    // The TCP connection was made, so this is no connection failure: no ErrorCloseAll, the step is
    // still Idle, and Send has closed the connection by the time it returns.
    QCOMPARE(error.count(), 0);
    QCOMPARE(smtp->step(), Smtp::Idle);
    QVERIFY(!smtp->isConnected());
    // The spelling has to match the client's log text as it stands.
    QVERIFY(log.Has("[SMTP] Conneced."));
    QVERIFY(!log.Has("Not connected"));
    smtp.reset();
    server.join();
    QVERIFY(server.accepted());
    QVERIFY(server.commands().empty());
  }
  // The server answers the greeting, then falls silent: the dialogue stops
  // at EHLO after the lowered wait.
  {
    ScriptedSmtpServer::Options options;
    options.replies.erase("EHLO");
    // An empty list keeps the key known but writes nothing. With no entry at all, the server would
    // take "EHLO" for a login line and answer it with the "<login 1>" reply.
    options.replies["EHLO"] = {};
    const SmtpRun run = runSmtp(options, QString(), QString());
    QCOMPARE(run.commands, QStringList{QStringLiteral("ehlo localhost")});
    // The step names the command whose reply did not come, not the last one that succeeded.
    QCOMPARE(run.step, Smtp::Ehlo);
  }
  // An empty server text is "localhost".
  {
    ScriptedSmtpServer server({});
    auto smtp = std::make_unique<Smtp>(QString(), QString(), QString(), server.port(), false);
    smtp->Send(QStringLiteral("s@x.org"), QStringLiteral("a@x.com"), QStringLiteral("S"), QStringLiteral("B"));
    smtp.reset();
    server.join();
    // No host was given, so a delivered block proves that the client went to this machine.
    QCOMPARE(server.dataBlocks().size(), 1u);
  }
}

// The class is declared only in this file, so other files create it through this maker.
std::unique_ptr<QObject> makeSmtpThreadedTest() { return std::make_unique<SmtpThreadedTest>(); }

#include "SmtpTest.moc"
