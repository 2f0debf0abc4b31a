/*
 * Drives the downloads page inside a real GTK window, over a registry that supplies the store,
 * cache, settings and provider container for the user "u1". The fixture stores a few items, show()
 * builds the page and waits until its first load has ended, and a test then changes the store or
 * presses widgets. Loads and button actions finish on the main loop, so their results are waited
 * for. The page keeps a loaded record and, derived from it, the sections of the kind shown; tests
 * read both. What the first load should see must be in place before show().
 */
#include "features/library/presentation/downloads_overview.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <map>
#include <string>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "core/storage/app_directories.h"
#include "core/widgets/virtual_list.h"
#include "features/downloads/application/download_worker.h"
#include "features/downloads/data/download_queue.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/media_selection_host.h"
#include "features/library/presentation/media_tile.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/core/async/run_task.h"
#include "tests/features/library/presentation/media_tile_test_support.h"
#include "tests/support/accessible_reading.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::library {
namespace {

// The id goes into the title, so "a2" becomes "Stored a2" and a row's spoken text can be matched
// to one item.
MediaItem storedItem(const std::string& id, MediaKind kind = MediaKind::audio) {
  return MediaItem({.id = id, .title = "Stored " + id, .kind = kind, .sourceTitle = "Chat"});
}

// Starts each test with three stored items: audio a1 (kept) and a2 (cached), and video v1
// (cached). The counts and row indexes in the tests follow from these.
class DownloadsOverviewTest : public ::testing::Test {
 protected:
  // texts_ only builds expected strings; the page takes its own language from scope_.
  DownloadsOverviewTest() : texts_(l10n::lookupAppLocalizations("en")) {
    auto& store = *registry_.store();
    corvanta::test::runTask(store.upsertAll("u1", {storedItem("a1"), storedItem("a2"), storedItem("v1", MediaKind::video)}));
    corvanta::test::runTask(store.pin("u1", {"a1"}));
  }
  // The window goes first, and the managed widgets with it, while the registry and the scope are
  // still alive. Draining the loop then lets work queued by the teardown run before the members
  // are destroyed.
  ~DownloadsOverviewTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
  }
  void show(DownloadsOverviewCallbacks callbacks = {}) {
    // The default only notes the call, so a test can pass another callback, such as loadDownloads,
    // without supplying play.
    if (!callbacks.play) {
      callbacks.play = [this](MediaItem item, std::vector<MediaItem> list) -> async::Task<void> {
        played_.emplace_back(item.id(), list.size());
        co_return;
      };
    }
    // The page sits in a navigator because the limit sheet opens there, beside the page: tests
    // search for its choices from navigator_, not from the view.
    navigator_ = Gtk::make_managed<widgets::Navigator>();
    scope_.setLocale("en");
    widgets::provideLocalizationScope(*navigator_, scope_);
    view_ = Gtk::make_managed<DownloadsOverview>(registry_.container(), "u1", std::move(callbacks));
    navigator_->push(*view_, "/");
    window_ = corvanta::test::showInWindow(*navigator_, 480, 800);
    // Any page but "loading" ends the wait, since a first load can also end on "error", as one
    // test needs.
    ASSERT_TRUE(corvanta::test::runUntil([&] { return view_->shownPage() != "loading"; }));
    corvanta::test::settle();
  }
  DownloadsOverview& view() { return *view_; }
  // The row widget's tile at a list index.
  MediaTile* tileAt(std::size_t index) {
    // The index counts headings too: with the default items, 0 is the kept heading and 1 is a1.
    // The result is null when the row holds no tile.
    for (auto* w : corvanta::test::descendants(*view_->list().rowForIndex(index))) {
      if (auto* tile = dynamic_cast<MediaTile*>(w)) return tile;
    }
    return nullptr;
  }
  void settleRefresh() {
    ASSERT_TRUE(corvanta::test::runUntil([&] { return !view_->record() || true; }));
    for (int i = 0; i < 5; ++i) corvanta::test::drainMainLoop();
    corvanta::test::settle();
  }

  // Declared first and so destroyed last, after the window whose page was built on its container.
  test::MediaTileRegistry registry_;
  std::unique_ptr<l10n::AppLocalizations> texts_;
  // Outlives the window that may hang from it.
  l10n::LocalizationScope scope_;
  // The id of each item played, with the length of the list handed over beside it.
  std::vector<std::pair<std::string, std::size_t>> played_;
  // Neither this nor view_ is owned here: both are managed widgets that die with window_, so they
  // must not be used once it is reset.
  widgets::Navigator* navigator_ = nullptr;
  DownloadsOverview* view_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(DownloadsOverviewTest, KeptAndCachedSectionsOfTheKindShownWithTheKeepButtonOnlyOnCachedRows) {
  // Zero stands for no limit. It is set before show() because the first load reads it.
  registry_.settings().limit = 0;
  show();
  const auto& entries = view().sections().entries;
  ASSERT_EQ(entries.size(), 4u);  // kept heading, a1, cached heading, a2
  EXPECT_EQ(entries[0].kind, DownloadsEntry::Kind::heading);
  EXPECT_TRUE(entries[1].kept);
  EXPECT_FALSE(entries[3].kept);
  ASSERT_NE(tileAt(1), nullptr);
  // A kept row passes with no button or with a hidden one; a cached row must have it and show it.
  EXPECT_FALSE(tileAt(1)->trailingButton() && tileAt(1)->trailingButton()->get_visible());
  ASSERT_NE(tileAt(3)->trailingButton(), nullptr);
  EXPECT_TRUE(tileAt(3)->trailingButton()->get_visible());
  EXPECT_EQ(tileAt(3)->inputs()->item.id(), "a2");
  // Both kinds count in the header; no limit reads the unlimited form and no over-limit card.
  EXPECT_NE(std::string(view().usageLabel().get_text()).find(texts_->mediaItemCount(3)), std::string::npos);
  EXPECT_NE(std::string(view().usageLabel().get_text()).find("KB"), std::string::npos);
  EXPECT_FALSE(view().overLimitCard().get_visible());
  EXPECT_TRUE(view().clearButton().get_visible());

  // Two audio items are shown, yet the list played with a2 has one: a row plays within its own
  // section, here the cached one.
  view().list().signalActivated().emit(3);
  corvanta::test::drainMainLoop();
  EXPECT_EQ(played_, (std::vector<std::pair<std::string, std::size_t>>{{"a2", 1}}));

  tileAt(3)->trailingButton()->clicked();
  // Keeping an item ends later on the main loop, so the new split is waited for: a1 and a2 kept,
  // none cached.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return view().sections().kept.size() == 2; }));
  EXPECT_TRUE(view().sections().cached.empty());

  view().kindSelector().choose(MediaKind::video);
  // Checked without turning the loop: a switch of kind splits the record already loaded and needs
  // no new load.
  ASSERT_EQ(view().sections().shown.size(), 1u);
  // shown holds positions in the record's items, not the items themselves.
  EXPECT_EQ(view().record()->items[view().sections().shown[0]].id(), "v1");
  EXPECT_EQ(view().selectionHost().selection().length(), 0u);
}

// Both kinds are visited before the record changes, so a split remembered for audio would already
// exist; it must not outlive the record it was made from.
TEST_F(DownloadsOverviewTest, SwitchingBackToAKindAfterANewRecordShowsTheNewRecordsSplit) {
  show();
  view().setKind(MediaKind::video);
  view().setKind(MediaKind::audio);
  EXPECT_EQ(view().sections().kept.size(), 1u);
  EXPECT_EQ(view().sections().cached.size(), 1u);
  view().setKind(MediaKind::video);
  // The pin and the refresh come while video is shown, so the audio split is asked for only by the
  // last switch.
  corvanta::test::runTask(registry_.store()->pin("u1", {"a2"}));
  // Taken before refresh(). A load puts a new record in place of the old one, so a different
  // pointer tells that it has arrived.
  const auto before = view().record();
  view().refresh();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return view().record() != before; }));
  view().setKind(MediaKind::audio);
  EXPECT_EQ(view().sections().kept.size(), 2u);
  // An empty section also loses its heading, which makes three entries out of two kept items.
  EXPECT_TRUE(view().sections().cached.empty());
  EXPECT_EQ(view().sections().entries.size(), 3u);  // one heading, a1, a2
}

TEST_F(DownloadsOverviewTest, TheLimitSheetMarksTheStoredLimitAndStoresTheChoice) {
  // 5 * 1024^3 bytes, shown as "5.0 GB"; the other choice used below, 2147483648, is 2 * 1024^3.
  // The names of the choices carry the byte count.
  registry_.settings().limit = 5368709120LL;
  show();
  EXPECT_FALSE(view().overLimitCard().get_visible());
  view().pickLimit();
  corvanta::test::settle();
  auto* five = corvanta::test::findByName(*navigator_, "downloads-limit-5368709120");
  ASSERT_NE(five, nullptr);
  EXPECT_TRUE(five->get_style_context()->has_class("selected"));
  EXPECT_FALSE(corvanta::test::findByName(*navigator_, "downloads-limit-2147483648")->get_style_context()->has_class("selected"));
  // The choices are radio buttons; the one with the check mark is the checked one.
  EXPECT_EQ(corvanta::test::readingOf(*five), "radio button '5.0 GB' [checked]");
  EXPECT_EQ(corvanta::test::readingOf(*corvanta::test::findByName(*navigator_, "downloads-limit-2147483648")),
            "radio button '2.0 GB'");
  static_cast<Gtk::Button*>(corvanta::test::findByName(*navigator_, "downloads-limit-2147483648"))->clicked();
  // Waiting on the record shows that the page took up the new limit; the next check shows that it
  // was stored as well.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return view().record() && view().record()->maxBytes == 2147483648LL; }));
  EXPECT_EQ(registry_.settings().limit, 2147483648LL);

}

TEST_F(DownloadsOverviewTest, AFailedRefreshKeepsTheListAndAFailedFirstLoadShowsTheErrorBlock) {
  bool failing = true;
  DownloadsOverviewCallbacks callbacks;
  auto store = registry_.store();
  // The flag is captured by reference and read again in each load, so flipping it between
  // refreshes decides how the next one ends.
  callbacks.loadDownloads = [&failing, store]() -> async::Task<std::vector<MediaItem>> {
    if (failing) throw std::runtime_error("store unreadable");
    co_return co_await store->read("u1");
  };
  show(std::move(callbacks));
  EXPECT_EQ(view().shownPage(), "error");
  failing = false;
  view().refresh();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return view().shownPage() == "list"; }));
  EXPECT_FALSE(view().refreshFailureNotice().get_visible());
  failing = true;
  view().refresh();
  // The page stays on "list" when a refresh fails, so shownPage() cannot tell when it has ended;
  // currentFailed() can.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return view().currentFailed(); }));
  EXPECT_EQ(view().shownPage(), "list");
  EXPECT_TRUE(view().refreshFailureNotice().get_visible());
  // a1 and a2, still there from the load that succeeded.
  EXPECT_EQ(view().sections().shown.size(), 2u);
}

// A switch of the kind paints the rows and the selector's segments again, not the rest of the
// header above the rows, which did not change.
// It counts paints: another program's window coming or going over it would add some, so it runs on a
// display of its own (see tests/CMakeLists.txt).
TEST_F(DownloadsOverviewTest, ASwitchOfTheKindPaintsTheRowsAndTheSelectorButNotTheRestOfTheHeader) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  show();
  // The app's look: the toolkit's stock buttons cast shadows that a change of state redraws around.
  window_->get_style_context()->add_class("corvanta-root");
  theme::ThemeApplier applier;
  applier.apply(theme::CorvantaTheme::lightFor("en"));
  std::map<std::string, int> paints;
  auto count = [&](Gtk::Widget& widget, const std::string& name) {
    // Connected ahead of the widget's own handler, and returning false so that the widget still
    // draws itself. The name is captured by value because the handler outlives this call.
    widget.signal_draw().connect([&paints, name](const Cairo::RefPtr<Cairo::Context>&) { return ++paints[name], false; }, false);
  };
  count(view().usageLabel(), "usage");
  count(view().clearButton(), "clear");
  count(view().kindSelector().segment(MediaKind::audio), "audio");
  count(view().kindSelector().segment(MediaKind::video), "video");
  // Entry 1 is the first row under the heading for either kind: a1 now, v1 after the switch.
  count(*view().list().rowForIndex(1), "row");
  corvanta::test::settle();
  // Drops the paints of the first layout and the theme, leaving those of the switch. A name not
  // painted since then reads as 0 through operator[].
  paints.clear();

  view().setKind(MediaKind::video);
  corvanta::test::settle();
  EXPECT_EQ(paints["usage"], 0);
  EXPECT_EQ(paints["clear"], 0);
  EXPECT_GT(paints["audio"], 0);
  EXPECT_GT(paints["video"], 0);
  EXPECT_GT(paints["row"], 0);
  EXPECT_EQ(tileAt(1)->inputs()->item.id(), "v1");
}

// A section's heading is no stop: the keyboard comes into the list on its first row, which a reader
// hears by its title, and the arrows, Home and End pass over the headings between the rows.
TEST_F(DownloadsOverviewTest, TheKeyboardPassesOverTheSectionHeadings) {
  // A third audio item gives the cached section two rows, so the keys move both within a section
  // (3 to 4) and across a heading (1 to 3).
  corvanta::test::runTask(registry_.store()->upsertAll("u1", {storedItem("a3")}));
  show();
  // A reference, so after the refresh further down it shows the new entries.
  const auto& entries = view().sections().entries;
  ASSERT_EQ(entries.size(), 5u);  // kept heading, a1, cached heading, a2, a3
  widgets::VirtualList& list = view().list();
  // The keyboard comes to the list (as by Tab: the list puts its cursor on the first row in view).
  list.grab_focus();
  // The list itself holds the focus, not a row; the current row is known from cursor().
  ASSERT_EQ(window_->get_focus(), &list);
  // Fails with a message that tells a wrong cursor from a wrong reading. An unset cursor prints as
  // 99, beyond the rows used here.
  auto cursorReads = [&](std::size_t index) -> testing::AssertionResult {
    if (list.cursor() != index) return testing::AssertionFailure() << "the cursor is on " << list.cursor().value_or(99);
    // The entry's item is a position in the record's items, so the title comes from the current
    // record, also after a refresh.
    const std::string title = view().record()->items.at(entries.at(index).item).title();
    const std::string reading = corvanta::test::readingOf(*list.rowForIndex(index));
    if (reading.find(title) == std::string::npos) return testing::AssertionFailure() << "the row reads " << reading;
    return testing::AssertionSuccess();
  };
  EXPECT_TRUE(cursorReads(1));
  // Up on 1 stays there, as only a heading lies above. Down passes heading 2 to reach 3, then 4;
  // Up goes back to 3 and 1. End gives 4 and Home gives 1, not 0. The last Down leaves the cursor
  // on 3, a2, where the step after the loop needs it.
  const std::vector<std::pair<guint, std::size_t>> keys = {{GDK_KEY_Up, 1},  {GDK_KEY_Down, 3}, {GDK_KEY_Down, 4},
                                                           {GDK_KEY_Up, 3},  {GDK_KEY_Up, 1},   {GDK_KEY_End, 4},
                                                           {GDK_KEY_Home, 1}, {GDK_KEY_Down, 3}};
  for (const auto& [key, row] : keys) {
    SCOPED_TRACE(gdk_keyval_name(key));
    corvanta::test::sendKey(*window_, key);
    EXPECT_TRUE(cursorReads(row));
  }
  // Kept now, a2 moves up and the cached section's heading comes where the cursor stood: the cursor
  // goes on to the row after it.
  corvanta::test::runTask(registry_.store()->pin("u1", {"a2"}));
  const auto before = view().record();
  view().refresh();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return view().record() != before; }));
  corvanta::test::settle();
  ASSERT_EQ(entries.size(), 5u);  // kept heading, a1, a2, cached heading, a3
  ASSERT_EQ(entries[3].kind, DownloadsEntry::Kind::heading);
  // The cursor does not follow a2 to index 2: it goes from 3 to 4, which is a3.
  EXPECT_TRUE(cursorReads(4));
}

TEST_F(DownloadsOverviewTest, TheUsageLineFollowsTheLanguageAndEachNewRecordButNotTheKindShown) {
  show();
  // Changed after the page is shown, so the usage line has to be written again without a new load.
  scope_.setLocale("fa");
  corvanta::test::settle();
  const auto fa = l10n::lookupAppLocalizations("fa");
  const auto usage = [&] { return std::string(view().usageLabel().get_text()); };
  EXPECT_NE(usage().find(fa->mediaItemCount(3)), std::string::npos);
  const std::string before = usage();
  view().setKind(MediaKind::video);
  // The whole text stays the same because it counts both kinds: two audio items and one video make
  // 3.
  EXPECT_EQ(usage(), before);

  corvanta::test::runTask(registry_.store()->upsert("u1", storedItem("late")));
  view().refresh();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return view().record()->items.size() == 4; }));
  EXPECT_NE(usage().find(fa->mediaItemCount(4)), std::string::npos);
}

TEST_F(DownloadsOverviewTest, DeleteEverythingAlsoDeletesWhatWasStoredAfterTheLastLoad) {
  registry_.settings().evictionUnread = true;
  show();
  EXPECT_TRUE(view().evictionNotice().get_visible());
  // Hiding the notice and clearing the stored flag are checked apart, since a hidden notice alone
  // would not show that the flag was cleared.
  corvanta::test::runTask(view().dismissEviction());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !view().evictionNotice().get_visible(); }));
  EXPECT_FALSE(registry_.settings().evictionUnread);

  // No refresh follows, so the page's record still lacks "late"; it can be removed only if the
  // deletion looks beyond that record.
  corvanta::test::runTask(registry_.store()->upsert("u1", storedItem("late")));
  ASSERT_TRUE(corvanta::test::runTask(view().clearAll()).ok());
  ASSERT_FALSE(registry_.cacheLibrary().removed.empty());
  // A set, so the ids compare in sorted order. It covers both kinds and the kept a1 as well.
  EXPECT_EQ(registry_.cacheLibrary().removed.back(), (std::set<std::string>{"a1", "a2", "late", "v1"}));
}

// Playback cached "a2" whole, and "gone" whole, but neither could be renamed into place (the folder
// was read-only then): at the next start the listed one counts as its file, the other not at all.
TEST_F(DownloadsOverviewTest, TheUsageCountsOnlyWhatTheListHolds) {
  using offline_media::test::bytesOf;
  using offline_media::test::writeFile;
  const std::string dir = registry_.folder().userDir("u1");
  writeFile(registry_.cache()->targetFile("u1", "a1"), bytesOf(1000));
  // The length file holds the part's full size, which is what marks the part as whole.
  for (const auto& [id, size] : {std::pair<std::string, std::size_t>{"a2", 2000}, {"gone", 50000}}) {
    writeFile(dir + "/" + id + ".media.part", bytesOf(size));
    writeFile(dir + "/" + id + ".media.part.length", std::to_string(size));
  }
  registry_.cacheLibrary().items = corvanta::test::runTask(registry_.store()->read("u1")).get();
  show();
  ASSERT_NE(view().record(), nullptr);
  EXPECT_EQ(view().record()->items.size(), 3u);
  // 1000 for a1 plus 2000 for a2's part. v1 has no file and adds nothing, and the 50000 of "gone"
  // would stand out at once.
  EXPECT_EQ(view().record()->usedBytes, 3000);
}

TEST_F(DownloadsOverviewTest, TheQueueCardCancelsAndRetriesTheFailedDownloads) {
  corvanta::test::TempDir support;
  // Pointed at the temporary folder before the queue and the worker are first read from the
  // container.
  storage::AppDirectories::setCurrent(storage::AppDirectories::underRoot(support.path()));
  auto queue = registry_.container().read(downloads::downloadQueueProvider);
  auto& worker = registry_.container().controller(downloads::downloadWorkerProvider);
  // Requests whose three transfers failed: nothing runs, the card shows them with both buttons.
  auto failAll = [&](std::vector<std::string> ids) {
    ASSERT_EQ(corvanta::test::runTask(queue->add("u1", ids, std::nullopt, {})).get(), static_cast<int>(ids.size()));
    for (const auto& id : ids)
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(corvanta::test::runTask(queue->recordFailure("u1", id)).ok());
    // The failures were written straight to the queue; resume() has the worker take them up, so
    // that its view and the card show them.
    ASSERT_TRUE(corvanta::test::runTask(worker.resume("u1")).ok());
    corvanta::test::settle();
  };
  // Reads the stored queue rather than the worker's view, so a test can check that the two agree.
  auto states = [&] {
    std::map<std::string, downloads::DownloadQueueState> out;
    auto read = corvanta::test::runTask(queue->read("u1"));
    for (const auto& request : read.get()) out[request.mediaId()] = request.state();
    return out;
  };
  // Looked up afresh on each call, and null when the card has no such button, so tests assert it
  // before clicking.
  auto button = [&](const char* name) {
    return dynamic_cast<Gtk::Button*>(corvanta::test::findByName(view().queueCard(), name));
  };
  show();
  failAll({"f1", "f2"});
  ASSERT_TRUE(view().queueCard().get_visible());
  EXPECT_NE(corvanta::test::findByName(view().queueCard(), "downloads-queue-failed"), nullptr);
  ASSERT_NE(button("downloads-retry-all"), nullptr);
  ASSERT_NE(button("downloads-cancel-all"), nullptr);

  button("downloads-cancel-all")->clicked();
  auto shownQueue = [&]() -> const downloads::DownloadQueueView& {
    return registry_.container().read(downloads::downloadWorkerProvider);
  };
  // The worker's view empties first in this check; the stored queue must then be empty too, or the
  // requests would still be there to read.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shownQueue().isEmpty(); }));
  EXPECT_TRUE(states().empty());
  corvanta::test::settle();
  EXPECT_FALSE(view().queueCard().get_visible());

  // f1 counts as newly added again, its cancelled request having left the queue.
  failAll({"f1"});
  ASSERT_NE(button("downloads-retry-all"), nullptr);
  button("downloads-retry-all")->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shownQueue().failed.empty(); }));
  using States = std::map<std::string, downloads::DownloadQueueState>;
  // Comparing the whole map also shows that f1 is the only request: retrying changed its state and
  // added nothing.
  EXPECT_EQ(states(), (States{{"f1", downloads::DownloadQueueState::queued}}));
}

}  // namespace
}  // namespace corvanta::library
