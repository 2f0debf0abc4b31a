/*
 * Shows the real SearchScreen in a GTK window and checks what a user sees, presses and hears from
 * a screen reader. A loopback server answers the client configuration, while searches go to
 * coroutines in the test that reply without a network. Each test calls show() first, which builds
 * the screen, its overlay host and its window, then search() or the field itself, and reads the
 * outcome from the layout, the widgets or the recorded callbacks. The clock is real here, so tests
 * wait with runUntil for a condition. Layout rows and list rows share their indexes, which links a
 * row kind to its widget.
 */
#include "features/search/presentation/search_screen.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/artwork_image.h"
#include "app/widgets/chat_avatar_image.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "core/config/remote_config_controller.h"
#include "core/localization/text_direction.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/transport_diagnostics.h"
#include "core/state/provider.h"
#include "core/widgets/virtual_list.h"
#include "features/library/application/library_formatters.h"
#include "features/library/domain/library_state.h"
#include "features/library/presentation/media_selection_host.h"
#include "features/library/presentation/media_tile.h"
#include "features/playlists/presentation/playlist_cover.h"
#include "features/search/presentation/search_result_parts.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/accessible_reading.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_http_server.h"

namespace corvanta::search {
namespace {

using corvanta::test::ScriptedResponse;

// The helpers here are plain coroutine functions because their parameters live in the coroutine
// frame. The lambdas that call them may be gone by the time the task runs, so a lambda should not
// be the coroutine itself.
async::Task<std::vector<library::MediaItem>> screenTestPage(std::size_t count) {
  std::vector<library::MediaItem> items;
  for (std::size_t i = 0; i < count; ++i)
    items.push_back(library::MediaItem({.id = "m" + std::to_string(i), .title = "Song " + std::to_string(i)}));
  co_return items;
}

async::Task<std::vector<library::MediaItem>> givenPage(std::vector<library::MediaItem> items) { co_return items; }
async::Task<std::string> screenTestToken() { co_return "token"; }
async::Task<std::map<std::string, std::int64_t>> givenCounts(std::map<std::string, std::int64_t> counts) {
  co_return counts;
}
// `saved` is a plain pointer to a local of the test, so that vector must outlive the task. The
// name and the query are taken by value and kept by the frame.
async::Task<void> recordShelf(std::vector<std::pair<std::string, telegram_sources::ShelfQuery>>* saved,
                              std::string name, telegram_sources::ShelfQuery query) {
  saved->emplace_back(std::move(name), std::move(query));
  co_return;
}
async::Task<void> refuseShelf() {
  throw library::ShelfLimitException();
  // Never reached, but this keyword makes the function a coroutine. Without it the exception would
  // leave the call itself instead of reaching whoever awaits the task.
  co_return;
}
async::Task<void> recordToggle(std::vector<std::string>* toggled, library::MediaItem item) {
  toggled->push_back(item.id());
  co_return;
}

// Looks for a widget with both the name and the type; one with the right name but another type is
// passed over. Returns null when there is none, which tests use to show that a part was left out.
template <typename W>
W* resultNamed(Gtk::Widget& root, const std::string& name) {
  for (auto* w : corvanta::test::descendants(root)) {
    if (w->get_name() == name) {
      if (auto* typed = dynamic_cast<W*>(w)) return typed;
    }
  }
  return nullptr;
}

// Takes the first match in the order of descendants(), so the root passed in should be narrow,
// such as a single row.
template <typename W>
W* resultFirstOf(Gtk::Widget& root) {
  for (auto* w : corvanta::test::descendants(root))
    if (auto* typed = dynamic_cast<W*>(w)) return typed;
  return nullptr;
}

// The screen over a loopback service that answers the client configuration.
class SearchScreenWidgetTest : public ::testing::Test {
 protected:
  SearchScreenWidgetTest() {
    // The diagnostics object is shared by the whole process, so the destructor takes this sink out
    // again.
    network::TransportDiagnostics::instance().setSinkForTesting([](const std::string&) {});
    // The answer is in place before the container exists, so the first request for the
    // configuration finds it. An empty object switches nothing off, and the tests then see the
    // Telegram offer.
    server_.on("GET", "/api/v1/client-config", ScriptedResponse::json(200, "{}"));
    container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        network::serviceBaseUrlProvider.overrideWithValue(server_.url("/api/v1")),
        network::connectivitySourceProvider.overrideWithValue(std::shared_ptr<network::ConnectivitySource>(
            std::make_shared<network::ManualConnectivitySource>(std::vector{network::LinkTransport::wifi}))),
    });
  }
  // Answers only the first page with items. Any later offset gets an empty page, so paging ends
  // without endless repeats.
  void show(std::size_t pageSize, const std::string& locale, std::function<void(SearchScreenArgs&)> adjust = {}) {
    show(locale, [pageSize](SearchRequest request) {
      return screenTestPage(request.offset == 0 ? pageSize : 0);
    }, std::move(adjust));
  }
  // Can be called again in one test: the old window and its widgets are destroyed when window_ is
  // assigned, so pointers into the earlier screen must be fetched anew. onSearch is replaced here
  // even if the caller set it; the other ports pass through.
  void show(const std::string& locale, std::function<async::Task<std::vector<library::MediaItem>>(SearchRequest)> page,
            std::function<void(SearchScreenArgs&)> adjust = {}, SearchPorts ports = {}) {
    scope_.setLocale(locale);
    // The default direction is global to GTK and is set before the widgets are made, so they start
    // in the direction of the page. The destructor puts it back.
    Gtk::Widget::set_default_direction(locale == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    ports.onSearch = [this, page](SearchRequest request) {
      requests_.push_back(request);
      return page(request);
    };
    SearchScreenArgs args;
    args.onPlay = [this](const library::MediaItem& item, std::vector<library::MediaItem> queue) {
      played_ = item.id();
      // The queue is replaced at each play, so a check sees the last play alone.
      queue_.clear();
      for (const auto& entry : queue) queue_.push_back(entry.id());
    };
    if (adjust) adjust(args);
    // A managed widget: after add() the host owns the screen and the window owns the host, so
    // screen_ and host_ are borrowed pointers.
    screen_ = Gtk::make_managed<SearchScreen>(*container_, std::move(ports), std::move(args));
    host_ = Gtk::make_managed<widgets::OverlayHost>();
    host_->add(*screen_);
    widgets::provideLocalizationScope(*host_, scope_);
    window_ = corvanta::test::showInWindow(*host_, 720, 900);
  }
  // Enter searches at once, so no debounce has to pass. A failed ASSERT leaves only this helper;
  // the calling test goes on.
  void search(const std::string& text) {
    screen_->field().set_text(text);
    screen_->field().activate();
    ASSERT_TRUE(corvanta::test::runUntil([&] { return !screen_->model().loading(); }));
  }
  // The field sits in a row of the list itself, two levels below it. The result of the cast is
  // dereferenced, so this helper depends on that nesting.
  widgets::VirtualList& list() {
    return *dynamic_cast<widgets::VirtualList*>(screen_->field().get_parent()->get_parent());
  }
  // The row showing layout row `kind` (the first of its kind), once the list made it.
  Gtk::Widget* rowOf(SearchRowKind kind, std::size_t nth = 0) {
    const auto& rows = screen_->layout().rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // nth is lowered only for rows of the wanted kind, because || stops at the first true
      // operand. With nth = 1 the first match makes it 0 and is skipped, and the second is taken.
      if (rows[i].kind != kind || nth-- != 0) continue;
      // The list is virtual, so a row in the layout may have no widget yet. If the wait runs out,
      // the caller gets null.
      corvanta::test::runUntil([&] { return list().rowForIndex(i) != nullptr; });
      return list().rowForIndex(i);
    }
    return nullptr;
  }
  // The result also serves as the index to emit on the list's activation signal. It is empty when
  // the layout has no such row.
  std::optional<std::size_t> indexOf(SearchRowKind kind) const {
    const auto& rows = screen_->layout().rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].kind == kind) return i;
    return std::nullopt;
  }
  // Gives the first label with text in the current message, or an empty string when no message is
  // shown.
  std::string snackText() {
    Gtk::Widget* view = host_->messenger().currentView();
    if (!view) return {};
    for (auto* w : corvanta::test::descendants(*view))
      if (auto* label = dynamic_cast<Gtk::Label*>(w); label && !label->get_text().empty()) return label->get_text();
    return {};
  }
  // The order matters. The window goes first and takes the screen with it, while the container the
  // screen was given still exists. Draining in between lets work left on the main loop finish
  // before the container goes, and the sink is removed last so that it covers the whole teardown.
  ~SearchScreenWidgetTest() override {
    window_.reset();
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
    corvanta::test::drainMainLoop();
    container_.reset();
    corvanta::test::drainMainLoop();
    network::TransportDiagnostics::instance().setSinkForTesting(nullptr);
  }

  corvanta::test::TestHttpServer server_;
  std::unique_ptr<state::ProviderContainer> container_;
  l10n::LocalizationScope scope_;
  // Borrowed from the window's widget tree and not valid once window_ is reset.
  widgets::OverlayHost* host_ = nullptr;
  SearchScreen* screen_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  std::vector<SearchRequest> requests_;
  std::string played_;
  std::vector<std::string> queue_;
};

TEST_F(SearchScreenWidgetTest, EnterSearchesAndTheRowsFollowTheLayoutInEachLanguage) {
  for (std::string locale : {"en", "fa"}) {
    requests_.clear();
    show(3, locale);
    EXPECT_EQ(screen_->layout().trailing, SearchTrailing::idle);
    // To a screen reader the query field is a text field named in the page's language.
    AtkObject* field = gtk_widget_get_accessible(GTK_WIDGET(screen_->field().gobj()));
    EXPECT_EQ(atk_object_get_role(field), ATK_ROLE_TEXT);
    EXPECT_EQ(std::string(atk_object_get_name(field)), l10n::lookupAppLocalizations(locale)->search()) << locale;
    screen_->field().set_text("song");
    screen_->field().activate();
    ASSERT_TRUE(corvanta::test::runUntil([&] { return screen_->layout().trailing == SearchTrailing::content; }));
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].languageCode, locale);
    // The progress strip, the Telegram offer above three results, the heading, the top result, two rows.
    std::vector<SearchRowKind> kinds;
    for (const auto& row : screen_->layout().rows) kinds.push_back(row.kind);
    EXPECT_EQ(kinds, (std::vector<SearchRowKind>{SearchRowKind::progress, SearchRowKind::telegramOffer,
                                                 SearchRowKind::mediaHeading, SearchRowKind::topResult,
                                                 SearchRowKind::media, SearchRowKind::media}))
        << locale;
    // The three results lie at rows 3 to 5: m0 is the card at row 3, m1 is row 4 and m2 is row 5.
    // Activating row 5 therefore plays m2, with all three items as the queue.
    auto* list = dynamic_cast<widgets::VirtualList*>(screen_->field().get_parent()->get_parent());
    ASSERT_NE(list, nullptr);
    corvanta::test::runUntil([&] { return list->rowForIndex(5) != nullptr; });
    ASSERT_NE(list->rowForIndex(5), nullptr);
    list->signalActivated().emit(5);
    EXPECT_EQ(played_, "m2");
    EXPECT_EQ(queue_.size(), 3u);
    // Closes this language's window before the next round changes the locale and the direction.
    window_.reset();
  }
}

TEST_F(SearchScreenWidgetTest, EscapeClearsTheSearchAndNoResultsShowTheEmptyBlock) {
  show(0, "en");
  screen_->field().set_text("zz");
  screen_->field().activate();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen_->layout().trailing == SearchTrailing::empty; }));
  EXPECT_TRUE(screen_->layout().offerInEmpty);
  // Key events go to the focused widget, so the field must have the focus for Escape to reach it.
  screen_->field().grab_focus();
  corvanta::test::sendKey(*window_, GDK_KEY_Escape);
  EXPECT_EQ(screen_->field().get_text(), "");
  EXPECT_EQ(screen_->layout().trailing, SearchTrailing::idle);
}

TEST_F(SearchScreenWidgetTest, ARestoredQueryWinsOverTheInitialOneAndIsSearched) {
  show(2, "en", [](SearchScreenArgs& args) {
    args.initialQuery = "initial";
    args.restoredQuery = "kept";
  });
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen_->layout().trailing == SearchTrailing::content; }));
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].query, "kept");
  EXPECT_EQ(screen_->field().get_text(), "kept");
  // Not activated on purpose: queryText() has to follow the field at each change, not just after a
  // search.
  screen_->field().set_text("kept more");
  EXPECT_EQ(screen_->queryText(), "kept more");
}

TEST_F(SearchScreenWidgetTest, SelectedResultsShowTheBatchBarAndLeaveWhenNoLongerShown) {
  show(3, "en");
  screen_->field().set_text("song");
  screen_->field().activate();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen_->layout().trailing == SearchTrailing::content; }));
  auto& host = screen_->selectionHost();
  // Selects an item that the list shows, so it can leave the selection only when the results
  // change.
  host.selection().select(screen_->model().results()[1]);
  corvanta::test::settle();
  EXPECT_TRUE(host.batchBar().get_visible());
  // A search in the chats scope shows no media: the selection empties with the list.
  screen_->model().setScope(SearchScope::chats);
  corvanta::test::settle();
  EXPECT_FALSE(host.selection().isActive());
}

TEST_F(SearchScreenWidgetTest, TheTopResultShowsItsFactsAndPlaysTheQueueOfItsKind) {
  const std::vector<library::MediaItem> items{
      library::MediaItem({.id = "kite", .chatId = 7, .title = "Kite", .artist = "Aria", .sourceTitle = "Night Mixes",
                          .durationSeconds = 185}),
      library::MediaItem({.id = "clip", .title = "Kite live", .kind = library::MediaKind::video}),
      library::MediaItem({.id = "demo", .title = "Kite demo"})};
  SearchPorts ports;
  ports.accessToken = [] { return screenTestToken(); };
  // The playlist counts come through a port of their own, apart from the search, so the test waits
  // for them below before it reads the card.
  ports.membershipCounts = [](std::string, std::vector<std::string>) { return givenCounts({{"kite", 2}}); };
  show("en", [items](SearchRequest) { return givenPage(items); }, {}, std::move(ports));
  search("kite");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen_->model().playlistCounts().count("kite") == 1; }));
  auto* row = rowOf(SearchRowKind::topResult);
  ASSERT_NE(row, nullptr);
  auto* card = resultNamed<TopResultCard>(*row, "search-top-result");
  ASSERT_NE(card, nullptr);
  // U+2068 and U+2069 isolate the title's direction, so a Persian title does not reorder the text
  // around it, or the other way round. Comparisons with shown titles must include them.
  EXPECT_EQ(card->titleLabel().get_text(), "\u2068Kite\u2069");
  ASSERT_NE(card->artistLabel(), nullptr);
  EXPECT_EQ(card->artistLabel()->get_text(), "\u2068Aria\u2069");
  ASSERT_NE(card->factsLabel(), nullptr);
  // 185 seconds read as 3:05, and the count of 2 for "kite" gives the second fact.
  EXPECT_EQ(card->factsLabel()->get_text(),
            localization::joinFacts({library::formatMediaDuration(185, "en"), "In 2 playlists"}, "en"));
  ASSERT_NE(card->sourceLabel(), nullptr);
  EXPECT_EQ(card->sourceLabel()->get_text(), "\u2068Night Mixes\u2069");
  auto* photo = resultFirstOf<widgets::ChatAvatarImage>(*card);
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->chatId(), 7);
  EXPECT_EQ(card->kindBadge().get_text(), "Music");
  EXPECT_EQ(card->artwork().mediaId(), "kite");
  EXPECT_EQ(card->playButton().get_tooltip_text(), "Play");

  // The button and a tap on the card both play the item among the audio results only.
  card->playButton().clicked();
  EXPECT_EQ(played_, "kite");
  EXPECT_EQ(queue_, (std::vector<std::string>{"kite", "demo"}));
  // Emptied so that the next check cannot pass on what the button did. "clip" is a video and stays
  // out of the queue both times.
  played_.clear();
  list().signalActivated().emit(*indexOf(SearchRowKind::topResult));
  EXPECT_EQ(played_, "kite");
  EXPECT_EQ(queue_, (std::vector<std::string>{"kite", "demo"}));

  // Without a duration, a count or a source, the card leaves those lines out.
  const std::vector<library::MediaItem> bare{library::MediaItem({.id = "b", .title = "Bare"})};
  show("en", [bare](SearchRequest) { return givenPage(bare); });
  search("bare");
  // The card is looked up again, since the one from the first screen went with its window.
  card = resultNamed<TopResultCard>(*rowOf(SearchRowKind::topResult), "search-top-result");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->artistLabel(), nullptr);
  EXPECT_EQ(card->factsLabel(), nullptr);
  EXPECT_EQ(card->sourceLabel(), nullptr);
}

TEST_F(SearchScreenWidgetTest, TheKeyboardEntersTheResultsUnderTheCountAndEachRowIsReadWithItsLines) {
  // The test holds the keyboard, which other windows on a shared display could take away, so it is
  // skipped unless the environment says the display is its own.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  const std::vector<library::MediaItem> items{
      library::MediaItem({.id = "kite", .chatId = 7, .title = "Kite", .artist = "Aria", .sourceTitle = "Night Mixes",
                          .durationSeconds = 185}),
      library::MediaItem({.id = "demo", .title = "Kite demo", .artist = "Bo", .durationSeconds = 61})};
  show("en", [items](SearchRequest) { return givenPage(items); });
  search("kite");
  ASSERT_TRUE(corvanta::test::holdKeyboard(*window_));
  widgets::VirtualList& results = list();
  // A reader listening: the list says which row its cursor stands on.
  corvanta::test::CursorRowsTold told(static_cast<Gtk::Widget&>(results));
  // Sends the press and the release, as a real key does, then settles so that the focus and the
  // cursor have moved before the next key.
  const auto press = [&](guint keyval) {
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      corvanta::test::sendKeyEvent(*window_, type, keyval, corvanta::test::keycodeOf(keyval), 0);
    corvanta::test::settle();
  };
  screen_->field().grab_focus();
  // The number of stops before the list is left open. The limit of 12 keeps the loop finite if the
  // focus never gets there.
  for (int i = 0; i < 12 && !results.has_focus(); ++i) press(GDK_KEY_Tab);
  ASSERT_TRUE(results.has_focus());
  // Not on the thin strip of the count, which has no room for a ring.
  ASSERT_TRUE(results.cursor());
  EXPECT_NE(screen_->layout().rows[*results.cursor()].kind, SearchRowKind::progress);
  // Moves down until the cursor stands on the wanted kind, 8 steps at most, and returns what the
  // reader was told last. It uses EXPECT because ASSERT cannot be used in a lambda that returns a
  // value, so an empty record is handled separately.
  const auto readingAt = [&](SearchRowKind kind) {
    for (int i = 0; i < 8 && screen_->layout().rows[*results.cursor()].kind != kind; ++i) press(GDK_KEY_Down);
    EXPECT_EQ(screen_->layout().rows[*results.cursor()].kind, kind);
    EXPECT_FALSE(told.empty());
    return told.empty() ? std::string() : corvanta::test::readingOf(told.last());
  };
  const std::string top = readingAt(SearchRowKind::topResult);
  // 185 seconds are read as 3:05, that is 3 * 60 + 5, and the 61 seconds of the next row as 1:01.
  for (const char* shown : {"Top result", "Kite", "Aria", "3:05", "Night Mixes"})
    EXPECT_NE(top.find(shown), std::string::npos) << shown << " is not read in " << top;
  const std::string media = readingAt(SearchRowKind::media);
  for (const char* shown : {"Kite demo", "Bo", "1:01"})
    EXPECT_NE(media.find(shown), std::string::npos) << shown << " is not read in " << media;
  told.stop();
}

TEST_F(SearchScreenWidgetTest, ChatAndPlaylistMatchesShowTheirPicturesAndCountsAndOpen) {
  std::optional<std::int64_t> openedChat;
  std::string openedPlaylist;
  show(0, "en", [&](SearchScreenArgs& args) {
    args.onOpenChat = [&](const telegram_sources::TelegramChatSummary& chat) { openedChat = chat.id(); };
    args.onOpenPlaylist = [&](const playlists::Playlist& playlist) { openedPlaylist = playlist.id(); };
  });
  std::vector<telegram_sources::TelegramChatSummary> summaries{
      telegram_sources::TelegramChatSummary({.id = 3, .title = "Jazz corner", .mediaCount = 9}),
      telegram_sources::TelegramChatSummary({.id = 4, .title = "Jazz notes", .mediaCount = 0})};
  std::vector<telegram_sources::TelegramChat> chats{telegram_sources::TelegramChat({.id = 3, .title = "Jazz corner"}),
                                                    telegram_sources::TelegramChat({.id = 4, .title = "Jazz notes"})};
  // The library and the playlists are set on the model directly, and the search replies with no
  // media, so the matches can come only from these lists.
  screen_->model().setLibrary(std::make_shared<library::LibraryState>(
      library::LibraryState::Fields{.allChats = chats, .chatSummaries = summaries}));
  screen_->model().setPlaylists({playlists::Playlist({.id = "p1", .name = "Jazz nights", .itemCount = 1,
                                                      .kind = playlists::PlaylistKind::video,
                                                      .coverMediaIds = {"v1"}})});
  search("jazz");

  auto* chat = rowOf(SearchRowKind::chat);
  ASSERT_NE(chat, nullptr);
  auto* avatar = resultFirstOf<widgets::ChatAvatarImage>(*chat);
  ASSERT_NE(avatar, nullptr);
  EXPECT_EQ(avatar->chatId(), 3);
  EXPECT_EQ(resultNamed<Gtk::Label>(*chat, "search-match-title")->get_text(), "\u2068Jazz corner\u2069");
  EXPECT_EQ(resultNamed<Gtk::Label>(*chat, "search-match-subtitle")->get_text(), "9 tracks or videos");
  // A chat without media has no count line.
  EXPECT_EQ(resultNamed<Gtk::Label>(*rowOf(SearchRowKind::chat, 1), "search-match-subtitle"), nullptr);

  auto* playlist = rowOf(SearchRowKind::playlist);
  ASSERT_NE(playlist, nullptr);
  EXPECT_NE(resultFirstOf<playlists::PlaylistCover>(*playlist), nullptr);
  EXPECT_EQ(resultNamed<Gtk::Label>(*playlist, "search-match-title")->get_text(), "\u2068Jazz nights\u2069");
  // The line follows the playlist's kind and number: one item of kind video gives "1 video".
  EXPECT_EQ(resultNamed<Gtk::Label>(*playlist, "search-match-subtitle")->get_text(), "1 video");

  // Emitted on the list with the row's index, because the list reports activation for its rows.
  list().signalActivated().emit(*indexOf(SearchRowKind::chat));
  EXPECT_EQ(openedChat, 3);
  list().signalActivated().emit(*indexOf(SearchRowKind::playlist));
  EXPECT_EQ(openedPlaylist, "p1");
}

TEST_F(SearchScreenWidgetTest, SuggestionRowsAreTallEnoughToTapStartAtThePagesSideAndSearchTheirText) {
  show(0, "fa");
  std::vector<telegram_sources::TelegramChat> chats{telegram_sources::TelegramChat({.id = 3, .title = "Jazz corner"}),
                                                    telegram_sources::TelegramChat({.id = 4, .title = "Jazz notes"})};
  screen_->model().setLibrary(
      std::make_shared<library::LibraryState>(library::LibraryState::Fields{.allChats = chats}));
  // No Enter here: suggestions belong to text that has not been searched yet.
  screen_->field().set_text("jazz");
  std::vector<Gtk::Button*> rows;
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    // The condition runs many times, so the vector is emptied at each try. Otherwise rows of an
    // earlier try would be counted twice.
    rows.clear();
    for (auto* w : corvanta::test::descendants(*screen_))
      if (auto* b = dynamic_cast<Gtk::Button*>(w); b && b->get_name() == "search-suggestion" && b->get_mapped())
        rows.push_back(b);
    return rows.size() == 2;
  }));
  corvanta::test::settle();
  for (Gtk::Button* row : rows) {
    EXPECT_GE(row->get_allocated_height(), 48);
    // The English title of a chat stands at the right of a Persian page, as the page's own texts do.
    auto* label = resultFirstOf<Gtk::Label>(*row);
    ASSERT_NE(label, nullptr);
    PangoLayout* layout = gtk_label_get_layout(label->gobj());
    PangoRectangle logical;
    // Gives the extents in pixels, while the layout width below is in Pango units and needs
    // PANGO_PIXELS. The right edge of the text must meet the edge of the layout: in a layout 400
    // wide, a text of 90 has to start at 310. One pixel is allowed for rounding.
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    EXPECT_NEAR(logical.x + logical.width, PANGO_PIXELS(pango_layout_get_width(layout)), 1) << label->get_text();
  }
  rows.front()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !requests_.empty(); }));
  EXPECT_EQ(requests_.back().query, "Jazz corner");
}

TEST_F(SearchScreenWidgetTest, ResultRowsToggleTheFavouriteThroughTheShellAndShowTheNewMark) {
  std::vector<std::string> toggled;
  show(3, "en", [&](SearchScreenArgs& args) {
    args.onToggleFavorite = [&](library::MediaItem item) { return recordToggle(&toggled, std::move(item)); };
  });
  search("song");
  // m0 is the top result card, so the first media row shows m1. That is why the model is checked
  // at index 1.
  auto* tile = resultFirstOf<library::MediaTile>(*rowOf(SearchRowKind::media));
  ASSERT_NE(tile, nullptr);
  // The row's heart and the favourite entry of its actions sheet both go to the shell's toggle.
  EXPECT_TRUE(static_cast<bool>(tile->moreButton().options().onToggleFavorite));
  tile->favoriteButton().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return screen_->model().results()[1].isFavorite(); }));
  EXPECT_EQ(toggled, (std::vector<std::string>{"m1"}));
  // The same tile is read again after the toggle, so the list has to update the row in place. A
  // row built anew would leave this pointer behind.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return tile->inputs() && tile->inputs()->item.isFavorite(); }));
}

TEST_F(SearchScreenWidgetTest, SavingASearchAsksForANameAndSavesTheQueryOfItsScope) {
  std::vector<std::pair<std::string, telegram_sources::ShelfQuery>> saved;
  // Captured by reference, so the same screen can be switched between a library that saves and one
  // that refuses.
  bool refuse = false;
  show(3, "en", [&](SearchScreenArgs& args) {
    args.saveShelf = [&](std::string name, telegram_sources::ShelfQuery query) {
      return refuse ? refuseShelf() : recordShelf(&saved, std::move(name), std::move(query));
    };
  });
  // Searched from the host and not from the screen, because the dialog lies in the overlay and can
  // outlive the screen. It is looked up at each use, as every opening makes a new one.
  auto dialog = [&] { return resultNamed<Gtk::Box>(*host_, "search-shelf-dialog"); };
  // Waits for the dialog to close, so the next step can open another and find the right one.
  auto press = [&](const std::string& name) {
    ASSERT_NE(dialog(), nullptr);
    resultNamed<Gtk::Button>(*dialog(), name)->clicked();
    ASSERT_TRUE(corvanta::test::runUntil([&] { return dialog() == nullptr; }));
  };

  // A genre: the heading's button; the expanded query is saved, without the genre or a kind.
  screen_->model().selectGenre("pop");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return indexOf(SearchRowKind::mediaHeading).has_value(); }));
  resultNamed<Gtk::Button>(*rowOf(SearchRowKind::mediaHeading), "search-shelf-this")->clicked();
  ASSERT_NE(dialog(), nullptr);
  auto* field = resultNamed<Gtk::Entry>(*dialog(), "search-shelf-name");
  EXPECT_EQ(field->get_text(), "Pop #pop #پاپ");
  EXPECT_TRUE(field->is_focus()) << "the dialog puts the keyboard in its field";
  // The spaces around the name are dropped on saving. Enter in this field saves just as the button
  // does.
  field->set_text("  Pop mix ");
  field->activate();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !snackText().empty(); }));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].first, "Pop mix");
  EXPECT_EQ(saved[0].second.query(), "Pop #pop #پاپ");
  EXPECT_EQ(saved[0].second.kind(), std::nullopt);
  EXPECT_EQ(saved[0].second.sort(), "recent");
  EXPECT_EQ(snackText(), "Added to Home. Results refresh when this shelf is displayed.");
  // Takes the message away so that the next wait for a text cannot be met by this one.
  host_->messenger().hideCurrent();

  // The chats scope: Cancel saves nothing; Save keeps the query without a kind.
  search("jazz");
  screen_->model().setScope(SearchScope::music);
  screen_->shelfThisSearch();
  // That nothing was saved shows in the next step, where the list must reach exactly 2.
  press("search-shelf-cancel");
  screen_->model().setScope(SearchScope::chats);
  screen_->shelfThisSearch();
  press("search-shelf-save");
  // The name was left as offered, so the shelf is called "jazz" like its query.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return saved.size() == 2; }));
  EXPECT_EQ(saved[1].first, "jazz");
  EXPECT_EQ(saved[1].second.query(), "jazz");
  EXPECT_EQ(saved[1].second.kind(), std::nullopt);
  host_->messenger().hideCurrent();

  // At the limit the library refuses, and its message says so.
  refuse = true;
  // The refusal arrives as ShelfLimitException from the awaited task, and the screen turns it into
  // the message checked below.
  screen_->shelfThisSearch();
  press("search-shelf-save");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), "You already have 20 shelves. Delete one to add another.");
  host_->messenger().hideCurrent();

  // The screen gone while the dialog is open: saving afterwards does nothing.
  refuse = false;
  screen_->shelfThisSearch();
  ASSERT_NE(dialog(), nullptr);
  // Deleting the managed widget takes it out of the host. The dialog stays, because it belongs to
  // the overlay.
  delete screen_;
  screen_ = nullptr;
  corvanta::test::drainMainLoop();
  press("search-shelf-save");
  // Gives a late save or message time to show itself before the test checks that neither came.
  corvanta::test::drainMainLoop();
  EXPECT_EQ(saved.size(), 2u);
  EXPECT_EQ(snackText(), "");
}

TEST_F(SearchScreenWidgetTest, TheTelegramOfferFollowsTheClientConfiguration) {
  show(0, "en");
  search("zz");
  EXPECT_TRUE(screen_->layout().offerInEmpty);
  EXPECT_NE(resultNamed<Gtk::Widget>(*host_, "search-telegram-offer"), nullptr);

  // A new configuration that switches the feature off hides the offer without a new search.
  server_.on("GET", "/api/v1/client-config", ScriptedResponse::json(200, R"({"disabled_features":["telegram_search"]})"));
  // Owns the running refresh, so it is declared before the wait and lives past it.
  async::TaskScope tasks;
  async::spawn(tasks, container_->controller(config::remoteConfigControllerProvider).refresh());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !screen_->layout().offerInEmpty; }));
  // The layout changes before the widgets have to follow, so the loop is drained before the row is
  // looked for.
  corvanta::test::drainMainLoop();
  EXPECT_EQ(resultNamed<Gtk::Widget>(*host_, "search-telegram-offer"), nullptr);
  EXPECT_TRUE(screen_->layout().emptyActions);
  // Still the one search for "zz": the screen was laid out again from the results it had.
  EXPECT_EQ(requests_.size(), 1u);
}

TEST(MoodCardGridTest, SixCardsFillTwoRowsColumnByColumn) {
  std::string selected;
  MoodCardGrid grid([&](const std::string& genreId) { selected = genreId; });
  ASSERT_EQ(grid.cards().size(), 6u);
  // Pairs of column and row: card i stands in column i / 2 and row i % 2, so card 3 is at column
  // 1, row 1.
  const std::vector<std::pair<int, int>> cells{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
  for (std::size_t i = 0; i < 6; ++i) {
    auto* parent = dynamic_cast<Gtk::Grid*>(grid.cards()[i]->get_parent());
    ASSERT_NE(parent, nullptr);
    const int column = parent->child_property_left_attach(*grid.cards()[i]).get_value();
    const int row = parent->child_property_top_attach(*grid.cards()[i]).get_value();
    EXPECT_EQ(std::make_pair(column, row), cells[i]) << i;
  }
  grid.update("fa", false);
  EXPECT_EQ(corvanta::test::firstLabelText(grid.cards()[1]), "هیپ\u200cهاپ و رپ");
  // The callback gets the genre's id, which stays the same after the titles have changed to
  // Persian.
  grid.cards()[5]->clicked();
  EXPECT_EQ(selected, "workout");
}

}  // namespace
}  // namespace corvanta::search
