/*
 * Starts a private nginx for benchmarks. It makes content and temp subdirectories in a temporary
 * directory, writes the two served files, then writes a config bound to a loopback port and
 * launches nginx in the foreground. A failed start is tried again with a newly chosen port, up to
 * five attempts in all, and ok_ records whether any attempt came up.
 */
#include "bench/http/BenchNginx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

namespace vintrel::bench {

namespace {

// Written and flushed to disk: the writeback of a big file would otherwise land in whichever
// benchmark runs first.
bool WriteFilled(const std::string& path, std::size_t size) {
  // The file is truncated and opened for the owner only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::vector<char> block(1 << 20);
  // The 1 MiB block repeats the letters a to z, so the files never hold a zero byte.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
  bool ok = true;
  // A short write continues from where it stopped, while a zero or failed write ends the loop as a
  // failure; for example, 16 KiB takes one write of 16384 bytes from the block.
  for (std::size_t left = size; ok && left > 0;) {
    const std::size_t n = left < block.size() ? left : block.size();
    const ssize_t written = ::write(fd, block.data(), n);
    ok = written > 0;
    if (ok) left -= static_cast<std::size_t>(written);
  }
  ok = ok && ::fsync(fd) == 0;
  // The descriptor is closed even when writing or syncing failed.
  return ::close(fd) == 0 && ok;
}

}  // namespace

BenchNginx::BenchNginx(std::size_t bigSize) { ok_ = start(bigSize); }

BenchNginx::~BenchNginx() { process_.reset(); }

bool BenchNginx::start(std::size_t bigSize) {
  // Without the temporary directory nothing is started.
  if (!dir_.ok()) return false;
  const std::string d = dir_.path();
  ::mkdir((d + "/www").c_str(), 0700);
  ::mkdir((d + "/tmp").c_str(), 0700);
  if (!WriteFilled(d + "/www/16k.bin", 16 * 1024) || !WriteFilled(d + "/www/big.bin", bigSize)) {
    return false;
  }
  // Each attempt picks a new free port and rewrites the config for it.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = testing::FreeLoopbackPort();
    std::ostringstream conf;
    // With daemon and master process off, nginx stays a single foreground process, and every temp
    // path and log lies inside the temporary directory.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "error_log " << d << "/error.log warn;\npid " << d << "/nginx.pid;\n"
         << "events { worker_connections 512; }\n"
         << "http {\n  access_log off;\n  sendfile on;\n"
         << "  client_body_temp_path " << d << "/tmp/body;\n"
         << "  proxy_temp_path " << d << "/tmp/proxy;\n"
         << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n"
         << "  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
         << "  scgi_temp_path " << d << "/tmp/scgi;\n"
         << "  default_type application/octet-stream;\n"
         << "  keepalive_requests 100000;\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << d << "/www;\n  }\n"
         << "}\n";
    std::ofstream confFile(d + "/nginx.conf");
    confFile << conf.str();
    confFile.close();
    // A config that could not be written fails the whole start with no further attempt.
    if (!confFile) return false;
    process_ = std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{"/usr/sbin/nginx", "-p", d, "-e", d + "/error.log", "-c",
                                 d + "/nginx.conf"},
        d + "/nginx.out");
    // A process that could not be launched also fails without a retry.
    if (!process_->started()) return false;
    // An attempt succeeds once the port accepts connections within five seconds while the process
    // is still running; otherwise the process is dropped and the next port is tried.
    if (testing::WaitForPort(
            port_, [this] { return process_->running(); }, std::chrono::seconds(5))) {
      return true;
    }
    process_.reset();
  }
  return false;
}

}  // namespace vintrel::bench
