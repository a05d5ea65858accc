/*
 * Starts one external program in a forked child, with stdin from /dev/null and stdout and stderr
 * appended to a log file, and keeps its pid so it can be polled and ended. It also provides
 * helpers that pick a free loopback port and probe whether a port accepts connections. pid_ stays
 * -1 until fork succeeds. running() and stop() set it back to -1 once the child is reaped, so a
 * later stop or the destructor does nothing.
 */
#include "tests/peers/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace vintrel::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& logPath) {
  if (argv.empty()) return;
  // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
  std::vector<char*> args;
  // The c_str pointers stay valid in the child because `argv` is not touched between here and
  // execve.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // execve takes the argument list as a null-terminated array.
  args.push_back(nullptr);
  // Taken before fork so the child can tell whether the process that forked it is still its
  // parent.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A test process that dies (a crash, a ctest timeout) takes its peer with it, so no server
    // is left holding a port.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died between fork and prctl, the death signal would never come; the child has
    // then been reparented, so getppid differs and it exits at once.
    if (::getppid() != parent) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) {
      ::_exit(127);
    }
    // When a standard descriptor was closed, open may return 0, 1 or 2 itself, and closing it
    // would undo the dup2.
    if (in > 2) ::close(in);
    if (out > 2) ::close(out);
    ::execve(args[0], args.data(), environ);
    ::_exit(127);
  }
  // When fork fails (-1), pid_ stays -1 and started() reports false.
  if (pid > 0) pid_ = pid;
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // 0 means still running; any result other than the pid counts as running.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void ChildProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // 200 polls of 10 ms give the child about two seconds after SIGTERM before it is killed.
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    struct timespec ts {
      0, 10 * 1000 * 1000
    };
    nanosleep(&ts, nullptr);
  }
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

// Binding port 0 lets the kernel choose. The socket is closed before returning, so the port was
// only free at that moment; 0 means no port could be found.
int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

// A successful connect means something is listening; the socket is closed at once.
bool CanConnect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace vintrel::testing
