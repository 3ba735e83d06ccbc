// An SMTP server for the client's tests: it listens on 127.0.0.1 on a port
// of the system's choosing, serves one connection on a thread of its own
// (plain, or TLS with the given certificate) and answers every line the
// client sends with the replies its responder picks, each reply written in
// the chunks given (a short pause between chunks). It records the commands
// and the data blocks it received.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sendmailtest {

// Replies by the command's first word in capitals ("EHLO", "AUTH", "MAIL",
// "RCPT", "DATA", "QUIT"); "<end of data>" answers the data's end; lines
// that are no command (the Base64 login lines) take "<login 1>", "<login 2>".
// Each entry is the list of chunks written for that reply.
using Replies = std::map<std::string, std::vector<std::string>>;

// A usual server's replies (EHLO with AUTH LOGIN, 334, 235, 250, 354, a
// queued "Ok", 221).
Replies usualReplies();

class ScriptedSmtpServer {
 public:
  struct Tls {
    std::string certificateFile;
    std::string keyFile;
  };
  struct Options {
    Replies replies = usualReplies();
    std::vector<std::string> greeting{"220 test.local ESMTP ready\r\n"};
    std::optional<Tls> tls;
    bool silent = false;  // accept the connection, never write
  };

  explicit ScriptedSmtpServer(Options options);
  ~ScriptedSmtpServer();
  ScriptedSmtpServer(const ScriptedSmtpServer&) = delete;
  ScriptedSmtpServer& operator=(const ScriptedSmtpServer&) = delete;

  int port() const { return m_port; }
  // Waits for the session to end (the client closed, QUIT answered, or the
  // suites' bound, testsupport::kWorkWait) and stops the thread.
  void join();

  // After join: what arrived.
  std::vector<std::string> commands() const;
  std::vector<std::string> dataBlocks() const;  // each line with CR LF, as sent
  bool accepted() const { return m_accepted.load(); }
  bool tlsEstablished() const { return m_tlsEstablished.load(); }

 private:
  void run();

  Options m_options;
  int m_listenFd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_accepted{false};
  std::atomic<bool> m_tlsEstablished{false};
  mutable std::mutex m_mutex;
  std::vector<std::string> m_commands;
  std::vector<std::string> m_data;
  std::thread m_thread;
};

// A free port of 127.0.0.1 with nothing listening on it (bound, then closed).
int unusedPort();

}  // namespace sendmailtest
