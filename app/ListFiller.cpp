/*
 * Runs one worker thread that takes decoded answers from a queue and parses each into the shared
 * JsonDocument. It turns the hits under data.list into rows of four texts and ends every answer
 * with an end marker. Rows go into a second queue that the window drains with takeRows, and
 * rowsWaiting fires only when that queue goes from empty to non-empty. One mutex guards both
 * queues, the count of unfinished answers and the running and stopping flags. stop clears all of
 * these and interrupts the script engines until the worker has left its loop.
 */
#include "app/ListFiller.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace vintrel {

namespace {

// Member names read from each hit, in the order of FilledRow's cells.
const char* const kMembers[4] = {"softname", "soft_download", "size", "version"};

}  // namespace

ListFiller::ListFiller(JsonDocument& document, EngineRegistry& engines,
                       std::function<void()> rowsWaiting, int maxRowsPerAnswer)
    : document_(document),
      engines_(engines),
      rowsWaiting_(std::move(rowsWaiting)),
      maxRowsPerAnswer_(maxRowsPerAnswer) {}

ListFiller::~ListFiller() { stop(); }

void ListFiller::start(Text decodedAnswer) {
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  answers_.push_back(std::move(decodedAnswer));
  ++unfinishedAnswers_;
  // A running worker picks the new answer up from the queue before it leaves, because run checks
  // the queue under the same lock.
  if (running_) return;
  // The previous worker has left its loop (running_ is false); joining it is immediate.
  if (worker_.joinable()) {
    std::thread previous = std::move(worker_);
    lock.unlock();
    previous.join();
    lock.lock();
    // While the lock was released, stop() or another start() may have changed the state, so it is
    // checked again.
    if (stopping_ || running_) return;
  }
  running_ = true;
  worker_ = std::thread([this] { run(); });
}

void ListFiller::run() {
  for (;;) {
    Text answer;
    {
      std::lock_guard lock(mutex_);
      if (answers_.empty() || stopping_) {
        running_ = false;
        idle_.notify_all();
        return;
      }
      answer = std::move(answers_.front());
      answers_.pop_front();
    }
    // Filling runs outside the lock, so start, takeRows and stop are not held up while a script
    // parses.
    fillResultList(answer);
  }
}

void ListFiller::fillResultList(const Text& answer) {
  document_.parse(answer, false);
  // Caps the claimed count. With 250000 hits and the default cap, only the first 100000 rows are
  // read.
  const int count = std::min(document_.getCount("data.list"), maxRowsPerAnswer_);
  hitCounter_ = 1;
  // stopRequested_ is atomic, so stop() ends this loop without the mutex. The end marker is still
  // built, but deliver drops it once stopping_ is set.
  while (hitCounter_ <= count && !stopRequested_) {
    FilledRow row;
    const Text prefix = "data.list[" + std::to_string(hitCounter_ - 1) + "].";
    for (int column = 0; column < 4; ++column) {
      row.cells[column] = document_.getText(prefix + kMembers[column], false);
    }
    deliver(std::move(row));
    ++hitCounter_;
  }
  FilledRow end;
  end.endOfAnswer = true;
  deliver(std::move(end));
}

void ListFiller::deliver(FilledRow row) {
  bool wasEmpty = false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    wasEmpty = rows_.empty();
    rows_.push_back(std::move(row));
  }
  if (wasEmpty && rowsWaiting_) rowsWaiting_();
}

// Each end marker taken lowers unfinishedAnswers_, so busy() stays true until the window has taken
// every answer's end.
bool ListFiller::takeRows(std::size_t maxRows, std::vector<FilledRow>& out) {
  std::lock_guard lock(mutex_);
  const std::size_t n = std::min(maxRows, rows_.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (rows_.front().endOfAnswer) --unfinishedAnswers_;
    out.push_back(std::move(rows_.front()));
    rows_.pop_front();
  }
  return !rows_.empty();
}

bool ListFiller::busy() const {
  std::lock_guard lock(mutex_);
  return unfinishedAnswers_ > 0;
}

void ListFiller::stop() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  stopRequested_ = true;
  answers_.clear();
  rows_.clear();
  unfinishedAnswers_ = 0;
  // A script may be running or about to start; keep interrupting until the worker has left.
  while (running_) {
    lock.unlock();
    engines_.interruptAll();
    lock.lock();
    // The short wait lets a script that starts after one interrupt be interrupted again on the
    // next pass.
    idle_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !running_; });
  }
  std::thread worker = std::move(worker_);
  lock.unlock();
  if (worker.joinable()) worker.join();
}

}  // namespace vintrel
