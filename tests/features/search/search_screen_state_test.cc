/*
 * Drives SearchScreenState without widgets, a network or real waiting, and checks what it asks for
 * and what it then shows. The fixture gives the state ports that record each request and park its
 * reply, so a test decides when a reply arrives, in which order, and whether it fails. Requests
 * and replies share an index: the first search is call 0. Typed text leaves after a fake clock has
 * passed the debounce, while genres, scopes and submitted text search at once. One test hands the
 * same state to searchLayout to check the rows a screen would get.
 */
#include "features/search/application/search_screen_state.h"

#include <gtest/gtest.h>

#include "core/async/awaiters.h"
#include "core/async/fake_clock.h"
#include "core/storage/preferences.h"
#include "features/search/application/search_history_store.h"
#include "features/search/application/search_sections.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::search {
namespace {

using library::MediaItem;
using library::MediaKind;

// Ids count up from `from`, so ("m", 5, 45) gives m45 to m49. Calls with the same prefix and
// overlapping ranges give equal ids, which is how the tests make duplicates across pages.
std::vector<MediaItem> searchPageOf(const std::string& prefix, int count, int from = 0,
                                    MediaKind kind = MediaKind::audio) {
  std::vector<MediaItem> items;
  for (int i = from; i < from + count; ++i)
    items.push_back(MediaItem({.id = prefix + std::to_string(i), .title = prefix, .kind = kind}));
  return items;
}

// Members are destroyed in reverse order, so state_ goes first, while the vectors, the history and
// the clock it relies on still exist. The ports hold a plain `this`, so a new member that they use
// belongs above state_.
class SearchScreenStateTest : public ::testing::Test {
 protected:
  // Each state gets a fresh set of ports, but the recording vectors and history_ belong to the
  // fixture. A test that calls make() again still sees the earlier entries unless it clears them.
  SearchPorts ports() {
    SearchPorts p;
    p.userId = "u1";
    // Reads language_ at each call instead of copying it, so a test can switch the language.
    p.languageCode = [this] { return language_; };
    p.onSearch = [this](SearchRequest request) { return pendingSearch(this, std::move(request)); };
    p.searchTelegram = [this](std::string query) {
      telegramQueries_.push_back(query);
      return pendingTelegram(this);
    };
    p.receiveMessageLink = [this](const std::string& link) { links_.push_back(link); };
    p.onOpenArtist = [this](const std::string& artist) { artists_.push_back(artist); };
    p.loadArtistNames = [] { return fixedArtists(); };
    p.reportSearchPerformed = [this](std::int64_t results, std::int64_t) { reported_.push_back(results); };
    p.history = history_;
    return p;
  }
  // A static coroutine with its inputs as parameters, because parameters are kept in the coroutine
  // frame. A capturing lambda would reach its captures through a closure that may be gone after
  // the suspension. The request is recorded before the reply is parked, so requests_[n] and
  // replies_[n] belong to the same call.
  static async::Task<std::vector<MediaItem>> pendingSearch(SearchScreenStateTest* self, SearchRequest request) {
    self->requests_.push_back(std::move(request));
    // The completion is only stored, so the co_await stays suspended until answer() or fail()
    // picks it out of replies_.
    auto hold = [self](async::Completion<std::vector<MediaItem>> reply) { self->replies_.push_back(reply); };
    co_return co_await async::fromCallback<std::vector<MediaItem>>(hold);
  }
  // Telegram replies go to a list of their own. In replies_ they would shift the indexes that
  // answer() and fail() take.
  static async::Task<std::vector<MediaItem>> pendingTelegram(SearchScreenStateTest* self) {
    auto hold = [self](async::Completion<std::vector<MediaItem>> reply) { self->telegramReplies_.push_back(reply); };
    co_return co_await async::fromCallback<std::vector<MediaItem>>(hold);
  }
  // One name is enough to give make() something to wait for. It begins with "abba", which the
  // suggestion test relies on.
  static async::Task<std::vector<std::string>> fixedArtists() { co_return std::vector<std::string>{"Abbas"}; }
  // Replaces any earlier state, then waits for the artist names so that a test starts after the
  // start-up work. The outcome of that wait is not checked here.
  SearchScreenState& make(std::optional<MediaKind> kind = std::nullopt) {
    state_ = std::make_unique<SearchScreenState>(ports(), kind);
    state_->start();
    corvanta::test::drainMainLoop();
    corvanta::test::runUntil([&] { return !state_->artistNames().empty(); });
    return *state_;
  }
  // Types the text and lets the debounce run.
  void type(const std::string& text) {
    state_->onTextChanged(text);
    // Advancing by exactly kDebounce makes the timer due, and the tests expect the request in
    // requests_ as soon as this returns.
    clock_.advance(SearchScreenState::kDebounce);
  }
  // `call` counts the searches since replies_ was last cleared. at() throws if that search was
  // never sent, instead of reading past the end.
  void answer(std::size_t call, std::vector<MediaItem> page) {
    replies_.at(call).resolve(std::move(page));
    settleReplies();
  }
  // The exception is rethrown inside the awaiting coroutine, so the state meets the failure as it
  // would from a port that throws.
  void fail(std::size_t call) {
    replies_.at(call).reject(std::make_exception_ptr(std::runtime_error("down")));
    settleReplies();
  }
  // A reply can lead to more work, such as the video probe after an empty page, so the loop is
  // drained several times. The number of rounds is fixed; changes that pass through the history
  // store are awaited with runUntil instead.
  void settleReplies() {
    for (int i = 0; i < 5; ++i) corvanta::test::drainMainLoop();
  }

  // clock_ stands before the override that refers to it, and dir_ before the preferences file
  // inside it, so each is built earlier and destroyed later than what depends on it.
  async::FakeClock clock_;
  async::ScopedClockOverride clockOverride_{clock_};
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> prefs_ = storage::Preferences::openSync(dir_.file("preferences.json"));
  std::shared_ptr<SearchHistoryStore> history_ = std::make_shared<SearchHistoryStore>(prefs_);
  std::string language_ = "en";
  std::vector<SearchRequest> requests_;
  std::vector<async::Completion<std::vector<MediaItem>>> replies_;
  std::vector<std::string> telegramQueries_;
  std::vector<async::Completion<std::vector<MediaItem>>> telegramReplies_;
  std::vector<std::string> links_;
  std::vector<std::string> artists_;
  std::vector<std::int64_t> reported_;
  std::unique_ptr<SearchScreenState> state_;
};

TEST_F(SearchScreenStateTest, StaleReplyIsDroppedAndOnlyTheLatestQueryShows) {
  auto& state = make();
  type("ab");
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].query, "ab");
  // Only the text changes here and the debounce has not run, so "abc" is not yet sent when the
  // reply to "ab" comes in. That reply must count as stale from the keystroke on, not from the
  // next request.
  state.onTextChanged("abc");
  answer(0, searchPageOf("ab", 3));
  EXPECT_TRUE(state.results().empty());
  clock_.advance(SearchScreenState::kDebounce);
  ASSERT_EQ(requests_.size(), 2u);
  EXPECT_EQ(requests_[1].query, "abc");
  EXPECT_EQ(requests_[1].offset, 0);
  EXPECT_EQ(requests_[1].languageCode, "en");
  answer(1, searchPageOf("abc", 2));
  EXPECT_EQ(state.results().size(), 2u);
  EXPECT_EQ(state.query(), "abc");
  EXPECT_FALSE(state.loading());
  // The 3 results of the dropped reply are not reported, only the 2 of "abc".
  EXPECT_EQ(reported_, (std::vector<std::int64_t>{2}));
}

TEST_F(SearchScreenStateTest, PagingStopsAtShortPagesAndDropsDuplicatesButCountsThemInTheOffset) {
  struct Case {
    int firstPage;
    bool allowsMore;
  };
  // A full page is 50 items. After 49 the end is known and loadMore() sends nothing; after 50
  // there may be more, so a second request leaves. Both vectors are cleared so that indexes start
  // at 0 again for the new state.
  for (const auto& c : {Case{49, false}, Case{50, true}}) {
    requests_.clear();
    replies_.clear();
    auto& state = make();
    type("song");
    answer(0, searchPageOf("m", c.firstPage));
    EXPECT_EQ(state.reachedEnd(), !c.allowsMore) << c.firstPage;
    state.loadMore();
    EXPECT_EQ(requests_.size(), c.allowsMore ? 2u : 1u) << c.firstPage;
  }
  // The second page repeats m45..m49 and repeats one of its own.
  auto page = searchPageOf("m", 5, 45);
  // From here the test goes on with the state of the last case, whose second request is still
  // open, so the case with 50 must stay last.
  auto fresh = searchPageOf("m", 44, 50);
  page.insert(page.end(), fresh.begin(), fresh.end());
  page.push_back(MediaItem({.id = "m50"}));
  ASSERT_EQ(page.size(), 50u);
  EXPECT_EQ(requests_[1].offset, 50);
  // The page holds 5 known items, 44 new ones and 1 repeat. Only the 44 are added, 50 + 44 = 94,
  // but the offset moves by all that was received, 50 + 50 = 100. An offset of 94 would ask again
  // for six rows already received. The end is judged by the received count too, so a full page
  // with duplicates does not stop the paging.
  answer(1, std::move(page));
  EXPECT_EQ(state_->results().size(), 94u);
  EXPECT_EQ(state_->offset(), 100);
  EXPECT_FALSE(state_->reachedEnd());
}

TEST_F(SearchScreenStateTest, FailedPageWaitsForRetryAndFirstPageErrorShows) {
  auto& state = make();
  type("song");
  answer(0, searchPageOf("m", 50));
  state.loadMore();
  fail(1);
  EXPECT_TRUE(state.loadMoreFailed());
  // After a failure loadMore() is ignored, so reaching the end of the list again does not repeat
  // the failing request. retryLoadMore() asks for the same offset, 50, since the failed page added
  // nothing.
  state.loadMore();
  EXPECT_EQ(requests_.size(), 2u);
  state.retryLoadMore();
  ASSERT_EQ(requests_.size(), 3u);
  EXPECT_EQ(requests_[2].offset, 50);

  // The retry, call 2, is still unanswered, so this search is call 3.
  type("other");
  fail(3);
  EXPECT_TRUE(state.error());
  EXPECT_FALSE(state.loading());
  EXPECT_EQ(state.results().size(), 50u);  // the earlier results stay under the error
  EXPECT_EQ(reported_.size(), 1u);
}

TEST_F(SearchScreenStateTest, ChatsScopeSendsNothingAndListsEveryMatchingChat) {
  auto& state = make();
  std::vector<telegram_sources::TelegramChat> chats;
  // Eight matches are more than the five listed next to media, so the short list and the full list
  // of the chats scope can be told apart.
  for (int i = 0; i < 8; ++i) chats.push_back(telegram_sources::TelegramChat({.id = i, .title = "Jazz Room " + std::to_string(i)}));
  std::vector<telegram_sources::TelegramChatSummary> summaries{
      telegram_sources::TelegramChatSummary({.id = 3, .title = "JAZZ corner", .mediaCount = 9})};
  state.setLibrary(std::make_shared<library::LibraryState>(
      library::LibraryState::Fields{.allChats = chats, .chatSummaries = summaries}));
  type("jazz");
  answer(0, {});
  EXPECT_EQ(state.matchingChats().size(), 5u);
  EXPECT_EQ(state.matchingChats()[3]->mediaCount(), 9);  // the summary replaced the chat in place
  state.setScope(SearchScope::chats);
  // Still 1: the chats scope filters the library already given to the state, and the empty reply
  // before it started no video probe, because that search was not limited to audio.
  EXPECT_EQ(requests_.size(), 1u);
  EXPECT_TRUE(state.results().empty());
  EXPECT_TRUE(state.reachedEnd());
  EXPECT_FALSE(state.loading());
  EXPECT_EQ(state.matchingChats().size(), 8u);
  state.setScope(SearchScope::music);
  EXPECT_TRUE(state.matchingChats().empty());
}

TEST_F(SearchScreenStateTest, EmptyMusicSearchProbesVideoOnceWithoutGenre) {
  struct Case {
    bool probeFails;
    bool expected;
  };
  for (const auto& c : {Case{false, true}, Case{true, false}}) {
    requests_.clear();
    replies_.clear();
    auto& state = make(MediaKind::audio);
    // A genre is searched at once, so the clock is not advanced.
    state.selectGenre("rock");
    settleReplies();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].genre, std::optional<std::string>("rock"));
    EXPECT_EQ(requests_[0].kind, MediaKind::audio);
    // The empty audio page triggers the probe. It keeps the expanded query but asks for video and
    // drops the genre. A probe that fails reads as no results of the other kind.
    answer(0, {});
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_EQ(requests_[1].kind, MediaKind::video);
    EXPECT_EQ(requests_[1].genre, std::nullopt);
    EXPECT_EQ(requests_[1].query, "Rock #rock #راک");
    if (c.probeFails) fail(1);
    else answer(1, searchPageOf("v", 1, 0, MediaKind::video));
    EXPECT_EQ(state.otherKindHasResults(), c.expected);
  }
}

TEST_F(SearchScreenStateTest, OnlyASingleMessageLinkGoesToTheLinkHandling) {
  struct Case {
    std::string text;
    bool isLink;
  };
  // What counts is exactly one message link, with or without words and spaces around it. Two
  // links, or a link to another host, are searched as ordinary text.
  const std::vector<Case> cases = {
      {"https://t.me/somechannel/42", true},
      {"  see https://t.me/somechannel/42 ", true},
      {"https://t.me/a/1 https://t.me/b/2", false},
      {"https://example.com/x", false},
      {"plain words", false},
  };
  for (const auto& c : cases) {
    requests_.clear();
    replies_.clear();
    links_.clear();
    auto& state = make();
    // A link must leave the current search alone, so the generation has to be the same afterwards.
    auto before = state.generation();
    state.submit(c.text);
    EXPECT_EQ(links_.size(), c.isLink ? 1u : 0u) << c.text;
    EXPECT_EQ(requests_.size(), c.isLink ? 0u : 1u) << c.text;
    if (c.isLink) {
      EXPECT_EQ(state.generation(), before) << c.text;
    }
  }
}

TEST_F(SearchScreenStateTest, ScopeChangeSearchesAtOnceAndUsesTheGenreQuery) {
  auto& state = make();
  // With no text there is nothing to search, so the scope is stored without a request.
  state.setScope(SearchScope::video);
  EXPECT_TRUE(requests_.empty());
  EXPECT_EQ(state.scope(), SearchScope::video);

  state.onTextChanged("rain");
  // "rain" is still waiting for its debounce. The scope change sends it at once and ends the wait;
  // a timer left running would send the same text a second time.
  state.setScope(SearchScope::music);
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_FALSE(state.debouncePending());
  EXPECT_EQ(requests_[0].query, "rain");

  state.selectGenre("pop");
  EXPECT_EQ(state.text(), "Pop");
  // The field shows just "Pop", so a query rebuilt from the shown text would lose the hashtags.
  state.setScope(SearchScope::all);
  EXPECT_EQ(requests_.back().query, "Pop #pop #پاپ");
  EXPECT_EQ(requests_.back().genre, std::optional<std::string>("pop"));
  EXPECT_EQ(requests_.back().kind, std::nullopt);
}

TEST_F(SearchScreenStateTest, GenreSelectionInEachLanguageAndDroppingIt) {
  for (std::string language : {"en", "fa"}) {
    language_ = language;
    requests_.clear();
    replies_.clear();
    auto& state = make();
    state.selectGenre("pop");
    // The title follows the language, but the query is the same in both, so the words sent for a
    // genre do not depend on the interface language.
    EXPECT_EQ(state.text(), language == "fa" ? "پاپ" : "Pop");
    EXPECT_EQ(state.query(), "Pop #pop #پاپ");
    EXPECT_EQ(requests_.back().query, "Pop #pop #پاپ");
    // Both rounds write to the same history store, so in the Persian round it can already hold
    // "Pop". Waiting for a list that is not empty would not be enough; the first entry must be the
    // title just selected.
    EXPECT_TRUE(corvanta::test::runUntil(
        [&] { return !state.history().empty() && state.history().front() == state.text(); }));
  }
  language_ = "en";
  auto& state = make();
  state.selectGenre("pop");
  state.onTextChanged("Pop");  // same title: the genre stays
  EXPECT_TRUE(state.genre());
  state.onTextChanged("Popx");
  EXPECT_FALSE(state.genre());

  state.selectGenre("rock");
  // The title stays as plain text and is searched again without hashtags or genre, unlike
  // handleEscape(), which empties the field.
  state.clearGenre();
  EXPECT_FALSE(state.genre());
  EXPECT_EQ(state.text(), "Rock");
  EXPECT_EQ(requests_.back().query, "Rock");
  EXPECT_EQ(requests_.back().genre, std::nullopt);

  // An id that matches no genre is searched as ordinary text.
  state.selectGenre("no such genre");
  EXPECT_FALSE(state.genre());
  EXPECT_EQ(requests_.back().query, "no such genre");
}

TEST_F(SearchScreenStateTest, SuggestionsRankPrefixesListOnceAndVanishOnceSearched) {
  auto& state = make();
  // make() does not check its own wait, and the expected lists need "Abbas", so a missing name
  // shows up here.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !state.artistNames().empty(); }));
  state.submit("Abba live");
  settleReplies();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !state.history().empty(); }));
  state.setLibrary(std::make_shared<library::LibraryState>(library::LibraryState::Fields{
      .allChats = {telegram_sources::TelegramChat({.id = 1, .title = "ABBA LIVE"}),
                   telegram_sources::TelegramChat({.id = 2, .title = "Best of abba"}),
                   telegram_sources::TelegramChat({.id = 3, .title = "abba"})}}));
  state.onTextChanged("abba");
  // "abba" itself is left out; "ABBA LIVE" folds as the history entry does.
  EXPECT_EQ(state.suggestions(), (std::vector<std::string>{"Abba live", "Abbas", "Best of abba"}));
  state.onTextChanged("ab");
  // "abba" is no longer the typed text itself, so it is listed now. It begins with "ab" and so
  // comes before "Best of abba", which merely contains it, although the library holds them the
  // other way round.
  EXPECT_EQ(state.suggestions(), (std::vector<std::string>{"Abba live", "Abbas", "abba", "Best of abba"}));
  clock_.advance(SearchScreenState::kDebounce);
  EXPECT_TRUE(state.suggestions().empty());

  // An artist's name opens the artist; another suggestion goes into the field and is searched.
  state.selectSuggestion("Abbas");
  EXPECT_EQ(artists_, (std::vector<std::string>{"Abbas"}));
  state.selectSuggestion("Best of abba");
  EXPECT_EQ(state.text(), "Best of abba");
  EXPECT_EQ(requests_.back().query, "Best of abba");
}

TEST_F(SearchScreenStateTest, RestoreSearchesTheRestoredTextOrElseTheInitialQuery) {
  struct Case {
    std::string restored;
    std::optional<std::string> initial;
    std::optional<std::string> searched;
  };
  const std::vector<Case> cases = {
      {"kept", std::string("initial"), std::string("kept")},
      {"", std::string(" initial "), std::string("initial")},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    requests_.clear();
    replies_.clear();
    auto& state = make();
    state.restore(c.restored, c.initial);
    // The clock is not advanced by kDebounce as type() does, so a restored search that waited for
    // the debounce would not appear here.
    clock_.fireDue();
    if (c.searched) {
      ASSERT_EQ(requests_.size(), 1u);
      EXPECT_EQ(requests_[0].query, *c.searched);
    } else {
      EXPECT_TRUE(requests_.empty());
    }
  }
}

TEST_F(SearchScreenStateTest, EscapeClearsTextAndGenreOrElseReportsNothingToClear) {
  auto& state = make();
  EXPECT_FALSE(state.handleEscape());
  state.selectGenre("pop");
  // Results are loaded first, so that Escape has to clear them along with the text and the genre.
  answer(0, searchPageOf("m", 3));
  EXPECT_TRUE(state.handleEscape());
  EXPECT_EQ(state.text(), "");
  EXPECT_EQ(state.query(), "");
  EXPECT_FALSE(state.genre());
  EXPECT_TRUE(state.results().empty());
}

TEST_F(SearchScreenStateTest, TelegramPassOfferAndMerge) {
  auto& state = make(MediaKind::audio);
  type("a");
  answer(0, {});
  EXPECT_FALSE(state.offersTelegram(true));  // one character
  type("ab");
  EXPECT_EQ(requests_.size(), 3u);  // the search and the video probe of "a"
  answer(2, searchPageOf("m", 2));
  EXPECT_TRUE(state.offersTelegram(true));
  EXPECT_FALSE(state.offersTelegram(false));
  // While "abc" waits, the results shown still belong to "ab", so there is no offer and
  // searchTelegram() does nothing.
  state.onTextChanged("abc");
  EXPECT_FALSE(state.offersTelegram(true));
  state.searchTelegram();
  EXPECT_TRUE(telegramQueries_.empty());
  clock_.advance(SearchScreenState::kDebounce);
  answer(3, searchPageOf("m", 2));
  state.searchTelegram();
  ASSERT_EQ(telegramQueries_.size(), 1u);
  EXPECT_EQ(telegramQueries_[0], "abc");
  EXPECT_TRUE(state.telegramSearching());
  auto found = searchPageOf("m", 3);                             // m0, m1 already shown
  found.push_back(MediaItem({.id = "v9", .kind = MediaKind::video}));  // another kind
  // Of the four items m0 and m1 are already shown and v9 is no audio, so only m2 is added: 2 + 1 =
  // 3.
  telegramReplies_[0].resolve(std::move(found));
  settleReplies();
  EXPECT_TRUE(state.telegramSearched());
  ASSERT_EQ(state.results().size(), 3u);
  EXPECT_EQ(state.results()[2].id(), "m2");
  EXPECT_FALSE(state.showsTelegramOffer(true));  // finished with results
  state.searchTelegram();
  EXPECT_EQ(telegramQueries_.size(), 1u);

  // A pass whose scope changed before the reply is dropped.
  state.setScope(SearchScope::all);
  // The new scope was a new search, call 4, and it lets Telegram be searched again after the
  // finished pass.
  answer(4, {});
  state.searchTelegram();
  state.setScope(SearchScope::video);
  // This item is a video and would fit the new scope, so a filter by kind would let it through. It
  // is dropped because it answers an earlier search. Call 5 is still open, which keeps loading()
  // true.
  telegramReplies_[1].resolve(searchPageOf("x", 1, 0, MediaKind::video));
  settleReplies();
  EXPECT_FALSE(state.telegramSearched());
  EXPECT_TRUE(state.loading());
}

TEST_F(SearchScreenStateTest, HistoryActionsReloadTheCopy) {
  auto& state = make();
  state.submit("  first ");
  // The history copy changes some time after the action, so each step waits for the expected size
  // before the next one begins.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return state.history().size() == 1; }));
  EXPECT_EQ(state.history()[0], "first");
  // Using an entry records it as well, even one that was never submitted.
  state.useHistory("second");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return state.history().size() == 2; }));
  state.removeHistory("first");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return state.history().size() == 1; }));
  state.clearHistory();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return state.history().empty(); }));
  // Typing alone records nothing.
  type("typed");
  // No change is expected, so there is no condition to wait for; the loop is drained to give an
  // unwanted entry time to appear.
  settleReplies();
  EXPECT_TRUE(state.history().empty());
}

std::vector<SearchRowKind> searchRowKindsOf(const SearchLayout& layout) {
  std::vector<SearchRowKind> kinds;
  for (const auto& row : layout.rows) kinds.push_back(row.kind);
  return kinds;
}

TEST_F(SearchScreenStateTest, SectionsFollowTheStateAndTheOfferMovesAroundTheMedia) {
  using K = SearchRowKind;
  auto& state = make();
  EXPECT_EQ(searchLayout(state, true).trailing, SearchTrailing::idle);
  type("song");
  EXPECT_EQ(searchLayout(state, true).trailing, SearchTrailing::loading);
  answer(0, searchPageOf("m", 3));
  auto three = searchLayout(state, true);
  // The first of three results becomes the card and the other two are rows. With so few results
  // the offer stands above them.
  EXPECT_EQ(searchRowKindsOf(three),
            (std::vector<K>{K::progress, K::telegramOffer, K::mediaHeading, K::topResult, K::media, K::media}));
  EXPECT_FALSE(three.offerBelowMedia);

  // A new search over shown results keeps them (no skeleton); five results put the offer below.
  type("songs");
  EXPECT_EQ(searchLayout(state, true).trailing, SearchTrailing::content);
  auto page = searchPageOf("n", 5);
  // The last two of five items become close matches, so their heading falls after the card and two
  // plain rows.
  auto close = page[3].fields();
  close.closeMatch = true;
  page[3] = MediaItem(close);
  page[4] = MediaItem(close);
  answer(1, std::move(page));
  auto five = searchLayout(state, true);
  EXPECT_EQ(searchRowKindsOf(five), (std::vector<K>{K::progress, K::mediaHeading, K::topResult, K::media, K::media,
                                                    K::closeMatches, K::media, K::media}));
  EXPECT_TRUE(five.offerBelowMedia);
  EXPECT_FALSE(searchLayout(state, false).offerBelowMedia);

  // No results: the offer joins the empty block; with a genre only "Clear filter" stays.
  type("nothing");
  answer(2, {});
  auto empty = searchLayout(state, true);
  EXPECT_EQ(empty.trailing, SearchTrailing::empty);
  // The offer and the other actions take turns in the empty block: with Telegram available the
  // offer stands there, without it the actions do.
  EXPECT_TRUE(empty.offerInEmpty);
  EXPECT_FALSE(empty.emptyActions);
  EXPECT_TRUE(searchLayout(state, false).emptyActions);
  state.selectGenre("rock");
  answer(3, {});
  auto genre = searchLayout(state, true);
  EXPECT_TRUE(genre.emptyClearFilter);
  EXPECT_FALSE(genre.emptyActions);
  EXPECT_FALSE(genre.offerInEmpty);

  // A video scope never shows the top result card; an error wins.
  state.setScope(SearchScope::video);
  answer(4, searchPageOf("v", 2, 0, MediaKind::video));
  auto video = searchRowKindsOf(searchLayout(state, true));
  EXPECT_EQ(std::count(video.begin(), video.end(), K::topResult), 0);
  EXPECT_EQ(std::count(video.begin(), video.end(), K::media), 2);
  type("broken");
  // The two videos are still held by the state, yet the error decides the trailing part.
  fail(5);
  EXPECT_EQ(searchLayout(state, true).trailing, SearchTrailing::error);
}

TEST(SearchSidePaddingTest, GrowsWithTheWidthAndCentresPastTheMaximum) {
  struct Case {
    int width;
    int padding;
  };
  // The padding steps from 16 to 24 at a width of 600. The content stops growing at 840: 888 - 2 *
  // 24 = 840, and at 1000 the rest is split, (1000 - 840) / 2 = 80.
  for (const auto& c : {Case{400, 16}, Case{599, 16}, Case{600, 24}, Case{888, 24}, Case{1000, 80}}) {
    EXPECT_EQ(searchSidePadding(c.width), c.padding) << c.width;
  }
}

}  // namespace
}  // namespace corvanta::search
