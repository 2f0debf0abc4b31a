/*
 * Checks how a playlist shelf turns the ids in the Home layout into one request for merged media,
 * and under which file name the result is cached. The service is scripted with one audio and two
 * video playlists and a merged answer of two items. Each test puts a layout in serviceBody_, calls
 * start and waits for the layout before it asks for a shelf, because the playlist ids come from
 * there.
 */
#include "features/home/application/playlist_shelf_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/storage/app_directories.h"
#include "tests/core/async/run_task.h"
#include "tests/features/home/application/home_layout_fixture.h"

namespace corvanta::home {
namespace {

using corvanta::test::ScriptedResponse;

std::string playlistShelfWire(const std::string& id, const std::string& kind) {
  return R"({"id":")" + id + R"(","name":"Name )" + id + R"(","kind":")" + kind + R"("})";
}

// The entry has its own id, e-m1 for m1, around the media, so the two cannot be mistaken for each
// other.
std::string playlistShelfEntry(const std::string& id) {
  return R"({"id":"e-)" + id + R"(","media":{"id":")" + id + R"(","chat_id":1,"title":"t"}})";
}

std::string playlistShelfList(const std::vector<std::string>& items) {
  std::string body = R"({"items":[)";
  for (std::size_t i = 0; i < items.size(); ++i) body += (i ? "," : "") + items[i];
  return body + "]}";
}

// A layout whose playlist shelves hold the given playlist ids.
std::string playlistShelfLayout(const std::vector<std::pair<std::string, std::vector<std::string>>>& shelves) {
  std::string out = R"({"shelves":[)";
  // Positions go up in tens, 10, 20 and so on, in the order the shelves are given.
  int position = 10;
  for (std::size_t i = 0; i < shelves.size(); ++i) {
    std::string ids;
    for (std::size_t j = 0; j < shelves[i].second.size(); ++j) ids += (j ? "," : "") + ("\"" + shelves[i].second[j] + "\"");
    // The std::string around the literal is needed: the text before it is a plain character
    // pointer, and two of those cannot be added.
    out += (i ? "," : "") + std::string(R"({"key":")") + shelves[i].first + R"(","enabled":true,"position":)" +
           std::to_string(position) + R"(,"playlist_ids":[)" + ids + "]}";
    position += 10;
  }
  return out + R"(],"max_enabled":5})";
}

class PlaylistShelfStoreTest : public test::HomeLayoutFixture {
 protected:
  void SetUp() override {
    HomeLayoutFixture::SetUp();
    // Cache files then land under the temporary directory, where shelfFile looks for them.
    storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(dir_.path()));
    server_.on("GET", "/api/v1/playlists",
               ScriptedResponse::json(200, playlistShelfList({playlistShelfWire("a1", "audio"),
                                                              playlistShelfWire("v1", "video"),
                                                              playlistShelfWire("v2", "video")})));
    server_.on("GET", "/api/v1/playlists/merged/items",
               ScriptedResponse::json(200, playlistShelfList({playlistShelfEntry("m1"), playlistShelfEntry("m2")})));
  }
  void TearDown() override {
    // The subscriptions end before the fixture is torn down, and the directories are reset last,
    // so work finishing in between still sees the temporary root.
    watching_.clear();
    HomeLayoutFixture::TearDown();
    storage::AppDirectories::resetCurrent();
  }

  // Listens until the test ends, so the shelf stays in use, and waits until it has stopped
  // loading. That can also mean an error, so callers check hasValue before they take the items.
  const state::AsyncValue<std::vector<library::MediaItem>>& media(const PlaylistShelfArgs& args) {
    const auto& provider = playlistShelfMediaProvider(args);
    watching_.push_back(container_->listen(provider, [](const auto&) {}));
    corvanta::test::runUntil([&] { return !container_->read(provider).isLoading(); });
    return container_->read(provider);
  }
  std::vector<corvanta::test::RecordedRequest> mergedRequests() const {
    std::vector<corvanta::test::RecordedRequest> out;
    for (const auto& r : server_.requests())
      if (r.path == "/api/v1/playlists/merged/items") out.push_back(r);
    return out;
  }
  bool shelfFile(const std::string& name) const {
    return std::filesystem::exists(dir_.file("data/playlists/42/" + name));
  }

  std::vector<state::Subscription> watching_;
};

TEST_F(PlaylistShelfStoreTest, AShelfTakesThePlaylistsOfTheFirstFoundKindAndCachesUnderThatKind) {
  // In the first shelf gone is not found, so v1 sets the kind to video and a1 is left out,
  // although the service lists a1 first.
  serviceBody_ = playlistShelfLayout({{"playlist_merge", {"gone", "v1", "a1", "v2"}},
                                      {"playlist_merge:video", {"a1", "v1"}}});
  start();
  ASSERT_TRUE(loaded().hasValue());

  const auto& merged = media({"42", "playlist_merge"});
  ASSERT_TRUE(merged.hasValue()) << "an error";
  EXPECT_EQ(merged.requireValue().size(), 2u);
  ASSERT_EQ(mergedRequests().size(), 1u);
  // The ids keep the order of the shelf, %2C is the encoded comma, and the shelf itself asks for
  // 12 items.
  EXPECT_EQ(mergedRequests()[0].query, "playlist_ids=v1%2Cv2&limit=12");
  // The file may be written after the shelf already has its value, so the test waits for it.
  corvanta::test::runUntil([&] { return shelfFile("shelf-playlist_merge-video.json"); });
  EXPECT_TRUE(shelfFile("shelf-playlist_merge-video.json"));

  // The kind in the file name comes from the playlists, not from the key.
  ASSERT_TRUE(media({"42", "playlist_merge:video"}).hasValue());
  corvanta::test::runUntil([&] { return shelfFile("shelf-playlist_merge_video-audio.json"); });
  EXPECT_TRUE(shelfFile("shelf-playlist_merge_video-audio.json"));
  // a1 comes first in this shelf, so it asks for audio although its key says video. In the file
  // name the colon of the key has become an underscore.
  EXPECT_EQ(mergedRequests().back().query, "playlist_ids=a1&limit=12");
}

TEST_F(PlaylistShelfStoreTest, AShelfOfDeletedPlaylistsIsEmptyWithoutAMediaRequest) {
  serviceBody_ = playlistShelfLayout({{"playlist_merge", {"gone", "also-gone"}}});
  start();
  ASSERT_TRUE(loaded().hasValue());
  const auto& merged = media({"42", "playlist_merge"});
  ASSERT_TRUE(merged.hasValue());
  EXPECT_TRUE(merged.requireValue().empty());
  // No id was found, so there is no kind and nothing to ask for. The shelf ends as an empty list,
  // not as an error or endless loading.
  EXPECT_TRUE(mergedRequests().empty());
  EXPECT_EQ(playlistShelfKind({}), std::nullopt);

  auto more = corvanta::test::runTask(morePlaylistShelfMedia(container_.get(), {"42", "playlist_merge"}, 50));
  ASSERT_TRUE(more.ok());
  EXPECT_TRUE(more.get().empty());
  EXPECT_TRUE(mergedRequests().empty()) << "no playlists, no page";
}

TEST_F(PlaylistShelfStoreTest, TheListsOpenedFromAShelfPageOnInFiftiesFromTheirOffset) {
  serviceBody_ = playlistShelfLayout({{"playlist_merge", {"v1", "a1", "v2"}}});
  start();
  ASSERT_TRUE(loaded().hasValue());
  // The last argument is the offset. The shelf is not watched in this test, so this page is the
  // one merged request.
  auto more = corvanta::test::runTask(morePlaylistShelfMedia(container_.get(), {"42", "playlist_merge"}, 50));
  ASSERT_TRUE(more.ok());
  EXPECT_EQ(more.get().size(), 2u);
  ASSERT_EQ(mergedRequests().size(), 1u);
  // The same choice of kind as on the shelf, so a1 is left out here too, but with pages of 50
  // instead of 12.
  EXPECT_EQ(mergedRequests()[0].query, "playlist_ids=v1%2Cv2&limit=50&offset=50");
}

}  // namespace
}  // namespace corvanta::home
