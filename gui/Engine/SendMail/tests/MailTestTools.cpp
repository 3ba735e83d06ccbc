/*
 * Supplies the mail tests with a decoder for encoded subjects, a time-limited way to run programs,
 * short-lived certificates and a local SMTP server in a process of its own. The certificate maker
 * and the search for python both rest on runProgram(). LocalSmtpServer::start() writes two scripts
 * into the caller's folder, launches one through a shell and learns the port from a file its
 * output goes to. It has to succeed before the port, spool and parse script mean anything. stop()
 * then ends the server by closing its input and judges its exit status.
 */
#include "MailTestTools.h"

#include "GuiTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <utility>

#include <sys/wait.h>

namespace sendmailtest {

// Works in two passes: the first joins the folded lines of the Subject header, the second decodes
// the base64 words in it. Without such a header the result is empty.
QString decodedSubject(const QByteArray& head) {
  const QList<QByteArray> lines = head.split('\n');
  QByteArray value;
  bool inSubject = false;
  for (QByteArray line : lines) {
    if (line.endsWith('\r')) line.chop(1);
    // A line that starts with white space continues the header before it. The white space is kept
    // here, and the second pass decides whether it counts.
    if (inSubject && (line.startsWith(' ') || line.startsWith('\t'))) {
      value += line;
      continue;
    }
    inSubject = false;
    if (line.startsWith("Subject: ")) {
      value = line.mid(9);
      inSubject = true;
    }
  }
  QByteArray decoded;
  qsizetype at = 0;
  bool lastWasWord = false;
  while (at < value.size()) {
    const qsizetype start = value.indexOf("=?UTF-8?B?", at);
    if (start < 0) {
      decoded += value.mid(at);
      break;
    }
    const QByteArray between = value.mid(at, start - at);
    // White space between two encoded words belongs to the folding, not to the text:
    // "=?UTF-8?B?QQ==?= =?UTF-8?B?Qg==?=" gives "AB", while "A =?UTF-8?B?Qg==?=" gives "A B". The
    // flag can stay set, as every later round starts right after a word.
    if (!(lastWasWord && between.trimmed().isEmpty())) decoded += between;
    const qsizetype end = value.indexOf("?=", start + 10);
    // A word without its end mark is copied as it stands.
    if (end < 0) {
      decoded += value.mid(start);
      break;
    }
    // The 10 is the length of the opening mark. Base64 has no question mark, so the first "?="
    // found is the end.
    decoded += QByteArray::fromBase64(value.mid(start + 10, end - start - 10));
    at = end + 2;
    lastWasWord = true;
  }
  // Converted only once all bytes are joined, so a character split across two words still comes
  // out whole.
  return QString::fromUtf8(decoded);
}

// The timeout command ends a program that hangs after 60 seconds, and its exit code then makes the
// result false. The output is handed over on failure too, and output may be null.
bool runProgram(const QString& program, const QStringList& arguments, QByteArray* output) {
  const auto [code, out] = guitest::runTool(QStringLiteral("timeout"), QStringList{QStringLiteral("60"), program} + arguments);
  if (output != nullptr) *output = out;
  return code == 0;
}

TestCertificates makeTestCertificates(const QString& folder) {
  TestCertificates certs;
  const QString ca = folder + QStringLiteral("/ca");
  const QString server = folder + QStringLiteral("/server");
  const QString self = folder + QStringLiteral("/self");
  QFile ext(folder + QStringLiteral("/server.ext"));
  if (!ext.open(QIODevice::WriteOnly)) {
    certs.error = QStringLiteral("cannot write server.ext");
    return certs;
  }
  ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
  ext.close();
  const QString openssl = QStringLiteral("openssl");
  // The order counts: the third step signs the second's request with the first's key. With -nodes
  // the keys have no passphrase, so openssl never stops to ask for one.
  const QList<QStringList> steps = {
      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
       QStringLiteral("-nodes"), QStringLiteral("-keyout"), ca + QStringLiteral(".key"), QStringLiteral("-out"),
       ca + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
       QStringLiteral("/CN=Quillmar Test Mail CA")},
      {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
       QStringLiteral("-keyout"), server + QStringLiteral(".key"), QStringLiteral("-out"), server + QStringLiteral(".csr"),
       QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
      {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), server + QStringLiteral(".csr"),
       QStringLiteral("-CA"), ca + QStringLiteral(".pem"), QStringLiteral("-CAkey"), ca + QStringLiteral(".key"),
       QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), server + QStringLiteral(".pem"),
       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), folder + QStringLiteral("/server.ext")},
      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
       QStringLiteral("-nodes"), QStringLiteral("-keyout"), self + QStringLiteral(".key"), QStringLiteral("-out"),
       self + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
       QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
       QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")},
  };
  for (const QStringList& step : steps) {
    if (!runProgram(openssl, step)) {
      certs.error = QStringLiteral("openssl %1 failed").arg(step.join(QLatin1Char(' ')));
      return certs;
    }
  }
  // The paths are handed out only after every step has succeeded.
  certs.caFile = ca + QStringLiteral(".pem");
  certs.serverCert = server + QStringLiteral(".pem");
  certs.serverKey = server + QStringLiteral(".key");
  certs.selfSignedCert = self + QStringLiteral(".pem");
  certs.selfSignedKey = self + QStringLiteral(".key");
  certs.ok = true;
  return certs;
}

QString pythonWithAiosmtpd() {
  QStringList candidates;
  // Tried first because a distribution's python3-aiosmtpd package serves the system's python, and
  // the one on the PATH may be another.
  if (QFileInfo::exists(QStringLiteral("/usr/bin/python3"))) candidates << QStringLiteral("/usr/bin/python3");
  const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (!onPath.isEmpty()) candidates << onPath;
  for (const QString& python : candidates) {
    if (runProgram(python, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")})) return python;
  }
  return QString();
}

// The folder must exist and error must not be null, as each failure writes to it.
bool LocalSmtpServer::start(const QString& python, const QString& folder, QString* error) {
  const QString serverScript = folder + QStringLiteral("/server.py");
  m_parseScript = folder + QStringLiteral("/parse.py");
  m_spool = folder + QStringLiteral("/spool");
  if (!QDir().mkpath(m_spool)) {
    *error = QStringLiteral("cannot make ") + m_spool;
    return false;
  }
  for (const auto& [path, text] : {std::pair{serverScript, kLocalSmtpServerScript}, std::pair{m_parseScript, kMailParseScript}}) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0) {
      *error = QStringLiteral("cannot write ") + path;
      return false;
    }
  }
  // A pipe opened for writing reaches only the server's input, so its output has to come back
  // through files.
  const QString printed = folder + QStringLiteral("/server.out");
  const QString errors = folder + QStringLiteral("/server.err");
  const QString command = guitest::quoted(python) + QLatin1Char(' ') + guitest::quoted(serverScript) + QLatin1Char(' ') +
                          guitest::quoted(m_spool) + QStringLiteral(" > ") + guitest::quoted(printed) +
                          QStringLiteral(" 2> ") + guitest::quoted(errors);
  m_input.reset(::popen(command.toLocal8Bit().constData(), "w"));
  if (!m_input) {
    *error = QStringLiteral("the SMTP server could not be started");
    return false;
  }
  // Its first line, the port, once the server listens.
  const auto readFile = [](const QString& path) {
    // The file may not exist yet while the shell starts; that reads as empty and the loop goes on.
    // The loop waits for the line end, so a half-written port is not taken for a whole one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  QElapsedTimer waited;
  waited.start();
  QByteArray out;
  while (!(out = readFile(printed)).contains('\n') && waited.elapsed() < 20000) QThread::msleep(20);
  // If no line came within 20 seconds, left(-1) is empty and toInt() gives 0, which is reported
  // together with the server's error output.
  m_port = out.left(out.indexOf('\n')).trimmed().toInt();
  if (m_port <= 0) {
    *error = QStringLiteral("the SMTP server printed no port: ") + QString::fromLocal8Bit(readFile(errors));
    return false;
  }
  return true;
}

bool LocalSmtpServer::stop() {
  if (!m_input) return false;
  // release() gives up the pointer so that the stream is not closed twice, and a second stop()
  // returns false. pclose() waits for the process, so the server has to exit when its input ends.
  const int status = ::pclose(m_input.release());
  // -1 means that pclose() itself failed, and the exit status has a meaning only for a process
  // that ended normally.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace sendmailtest
