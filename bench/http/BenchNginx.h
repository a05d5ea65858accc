#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "tests/peers/ChildProcess.h"
#include "tests/peers/TempDir.h"

namespace vintrel::bench {

// nginx on a loopback port serving two files the benchmarks fetch: /16k.bin and /big.bin (of
// `bigSize` bytes). Neither holds a zero byte, so a client that keeps the body as text as well
// keeps all of it twice.
class BenchNginx {
 public:
  explicit BenchNginx(std::size_t bigSize);
  ~BenchNginx();
  BenchNginx(const BenchNginx&) = delete;
  BenchNginx& operator=(const BenchNginx&) = delete;

  bool ok() const { return ok_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  bool start(std::size_t bigSize);

  testing::TempDir dir_{"vintrel-bench-nginx"};
  std::unique_ptr<testing::ChildProcess> process_;
  bool ok_ = false;
  int port_ = 0;
};

}  // namespace vintrel::bench
