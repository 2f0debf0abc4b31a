/*
 * Tests the coroutine tasks that async code is built on: how results and errors travel, how
 * cancellation ends a chain, and how work comes back to the main loop from timers, worker threads,
 * GIO and plain callbacks. A spawned task runs in place up to its first wait and then belongs to
 * its scope, which cancels it when destroyed. A cancelled task does not resume and its done
 * callback is not called, but its frame is freed, so many tests check a log or a flag after
 * draining the loop. Tests about time install a fake clock before they spawn.
 */
#include "core/async/task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/cancellation.h"
#include "core/async/fake_clock.h"
#include "core/async/task_scope.h"
#include "core/async/time_limit.h"
#include "core/async/waiter_list.h"
#include "core/glib/gobject_ptr.h"
#include "core/glib/unique_ptrs.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::async {
namespace {

using namespace std::chrono_literals;
using corvanta::test::runTask;
using corvanta::test::runUntil;

// A distinct type, so the tests can check that an error keeps its exact type on its way through
// awaits and threads.
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The zero delay puts a wait between the start and the outcome, so the value or error is handed
// over on resumption and not straight from the first call.
Task<int> leaf(int value, bool fail) {
  co_await delay(0ms);
  if (fail) throw FormatError("bad field: count");
  co_return value;
}

// Has no handler of its own: an error from leaf() passes through, and the doubling is skipped.
Task<int> middle(int value, bool fail) {
  const int inner = co_await leaf(value, fail);
  co_return inner * 2;
}

// Catches two awaits above the throw. Without a failure, 21 is doubled and comes out as "42".
Task<std::string> outer(bool fail) {
  try {
    const int v = co_await middle(21, fail);
    co_return std::to_string(v);
  } catch (const FormatError& e) {
    co_return std::string("caught: ") + e.what();
  }
}

TEST(TaskTest, ValuesAndErrorsCrossNestedAwaits) {
  EXPECT_EQ(runTask(outer(false)).get(), "42");
  EXPECT_EQ(runTask(outer(true)).get(), "caught: bad field: count");

  // The outcome holds the error until get() rethrows it, so ok() can be asked first.
  auto failed = runTask(middle(1, true));
  ASSERT_FALSE(failed.ok());
  EXPECT_THROW(failed.get(), FormatError);
}

Task<void> throwsAtOnce() {
  throw std::logic_error("boom");
  // Makes the function a coroutine. Without it the exception would leave the call itself, before
  // spawn() had a task to watch.
  co_return;
}

TEST(TaskTest, UncaughtErrorOfDetachedWorkReachesTheHandler) {
  std::vector<std::string> seen;
  // The handler is shared by the whole process and this one refers to the local `seen`, so the
  // previous one is put back before the test ends.
  auto previous = setUnhandledErrorHandler([&seen](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      seen.push_back(ex.what());
    }
  });
  TaskScope scope;
  // Spawned without a done callback, so an error has no receiver other than the handler.
  spawn(scope, throwsAtOnce());
  spawn(scope, middle(3, true));
  runUntil([&seen] { return seen.size() == 2; });
  setUnhandledErrorHandler(previous);
  // "boom" comes first because it is thrown before any wait, while the other error follows a
  // delay.
  EXPECT_EQ(seen, (std::vector<std::string>{"boom", "bad field: count"}));
}

// Records where a coroutine got to, and whether its frame was destroyed.
struct Probe {
  std::vector<std::string>* log;
  std::string name;
  // Runs when the coroutine ends and also when a cancelled frame is freed; a "resumed" line before
  // it tells the two apart. `log` must outlive the coroutine.
  ~Probe() { log->push_back(name + " destroyed"); }
};

Task<void> waitThenLog(std::vector<std::string>* log, std::string name, Duration wait) {
  Probe probe{log, name};
  log->push_back(name + " waits");
  co_await delay(wait);
  log->push_back(name + " resumed");
}

// Adds an outer frame without a probe: a missing "after inner" line shows that the outer coroutine
// did not go on after a cancel.
Task<void> nested(std::vector<std::string>* log, std::string name, Duration wait) {
  co_await waitThenLog(log, name + ".inner", wait);
  log->push_back(name + " after inner");
}

TEST(TaskTest, TimersResumeInDueOrderThroughTheClock) {
  FakeClock clock;
  ScopedClockOverride useClock(clock);
  std::vector<std::string> log;
  TaskScope scope;
  spawn(scope, waitThenLog(&log, "c", 8s));
  spawn(scope, waitThenLog(&log, "a", 2s));
  spawn(scope, waitThenLog(&log, "b", 4s));
  spawn(scope, waitThenLog(&log, "a2", 2s));
  // Each spawn has already run to its wait and logged it; those lines are dropped so the checks
  // see resumptions alone.
  log.clear();
  clock.advance(3s);
  // At 3s the two waits of 2s are due. They share a due time and resume in the order they were
  // started.
  EXPECT_EQ(log, (std::vector<std::string>{"a resumed", "a destroyed", "a2 resumed", "a2 destroyed"}));
  log.clear();
  // Moves the clock from 3s to 8s, passing b at 4s and reaching c exactly at 8s.
  clock.advance(5s);
  EXPECT_EQ(log, (std::vector<std::string>{"b resumed", "b destroyed", "c resumed", "c destroyed"}));
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(TaskTest, CancelledWaitNeverResumesAndFramesAreFreed) {
  FakeClock clock;
  ScopedClockOverride useClock(clock);
  std::vector<std::string> log;
  bool doneCalled = false;
  {
    TaskScope scope;
    spawn(scope, nested(&log, "n", 30s), [&doneCalled](Outcome<void>) { doneCalled = true; });
    EXPECT_EQ(log, (std::vector<std::string>{"n.inner waits"}));
  }  // the owner goes: its scope cancels the task
  corvanta::test::drainMainLoop();
  // The inner frame was freed without resuming, and the outer one logged nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"n.inner waits", "n.inner destroyed"}));
  // The cancelled wait took its timer along, so nothing is left to fire into a freed frame.
  EXPECT_EQ(clock.pendingTimers(), 0u);
  clock.advance(60s);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_FALSE(doneCalled);
}

TEST(TaskTest, HandleCancelsOneTaskAndCancelAllLeavesScopeUsable) {
  FakeClock clock;
  ScopedClockOverride useClock(clock);
  std::vector<std::string> log;
  TaskScope scope;
  TaskHandle first = spawn(scope, waitThenLog(&log, "first", 1s));
  TaskHandle second = spawn(scope, waitThenLog(&log, "second", 1s));
  // Cancels one task of the scope; the other keeps waiting.
  first.cancel();
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(first.finished());
  EXPECT_FALSE(second.finished());
  scope.cancelAll();
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(second.finished());
  // cancelAll() ends the tasks of that moment and does not close the scope: a later spawn runs
  // normally.
  spawn(scope, waitThenLog(&log, "third", 1s));
  clock.advance(1s);
  EXPECT_EQ(log, (std::vector<std::string>{"first waits", "second waits", "first destroyed", "second destroyed",
                                           "third waits", "third resumed", "third destroyed"}));
}

// Tasks that ended leave the scope's list wherever they stood in it: the scope then cancels only
// those still waiting, also when it goes.
TEST(TaskTest, ScopeCancelsOnlyTheTasksStillWaitingWhateverEndedBefore) {
  FakeClock clock;
  ScopedClockOverride useClock(clock);
  std::vector<std::string> log;
  {
    TaskScope scope;
    spawn(scope, waitThenLog(&log, "last", 9s));
    spawn(scope, waitThenLog(&log, "middle", 1s));
    spawn(scope, waitThenLog(&log, "first", 9s));
    spawn(scope, waitThenLog(&log, "newest", 2s));
    // By 2s "middle" and "newest" have ended, one from between the others and one from the end of
    // the spawn order.
    clock.advance(2s);
    log.clear();
  }
  corvanta::test::drainMainLoop();
  // Sorted because the order in which a scope cancels its tasks is not what is tested here.
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"first destroyed", "last destroyed"}));
  clock.advance(10s);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

// Hands the chain's token out through the pointer and then waits, so the test can cancel from
// outside. The token is filled in before spawn() returns, as the first stretch runs in place.
Task<void> keepTokenThenWait(CancellationToken* token, std::vector<std::string>* log) {
  Probe probe{log, "holder"};
  *token = co_await currentCancellation();
  co_await delay(30s);
  log->push_back("holder resumed");
}

// The chain's GCancellable is made when the chain first asks for it; cancelling it from outside
// (through the token) still cancels the chain.
TEST(TaskTest, CancellingTheChainsTokenCancelsTheChain) {
  FakeClock clock;
  ScopedClockOverride useClock(clock);
  std::vector<std::string> log;
  TaskScope scope;
  CancellationToken token;
  bool done = false;
  TaskHandle handle = spawn(scope, keepTokenThenWait(&token, &log), [&done](Outcome<void>) { done = true; });
  ASSERT_FALSE(token.isCancelled());
  token.cancel();
  corvanta::test::drainMainLoop();
  // Goes past the 30 s wait: had the cancel not worked, "holder resumed" would be in the log.
  clock.advance(31s);
  EXPECT_EQ(log, (std::vector<std::string>{"holder destroyed"}));
  EXPECT_TRUE(handle.finished());
  EXPECT_FALSE(done);
}

// Notes the thread the work ran on and the thread the coroutine woke up on. Both pointers must
// stay valid until the task ends.
Task<int> poolWork(std::thread::id* workerThread, std::thread::id* resumedThread) {
  auto work = [workerThread] {
    *workerThread = std::this_thread::get_id();
    return 7;
  };
  const int value = co_await runInThreadPool(work);
  *resumedThread = std::this_thread::get_id();
  co_return value;
}

Task<int> poolFailure() {
  // The return type is spelled out because a lambda that just throws would be deduced as void, and
  // poolFailure() has to give an int.
  auto work = []() -> int { throw FormatError("decode failed"); };
  co_return co_await runInThreadPool(work);
}

TEST(TaskTest, ThreadPoolWorkRunsElsewhereAndResumesOnMain) {
  std::thread::id worker, resumed;
  EXPECT_EQ(runTask(poolWork(&worker, &resumed)).get(), 7);
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(resumed, std::this_thread::get_id());
  // The error is thrown on a worker and rethrown to whoever awaits it on the main thread.
  EXPECT_THROW(runTask(poolFailure()).get(), FormatError);
}

Task<void> cancelledPoolWork(std::atomic<bool>* release, std::atomic<bool>* workDone, bool* resumed) {
  // Spins until the test sets `release`, so the test decides when the worker is done.
  auto work = [release, workDone] {
    while (!release->load()) std::this_thread::yield();
    workDone->store(true);
  };
  co_await runInThreadPool(work);
  *resumed = true;
}

TEST(TaskTest, CancelledThreadPoolWaitKeepsItsFrameUntilTheWorkEnds) {
  std::atomic<bool> release{false}, workDone{false};
  bool resumed = false;
  TaskScope scope;
  TaskHandle handle = spawn(scope, cancelledPoolWork(&release, &workDone, &resumed));
  // The worker cannot be stopped midway: the cancel is noted, but the task stays unfinished until
  // the work returns.
  handle.cancel();
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(handle.finished());  // the worker still writes into the frame
  release = true;
  runUntil([&handle] { return handle.finished(); });
  EXPECT_TRUE(workDone);
  // The work ran to its end, yet the code after the await was skipped.
  EXPECT_FALSE(resumed);
}

Task<std::string> loadFile(std::string path) {
  // g_file_new_for_path returns a reference owned by the caller, and adopt() takes it over without
  // adding another.
  auto file = glib::GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
  // Both lambdas copy `file`, so the object stays alive from the start of the operation until its
  // result is read.
  auto start = [file](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    g_file_load_contents_async(file.get(), cancellable, callback, data);
  };
  auto finish = [file](GObject*, GAsyncResult* result) {
        char* contents = nullptr;
        gsize length = 0;
        glib::ErrorSlot error;
        const bool ok = g_file_load_contents_finish(file.get(), result, &contents, &length, nullptr, error.out());
        // On failure `contents` was not set, so there is no buffer to free before throwing.
        if (!ok) throw glib::GLibError(error.get());
        // The buffer is the caller's to free. It gets its owner before the string is built, so it
        // is released even if that copy throws.
        glib::GCharPtr owned(contents);
        // Built from the length, so a NUL byte inside the file does not cut the text short.
        return std::string(contents, length);
  };
  co_return co_await gioCall(start, finish);
}

TEST(TaskTest, GioCallGivesResultErrorAndHonoursCancellation) {
  corvanta::test::TempDir dir;
  dir.write("a.txt", "hello");
  EXPECT_EQ(runTask(loadFile(dir.file("a.txt"))).get(), "hello");

  auto missing = runTask(loadFile(dir.file("missing.txt")));
  try {
    missing.get();
    FAIL() << "expected an error";
  } catch (const glib::GLibError& e) {
    EXPECT_TRUE(e.matches(G_IO_ERROR, G_IO_ERROR_NOT_FOUND));
  }

  bool done = false;
  TaskScope scope;
  TaskHandle handle = spawn(scope, loadFile(dir.file("a.txt")), [&done](Outcome<std::string>) { done = true; });
  // Cancelled while the read may still be under way. The task counts as finished after the main
  // loop has run, and the done callback stays silent.
  handle.cancel();
  runUntil([&handle] { return handle.finished(); });
  EXPECT_FALSE(done);
}

Task<int> waitForCallback(std::thread::id* resumedOn) {
  // The completion is copied into a detached thread and resolved there. The thread uses nothing
  // else of the test, so it may outlive the coroutine.
  auto start = [](Completion<int> completion) { std::thread([completion] { completion.resolve(5); }).detach(); };
  const int v = co_await fromCallback<int>(start);
  *resumedOn = std::this_thread::get_id();
  co_return v;
}

TEST(TaskTest, CallbackCompletedOnAnotherThreadResumesOnMain) {
  std::thread::id resumedOn;
  EXPECT_EQ(runTask(waitForCallback(&resumedOn)).get(), 5);
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

// Stores the completion with the test and does not resolve it, which leaves the coroutine waiting
// until the test acts.
Task<void> waitForever(std::optional<Completion<void>>* keep, bool* resumed) {
  auto start = [keep](Completion<void> c) { keep->emplace(c); };
  co_await fromCallback<void>(start);
  *resumed = true;
}

TEST(TaskTest, LateCallbackAfterCancellationIsIgnored) {
  // Lives outside the scope's block, so it is still there after the task was cancelled.
  std::optional<Completion<void>> completion;
  bool resumed = false;
  {
    TaskScope scope;
    spawn(scope, waitForever(&completion, &resumed));
  }
  corvanta::test::drainMainLoop();
  ASSERT_TRUE(completion);
  // The waiting frame is gone by now: resolving must neither resume it nor touch it.
  completion->resolve();
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(resumed);
}

Task<bool> tokenSeesCancellation(TaskHandle* self, bool* afterCancel) {
  CancellationToken token = co_await currentCancellation();
  // Cancels the chain this very code runs in. The frame is not freed on the spot; the code goes on
  // to its next wait, so the token can still be read on the following line.
  self->cancel();
  *afterCancel = token.isCancelled();
  co_await delay(0ms);  // never resumes
  co_return true;
}

// Holds the task unstarted during the delay and runs it as part of its own chain, so the spawned
// handle cancels both.
Task<bool> delayThen(Task<bool> task) {
  co_await delay(1ms);
  co_return co_await std::move(task);
}

TEST(TaskTest, CurrentCancellationFollowsTheChain) {
  bool afterCancel = false;
  bool done = false;
  TaskHandle handle;
  TaskScope scope;
  // The task cancels itself through its handle; the wrapper's delay lets the handle exist first.
  auto task = tokenSeesCancellation(&handle, &afterCancel);
  FakeClock clock;
  ScopedClockOverride useClock(clock);
  handle = spawn(scope, delayThen(std::move(task)), [&done](Outcome<bool>) { done = true; });
  clock.advance(1ms);
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(afterCancel);
  EXPECT_FALSE(done);
  EXPECT_TRUE(handle.finished());
}

// Tasks parked in an owner go on when it says so, and fail rather than hang when it goes first; a
// task cancelled meanwhile stays cancelled.
TEST(TaskTest, AWaiterListResumesItsTasksOrFailsThemWhenItGoes) {
  TaskScope scope;
  auto list = std::make_unique<WaiterList>();
  std::optional<Outcome<void>> first, second;
  spawn(scope, list->wait(), [&first](Outcome<void> o) { first = std::move(o); });
  // Resumes the tasks parked at this moment; the ones added below wait anew.
  list->resumeAll();
  ASSERT_TRUE(runUntil([&] { return first.has_value(); }));
  EXPECT_TRUE(first->ok());

  bool cancelledCalled = false;
  spawn(scope, list->wait(), [&second](Outcome<void> o) { second = std::move(o); });
  auto cancelled = spawn(scope, list->wait(), [&cancelledCalled](Outcome<void>) { cancelledCalled = true; });
  // Cancelled before the list is destroyed, so this waiter must stay silent and not be failed with
  // the other one.
  cancelled.cancel();
  list.reset();
  ASSERT_TRUE(runUntil([&] { return second.has_value(); }));
  // A waiter whose list is destroyed gets an error it can handle, not an endless wait.
  EXPECT_THROW(second->get(), AbandonedWait);
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(cancelledCalled);
}

// The flag is set after the wait, so it tells whether the task was allowed to run to its end.
Task<int> answerAfter(Duration wait, bool* cancelledOrDone) {
  co_await delay(wait);
  *cancelledOrDone = true;
  co_return 7;
}

TEST(TaskTest, ATimeLimitGivesTheResultOrFailsAndCancelsTheTask) {
  FakeClock clock;
  ScopedClockOverride useClock(clock);
  TaskScope scope;
  bool finished = false;
  std::optional<Outcome<int>> inTime;
  // The answer is due at 1s and the limit at 5s, so the result wins.
  spawn(scope, withTimeLimit(answerAfter(1s, &finished), 5s), [&inTime](Outcome<int> o) { inTime = std::move(o); });
  clock.advance(1s);
  ASSERT_TRUE(runUntil([&] { return inTime.has_value(); }));
  EXPECT_EQ(inTime->get(), 7);
  EXPECT_EQ(clock.pendingTimers(), 0u) << "the limit's timer goes with the result";

  finished = false;
  std::optional<Outcome<int>> late;
  // Here the order is reversed: the limit of 5s ends before the answer due at 10s.
  spawn(scope, withTimeLimit(answerAfter(10s, &finished), 5s), [&late](Outcome<int> o) { late = std::move(o); });
  clock.advance(5s);
  ASSERT_TRUE(runUntil([&] { return late.has_value(); }));
  EXPECT_THROW(late->get(), TimeLimitExceeded);
  corvanta::test::drainMainLoop();
  // Fifteen seconds after the start, well past the answer's due time: a task that had merely been
  // ignored would have set the flag by now.
  clock.advance(10s);
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(finished) << "the task given up is cancelled";
}

}  // namespace
}  // namespace corvanta::async
