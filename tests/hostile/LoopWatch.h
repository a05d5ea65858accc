#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace vintrel::testing {

// Ticks a short timer on the window thread and keeps the longest gap between two ticks: how long
// the event loop was kept from running.
class LoopWatch {
 public:
  LoopWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      longestGapMs_ = std::max(longestGapMs_, now - lastTickMs_);
      lastTickMs_ = now;
      ++ticks_;
    });
    clock_.start();
    timer_.start(5);
  }
  // Starts a new measure.
  void reset() {
    lastTickMs_ = clock_.elapsed();
    longestGapMs_ = 0;
    ticks_ = 0;
  }
  qint64 longestGapMs() const { return longestGapMs_; }
  int ticks() const { return ticks_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastTickMs_ = 0;
  qint64 longestGapMs_ = 0;
  int ticks_ = 0;
};

}  // namespace vintrel::testing
