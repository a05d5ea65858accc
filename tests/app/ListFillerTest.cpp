/*
 * Drives ListFiller directly, with a real JsonDocument and engine registry and an empty wake-up
 * callback, so rows pile up until the test takes them. start queues an answer; the worker reads
 * answers one by one in the order given, adding rows and then one end-of-answer entry per answer,
 * and busy() reports whether work remains. Drain polls takeRows until the worker goes quiet. stop
 * interrupts a running script and makes later starts do nothing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/ListFiller.h"
#include "tests/common/Gbk.h"

namespace vintrel::testing {
namespace {

// The worker on its own, with a real document and engine; the test takes the rows itself.
class Filler : public ::testing::Test {
 protected:
  // The members are built in the order they are declared: engines_, then document_ from its
  // factory, then filler_ using both. In reverse order, filler_ is destroyed first.
  explicit Filler(int maxRows = ListFiller::kMaxRowsPerAnswer)
      : document_(engines_.factory()),
        filler_(
            document_, engines_, [] {}, maxRows) {}

  // Takes rows until the worker has gone quiet; returns every entry in order.
  std::vector<FilledRow> Drain() {
    std::vector<FilledRow> all;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (filler_.busy() && std::chrono::steady_clock::now() < deadline) {
      // When nothing was taken it sleeps 1 ms rather than spinning; the 20 s deadline keeps a
      // stuck worker from hanging the test.
      if (!filler_.takeRows(1000, all)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Collects rows posted between the last poll and busy() turning false.
    filler_.takeRows(1000000, all);
    return all;
  }

  EngineRegistry engines_;
  JsonDocument document_;
  ListFiller filler_;
};

class CappedFiller : public Filler {
 protected:
  CappedFiller() : Filler(500) {}
};

TEST_F(CappedFiller, HugeCountStopsAtTheCap) {
  filler_.start(R"({"errno":0,"data":{"list":Array(1000000000)}})");
  const std::vector<FilledRow> entries = Drain();
  // With a cap of 500, there are 500 rows and then one end-of-answer entry.
  ASSERT_EQ(entries.size(), 501u);
  for (std::size_t i = 0; i < 500; ++i) {
    EXPECT_FALSE(entries[i].endOfAnswer);
    // cells[0] holds the hit's softname; array holes have none, so it is empty.
    EXPECT_EQ(entries[i].cells[0], "");
  }
  EXPECT_TRUE(entries[500].endOfAnswer);
}

TEST_F(Filler, AnswersAreReadInOrderEachFromItsOwnCopy) {
  Text answer = R"({"data":{"list":[{"softname":"a0"},{"softname":"a1"}]}})";
  filler_.start(answer);
  // start keeps its own copy: this later change must not show in the rows read from the first
  // answer.
  answer = R"({"data":{"list":[{"softname":"changed"}]}})";  // the caller's text changes
  filler_.start(R"({"data":{"list":[{"softname":"b0","size":7}]}})");
  filler_.start("not JSON at all");
  const std::vector<FilledRow> entries = Drain();
  // 2 rows + end, 1 row + end, and an end alone for the text that is not JSON: 6 entries.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].cells[0], "a0");
  EXPECT_EQ(entries[1].cells[0], "a1");
  EXPECT_TRUE(entries[2].endOfAnswer);
  EXPECT_EQ(entries[3].cells[0], "b0");
  // cells[2] holds the size; the number 7 is shown as the text "7".
  EXPECT_EQ(entries[3].cells[2], "7");
  EXPECT_TRUE(entries[4].endOfAnswer);
  EXPECT_TRUE(entries[5].endOfAnswer);  // the broken answer adds nothing
  EXPECT_FALSE(filler_.busy());
}

TEST_F(Filler, StopInterruptsAnEndlessScriptAndIgnoresLaterAnswers) {
  filler_.start(R"({"data":{"list":(function(){for(;;){}})()}})");
  // Queued behind the endless script, this answer must never be read.
  filler_.start(R"({"data":{"list":[{"softname":"later"}]}})");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(filler_.busy());
  const auto started = std::chrono::steady_clock::now();
  filler_.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_FALSE(filler_.busy());
  filler_.start(R"({"data":{"list":[{"softname":"after stop"}]}})");
  // A start after stop is ignored and leaves the worker idle.
  EXPECT_FALSE(filler_.busy());
  std::vector<FilledRow> rest;
  filler_.takeRows(100, rest);
  EXPECT_TRUE(rest.empty());
}

}  // namespace
}  // namespace vintrel::testing
