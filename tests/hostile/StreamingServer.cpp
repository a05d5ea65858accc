/*
 * Loopback TLS server that answers its first connection with a fixed head and then a body of
 * bodySize bytes, produced 64 KiB at a time by makePiece while counting what it sends. Every later
 * connection just gets `later` in one piece. A single background thread accepts connections and
 * serves them one after another. The destructor stops that thread before closing the listening
 * socket.
 */
#include "tests/hostile/StreamingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "tests/peers/LoopbackListener.h"
#include "tests/peers/ServerTls.h"
#include "tests/peers/TestCertificate.h"

namespace vintrel::testing {

namespace {

using SslPtr = std::unique_ptr<SSL, OpenSslFree<SSL_free>>;

// Closes the descriptor on every return path out of serve.
struct Socket {
  int fd;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

StreamingServer::StreamingServer(std::string head, std::uint64_t bodySize, PieceMaker makePiece,
                                 std::string later)
    : head_(std::move(head)),
      bodySize_(bodySize),
      makePiece_(std::move(makePiece)),
      later_(std::move(later)),
      tls_(std::make_unique<ServerTls>(MakeTestCertificate("127.0.0.1"))) {
  // A client that gives up mid-answer must not kill the test process.
  std::signal(SIGPIPE, SIG_IGN);
  // If TLS setup or listening fails, no accept thread starts, so the destructor has nothing to
  // join.
  if (!tls_->ok()) return;
  const int fd = ListenOnLoopback(16, port_);
  if (fd < 0) return;
  listenFd_ = fd;
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

StreamingServer::~StreamingServer() {
  // Setting stopping_ first makes serve's read and write loops give up, and shutdown wakes the
  // poll. The socket is closed only after the join, so the thread never polls a closed descriptor.
  stopping_ = true;
  if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
}

void StreamingServer::acceptLoop() {
  while (!stopping_) {
    pollfd waiting{listenFd_, POLLIN, 0};
    // The 50 ms poll timeout rechecks stopping_ even when no client connects.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Serving happens on this same thread, so a long body holds back the next accept until it
    // ends.
    serve(fd);
  }
}

void StreamingServer::serve(int fd) {
  Socket socket{fd};
  SslPtr ssl(tls_->newSession());
  if (!ssl || SSL_set_fd(ssl.get(), fd) != 1 || SSL_accept(ssl.get()) != 1) return;
  std::string request;
  char buffer[4096];
  // Reads only up to the blank line that ends the request head; any request body is ignored.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
    if (n <= 0 || stopping_) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  const auto writeAll = [&](const std::string& bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
      const int n = SSL_write(ssl.get(), bytes.data() + done, static_cast<int>(size - done));
      if (n <= 0 || stopping_) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  };
  // Only the first connection streams; the post-increment makes every later one send `later`.
  if (served_++ > 0) {
    if (writeAll(later_, later_.size())) SSL_shutdown(ssl.get());
    return;
  }
  if (!writeAll(head_, head_.size())) return;
  std::string piece(64 * 1024, '\0');
  // For example, a 200 MiB body goes out as 3200 full pieces. A makePiece result of 0 or a failed
  // write ends the connection without a TLS shutdown.
  for (std::uint64_t offset = 0; offset < bodySize_;) {
    piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(64 * 1024, bodySize_ - offset)));
    const std::size_t size = makePiece_(offset, piece);
    if (size == 0 || !writeAll(piece, size)) return;
    offset += size;
    // Counts body bytes only; the head is not included.
    bytesSent_ += size;
  }
  SSL_shutdown(ssl.get());
}

}  // namespace vintrel::testing
