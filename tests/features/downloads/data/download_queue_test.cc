/*
 * Drives a persisted, per-user download queue through its tasks and checks what read() returns or
 * what lies in the JSON file on disk. The fixture points the process-wide application directories
 * at a temporary folder and puts a fake clock in place, so paths and request times are under the
 * test's control. Requests merge by media id, and the tests follow how add, recordFailure, retry,
 * stopPlaylist and remove change their owner, playlists, state and attempts. Hand-written files
 * check how damaged data is read, and overlapping calls check that changes are applied in the
 * order issued.
 */
#include "features/downloads/data/download_queue.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/async/fake_clock.h"
#include "core/storage/app_directories.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::downloads {
namespace {

// Unwraps the outcome at once, so it suits calls that are expected to succeed. A test that expects
// a refusal calls runTask itself and looks at ok().
template <typename T>
T run(async::Task<T> task) {
  return corvanta::test::runTask(std::move(task)).get();
}

// Keeps the order of the requests, so comparing the result checks the queue's order as well as its
// content.
std::vector<std::string> idsOf(const std::vector<DownloadRequest>& requests) {
  std::vector<std::string> ids;
  for (const auto& r : requests) ids.push_back(r.mediaId());
  return ids;
}

class DownloadQueueTest : public ::testing::Test {
 protected:
  DownloadQueueTest() {
    // Runs after the members are built, queue_ included. The tests therefore depend on the queue
    // looking up its directory when it is used, not when it is constructed.
    storage::AppDirectories::setCurrent(storage::AppDirectories(dir_.file("support"), dir_.file("cache")));
  }
  ~DownloadQueueTest() override { storage::AppDirectories::resetCurrent(); }

  // The result refers into the given vector. When that vector is a temporary from read(), the
  // caller must copy within the same statement, as "auto p = find(...)" does.
  const DownloadRequest& find(const std::vector<DownloadRequest>& requests, const std::string& id) {
    for (const auto& r : requests) {
      if (r.mediaId() == id) return r;
    }
    throw std::runtime_error("not queued: " + id);
  }

  // Relative to dir_. The user id is a folder of its own in the path, which is why unusable user
  // ids matter below.
  static constexpr const char* kFile = "support/offline-queue/u1/queue.json";
  async::FakeClock clock_;
  // Holds on to clock_, so it must be declared after it and is destroyed before it.
  async::ScopedClockOverride clockOverride_{clock_};
  corvanta::test::TempDir dir_;
  DownloadQueue queue_;
};

TEST_F(DownloadQueueTest, AddAppendsNewIdsAndMergesQueuedOnes) {
  // The second A merges into the first, so three ids count as 2 new requests.
  EXPECT_EQ(run(queue_.add("u1", {"A", "B", "A"}, std::nullopt, {{"B", 99}})), 2);
  auto requests = run(queue_.read("u1"));
  ASSERT_EQ(idsOf(requests), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(requests[0].manual());
  EXPECT_EQ(requests[0].requestedAt(), requests[1].requestedAt());
  EXPECT_FALSE(requests[0].requestedAt().isUtc());
  EXPECT_EQ(requests[1].sizeBytes(), 99);

  // Gives P a later request time than A and B, in line with its last place in the order checked
  // below.
  clock_.advance(std::chrono::seconds(5));
  EXPECT_EQ(run(queue_.add("u1", {"P"}, std::string("pl1"), {{"P", 10}})), 1);
  run(queue_.recordFailure("u1", "P"));
  run(queue_.recordFailure("u1", "P"));
  run(queue_.recordFailure("u1", "P"));
  // A failed automatic request taken by another playlist stays failed; asked for by the user, it is manual.
  EXPECT_EQ(run(queue_.add("u1", {"P"}, std::string("pl2"), {})), 0);
  auto p = find(run(queue_.read("u1")), "P");
  EXPECT_FALSE(p.manual());
  EXPECT_EQ(p.playlists(), (std::vector<std::string>{"pl1", "pl2"}));
  EXPECT_EQ(p.state(), DownloadQueueState::failed);
  // The size already stored, 10, wins over the 1 passed here, and asking again resets neither the
  // state nor the 3 attempts; that takes retry().
  EXPECT_EQ(run(queue_.add("u1", {"P"}, std::nullopt, {{"P", 1}})), 0);
  p = find(run(queue_.read("u1")), "P");
  EXPECT_TRUE(p.manual());
  EXPECT_EQ(p.attempts(), 3);
  EXPECT_EQ(p.sizeBytes(), 10);
  EXPECT_EQ(idsOf(run(queue_.read("u1"))), (std::vector<std::string>{"A", "B", "P"}));

  run(queue_.retry("u1", {"P"}));
  p = find(run(queue_.read("u1")), "P");
  EXPECT_EQ(p.state(), DownloadQueueState::queued);
  EXPECT_EQ(p.attempts(), 0);
}

TEST_F(DownloadQueueTest, TheFileHasTheStoredForm) {
  run(queue_.add("u1", {"A"}, std::string("pl"), {{"A", 5}}));
  // ordered_json keeps the keys as they stand in the file. The plain json type would sort them and
  // hide a change of order.
  auto file = nlohmann::ordered_json::parse(dir_.read(kFile));
  ASSERT_TRUE(file.is_array());
  std::vector<std::string> keys;
  for (auto it = file[0].begin(); it != file[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"media_id", "manual", "playlists", "size_bytes", "requested_at", "state",
                                            "attempts"}));
  EXPECT_EQ(file[0]["state"], "queued");
  EXPECT_EQ(file[0]["manual"], false);
  const std::string at = file[0]["requested_at"];
  EXPECT_EQ(at.size(), std::string("2026-01-01T00:00:00.000").size());  // local, no zone
  EXPECT_FALSE(dir_.tempLeftFor(kFile));
}

TEST_F(DownloadQueueTest, StopPlaylistDropsRequestsNobodyWantsAnyMore) {
  // One request for each outcome: "only" is wanted by pl alone and goes, "kept" is on the keep
  // list, "shared" has another playlist, and "mine" was also asked for by the user. The survivors
  // all lose pl from their playlists.
  run(queue_.add("u1", {"only", "kept", "shared", "mine"}, std::string("pl"), {}));
  run(queue_.add("u1", {"shared"}, std::string("other"), {}));
  run(queue_.add("u1", {"mine"}, std::nullopt, {}));
  run(queue_.stopPlaylist("u1", "pl", {"kept"}));
  auto requests = run(queue_.read("u1"));
  EXPECT_EQ(idsOf(requests), (std::vector<std::string>{"kept", "shared", "mine"}));
  EXPECT_TRUE(find(requests, "kept").playlists().empty());
  EXPECT_EQ(find(requests, "shared").playlists(), (std::vector<std::string>{"other"}));
  EXPECT_TRUE(find(requests, "mine").playlists().empty());
  run(queue_.remove("u1", {"kept"}));
  run(queue_.clear("u1"));
  EXPECT_TRUE(run(queue_.read("u1")).empty());
  // Clearing leaves an empty array in the file rather than removing the file.
  EXPECT_EQ(dir_.read(kFile), "[]");
}

TEST_F(DownloadQueueTest, ReadingIsLenientPerElement) {
  // A missing time, a non-object, a wrongly typed playlists or size_bytes, or an id with a path
  // separator drops that element alone. A wrongly typed manual or attempts falls back to its
  // default, fractions are cut (12.7 to 12, 2.9 to 2), and the unknown state "FAILED" reads as
  // queued. The survivors come back sorted by request time, not in file order.
  dir_.write(kFile, R"([
    {"media_id":"late","requested_at":"2026-02-01T10:00:00.000"},
    {"media_id":"no-time"},
    7,
    {"media_id":"bad-playlists","requested_at":"2026-01-01T10:00:00","playlists":"pl"},
    {"media_id":"bad-size","requested_at":"2026-01-01T10:00:00","size_bytes":"12"},
    {"media_id":"../etc","requested_at":"2026-01-01T10:00:00"},
    {"media_id":"a\\b","requested_at":"2026-01-01T10:00:00"},
    {"media_id":"early","requested_at":"2026-01-01T10:00:00Z","manual":"no","playlists":["p","p",3,null,"q"],
     "size_bytes":12.7,"attempts":2.9,"state":"FAILED"},
    {"media_id":"failed","requested_at":"2026-01-15T10:00:00","manual":false,"state":"failed","attempts":null}
  ])");
  auto requests = run(queue_.read("u1"));
  ASSERT_EQ(idsOf(requests), (std::vector<std::string>{"early", "failed", "late"}));
  const auto& early = requests[0];
  EXPECT_TRUE(early.manual());
  EXPECT_EQ(early.playlists(), (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(early.sizeBytes(), 12);
  EXPECT_EQ(early.attempts(), 2);
  EXPECT_EQ(early.state(), DownloadQueueState::queued);
  EXPECT_FALSE(early.requestedAt().isUtc());
  EXPECT_EQ(requests[1].state(), DownloadQueueState::failed);
  EXPECT_FALSE(requests[1].manual());
  EXPECT_TRUE(requests[2].manual());  // no "manual": asked for by the user

  // A change keeps the good requests rather than starting from nothing.
  run(queue_.add("u1", {"new"}, std::nullopt, {}));
  EXPECT_EQ(run(queue_.read("u1")).size(), 4u);

  // Valid JSON that is no array, broken JSON and an empty file all read as an empty queue, just
  // like a user without a file.
  for (const char* text : {R"({"media_id":"x"})", "not json", ""}) {
    dir_.write(kFile, text);
    EXPECT_TRUE(run(queue_.read("u1")).empty()) << text;
  }
  EXPECT_TRUE(run(queue_.read("nobody")).empty());
}

TEST_F(DownloadQueueTest, ChangesIssuedTogetherAllTakeEffectInOrder) {
  async::TaskScope scope;
  std::vector<int> added;
  for (int i = 0; i < 6; ++i) {
    // Nothing waits between the calls. The ids run m0, m1, m2, m0, m1, m2, so the first three adds
    // report 1 and the repeats 0; the remove issued last then takes out m1.
    async::spawn(scope, queue_.add("u1", {"m" + std::to_string(i % 3)}, std::nullopt, {}),
                 [&](async::Outcome<int> o) { added.push_back(o.get()); });
  }
  int removed = 0;
  async::spawn(scope, queue_.remove("u1", {"m1"}), [&](async::Outcome<void>) { ++removed; });
  corvanta::test::runUntil([&] { return added.size() == 6 && removed == 1; });
  EXPECT_EQ(added, (std::vector<int>{1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(idsOf(run(queue_.read("u1"))), (std::vector<std::string>{"m0", "m2"}));
}

TEST_F(DownloadQueueTest, UnusableIdsAreRefused) {
  // Bad media ids are skipped one by one and the call still adds "ok", whereas a bad user id fails
  // the whole task.
  EXPECT_EQ(run(queue_.add("u1", {"", ".", "..", "a/b", "a\\b", "a\x01", "ok"}, std::nullopt, {})), 1);
  EXPECT_FALSE(corvanta::test::runTask(queue_.add("../u", {"ok"}, std::nullopt, {})).ok());
  // Where "../u" would have ended up: one level above the offline-queue folder.
  EXPECT_FALSE(dir_.exists("support/u"));
}

}  // namespace
}  // namespace corvanta::downloads
