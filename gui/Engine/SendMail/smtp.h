// The notification mail client: one Smtp per mail. Send connects (plain TCP,
// or TLS from the first byte with the socket's default certificate checks),
// logs in with AUTH LOGIN when a user is set, hands over one HTML message to
// every recipient and says goodbye, all inside the one call: each wait is a
// blocking socket wait of at most 5000 ms, so no event loop is needed. The
// caller learns nothing; failures end the dialogue and leave log entries
// where a connection could not be made.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractSocket;
class QSslSocket;
class QTcpSocket;

class Smtp : public QObject {
  Q_OBJECT

 public:
  enum SmtpStep : int {
    Idle = 0,
    Ehlo = 1,
    AuthLogin = 2,
    UserName = 3,
    Password = 4,
    MailFrom = 5,
    RecipientsData = 6,
    MessageText = 7,
    Quit = 8,
  };

  static constexpr int kTimeoutMs = 5000;

  Smtp(const QString& server, const QString& user, const QString& password, int port, bool useTls);
  ~Smtp() override;
  Smtp(const Smtp&) = delete;
  Smtp& operator=(const Smtp&) = delete;

  // Builds the message, connects and runs the whole dialogue. The
  // recipient text holds addresses separated by ";"; blank ones are
  // skipped, and the To header lists the others separated by ", ".
  void Send(const QString& sender, const QString& recipientText, const QString& subject, const QString& body);

  // "Date: Mon, 3 Feb 2025 09:05:07 +0900" for a moment carrying its own
  // offset from UTC (the local one by default).
  static QString buildDateHeader(const QDateTime& now);
  // The clock Send reads (the local time by default).
  void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
  // Tests only: every wait takes this many ms instead of 5000 (0 restores it).
  static void setTimeoutForTests(int ms);

  // What the last Send built and where its dialogue stopped.
  const QByteArray& message() const { return m_message; }
  SmtpStep step() const { return m_step; }
  bool isConnected() const { return m_connected; }

 signals:
  void ConnectorSuccess();
  void SendLine();
  void ErrorCloseAll();
  void SuccessQuit();

 private slots:
  void ReadLiner();
  void PutSendLine();

 private:
  QString sendCommand(const QString& command);
  QString sendCommand(const QByteArray& command);
  // One reply, read to its last line (the line without "-" after its code),
  // newest line first, each line followed by LF; empty when no complete
  // line came within the wait.
  QString readReply();
  QAbstractSocket* activeSocket() const;
  void releaseSocket();
  void buildMessage(const QString& subject, const QString& body);

  QString m_server;
  QString m_user;
  QString m_password;
  int m_port = 0;
  bool m_useTls = false;
  QString m_sender;
  QString m_recipientText;
  QStringList m_recipients;
  QByteArray m_message;
  QTcpSocket* m_tcpSocket = nullptr;  // child of the client
  QSslSocket* m_tlsSocket = nullptr;  // child of the client
  int m_timeoutMs = kTimeoutMs;
  QString m_reply;
  QString m_greetingLine;
  QString m_greetingCode;
  SmtpStep m_step = Idle;
  bool m_connected = false;
  std::function<QDateTime()> m_clock;
};
