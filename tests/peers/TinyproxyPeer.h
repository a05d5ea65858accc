#pragma once

#include <memory>
#include <string>

#include "tests/peers/ChildProcess.h"
#include "tests/peers/TempDir.h"

namespace vintrel::testing {

// Debian's tinyproxy on a loopback port, with basic authentication for `user`:`password`,
// run as the current user from a configuration in a private temp dir. It forwards plain http
// and tunnels https with CONNECT to any port.
class TinyproxyPeer {
 public:
  TinyproxyPeer(std::string user = "proxyuser", std::string password = "proxypass");
  ~TinyproxyPeer();
  TinyproxyPeer(const TinyproxyPeer&) = delete;
  TinyproxyPeer& operator=(const TinyproxyPeer&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  // "127.0.0.1:<port>", the form a named-proxy list takes.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  bool start(const std::string& user, const std::string& password);

  TempDir dir_{"vintrel-tinyproxy"};
  std::unique_ptr<ChildProcess> process_;
  bool ok_ = false;
  std::string error_;
  int port_ = 0;
};

}  // namespace vintrel::testing
