/*
 * Checks two ways of combining a local store with a service. With cacheFirst a stored value is
 * returned at once and a refresh runs in a TaskScope, reporting its end through onRefreshed; with
 * nothing stored the caller waits for the fetch. With networkFirst the service is asked first and
 * the store is the fallback for network failures or while offline. Fixture and Remote script both
 * sides and record the calls, and the tests compare those records after turning the main loop.
 */
#include "core/refresh/cache_first.h"

#include <gtest/gtest.h>

#include "core/async/awaiters.h"
#include "tests/core/network/network_test_support.h"

namespace corvanta::refresh {
namespace {

using network::test::failedWith;
using network::test::runTask;

// A local store and a service, both scripted; records what the helpers did with them.
struct Fixture {
  std::optional<Cached<std::string>> stored;
  // A failing read must look the same to the caller as an empty store.
  bool readFails = false;
  bool storeFails = false;
  bool canRefresh = true;
  std::vector<std::optional<std::string>> fetchedWithTags;
  std::function<Fetched<std::string>()> answer = [] { return Fetched<std::string>("fresh", "t2"); };
  std::vector<std::pair<Cached<std::string>, RefreshOutcome>> refreshed;
  std::vector<std::pair<std::string, std::optional<std::string>>> storedValues;
  // Fails the first report only. The helper then reports again with the outcome failed, and that
  // second call has to be recorded for the test to see it.
  bool onRefreshedThrowsOnce = false;

  // These coroutines are static and take the fixture as a parameter because parameters live in the
  // coroutine frame. Captures of a coroutine lambda belong to the lambda object and would dangle
  // if it went before the task ended.
  static async::Task<std::optional<Cached<std::string>>> readFrom(Fixture* f) {
    if (f->readFails) throw std::runtime_error("disk");
    co_return f->stored;
  }
  static async::Task<Fetched<std::string>> fetchFrom(Fixture* f, std::optional<std::string> tag) {
    f->fetchedWithTags.push_back(tag);
    co_await async::delay(async::Duration::zero());  // the service answers on a later turn
    co_return f->answer();
  }
  static async::Task<void> storeTo(Fixture* f, std::string value, std::optional<std::string> tag) {
    if (f->storeFails) throw std::runtime_error("disk full");
    f->storedValues.emplace_back(value, tag);
    co_return;
  }

  // The callbacks hold a pointer to this fixture, so it must outlive each task started from them.
  // Assigning a new Fixture to the same variable keeps the address valid.
  CacheFirstSources<std::string> sources() {
    CacheFirstSources<std::string> s;
    s.read = [this] { return readFrom(this); };
    s.fetch = [this](std::optional<std::string> tag) { return fetchFrom(this, std::move(tag)); };
    s.store = [this](std::string value, std::optional<std::string> tag) { return storeTo(this, value, tag); };
    s.canRefresh = [this] { return canRefresh; };
    s.onRefreshed = [this](Cached<std::string> value, RefreshOutcome outcome) {
      if (onRefreshedThrowsOnce) {
        // Cleared before the throw, so the next report goes through.
        onRefreshedThrowsOnce = false;
        throw std::runtime_error("screen gone");
      }
      refreshed.emplace_back(std::move(value), outcome);
    };
    return s;
  }
};

// The scope is declared after the fixture and is therefore destroyed first, while the object its
// tasks point to still exists.
class CacheFirstTest : public ::testing::Test {
 protected:
  // The Outcome holds either the value or the exception, so a test can inspect a failure without
  // catching it; get() rethrows it.
  async::Outcome<Cached<std::string>> load() {
    auto sources = f_.sources();
    return runTask(cacheFirst(&background_, sources));
  }
  Fixture f_;
  async::TaskScope background_;
};

// Each case starts from the same stored value, tagged "t1", and differs in how the refresh ends. A
// failed refresh hands back the old value marked stale, and an error thrown by onRefreshed itself
// counts as such a failure, even though the fetch had succeeded.
TEST_F(CacheFirstTest, AStoredValueComesAtOnceAndTheBackgroundRefreshReportsHowItEnded) {
  using Refreshed = std::pair<Cached<std::string>, RefreshOutcome>;
  const Cached<std::string> old{"old", "t1", false};
  struct Case {
    const char* name;
    std::function<Fetched<std::string>()> answer;
    bool onRefreshedThrows;
    Refreshed expected;
  };
  const std::vector<Case> cases = {
      {"not modified", [] { return Fetched<std::string>::notModified(); }, false, {old, RefreshOutcome::unchanged}},
      {"new value", [] { return Fetched<std::string>("fresh", "t2"); }, false,
       {Cached<std::string>{"fresh", "t2", false}, RefreshOutcome::updated}},
      {"fetch fails", []() -> Fetched<std::string> { throw std::runtime_error("503"); }, false,
       {old.asStale(), RefreshOutcome::failed}},
      {"onRefreshed fails", [] { return Fetched<std::string>("fresh", "t2"); }, true,
       {old.asStale(), RefreshOutcome::failed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f_ = Fixture{};
    f_.stored = old;
    f_.answer = c.answer;
    f_.onRefreshedThrowsOnce = c.onRefreshedThrows;
    auto shown = load();
    ASSERT_TRUE(shown.ok());
    EXPECT_EQ(*shown.value, old);  // as read, not marked stale
    // The refresh is still under way when load returns, so the loop has to turn until the report
    // arrives.
    ASSERT_TRUE(corvanta::test::runUntil([&] { return !f_.refreshed.empty(); }));
    // The stored tag goes out with the one fetch, which is what allows the service to answer "not
    // modified".
    EXPECT_EQ(f_.fetchedWithTags, (std::vector<std::optional<std::string>>{"t1"}));
    EXPECT_EQ(f_.refreshed, (std::vector<Refreshed>{c.expected}));
  }
}

TEST_F(CacheFirstTest, NothingStoredFetchesFirstAndItsFailuresReachTheCaller) {
  f_.readFails = true;  // counts as nothing stored
  auto first = load();
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first.value, (Cached<std::string>{"fresh", "t2", false}));
  // No value was read, so there is no tag to send. The fetched value is returned directly and also
  // stored, and onRefreshed stays silent because no background refresh took place.
  EXPECT_EQ(f_.fetchedWithTags, (std::vector<std::optional<std::string>>{std::nullopt}));
  EXPECT_EQ(f_.storedValues.size(), 1u);
  EXPECT_TRUE(f_.refreshed.empty());

  f_ = Fixture{};
  // A full disk costs only the stored copy; the caller still gets the fetched value.
  f_.storeFails = true;  // ignored
  EXPECT_TRUE(load().ok());

  f_ = Fixture{};
  // Without a tag in the request and without a stored value, "not modified" leaves nothing to
  // return, so it becomes an error of its own type.
  f_.answer = [] { return Fetched<std::string>::notModified(); };
  auto unasked = load();
  ASSERT_TRUE(failedWith<UnaskedNotModified>(unasked));
  try {
    unasked.get();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "The server reported no change without being asked");
  }

  f_ = Fixture{};
  f_.answer = []() -> Fetched<std::string> { throw std::invalid_argument("bad answer"); };
  EXPECT_TRUE(failedWith<std::invalid_argument>(load()));
}

// The stale flag turns from false to true on the way out, since no refresh will follow to confirm
// the value.
TEST_F(CacheFirstTest, WithoutRefreshTheStoredValueComesStaleAndNothingIsFetched) {
  f_.stored = Cached<std::string>{"old", "t1", false};
  f_.canRefresh = false;
  auto shown = load();
  ASSERT_TRUE(shown.ok());
  EXPECT_EQ(*shown.value, (Cached<std::string>{"old", "t1", true}));
  EXPECT_TRUE(f_.fetchedWithTags.empty());
  EXPECT_TRUE(f_.refreshed.empty());
}

TEST_F(CacheFirstTest, AGoneOwnerHearsNothingOfItsBackgroundRefresh) {
  f_.stored = Cached<std::string>{"old", "t1", false};
  f_.answer = [] { return Fetched<std::string>("fresh", "t2"); };
  auto sources = f_.sources();
  async::Outcome<Cached<std::string>> shown;
  {
    // This scope lives only for the inner block. The fetch answers on a later turn, so the refresh
    // is still pending when the scope is destroyed, and draining the loop afterwards shows that no
    // report gets out.
    async::TaskScope owner;
    shown = runTask(cacheFirst(&owner, sources));
  }  // the owner goes before its refresh gets a turn
  corvanta::test::drainMainLoop();
  ASSERT_TRUE(shown.ok());
  EXPECT_TRUE(f_.refreshed.empty());
}

// ---- networkFirst ----------------------------------------------------------------------------------

struct Remote {
  std::optional<std::string> stored;
  std::function<std::string()> answer = [] { return std::string("fresh"); };
  int fetches = 0;
  std::vector<std::string> storedValues;

  static async::Task<std::string> fetchFrom(Remote* r) {
    ++r->fetches;
    co_return r->answer();
  }
  static async::Task<std::optional<std::string>> readFrom(Remote* r) { co_return r->stored; }
  static async::Task<void> storeTo(Remote* r, std::string value) {
    r->storedValues.push_back(std::move(value));
    co_return;
  }
  NetworkFirstSources<std::string> sources(bool offline) {
    NetworkFirstSources<std::string> s;
    s.fetch = [this] { return fetchFrom(this); };
    s.offline = offline;
    s.read = [this] { return readFrom(this); };
    s.store = [this](std::string value) { return storeTo(this, std::move(value)); };
    return s;
  }
};

// A stored value replaces a failed fetch only when the failure came from the network. A
// SocketException gives "old", or reaches the caller if nothing is stored, while an
// invalid_argument from a malformed answer is passed on even though "old" is available, so bad
// data is not hidden behind the store.
TEST(NetworkFirstTest, TheServiceFirstThenTheStoredValueAfterANetworkFailureOrWhileOffline) {
  auto run = [](Remote& remote, bool offline) {
    auto sources = remote.sources(offline);
    return runTask(networkFirst(sources));
  };
  Remote online;
  online.stored = "old";
  EXPECT_EQ(*run(online, false).value, "fresh");
  EXPECT_EQ(online.storedValues, (std::vector<std::string>{"fresh"}));

  Remote offline;
  offline.stored = "old";
  EXPECT_EQ(*run(offline, true).value, "old");
  EXPECT_EQ(offline.fetches, 0);

  Remote offlineEmpty;  // fetches anyway
  EXPECT_EQ(*run(offlineEmpty, true).value, "fresh");
  EXPECT_EQ(offlineEmpty.fetches, 1);

  Remote socketFailure;
  socketFailure.stored = "old";
  socketFailure.answer = []() -> std::string { throw network::SocketException("refused", "http://x"); };
  EXPECT_EQ(*run(socketFailure, false).value, "old");

  Remote socketFailureEmpty;
  socketFailureEmpty.answer = socketFailure.answer;
  EXPECT_TRUE(failedWith<network::SocketException>(run(socketFailureEmpty, false)));

  Remote formatError;
  formatError.stored = "old";
  formatError.answer = []() -> std::string { throw std::invalid_argument("not a playlist"); };
  EXPECT_TRUE(failedWith<std::invalid_argument>(run(formatError, false)));
}

}  // namespace
}  // namespace corvanta::refresh
