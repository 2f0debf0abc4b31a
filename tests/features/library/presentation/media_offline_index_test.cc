/*
 * Checks that a watch on the offline index reports the status of its own user and media key, from
 * the cache's first answer through a finished download. The cache runs over a stand-up fake
 * library, and a local HTTP server supplies the bytes. First answers arrive through the main loop,
 * so the tests pump it until a callback has been heard and then compare what was recorded.
 */
#include "features/library/presentation/media_offline_index.h"

#include <gtest/gtest.h>

#include "tests/features/offline_media/offline_media_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_http_server.h"

namespace corvanta::library {
namespace {

using offline_media::OfflineMediaStatus;
using offline_media::OfflineMediaStatusInfo;

std::shared_ptr<offline_media::OfflineMediaCache> offlineIndexTestCache() {
  return std::make_shared<offline_media::OfflineMediaCache>(offline_media::OfflineMediaCache::Options{
      nullptr, nullptr, std::make_shared<offline_media::test::FakeLibrary>()});
}

TEST(MediaOfflineIndex, EachWatchHearsItsOwnKeyFromTheAnswerThroughTheDownload) {
  offline_media::test::CacheFolder folder;
  corvanta::test::TestHttpServer server;
  corvanta::test::ScriptedResponse body;
  body.body = offline_media::test::bytesOf(1000);
  server.on("GET", "/m1", body);
  auto cache = offlineIndexTestCache();
  auto index = MediaOfflineIndex::create(cache);

  std::vector<OfflineMediaStatus> first, other, dropped;
  auto watchFirst = index->watch({"u1", "m1"}, [&](const OfflineMediaStatusInfo& i) { first.push_back(i.status); });
  auto watchOther = index->watch({"u1", "m2"}, [&](const OfflineMediaStatusInfo& i) { other.push_back(i.status); });
  // Shares its key with watchFirst, so after the reset below only the surviving watch may hear the
  // download.
  auto watchDropped = index->watch({"u1", "m1"}, [&](const OfflineMediaStatusInfo& i) { dropped.push_back(i.status); });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !first.empty() && !other.empty(); }));
  EXPECT_EQ(first, std::vector<OfflineMediaStatus>{OfflineMediaStatus::notDownloaded});
  watchDropped.reset();

  async::TaskScope scope;
  bool done = false;
  async::spawn(scope, cache->download("tok", {"u1", "m1"}, server.url("/m1")), [&](async::Outcome<void>) { done = true; });
  // `done` is set by a failed outcome too, so the status check is what proves success.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return done && first.back() == OfflineMediaStatus::downloaded; }));
  EXPECT_EQ(other, std::vector<OfflineMediaStatus>{OfflineMediaStatus::notDownloaded});
  EXPECT_EQ(dropped, std::vector<OfflineMediaStatus>{OfflineMediaStatus::notDownloaded});

  // A row that binds the item later hears the known status at once, without asking the cache.
  std::optional<OfflineMediaStatus> later;
  auto watchLater = index->watch({"u1", "m1"}, [&](const OfflineMediaStatusInfo& i) { later = i.status; });
  // Compared without pumping the loop, so the callback must have run inside watch().
  EXPECT_EQ(later, OfflineMediaStatus::downloaded);
}

TEST(MediaOfflineIndex, AnIdTheCacheRefusesReadsAsNotDownloaded) {
  offline_media::test::CacheFolder folder;
  auto index = MediaOfflineIndex::create(offlineIndexTestCache());
  std::optional<OfflineMediaStatusInfo> seen;
  // A refused id must still be answered: silence would fail the wait below.
  auto watch = index->watch({"u1", "../m1"}, [&](const OfflineMediaStatusInfo& i) { seen = i; });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return seen.has_value(); }));
  EXPECT_EQ(seen->status, OfflineMediaStatus::notDownloaded);
}

}  // namespace
}  // namespace corvanta::library
