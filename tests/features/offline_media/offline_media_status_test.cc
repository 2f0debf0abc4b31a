/*
 * Runs three downloads against a scripted server and watches one key through its status provider,
 * from not downloaded, through progress, to downloaded. The cache does the transfers while the
 * provider is given just the key, so the values gathered in seen show that reports reach the
 * watcher and that other keys stay out. A second container then checks that a late watcher learns
 * the finished state.
 */
#include "features/offline_media/application/offline_media_providers.h"

#include <gtest/gtest.h>

#include "tests/features/offline_media/offline_media_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_http_server.h"

namespace corvanta::offline_media {
namespace {

using corvanta::test::runUntil;
using namespace offline_media::test;

TEST(OfflineMediaStatusProvider, FollowsOneKeysDownloadToTheEnd) {
  // Declared first so that it is destroyed last, after the subscriptions, the cache and the
  // server.
  CacheFolder folder;
  corvanta::test::TestHttpServer server;
  corvanta::test::ScriptedResponse slow;
  slow.body = bytesOf(600000);
  server.on("GET", "/m1", slow);
  server.on("GET", "/other", corvanta::test::ScriptedResponse::json(200, "x"));
  auto cache = std::make_shared<OfflineMediaCache>(OfflineMediaCache::Options{nullptr, nullptr, std::make_shared<FakeLibrary>()});

  state::ProviderContainer container;
  const OfflineMediaKey key{"u1", "m1"};
  std::vector<OfflineMediaStatusInfo> seen;
  auto subscription = container.listen(
      offlineMediaStatusProvider(key),
      [&](const state::AsyncValue<OfflineMediaStatusInfo>& value) {
        if (value.hasValue() && !value.isLoading()) seen.push_back(value.requireValue());
      },
      true);
  ASSERT_TRUE(runUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen.front().status, OfflineMediaStatus::notDownloaded);

  async::TaskScope scope;
  // All three transfers must end here: one left running would report to the next test's cache.
  int ended = 0;
  auto end = [&](async::Outcome<void>) { ++ended; };
  async::spawn(scope, cache->download("tok", key, server.url("/m1")), end);
  // One shares the media id and the next the user, so matching on half the key would put foreign
  // values into seen.
  async::spawn(scope, cache->download("tok", {"u2", "m1"}, server.url("/other")), end);
  async::spawn(scope, cache->download("tok", {"u1", "m2"}, server.url("/other")), end);
  ASSERT_TRUE(runUntil([&] { return ended == 3 && seen.back().status == OfflineMediaStatus::downloaded; }));
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen[1].status, OfflineMediaStatus::downloading);
  EXPECT_EQ(seen[1].receivedBytes, 0);
  const auto& last = seen[seen.size() - 2];
  EXPECT_EQ(last.receivedBytes, 600000);
  EXPECT_EQ(last.totalBytes, 600000);
  // The step into the last progress value is left out because it may be short: after reports at
  // 262144 and 524288, the one at 600000 adds just 75712 bytes.
  for (std::size_t i = 2; i + 2 < seen.size(); ++i)
    EXPECT_GE(seen[i].receivedBytes - seen[i - 1].receivedBytes, 262144);

  // A new watcher starts from the cache's answer.
  state::ProviderContainer fresh;
  std::optional<OfflineMediaStatus> now;
  auto again = fresh.listen(
      offlineMediaStatusProvider(key),
      [&](const state::AsyncValue<OfflineMediaStatusInfo>& value) {
        if (value.hasValue()) now = value.requireValue().status;
      },
      true);
  ASSERT_TRUE(runUntil([&] { return now.has_value(); }));
  EXPECT_EQ(*now, OfflineMediaStatus::downloaded);
}

}  // namespace
}  // namespace corvanta::offline_media
