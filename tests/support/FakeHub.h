// A scripted control-panel hub for the tests of the program's hub client
// and of what the hub's keys do in the assembled program: it listens on
// 127.0.0.1 on a port of the system's choosing, accepts one connection on a
// thread of its own, writes the byte strings the test hands it (in order,
// each with one write) and records every byte the client sends. The
// builders below make the hub's words, blocks and action commands.
//
// Link: quill_test_hub (tests/support/CMakeLists.txt).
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

// A 32-bit word as the hub writes it (big-endian).
QByteArray be32(std::uint32_t value);
// One block: its length word, then the commands of body.
QByteArray block(const QByteArray& body);
// An action command (8) with the key's id, for a block.
QByteArray action(std::uint32_t id);

}  // namespace hubtest
