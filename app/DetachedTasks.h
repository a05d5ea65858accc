#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace vintrel {

// Short jobs that run on threads of their own, so the caller returns at once. Finished threads are
// reaped on the next start; joinAll() waits for the rest (shut-down).
class DetachedTasks {
 public:
  DetachedTasks() = default;
  ~DetachedTasks() { joinAll(); }
  DetachedTasks(const DetachedTasks&) = delete;
  DetachedTasks& operator=(const DetachedTasks&) = delete;

  void start(std::function<void()> job);
  void joinAll();

 private:
  struct Task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Task> tasks_;
};

}  // namespace vintrel
