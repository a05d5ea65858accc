#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vintrel::testing {

class ServerTls;

// One step of what the server does on a connection.
struct ScriptStep {
  enum class Kind {
    kReceive,  // read one complete request: headers, then a Content-Length or chunked body
    kSend,     // write `bytes` exactly
    kSleep,    // wait `delay`
    kClose,    // orderly close (FIN) after everything sent
    kReset,    // abortive close (RST)
    kHang,     // answer nothing; wait until the client goes away or the server stops
  };
  Kind kind = Kind::kClose;
  std::string bytes;
  std::chrono::milliseconds delay{0};

  static ScriptStep Receive() { return {Kind::kReceive, {}, {}}; }
  static ScriptStep Send(std::string bytes) { return {Kind::kSend, std::move(bytes), {}}; }
  static ScriptStep Sleep(std::chrono::milliseconds d) { return {Kind::kSleep, {}, d}; }
  static ScriptStep Close() { return {Kind::kClose, {}, {}}; }
  static ScriptStep Reset() { return {Kind::kReset, {}, {}}; }
  static ScriptStep Hang() { return {Kind::kHang, {}, {}}; }
};

// The steps for one connection. A connection is closed after its last step.
using Script = std::vector<ScriptStep>;

// The common script: read the request, send `answer` byte for byte, close.
Script Answer(std::string answer);

// A raw-socket server on 127.0.0.1 (ephemeral port) that answers each connection from a script
// and records the exact bytes each connection received. The n-th accepted connection runs
// scripts[n]; once the list is used up the last script serves every later connection. With
// `tls` the server speaks TLS with a self-signed certificate for 127.0.0.1 made at start.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<Script> scripts, bool tls = false);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // False when the socket could not be opened (the port is then 0).
  bool ok() const { return listenFd_ >= 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" or "https://...", followed by `path`.
  std::string url(const std::string& path = "/") const;

  // Number of connections accepted so far.
  std::size_t connectionCount() const;
  // The bytes received on connection `index` while its script ran (empty when there is no such
  // connection). Bytes that arrive after the server closed its side are not recorded.
  std::string received(std::size_t index = 0) const;
  // Everything received on all connections, in the order they were accepted.
  std::string receivedAll() const;
  // Waits until `count` connections have finished their script or the deadline passes.
  bool waitForFinished(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  // Stops accepting, cuts every open connection and joins the threads. Idempotent.
  void stop();

 private:
  struct Connection;

  void acceptLoop();
  void serve(Connection& connection, const Script& script);
  bool sleepUnlessStopped(std::chrono::milliseconds delay);

  std::vector<Script> scripts_;
  std::unique_ptr<ServerTls> tls_;
  int listenFd_ = -1;
  int port_ = 0;
  bool secure_ = false;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::size_t finished_ = 0;
  std::thread acceptThread_;
};

}  // namespace vintrel::testing
