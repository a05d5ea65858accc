/*
 * Runs each job on a thread of its own and keeps the thread and its done flag in a list guarded by
 * one mutex. start reaps the threads whose flag is set, and joinAll takes the whole list and joins
 * it.
 */
#include "app/DetachedTasks.h"

#include <atomic>

namespace vintrel {

void DetachedTasks::start(std::function<void()> job) {
  std::list<Task> finished;
  std::lock_guard lock(mutex_);
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    auto next = std::next(it);
    if (it->done->load()) finished.splice(finished.end(), tasks_, it);
    it = next;
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  tasks_.push_back(Task{std::thread([job = std::move(job), done] {
                          job();
                          done->store(true);
                        }),
                        done});
  // The reaped threads stored their flag as their last step, so these joins wait only for those
  // threads to exit.
  for (Task& task : finished) task.thread.join();
}

void DetachedTasks::joinAll() {
  std::list<Task> tasks;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock and joining outside it lets start run meanwhile; tasks started after
    // the swap are not joined by this call.
    tasks.swap(tasks_);
  }
  for (Task& task : tasks) {
    if (task.thread.joinable()) task.thread.join();
  }
}

}  // namespace vintrel
