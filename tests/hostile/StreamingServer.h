#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vintrel::testing {

class ServerTls;

// A TLS server on 127.0.0.1 for answers too large to hold: after each request it sends `head`,
// then `bodySize` bytes made piece by piece by `makePiece(offset, out)` (which fills `out` with
// the bytes from `offset` on, at most `out.size()` of them, and returns how many), then closes.
// Only the first connection gets that answer; later ones get `later` byte for byte. Connections
// are served one after another.
class StreamingServer {
 public:
  using PieceMaker = std::function<std::size_t(std::uint64_t offset, std::string& out)>;

  StreamingServer(std::string head, std::uint64_t bodySize, PieceMaker makePiece,
                  std::string later);
  ~StreamingServer();
  StreamingServer(const StreamingServer&) = delete;
  StreamingServer& operator=(const StreamingServer&) = delete;

  bool ok() const { return listenFd_ >= 0; }
  int port() const { return port_; }
  // Body bytes written on all connections so far.
  std::uint64_t bytesSent() const { return bytesSent_.load(); }

 private:
  void acceptLoop();
  void serve(int fd);

  std::string head_;
  std::uint64_t bodySize_;
  PieceMaker makePiece_;
  std::string later_;
  int served_ = 0;
  std::unique_ptr<ServerTls> tls_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> bytesSent_{0};
  std::thread acceptThread_;
};

}  // namespace vintrel::testing
