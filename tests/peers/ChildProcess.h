#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vintrel::testing {

// A program started in the background, its output going to `logPath`. The destructor ends it
// (SIGTERM, then SIGKILL if it lingers) and reaps it; only this one process is signalled. It
// also gets SIGTERM when the thread that started it dies.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::string& logPath);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // True while the process has not exited (reaps it when it has).
  bool running();
  void stop();

 private:
  pid_t pid_ = -1;
};

// Picks a port that was free on 127.0.0.1 a moment ago (the caller retries if it is taken).
int FreeLoopbackPort();
// Waits until 127.0.0.1:`port` accepts a connection, `alive` turns false, or the deadline passes.
template <class Alive>
bool WaitForPort(int port, Alive alive, std::chrono::milliseconds timeout);
bool CanConnect(int port);

template <class Alive>
bool WaitForPort(int port, Alive alive, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (CanConnect(port)) return true;
    if (!alive()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace vintrel::testing
