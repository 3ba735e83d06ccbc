/*
 * Runs a one-client TCP server on a background thread while the test drives it from its own.
 * Strings queued by send() are swapped out by run(), written to the socket, and followed by a
 * short poll for incoming bytes that pile up for received(). One mutex guards both buffers, and
 * atomic flags carry the stop, close and connection states between threads.
 */
#include "FakeHub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtEndian>

#include <stdexcept>

namespace hubtest {

namespace {

int listenLoopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname() reads back below.
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    throw std::runtime_error("bind/listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

FakeHub::FakeHub() {
  // Listening starts before the thread does, so port() is valid once the constructor returns and
  // an early client waits in the backlog.
  m_listenFd = listenLoopback(m_port);
  m_thread = std::thread([this] { run(); });
}

FakeHub::~FakeHub() {
  m_stop = true;
  m_thread.join();
  ::close(m_listenFd);
}

void FakeHub::send(const QByteArray& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_outgoing.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void FakeHub::closeConnection() { m_closeRequested = true; }

QByteArray FakeHub::received() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return QByteArray(m_received.data(), static_cast<qsizetype>(m_received.size()));
}

void FakeHub::run() {
  int fd = -1;
  while (!m_stop && fd < 0) {
    // The 10 ms timeout lets the loop notice m_stop; a blocking accept() would hang the
    // destructor's join() if no client came.
    pollfd p{m_listenFd, POLLIN, 0};
    if (::poll(&p, 1, 10) > 0) fd = ::accept(m_listenFd, nullptr, nullptr);
  }
  if (fd < 0) return;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  m_accepted = true;
  bool open = true;
  while (!m_stop) {
    std::deque<std::string> out;
    {
      // Swapping under the lock keeps socket writes outside it, so send() doesn't wait on the
      // network.
      std::lock_guard<std::mutex> lock(m_mutex);
      out.swap(m_outgoing);
    }
    for (const std::string& bytes : out) {
      std::size_t done = 0;
      while (open && done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a fatal SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    }
    if (open && m_closeRequested) {
      ::shutdown(fd, SHUT_RDWR);
      open = false;
    }
    pollfd p{fd, POLLIN, 0};
    if (open && !m_peerClosed && ::poll(&p, 1, 5) > 0) {
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.append(buffer, static_cast<std::size_t>(n));
      } else {
        m_peerClosed = true;
      }
    } else if (!open || m_peerClosed) {
      ::usleep(5000);
    }
  }
  ::close(fd);
}

std::uint16_t unusedPort() {
  std::uint16_t port = 0;
  const int fd = listenLoopback(port);
  ::close(fd);
  return port;
}

QByteArray be32(std::uint32_t value) {
  char word[4];
  qToBigEndian(value, word);
  return QByteArray(word, 4);
}

// The length leaves out its own four bytes: block(action(5)) is the words 8, 8, 5, twelve bytes in
// all.
QByteArray block(const QByteArray& body) { return be32(static_cast<std::uint32_t>(body.size())) + body; }

QByteArray action(std::uint32_t id) { return be32(8) + be32(id); }

}  // namespace hubtest
