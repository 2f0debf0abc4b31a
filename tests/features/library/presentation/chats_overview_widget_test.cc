/*
 * Drives a ChatsOverview in a shown window and checks its rows, empty blocks, filters, folder
 * controls, keyboard stops and drawing, then checks CollectionChips and its edge fade on their
 * own. The fixture builds inputs whose callbacks record what was asked, and puts an overview made
 * from them into a window. A load stays open until the test settles its entry in `answers`,
 * indexed by the order in which loads started. Recorded requests change no library state by
 * themselves: the test hands the new state back through update(). Results are mostly read after
 * settle() has run the main loop.
 */
#include "features/library/presentation/chats_overview.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <stdexcept>

#include "app/widgets/overlay_host.h"
#include "app/widgets/page_storage.h"
#include "app/widgets/snack_bar.h"
#include "core/async/fake_clock.h"
#include "core/async/shared_result.h"
#include "core/state/provider.h"
#include "core/widgets/virtual_list.h"
#include "features/library/presentation/chat_folder_tabs.h"
#include "features/library/presentation/chat_row.h"
#include "features/library/presentation/collection_chips.h"
#include "features/library/presentation/edge_fade.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/selectable_tab.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/accessible_reading.h"
#include "tests/support/critical_watch.h"
#include "tests/support/main_loop.h"

namespace corvanta::library {
namespace {

namespace ts = telegram_sources;
using ts::TelegramChat;
using ts::TelegramChatKind;
using ts::TelegramChatSummary;
using ts::TelegramSourceGroup;
using ChatsAnswer = async::SharedResult<std::vector<TelegramChat>>;

// The defaults make a group that is not archived, so a test names a kind or the archived flag only
// where the result depends on it.
TelegramChat overviewChat(std::int64_t id, std::string title, TelegramChatKind kind = TelegramChatKind::group,
                          bool archived = false) {
  return TelegramChat({.id = id, .title = std::move(title), .kind = kind, .isArchived = archived});
}

// The name is "Music" for every folder made here, so tests tell folders apart by id. `syncs` is
// the library's stored value for keeping the folder fresh, which the tile's toggle shows.
TelegramSourceGroup overviewFolder(std::string id, std::vector<std::int64_t> chats, bool syncs = false) {
  return TelegramSourceGroup({.id = std::move(id),
                              .name = "Music",
                              .chatIds = std::move(chats),
                              .source = ts::TelegramSourceGroupSource::telegramImported,
                              .syncs = syncs});
}

// Settles one pending load as a success. An empty vector is still a value, so it stands for a load
// that worked and found nothing, unlike fail(), which the tests call directly on the entry.
void answerChats(const std::shared_ptr<ChatsAnswer>& answer, std::vector<TelegramChat> chats) {
  async::Outcome<std::vector<TelegramChat>> outcome;
  outcome.value = std::move(chats);
  answer->settle(std::move(outcome));
}

// Holds everything that an overview's callbacks write to. The callbacks capture `this`, so the
// widgets must be gone before these members are.
class ChatsOverviewTest : public ::testing::Test {
 protected:
  ~ChatsOverviewTest() override {
    // Members are destroyed in reverse order of declaration, so without this reset the recording
    // vectors would go before window_ while its widgets could still call into them. The drain then
    // runs what the closing left in the main loop, with the clock and the container still alive.
    window_.reset();
    corvanta::test::drainMainLoop();
  }

  // Builds the inputs for a new overview or for an update() of a shown one. `fields` is the whole
  // library state, so whatever a test leaves out goes back to its default: an update without
  // allChats tells the overview that the library now has none.
  ChatsOverviewInputs inputsFor(LibraryState::Fields fields, bool chatsOnly = true) {
    ChatsOverviewInputs in;
    in.library = state::AsyncValue<LibraryState>::data(LibraryState(std::move(fields)));
    in.chatsOnly = chatsOnly;
    in.userId = "u1";
    in.telegramId = 77;
    // Each call adds a new pending result and returns a wait on that one. Two loads can therefore
    // be open together and be answered in either order.
    in.loadAllChats = [this] {
      answers.push_back(std::make_shared<ChatsAnswer>());
      return ChatsAnswer::wait(answers.back());
    };
    // The lambda is a plain function that hands on a task, so the count rises at the call itself,
    // whether or not the task is awaited or fails. The refresh test relies on this, as its import
    // fails.
    in.importFolders = [this]() -> async::Task<void> {
      ++imports;
      return failingImport();
    };
    in.refreshLibrary = [this]() -> async::Task<void> {
      ++libraryRefreshes;
      return nothing();
    };
    in.setShowArchived = [this](bool show) { archivedAsked.push_back(show); };
    in.openChatMedia = [this](const TelegramChatSummary& chat, bool offline) {
      opened.push_back({chat.id(), offline});
    };
    in.playChat = [this](const TelegramChatSummary& chat) { played.push_back(chat.id()); };
    // freshFails is read when the overview calls this, so a test must set it before the click that
    // leads here. The request is recorded in both cases, before the outcome is chosen.
    in.keepFolderFresh = [this](std::string id, bool enabled) -> async::Task<void> {
      freshAsked.push_back({id, enabled});
      return freshFails ? failingImport() : nothing();
    };
    // The collection's name goes into the widget's name, so that find() can tell which body is in
    // place. The trailing widget may be null; when given, it is packed into the body, which is how
    // the favorites shortcuts can be found in the window.
    in.buildCollectionBody = [this](LibraryCollection collection, Gtk::Widget* trailing) -> Gtk::Widget* {
      bodies.push_back(collection);
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      box->set_name("body-" + std::string(libraryCollectionName(collection)));
      if (trailing) box->pack_start(*trailing, false, false);
      return box;
    };
    in.selectCollection = [this](LibraryCollection collection) { selected.push_back(collection); };
    return in;
  }

  static async::Task<void> nothing() { co_return; }
  // The co_return after the throw is not reached, but it makes this function a coroutine. The
  // exception then goes to the task's promise instead of being thrown at the caller by an ordinary
  // function.
  static async::Task<void> failingImport() {
    throw std::runtime_error("no");
    co_return;
  }

  // Shows a new overview in a new window. A second call in the same test replaces window_, which
  // destroys the earlier window with its managed widgets, so a reference from an earlier call must
  // not be used afterwards. `answers`, the counters, the clock and the page storage carry on: if
  // the first overview started two loads, the next one's load is answers[2].
  ChatsOverview& show(ChatsOverviewInputs in, int width = 600, int height = 700) {
    host_ = Gtk::make_managed<widgets::OverlayHost>();
    widgets::PageStorage::provide(*host_, storage);
    overview_ = Gtk::make_managed<ChatsOverview>(container_, std::move(in));
    host_->add(*overview_);
    window_ = corvanta::test::showInWindow(*host_, width, height);
    return *overview_;
  }
  Gtk::Widget* find(const std::string& name) { return corvanta::test::findByName(*host_, name); }
  // Sets the whole text and waits out the search delay of 180 ms, after which the query applies.
  // Tests that look at the delay itself, or at what happens before it ends, use the field
  // directly.
  void type(const std::string& text) {
    overview_->searchField().set_text(text);
    clock_.advance(std::chrono::milliseconds(180));
    corvanta::test::settle();
  }
  // Gives an empty string when no empty block is shown, so a comparison with a title also fails if
  // the block is missing, without a null dereference.
  std::string blockTitle() {
    auto* block = dynamic_cast<ChatsEmptyState*>(find("chats-empty-block"));
    return block ? block->content().title : std::string();
  }

  std::unique_ptr<l10n::AppLocalizations> texts_ = l10n::lookupAppLocalizations("en");
  async::FakeClock clock_;
  // Declared after clock_, which it refers to, so that the override ends before the clock is
  // destroyed.
  async::ScopedClockOverride clockOverride_{clock_};
  state::ProviderContainer container_;
  widgets::PageStorage storage;
  widgets::OverlayHost* host_ = nullptr;
  ChatsOverview* overview_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;

  // One entry for each call of loadAllChats, in call order and for all overviews of the test. Its
  // size is also how the tests count the loads that were started.
  std::vector<std::shared_ptr<ChatsAnswer>> answers;
  int imports = 0;
  int libraryRefreshes = 0;
  bool freshFails = false;
  std::vector<bool> archivedAsked;
  std::vector<std::pair<std::int64_t, bool>> opened;
  std::vector<std::int64_t> played;
  std::vector<std::pair<std::string, bool>> freshAsked;
  std::vector<LibraryCollection> bodies;
  std::vector<LibraryCollection> selected;
};

TEST_F(ChatsOverviewTest, AnOlderFullLoadIsDroppedAndAnEmptyAnswerCountsAsLoaded) {
  auto& overview = show(inputsFor({.allChats = {overviewChat(1, "Library chat")}}));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(overview.loading());
  async::TaskScope scope;
  async::spawn(scope, overview.refreshCurrentScope());
  corvanta::test::settle();
  EXPECT_EQ(imports, 1);  // its failure is ignored
  ASSERT_EQ(answers.size(), 2u);
  // The newer load is answered first and the older one after it. If answers were applied as they
  // arrive, chat 3 would replace chat 2.
  answerChats(answers[1], {overviewChat(2, "Newer")});
  answerChats(answers[0], {overviewChat(3, "Older")});
  corvanta::test::settle();
  // One row with id 2 means that the late chat 3 was dropped and that the finished load took the
  // place of the library's own chat 1.
  ASSERT_EQ(overview.visibleRows().size(), 1u);
  EXPECT_EQ(overview.visibleRows()[0]->id, 2);

  // A loaded, empty list does not load again on updates from the shell.
  auto& second = show(inputsFor({}));
  // The first overview used entries 0 and 1, one for showing and one for the refresh, so this
  // overview's load is entry 2. The count of 3 below then shows that neither update added a load.
  answerChats(answers[2], {});
  corvanta::test::settle();
  second.update(inputsFor({}));
  second.update(inputsFor({}));
  EXPECT_EQ(answers.size(), 3u);
  EXPECT_TRUE(second.chatsLoaded());
  EXPECT_EQ(blockTitle(), texts_->libraryWaitingTitle());
}

TEST_F(ChatsOverviewTest, AFailedLoadShowsANoticeBesideRowsAndTheErrorBlockWithout) {
  // With a chat known from the library, a failed load still has a row to show, so the error is
  // only a notice. The second half gives the library no chats, and the same failure takes the
  // block.
  auto& overview = show(inputsFor({.allChats = {overviewChat(1, "Jazz")}}));
  answers[0]->fail(std::make_exception_ptr(std::runtime_error("down")));
  corvanta::test::settle();
  EXPECT_EQ(overview.visibleRows().size(), 1u);
  EXPECT_NE(find("chats-load-error-notice"), nullptr);
  EXPECT_EQ(find("chats-error-block"), nullptr);
  // An update keeps the error: no new load starts by itself.
  overview.update(inputsFor({.allChats = {overviewChat(1, "Jazz")}}));
  EXPECT_EQ(answers.size(), 1u);

  auto& empty = show(inputsFor({}));
  answers[1]->fail(std::make_exception_ptr(std::runtime_error("down")));
  corvanta::test::settle();
  EXPECT_NE(find("chats-error-block"), nullptr);
  // No load succeeded and the library has no chats: the setup header without search.
  EXPECT_TRUE(empty.setupState());
  EXPECT_FALSE(empty.searchField().is_visible());
}

TEST_F(ChatsOverviewTest, EveryEmptyListHasItsBlock) {
  // The only chat is archived and showArchived is off, so the list is empty although both the
  // library and the load know a chat.
  auto& overview = show(inputsFor({.allChats = {overviewChat(1, "Jazz", TelegramChatKind::group, true)}}));
  answerChats(answers[0], {overviewChat(1, "Jazz", TelegramChatKind::group, true)});
  corvanta::test::settle();
  EXPECT_EQ(blockTitle(), texts_->chatsEmpty());  // all archived
  auto* block = dynamic_cast<ChatsEmptyState*>(find("chats-empty-block"));
  ASSERT_NE(block->actionButton(), nullptr);
  block->actionButton()->clicked();
  corvanta::test::settle();
  // The button only asks. The callback here records the request and leaves the library state
  // alone, so the chat stays hidden until the update with showArchived near the end of this test.
  EXPECT_EQ(archivedAsked, (std::vector<bool>{true}));

  overview.setKindFilter(TelegramChatKind::channel);
  corvanta::test::settle();
  EXPECT_EQ(blockTitle(), texts_->noChannelsHere());
  // The block is looked up again at each step instead of keeping `block`, since a change of filter
  // may put another widget in its place. This button clears the kind filter, which brings back the
  // list without it.
  dynamic_cast<ChatsEmptyState*>(find("chats-empty-block"))->actionButton()->clicked();
  corvanta::test::settle();
  EXPECT_FALSE(overview.filters().kind.has_value());

  type("zzz");
  EXPECT_EQ(blockTitle(), texts_->chatsEmpty());
  // The title is the same as in the archived case, so only the text tells that the search is what
  // emptied the list.
  EXPECT_EQ(dynamic_cast<ChatsEmptyState*>(find("chats-empty-block"))->content().text, texts_->emptyLibrarySearch());
  dynamic_cast<ChatsEmptyState*>(find("chats-empty-block"))->actionButton()->clicked();
  corvanta::test::settle();
  EXPECT_EQ(overview.searchField().get_text(), "");

  // This state lists no chats of its own. The one row comes from the load answered at the start,
  // which the overview keeps through updates; with showArchived on, it is no longer filtered out.
  overview.update(inputsFor({.showArchived = true}));
  corvanta::test::settle();
  EXPECT_EQ(overview.visibleRows().size(), 1u);
  EXPECT_EQ(find("chats-empty-block"), nullptr);
}

// A row whose scan failed says so under its facts; on a narrow window that takes two lines, and
// the row grows so that the next row starts under it rather than over its last line.
TEST_F(ChatsOverviewTest, ARowGrowsForATwoLineScanFailureAndTheNextStartsUnderIt) {
  // Only chat 1 gets a summary, and so the failed state. Chats 2 and 3 stay ordinary rows, which
  // gives the usual height and distance to measure against.
  const auto failed = ts::SourceSyncState({.status = ts::SyncStatus::failed, .lastError = ts::SyncError::telegramError});
  auto& overview = show(inputsFor({.allChats = {overviewChat(1, "Jazz"), overviewChat(2, "Rock"), overviewChat(3, "Pop")},
                                   .chatSummaries = {TelegramChatSummary({.id = 1, .title = "Jazz", .mediaCount = 3,
                                                                          .sync = failed})}}),
                        360, 700);
  answerChats(answers[0], {overviewChat(1, "Jazz"), overviewChat(2, "Rock"), overviewChat(3, "Pop")});
  corvanta::test::settle();
  corvanta::test::settle();
  auto* first = dynamic_cast<ChatRow*>(overview.list()->rowForIndex(0));
  auto* second = overview.list()->rowForIndex(1);
  auto* third = overview.list()->rowForIndex(2);
  ASSERT_TRUE(first && second && third);
  ASSERT_TRUE(first->scanFailed());
  // The failed row is taller than the others, which keep the usual pitch, and nothing overlaps.
  EXPECT_GT(first->get_allocated_height(), second->get_allocated_height());
  EXPECT_GE(second->get_allocation().get_y(), first->get_allocation().get_y() + first->get_allocated_height());
  const int pitch = third->get_allocation().get_y() - second->get_allocation().get_y();
  EXPECT_GE(pitch, 80);
  // The gap under a row is the pitch less the row's height, and it must be the same under the
  // taller row. With a pitch of 84 and heights of 100 and 80, for example, the second row has to
  // start 84 + 100 - 80 = 104 px below the first, which leaves the same 4 px gap.
  EXPECT_EQ(second->get_allocation().get_y() - first->get_allocation().get_y(),
            pitch + first->get_allocated_height() - second->get_allocated_height());
}

TEST_F(ChatsOverviewTest, OfflineRowsOpenMarkedAndOfferNothingElse) {
  auto& overview = show(inputsFor({.allChats = {overviewChat(1, "Jazz")},
                                   .connectionState = LibraryConnectionState::unavailable}));
  answerChats(answers[0], {overviewChat(1, "Jazz")});
  corvanta::test::settle();
  EXPECT_FALSE(overview.channelSelectionRow()->get_sensitive());
  auto* row = dynamic_cast<ChatRow*>(overview.list()->rowForIndex(0));
  ASSERT_NE(row, nullptr);
  // Offline, the row gets no callbacks for play and actions, so there is nothing for it to offer.
  // Opening still works and passes offline as true, which the recorded pair {1, true} shows.
  EXPECT_FALSE(row->inputs().play);
  EXPECT_FALSE(row->inputs().actions);
  row->open();
  EXPECT_EQ(opened, (std::vector<std::pair<std::int64_t, bool>>{{1, true}}));

  // The connection state is back at its default and the library lists no chats, yet the loaded
  // chat keeps its row. The row is fetched again, and now has both callbacks.
  overview.update(inputsFor({.allChats = {}}));
  corvanta::test::settle();
  EXPECT_TRUE(dynamic_cast<ChatRow*>(overview.list()->rowForIndex(0))->inputs().play);
  EXPECT_TRUE(dynamic_cast<ChatRow*>(overview.list()->rowForIndex(0))->inputs().actions);

  // No chats, and unavailable: the offline block.
  auto& empty = show(inputsFor({.connectionState = LibraryConnectionState::unavailable}));
  answerChats(answers[1], {});
  corvanta::test::settle();
  EXPECT_FALSE(empty.setupState());
  EXPECT_EQ(blockTitle(), texts_->chatsUnavailable());
}

TEST_F(ChatsOverviewTest, TypingStartsOneLoadWhenNoneSucceededAndClearingDoesNot) {
  auto& overview = show(inputsFor({.allChats = {overviewChat(1, "Jazz"), overviewChat(2, "Rock")}}));
  answers[0]->fail(std::make_exception_ptr(std::runtime_error("down")));
  corvanta::test::settle();
  // Uses the field directly, not type(), to split the delay into 179 ms and 1 ms. The query is
  // still empty after the first part and applies with the second, in lower case: "JA" becomes
  // "ja".
  overview.searchField().set_text("JA");
  clock_.advance(std::chrono::milliseconds(179));
  EXPECT_EQ(overview.filters().query, "");
  clock_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(overview.filters().query, "ja");
  // Applying the query started the second load, because the first had failed. It happens as the
  // clock advances, so no settle() is needed before counting.
  EXPECT_EQ(answers.size(), 2u);
  answers[1]->fail(std::make_exception_ptr(std::runtime_error("down")));
  corvanta::test::settle();
  // With both loads failed, the query still filters the library's own chats: "ja" matches Jazz and
  // not Rock.
  ASSERT_EQ(overview.visibleRows().size(), 1u);
  EXPECT_EQ(overview.visibleRows()[0]->id, 1);
  overview.clearQuery();
  // Waits out the delay once more with an empty text, so that a load started late by the clearing
  // would be counted. The count stays at 2, and both rows are back.
  type("");
  EXPECT_EQ(answers.size(), 2u);
  EXPECT_EQ(overview.visibleRows().size(), 2u);
}

TEST_F(ChatsOverviewTest, CtrlFFocusesTheSearchAndEscapeClearsIt) {
  auto& overview = show(inputsFor({.allChats = {overviewChat(1, "Jazz")}}));
  answerChats(answers[0], {overviewChat(1, "Jazz")});
  corvanta::test::settle();
  // The focus starts on the list, so the shortcut has to move it and the check cannot pass on a
  // field that was focused already.
  overview.list()->grab_focus();
  corvanta::test::sendKey(*window_, GDK_KEY_f, GDK_CONTROL_MASK);
  EXPECT_TRUE(overview.searchField().is_focus());
  type("jaz");
  EXPECT_EQ(overview.filters().query, "jaz");
  corvanta::test::sendKey(*window_, GDK_KEY_Escape);
  EXPECT_EQ(overview.searchField().get_text(), "");
  // The clock has not moved since the key press, so Escape clears the applied query at once
  // instead of waiting for the search delay.
  EXPECT_EQ(overview.filters().query, "");
}

TEST_F(ChatsOverviewTest, TabReachesTheFolderColumnBeforeTheChatsBesideIt) {
  // Tab moves on only in a window that has the keyboard: without it the toolkit gives the focus back
  // to the widget that holds it, and another test's window on a shared display can take it.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  // The folder column needs both a folder in the library and a width of at least 820, so the test
  // gives one folder and exactly that width.
  LibraryState::Fields fields{.allChats = {overviewChat(1, "Jazz")}, .sourceGroups = {overviewFolder("f1", {1})}};
  auto& overview = show(inputsFor(fields), 820);
  answerChats(answers[0], {overviewChat(1, "Jazz")});
  corvanta::test::settle();
  ASSERT_TRUE(overview.folderColumnShown());
  Gtk::Widget* folders = overview.folderTabs();
  ASSERT_NE(folders, nullptr);
  // The walk needs both sides laid out: the list's header (the search field) maps with its rows.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return overview.searchField().get_mapped() && folders->get_mapped(); }));
  ASSERT_TRUE(corvanta::test::holdKeyboard(*window_));
  // The column starts 8 px lower than the chats' header: the toolkit's own order put it last.
  window_->unset_focus();
  std::vector<std::string> reached;
  // Walks by Tab until both places were reached, and gives up after 30 steps. Widgets that belong
  // to neither are passed over, and several stops inside the folders count once: folders, folders,
  // another button, search gives {"folders", "search"}. The opposite order would give {"search",
  // "folders"} and fail.
  for (int step = 0; step < 30 && reached.size() < 2; ++step) {
    window_->child_focus(Gtk::DIR_TAB_FORWARD);
    Gtk::Widget* focus = window_->get_focus();
    std::string where;
    if (focus && (focus == folders || focus->is_ancestor(*folders))) where = "folders";
    if (focus == &overview.searchField()) where = "search";
    if (!where.empty() && (reached.empty() || reached.back() != where)) reached.push_back(where);
  }
  EXPECT_EQ(reached, (std::vector<std::string>{"folders", "search"}));
}

// A chat row's play and actions buttons by keyboard, as the queue row's more button: Tab from the
// list's cursor goes to them in turn and then out of the list, the arrow towards the row's end goes
// from the list into them and back, and Menu or Shift+F10 opens the chat's actions from the row.
TEST_F(ChatsOverviewTest, TheRowsButtonsAreReachedByKeyboardAndTheMenuKeysOpenItsActions) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    // The default direction holds for the whole process and is set before the widgets are made. It
    // is put back to left to right after the loop, since later tests share the process.
    Gtk::Widget::set_default_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    auto& overview = show(inputsFor({.allChats = {overviewChat(1, "Jazz"), overviewChat(2, "Rock")}}));
    // Each pass shows a new overview and so adds a load. back() is the one of this pass, where a
    // fixed index would answer the first pass again.
    answerChats(answers.back(), {overviewChat(1, "Jazz"), overviewChat(2, "Rock")});
    corvanta::test::settle();
    ASSERT_TRUE(corvanta::test::holdKeyboard(*window_));
    widgets::VirtualList& list = *overview.list();
    // Sends a press and a release and returns the widget that has the focus afterwards, which may
    // be null. Shift+Tab arrives as ISO_Left_Tab but comes from the Tab key, so the keycode is
    // looked up for Tab while the event keeps its own keyval.
    const auto press = [&](guint keyval, guint state = 0) {
      const guint16 code = corvanta::test::keycodeOf(keyval == GDK_KEY_ISO_Left_Tab ? GDK_KEY_Tab : keyval);
      for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
        corvanta::test::sendKeyEvent(*window_, type, keyval, code, state);
      corvanta::test::settle();
      return window_->get_focus();
    };
    // Looks the row up anew from the list's cursor each time, and gives null when there is no
    // cursor.
    const auto cursorRow = [&] {
      return list.cursor() ? dynamic_cast<ChatRow*>(list.rowForIndex(*list.cursor())) : nullptr;
    };
    // A keyboard stop must be the named widget, be drawn, show its focus and have a name for a
    // screen reader. The ASSERT leaves only this lambda, so the test goes on after a missing
    // focus.
    const auto expectStop = [&](Gtk::Widget* focus, const char* name) {
      ASSERT_NE(focus, nullptr) << name;
      EXPECT_EQ(focus->get_name(), name);
      EXPECT_TRUE(focus->get_is_drawable()) << name;
      EXPECT_TRUE(focus->has_visible_focus()) << name;
      const char* read = atk_object_get_name(gtk_widget_get_accessible(focus->gobj()));
      EXPECT_TRUE(read && *read) << name << " reads as nothing";
    };
    list.grab_focus();
    press(GDK_KEY_Down);
    ChatRow* row = cursorRow();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(list.is_focus());
    expectStop(press(GDK_KEY_Tab), "chat-row-play");
    EXPECT_TRUE(row->playButton()->is_ancestor(*row));
    expectStop(press(GDK_KEY_Tab), "chat-row-actions");
    // Past the last button, the focus may land on another widget or on none, and both count as
    // having left the row. Shift+Tab must then come back in by the actions button and end on the
    // list itself.
    Gtk::Widget* after = press(GDK_KEY_Tab);
    EXPECT_TRUE(!after || !after->is_ancestor(*row)) << "Tab stayed in the row";
    expectStop(press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK), "chat-row-actions");
    expectStop(press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK), "chat-row-play");
    EXPECT_EQ(press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK), static_cast<Gtk::Widget*>(&list));

    // The arrows, by the row's direction.
    const guint towardsEnd = rtl ? GDK_KEY_Left : GDK_KEY_Right, towardsStart = rtl ? GDK_KEY_Right : GDK_KEY_Left;
    expectStop(press(towardsEnd), "chat-row-play");
    expectStop(press(towardsEnd), "chat-row-actions");
    expectStop(press(towardsStart), "chat-row-play");
    EXPECT_EQ(press(towardsStart), static_cast<Gtk::Widget*>(&list));

    // Menu and Shift+F10 from either button open the chat's actions; Escape closes them.
    struct Key {
      guint keyval, state;
    };
    // Both keys are tried from both buttons, four openings in all. The sheet has to be gone before
    // the next key, or find() would see the old sheet and the check would pass without a new one.
    for (const Key key : {Key{GDK_KEY_Menu, 0}, Key{GDK_KEY_F10, GDK_SHIFT_MASK}}) {
      for (Gtk::Widget* button : {static_cast<Gtk::Widget*>(cursorRow()->playButton()),
                                  static_cast<Gtk::Widget*>(cursorRow()->actionsButton())}) {
        button->grab_focus();
        press(key.keyval, key.state);
        EXPECT_NE(find("chat-actions-sheet"), nullptr) << button->get_name() << " " << key.keyval;
        press(GDK_KEY_Escape);
        ASSERT_TRUE(corvanta::test::runUntil([&] { return find("chat-actions-sheet") == nullptr; }));
      }
    }
    // Closes this pass's window before the next pass changes the default direction and shows its
    // own.
    window_.reset();
    corvanta::test::drainMainLoop();
  }
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

TEST_F(ChatsOverviewTest, TheCursorRowIsReadWithTheLinesItShowsUnderItsTitle) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  auto& overview = show(inputsFor({.allChats = {overviewChat(1, "Jazz"), overviewChat(2, "Rock", TelegramChatKind::channel)}}));
  answerChats(answers.back(), {overviewChat(1, "Jazz"), overviewChat(2, "Rock", TelegramChatKind::channel)});
  corvanta::test::settle();
  ASSERT_TRUE(corvanta::test::holdKeyboard(*window_));
  widgets::VirtualList& list = *overview.list();
  // A reader listening, as one does: the list says which row its cursor stands on.
  corvanta::test::CursorRowsTold told(static_cast<Gtk::Widget&>(list));
  list.grab_focus();
  // Down and then Up, so the reader has to be told again after a move in each direction. The
  // expected title follows from where the cursor really stands, not from an assumed starting row.
  for (const guint key : {GDK_KEY_Down, GDK_KEY_Up}) {
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      corvanta::test::sendKeyEvent(*window_, type, key, corvanta::test::keycodeOf(key), 0);
    corvanta::test::settle();
    ASSERT_TRUE(list.cursor());
    auto* row = dynamic_cast<ChatRow*>(list.rowForIndex(*list.cursor()));
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(told.empty());
    // What the list announced must be the accessible object of the very row under the cursor.
    // Comparing text alone would also accept another object that happens to read the same.
    ASSERT_EQ(told.last(), gtk_widget_get_accessible(static_cast<Gtk::Widget*>(row)->gobj()));
    // The row's own title, then what it shows under it (the facts, isolated as one run).
    const std::string reading = corvanta::test::readingOf(told.last());
    const std::string title = list.cursor() == 0u ? "Jazz" : "Rock";
    // rfind() from position 0 can match only at the start, so the reading has to begin with the
    // title. The facts may stand anywhere after it, but must not be empty, as an empty text would
    // be found in any reading.
    EXPECT_EQ(reading.rfind("list item '" + title + "' ", 0), 0u) << reading;
    ASSERT_FALSE(row->factsText().empty());
    EXPECT_NE(reading.find(row->factsText()), std::string::npos) << reading;
  }
  // Stops listening while the list still exists. The watch starts after that, so it collects only
  // the messages logged while the window closes.
  told.stop();
  // The list's accessible may go before the list itself when the window closes; nothing is asked
  // of it then.
  corvanta::test::CriticalWatch watch;
  window_.reset();
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(watch.messages().empty()) << watch.text();
}

TEST_F(ChatsOverviewTest, FolderColumnFromWidth820AndCentredInsets) {
  LibraryState::Fields fields{.allChats = {overviewChat(1, "Jazz")}, .sourceGroups = {overviewFolder("f1", {1})}};
  // 820 is the narrowest width with the column, and 819 below gets the strip in its place, so the
  // two windows mark both sides of the limit.
  auto& wide = show(inputsFor(fields), 820);
  answerChats(answers[0], {overviewChat(1, "Jazz")});
  corvanta::test::settle();
  EXPECT_TRUE(wide.folderColumnShown());
  EXPECT_EQ(wide.sideInset(), 16);
  auto& narrow = show(inputsFor(fields), 819);
  answerChats(answers[1], {overviewChat(1, "Jazz")});
  corvanta::test::settle();
  EXPECT_FALSE(narrow.folderColumnShown());
  ASSERT_NE(narrow.folderTabs(), nullptr);
  EXPECT_EQ(narrow.folderTabs()->get_name(), "chat-folder-strip");
  auto& centred = show(inputsFor({.allChats = {overviewChat(1, "Jazz")}}), 1000);
  answerChats(answers[2], {overviewChat(1, "Jazz")});
  corvanta::test::settle();
  EXPECT_FALSE(centred.folderColumnShown());
  // Wide enough for the column, but without folders there is none, so the inset grows instead. 80
  // px on each side of 1000 leaves 840 for the chats.
  EXPECT_EQ(centred.sideInset(), 80);
}

TEST_F(ChatsOverviewTest, FolderTabsSelectAndAVanishedFolderFallsBack) {
  LibraryState::Fields fields{.allChats = {overviewChat(1, "Jazz"), overviewChat(2, "Rock")},
                              .sourceGroups = {overviewFolder("f1", {2})}};
  auto& overview = show(inputsFor(fields));
  answerChats(answers[0], {overviewChat(1, "Jazz"), overviewChat(2, "Rock")});
  corvanta::test::settle();
  auto* tabs = dynamic_cast<ChatFolderTabs*>(overview.folderTabs());
  ASSERT_NE(tabs, nullptr);
  // One tab for all chats and one for the folder. The first is selected, as no folder was chosen
  // yet.
  ASSERT_EQ(tabs->tabs().size(), 2u);
  EXPECT_TRUE(tabs->tabs()[0]->selected());
  // The label is wrapped in the Unicode isolate characters U+2068 and U+2069, so that its
  // direction does not affect the text around it. A comparison with the plain translation would
  // fail.
  EXPECT_EQ(tabs->tabs()[0]->labelText(), "\u2068" + texts_->searchFilterAll() + "\u2069");
  tabs->tabs()[1]->clicked();
  corvanta::test::settle();
  // The folder holds only chat 2. Choosing it also brings the sync tile and hides the archive
  // button, both of which depend on the folder being the current scope.
  EXPECT_EQ(overview.visibleRows().size(), 1u);
  EXPECT_NE(find("folder-sync-tile"), nullptr);
  EXPECT_FALSE(overview.archiveButton()->get_visible());
  // The chosen folder is no longer in the library. Keeping its id would leave a filter with no tab
  // to undo it, so the overview drops it and shows both chats again.
  fields.sourceGroups.clear();
  overview.update(inputsFor(fields));
  corvanta::test::settle();
  EXPECT_FALSE(overview.filters().folderId.has_value());
  EXPECT_EQ(overview.visibleRows().size(), 2u);
}

TEST_F(ChatsOverviewTest, KeepFreshAsksBeforeTurningOnAndShowsTheLibrarysValue) {
  // Chat 1 is private and chat 2 is not, so the dialog has to count two chats and add the sentence
  // about private ones.
  LibraryState::Fields fields{.allChats = {overviewChat(1, "Sara", TelegramChatKind::private_), overviewChat(2, "Rock")},
                              .sourceGroups = {overviewFolder("f1", {1, 2})}};
  auto& overview = show(inputsFor(fields));
  answerChats(answers[0], fields.allChats);
  overview.selectFolder("f1");
  corvanta::test::settle();
  auto* tile = dynamic_cast<FolderSyncTile*>(find("folder-sync-tile"));
  ASSERT_NE(tile, nullptr);
  tile->toggle().set_active(true);
  corvanta::test::settle();
  // The toggle shows what the library says, and the library has not changed yet. It goes back to
  // off while the dialog is open, and the change is asked for only after the confirmation.
  EXPECT_FALSE(tile->toggle().get_active());
  auto* dialog = find("keep-folder-fresh-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(corvanta::test::findLabel(*dialog, texts_->keepFolderFreshConfirm(2) + "\n\n" +
                                                   texts_->keepFolderFreshPrivate()),
            nullptr);
  corvanta::test::findButton(*dialog, texts_->cancel())->clicked();
  corvanta::test::settle();
  // Cancelling must leave no request behind. The next round confirms instead, so the single entry
  // {"f1", true} there comes from that confirmation alone.
  EXPECT_TRUE(freshAsked.empty());

  freshFails = true;
  tile->toggle().set_active(true);
  corvanta::test::settle();
  corvanta::test::findButton(*find("keep-folder-fresh-dialog"), texts_->keepFolderFreshAction())->clicked();
  corvanta::test::settle();
  EXPECT_EQ(freshAsked, (std::vector<std::pair<std::string, bool>>{{"f1", true}}));
  // The request was made and failed, so the library's value is still off, and so is the toggle.
  // The tile is looked up again because it may have been rebuilt.
  EXPECT_FALSE(dynamic_cast<FolderSyncTile*>(find("folder-sync-tile"))->toggle().get_active());

  // Turning off asks nothing.
  fields.sourceGroups = {overviewFolder("f1", {1, 2}, true)};
  freshFails = false;
  overview.update(inputsFor(fields));
  corvanta::test::settle();
  tile = dynamic_cast<FolderSyncTile*>(find("folder-sync-tile"));
  EXPECT_TRUE(tile->toggle().get_active());
  tile->toggle().set_active(false);
  corvanta::test::settle();
  EXPECT_EQ(find("keep-folder-fresh-dialog"), nullptr);
  EXPECT_EQ(freshAsked.back(), (std::pair<std::string, bool>{"f1", false}));
}

TEST_F(ChatsOverviewTest, TheLibraryTabHostsEachCollectionBody) {
  // With chatsOnly false the overview also hosts the other collections and shows the chips that
  // choose between them.
  auto in = inputsFor({}, false);
  in.collection = LibraryCollection::favorites;
  in.noCollectionChosen = true;
  auto& overview = show(in);
  EXPECT_TRUE(answers.empty());  // the chats are not in scope
  ASSERT_NE(overview.collectionChips(), nullptr);
  EXPECT_EQ(bodies, (std::vector<LibraryCollection>{LibraryCollection::favorites}));
  auto* shortcut = dynamic_cast<Gtk::Button*>(find("favorites-shortcut-songs"));
  ASSERT_NE(shortcut, nullptr);
  shortcut->clicked();
  // The shortcut only reports the choice. The shown body changes when the owner passes the new
  // collection through update(), as the loop below does.
  EXPECT_EQ(selected, (std::vector<LibraryCollection>{LibraryCollection::songs}));
  for (LibraryCollection c : {LibraryCollection::songs, LibraryCollection::videos, LibraryCollection::artists,
                              LibraryCollection::playlists, LibraryCollection::downloads}) {
    auto next = inputsFor({}, false);
    next.collection = c;
    overview.update(next);
    EXPECT_NE(find("body-" + std::string(libraryCollectionName(c))), nullptr);
    EXPECT_EQ(overview.shownCollection(), c);
  }
  // The same collection again keeps its body.
  auto again = inputsFor({}, false);
  again.collection = LibraryCollection::downloads;
  overview.update(again);
  // Favorites and the five of the loop make six bodies. The repeated downloads must not add a
  // seventh, since a rebuilt body would lose the state of its widgets.
  EXPECT_EQ(bodies.size(), 6u);
  EXPECT_TRUE(answers.empty());

  // The chats tab, by contrast, has no chips and is fixed to the chats. Unlike the overviews
  // above, it has the chats in scope from the start.
  auto& chatsOnly = show(inputsFor({}));
  EXPECT_EQ(chatsOnly.collectionChips(), nullptr);
  EXPECT_EQ(chatsOnly.shownCollection(), LibraryCollection::chats);
}

TEST_F(ChatsOverviewTest, EachTabKeepsItsOwnScrollOffset) {
  std::vector<TelegramChat> many;
  // Sixty rows are far taller than the 600 px window. The offsets 500 and 200 set below are
  // therefore within the range and are not clamped by the adjustment.
  for (int i = 0; i < 60; ++i) many.push_back(overviewChat(100 + i, "Chat " + std::to_string(i)));
  // Set up by hand because show() places a single overview. Here two share one host, and with it
  // one storage, which is what could mix up their offsets.
  host_ = Gtk::make_managed<widgets::OverlayHost>();
  widgets::PageStorage::provide(*host_, storage);
  auto* stack = Gtk::make_managed<Gtk::Stack>();
  auto libraryIn = inputsFor({.allChats = many}, false);
  libraryIn.collection = LibraryCollection::chats;
  auto* chats = Gtk::make_managed<ChatsOverview>(container_, inputsFor({.allChats = many}));
  auto* library = Gtk::make_managed<ChatsOverview>(container_, libraryIn);
  stack->add(*chats, "chats");
  stack->add(*library, "library");
  host_->add(*stack);
  window_ = corvanta::test::showInWindow(*host_, 600, 600);
  for (auto& answer : answers) answerChats(answer, many);
  corvanta::test::settle();
  chats->scroller()->get_vadjustment()->set_value(500);
  stack->set_visible_child("library");
  corvanta::test::settle();
  // Leaving a page stores its offset under a key that ends in the chatsOnly value: true for the
  // chats tab, false for the library tab. Without that part, both would write to one entry and the
  // 200 would overwrite the 500.
  EXPECT_EQ(storage.read("chats:true"), std::optional<double>(500));
  library->scroller()->get_vadjustment()->set_value(200);
  stack->set_visible_child("chats");
  corvanta::test::settle();
  EXPECT_EQ(storage.read("chats:false"), std::optional<double>(200));
  EXPECT_EQ(chats->scroller()->get_vadjustment()->get_value(), 500);
}

// The window as the X server holds it, next to a full repaint of it: a change that left stale
// pixels (a row or block not redrawn where it moved or went) shows as a difference.
void expectWindowAsRepainted(Gtk::Window& window, const std::string& step) {
  EXPECT_TRUE(corvanta::test::windowShowsWhatARepaintDraws(window)) << "stale pixels after: " << step;
}

// A resize reaches the window when the X server answers it: a busy server answers after a frame or two.
void resizeAndSettle(Gtk::Window& window, int width, int height) {
  window.resize(width, height);
  corvanta::test::runUntil(
      [&] { return window.get_allocated_width() == width && window.get_allocated_height() == height; },
      std::chrono::seconds(5));
  corvanta::test::settle();
}

// It reads the window back from the X server, so no other program's window may cover it: it runs on a
// display of its own (see tests/CMakeLists.txt).
TEST_F(ChatsOverviewTest, AfterEachChangeTheWindowShowsWhatAFullRepaintDraws) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  std::vector<TelegramChat> chats;
  // Every third title is Jazz, which makes 14 of 40, and the odd ones are channels, which makes
  // 20. So "ja", "zzz" and the kind filter each leave a different number of rows to draw.
  for (int i = 0; i < 40; ++i)
    chats.push_back(overviewChat(200 + i, (i % 3 == 0 ? "Jazz " : "Rock ") + std::to_string(i),
                                 i % 2 ? TelegramChatKind::channel : TelegramChatKind::group));
  LibraryState::Fields fields{.allChats = chats, .sourceGroups = {overviewFolder("f1", {200, 201, 202})}};
  auto& overview = show(inputsFor(fields), 600, 700);
  answerChats(answers[0], chats);
  corvanta::test::settle();
  expectWindowAsRepainted(*window_, "the first load");

  // Rows change under the header, the clear icon comes and goes, the empty block takes the rows' place.
  type("ja");
  expectWindowAsRepainted(*window_, "a query");
  type("zzz");
  expectWindowAsRepainted(*window_, "a query without matches");
  type("");
  expectWindowAsRepainted(*window_, "clearing the query");
  overview.setKindFilter(TelegramChatKind::channel);
  corvanta::test::settle();
  expectWindowAsRepainted(*window_, "a kind filter");

  // Scrolled down, then the rows and the window's size change.
  overview.scroller()->get_vadjustment()->set_value(400);
  corvanta::test::settle();
  // The channel filter is still on, so only Rock 1, 11, 13, 17 and 19 remain of the twenty
  // channels. The list shortens while it is scrolled, which moves the rows and uncovers ground
  // that must be redrawn.
  type("rock 1");
  expectWindowAsRepainted(*window_, "a query while scrolled");
  // 900 is past the 820 limit, so the folder column appears. 600 is below it again, so the next
  // step takes the column away as well as shrinking the window.
  resizeAndSettle(*window_, 900, 700);
  expectWindowAsRepainted(*window_, "the folder column coming");
  resizeAndSettle(*window_, 600, 500);
  expectWindowAsRepainted(*window_, "a narrower, shorter window");
}

// ---- chips and the edge fade ----

TEST(CollectionChipsWidget, SevenPillsInOrderAndTheManagePillIsNeverSelected) {
  // Declared before the window, so that they outlive the chips whose callbacks refer to them.
  std::vector<LibraryCollection> chosen;
  int managed = 0;
  auto* chips = Gtk::make_managed<CollectionChips>(
      LibraryCollection::downloads, [&](LibraryCollection c) { chosen.push_back(c); }, [&] { ++managed; });
  auto window = corvanta::test::showInWindow(*chips, 1200, 80);
  const std::vector<std::string> names = {"library-destination-favorites", "library-destination-playlists",
                                          "library-destination-downloads", "library-destination-songs",
                                          "library-destination-folders",   "library-destination-artists",
                                          "library-destination-videos"};
  ASSERT_EQ(chips->pills().size(), names.size());
  auto texts = l10n::lookupAppLocalizations("en");
  const std::vector<std::string> labels = {texts->favorites(), texts->collectionPlaylists(), texts->downloads(),
                                           texts->collectionSongs(), texts->manageFolders(), texts->collectionArtists(),
                                           texts->collectionVideos()};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(chips->pills()[i]->get_name(), names[i]);
    EXPECT_EQ(chips->pills()[i]->label().get_text(), "\u2068" + labels[i] + "\u2069");
    // Downloads was passed as the selected collection and is the third pill, so exactly index 2 is
    // selected.
    EXPECT_EQ(chips->pills()[i]->selected(), i == 2) << i;
  }
  // Index 4 is the manage pill. It calls the second callback and not the first. A click on a
  // toggle would by itself leave it active, so get_active() is checked along with selected().
  chips->pills()[4]->clicked();
  EXPECT_EQ(managed, 1);
  EXPECT_FALSE(chips->pills()[4]->selected());
  EXPECT_FALSE(chips->pills()[4]->get_active());
  chips->pills()[0]->clicked();
  EXPECT_EQ(chosen, (std::vector<LibraryCollection>{LibraryCollection::favorites}));
  // Selection follows what the owner says, not the tap.
  EXPECT_FALSE(chips->pills()[0]->selected());
  // The chats have no pill in this row, so selecting them leaves all seven unselected.
  chips->setSelected(LibraryCollection::chats);
  for (auto* pill : chips->pills()) EXPECT_FALSE(pill->selected());
  // Everything fits: no edge fades.
  EXPECT_FALSE(chips->fade().edges().left);
  EXPECT_FALSE(chips->fade().edges().right);
}

TEST(CollectionChipsWidget, TheEdgesFadeWhereMoreWaitsAndSwapInRightToLeft) {
  // The arguments are at the start, at the end, and right to left. An edge fades when there is
  // more beyond it: at the end in left to right, only the left edge does; in right to left, the
  // start is on the right, so the same position fades the right edge.
  EXPECT_FALSE(fadingEdges(true, true, false).left);
  EXPECT_TRUE(fadingEdges(false, false, false).left && fadingEdges(false, false, false).right);
  EXPECT_TRUE(fadingEdges(false, true, false).left);
  EXPECT_FALSE(fadingEdges(false, true, false).right);
  EXPECT_TRUE(fadingEdges(false, true, true).right);
  EXPECT_FALSE(fadingEdges(false, true, true).left);

  // No pill is clicked in this test, so both callbacks can be null. At 300 px the seven pills do
  // not fit, which leaves something to scroll to.
  auto* chips = Gtk::make_managed<CollectionChips>(LibraryCollection::favorites, nullptr, nullptr);
  auto window = corvanta::test::showInWindow(*chips, 300, 80);
  EdgeFade& fade = chips->fade();
  EXPECT_TRUE(fade.atStart());
  EXPECT_FALSE(fade.atEnd());
  EXPECT_TRUE(fade.edges().right);
  EXPECT_FALSE(fade.edges().left);
  auto adjustment = dynamic_cast<Gtk::ScrolledWindow*>(fade.get_child())->get_hadjustment();
  const int changes = fade.flagChanges();
  // The first 10 px leave the start, which changes one flag. The second 10 px are still between
  // the ends and change none, so the count rises by one for two moves.
  adjustment->set_value(adjustment->get_value() + 10);
  adjustment->set_value(adjustment->get_value() + 10);
  EXPECT_EQ(fade.flagChanges(), changes + 1);  // redrawn once: only one flag changed
  EXPECT_TRUE(fade.edges().left && fade.edges().right);
  // The highest value an adjustment can take is its upper bound less the page size. There the end
  // is reached, and only the left edge still fades.
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  EXPECT_TRUE(fade.atEnd());
  EXPECT_TRUE(fade.edges().left);
  EXPECT_FALSE(fade.edges().right);
  corvanta::test::settle();  // draws through the masked path
}

}  // namespace
}  // namespace corvanta::library
