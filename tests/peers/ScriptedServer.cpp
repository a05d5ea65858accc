/*
 * Runs a loopback TCP server, optionally over TLS. An accept thread gives each new connection its
 * script and its own thread, which plays the script step by step and records each byte read.
 * mutex_ guards stopping_, connections_, finished_ and each connection's received bytes. changed_
 * is signalled when a connection finishes, when stopping begins and when the accept loop ends,
 * which wakes waitForFinished and sleeping steps. stop() must run in order: mark stopping, cut the
 * listener and join the accept thread so connections_ no longer grows, then shut down each
 * connection socket and join its thread.
 */
#include "tests/peers/ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "tests/peers/LoopbackListener.h"
#include "tests/peers/ServerTls.h"
#include "tests/peers/TestCertificate.h"

namespace vintrel::testing {
namespace {

// A peer that goes away mid-write must not kill the test process.
void IgnoreSigpipe() {
  // SIGPIPE handling is process-wide, so it is set once however many servers are created.
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// ASCII-only lowercasing; StartsWithNoCase therefore needs its prefix already in lowercase.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& s, std::size_t pos, std::string_view prefix) {
  if (s.size() - pos < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(s[pos + i]) != prefix[i]) return false;
  }
  return true;
}

// How many bytes at the front of `data` form one complete request; 0 while incomplete.
std::size_t CompleteRequestLength(const std::string& data) {
  // Nothing counts as a request until the blank line that ends the headers.
  std::size_t headerEnd = data.find("\r\n\r\n");
  if (headerEnd == std::string::npos) return 0;
  std::size_t bodyStart = headerEnd + 4;
  std::size_t contentLength = 0;
  bool chunked = false;
  // Starts after the request line. "content-length:" is 15 characters and "transfer-encoding:" 18;
  // strtoul skips the spaces after the colon. Each header line has a CRLF before bodyStart, so
  // `end` is always found.
  for (std::size_t line = data.find("\r\n") + 2; line < bodyStart;) {
    std::size_t end = data.find("\r\n", line);
    if (StartsWithNoCase(data, line, "content-length:")) {
      contentLength = std::strtoul(data.c_str() + line + 15, nullptr, 10);
    } else if (StartsWithNoCase(data, line, "transfer-encoding:")) {
      std::string value = data.substr(line + 18, end - line - 18);
      std::transform(value.begin(), value.end(), value.begin(), Lower);
      chunked = value.find("chunked") != std::string::npos;
    }
    line = end + 2;
  }
  if (!chunked) {
    // Example: with the headers ending at offset 100 (bodyStart 104) and Content-Length 5, the
    // request is complete at 109 bytes. Without either header, the request ends at bodyStart.
    return data.size() - bodyStart >= contentLength ? bodyStart + contentLength : 0;
  }
  std::size_t pos = bodyStart;
  for (;;) {
    std::size_t lineEnd = data.find("\r\n", pos);
    if (lineEnd == std::string::npos) return 0;
    // The chunk size is hexadecimal; strtoul stops at a ';' chunk extension.
    std::size_t size = std::strtoul(data.c_str() + pos, nullptr, 16);
    pos = lineEnd + 2;
    if (size == 0) {
      // Trailer lines, then the empty line.
      for (;;) {
        std::size_t end = data.find("\r\n", pos);
        if (end == std::string::npos) return 0;
        // An empty line ends the trailers, as in the final "0\r\n\r\n".
        if (end == pos) return end + 2;
        pos = end + 2;
      }
    }
    // The chunk data and its CRLF must both be buffered. For "5\r\nhello\r\n", 7 bytes must follow
    // the size line.
    if (data.size() < pos + size + 2) return 0;
    pos += size + 2;
  }
}

// Generated on the first TLS server's start, then shared by every later one in the process.
const TestCertificate& LoopbackCertificate() {
  static const TestCertificate cert = MakeTestCertificate("127.0.0.1");
  return cert;
}

}  // namespace

Script Answer(std::string answer) {
  return {ScriptStep::Receive(), ScriptStep::Send(std::move(answer)), ScriptStep::Close()};
}

// Heap-allocated, so its address stays fixed while connections_ grows and the thread can keep a
// reference to it.
struct ScriptedServer::Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  std::string received;  // guarded by the server's mutex
  std::string pending;   // read but not yet consumed by a Receive step; owned by the thread
  std::thread thread;

  // Runs when connections_ is destroyed, after stop() has joined the connection's thread.
  ~Connection() {
    if (ssl) SSL_free(ssl);
    if (fd >= 0) ::close(fd);
  }
};

ScriptedServer::ScriptedServer(std::vector<Script> scripts, bool tls)
    : scripts_(std::move(scripts)), secure_(tls) {
  IgnoreSigpipe();
  // An empty list becomes one empty script, which only closes each connection. This also keeps
  // scripts_.size() - 1 valid in acceptLoop.
  if (scripts_.empty()) scripts_.push_back(Script{});
  if (tls) {
    tls_ = std::make_unique<ServerTls>(LoopbackCertificate());
    // Failed TLS setup leaves listenFd_ at -1, so ok() is false and no thread starts.
    if (!tls_->ok()) return;
  }
  const int fd = ListenOnLoopback(64, port_);
  if (fd < 0) return;
  listenFd_ = fd;
  // Started last, once listenFd_ holds the listening socket.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

ScriptedServer::~ScriptedServer() { stop(); }

std::string ScriptedServer::url(const std::string& path) const {
  return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::size_t ScriptedServer::connectionCount() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

std::string ScriptedServer::received(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < connections_.size() ? connections_[index]->received : std::string();
}

std::string ScriptedServer::receivedAll() const {
  std::lock_guard lock(mutex_);
  std::string all;
  for (const auto& c : connections_) all += c->received;
  return all;
}

bool ScriptedServer::waitForFinished(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return finished_ >= count; });
}

void ScriptedServer::stop() {
  {
    std::lock_guard lock(mutex_);
    // A second call returns here, which makes stop() idempotent and safe in the destructor after
    // an explicit stop.
    if (stopping_) return;
    stopping_ = true;
  }
  changed_.notify_all();
  // Shutting down the listening socket makes the blocked accept4 fail, which ends the accept loop.
  if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  // No connection is added any more; cutting the sockets wakes every blocked read or write.
  for (auto& c : connections_) ::shutdown(c->fd, SHUT_RDWR);
  for (auto& c : connections_) {
    if (c->thread.joinable()) c->thread.join();
  }
  // Closed only after the accept thread is joined, so the descriptor cannot be reused while
  // accept4 still uses it.
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
}

void ScriptedServer::acceptLoop() {
  for (;;) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Transient errors retry. Any other error, including the one caused by stop's shutdown, ends
      // the loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::lock_guard lock(mutex_);
    // Checked under the lock, so no connection is added after stop() has begun going through
    // connections_.
    if (stopping_) {
      ::close(fd);
      return;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    Connection& c = *connection;
    // Connection n runs script min(n, size - 1). With two scripts, connections 0, 1 and 2 run
    // scripts 0, 1 and 1. The reference stays valid because scripts_ never changes after
    // construction.
    const Script& script = scripts_[std::min(connections_.size(), scripts_.size() - 1)];
    connections_.push_back(std::move(connection));
    // Started while the lock is held. The thread's first locking step waits until this iteration
    // releases the lock.
    c.thread = std::thread([this, &c, &script] { serve(c, script); });
  }
  changed_.notify_all();
}

bool ScriptedServer::sleepUnlessStopped(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // Returns false when stop() arrives during the delay, which ends the script at once.
  return !changed_.wait_for(lock, delay, [&] { return stopping_; });
}

void ScriptedServer::serve(Connection& c, const Script& script) {
  auto readSome = [&](std::string& out) -> bool {
    char buf[16384];
    // End of stream or any error makes the step fail; each chunk is appended to `received` under
    // the lock.
    long n = c.ssl ? SSL_read(c.ssl, buf, sizeof buf) : ::recv(c.fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    out.assign(buf, static_cast<std::size_t>(n));
    std::lock_guard lock(mutex_);
    c.received += out;
    return true;
  };
  auto writeAll = [&](const std::string& data) -> bool {
    std::size_t done = 0;
    while (done < data.size()) {
      // At most 1 MiB per call, so the int cast for SSL_write cannot overflow.
      std::size_t chunk = std::min<std::size_t>(data.size() - done, 1 << 20);
      long n = c.ssl ? SSL_write(c.ssl, data.data() + done, static_cast<int>(chunk))
                     : ::send(c.fd, data.data() + done, chunk, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  };
  auto drainUntilClosed = [&](std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[16384];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{c.fd, POLLIN, 0};
      // Polls in 100 ms slices so the deadline is checked even when nothing arrives.
      if (::poll(&p, 1, 100) < 0) return;
      if (p.revents == 0) continue;
      long n = c.ssl ? SSL_read(c.ssl, buf, sizeof buf) : ::recv(c.fd, buf, sizeof buf, 0);
      if (n <= 0) return;
    }
  };
  auto finish = [&] {
    {
      std::lock_guard lock(mutex_);
      ++finished_;
    }
    changed_.notify_all();
  };

  if (tls_) {
    c.ssl = tls_->newSession();
    // A failed handshake still counts as a finished connection, so waitForFinished does not wait
    // for it.
    if (!c.ssl || SSL_set_fd(c.ssl, c.fd) != 1 || SSL_accept(c.ssl) != 1) {
      finish();
      return;
    }
  }
  bool alive = true;
  bool closed = false;
  for (const ScriptStep& step : script) {
    if (!alive) break;
    switch (step.kind) {
      case ScriptStep::Kind::kReceive: {
        std::string piece;
        std::size_t length = 0;
        // `pending` may already hold a pipelined next request. Reading happens only while no
        // complete request is buffered, so two requests arriving in one read satisfy two Receive
        // steps.
        while ((length = CompleteRequestLength(c.pending)) == 0) {
          if (!readSome(piece)) {
            alive = false;
            break;
          }
          c.pending += piece;
        }
        if (alive) c.pending.erase(0, length);
        break;
      }
      case ScriptStep::Kind::kSend:
        alive = writeAll(step.bytes);
        break;
      case ScriptStep::Kind::kSleep:
        alive = sleepUnlessStopped(step.delay);
        break;
      // Reads and records until the client closes or stop() shuts the socket; the script ends
      // after this step.
      case ScriptStep::Kind::kHang: {
        std::string piece;
        while (readSome(piece)) {
        }
        alive = false;
        break;
      }
      case ScriptStep::Kind::kReset: {
        // A zero linger time makes the socket's close abortive (RST instead of FIN). `closed`
        // skips the orderly close below.
        linger l{1, 0};
        ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::shutdown(c.fd, SHUT_RDWR);
        alive = false;
        closed = true;
        break;
      }
      // Steps after a Close never run; the orderly close itself happens after the loop.
      case ScriptStep::Kind::kClose:
        alive = false;
        break;
    }
  }
  // Counted as finished before the closing drain, which can take up to three seconds.
  finish();
  if (!closed) {
    // Orderly close: a FIN after everything sent, then read until the client hangs up, so that
    // unread request bytes never turn the close into a reset that could destroy the answer.
    // What arrives now is not recorded: a client that has not yet seen the close may send its
    // next request here, and then sends it again on a new connection.
    if (c.ssl) SSL_shutdown(c.ssl);
    ::shutdown(c.fd, SHUT_WR);
    drainUntilClosed(std::chrono::seconds(3));
  }
}

}  // namespace vintrel::testing
