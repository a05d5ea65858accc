#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/EngineRegistry.h"
#include "json/JsonDocument.h"
#include "text/Text.h"

namespace vintrel {

// What a worker hands to the window: a hit's four texts (name, address, size, version), or the
// mark that one answer is done.
struct FilledRow {
  std::array<Text, 4> cells;
  bool endOfAnswer = false;
};

// Fills the result list from decoded answers on a worker thread. Answers are taken in order, one
// at a time, each from its own copy. The worker never waits for the window: it queues rows here
// and calls `rowsWaiting` (which must only post) when the queue stops being empty; the window
// takes them with takeRows().
class ListFiller {
 public:
  // One answer adds at most this many rows, whatever count it claims.
  static constexpr int kMaxRowsPerAnswer = 100000;

  ListFiller(JsonDocument& document, EngineRegistry& engines, std::function<void()> rowsWaiting,
             int maxRowsPerAnswer = kMaxRowsPerAnswer);
  ~ListFiller();
  ListFiller(const ListFiller&) = delete;
  ListFiller& operator=(const ListFiller&) = delete;

  // Queues an answer; ignored after stop().
  void start(Text decodedAnswer);
  // Moves up to `maxRows` waiting entries to `out` (appended); true while more wait.
  bool takeRows(std::size_t maxRows, std::vector<FilledRow>& out);
  // True from start() until the window has taken the end of that answer (or stop()).
  bool busy() const;
  // Drops queued answers, interrupts the running one and joins the worker. Idempotent.
  void stop();

  // The 1-based number of the hit being read (program-wide state of the filling).
  int hitCounter() const { return hitCounter_.load(); }

 private:
  void run();
  void fillResultList(const Text& answer);
  void deliver(FilledRow row);

  JsonDocument& document_;
  EngineRegistry& engines_;
  std::function<void()> rowsWaiting_;
  const int maxRowsPerAnswer_;

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<Text> answers_;
  std::deque<FilledRow> rows_;
  int unfinishedAnswers_ = 0;  // started, end not yet taken by the window
  bool running_ = false;
  bool stopping_ = false;
  std::atomic<bool> stopRequested_{false};
  std::atomic<int> hitCounter_{0};
  std::thread worker_;
};

}  // namespace vintrel
