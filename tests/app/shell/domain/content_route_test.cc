/*
 * Checks that content routes survive being written to JSON text and read back, and how the reader
 * treats text that is incomplete or wrong. Three outcomes are pinned: a faithful round trip, a
 * fallback value for a few lenient members, and an exception for the rest. The exception type
 * tells an unrecognised route apart from a known route with a bad member.
 */
#include "app/shell/domain/content_route.h"

#include <gtest/gtest.h>

#include "core/json/json_format_error.h"

namespace corvanta::shell {
namespace {

using library::MediaKind;
using telegram_sources::TelegramChatKind;

TEST(ContentRoute, TheNineMapsReadBackAsWritten) {
  telegram_sources::ShelfQuery::Fields filters;
  filters.query = "rain";
  filters.kind = "audio";
  // Folder appears twice because its chat ids are optional, so both a list and nullopt must
  // survive. The quotes in the chat title exercise JSON escaping, and the 123 ms in the last route
  // would be lost if time were kept in whole seconds.
  const std::vector<ContentRoute> routes = {
      ChatContentRoute{-100123, "Jazz \"club\"", TelegramChatKind::channel, 42, true},
      ArtistContentRoute{"Nina Simone", MediaKind::video},
      PlaylistContentRoute{"9d3c0f1e-0000-4000-8000-000000000001"},
      RecentContentRoute{MediaKind::audio},
      ShelfContentRoute{"favorites:video", MediaKind::video},
      FolderContentRoute{"Morning", std::vector<std::int64_t>{1, 2}, MediaKind::audio},
      FolderContentRoute{"Evening", std::nullopt, MediaKind::video},
      SavedSearchContentRoute{"Rain", telegram_sources::ShelfQuery(filters)},
      CategoryContentRoute{"channels", MediaKind::audio},
      NewFromChannelsContentRoute{MediaKind::audio,
                                  time::DateTime::local(time::Instant(std::chrono::milliseconds(1700000000123)))},
  };
  for (const auto& route : routes) {
    const std::string map = contentRouteMap(route);
    SCOPED_TRACE(map);
    const ContentRoute back = readContentRoute(map);
    // Fatal on purpose: with a different alternative, the checks below would compare unrelated
    // routes.
    ASSERT_EQ(back.index(), route.index());
    // Equality is judged on the written text, so member order and number formatting must be stable
    // too.
    EXPECT_EQ(contentRouteMap(back), map);
    EXPECT_EQ(contentRouteName(back), std::holds_alternative<PlaylistContentRoute>(route) ? "playlist" : "media_list");
  }
}

TEST(ContentRoute, LenientMembersFallBack) {
  // A chat kind that is missing or no kind's name opens the chat as a group.
  for (const char* map : {R"({"type":"chat","id":5,"title":"t","mediaCount":1,"offline":false})",
                          R"({"type":"chat","id":5,"title":"t","kind":"supergroup","mediaCount":1,"offline":false})",
                          R"({"type":"chat","id":5,"title":"t","kind":7,"mediaCount":1,"offline":false})"}) {
    SCOPED_TRACE(map);
    // std::get throws if another alternative was read, so this also pins the route type.
    EXPECT_EQ(std::get<ChatContentRoute>(readContentRoute(map)).kind, TelegramChatKind::group);
  }
  // "chatIds" that is not an array means none.
  auto folder = std::get<FolderContentRoute>(readContentRoute(R"({"type":"folder","title":"F","chatIds":"1,2","kind":"audio"})"));
  // The string "1,2" is not split into ids. An array holding a non-number is stricter: ["a"]
  // throws, as BadMapsFail shows.
  EXPECT_FALSE(folder.chatIds.has_value());
  // "seen" 0 is the start of the epoch, in local time.
  auto fresh = std::get<NewFromChannelsContentRoute>(readContentRoute(R"({"type":"new_from_channels","kind":"video","seen":0})"));
  EXPECT_EQ(fresh.seen.microsecondsSinceEpoch(), 0);
  // The instant is 0 in every time zone, so the local flag needs its own check.
  EXPECT_FALSE(fresh.seen.isUtc());
}

TEST(ContentRoute, BadMapsFail) {
  const struct {
    const char* map;
    // A missing or non-string type counts as unknown, and so does a top-level array.
    bool unknown;  // fails as an unknown route (else as a bad member)
  } cases[] = {
      {R"({"type":"radio","kind":"audio"})", true},
      {R"({"kind":"audio"})", true},
      {R"({"type":7})", true},
      {R"([1,2])", true},
      {R"({"type":"chat","id":"5","title":"t","mediaCount":1,"offline":false})", false},
      {R"({"type":"chat","id":5,"title":"t","mediaCount":1})", false},
      {R"({"type":"artist","id":"A"})", false},
      {R"({"type":"artist","id":"A","kind":"podcast"})", false},
      {R"({"type":"recent","kind":"Audio"})", false},
      {R"({"type":"playlist"})", false},
      {R"({"type":"shelf","shelfKey":3,"kind":"audio"})", false},
      {R"({"type":"saved_search","title":"x","filters":[]})", false},
      {R"({"type":"category","kind":"audio"})", false},
      {R"({"type":"new_from_channels","kind":"audio","seen":"yesterday"})", false},
      {R"({"type":"folder","title":"F","chatIds":["a"],"kind":"audio"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    if (c.unknown) {
      try {
        readContentRoute(c.map);
        // Reached only if nothing was thrown; it records the failure and the loop goes on.
        ADD_FAILURE() << "read";
      } catch (const ContentRouteError& e) {
        EXPECT_STREQ(e.what(), "Unknown restored content route.");
      }
    } else {
      EXPECT_THROW(readContentRoute(c.map), json::JsonFormatError);
    }
  }
  EXPECT_FALSE(isJsonObjectText("not json"));
  // Valid JSON is not enough; the top level must be an object, though it may be empty.
  EXPECT_FALSE(isJsonObjectText("[]"));
  EXPECT_TRUE(isJsonObjectText("{}"));
}

}  // namespace
}  // namespace corvanta::shell
