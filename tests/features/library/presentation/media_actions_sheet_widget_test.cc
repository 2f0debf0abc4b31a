/*
 * Drives the sheet of actions for one media item through its real widgets, with the network, the
 * stores and the playlist sheets replaced by overrides in a provider container. A test calls
 * place() to build a navigator with one page, opens the sheet from a widget on that page, lets the
 * loop settle and then finds rows by name under the navigator. A chosen row closes the sheet and
 * its work is carried out from the main loop, so results are awaited. The remaining tests cover
 * being offline, the header, accessibility texts, the download row and the gallery pictures.
 */
#include "features/library/presentation/media_actions_sheet.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "features/library/presentation/media_source_scope.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/state/provider.h"
#include "features/home/application/home_radar.h"
#include "features/library/application/library_formatters.h"
#include "features/library/presentation/playlist_seams.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/offline_media/data/offline_media_cache.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/features/offline_media/offline_media_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/memory_offline_library_store.h"
#include "tests/support/test_http_server.h"
#include "tests/support/gallery.h"

namespace corvanta::library {
namespace {

// Holds the fakes and the window shared by the tests. The order of the members matters: what the
// container's overrides use is declared before the container, so it is ready when the constructor
// body runs and is destroyed after the container.
class MediaActionsSheetTest : public ::testing::Test {
 protected:
  MediaActionsSheetTest() {
    // A local copy of the shared pointer, so that the provider callback below holds its own share
    // instead of reaching through this.
    auto connectivity = connectivity_;
    container_ = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        network::connectivitySourceProvider.overrideWithValue(connectivity),
        network::networkStatusControllerProvider.overrideWith([connectivity](state::Ref&) {
          // The task handed to the controller finishes at once without making a request, so these
          // tests need no outside network for it.
          return std::make_unique<network::NetworkStatusController>(
              connectivity, [](network::AbortSignalPtr) -> async::Task<void> { co_return; });
        }),
        offline_media::offlineMediaCacheProvider.overrideWithValue(cache_),
        offline_library::offlineLibraryStoreProvider.overrideWithValue(
            std::shared_ptr<offline_library::OfflineLibraryStore>(store_)),
        home::offlineReadyControllerProvider.overrideWith([this](state::Ref&, const std::string& user) {
          // Counts how often the provider is built. The download test uses the count to see that
          // Home's list was refreshed.
          ++offlineReadyBuilds_;
          return std::make_unique<home::OfflineReadyController>(cache_, user);
        }),
        playlistSeamsProvider.overrideWith([this](state::Ref&) {
          // Instead of opening playlist sheets, these callbacks note which one was asked for. The
          // two texts differ on purpose: a single item through the first gives "selection of 1",
          // through the second "one item m1".
          return PlaylistSeams{.showAddToPlaylistSheet =
                                   [this](Gtk::Widget&, std::vector<MediaItem> items) {
                                     playlistSheets_.push_back("selection of " + std::to_string(items.size()));
                                     return noneAdded();
                                   },
                               .showAddOneToPlaylistSheet =
                                   [this](Gtk::Widget&, MediaItem item) {
                                     playlistSheets_.push_back("one item " + item.id());
                                     return sheetClosed();
                                   },
                               .playlistErrorMessage = [](const l10n::AppLocalizations&,
                                                          std::exception_ptr) { return std::string(); }};
        }),
    });
  }
  // The window goes first and the loop is drained after it, so work left over from closing runs
  // while the container, the cache and the other members still exist. Members are destroyed after
  // this body has finished.
  ~MediaActionsSheetTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
  }
  // Has to run before row() or any use of page_, which is null until then. The localization scope
  // is attached to the navigator, so that the page and the sheets shown under it take their
  // language from the same place.
  void place() {
    scope_.setLocale("en");
    navigator_ = Gtk::make_managed<widgets::Navigator>();
    widgets::provideLocalizationScope(*navigator_, scope_);
    page_ = Gtk::make_managed<Gtk::Box>();
    navigator_->push(*page_, "/");
    window_ = corvanta::test::showInWindow(*navigator_, 600, 900);
  }
  // Gives null both when there is no such widget and when the widget is not a button, so a test
  // can use null to mean that the row is absent. It looks the row up anew on each call, which
  // matters where the sheet may rebuild a row.
  Gtk::Button* row(const std::string& name) {
    return dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*navigator_, "media-action-" + name));
  }
  // An empty list of transports means no link at all. Draining the loop lets the change reach its
  // listeners before a sheet is opened.
  void goOffline() {
    connectivity_->report({});
    corvanta::test::drainMainLoop();
  }

  // Declared first, so the folder is made before the cache and outlives it.
  offline_media::test::CacheFolder folder_;
  // Starts with wifi, so a test is online unless it reports otherwise.
  std::shared_ptr<network::ManualConnectivitySource> connectivity_ = std::make_shared<network::ManualConnectivitySource>(
      std::vector<network::LinkTransport>{network::LinkTransport::wifi});
  std::shared_ptr<offline_media::OfflineMediaCache> cache_ = std::make_shared<offline_media::OfflineMediaCache>(
      offline_media::OfflineMediaCache::Options{std::make_shared<offline_media::test::FakeDownloadSettings>(), nullptr,
                                                std::make_shared<offline_media::test::FakeLibrary>()});
  std::shared_ptr<test::MemoryOfflineLibraryStore> store_ = std::make_shared<test::MemoryOfflineLibraryStore>();
  int offlineReadyBuilds_ = 0;
  std::vector<std::string> playlistSheets_;  // the add-to-playlist sheets opened
  // Static coroutines that finish at once. Having no this, they cannot refer to a fixture that is
  // already gone.
  static async::Task<std::optional<int>> noneAdded() { co_return std::nullopt; }
  static async::Task<void> sheetClosed() { co_return; }
  std::unique_ptr<state::ProviderContainer> container_;
  l10n::LocalizationScope scope_;
  // Borrowed pointers: both widgets are managed and belong to the window's tree, so they dangle
  // once window_ is reset.
  widgets::Navigator* navigator_ = nullptr;
  Gtk::Box* page_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

// Opens the sheet twice, once for a move and once for a removal, and checks that the sheet is
// closed and the matching callback has run. The first part also covers the callback for the end of
// the sheet.
TEST_F(MediaActionsSheetTest, AChoiceClosesTheSheetAndIsCarriedOut) {
  place();
  int removed = 0;
  std::vector<MediaRowMove> moves;
  bool finished = false;
  MediaActionsOptions options;
  options.removal = MediaRowRemoval::queue;
  options.onRemove = [&] { ++removed; };
  options.onMove = [&](MediaRowMove move) { moves.push_back(move); };
  // A move that is not possible leaves its row out altogether; it is not shown disabled.
  options.canMoveUp = false;
  auto route = showMediaActionsSheet(*page_, *container_, MediaItem({.id = "m1", .title = "Song"}), "u1", options,
                                     [&] { finished = true; });
  ASSERT_NE(route, nullptr);
  corvanta::test::settle();
  EXPECT_EQ(row("move-up"), nullptr);
  ASSERT_NE(row("move-down"), nullptr);
  row("move-down")->clicked();
  // Waits on the finished callback, by which time the route has to be closed and the move
  // recorded.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return finished; }));
  EXPECT_FALSE(route->isOpen());
  EXPECT_EQ(moves, std::vector<MediaRowMove>{MediaRowMove::down});

  // Opened without a finished callback this time, so the test watches the route itself.
  route = showMediaActionsSheet(*page_, *container_, MediaItem({.id = "m1", .title = "Song"}), "u1", options);
  corvanta::test::settle();
  row("remove")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !route->isOpen(); }));
  // The route may report closed before the choice is carried out, so the loop gets another turn
  // before the count is read.
  corvanta::test::settle();
  EXPECT_EQ(removed, 1);
}

TEST_F(MediaActionsSheetTest, AddToPlaylistOpensTheSheetForTheOneItem) {
  place();
  auto route = showMediaActionsSheet(*page_, *container_, MediaItem({.id = "m1", .title = "Song"}), "u1", {});
  corvanta::test::settle();
  row("add-to-playlist")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !playlistSheets_.empty(); }));
  // "one item m1" shows that the sheet for a single item was used, and used once, not the one for
  // a selection.
  EXPECT_EQ(playlistSheets_, std::vector<std::string>{"one item m1"});
}

TEST_F(MediaActionsSheetTest, NothingIsCarriedOutOnceTheOpenerIsGone) {
  place();
  int removed = 0;
  MediaActionsOptions options;
  options.removal = MediaRowRemoval::queue;
  options.onRemove = [&] { ++removed; };
  // The opener is a label of its own and not page_, so it can be deleted while the page, the
  // navigator and the open sheet stay.
  auto* opener = Gtk::make_managed<Gtk::Label>("row");
  page_->pack_start(*opener);
  opener->show();
  auto route = showMediaActionsSheet(*opener, *container_, MediaItem({.id = "m1", .title = "Song"}), "u1", options);
  corvanta::test::settle();
  // Deleting a managed widget takes it out of its parent, so page_ is not left holding it.
  delete opener;  // the row was recycled or its list went away
  // The sheet does not depend on its opener to stay up: the row can still be clicked and the sheet
  // still closes. What is dropped is the removal.
  row("remove")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !route->isOpen(); }));
  // A removal that came late would show up here, so the 0 below means that it was dropped and not
  // merely delayed.
  corvanta::test::settle();
  EXPECT_EQ(removed, 0);
}

TEST_F(MediaActionsSheetTest, OfflineRowsAreDisabledAndSayWhy) {
  place();
  goOffline();
  MediaActionsOptions options;
  options.removal = MediaRowRemoval::queue;
  options.onRemove = [] {};
  showMediaActionsSheet(*page_, *container_, MediaItem({.id = "m1", .title = "Song"}), "u1", options);
  corvanta::test::settle();
  // Adding to a playlist and forwarding are disabled without a link, while playing next and
  // removing from the queue stay usable.
  EXPECT_FALSE(row("add-to-playlist")->get_sensitive());
  EXPECT_FALSE(row("forward")->get_sensitive());
  // The reason is a label inside the row itself, so it can be read without trying the action.
  EXPECT_NE(corvanta::test::findLabel(*row("forward"), l10n::lookupAppLocalizations("en")->offlineActionUnavailable()),
            nullptr);
  EXPECT_TRUE(row("play-next")->get_sensitive());
  EXPECT_TRUE(row("remove")->get_sensitive()) << "a queue removal works offline";
}

TEST_F(MediaActionsSheetTest, TheHeaderShowsTheArtworkAndASourceLineThatOpensTheSource) {
  place();
  std::vector<std::string> opened;
  library::MediaSourceScope sources;
  // The coroutine reaches `opened` through the closure kept in `sources`, so both have to outlive
  // the click. The item is taken by value and lives in the coroutine's own frame.
  sources.openSource = [&](MediaItem item) -> async::Task<void> {
    opened.push_back(item.id());
    co_return;
  };
  const MediaItem item({.id = "m1", .chatId = -1005, .title = "Song", .sourceTitle = "Radio Chat"});
  // Without the scope's openSource the line is plain text.
  auto route = showMediaActionsSheet(*page_, *container_, item, "u1", {});
  corvanta::test::settle();
  auto* header = corvanta::test::findByName(*navigator_, "media-actions-header");
  ASSERT_NE(header, nullptr);
  EXPECT_NE(corvanta::test::findByName(*header, "media-actions-source"), nullptr);
  // Found by name but not a button: together with the check above, this tells a plain line apart
  // from a missing one.
  EXPECT_EQ(dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*header, "media-actions-source")), nullptr);
  route->close();
  corvanta::test::settle();

  // Attached to the page the sheet is opened from. The first sheet was opened before this and the
  // second after it, so the same item gives a plain line and then a button.
  sources.attachTo(*page_);
  route = showMediaActionsSheet(*page_, *container_, item, "u1", {});
  corvanta::test::settle();
  auto* line = dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*navigator_, "media-actions-source"));
  ASSERT_NE(line, nullptr);
  // As a button the line has to be at least 48 pixels tall, more than its text alone would ask
  // for.
  EXPECT_GE(line->get_allocated_height(), 48);
  line->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !opened.empty(); }));
  // The sheet is already closed by the time the source is opened, so the two are not on screen
  // together.
  EXPECT_FALSE(route->isOpen());
  EXPECT_EQ(opened, std::vector<std::string>{"m1"});

  // An item without a source title has no source line.
  route = showMediaActionsSheet(*page_, *container_, MediaItem({.id = "m2", .title = "Other"}), "u1", {});
  corvanta::test::settle();
  EXPECT_EQ(corvanta::test::findByName(*navigator_, "media-actions-source"), nullptr);
}

// A screen reader reads the sheet as it shows: each row by its label, its second line (a subtitle,
// or a disabled row's hint) as its description, and the source line by its text, with where it leads
// as its description. In English and Persian, online and offline.
TEST_F(MediaActionsSheetTest, RowsAndTheSourceLineReadAsTheyShow) {
  place();
  library::MediaSourceScope sources;
  sources.openSource = [](MediaItem) -> async::Task<void> { co_return; };
  sources.attachTo(*page_);
  const MediaItem item({.id = "m1", .chatId = -1005, .title = "Song", .messageId = 7, .sourceTitle = "Radio Chat",
                        .sourceKind = "channel"});
  // Gathers label texts depth first in child order, so in a row the label comes first and the
  // second line after it. It is a named std::function because the lambda has to call itself.
  std::function<void(Gtk::Widget&, std::vector<std::string>&)> labelsOf = [&](Gtk::Widget& widget,
                                                                               std::vector<std::string>& out) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out.push_back(label->get_text());
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
      for (Gtk::Widget* child : container->get_children()) labelsOf(*child, out);
  };
  // ATK may give null for a name or description that is not set, and building a std::string from
  // null is undefined, so null is read as empty.
  auto text = [](const char* read) { return std::string(read ? read : ""); };
  for (const char* language : {"en", "fa"}) {
    for (bool online : {true, false}) {
      SCOPED_TRACE(std::string(language) + (online ? " online" : " offline"));
      // Reported on each pass, because the container and its connectivity are shared by all four
      // combinations and keep the state of the pass before.
      connectivity_->report(online ? std::vector<network::LinkTransport>{network::LinkTransport::wifi}
                                   : std::vector<network::LinkTransport>{});
      corvanta::test::drainMainLoop();
      // The language is changed before the sheet opens, and the expected texts are looked up for
      // that same language.
      scope_.setLocale(language);
      const auto texts = l10n::lookupAppLocalizations(language);
      auto route = showMediaActionsSheet(*page_, *container_, item, "u1", {});
      corvanta::test::settle();
      auto* line = dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*navigator_, "media-actions-source"));
      ASSERT_NE(line, nullptr);
      AtkObject* source = gtk_widget_get_accessible(GTK_WIDGET(line->gobj()));
      EXPECT_EQ(text(atk_object_get_name(source)), sourceDescription(*texts, item));
      EXPECT_EQ(text(atk_object_get_description(source)), texts->openSourceInApp());
      int described = 0;
      for (Gtk::Widget* widget : corvanta::test::descendants(*navigator_)) {
        auto* row = dynamic_cast<Gtk::Button*>(widget);
        // rfind at position 0 tests for a prefix. "media-action-forward" passes;
        // "media-actions-source" does not, as it has an "s" where the prefix has its last hyphen.
        if (!row || row->get_name().rfind("media-action-", 0) != 0) continue;
        std::vector<std::string> shown;
        labelsOf(*row, shown);
        ASSERT_FALSE(shown.empty()) << row->get_name();
        AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(row->gobj()));
        EXPECT_EQ(text(atk_object_get_name(accessible)), shown[0]) << row->get_name();
        // A row with one label has to have an empty description, so a stale or repeated text would
        // fail here as well.
        EXPECT_EQ(text(atk_object_get_description(accessible)), shown.size() > 1 ? shown[1] : "") << row->get_name();
        if (shown.size() > 1) ++described;
      }
      // Makes sure that at least one row had a second line, or the checks on descriptions could
      // pass without ever comparing a real text.
      EXPECT_GT(described, 0);
      // Closed and settled before the next pass, so that a lookup by name cannot find a row of the
      // previous sheet.
      route->close();
      corvanta::test::settle();
    }
  }
}

// A year is never grouped, in any language (English, Turkish and Arabic would group 2021 as a
// number); Persian writes it in its own digits.
TEST_F(MediaActionsSheetTest, TheHeaderShowsTheYearUngroupedInEveryLanguage) {
  place();
  const MediaItem item({.id = "m1", .title = "Song", .artist = "Ava", .year = 2021});
  // The lengths are counted in UTF-8 bytes: "2021" has 4, while the Persian year has 8, as each of
  // its digits takes two.
  for (const auto& [locale, year] : std::vector<std::pair<std::string, std::string>>{
           {"en", "2021"}, {"tr", "2021"}, {"ar", "2021"}, {"ru", "2021"}, {"fa", "۲۰۲۱"}}) {
    scope_.setLocale(locale);
    auto route = showMediaActionsSheet(*page_, *container_, item, "u1", {});
    corvanta::test::settle();
    auto* facts = dynamic_cast<Gtk::Label*>(corvanta::test::findByName(*navigator_, "media-actions-facts"));
    ASSERT_NE(facts, nullptr) << locale;
    const std::string text = facts->get_text();
    // The year has to end the line of facts. The size is compared first because the subtraction is
    // unsigned and would wrap for a shorter text. A grouped "2,021" fails, since its last four
    // bytes are ",021".
    EXPECT_TRUE(text.size() >= year.size() && text.compare(text.size() - year.size(), year.size(), year) == 0)
        << locale << ": " << text;
    route->close();
    corvanta::test::settle();
  }
}

// Walks the download row of one open sheet through its states: offered for download, downloaded
// and offered to keep, kept, and offered for download again after deletion. The sheet is not
// reopened, so the row has to follow the cache and the store by itself.
TEST_F(MediaActionsSheetTest, TheDownloadRowFollowsTheItemWhileTheSheetIsOpen) {
  place();
  corvanta::test::TestHttpServer server;
  corvanta::test::ScriptedResponse body;
  body.body = offline_media::test::bytesOf(1000);
  server.on("GET", "/m1", body);
  auto texts = l10n::lookupAppLocalizations("en");
  showMediaActionsSheet(*page_, *container_, MediaItem({.id = "m1", .title = "Song"}), "u1", {});
  // The row is looked up again on each turn and checked for null, as it may not be there yet or
  // may have been replaced.
  ASSERT_TRUE(corvanta::test::runUntil(
      [&] { return row("download") && corvanta::test::findLabel(*row("download"), texts->downloadForOffline()); }));

  // Declared after the server, so it is destroyed before it.
  async::TaskScope scope;
  // The key pairs the user and the item the sheet was opened with; a download under another key
  // would not concern this row.
  async::spawn(scope, cache_->download("tok", {"u1", "m1"}, server.url("/m1")));
  // Downloaded and not kept yet (the store has no pin): the row offers to keep it.
  ASSERT_TRUE(corvanta::test::runUntil(
      [&] { return row("download") && corvanta::test::findLabel(*row("download"), texts->downloadsKeep()); }));
  EXPECT_TRUE(row("download")->get_sensitive());

  // Keeping it refreshes Home's list of what plays offline.
  auto ready = container_->listen(home::offlineReadyControllerProvider("u1"),
                                  [](const state::AsyncValue<home::OfflineReadyMedia>&) {});
  // Taken once the listener is in place, so that the wait below measures growth from this point
  // and not the builds made earlier.
  const int builds = offlineReadyBuilds_;
  row("download")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil(
      [&] { return corvanta::test::findLabel(*row("download"), texts->downloadKeptForOffline()) != nullptr; }));
  // The accessible name has to change along with the visible label, or a screen reader would go on
  // reading the earlier state.
  EXPECT_EQ(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(row("download")->gobj()))),
            texts->downloadKeptForOffline());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return offlineReadyBuilds_ > builds; }));

  // Removing the file also undoes the kept state as the row shows it, since the row goes back to
  // offering the download.
  async::spawn(scope, cache_->deleteMedia({"u1", "m1"}));
  ASSERT_TRUE(corvanta::test::runUntil(
      [&] { return row("download") && corvanta::test::findLabel(*row("download"), texts->downloadForOffline()); }));
}

// The sheet online and offline, in English and Persian, light and dark; with CORVANTA_GALLERY_DIR
// set the pictures are saved there.
GALLERY_F(MediaActionsSheetTest, Gallery) {
  // Fills in the source, file, caption and favorite fields, so that the pictures show the sheet
  // with much of its content.
  const MediaItem item({.id = "g1", .chatId = -1001234, .title = "Morgh-e Sahar", .artist = "Shajarian",
                        .messageId = 7, .sourceTitle = "Classic Persian Music", .sourceKind = "channel",
                        .fileName = "sahar.mp3", .sizeBytes = 9'000'000, .durationSeconds = 300,
                        .caption = "Live, 1981", .isFavorite = true});
  for (bool online : {true, false}) {
    connectivity_->report(online ? std::vector<network::LinkTransport>{network::LinkTransport::wifi}
                                 : std::vector<network::LinkTransport>{});
    corvanta::test::drainMainLoop();
    for (const char* language : {"en", "fa"}) {
      for (widgets::ThemeMode mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
        // Each combination gets a window of its own. place() is not called here, so navigator_
        // stays null and row() cannot be used in this test.
        gallery::LibraryGalleryRoot root(language, mode, [] { return Gtk::make_managed<Gtk::Box>(); }, corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
        MediaActionsOptions options;
        // Empty handlers are enough, as the pictures are taken without clicking a row.
        options.onToggleFavorite = [] {};
        options.removal = MediaRowRemoval::playlist;
        options.onRemove = [] {};
        auto route = showMediaActionsSheet(root.home(), *container_, item, "u1", options);
        EXPECT_TRUE(root.capture(online ? "media-actions-online" : "media-actions-offline"));
        route->close();
      }
    }
  }
}

}  // namespace
}  // namespace corvanta::library
