#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "tests/peers/ChildProcess.h"
#include "tests/peers/TempDir.h"

namespace vintrel::testing {

// Debian's nginx, run as the current user from a generated configuration in a private temp dir,
// on loopback ports picked at start. One plain http server and three https servers whose
// certificates are generated at start: valid for 127.0.0.1 (self-signed), expired, and for
// another host name. Every server serves the same pages:
//   /utf8.html, /big5.html, /gb2312.html   meta charset within the first 1024 bytes
//   /utf8-late.html, /big5-late.html, /gb2312-late.html   the same beyond the first 1024 bytes
//   /zero.bin    a body with a zero byte in it
//   /16k.bin     16 KiB
//   /large.bin   `largeFileSize` bytes
//   /redirect/relative   302 to "../utf8.html" (relative)
//   /redirect/absolute   301 to http://127.0.0.1:<http port>/utf8.html
//   /redirect/loop       302 to itself
//   /redirect/down       302 from https to http://127.0.0.1:<http port>/utf8.html
class NginxPeer {
 public:
  explicit NginxPeer(std::size_t largeFileSize = 4 << 20);
  ~NginxPeer();
  NginxPeer(const NginxPeer&) = delete;
  NginxPeer& operator=(const NginxPeer&) = delete;

  // False when nginx could not be started; `error()` then says why.
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

  int httpPort() const { return httpPort_; }
  int httpsPort() const { return httpsPort_; }
  int expiredPort() const { return expiredPort_; }
  int otherNamePort() const { return otherNamePort_; }
  std::string httpUrl(const std::string& path) const;
  std::string httpsUrl(const std::string& path) const;

  // The bytes of a page it serves, e.g. Page("big5-late.html").
  static std::string Page(const std::string& name, std::size_t largeFileSize = 4 << 20);

 private:
  bool start();

  std::size_t largeFileSize_;
  TempDir dir_{"vintrel-nginx"};
  std::unique_ptr<ChildProcess> process_;
  bool ok_ = false;
  std::string error_;
  int httpPort_ = 0;
  int httpsPort_ = 0;
  int expiredPort_ = 0;
  int otherNamePort_ = 0;
};

}  // namespace vintrel::testing
