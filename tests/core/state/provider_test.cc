/*
 * Checks the provider container: building on first use, telling watchers about changes, rebuilding
 * after invalidation, and disposal once nobody watches. Providers are constants at namespace
 * scope, while the built values live in a container, so one provider can have separate values in
 * two containers. Build functions count their runs in globals, which the tests reset and compare.
 * Disposal of unwatched elements waits for a turn of the main loop, so tests drain the loop before
 * checking what is gone.
 */
#include "core/state/provider.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/async/fake_clock.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"

namespace corvanta::state {
namespace {

using namespace std::chrono_literals;

struct CounterState {
  int count = 0;
  std::string label;
  // Equality is what decides whether a new state counts as a change, so both fields have to take
  // part.
  bool operator==(const CounterState&) const = default;
};

// Counts live controllers and builds, so tests can see rebuilds and disposal.
struct Tally {
  int builds = 0;
  int live = 0;
  int storedStart = 0;  // what a fresh controller reads from "storage"
};
// Global because the providers below are constants whose build functions capture nothing and have
// no other way to reach a test's data.
Tally gTally;

class CounterController : public Controller<CounterState> {
 public:
  // The ref may be null, but then reload must not be called, as it uses the ref unchecked.
  // FakeCounter is built that way.
  explicit CounterController(int start, Ref* ref = nullptr) : Controller(CounterState{start, "start"}), ref_(ref) {
    ++gTally.live;
  }
  ~CounterController() override { --gTally.live; }
  void add(int n) { setState(CounterState{state().count + n, state().label}); }
  void relabel(std::string label) { setState(CounterState{state().count, std::move(label)}); }
  // Starts over from storage: the controller asks for its own rebuild and keeps running meanwhile.
  void reload() {
    // The rebuild is put off to a later turn. If it happened here, this controller would be
    // destroyed inside its own method and the relabel below would touch a dead object.
    ref_->invalidateSelf();
    relabel("reloading");
  }

 private:
  Ref* ref_;
};

const ControllerProvider<CounterController> counterProvider([](Ref& ref) {
  ++gTally.builds;
  return std::make_unique<CounterController>(gTally.storedStart, &ref);
});

// Derived value: only the parity of the count.
const Provider<std::string> parityProvider([](Ref& ref) {
  // Watching ties this value to the counter: it is worked out again when the counter changes, but
  // its own watchers hear of it only if the text differs.
  return ref.watch(counterProvider).count % 2 == 0 ? std::string("even") : std::string("odd");
});

class ProviderTest : public ::testing::Test {
 protected:
  // Resets only the tally; the other globals are reset by the tests that use them.
  void SetUp() override { gTally = Tally{}; }
};

TEST_F(ProviderTest, WatchersAreToldOnlyOnChange) {
  ProviderContainer container;
  std::vector<std::string> parities;
  std::vector<int> counts;
  auto paritySub = container.listen(parityProvider, [&](const std::string& p) { parities.push_back(p); });
  auto countSub = container.listen(counterProvider, [&](const CounterState& s) { counts.push_back(s.count); });
  auto& controller = container.controller(counterProvider);
  controller.add(1);
  controller.add(0);           // same state: nobody is told
  controller.relabel("x");     // counter changes, parity does not
  controller.add(2);           // still odd
  controller.add(1);
  // The second 1 comes from relabel, which changes the state but not the count. The add(0) leaves
  // no entry. The count goes 0, 1, 3, 4, so the parity changes just twice, to odd at 1 and to even
  // at 4.
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 3, 4}));
  EXPECT_EQ(parities, (std::vector<std::string>{"odd", "even"}));
  EXPECT_EQ(container.read(parityProvider), "even");
  EXPECT_EQ(gTally.builds, 1);
}

TEST_F(ProviderTest, InvalidationRebuildsAControllerFromStorage) {
  ProviderContainer container;
  std::vector<int> counts;
  auto sub = container.listen(counterProvider, [&](const CounterState& s) { counts.push_back(s.count); });
  container.controller(counterProvider).add(5);
  gTally.storedStart = 42;
  // With a watcher present the rebuild is done by the time this returns: the second build has run,
  // the first controller is destroyed and the watcher has been told 42.
  container.invalidate(counterProvider);
  EXPECT_EQ(gTally.builds, 2);
  EXPECT_EQ(gTally.live, 1);  // the old controller is gone
  EXPECT_EQ(container.read(counterProvider).count, 42);
  EXPECT_EQ(counts, (std::vector<int>{5, 42}));
  EXPECT_EQ(container.read(parityProvider), "even");

  // A controller may ask for its own rebuild from one of its methods.
  gTally.storedStart = 3;
  container.controller(counterProvider).reload();
  // The old controller is still in place and its state change was accepted; the value from storage
  // appears only after the loop has turned.
  EXPECT_EQ(container.read(counterProvider).label, "reloading");
  corvanta::test::drainMainLoop();
  EXPECT_EQ(container.read(counterProvider).count, 3);
  // The repeated 42 is the "reloading" label being announced with the count unchanged, and 3 is
  // the rebuilt controller's state.
  EXPECT_EQ(counts, (std::vector<int>{5, 42, 42, 3}));

  // Unwatched: invalidation drops it; the next read builds afresh.
  sub.cancel();
  corvanta::test::drainMainLoop();
  EXPECT_EQ(gTally.live, 0);
  gTally.storedStart = 7;
  // Nothing was left alive, so this builds a new controller and returns its state, which shows the
  // value now in storage.
  EXPECT_EQ(container.refresh(counterProvider).count, 7);
}

struct Member {
  std::string id;
  bool operator==(const Member&) const = default;
};
std::map<std::string, int> gDisposed;

const Family<Provider<Member>, std::string> memberProvider([](Ref& ref, const std::string& id) {
  // The id is captured by copy because the parameter is a reference, and the callback runs long
  // after the build function has returned.
  ref.onDispose([id] { ++gDisposed[id]; });
  return Member{id};
});

// The same build with a different lifetime: losing the last watcher does not dispose these
// members. The "kept " prefix keeps their counts apart in the shared map.
const Family<Provider<Member>, std::string> keptMemberProvider(
    [](Ref& ref, const std::string& id) {
      ref.onDispose([id] { ++gDisposed["kept " + id]; });
      return Member{id};
    },
    Lifetime::keepAlive);

TEST_F(ProviderTest, FamilyMemberIsDisposedWhenItsLastWatcherGoes) {
  gDisposed.clear();
  ProviderContainer container;
  // One key leads to one provider object, so separate calls with "42" refer to the same element in
  // the container.
  EXPECT_EQ(&memberProvider("42"), &memberProvider("42"));
  auto first = container.listen(memberProvider("42"), [](const Member&) {});
  auto second = container.listen(memberProvider("42"), [](const Member&) {});
  auto other = container.listen(memberProvider("7"), [](const Member&) {});
  auto kept = container.listen(keptMemberProvider("42"), [](const Member&) {});
  EXPECT_EQ(container.read(memberProvider("42")).id, "42");

  first.cancel();
  corvanta::test::drainMainLoop();
  // One of two watchers is left, which is enough to keep the element.
  EXPECT_TRUE(container.contains(memberProvider("42")));
  second.cancel();
  kept.cancel();
  // Dropping and taking a watch within one turn does not dispose it.
  other.cancel();
  // The cancel above only schedules a check on a later turn, and by then the new watch is in
  // place. This spares a rebuild when a watcher is swapped for another.
  other = container.listen(memberProvider("7"), [](const Member&) {});
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(container.contains(memberProvider("42")));
  EXPECT_TRUE(container.contains(memberProvider("7")));
  EXPECT_TRUE(container.contains(keptMemberProvider("42")));
  // Comparing the whole map also proves that neither "7" nor the kept member was disposed.
  EXPECT_EQ(gDisposed, (std::map<std::string, int>{{"42", 1}}));

  // Invalidating the family rebuilds its built members (7 is watched) and leaves the kept family alone.
  container.invalidate(memberProvider);
  // Rebuilding a watched member first disposes the previous build, so the callback has run once
  // although the watch continues.
  EXPECT_EQ(gDisposed["7"], 1);
  EXPECT_EQ(gDisposed.count("kept 42"), 0u);

  // An unwatched read builds, then goes on the next turn.
  EXPECT_EQ(container.read(memberProvider("9")).id, "9");
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(container.contains(memberProvider("9")));
}

std::map<std::string, int> gMediaBuilds;

// Keyed like the media families; an id starting with "pinned" keeps its element once built.
const Family<Provider<Member>, std::string> mediaMemberProvider([](Ref& ref, const std::string& id) {
  // The running number goes into the member's id, so a rebuild shows up as a different value, such
  // as "a #2" after "a #1". The count is shared by all containers.
  ++gMediaBuilds[id];
  if (id.rfind("pinned", 0) == 0) ref.keepAlive();
  return Member{id + " #" + std::to_string(gMediaBuilds[id])};
});
const Family<Provider<Member>, std::string> keptMediaMemberProvider(
    [](Ref&, const std::string& id) { return Member{id}; }, Lifetime::keepAlive);

TEST_F(ProviderTest, FamilyLetsGoOfMembersThatNoContainerHolds) {
  gMediaBuilds.clear();
  corvanta::test::drainMainLoop();
  // Counts are compared with this baseline, taken after pending disposals have run, so members
  // left from earlier use do not disturb the test.
  const std::size_t before = mediaMemberProvider.memberCount();
  auto first = std::make_unique<ProviderContainer>();
  ProviderContainer second;
  auto watchedInFirst = first->listen(mediaMemberProvider("a"), [](const Member&) {});
  auto watchedInSecond = second.listen(mediaMemberProvider("a"), [](const Member&) {});
  auto dropped = first->listen(mediaMemberProvider("b"), [](const Member&) {});
  EXPECT_EQ(first->read(mediaMemberProvider("pinned")).id, "pinned #1");
  EXPECT_EQ(first->read(keptMediaMemberProvider("k")).id, "k");
  EXPECT_FALSE(first->contains(mediaMemberProvider("never built")));
  // The four are "a", "b", "pinned" and "never built": merely naming a member to ask about it
  // creates its entry. "a" counts once although two containers hold it, and "k" belongs to the
  // other family.
  EXPECT_EQ(mediaMemberProvider.memberCount(), before + 4);

  // "a" is still watched in the second container; "b" and the unbuilt one go with nothing left.
  watchedInFirst.cancel();
  dropped.cancel();
  corvanta::test::drainMainLoop();
  EXPECT_EQ(mediaMemberProvider.memberCount(), before + 2);  // "a" and the pinned one
  // The first container's build was number 1 and this container's number 2. Still reading 2 shows
  // that releasing "a" in the first container did not touch this one.
  EXPECT_EQ(second.read(mediaMemberProvider("a")).id, "a #2");  // its own build, never redone
  EXPECT_TRUE(first->contains(mediaMemberProvider("pinned")));
  EXPECT_TRUE(first->contains(keptMediaMemberProvider("k")));

  // A released member comes back fresh: built again, from no earlier state.
  auto again = first->listen(mediaMemberProvider("b"), [](const Member&) {});
  EXPECT_EQ(first->read(mediaMemberProvider("b")).id, "b #2");

  // The container's end lets go of what it kept alive; what another container watches stays.
  again.cancel();
  first.reset();
  corvanta::test::drainMainLoop();
  // Only "a" is left, held by the second container. "pinned" went with the first container,
  // because keepAlive lasts no longer than the container that built the element.
  EXPECT_EQ(mediaMemberProvider.memberCount(), before + 1);
  EXPECT_EQ(keptMediaMemberProvider.memberCount(), 0u);
  EXPECT_EQ(second.read(mediaMemberProvider("a")).id, "a #2");
  // The second container had not built "pinned" before, so this is a new build and gets the next
  // number.
  EXPECT_EQ(second.read(mediaMemberProvider("pinned")).id, "pinned #2");
}

async::Task<int> loadNumber(int value, async::Duration takes, bool fail) {
  co_await async::delay(takes);
  if (fail) throw std::runtime_error("service unavailable");
  co_return value;
}

struct Source {
  int value = 1;
  bool fail = false;
};
Source gSource;

// The globals are read when the build starts, not when the delay ends, so a test can change them
// for the next load without altering the one in flight.
const FutureProvider<int> numberProvider([](Ref&) { return loadNumber(gSource.value, 2s, gSource.fail); });

TEST_F(ProviderTest, AsyncValueKeepsThePreviousValueWhileReloadingAndAfterAnError) {
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  gSource = Source{};
  ProviderContainer container;
  std::vector<std::string> seen;
  auto describe = [](const AsyncValue<int>& v) {
    std::string text = v.isLoading() ? "loading" : v.hasError() ? "error" : "data";
    if (v.hasValue()) text += " " + std::to_string(*v.valueOrNull());
    return text;
  };
  // The final true asks for the current value at once, which gives the first "loading" entry.
  // Without it a listener hears only later changes.
  auto sub = container.listen(numberProvider, [&](const AsyncValue<int>& v) { seen.push_back(describe(v)); }, true);
  clock.advance(2s);

  gSource.value = 2;
  container.invalidate(numberProvider);
  clock.advance(1s);
  gSource.value = 3;
  // The first reload has one second left and would deliver 2. The next advance passes the moment
  // it was due, yet the list goes from "loading 1" straight to "data 3".
  container.invalidate(numberProvider);  // the first reload's result must never arrive
  clock.advance(2s);

  gSource.fail = true;
  container.invalidate(numberProvider);
  clock.advance(2s);
  EXPECT_EQ(seen, (std::vector<std::string>{"loading", "data 1", "loading 1", "loading 1", "data 3", "loading 3",
                                            "error 3"}));
  // The error state still carries the earlier 3, but requireValue throws the load's error instead
  // of falling back to it.
  EXPECT_THROW(container.read(numberProvider).requireValue(), std::runtime_error);
}

TEST_F(ProviderTest, FutureOfWaitsForData) {
  async::FakeClock clock;
  async::ScopedClockOverride useClock(clock);
  gSource = Source{};
  gSource.value = 11;
  ProviderContainer container;
  async::TaskScope scope;
  std::optional<int> result;
  // Awaiting the future also starts the load, as nothing else in this container reads the
  // provider. The result stays empty through the drain because the fake clock has not yet reached
  // the two seconds.
  async::spawn(scope, futureOf(&container, &numberProvider), [&result](async::Outcome<int> o) { result = o.get(); });
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(result);
  clock.advance(2s);
  corvanta::test::runUntil([&result] { return result.has_value(); });
  EXPECT_EQ(result, 11);
}

class FakeCounter : public CounterController {
 public:
  FakeCounter() : CounterController(100) {}
};

// The parity provider is not overridden itself, yet it sees 100 because its watch is resolved
// through the container. Zero builds prove that the original counter function was not run, and the
// overridden future has its data at once, without any clock.
TEST_F(ProviderTest, OverridesReplaceProvidersAndFamilies) {
  ProviderContainer container({
      counterProvider.overrideWith([](Ref&) { return std::make_unique<FakeCounter>(); }),
      memberProvider.overrideWith([](Ref&, const std::string& id) { return Member{"fake " + id}; }),
      numberProvider.overrideWithValue(5),
  });
  EXPECT_EQ(container.read(counterProvider).count, 100);
  EXPECT_EQ(container.read(parityProvider), "even");
  EXPECT_EQ(container.read(memberProvider("1")).id, "fake 1");
  EXPECT_EQ(*container.read(numberProvider).valueOrNull(), 5);
  EXPECT_EQ(gTally.builds, 0);
}

bool gSessionMissing = true;
const Provider<int> sessionProvider([](Ref&) -> int {
  if (gSessionMissing) throw std::runtime_error("no session");
  return 41;
});
const Provider<int> dependsOnSession([](Ref& ref) { return ref.watch(sessionProvider) + 1; });
// The watch runs while the arguments are evaluated, before a task exists, so a missing session
// throws out of the build function itself. The future provider has to turn that into an error
// value.
const FutureProvider<int> futureOfSession([](Ref& ref) { return loadNumber(ref.watch(sessionProvider), 0s, false); });

TEST_F(ProviderTest, BuildErrorsReachTheReaderAndDependentsRecover) {
  gSessionMissing = true;
  ProviderContainer container;
  EXPECT_THROW(container.read(sessionProvider), std::runtime_error);
  // The error passes through the watch, so the reader of the dependent sees the session's own
  // exception type.
  EXPECT_THROW(container.read(dependsOnSession), std::runtime_error);
  // A future whose build fails at once holds the error as its value.
  EXPECT_TRUE(container.read(futureOfSession).hasError());

  std::vector<int> seen;
  Subscription sub;
  // The failed listen throws before the assignment, so sub stays empty and no watch is left
  // behind.
  EXPECT_THROW(sub = container.listen(dependsOnSession, [&seen](const int& v) { seen.push_back(v); }),
               std::runtime_error);
  auto keep = container.listen(futureOfSession, [](const AsyncValue<int>&) {});
  gSessionMissing = false;
  // Dependents that failed must still be linked to the session; otherwise they would keep their
  // old error. Here the direct read gives 41 + 1 = 42, and the watched future loads again.
  container.invalidate(sessionProvider);
  EXPECT_EQ(container.read(dependsOnSession), 42);
  // Even a zero delay may need a turn of the loop before the value is there.
  corvanta::test::runUntil([&container] { return container.read(futureOfSession).hasValue(); });
  EXPECT_EQ(*container.read(futureOfSession).valueOrNull(), 41);
}

}  // namespace
}  // namespace corvanta::state
