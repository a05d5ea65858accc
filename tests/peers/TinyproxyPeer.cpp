/*
 * Runs tinyproxy as a child process on a free loopback port, with a generated configuration, log
 * and pid file in a private temp dir. It tries up to five times to get the proxy listening. ok_
 * and error_ report the outcome.
 */
#include "tests/peers/TinyproxyPeer.h"

#include <fstream>
#include <sstream>

#include "tests/peers/TestCertificate.h"

namespace vintrel::testing {

TinyproxyPeer::TinyproxyPeer(std::string user, std::string password) {
  ok_ = start(user, password);
}

TinyproxyPeer::~TinyproxyPeer() { process_.reset(); }

bool TinyproxyPeer::start(const std::string& user, const std::string& password) {
  if (!dir_.ok()) {
    error_ = "no temp dir";
    return false;
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    // A fresh port on each attempt: the previous one may have been taken between being picked and
    // tinyproxy binding it.
    port_ = FreeLoopbackPort();
    std::ostringstream conf;
    conf << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 50\n"
         << "LogFile \"" << dir_.file("tinyproxy.log") << "\"\nLogLevel Info\n"
         << "PidFile \"" << dir_.file("tinyproxy.pid") << "\"\n"
         << "Allow 127.0.0.1\nDisableViaHeader Yes\n"
         << "BasicAuth " << user << " " << password << "\n";
    if (!WriteFile(dir_.file("tinyproxy.conf"), conf.str())) {
      error_ = "cannot write the configuration";
      return false;
    }
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", dir_.file("tinyproxy.conf")},
        dir_.file("stdout.log"));
    if (!process_->started()) {
      error_ = "cannot start tinyproxy";
      return false;
    }
    // The predicate stops the wait early once the process has exited, instead of waiting the full
    // 10 seconds.
    if (WaitForPort(
            port_, [&] { return process_->running(); }, std::chrono::seconds(10))) {
      return true;
    }
    // The failed process is discarded before the next attempt with another port.
    process_.reset();
  }
  // After five failed attempts, the child's captured output goes into error_ to explain why.
  std::ifstream log(dir_.file("stdout.log"));
  std::stringstream text;
  text << log.rdbuf();
  error_ = "tinyproxy did not come up: " + text.str();
  return false;
}

}  // namespace vintrel::testing
