// A scripted control-panel hub for the client's tests: it listens on
// 127.0.0.1 on a port of the system's choosing, accepts one connection on a
// thread of its own, writes the byte strings the test hands it (in order,
// each with one write) and records every byte the client sends.
#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace hubtest {

class FakeHub {
 public:
  FakeHub();
  ~FakeHub();
  FakeHub(const FakeHub&) = delete;
  FakeHub& operator=(const FakeHub&) = delete;

  std::uint16_t port() const { return m_port; }
  // Queues bytes for the hub thread to write to the client.
  void send(const QByteArray& bytes);
  // Closes the hub's end of the connection.
  void closeConnection();

  bool accepted() const { return m_accepted.load(); }
  // The client closed its end (a read gave end of file).
  bool peerClosed() const { return m_peerClosed.load(); }
  QByteArray received() const;

 private:
  void run();

  int m_listenFd = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_accepted{false};
  std::atomic<bool> m_peerClosed{false};
  std::atomic<bool> m_closeRequested{false};
  mutable std::mutex m_mutex;
  std::deque<std::string> m_outgoing;
  std::string m_received;
  std::thread m_thread;
};

// A port of 127.0.0.1 nothing listens on (bound, then closed).
std::uint16_t unusedPort();

}  // namespace hubtest
