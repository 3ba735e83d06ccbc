/*
 * Composes one HTML mail and carries it to an SMTP server in a blocking dialogue. Send builds the
 * wire text in m_message first, then connects and waits for the greeting. From there the object's
 * own signals drive the work: ConnectorSuccess runs ReadLiner, which checks the greeting, and
 * SendLine runs PutSendLine, which performs the step held in m_step and emits SendLine again for
 * the next one. On the object's own thread each emit is a direct, nested call, so Send returns
 * only after the dialogue has stopped. A step that fails returns without emitting, and m_step then
 * still names it.
 */
#include "Engine/SendMail/smtp.h"

#include "capplog.h"

#include <QDeadlineTimer>
#include <QSslSocket>
#include <QTcpSocket>

#include <atomic>

namespace {

constexpr const char* kSmtpSource = "Engine\\SendMail\\smtp";
constexpr const char* kFunction = "Smtp::Send";

// Shared by all Smtp objects; 0 means no override. Send reads it once at its start, so a change
// does not touch a dialogue under way.
std::atomic<int> g_testTimeoutMs{0};

// Fixed English names, because the mail date format does not follow the user's locale. Both tables
// start at 0 while QDate counts days (Monday first) and months from 1, hence the "- 1" at their
// use.
const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A header value on one line: CR and LF become blanks.
QString oneLine(QString value) {
  value.replace(QLatin1Char('\r'), QLatin1Char(' '));
  value.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return value;
}

// Decides whether a subject can stand in the header as it is. Tab passes; other control characters
// and anything above "~" call for encoded words.
bool isAscii(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() > 0x7E || (c.unicode() < 0x20 && c != QLatin1Char('\t'))) return false;
  }
  return true;
}

// RFC 2047 encoded words ("=?UTF-8?B?...?=", at most 75 characters each,
// never splitting a character), separated by a folding line end.
QByteArray encodedWords(const QString& text) {
  // 45 bytes give 60 Base64 characters; with the 10 of "=?UTF-8?B?" and the 2 of "?=" a word has
  // 72, within the limit of 75. Being a multiple of 3, 45 also needs no "=" filling in a full
  // word.
  constexpr qsizetype kMaxBytes = 45;  // 60 Base64 characters
  QList<QByteArray> words;
  QByteArray chunk;
  const QList<uint> codePoints = text.toUcs4();
  for (uint cp : codePoints) {
    const char32_t character = cp;
    const QByteArray bytes = QString::fromUcs4(&character, 1).toUtf8();
    // The chunk is closed before a character that would not fit whole. With 44 bytes gathered, a
    // 3-byte character would make 47, so it starts the next word.
    if (chunk.size() + bytes.size() > kMaxBytes) {
      words.append(chunk);
      chunk.clear();
    }
    chunk += bytes;
  }
  if (!chunk.isEmpty()) words.append(chunk);
  QByteArray out;
  for (qsizetype i = 0; i < words.size(); ++i) {
    // The bare LF is turned into CR LF by buildMessage; the blank after it marks the line as a
    // continuation of the same header.
    if (i > 0) out += "\n ";
    out += "=?UTF-8?B?" + words[i].toBase64() + "?=";
  }
  return out;
}

}  // namespace

Smtp::Smtp(const QString& server, const QString& user, const QString& password, int port, bool useTls)
    : QObject(nullptr), m_server(server), m_user(user), m_password(password), m_port(port), m_useTls(useTls) {}

Smtp::~Smtp() = default;  // the sockets are children

void Smtp::setTimeoutForTests(int ms) { g_testTimeoutMs.store(ms > 0 ? ms : 0); }

// Works out the zone from the clock readings of the same moment here and in UTC. At 08:00 on the
// 3rd with UTC 23:00 on the 2nd, d is 8 - 23 = -15 and local is later, so h = 9 and the zone is
// "+0900". At 22:00 on the 2nd with UTC 03:00 on the 3rd, d is 19 and local is not later, so 19 -
// 24 = -5 gives "-0500". Equal clocks take the second branch and give "-0000".
QString Smtp::buildDateHeader(const QDateTime& now) {
  const QDate localDate = now.date();
  const QTime localTime = now.time();
  const QDateTime utc = now.toUTC();
  const QDate utcDate = utc.date();
  const QTime utcTime = utc.time();
  const int d = localTime.hour() - utcTime.hour();
  const bool later = localDate > utcDate || (localDate == utcDate && localTime > utcTime);
  int h = 0;
  if (later) {
    h = d < 0 ? d + 24 : d;
  } else {
    h = d <= 0 ? d : d - 24;
    h = -h;
  }
  const QString zone = QString::fromLatin1(later ? " +" : " -") + QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')) +
                       QStringLiteral("00");
  return QStringLiteral("Date: %1, %2 %3 %4 %5%6")
      .arg(QLatin1String(kDays[localDate.dayOfWeek() - 1]))
      .arg(localDate.day())
      .arg(QLatin1String(kMonths[localDate.month() - 1]))
      .arg(localDate.year(), 4, 10, QLatin1Char('0'))
      .arg(localTime.toString(QStringLiteral("hh:mm:ss")), zone);
}

void Smtp::buildMessage(const QString& subject, const QString& body) {
  // Read once, so the whole message carries a single moment.
  const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
  const QString cleanSubject = oneLine(subject);
  QByteArray text;
  text += buildDateHeader(now).toUtf8() + '\n';
  text += "User-Agent: Mozilla Thunderbird 1.0.6 (Macintosh/20050716)\n";
  text += "X-Accept-Language: en-us, en\n";
  text += "MIME-Version: 1.0\n";
  // The addresses the dialogue sends RCPT TO for, as one address list
  // (RFC 5322 3.4: separated by commas); mail readers stop at a ";".
  QStringList addresses;
  for (const QString& entry : m_recipients) {
    // The same trimming and blank test as in the RCPT TO loop of PutSendLine; the two must stay
    // alike for the To header to name exactly the addresses sent to the server.
    const QString address = oneLine(entry.trimmed());
    if (!address.isEmpty()) addresses.append(address);
  }
  text += "To: " + addresses.join(QStringLiteral(", ")).toUtf8() + '\n';
  text += "From:" + oneLine(m_sender).toUtf8() + '\n';
  text += "Subject: " + (isAscii(cleanSubject) ? cleanSubject.toUtf8() : encodedWords(cleanSubject)) + '\n';
  text += "Content-Type: text/html; charset=UTF-8;\n";
  text += "Content-transfer-encoding: 7BIT\n";
  // The first of these line ends makes the empty line that closes the headers; the other two are
  // blank lines at the start of the body. A header added below this point would become body text.
  text += "\n\n\n";
  text += body.toUtf8();

  // CR LF line ends, and a second "." before every line that begins with
  // one (RFC 5321 4.5.2).
  text.replace("\r\n", "\n");
  // CR LF was reduced to LF just before, so that a body already using CR LF does not end up with a
  // doubled CR when the lines are joined again.
  const QList<QByteArray> lines = text.split('\n');
  QByteArray out;
  out.reserve(text.size() + text.size() / 16);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    // A body line "." goes out as ".."; the receiving server takes the extra one off. Left single,
    // it would end the message there and the rest would be read as commands.
    if (lines[i].startsWith('.')) out += '.';
    out += lines[i];
  }
  m_message = out;
}

// Meant for one call per object: the signal connections are made in here, so a second call would
// add them again and each signal would run its slot twice.
void Smtp::Send(const QString& sender, const QString& recipientText, const QString& subject, const QString& body) {
  m_sender = sender;
  m_recipientText = recipientText;
  m_reply.clear();
  const int testTimeout = g_testTimeoutMs.load();
  m_timeoutMs = testTimeout > 0 ? testTimeout : kTimeoutMs;
  m_step = Idle;
  m_connected = false;
  m_recipients = recipientText.split(QLatin1Char(';'));
  // Needs m_sender and m_recipients, so it comes after both are set. It also runs before any
  // connection, so message() is filled even when the server cannot be reached.
  buildMessage(subject, body);

  // Kept as a named variable so that the pointers handed to the log calls below stay valid.
  const QByteArray serverText = m_server.toUtf8();
  const QString host = m_server.isEmpty() ? QStringLiteral("localhost") : m_server;
  CAppLog::write(CAppLog::LOG_INFO, kSmtpSource, __LINE__, kFunction, "[SMTP] Connecting to %s",
                 serverText.constData());
  // A port outside 1-65535 would be cut to 16 bits and reach another
  // service: it is not connected to.
  const bool portValid = m_port >= 1 && m_port <= 65535;
  if (m_useTls) {
    m_tlsSocket = new QSslSocket(this);
    CAppLog::write(CAppLog::LOG_INFO, kSmtpSource, __LINE__, kFunction, "[SMTPs] Connecting to %s",
                   serverText.constData());
    CAppLog::write(CAppLog::LOG_INFO, kSmtpSource, __LINE__, kFunction, "[SMTPs] SSL build ver : %s",
                   QSslSocket::sslLibraryBuildVersionString().toUtf8().constData());
    CAppLog::write(CAppLog::LOG_INFO, kSmtpSource, __LINE__, kFunction, "[SMTPs] SSL lib ver : %s",
                   QSslSocket::sslLibraryVersionString().toUtf8().constData());
    connect(this, &Smtp::ConnectorSuccess, this, &Smtp::ReadLiner);
    connect(this, &Smtp::SendLine, this, &Smtp::PutSendLine);
    if (portValid) {
      m_tlsSocket->connectToHostEncrypted(host, static_cast<quint16>(m_port), QIODevice::ReadWrite,
                                          QAbstractSocket::AnyIPProtocol);
    }
    // Waits for the finished TLS handshake, not just for the TCP connection; a rejected server
    // certificate also ends up here as false.
    if (!portValid || !m_tlsSocket->waitForEncrypted(m_timeoutMs)) {
      CAppLog::write(CAppLog::LOG_ERROR, kSmtpSource, __LINE__, kFunction, "[SMTPs] Not connected to %s.",
                     serverText.constData());
      emit ErrorCloseAll();
      return;
    }
    CAppLog::write(CAppLog::LOG_INFO, kSmtpSource, __LINE__, kFunction, "[SMTPs] Conneced.");
  } else {
    m_tcpSocket = new QTcpSocket(this);
    connect(this, &Smtp::ConnectorSuccess, this, &Smtp::ReadLiner);
    connect(this, &Smtp::SendLine, this, &Smtp::PutSendLine);
    if (portValid) {
      m_tcpSocket->connectToHost(host, static_cast<quint16>(m_port), QIODevice::ReadWrite,
                                 QAbstractSocket::AnyIPProtocol);
    }
    if (!portValid || !m_tcpSocket->waitForConnected(m_timeoutMs)) {
      CAppLog::write(CAppLog::LOG_ERROR, kSmtpSource, __LINE__, kFunction, "[SMTP] Not connected to %s.",
                     serverText.constData());
      emit ErrorCloseAll();
      return;
    }
    CAppLog::write(CAppLog::LOG_INFO, kSmtpSource, __LINE__, kFunction, "[SMTP] Conneced.");
  }
  QAbstractSocket* socket = activeSocket();
  // The greeting may already have arrived during the connection wait. waitForReadyRead waits for
  // new data only, so without the first test it could sit out the whole timeout. A silent server
  // leaves m_step at Idle and m_connected false.
  if (socket->bytesAvailable() > 0 || socket->waitForReadyRead(m_timeoutMs)) {
    m_connected = true;
    emit ConnectorSuccess();
  }
}

QAbstractSocket* Smtp::activeSocket() const {
  if (m_useTls) return m_tlsSocket;
  return m_tcpSocket;
}

void Smtp::ReadLiner() {
  // m_connected is set just before the signal that leads here.
  if (!m_connected) return;
  const QString reply = readReply();
  // The newest line comes first.
  const QString last = reply.section(QLatin1Char('\n'), 0, 0);
  if (last.isEmpty()) {
    emit ErrorCloseAll();
    return;
  }
  m_greetingLine = last;
  m_greetingCode = last.left(3);
  // Only "220" starts the dialogue. With any other greeting, such as "554", m_step stays at Idle
  // and no command is sent.
  if (m_greetingCode == QLatin1String("220")) {
    m_reply.clear();
    m_step = Ehlo;
    emit SendLine();
  }
}

// Collects lines until one without "-" after its code. "250-A" followed by "250 B" comes back as
// "250 B", LF, "250-A", LF, so the first line of the result is the one that closed the reply.
QString Smtp::readReply() {
  QAbstractSocket* socket = activeSocket();
  if (socket == nullptr) return QString();
  // One deadline for the entire reply: a server sending line after line cannot stretch the wait,
  // because each pass gets only the time left.
  QDeadlineTimer deadline(m_timeoutMs);
  QStringList lines;
  for (;;) {
    while (socket->canReadLine()) {
      QByteArray raw = socket->readLine();
      while (raw.endsWith('\n') || raw.endsWith('\r')) raw.chop(1);
      const QString line = QString::fromUtf8(raw);
      lines.prepend(line);
      // RFC 5321 4.2.1: every line but the last has "-" after the code.
      if (line.size() < 4 || line.at(3) != QLatin1Char('-')) {
        QString reply;
        for (const QString& l : lines) reply += l + QLatin1Char('\n');
        return reply;
      }
    }
    const qint64 left = deadline.remainingTime();
    // On timeout or a closed connection the lines gathered so far are dropped, so callers see
    // either a complete reply or an empty string.
    if (left <= 0 || !socket->waitForReadyRead(static_cast<int>(left))) return QString();
  }
}

QString Smtp::sendCommand(const QString& command) { return sendCommand(command.toUtf8()); }

// Adds the line end, sends the bytes and returns the server's reply. QUIT is the exception: its
// reply is not read, and the socket is gone afterwards.
QString Smtp::sendCommand(const QByteArray& command) {
  if (!m_connected) {
    emit ErrorCloseAll();
    return QString();
  }
  QAbstractSocket* socket = activeSocket();
  socket->write(command + "\r\n");
  socket->flush();
  if (command == "QUIT") {
    // The socket is deleted next, so the command has to leave the write buffer first.
    if (socket->bytesToWrite() > 0) socket->waitForBytesWritten(m_timeoutMs);
    releaseSocket();
    m_connected = false;
    emit SuccessQuit();
    return QString();
  }
  return readReply();
}

// Both pointers are cleared because activeSocket would otherwise hand out the deleted object; with
// them null, a second call does nothing.
void Smtp::releaseSocket() {
  QAbstractSocket* socket = activeSocket();
  if (socket == nullptr) return;
  socket->disconnectFromHost();
  delete socket;
  m_tcpSocket = nullptr;
  m_tlsSocket = nullptr;
}

// Performs one step and, on success, sets the next one and emits SendLine, which enters this
// method again. With a login that makes eight nested calls, from Ehlo to Quit.
void Smtp::PutSendLine() {
  switch (m_step) {
    case Ehlo:
      m_reply = sendCommand(QStringLiteral("ehlo localhost"));
      if (!m_reply.contains(QLatin1String("250"))) return;
      // An empty user name skips the three login steps.
      m_step = m_user.isEmpty() ? MailFrom : AuthLogin;
      break;
    case AuthLogin:
      m_reply = sendCommand(QStringLiteral("AUTH LOGIN"));
      if (m_reply.isEmpty()) return;
      m_step = UserName;
      break;
    case UserName:
      m_reply = sendCommand(m_user.toUtf8().toBase64());
      if (m_reply.isEmpty()) return;
      m_step = Password;
      break;
    case Password:
      m_reply = sendCommand(m_password.toUtf8().toBase64());
      // 235 is the server's code for an accepted login.
      if (m_reply.isEmpty() || !m_reply.contains(QLatin1String("235"))) return;
      m_step = MailFrom;
      break;
    case MailFrom:
      m_reply = sendCommand(QStringLiteral("MAIL FROM: <%1>").arg(oneLine(m_sender)));
      if (m_reply.isEmpty()) return;
      m_step = RecipientsData;
      break;
    case RecipientsData: {
      QString last;
      for (const QString& entry : m_recipients) {
        const QString address = oneLine(entry.trimmed());
        if (address.isEmpty()) continue;
        last = sendCommand(QStringLiteral("RCPT TO: <%1>").arg(address));
      }
      // Stays empty when no entry holds an address, and also when the last RCPT TO got no reply;
      // DATA is not sent then.
      if (last.isEmpty()) return;
      m_reply = sendCommand(QStringLiteral("DATA"));
      // No reply within the wait ends the dialogue like a refusal.
      if (m_reply.isEmpty() || m_reply.contains(QLatin1String("not"), Qt::CaseInsensitive)) return;
      m_step = MessageText;
      break;
    }
    case MessageText:
      // With the line end added by sendCommand this closes the message with CR LF "." CR LF. The
      // dot is appended after buildMessage did its doubling, so it stays single.
      m_reply = sendCommand(m_message + "\r\n.");
      if (m_reply.isEmpty() || !m_reply.contains(QLatin1String("ok"), Qt::CaseInsensitive)) return;
      m_step = Quit;
      break;
    case Quit:
      // Returns without another SendLine, so a finished dialogue leaves m_step at Quit and
      // m_connected false.
      sendCommand(QStringLiteral("QUIT"));
      return;
    case Idle:
      return;
  }
  emit SendLine();
}
