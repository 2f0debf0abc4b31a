/*
 * Runs the offline media cache against real files to check what it keeps, counts and removes: the
 * byte budget, old partials, finished partials, deletions and the wipe of other users. Each test
 * lays out files, drives a cache call to its outcome with runTask, then compares the folder, the
 * logged events and what the fake library recorded. The fakes are shared with the cache, so a
 * field changed between two calls takes effect in the next one. Ages are file modification times
 * set relative to a fake clock, so that clock has to be in force before any cache call.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/async/fake_clock.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/offline_media/data/offline_media_errors.h"
#include "tests/core/network/network_test_support.h"
#include "tests/features/offline_media/offline_media_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::offline_media {
namespace {

using corvanta::test::runTask;
using namespace offline_media::test;
using std::chrono::hours;
using std::chrono::seconds;

// Member order matters: clock_ is built before the override that refers to it, and destruction
// runs backwards, so the cache goes while the folder and the fake clock still stand.
class OfflineMediaBudgetTest : public ::testing::Test {
 protected:
  OfflineMediaBudgetTest() : useClock_(clock_) {
    settings_ = std::make_shared<FakeDownloadSettings>();
    library_ = std::make_shared<FakeLibrary>();
    // The null second option means no network gate, so downloads in these tests are allowed at
    // once.
    cache_ = std::make_shared<OfflineMediaCache>(OfflineMediaCache::Options{settings_, nullptr, library_});
  }

  // A complete media file of `size` bytes last used `age` ago.
  void addMedia(const std::string& id, std::size_t size, async::Duration age, const std::string& user = "u1") {
    // The path is asked of the cache itself, so the files land where its own calls will look for
    // them.
    const std::string path = cache_->targetFile(user, id);
    writeFile(path, bytesOf(size));
    // The companion states the expected size. It has to match the file, or the media would count
    // as incomplete and not as downloaded.
    writeFile(path + ".length", std::to_string(size));
    // Comes after the write, which would otherwise leave the real time on the file. Only the media
    // file is aged, not its companion.
    setModified(path, clock_.now() - age);
  }
  // Looks only for the ids a to d of user u1, in that fixed order, so results can be compared as
  // vectors whatever order the directory lists them in.
  std::vector<std::string> remaining() const {
    std::vector<std::string> ids;
    for (const char* id : {"a", "b", "c", "d"})
      if (fileExists(folder_.media("u1", id))) ids.push_back(id);
    return ids;
  }

  async::FakeClock clock_;
  async::ScopedClockOverride useClock_;
  CacheFolder folder_;
  std::shared_ptr<FakeDownloadSettings> settings_;
  std::shared_ptr<FakeLibrary> library_;
  std::shared_ptr<OfflineMediaCache> cache_;
};

TEST_F(OfflineMediaBudgetTest, EvictsLeastRecentlyUsedUnpinnedMediaUntilUnderTheBudget) {
  // Four files of 400 make 1600 bytes against a budget of 900. The oldest, a, is pinned and
  // skipped; dropping b leaves 1200, dropping c leaves 800, which fits, so d survives.
  addMedia("a", 400, hours(4));
  addMedia("b", 400, hours(3));
  addMedia("c", 400, hours(2));
  addMedia("d", 400, hours(1));
  library_->pins = std::set<std::string>{"a"};
  settings_->limit = 900;
  EventLog log(*cache_);
  ASSERT_TRUE(runTask(cache_->prune("u1")).ok());
  EXPECT_EQ(remaining(), (std::vector<std::string>{"a", "d"}));
  EXPECT_FALSE(fileExists(folder_.media("u1", "b") + ".length"));
  // One prune reports its evictions to the library in a single call holding both ids, not in one
  // call per file.
  ASSERT_EQ(library_->removed.size(), 1u);
  EXPECT_EQ(library_->removed[0], (std::set<std::string>{"b", "c"}));
  EXPECT_TRUE(settings_->evictionUnread);
  EXPECT_EQ(log.statuses({"u1", "b"}), std::vector<OfflineMediaStatus>{OfflineMediaStatus::notDownloaded});

  // Pins alone may keep the folder above its budget; a prune that evicts nothing sets no notice.
  settings_->evictionUnread = false;
  library_->pins = std::set<std::string>{"a", "d"};
  settings_->limit = 100;
  ASSERT_TRUE(runTask(cache_->prune("u1")).ok());
  EXPECT_EQ(remaining(), (std::vector<std::string>{"a", "d"}));
  EXPECT_FALSE(settings_->evictionUnread);
}

TEST_F(OfflineMediaBudgetTest, NoLimitAndUnreadablePinsEvictNothing) {
  addMedia("a", 400, hours(2));
  addMedia("b", 400, hours(1));
  // Zero stands for no limit. Read as a budget of zero bytes it would evict both files.
  settings_->limit = 0;
  ASSERT_TRUE(runTask(cache_->prune("u1")).ok());
  EXPECT_EQ(remaining(), (std::vector<std::string>{"a", "b"}));

  // Without readable pins nothing can be told safe to delete.
  settings_->limit = 100;
  // An absent pin set differs from an empty one: with an empty set both files would be unpinned
  // and, at 800 bytes against 100, due for eviction.
  library_->pins = std::nullopt;
  ASSERT_TRUE(runTask(cache_->prune("u1")).ok());
  EXPECT_EQ(remaining(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(OfflineMediaBudgetTest, TheDefaultBudgetIsTwoGibibytes) {
  // A cache built without any options has no settings to ask and must still give a budget.
  OfflineMediaCache plain;
  // 2 * 1024^3 is 2147483648, one more than a signed 32-bit integer holds, so the value has to
  // stay 64-bit all the way.
  EXPECT_EQ(runTask(plain.maxBytes()).get(), 2147483648LL);
  EXPECT_EQ(runTask(cache_->maxBytes()).get(), 2147483648LL);
  settings_->limit = 5368709120LL;
  EXPECT_EQ(runTask(cache_->maxBytes()).get(), 5368709120LL);
}

TEST_F(OfflineMediaBudgetTest, PartialsAgeOutAfterSevenDaysAndStraysGo) {
  addMedia("a", 100, hours(1));
  const std::string dir = folder_.userDir("u1");
  writeFile(dir + "/fresh.media.part", bytesOf(30));
  // Seven days are 7 * 86400 = 604800 seconds. A partial of exactly that age stays and one a
  // second older goes, so the bound itself is still allowed.
  setModified(dir + "/fresh.media.part", clock_.now() - seconds(604800));
  writeFile(dir + "/old.media.part", bytesOf(50));
  writeFile(dir + "/old.media.part.length", "90");
  setModified(dir + "/old.media.part", clock_.now() - seconds(604801));
  // Lacks the ".media" before ".part", so it is no partial of a media file. It goes with its
  // companion although no age was set on it.
  writeFile(dir + "/stray.part", "x");
  writeFile(dir + "/stray.part.length", "1");

  // Asking for the size also sweeps the folder, so the checks below depend on this call. The sum
  // is 100 for a plus 30 for the fresh partial; companions add nothing.
  EXPECT_EQ(runTask(cache_->usedBytes("u1")).get(), 130);
  EXPECT_TRUE(fileExists(dir + "/fresh.media.part"));
  EXPECT_FALSE(fileExists(dir + "/old.media.part"));
  EXPECT_FALSE(fileExists(dir + "/stray.part"));
  EXPECT_FALSE(fileExists(dir + "/stray.part.length"));
  // A user without a folder uses zero bytes; this is not an error.
  EXPECT_EQ(runTask(cache_->usedBytes("nobody")).get(), 0);
}

// A partial that holds every byte its companion promises but was never renamed (the folder could
// not be written when its transfer ended, or the program ended first) is finished at the next sweep:
// it becomes the media file when the offline items list the media, else it goes; it is never counted.
TEST_F(OfflineMediaBudgetTest, ACompletePartialNoTransferUsesIsSealedWhenListedElseRemoved) {
  addMedia("a", 100, hours(1));
  const std::string dir = folder_.userDir("u1");
  // Equal sizes make a partial complete, while a smaller size than promised leaves it a download
  // still to be resumed.
  auto partial = [&](const std::string& id, std::size_t size, std::size_t promised) {
    writeFile(dir + "/" + id + ".media.part", bytesOf(size));
    writeFile(dir + "/" + id + ".media.part.length", std::to_string(promised));
  };
  partial("listed", 60, 60);
  partial("unlisted", 40, 40);
  partial("growing", 30, 90);
  partial("blocked", 20, 20);
  // A file cannot be renamed onto a directory, so this listed partial is complete yet cannot be
  // sealed. It is then removed like the unlisted one.
  std::filesystem::create_directory(dir + "/blocked.media");  // its rename fails
  // Includes "growing" to show that being listed is not enough: with 30 of 90 bytes it stays a
  // partial.
  library_->items = {audioItem("listed", 1), audioItem("blocked", 1), audioItem("growing", 1)};
  // Attached before the sweep, because the sweep itself announces the sealed media.
  EventLog log(*cache_);

  // The sealed 60 bytes count as media and the growing 30 as a partial. The 40 unlisted and 20
  // blocked bytes are gone before the sum is taken.
  EXPECT_EQ(runTask(cache_->usedBytes("u1")).get(), 100 + 60 + 30);
  EXPECT_EQ(readFile(folder_.media("u1", "listed")), bytesOf(60));
  EXPECT_EQ(readFile(folder_.media("u1", "listed") + ".length"), "60");
  for (const char* gone : {"listed.media.part", "listed.media.part.length", "unlisted.media.part",
                           "unlisted.media.part.length", "blocked.media.part", "blocked.media.part.length"}) {
    EXPECT_FALSE(fileExists(dir + "/" + gone)) << gone;
  }
  EXPECT_TRUE(fileExists(dir + "/growing.media.part"));
  EXPECT_EQ(log.statuses({"u1", "listed"}), std::vector<OfflineMediaStatus>{OfflineMediaStatus::downloaded});
  EXPECT_EQ(runTask(cache_->status({"u1", "listed"})).get().status, OfflineMediaStatus::downloaded);
  EXPECT_TRUE(cache_->cachedFile("u1", "listed", false));
}

TEST_F(OfflineMediaBudgetTest, StatusAndVerifiedDownloadsReadTheFolder) {
  addMedia("a", 100, hours(1));
  addMedia("b", 100, hours(1));
  writeFile(folder_.media("u1", "b") + ".length", "200");  // shorter than promised: not complete
  EXPECT_EQ(runTask(cache_->status({"u1", "a"})).get().status, OfflineMediaStatus::downloaded);
  // An id with no file gets a plain status, not a failure.
  EXPECT_EQ(runTask(cache_->status({"u1", "z"})).get().status, OfflineMediaStatus::notDownloaded);

  library_->pins = std::set<std::string>{"a", "b"};
  // Only a passes: b has 100 of its 200 bytes and c has no file at all.
  library_->items = {audioItem("c", 1), audioItem("b", 1), audioItem("a", 1)};
  EventLog log(*cache_);
  auto verified = runTask(cache_->verifiedDownloads("u1")).get();
  ASSERT_EQ(verified.size(), 1u);
  EXPECT_EQ(verified[0].id(), "a");

  // A file found incomplete leaves the downloaded ids.
  EXPECT_FALSE(cache_->cachedFile("u1", "b"));
  EXPECT_EQ(log.statuses({"u1", "b"}), std::vector<OfflineMediaStatus>{OfflineMediaStatus::notDownloaded});
  EXPECT_EQ(runTask(cache_->status({"u1", "b"})).get().status, OfflineMediaStatus::notDownloaded);
}

TEST_F(OfflineMediaBudgetTest, CachedFileTouchesTheFileForTheEvictionOrder) {
  addMedia("a", 400, hours(5));
  addMedia("b", 400, hours(1));
  // Now a is 6 hours old and b 2 hours. The lookup stamps a with the current time, so b becomes
  // the oldest and is the one evicted to get from 800 bytes under 500. Without the stamp a would
  // go.
  clock_.advance(hours(1));
  ASSERT_TRUE(cache_->cachedFile("u1", "a"));
  settings_->limit = 500;
  ASSERT_TRUE(runTask(cache_->prune("u1")).ok());
  EXPECT_EQ(remaining(), std::vector<std::string>{"a"});
}

TEST_F(OfflineMediaBudgetTest, DeleteAllRemovesFilesItemsAndPins) {
  addMedia("a", 100, hours(1));
  addMedia("b", 100, hours(1));
  // Only a partial exists for c, so deletion has to look for partials too and not just for
  // finished media.
  writeFile(folder_.media("u1", "c") + ".part", "xx");
  ASSERT_TRUE(runTask(cache_->deleteAll("u1", {"a", "c"})).ok());
  EXPECT_EQ(remaining(), std::vector<std::string>{"b"});
  EXPECT_FALSE(fileExists(folder_.media("u1", "a") + ".length"));
  EXPECT_FALSE(fileExists(folder_.media("u1", "c") + ".part"));
  // The library is told about c as well, though it had no finished file, and both the item and the
  // pin are dropped.
  EXPECT_EQ(library_->removed.at(0), (std::set<std::string>{"a", "c"}));
  EXPECT_EQ(library_->unpinned.at(0), (std::set<std::string>{"a", "c"}));
  EXPECT_EQ(runTask(cache_->status({"u1", "a"})).get().status, OfflineMediaStatus::notDownloaded);
}

TEST_F(OfflineMediaBudgetTest, ADeletionWhoseCallerGoesStillForgetsTheItemsAndPins) {
  addMedia("a", 100, hours(1));
  // Makes the fake library park the removal until the test resolves it, so the caller can leave
  // midway.
  library_->holdRemovals = true;
  {
    async::TaskScope screen;
    async::spawn(screen, cache_->deleteAll("u1", {"a"}));
  }  // the screen that asked goes while the records are being removed
  // The file is already gone while the library's removal is still pending, so files are deleted
  // before records.
  EXPECT_EQ(remaining(), std::vector<std::string>{});
  ASSERT_EQ(library_->heldRemovals.size(), 1u);
  library_->heldRemovals.front().resolve();
  // No caller is left to wait on, so the test polls for the unpinning, which follows the resolved
  // removal.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !library_->unpinned.empty(); }));
  EXPECT_EQ(library_->unpinned.at(0), (std::set<std::string>{"a"}));
}

TEST_F(OfflineMediaBudgetTest, EraseExceptRemovesOtherUsersFolders) {
  addMedia("a", 100, hours(1), "u1");
  addMedia("a", 100, hours(1), "u2");
  addMedia("a", 100, hours(1), "u3");
  // Asks about u2 before the erase, so the same question afterwards shows that the answer does not
  // outlive the files.
  EXPECT_EQ(runTask(cache_->status({"u2", "a"})).get().status, OfflineMediaStatus::downloaded);
  ASSERT_TRUE(runTask(cache_->eraseExcept({"u1"})).ok());
  EXPECT_TRUE(fileExists(folder_.media("u1", "a")));
  EXPECT_FALSE(fileExists(folder_.userDir("u2")));
  EXPECT_FALSE(fileExists(folder_.userDir("u3")));
  EXPECT_EQ(runTask(cache_->status({"u2", "a"})).get().status, OfflineMediaStatus::notDownloaded);
  // An empty list keeps nobody; it does not mean that nothing is to be erased.
  ASSERT_TRUE(runTask(cache_->eraseExcept({})).ok());
  EXPECT_FALSE(fileExists(folder_.userDir("u1")));
}

// The transfers of a user whose data goes are stopped, not waited for: one long transfer would use
// up the wipe's time before a single file went.
TEST_F(OfflineMediaBudgetTest, EraseExceptStopsTheTransfersOfTheUsersWhoGo) {
  corvanta::test::TestHttpServer server;
  // The server gives no answer, so the transfer can end here only by being stopped.
  server.on("GET", "/long", corvanta::test::ScriptedResponse::withMode(corvanta::test::ScriptedResponse::Mode::hang));
  EventLog log(*cache_);
  async::TaskScope scope;
  std::optional<async::Outcome<void>> transfer;
  async::spawn(scope, cache_->download("tok", {"u2", "a"}, server.url("/long")),
               [&transfer](async::Outcome<void> outcome) { transfer = std::move(outcome); });
  // Waits for the request to arrive, so the erase meets a transfer that is really under way.
  ASSERT_TRUE(corvanta::test::runUntil([&server] { return server.count("GET", "/long") == 1; }));

  ASSERT_TRUE(runTask(cache_->eraseExcept({"u1"})).ok());
  // The outcome must be there as soon as the erase returns: a transfer still running could write
  // into a folder just removed.
  ASSERT_TRUE(transfer.has_value()) << "the transfer ended before the erase did";
  EXPECT_FALSE(transfer->ok());
  EXPECT_FALSE(fileExists(folder_.userDir("u2")));
  EXPECT_EQ(log.statuses({"u2", "a"}).back(), OfflineMediaStatus::notDownloaded);
}

TEST_F(OfflineMediaBudgetTest, AFailedPruneDoesNotFailTheDownloadNorTheNextPrune) {
  corvanta::test::TestHttpServer server;
  server.on("GET", "/c", corvanta::test::ScriptedResponse::json(200, "body"));
  // Makes reading the budget fail, which breaks the prune belonging to the download but must leave
  // the downloaded file and its status intact.
  settings_->limitFails = true;
  EventLog log(*cache_);
  auto outcome = runTask(cache_->download("tok", {"u1", "a"}, server.url("/c")));
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(log.statuses({"u1", "a"}).back(), OfflineMediaStatus::downloaded);
  EXPECT_EQ(readFile(folder_.media("u1", "a")), "body");

  // Two prunes queued on one chain: the first fails, the second still runs.
  async::TaskScope scope;
  std::optional<async::Outcome<void>> first, second;
  async::spawn(scope, cache_->prune("u1"), [&](async::Outcome<void> o) { first = o; });
  settings_->limitFails = false;
  // The stored body has 4 bytes, over a limit of 1, so the second prune has to evict it if it runs
  // at all.
  settings_->limit = 1;
  async::spawn(scope, cache_->prune("u1"), [&](async::Outcome<void> o) { second = o; });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return first && second; }));
  EXPECT_TRUE(second->ok());
  EXPECT_FALSE(fileExists(folder_.media("u1", "a")));
}

}  // namespace
}  // namespace corvanta::offline_media
