/*
 * Runs downloadMediaItem against a local HTTP server, a real offline media cache and an in-memory
 * library store, then compares the outcome with what was pinned. The provider container joins
 * these parts, so each test scripts its server responses, calls makeCache and then downloads. Only
 * a finished transfer may leave a pin for the user.
 */
#include "features/library/application/media_download.h"

#include <gtest/gtest.h>

#include "core/network/network_providers.h"
#include "core/state/provider.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "tests/core/network/network_test_support.h"
#include "tests/features/offline_media/offline_media_test_support.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/main_loop.h"
#include "tests/support/memory_offline_library_store.h"
#include "tests/support/test_http_server.h"

namespace corvanta::library {
namespace {

class MediaDownloadTest : public ::testing::Test {
 protected:
  // Builds the cache and the container around it, and must run before download, which dereferences
  // container_. A second call replaces both but keeps server_ and store_, so pins from earlier
  // downloads would still be visible.
  void makeCache(bool downloadsAllowedHere = true) {
    offline_media::OfflineMediaCache::Options options{settings_, nullptr, library_};
    // A gate that answers false stands for a network on which downloads are not allowed; otherwise
    // the cache keeps its default gate.
    if (!downloadsAllowedHere) options.gate = []() -> async::Task<bool> { co_return false; };
    cache_ = std::make_shared<offline_media::OfflineMediaCache>(options);
    container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        network::serviceBaseUrlProvider.overrideWithValue(server_.url("/api/v1")),
        offline_media::offlineMediaCacheProvider.overrideWithValue(cache_),
        offline_library::offlineLibraryStoreProvider.overrideWithValue(
            std::shared_ptr<offline_library::OfflineLibraryStore>(store_)),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(
            std::shared_ptr<telegram_sources::AccessTokenResolver>(
                std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{"tok"}))),
    });
  }
  MediaDownloadOutcome download(const std::string& id) {
    // Runs the coroutine to its end and returns its result. The user id has to match the one in
    // pinned(), or the pins would be looked up under another user.
    return network::test::runTask(downloadMediaItem(*container_, nullptr, MediaItem({.id = id, .title = "T"}), "u1")).get();
  }
  std::set<std::string> pinned() { return network::test::runTask(store_->pinned("u1")).get(); }

  offline_media::test::CacheFolder folder_;
  corvanta::test::TestHttpServer server_;
  std::shared_ptr<offline_media::test::FakeDownloadSettings> settings_ =
      std::make_shared<offline_media::test::FakeDownloadSettings>();
  std::shared_ptr<offline_media::test::FakeLibrary> library_ = std::make_shared<offline_media::test::FakeLibrary>();
  std::shared_ptr<test::MemoryOfflineLibraryStore> store_ = std::make_shared<test::MemoryOfflineLibraryStore>();
  std::shared_ptr<offline_media::OfflineMediaCache> cache_;
  // Declared last and therefore destroyed first, while the cache, store and server it refers to
  // still exist.
  std::unique_ptr<state::ProviderContainer> container_;
};

TEST_F(MediaDownloadTest, StoresAndKeepsTheItemAfterTheTransfer) {
  corvanta::test::ScriptedResponse bytes;
  bytes.status = 200;
  bytes.body = "0123456789";
  bytes.contentType = "audio/mpeg";
  server_.on("GET", "/api/v1/telegram/media/m1/content", bytes);
  makeCache();
  EXPECT_EQ(download("m1"), MediaDownloadOutcome::done);
  EXPECT_EQ(pinned(), (std::set<std::string>{"m1"}));
  // Besides the pin, the item itself must be stored, so the library can list it later.
  EXPECT_EQ(network::test::runTask(store_->read("u1")).get().size(), 1u);
}

TEST_F(MediaDownloadTest, FailuresStoreNothing) {
  server_.on("GET", "/api/v1/telegram/media/gone/content", corvanta::test::ScriptedResponse::json(404, "{}"));
  makeCache();
  // A 404 from the server ends as failed and leaves no pin behind.
  EXPECT_EQ(download("gone"), MediaDownloadOutcome::failed);
  // An id the content address refuses: no request at all.
  const std::size_t before = server_.requests().size();
  EXPECT_EQ(download("../etc"), MediaDownloadOutcome::failed);
  EXPECT_EQ(download(""), MediaDownloadOutcome::failed);
  EXPECT_EQ(server_.requests().size(), before);
  EXPECT_TRUE(pinned().empty());

  // With the gate closed the outcome is waitingForWifi, not failed, although m1 has no scripted
  // response here. The store is the same as before, so the last check covers all the attempts
  // above.
  makeCache(false);
  EXPECT_EQ(download("m1"), MediaDownloadOutcome::waitingForWifi);
  EXPECT_TRUE(pinned().empty());
}

}  // namespace
}  // namespace corvanta::library
