/*
 * Plays the server side of one SMTP session from a table of canned replies. The constructor opens
 * a loopback socket and starts a thread that accepts one client, does the TLS handshake if asked
 * to, then cuts the incoming bytes into lines, records them and writes the reply each line's key
 * selects. The recorded commands and data blocks are shared with the test's thread under a mutex,
 * the accepted and TLS flags as atomics. The records are complete only after join has returned.
 */
#include "ScriptedSmtpServer.h"

#include "TestSupport.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace sendmailtest {

namespace {

// Also bounds how late the thread notices m_stop or the deadline while the client is quiet.
constexpr int kPollSliceMs = 50;
constexpr auto kSessionBound = testsupport::kWorkWait;
// Gives the client time to read one chunk before the next is written, so that a split reply tends
// to arrive in pieces.
constexpr auto kChunkPause = std::chrono::milliseconds(120);

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// One accepted connection, plain or TLS.
class Channel {
 public:
  explicit Channel(int fd) : m_fd(fd) {}
  // The SSL object goes first, as it still refers to the descriptor. SSL_set_fd does not hand over
  // ownership, so the close here is the one that ends the connection.
  ~Channel() {
    m_ssl.reset();
    ::close(m_fd);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  bool startTls(SSL_CTX* ctx) {
    m_ssl.reset(SSL_new(ctx));
    if (!m_ssl) return false;
    SSL_set_fd(m_ssl.get(), m_fd);
    return SSL_accept(m_ssl.get()) == 1;
  }

  bool write(const std::string& bytes) {
    if (m_ssl) return SSL_write(m_ssl.get(), bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    std::size_t done = 0;
    while (done < bytes.size()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
      // SIGPIPE. send may take only part of the bytes, so the loop goes on from done.
      const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // >0 bytes read, 0 closed, -1 nothing yet.
  int read(char* buffer, int size) {
    // Bytes OpenSSL has already decrypted no longer make the socket readable, so poll could time
    // out while they wait; they are taken first.
    if (m_ssl && SSL_pending(m_ssl.get()) > 0) return SSL_read(m_ssl.get(), buffer, size);
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, kPollSliceMs) <= 0) return -1;
    if (m_ssl) {
      const int n = SSL_read(m_ssl.get(), buffer, size);
      if (n > 0) return n;
      const int error = SSL_get_error(m_ssl.get(), n);
      // Only a wish for more input counts as "nothing yet"; an orderly shutdown and an error are
      // both reported as closed.
      return error == SSL_ERROR_WANT_READ ? -1 : 0;
    }
    const ssize_t n = ::recv(m_fd, buffer, static_cast<std::size_t>(size), 0);
    return n < 0 ? 0 : static_cast<int>(n);
  }

 private:
  int m_fd;
  std::unique_ptr<SSL, SslFree> m_ssl;
};

// Without a blank, find gives npos and substr takes the whole line: "ehlo localhost" becomes
// "EHLO", "QUIT" stays "QUIT".
std::string upperFirstWord(const std::string& line) {
  std::string word = line.substr(0, line.find(' '));
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return word;
}

}  // namespace

Replies usualReplies() {
  return {
      {"EHLO", {"250-test.local\r\n250 AUTH LOGIN\r\n"}},
      {"AUTH", {"334 VXNlcm5hbWU6\r\n"}},
      {"<login 1>", {"334 UGFzc3dvcmQ6\r\n"}},
      {"<login 2>", {"235 2.7.0 Authentication successful\r\n"}},
      {"MAIL", {"250 2.1.0 Ok\r\n"}},
      {"RCPT", {"250 2.1.5 Ok\r\n"}},
      {"DATA", {"354 End data with <CR><LF>.<CR><LF>\r\n"}},
      {"<end of data>", {"250 2.0.0 Ok: queued as 1234\r\n"}},
      {"QUIT", {"221 2.0.0 Bye\r\n"}},
  };
}

ScriptedSmtpServer::ScriptedSmtpServer(Options options) : m_options(std::move(options)) {
  m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (m_listenFd >= 0 && ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(m_listenFd, 4) == 0) {
    // The bind asked for port 0, so the system's choice has to be read back. m_port stays 0 when
    // the socket, bind or listen failed.
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  // Started last, because run reads m_listenFd and m_options without a lock. The socket already
  // listens, so a client may connect before the thread reaches accept4.
  m_thread = std::thread([this] { run(); });
}

ScriptedSmtpServer::~ScriptedSmtpServer() {
  // The flag ends run's loops at their next check; the listening socket may be closed only after
  // the join, since run polls it.
  m_stop = true;
  join();
  if (m_listenFd >= 0) ::close(m_listenFd);
}

void ScriptedSmtpServer::join() {
  if (m_thread.joinable()) m_thread.join();
}

std::vector<std::string> ScriptedSmtpServer::commands() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_commands;
}

std::vector<std::string> ScriptedSmtpServer::dataBlocks() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_data;
}

void ScriptedSmtpServer::run() {
  const auto deadline = std::chrono::steady_clock::now() + kSessionBound;
  auto expired = [&] { return m_stop.load() || std::chrono::steady_clock::now() > deadline; };
  int fd = -1;
  while (fd < 0 && !expired()) {
    pollfd p{m_listenFd, POLLIN, 0};
    if (::poll(&p, 1, kPollSliceMs) > 0) fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  }
  if (fd < 0) return;
  m_accepted = true;
  // A client that stops half way through the TLS handshake cannot hold the
  // thread longer than the session's bound.
  timeval bound{static_cast<time_t>(kSessionBound.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  // Owns fd from here on, so each return below also closes the connection.
  Channel channel(fd);
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx;
  if (m_options.tls) {
    ctx.reset(SSL_CTX_new(TLS_server_method()));
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx.get(), m_options.tls->certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx.get(), m_options.tls->keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      return;
    }
    if (!channel.startTls(ctx.get())) {
      ERR_clear_error();
      return;
    }
    m_tlsEstablished = true;
  }
  char buffer[4096];
  if (m_options.silent) {
    // Reads and drops what comes, which keeps the connection open until the client closes it or
    // the time is up.
    while (!expired() && channel.read(buffer, sizeof buffer) != 0) {
    }
    return;
  }
  // Writes the chunks of key's reply and returns the first one, which is enough to test the reply
  // code. An unknown key or an empty list writes nothing, so the client is left waiting.
  auto answer = [&](const std::string& key) {
    const auto found = m_options.replies.find(key);
    if (found == m_options.replies.end()) return std::string();
    bool first = true;
    for (const std::string& chunk : found->second) {
      if (!first) std::this_thread::sleep_for(kChunkPause);
      first = false;
      channel.write(chunk);
    }
    return found->second.empty() ? std::string() : found->second.front();
  };
  for (std::size_t i = 0; i < m_options.greeting.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(kChunkPause);
    channel.write(m_options.greeting[i]);
  }
  std::string pending;
  std::string data;
  bool inData = false;
  int logins = 0;
  while (!expired()) {
    const int n = channel.read(buffer, sizeof buffer);
    if (n == 0) return;
    if (n < 0) continue;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end = 0;
    // One read may hold several lines or end inside one; the unfinished rest stays in pending for
    // the next read.
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end + 1);
      pending.erase(0, end + 1);
      if (inData) {
        // Only a lone dot ends the data. A stuffed dot line arrives as ".." and is stored that
        // way, since the stuffing is not undone here.
        if (line == ".\r\n") {
          inData = false;
          {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_data.push_back(data);
          }
          data.clear();
          answer("<end of data>");
        } else {
          data += line;
        }
        continue;
      }
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commands.push_back(line);
      }
      std::string key = upperFirstWord(line);
      // A word without an entry counts as a login line, numbered by arrival. To leave a command
      // unanswered, give it an empty list; erasing its entry would turn it into "<login 1>".
      if (m_options.replies.count(key) == 0 && key != "QUIT") key = "<login " + std::to_string(++logins) + ">";
      const std::string reply = answer(key);
      // After a refusal such as "554 Not now" the lines that follow are still read as commands.
      if (key == "DATA" && reply.rfind("354", 0) == 0) inData = true;
      if (key == "QUIT") return;
    }
  }
}

int unusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  // The port is not reserved once the socket is closed, so it should be used soon. 0 means that no
  // port could be had.
  return port;
}

}  // namespace sendmailtest
