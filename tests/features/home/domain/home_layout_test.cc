/*
 * Pins how the Home layout is read from JSON, queried and written back for saving. Parsing turns a
 * body into shelves, a limit, a version and optional discovery chats, or throws JsonFormatError. A
 * shelf's key carries its media kind and, for a personal shelf, its group, so these are derived
 * from the text and not stored beside it. Saving writes the shelves in list order, and that order
 * stands in for their positions.
 */
#include "features/home/domain/home_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/json_format_error.h"

namespace corvanta::home {
namespace {

TEST(HomeLayoutParseTest, ReadsEveryFieldAndTheDefaults) {
  // Fractions are cut towards zero: 3.9 gives 3, -1.5 gives -1 and 6.7 gives 6. A null
  // playlist_ids and an absent one both give an empty list.
  const HomeLayout full = parseHomeLayout(
      R"({"shelves":[{"key":"recent","enabled":true,"position":3.9,"playlist_ids":["p1","p2"]},)"
      R"({"key":"custom:g1:video","enabled":false,"position":-1.5,"playlist_ids":null},)"
      R"({"key":"saved","enabled":true,"position":0}],)"
      R"("max_enabled":6.7,"version":"v9","discovery_chat_ids":[5,-100123]})");
  ASSERT_EQ(full.shelves.size(), 3u);
  EXPECT_EQ(full.shelves[0], (HomeShelf{"recent", true, 3, {"p1", "p2"}}));
  EXPECT_EQ(full.shelves[1], (HomeShelf{"custom:g1:video", false, -1, {}}));
  EXPECT_EQ(full.shelves[2], (HomeShelf{"saved", true, 0, {}}));
  EXPECT_EQ(full.maxEnabled, 6);
  EXPECT_EQ(full.version, "v9");
  EXPECT_EQ(full.discoveryChatIds, (std::vector<std::int64_t>{5, -100123}));
  EXPECT_EQ(full.enabledCount(), 2);
  EXPECT_EQ(full.enabled().size(), 2u);

  const HomeLayout bare = parseHomeLayout(R"({"shelves":[],"max_enabled":4,"version":null,"discovery_chat_ids":null})");
  EXPECT_EQ(bare.version, "0");
  // A null here gives no value rather than an empty list, and encodeHomeLayoutSave leaves the
  // field out when it gets no value.
  EXPECT_FALSE(bare.discoveryChatIds.has_value());
  EXPECT_EQ(parseHomeLayout(R"({"shelves":[],"max_enabled":4})").version, "0");
}

// Null is accepted for version, playlist_ids and discovery_chat_ids, but not for shelves,
// max_enabled or a shelf's key. Fractions are cut for positions and the limit, while a discovery
// id of 1.5 is refused. Text that is not JSON, such as the empty body, must end in the same
// exception type as a wrong shape.
TEST(HomeLayoutParseTest, RefusesBodiesOfAnotherShape) {
  const std::vector<std::string> bad = {
      "",
      "[]",
      "null",
      R"({"max_enabled":4})",
      R"({"shelves":[]})",
      R"({"shelves":null,"max_enabled":4})",
      R"({"shelves":{},"max_enabled":4})",
      R"({"shelves":[],"max_enabled":"4"})",
      R"({"shelves":[],"max_enabled":null})",
      R"({"shelves":[],"max_enabled":4,"version":3})",
      R"({"shelves":[],"max_enabled":4,"discovery_chat_ids":[1.5]})",
      R"({"shelves":[],"max_enabled":4,"discovery_chat_ids":["1"]})",
      R"({"shelves":[],"max_enabled":4,"discovery_chat_ids":5})",
      R"({"shelves":[1],"max_enabled":4})",
      R"({"shelves":[{"enabled":true,"position":0}],"max_enabled":4})",
      R"({"shelves":[{"key":null,"enabled":true,"position":0}],"max_enabled":4})",
      R"({"shelves":[{"key":"a","enabled":1,"position":0}],"max_enabled":4})",
      R"({"shelves":[{"key":"a","enabled":true}],"max_enabled":4})",
      R"({"shelves":[{"key":"a","enabled":true,"position":"0"}],"max_enabled":4})",
      R"({"shelves":[{"key":"a","enabled":true,"position":0,"playlist_ids":[1]}],"max_enabled":4})",
      R"({"shelves":[{"key":"a","enabled":true,"position":0,"playlist_ids":"p"}],"max_enabled":4})",
  };
  for (const auto& body : bad) EXPECT_THROW(parseHomeLayout(body), json::JsonFormatError) << body;
}

TEST(HomeShelfKeyTest, DerivesBaseKeyKindAndGroup) {
  struct Case {
    std::string key;
    std::string base;
    library::MediaKind kind;
    std::optional<std::string> group;
  };
  // A trailing ":video" selects the video kind and is cut from the base key; without it the kind
  // is audio. The bare key "video" has no colon, so it stays whole and is audio. What remains
  // after "custom:" is the group id, so "custom:g7:video" gives g7, and having a group is what
  // makes a shelf personal.
  const std::vector<Case> cases = {
      {"recent", "recent", library::MediaKind::audio, std::nullopt},
      {"recent:video", "recent", library::MediaKind::video, std::nullopt},
      {"custom:g7", "custom:g7", library::MediaKind::audio, "g7"},
      {"custom:g7:video", "custom:g7", library::MediaKind::video, "g7"},
      {"video", "video", library::MediaKind::audio, std::nullopt},
      {"playlist_merge:video", "playlist_merge", library::MediaKind::video, std::nullopt},
  };
  for (const auto& c : cases) {
    HomeShelf shelf{c.key, true, 0, {}};
    EXPECT_EQ(shelf.baseKey(), c.base) << c.key;
    EXPECT_EQ(shelf.kind(), c.kind) << c.key;
    EXPECT_EQ(shelf.groupId(), c.group) << c.key;
    EXPECT_EQ(shelf.isPersonal(), c.group.has_value()) << c.key;
  }
}

TEST(HomeLayoutTest, PlaylistIdsForComparesWholeKeys) {
  HomeLayout layout;
  layout.shelves = {{"playlist_merge", true, 0, {"a"}},
                    {"playlist_merge:video", true, 1, {"v"}},
                    {"playlist_merge", false, 2, {"b", "c"}}};
  // Both shelves with this exact key contribute, in list order, and the disabled one counts too.
  // The ":video" shelf shares the base key but not the whole key, so "v" is left out.
  EXPECT_EQ(layout.playlistIdsFor("playlist_merge"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(layout.playlistIdsFor("recent").empty());
}

TEST(HomeLayoutSaveBodyTest, WritesKeysInOrderWithoutPositions) {
  const std::vector<HomeShelf> shelves = {{"b", false, 9, {}}, {"a", true, 2, {"p1"}}};
  // The text is compared exactly, so the order of the members matters as well. Positions 9 and 2
  // neither appear nor sort the shelves, and an empty playlist list is written as [] instead of
  // being dropped.
  EXPECT_EQ(encodeHomeLayoutSave(shelves, "0", std::nullopt),
            R"({"version":"0","shelves":[{"key":"b","enabled":false,"playlist_ids":[]},)"
            R"({"key":"a","enabled":true,"playlist_ids":["p1"]}]})");
  EXPECT_EQ(encodeHomeLayoutSave({}, "v2", std::vector<std::int64_t>{4, 5}),
            R"({"version":"v2","discovery_chat_ids":[4,5],"shelves":[]})");
}

}  // namespace
}  // namespace corvanta::home
