/*
 * Tests the per-account lists of recent and pending plays, from single store changes up to a sync
 * run and the provider that shows recent plays. Each test opens preferences in its own temporary
 * folder and either goes through the store's tasks or writes raw values under its keys. The sync
 * tests read the pending list, send its ids in order and take each accepted one off, with a
 * hand-driven send deciding when an answer arrives. The provider tests install the preferences as
 * the shared instance and compare what is returned with what is kept locally.
 */
#include "features/home/application/recent_plays_store.h"

#include <gtest/gtest.h>

#include "core/storage/preferences.h"
#include "features/library/domain/media_item_json.h"
#include "tests/features/library/application/library_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::home {
namespace {

using library::test::ids;
using library::test::item;

// Ids run from m0 to m(count - 1), so a cut list shows which end was lost: keeping 20 of 25 must
// leave m0 to m19.
std::vector<library::MediaItem> recentItems(int count) {
  std::vector<library::MediaItem> items;
  for (int i = 0; i < count; ++i) items.push_back(item("m" + std::to_string(i)));
  return items;
}

TEST(RecentPlaysStoreTest, KeepsTheFirstTwentyAndReadsWhatItCan) {
  corvanta::test::TempDir dir;
  auto prefs = storage::Preferences::openSync(dir.file("preferences.json"));
  RecentPlaysStore store(prefs);
  auto list = [&store](const std::string& account) { return corvanta::test::runTask(store.list(account)).get(); };

  EXPECT_TRUE(list("42").empty());
  ASSERT_TRUE(corvanta::test::runTask(store.replace("42", recentItems(25))).ok());
  EXPECT_EQ(ids(list("42")), ids(recentItems(20)));

  const std::string one = library::MediaItemJson::encodeList({item("x")});
  // Encoding a list of one gives "[{...}]". Dropping the first and last character leaves the bare
  // object, which the cases below place among other array elements.
  const std::string object = one.substr(1, one.size() - 2);
  struct Case {
    std::string stored;
    std::vector<std::string> read;
  };
  const std::vector<Case> cases = {
      {R"({"id":"x"})", {}},                              // JSON, but not an array
      {"[1,\"x\"," + object + ",null,[]]", {"x"}},        // only the objects
      {"[" + object + R"(,{"id":"broken"}])", {}},       // a record that does not read
      {"not json", {}},
  };
  for (const auto& c : cases) {
    // The text goes straight into the preferences under account 7's key, because replace() takes
    // items and could not produce these malformed values.
    prefs->setString(std::string(RecentPlaysStore::kRecentPrefix) + "7", c.stored);
    EXPECT_EQ(ids(list("7")), c.read) << c.stored;
  }
  // A value of another type under the same key also has to read as an empty list.
  prefs->setBool(std::string(RecentPlaysStore::kRecentPrefix) + "7", true);
  EXPECT_TRUE(list("7").empty());
}

// The ids p0, p1 and so on are in pending order, oldest first, so p0 is the one a full list gives
// up.
std::vector<std::string> pendingIds(int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back("p" + std::to_string(i));
  return ids;
}

// The two lists' changes on real preferences.
class RecentPlaysRecordingTest : public ::testing::Test {
 protected:
  // Unwraps the value, so it suits steps expected to succeed. Tests that expect a failure call
  // runTask themselves and look at ok().
  template <typename T>
  T run(async::Task<T> task) {
    return corvanta::test::runTask(std::move(task)).get();
  }
  std::vector<std::string> recentIds() { return library::test::ids(run(store_.list("42"))); }
  std::vector<std::string> pending() { return run(store_.pending("42")); }
  // Sets the starting list without markPending, which would move repeated ids and cut the length.
  // The markSynced check needs this to store "a" twice.
  void storePending(std::vector<std::string> ids) {
    prefs_->setStringList(std::string(RecentPlaysStore::kPendingPrefix) + "42", std::move(ids));
  }

  // The declaration order matters: the initializer of prefs_ uses dir_, and that of store_ uses
  // prefs_. Destruction runs the other way, so the folder outlives the preferences opened in it.
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
  RecentPlaysStore store_{prefs_};
};

TEST_F(RecentPlaysRecordingTest, RecordAndPendingKeepOneEntryPerIdAndTheNewestTwenty) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::string id;
    std::vector<std::string> after;
  };
  auto front = [](std::string id, std::vector<std::string> rest) {
    rest.insert(rest.begin(), std::move(id));
    return rest;
  };
  // The id must be in the list, since erasing the end iterator is undefined. The callers pass m7
  // and p3, which both full lists contain.
  auto without = [](std::vector<std::string> ids, const std::string& id) {
    ids.erase(std::find(ids.begin(), ids.end(), id));
    return ids;
  };
  const auto twenty = library::test::ids(recentItems(20));

  // record: the item goes first, an older entry of it goes, the 21st falls off the end.
  const std::vector<Case> recorded = {
      {"into nothing", {}, "a", {"a"}},
      {"again", {"m0", "m1", "m2"}, "m2", {"m2", "m0", "m1"}},
      {"a 21st", twenty, "new", front("new", std::vector<std::string>(twenty.begin(), twenty.end() - 1))},
      {"a known one of 20", twenty, "m7", front("m7", without(twenty, "m7"))},
  };
  // Each case starts with replace(), so nothing carries over from the one before. Recording m7
  // into m0 to m19 gives m7, m0 to m6, m8 to m19: still 20, and m19 stays because the old m7 made
  // the room.
  for (const auto& c : recorded) {
    std::vector<library::MediaItem> items;
    for (const auto& id : c.before) items.push_back(library::test::item(id));
    run(store_.replace("42", items));
    run(store_.record("42", library::test::item(c.id)));
    EXPECT_EQ(recentIds(), c.after) << c.what;
  }
  // An unreadable list counts as empty.
  prefs_->setString(std::string(RecentPlaysStore::kRecentPrefix) + "42", "not json");
  run(store_.record("42", library::test::item("x")));
  EXPECT_EQ(recentIds(), std::vector<std::string>{"x"});

  // markPending: appended at the end, moved there when pending, the oldest (first) falls off.
  const auto full = pendingIds(20);
  // Expected result of adding p20 to p0 to p19: p0 falls off and the list runs from p1 to p20.
  auto shifted = std::vector<std::string>(full.begin() + 1, full.end());
  shifted.push_back("p20");
  const std::vector<Case> marked = {
      {"into nothing", {}, "a", {"a"}},
      {"again", {"a", "b", "c"}, "a", {"b", "c", "a"}},
      {"a 21st", full, "p20", shifted},
      {"a pending one of 20", full, "p3", [&] {
         auto ids = without(full, "p3");
         ids.push_back("p3");
         return ids;
       }()},
  };
  // The starting list is written raw, then one markPending runs. With p3 already among the 20, it
  // only moves to the end and p0 stays.
  for (const auto& c : marked) {
    storePending(c.before);
    run(store_.markPending("42", c.id));
    EXPECT_EQ(pending(), c.after) << c.what;
  }

  // markSynced: the first occurrence goes; an absent id changes nothing, but the list is stored.
  storePending({"a", "b", "a"});
  run(store_.markSynced("42", "a"));
  EXPECT_EQ(pending(), (std::vector<std::string>{"b", "a"}));
  // With the key gone, the value read after the next markSynced can only come from that call: an
  // empty list, although "zz" was never pending.
  prefs_->remove(std::string(RecentPlaysStore::kPendingPrefix) + "42");
  EXPECT_TRUE(pending().empty());
  run(store_.markSynced("42", "zz"));
  EXPECT_EQ(prefs_->getStringList(std::string(RecentPlaysStore::kPendingPrefix) + "42"), std::vector<std::string>{});
  // Another account's lists are untouched.
  EXPECT_TRUE(run(store_.pending("7")).empty());
}

TEST_F(RecentPlaysRecordingTest, AStorageFailureReachesTheCaller) {
  // A plain file called "blocked" stands where the preferences path needs a folder, so nothing can
  // be saved below it.
  dir_.write("blocked", "a file where a folder should be");
  RecentPlaysStore blocked(storage::Preferences::openSync(dir_.file("blocked/preferences.json")));
  EXPECT_FALSE(corvanta::test::runTask(blocked.record("42", library::test::item("a"))).ok());
  EXPECT_FALSE(corvanta::test::runTask(blocked.markPending("42", "a")).ok());
  EXPECT_FALSE(corvanta::test::runTask(blocked.markSynced("42", "a")).ok());
  // What the failed steps changed in memory is kept.
  EXPECT_EQ(corvanta::test::runTask(blocked.list("42")).get().size(), 1u);
}

// A send that the test completes (or fails) when it chooses.
class ManualRecentPlaySend {
 public:
  // The returned function holds a raw pointer to this object, so the object must outlive each send
  // started through it.
  RecentPlaySend operation() {
    return [this](std::string id) { return sendOne(this, std::move(id)); };
  }
  const std::vector<std::string>& sent() const { return sent_; }
  bool waiting() const { return current_.has_value(); }
  // Call this only while waiting() is true, because current_ is dereferenced without a check.
  void finish(bool ok) {
    // The completion is taken out and current_ emptied before it is settled. Settling may let the
    // sync go on to its next send, which stores a new completion here; a reset afterwards would
    // throw that one away and waiting() would stay false.
    auto completion = std::move(*current_);
    current_.reset();
    if (ok) {
      completion.resolve();
    } else {
      completion.reject(std::make_exception_ptr(std::runtime_error("send failed")));
    }
  }

 private:
  // A static coroutine with its arguments by value keeps the pointer and the id in its own frame,
  // so it does not depend on the captures of the lambda that called it.
  static async::Task<void> sendOne(ManualRecentPlaySend* self, std::string id) {
    self->sent_.push_back(id);
    auto start = [self](async::Completion<void> completion) { self->current_.emplace(std::move(completion)); };
    co_await async::fromCallback<void>(start);
  }
  std::vector<std::string> sent_;
  std::optional<async::Completion<void>> current_;
};

TEST_F(RecentPlaysRecordingTest, PlaysMarkedWhileASyncRunsAreNeitherLostNorSentTwice) {
  storePending({"a", "b"});
  // This store and the fixture's store_ share prefs_, so storePending() and pending() work on the
  // same lists that the sync changes.
  auto shared = std::make_shared<RecentPlaysStore>(prefs_);
  ManualRecentPlaySend send;
  async::TaskScope scope;
  bool synced = false;
  async::spawn(scope, syncRecentPlays(send.operation(), shared, "42"), [&](async::Outcome<void>) { synced = true; });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return send.waiting(); }));

  // While "a" is on its way, two plays are recorded, and a change of the recent list is made.
  std::optional<async::Outcome<void>> markedC, markedD, replaced;
  // This change starts while the send of "a" is still open, so it shows that the sync does not
  // hold up other changes until the service answers.
  async::spawn(scope, shared->markPending("42", "c"), [&](async::Outcome<void> o) { markedC = o; });
  send.finish(true);  // "a" is accepted; its markSynced and "c" now queue in the account's turn
  async::spawn(scope, shared->markPending("42", "d"), [&](async::Outcome<void> o) { markedD = o; });
  async::spawn(scope, shared->replace("42", {library::test::item("r")}), [&](async::Outcome<void> o) { replaced = o; });
  // finish() emptied current_, so waiting() turns true again only when the sync has moved on to
  // "b".
  ASSERT_TRUE(corvanta::test::runUntil([&] { return send.waiting(); }));
  EXPECT_EQ(send.sent(), (std::vector<std::string>{"a", "b"}));
  send.finish(true);
  // All four tasks report through references to locals of this test, so it waits for each of them
  // before it looks at the lists.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return synced && markedC && markedD && replaced; }));

  // Only the plays the run read were sent; the later ones wait for the next run, once each.
  EXPECT_EQ(pending(), (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(recentIds(), std::vector<std::string>{"r"});
  // After the flush, a second Preferences opened on the same file shows that the result reached
  // the disk and not just the memory of prefs_.
  corvanta::test::runTask(prefs_->flush());
  auto reread = storage::Preferences::openSync(dir_.file("preferences.json"));
  EXPECT_EQ(reread->getStringList(std::string(RecentPlaysStore::kPendingPrefix) + "42"),
            (std::vector<std::string>{"c", "d"}));
}

TEST_F(RecentPlaysRecordingTest, ASyncStopsAtTheFirstFailedSendAndStartsThereNextTime) {
  auto shared = std::make_shared<RecentPlaysStore>(prefs_);
  ManualRecentPlaySend send;
  // Runs one whole sync and gives one answer per expected send. The list must match exactly: with
  // an answer too few the run would stay open and done would not be set, with one too many no send
  // would be waiting.
  auto runSync = [&](std::vector<bool> answers) {
    async::TaskScope scope;
    bool done = false;
    // The outcome must be ok even in the run whose send is rejected: a failed send ends the run
    // early but is not an error for the caller.
    async::spawn(scope, syncRecentPlays(send.operation(), shared, "42"), [&](async::Outcome<void> o) {
      EXPECT_TRUE(o.ok());
      done = true;
    });
    for (bool ok : answers) {
      EXPECT_TRUE(corvanta::test::runUntil([&] { return send.waiting(); }));
      send.finish(ok);
    }
    EXPECT_TRUE(corvanta::test::runUntil([&] { return done; }));
  };
  runSync({});  // nothing stored: nothing sent
  EXPECT_TRUE(send.sent().empty());

  storePending({"A", "B", "C"});
  // "A" is accepted and leaves the list, "B" fails and stays, and "C" is not tried. The next run
  // therefore begins with "B".
  runSync({true, false});
  EXPECT_EQ(send.sent(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(pending(), (std::vector<std::string>{"B", "C"}));
  runSync({true, true});
  // sent() adds up over all runs because the same send object is used, so "B" appears twice: once
  // refused, once accepted.
  EXPECT_EQ(send.sent(), (std::vector<std::string>{"A", "B", "B", "C"}));
  EXPECT_TRUE(pending().empty());
}

// The recording of a play the way the shell does it, against the stand-in service.
class RecentPlaysStandInTest : public library::test::LibraryTest {
 protected:
  // The base class members are set in the body, when host_ already exists and can give its address
  // and a token from signing in.
  RecentPlaysStandInTest() {
    baseUrl_ = host_.service.baseUrl();
    resolver_ = std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{host_.signIn()});
  }
  corvanta::test::DevServiceHost host_;
  corvanta::test::TempDir dir_;
  std::shared_ptr<RecentPlaysStore> store_ =
      std::make_shared<RecentPlaysStore>(storage::Preferences::openSync(dir_.file("preferences.json")));
};

// The controller is passed as a raw pointer and has to live until the task ends; the id is owned
// by the coroutine.
async::Task<void> sendThroughLibrary(library::LibraryController* library, std::string mediaId) {
  co_await library->recordPlay(std::move(mediaId));
}

TEST_F(RecentPlaysStandInTest, PendingPlaysReachTheServiceUntilOneIsRefused) {
  start();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return hasState(); }));
  // The refresh fills the library from the service, so the test can take two ids the service
  // knows.
  ASSERT_TRUE(corvanta::test::runTask(controller().refresh(false)).ok());
  const auto& items = published()->items();
  ASSERT_GE(items.size(), 2u);
  const std::string a = items[0].id(), c = items[1].id();
  // The unknown id sits between two known ones. "c" would be accepted if it were sent, so finding
  // it still pending proves that the run stopped at the refusal.
  for (const auto& id : {a, std::string("not-in-the-library"), c})
    ASSERT_TRUE(corvanta::test::runTask(store_->markPending(kUser, id)).ok());

  library::LibraryController* library = &controller();
  RecentPlaySend send = [library](std::string id) { return sendThroughLibrary(library, std::move(id)); };
  ASSERT_TRUE(corvanta::test::runTask(syncRecentPlays(send, store_, kUser)).ok());
  EXPECT_EQ(corvanta::test::runTask(store_->pending(kUser)).get(),
            (std::vector<std::string>{"not-in-the-library", c}));
  // The service's own list confirms it: only "a" was recorded there.
  auto recent = corvanta::test::runTask(controller().listRecentPlays());
  ASSERT_TRUE(recent.ok());
  EXPECT_EQ(library::test::ids(*recent.value), std::vector<std::string>{a});
}

// The provider over a library wired to a loopback service.
class AccountRecentPlaysTest : public library::test::LibraryTest {
 protected:
  AccountRecentPlaysTest() { storage::Preferences::setShared(prefs_); }
  // The order matters: the subscription and the container go first, then the main loop runs what
  // is still queued, and only then is the shared instance cleared, so late work does not find it
  // missing.
  ~AccountRecentPlaysTest() override {
    subscription_.cancel();
    container_.reset();
    corvanta::test::drainMainLoop();
    storage::Preferences::setShared(nullptr);
  }

  async::Outcome<std::vector<library::MediaItem>> recent() {
    return corvanta::test::runTask(state::futureOf(container_.get(), &accountRecentPlaysProvider(kUser)));
  }
  // Fills the local list through a store of its own over prefs_, the same preferences that the
  // constructor made shared.
  void keep(int count) {
    corvanta::test::runTask(RecentPlaysStore(prefs_).replace(kUser, recentItems(count))).get();
  }
  // The service's ids start with "s" and the local ones with "m", so a result shows which side it
  // came from.
  void serviceHas(int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back(library::test::mediaJson("s" + std::to_string(i)));
    server_.on("GET", api("/telegram/recent-plays"), corvanta::test::ScriptedResponse::json(200, library::test::itemsJson(items)));
  }
  std::vector<library::MediaItem> kept() {
    return corvanta::test::runTask(RecentPlaysStore(prefs_).list(kUser)).get();
  }

  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
};

// The caller gets all 25 items as fetched, while the local copy is cut to s0 to s19.
TEST_F(AccountRecentPlaysTest, OnlineTheServicesListIsKeptAndReturned) {
  serviceHas(25);
  start();
  auto answer = recent();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value->size(), 25u);
  EXPECT_EQ(kept().size(), 20u);
  EXPECT_EQ(kept().front().id(), "s0");
}

TEST_F(AccountRecentPlaysTest, OfflineTheKeptListAnswersWithoutAsking) {
  // The local list is filled and the connection cut before start(), so the provider is offline
  // from its first read.
  keep(3);
  goOffline();
  start();
  auto answer = recent();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(ids(*answer.value), ids(recentItems(3)));
  EXPECT_EQ(count("GET", "/telegram/recent-plays"), 0u);
}

TEST_F(AccountRecentPlaysTest, ANetworkFailureFallsBackAndOtherFailuresAreTheError) {
  keep(2);
  // The connection is dropped without an answer, which counts as a network failure, so the two
  // kept items are returned.
  server_.on("GET", api("/telegram/recent-plays"), corvanta::test::ScriptedResponse::withMode(corvanta::test::ScriptedResponse::Mode::drop));
  start();
  auto dropped = recent();
  ASSERT_TRUE(dropped.ok());
  EXPECT_EQ(ids(*dropped.value), ids(recentItems(2)));

  server_.on("GET", api("/telegram/recent-plays"), corvanta::test::ScriptedResponse::json(500, R"({"detail":"broken"})"));
  // Without this, the provider could answer from its earlier result and the 500 would go
  // unnoticed. An answer from the service that reports an error does not fall back, and the kept
  // list stays as it was.
  container_->invalidate(accountRecentPlaysProvider(kUser));
  EXPECT_FALSE(recent().ok());
  EXPECT_EQ(kept().size(), 2u);
}

TEST_F(AccountRecentPlaysTest, AFailedWriteStillReturnsTheFetchedList) {
  dir_.write("blocked", "a file where a folder should be");
  // Replaces the shared instance from the constructor with one that cannot save, before start() so
  // that the provider works with it.
  storage::Preferences::setShared(storage::Preferences::openSync(dir_.file("blocked/preferences.json")));
  serviceHas(4);
  start();
  auto answer = recent();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.value->size(), 4u);
}

}  // namespace
}  // namespace corvanta::home
