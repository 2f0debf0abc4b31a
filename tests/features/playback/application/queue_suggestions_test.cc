// Queue suggestions and the queue radio over a real library controller on a loopback service.

#include "features/playback/application/queue_suggestions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/localization/text_direction.h"
#include "features/playback/application/queue_radio.h"
#include "features/playback/domain/playback_state.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/library/application/library_test_support.h"

namespace corvanta::playback {
namespace {

using corvanta::test::RecordedRequest;
using corvanta::test::ScriptedResponse;
using library::MediaItem;
using library::MediaKind;
using library::test::ids;
using library::test::itemsJson;
using library::test::mediaJson;
using library::test::runTask;
using telegram_sources::test::queryOf;

// Takes what the radio hands over and answers how many items it placed.
class RecordingUpcomingQueue final : public UpcomingQueue {
 public:
  // The call is recorded before the throw, so even a refused hand-over shows up in `calls`.
  // Otherwise every item counts as placed, and that number is what the radio's caller gets back.
  async::Task<int> replaceUpcoming(std::vector<MediaItem> items) override {
    calls.push_back(items);
    if (mixed) throw MixedPlaybackQueueException();
    co_return static_cast<int>(items.size());
  }
  std::vector<std::vector<MediaItem>> calls;
  bool mixed = false;
};

// Counts from 1: ("a", 3) gives a1, a2, a3. From ten on this is not text order, since "a10" sorts
// before "a2", so a test that sorts one side must sort the other too.
std::vector<std::string> numbered(const std::string& prefix, int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

std::string itemsOf(const std::vector<std::string>& idList) {
  std::vector<std::string> json;
  for (const auto& id : idList) json.push_back(mediaJson(id));
  return itemsJson(json);
}

// Each test sets the three answers and then runs the code under test. The handler reads them when
// a request arrives, so a test may change them between two searches.
class QueueSuggestionsTest : public library::test::LibraryTest {
 protected:
  QueueSuggestionsTest() {
    // Searches answer by what they ask for: the artist, the chat, or the newest of a kind.
    server_.onHandler("GET", api("/telegram/media"), [this](const RecordedRequest& r) {
      auto q = queryOf(r);
      // The artist is looked at first: a request that carried both `query` and `chat_ids` would
      // get the artist's answer. One with neither counts as the search for the newest.
      if (q.count("query")) return answer(artistAnswer_);
      if (q.count("chat_ids")) return answer(chatAnswer_);
      return answer(recentAnswer_);
    });
  }

  // No list and an empty list differ: nullopt is a failed search (status 500), an empty vector is
  // a search that worked and found nothing.
  ScriptedResponse answer(const std::optional<std::vector<std::string>>& idList) const {
    if (!idList) return ScriptedResponse::json(500, R"({"detail":"broken"})");
    return ScriptedResponse::json(200, itemsOf(*idList));
  }

  // Has to run before anything that searches, because it builds `container_`. Tests that only
  // build rows can do without it.
  void startOnline() {
    const std::string base = server_.url("/api/v1");
    // A local copy, so that the override below captures the connectivity itself and not the
    // fixture.
    auto connectivity = connectivity_;
    container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        network::serviceBaseUrlProvider.overrideWithValue(base),
        network::httpClientProvider.overrideWithValue(
            std::shared_ptr<network::HttpClient>(std::make_shared<network::SoupHttpClient>())),
        network::networkStatusControllerProvider.overrideWith([connectivity](state::Ref&) {
          return std::make_unique<network::NetworkStatusController>(connectivity, library::test::noProbe);
        }),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(resolver_),
        offline_library::offlineLibraryStoreProvider.overrideWithValue(store_),
        library::offlineMediaCacheLookupProvider.overrideWithValue(cache_),
        library::sessionEnderProvider.overrideWithValue(sessionEnder_),
        library::minimumDurationSourceProvider.overrideWithValue(minimum_),
        library::discoveryChatsSaverProvider.overrideWithValue(discovery_),
        upcomingQueueProvider.overrideWithValue(std::shared_ptr<UpcomingQueue>(upcoming_)),
    });
    // The callback is empty because only the watching matters. The subscription sits in a member
    // so that it outlasts this function.
    subscription_ = container_->listen(library::libraryControllerProvider(kUser), [](const auto&) {});
    ASSERT_TRUE(corvanta::test::runUntil([&] { return connectionIs(library::LibraryConnectionState::online); }));
    // Drops whatever was requested on the way to being online, so `searches().at(0)` is the test's
    // own first search.
    server_.clearRequests();
  }

  std::vector<std::map<std::string, std::string>> searches() const {
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& r : requestsTo("GET", "/telegram/media")) out.push_back(queryOf(r));
    return out;
  }

  // The id "cur" is what the suggestions must leave out, and chat 5 is what the chat search must
  // name. The source title can be missing while the chat id stays.
  static MediaItem current(const std::string& artist, std::optional<std::string> source = "Chat 5") {
    return MediaItem({.id = "cur", .chatId = 5, .title = "Now", .artist = artist, .kind = MediaKind::audio,
                      .sourceTitle = std::move(source)});
  }

  async::Outcome<int> radio(const MediaItem& item) { return runTask(startQueueRadio(container_.get(), item, kUser)); }

  // All three start as empty lists, not as nullopt: a search the test did not prepare finds
  // nothing instead of failing.
  std::optional<std::vector<std::string>> artistAnswer_ = std::vector<std::string>{};
  std::optional<std::vector<std::string>> chatAnswer_ = std::vector<std::string>{};
  std::optional<std::vector<std::string>> recentAnswer_ = std::vector<std::string>{};
  std::shared_ptr<RecordingUpcomingQueue> upcoming_ = std::make_shared<RecordingUpcomingQueue>();
};

TEST_F(QueueSuggestionsTest, ThirteenAreAskedForAndTwelveShownWithoutTheCurrentItem) {
  startOnline();
  // The current item among 13 answers: the other 12 are shown.
  auto withCurrent = numbered("a", 12);
  // Gives a1 to a4, cur, a5 to a12. With the current item in the middle, cutting the list to 12
  // would not be enough to pass: it has to be taken out by its id.
  withCurrent.insert(withCurrent.begin() + 4, "cur");
  artistAnswer_ = withCurrent;
  // The spaces around the name must be gone from the query that is sent.
  auto found = runTask(artistSuggestions(container_.get(), kUser, "  Ebi ", MediaKind::video, "cur"));
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(ids(*found.value), numbered("a", 12));
  auto sent = searches().at(0);
  EXPECT_EQ(sent["query"], "Ebi");
  EXPECT_EQ(sent["sort"], "relevance");
  EXPECT_EQ(sent["limit"], "13");
  EXPECT_EQ(sent["kind"], "video");

  // Without it, the first 12 in the answer's order.
  artistAnswer_ = numbered("b", 13);
  found = runTask(artistSuggestions(container_.get(), kUser, "Ebi", MediaKind::audio, "cur"));
  // Nothing is taken out this time, so the thirteenth, b13, is the one that is cut.
  EXPECT_EQ(ids(*found.value), numbered("b", 12));

  chatAnswer_ = numbered("c", 13);
  server_.clearRequests();
  // Here the current item is the last of the 13, which leaves c1 to c12.
  found = runTask(chatSuggestions(container_.get(), kUser, 5, MediaKind::audio, "c13"));
  EXPECT_EQ(ids(*found.value), numbered("c", 12));
  sent = searches().at(0);
  EXPECT_EQ(sent["chat_ids"], "5");
  EXPECT_EQ(sent["limit"], "13");
  // `count` is used because `[]` would add an empty entry for a missing key. The sort check below
  // also passes when no sort was sent, as it then compares an empty string.
  EXPECT_EQ(sent.count("query"), 0u);
  EXPECT_NE(sent["sort"], "relevance");

  // A blank artist asks nothing.
  server_.clearRequests();
  found = runTask(artistSuggestions(container_.get(), kUser, " \t", MediaKind::audio, "cur"));
  EXPECT_TRUE(found.value->empty());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(QueueSuggestionsTest, RowsFollowTheArtistAndTheSourceTitle) {
  auto catalogue = l10n::lookupAppLocalizations("en");
  auto both = QueueSuggestions(kUser, current(" Ebi ")).build(*catalogue);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].title, catalogue->moreFromArtist(localization::bidiIsolate("Ebi")));
  // Addresses are compared: equal arguments must give the very same provider object, which is what
  // lets the row and the radio share an answer. The key holds the trimmed "Ebi", not " Ebi ".
  EXPECT_EQ(both[0].provider, &artistSuggestionsProvider({kUser, "Ebi", MediaKind::audio, "cur"}));
  EXPECT_EQ(both[1].title, catalogue->moreFromChat(localization::bidiIsolate("Chat 5")));
  EXPECT_EQ(both[1].provider, &chatSuggestionsProvider({kUser, 5, MediaKind::audio, "cur"}));

  auto chatOnly = QueueSuggestions(kUser, current("   ")).build(*catalogue);
  ASSERT_EQ(chatOnly.size(), 1u);
  EXPECT_EQ(chatOnly[0].provider, both[1].provider);
  // The chat row goes with the source title, although the item still has chat id 5. An empty
  // title, as in the last case, counts as none.
  auto artistOnly = QueueSuggestions(kUser, current("Ebi", std::nullopt)).build(*catalogue);
  ASSERT_EQ(artistOnly.size(), 1u);
  EXPECT_EQ(artistOnly[0].provider, both[0].provider);
  EXPECT_TRUE(QueueSuggestions(kUser, current("", "")).build(*catalogue).empty());
}

TEST_F(QueueSuggestionsTest, TheRowAndTheRadioShareOneAnswer) {
  startOnline();
  artistAnswer_ = numbered("a", 3);
  // Spelled with the arguments that `current("Ebi")` leads to: audio and "cur". Any other value
  // would be a different provider and cost a second search.
  const auto& provider = artistSuggestionsProvider({kUser, "Ebi", MediaKind::audio, "cur"});
  auto watching = container_->listen(provider, [](const auto&) {});
  ASSERT_TRUE(corvanta::test::runUntil([&] { return container_->read(provider).hasValue(); }));
  auto placed = radio(current("Ebi"));
  ASSERT_TRUE(placed.ok());
  EXPECT_EQ(*placed.value, 3);
  // Still the one search that the watched row made; the radio took its answer from there.
  EXPECT_EQ(searches().size(), 1u);
  auto handed = ids(upcoming_->calls.at(0));
  std::sort(handed.begin(), handed.end());
  EXPECT_EQ(handed, numbered("a", 3));
}

TEST_F(QueueSuggestionsTest, TheRadioFallsBackFromArtistToChatToTheNewestOfTheKind) {
  startOnline();
  // A blank artist: the chat is asked first, even without a source title.
  chatAnswer_ = numbered("c", 4);
  auto placed = radio(current(" ", std::nullopt));
  ASSERT_TRUE(placed.ok());
  EXPECT_EQ(*placed.value, 4);
  // One search in all: the blank artist was not asked for, and the chat's four items made the
  // search for the newest needless.
  EXPECT_EQ(searches().size(), 1u);
  EXPECT_EQ(searches()[0]["chat_ids"], "5");

  // Nothing by the artist or the chat: up to 50 of the newest items of the kind, without the item.
  server_.clearRequests();
  // The chat's only item is the current one, so after the filter it counts as empty and the radio
  // moves on.
  chatAnswer_ = std::vector<std::string>{"cur"};
  auto recent = numbered("r", 49);
  recent.push_back("cur");
  recentAnswer_ = recent;
  placed = radio(current("Nobody"));
  ASSERT_TRUE(placed.ok());
  EXPECT_EQ(*placed.value, 49);
  auto last = searches().back();
  EXPECT_EQ(last["limit"], "50");
  EXPECT_EQ(last["kind"], "audio");
  EXPECT_EQ(last.count("chat_ids") + last.count("query"), 0u);
  auto handed = ids(upcoming_->calls.back());
  EXPECT_EQ(std::count(handed.begin(), handed.end(), "cur"), 0);
  std::sort(handed.begin(), handed.end());
  // Both sides are sorted as text (r1, r10, r11, ...), so the test holds for any order the radio
  // hands over.
  auto expected = numbered("r", 49);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(handed, expected);

  // Everything empty: nothing changes.
  recentAnswer_ = std::vector<std::string>{};
  // An unchanged count shows that the radio does not hand over an empty list, which would ask the
  // queue to replace what is coming with nothing.
  const auto calls = upcoming_->calls.size();
  placed = radio(current("Nobody"));
  ASSERT_TRUE(placed.ok());
  EXPECT_EQ(*placed.value, 0);
  EXPECT_EQ(upcoming_->calls.size(), calls);
}

TEST_F(QueueSuggestionsTest, ASearchFailureOrAMixedQueueReachesTheCaller) {
  startOnline();
  artistAnswer_.reset();
  // A failed artist search is not taken for an empty one: falling back would have met two empty
  // answers and ended well with 0.
  EXPECT_FALSE(radio(current("Ebi")).ok());
  EXPECT_TRUE(upcoming_->calls.empty());

  artistAnswer_ = numbered("a", 2);
  upcoming_->mixed = true;
  // Another artist name gives this search a key of its own, apart from the one that failed above.
  EXPECT_TRUE(library::test::failedWith<MixedPlaybackQueueException>(radio(current("Ebi2"))));
}

}  // namespace
}  // namespace corvanta::playback
