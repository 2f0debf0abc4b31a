/*
 * Tests a chain that runs async writes one after another, and a generation counter whose tickets
 * tell whether a request is still the latest. The chain tests start several writers at once on a
 * fake clock and compare two lists: `log` records when a write really ran, `results` what its
 * caller got back. Time has to be advanced and the main loop drained in turns, since the end of
 * one link is what lets the next one start its wait.
 */
#include "core/async/serial_chain.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/fake_clock.h"
#include "core/async/generation.h"
#include "core/async/task_scope.h"
#include "tests/support/main_loop.h"

namespace corvanta::async {
namespace {

using namespace std::chrono_literals;

// A type of its own, so writer() catches just the failures of a write and lets other errors
// through.
struct WriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One write: logs its start, waits, logs its end; fails when asked.
Task<int> write(std::vector<std::string>* log, int id, Duration takes, bool fail) {
  log->push_back("start " + std::to_string(id));
  // Waits on the current clock, so each test must install its FakeClock before it starts a write.
  co_await delay(takes);
  log->push_back("end " + std::to_string(id));
  if (fail) throw WriteError("disk full");
  co_return id;
}

// Sends one write through the chain and notes how it ended. Making the write's task does not run
// its body; the chain starts it when its turn comes, which is why a skipped link leaves no "start"
// line.
Task<void> writer(SerialChain* chain, std::vector<std::string>* log, std::vector<std::string>* results, int id,
                  Duration takes, bool fail, SerialChain::OnPreviousError mode) {
  try {
    const int done = co_await chain->run(write(log, id, takes, fail), mode);
    results->push_back("ok " + std::to_string(done));
  } catch (const WriteError& e) {
    // The id is this writer's own, but the message may come from the link before it when `mode`
    // asks for a successful predecessor.
    results->push_back("failed " + std::to_string(id) + ": " + e.what());
  }
}

TEST(SerialChainTest, ConcurrentWritersRunOneAtATimeInOrder) {
  FakeClock clock;
  ScopedClockOverride useClock(clock);
  SerialChain chain;
  TaskScope scope;
  std::vector<std::string> log, results;
  const auto run = SerialChain::OnPreviousError::run;
  // Later writers are quicker: without the chain they would overtake the first.
  spawn(scope, writer(&chain, &log, &results, 1, 30ms, false, run));
  spawn(scope, writer(&chain, &log, &results, 2, 10ms, true, run));
  spawn(scope, writer(&chain, &log, &results, 3, 0ms, false, run));
  spawn(scope, writer(&chain, &log, &results, 4, 5ms, false, SerialChain::OnPreviousError::fail));
  // Run in sequence, the writes need 30 + 10 + 0 + 5 = 45 ms, and the loop allows up to 100 ms.
  // The limit makes a stuck chain fail the checks below instead of looping forever.
  for (int i = 0; i < 20 && results.size() < 4; ++i) {
    clock.advance(5ms);
    corvanta::test::drainMainLoop();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"start 1", "end 1", "start 2", "end 2", "start 3", "end 3", "start 4",
                                           "end 4"}));
  // Write 2's failure does not poison 3; 4 only asks for its predecessor (3), which succeeded.
  EXPECT_EQ(results, (std::vector<std::string>{"ok 1", "failed 2: disk full", "ok 3", "ok 4"}));
  EXPECT_FALSE(chain.busy());
}

// Write 2 asks for a successful predecessor and gets write 1's error without starting. Write 3
// does not ask, so it runs although 2 failed.
TEST(SerialChainTest, LinkThatAsksForSuccessFailsAfterAFailureWithoutRunning) {
  FakeClock clock;
  ScopedClockOverride useClock(clock);
  SerialChain chain;
  TaskScope scope;
  std::vector<std::string> log, results;
  spawn(scope, writer(&chain, &log, &results, 1, 1ms, true, SerialChain::OnPreviousError::run));
  spawn(scope, writer(&chain, &log, &results, 2, 1ms, false, SerialChain::OnPreviousError::fail));
  spawn(scope, writer(&chain, &log, &results, 3, 1ms, false, SerialChain::OnPreviousError::run));
  for (int i = 0; i < 10 && results.size() < 3; ++i) {
    clock.advance(1ms);
    corvanta::test::drainMainLoop();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"start 1", "end 1", "start 3", "end 3"}));
  EXPECT_EQ(results, (std::vector<std::string>{"failed 1: disk full", "failed 2: disk full", "ok 3"}));
}

// Sets the flag once the links queued before the flush are over, whether they ran or were
// cancelled.
Task<void> flushThenMark(SerialChain* chain, bool* flushed) {
  co_await chain->flush();
  *flushed = true;
}

TEST(SerialChainTest, FlushWaitsForEarlierLinksAndCancelledWaitersPassTheirTurn) {
  FakeClock clock;
  ScopedClockOverride useClock(clock);
  SerialChain chain;
  std::vector<std::string> log, results;
  TaskScope scope;
  auto otherScope = std::make_unique<TaskScope>();
  const auto run = SerialChain::OnPreviousError::run;
  spawn(scope, writer(&chain, &log, &results, 1, 10ms, false, run));
  spawn(*otherScope, writer(&chain, &log, &results, 2, 10ms, false, run));  // its owner goes while it waits
  bool flushed = false;
  spawn(scope, flushThenMark(&chain, &flushed));
  // Cancels write 2 while write 1 still holds the chain. Its turn must pass on, or the flush
  // behind it would wait forever.
  otherScope.reset();
  corvanta::test::drainMainLoop();
  // Enough time for write 1 alone. Had write 2 started after it, another 10 ms would be needed and
  // the flag would stay false.
  clock.advance(10ms);
  corvanta::test::runUntil([&flushed] { return flushed; });
  EXPECT_EQ(log, (std::vector<std::string>{"start 1", "end 1"}));
  EXPECT_EQ(results, (std::vector<std::string>{"ok 1"}));
  EXPECT_FALSE(chain.busy());
}

// Write 1 is running and write 2 is waiting when the chain goes. The waiting one is cancelled; the
// running one goes on to its end.
TEST(SerialChainTest, DestroyingTheChainCancelsWaitingLinks) {
  FakeClock clock;
  ScopedClockOverride useClock(clock);
  std::vector<std::string> log, results;
  TaskScope scope;
  TaskHandle waiting;
  {
    SerialChain chain;
    spawn(scope, writer(&chain, &log, &results, 1, 10ms, false, SerialChain::OnPreviousError::run));
    waiting = spawn(scope, writer(&chain, &log, &results, 2, 10ms, false, SerialChain::OnPreviousError::run));
  }
  corvanta::test::drainMainLoop();
  // Finished although the clock has not moved, so it was cancelled and did not get a turn.
  EXPECT_TRUE(waiting.finished());
  clock.advance(10ms);
  corvanta::test::drainMainLoop();
  // Write 1 completes and reports after the chain is gone, so a running link must not depend on
  // the chain object still existing.
  EXPECT_EQ(log, (std::vector<std::string>{"start 1", "end 1"}));
  EXPECT_EQ(results, (std::vector<std::string>{"ok 1"}));
}

// A ticket is good until a newer one is taken, the generation is invalidated, or the generation is
// destroyed.
TEST(GenerationTest, TicketsGoStaleOnNewRequestInvalidationAndDisposal) {
  auto generation = std::make_unique<Generation>();
  auto first = generation->next();
  EXPECT_TRUE(first.isCurrent());
  auto second = generation->next();
  EXPECT_FALSE(first.isCurrent());
  EXPECT_TRUE(second.isCurrent());
  EXPECT_TRUE(generation->current().isCurrent());
  generation->invalidate();
  EXPECT_FALSE(second.isCurrent());
  auto third = generation->next();
  // The ticket outlives its generation and can still be asked; it then answers that it is stale.
  generation.reset();
  EXPECT_FALSE(third.isCurrent());
  // A ticket that no generation gave out is never current.
  EXPECT_FALSE(Generation::Ticket().isCurrent());
}

}  // namespace
}  // namespace corvanta::async
