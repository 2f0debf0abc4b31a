// The first-run picker and the channel selection sheet as real GTK widgets over the real library
// controller and a loopback service.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/overlay_host.h"
#include "core/localization/text_direction.h"
#include "core/widgets/virtual_list.h"
#include "features/home/presentation/body_slot.h"
#include "features/home/presentation/channel_selection_sheet.h"
#include "features/home/presentation/chat_check_list.h"
#include "features/home/presentation/first_run_picker.h"
#include "features/library/presentation/library_states.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/application/library_test_support.h"
#include "tests/support/finalized_flag.h"

namespace corvanta::home {
namespace {

using corvanta::test::ScriptedResponse;

// The texts live in a function static, so the returned reference stays valid from test to test.
const l10n::AppLocalizations& pickingTexts() {
  static auto texts = l10n::lookupAppLocalizations("en");
  return *texts;
}

// The title goes into the JSON unescaped, so it must hold no quotes or backslashes. `direct` sets
// both flags; with false the chat is served as neither selected nor directly selected.
std::string pickingChatJson(std::int64_t id, const std::string& title, const std::string& kind = "channel",
                            bool direct = false) {
  return R"({"id":)" + std::to_string(id) + R"(,"title":")" + title + R"(","kind":")" + kind +
         R"(","selected":)" + (direct ? "true" : "false") + R"(,"directly_selected":)" + (direct ? "true" : "false") + "}";
}

// The items are ready JSON objects and are joined as they are; an empty vector gives {"items":[]}.
std::string pickingItems(const std::vector<std::string>& items) {
  std::string out = R"({"items":[)";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]}";
}

telegram_sources::TelegramChatSummary suggestion(std::int64_t id, const std::string& title, std::int64_t media = 3) {
  return telegram_sources::TelegramChatSummary({.id = id, .title = title, .mediaCount = media});
}

// Puts one page at a time into an overlay host in a real window, on top of the library fixture's
// server and container. The pages report their end through a callback that the fixture counts.
class ChatPickingWidgetTest : public library::test::LibraryTest {
 protected:
  // The window goes first and the main loop is drained, so that cleanup the widgets left pending
  // runs while the base fixture's container still exists.
  ~ChatPickingWidgetTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
  }

  void startLibrary() {
    start();
    ASSERT_TRUE(corvanta::test::runUntil([&] { return hasState(); }));
  }

  // The host and the page are managed widgets owned by the window, so the returned reference lives
  // as long as window_. The height of 800 is the number the sheet's height limit is worked out
  // from in the drag test.
  template <typename W>
  W& showPage(W* widget) {
    host_ = Gtk::make_managed<widgets::OverlayHost>();
    host_->add(*widget);
    window_ = corvanta::test::showInWindow(*host_, 600, 800);
    corvanta::test::settle();
    return *widget;
  }

  // `initial` holds the ids ticked from the start, and done_ counts how often the picker reports
  // that it is finished.
  FirstRunPicker& openPicker(std::vector<telegram_sources::TelegramChatSummary> suggestions,
                             std::vector<std::int64_t> initial = {}) {
    return showPage(Gtk::make_managed<FirstRunPicker>(*container_, kUser, std::move(initial), std::move(suggestions),
                                                      [this] { ++done_; }));
  }

  // The list holds indices into chats(), not ids, so they are mapped back here in the order shown.
  static std::vector<std::int64_t> shownIds(FirstRunPicker& picker) {
    std::vector<std::int64_t> out;
    for (auto i : picker.list().shown()) out.push_back(picker.chats()[i].id);
    return out;
  }

  widgets::OverlayHost* host_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  int done_ = 0;
};

// ---- the first-run picker ----

TEST_F(ChatPickingWidgetTest, ConfirmingNothingClosesWithoutAServiceCall) {
  startLibrary();
  auto& picker = openPicker({suggestion(1, "One")});
  // Counted just before the click, so the requests made by starting the library do not blur the
  // comparison.
  const auto before = server_.requests().size();
  picker.confirmButton().clicked();
  corvanta::test::settle();
  EXPECT_EQ(done_, 1);
  EXPECT_EQ(server_.requests().size(), before);
  EXPECT_TRUE(discovery_->saved.empty());
}

TEST_F(ChatPickingWidgetTest, TheTwentyFirstTickIsToldAndChangesNothing) {
  startLibrary();
  std::vector<telegram_sources::TelegramChatSummary> many;
  for (std::int64_t id = 1; id <= 25; ++id) many.push_back(suggestion(id, "Chat " + std::to_string(id)));
  // Two ids ticked from the start and the 18 toggled below (3 to 20) make exactly 20, which is
  // still allowed without a message.
  auto& picker = openPicker(many, {1, 2});
  for (std::int64_t id = 3; id <= 20; ++id) picker.toggle(id);
  EXPECT_FALSE(picker.message().get_visible());

  // The 21st through the list's keyboard: the cursor on its row, Space.
  picker.list().list().setCursor(20);
  // The key event is sent to the window and reaches the focused widget, so the list has to hold
  // the focus. Cursor 20 counts from zero and is therefore chat 21.
  picker.list().list().grab_focus();
  corvanta::test::sendKey(*window_, GDK_KEY_space);
  corvanta::test::settle();
  EXPECT_TRUE(picker.message().get_visible());
  EXPECT_EQ(picker.message().get_text(), pickingTexts().folderChatLimit(20));
  EXPECT_EQ(picker.selection().ids().size(), 20u);
  EXPECT_FALSE(picker.list().rowAt(20).ticked);
  EXPECT_NE(corvanta::test::findLabel(picker.confirmButton(), pickingTexts().startPickAction(20)), nullptr);

  // Unticking is still allowed at the limit and takes the message away. The ids keep their order,
  // so after 1 is gone the first one is 2.
  picker.toggle(1);
  EXPECT_FALSE(picker.message().get_visible());
  EXPECT_EQ(picker.selection().ids().front(), 2);
}

TEST_F(ChatPickingWidgetTest, AFailedConfirmationStaysOpenAndTheFolderIsMadeOnce) {
  startLibrary();
  server_.on("POST", api("/telegram/source-groups"),
             ScriptedResponse::json(201, R"({"id":"g7","name":"My music","chat_ids":[4,2],"source":"custom"})"));
  // Answers are handed out in order: the first confirmation meets the 500, the second the 202. The
  // folder request above succeeds at once, so the failure comes after the folder exists.
  server_.onSequence("POST", api("/telegram/sources/sync"),
                     {ScriptedResponse::json(500, ""), ScriptedResponse::json(202, R"({"status":"queued"})")});
  auto& picker = openPicker({suggestion(4, "Four"), suggestion(2, "Two")});
  picker.toggle(4);
  picker.toggle(2);
  picker.confirmButton().clicked();
  // Checked before the main loop runs again: the picker is busy as soon as the click returns, and
  // with both buttons insensitive the user can neither confirm twice nor leave halfway.
  EXPECT_TRUE(picker.busy());
  EXPECT_FALSE(picker.confirmButton().get_sensitive());
  EXPECT_FALSE(picker.dismissButton().get_sensitive());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !picker.busy(); }));
  EXPECT_EQ(done_, 0);
  EXPECT_TRUE(picker.message().get_visible());
  EXPECT_FALSE(picker.message().get_text().empty());
  // The picker remembers that the folder was made, which is what lets the second confirmation skip
  // that step. The row is disabled because the folder already holds the chosen chats.
  EXPECT_TRUE(picker.groupCreated());
  EXPECT_FALSE(picker.list().rowAt(0).enabled);

  picker.confirmButton().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return done_ == 1; }));
  // One creation over two confirmations; a second one would leave the user with two equal folders.
  EXPECT_EQ(count("POST", "/telegram/source-groups"), 1u);
  const auto groups = requestsTo("POST", "/telegram/source-groups");
  EXPECT_NE(groups[0].body.find(R"("chat_ids":[4,2])"), std::string::npos) << groups[0].body;
  EXPECT_NE(groups[0].body.find(pickingTexts().startPickGroup()), std::string::npos);
  // Unlike the folder, the discovery chats are saved again on the second attempt. The order is 4
  // before 2, as they were ticked, not sorted.
  EXPECT_EQ(discovery_->saved, (std::vector<std::vector<std::int64_t>>{{4, 2}, {4, 2}}));
  const auto syncs = requestsTo("POST", "/telegram/sources/sync");
  ASSERT_EQ(syncs.size(), 2u);
  EXPECT_NE(syncs[1].body.find("4"), std::string::npos) << syncs[1].body;
  EXPECT_FALSE(picker.message().get_visible());
}

TEST_F(ChatPickingWidgetTest, SuggestionsLeadTheLibraryChatsAndBlanksMatchEverything) {
  server_.on("GET", api("/telegram/chats"),
             ScriptedResponse::json(200, R"({"items":[)" + pickingChatJson(1, "Alpha") + "," + pickingChatJson(2, "Gamma") +
                                             "," + pickingChatJson(3, "Beta renamed") + R"(],"next_cursor":"c3"})"));
  startLibrary();
  // The picker is opened after the three library chats have arrived, so the merged order below
  // does not depend on timing.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return published()->allChats().size() == 3; }));
  auto& picker = openPicker({suggestion(3, "Beta", 7), suggestion(1, "Alpha", 2)});
  // The suggestions 3 and 1 come first in their own order, then chat 2, which only the library
  // knows. Chats 1 and 3 are in both sources and are shown once.
  EXPECT_EQ(shownIds(picker), (std::vector<std::int64_t>{3, 1, 2}));
  // A merged row takes its title from the library ("Beta renamed", not "Beta") and its count of 7
  // from the suggestion. Chat 2 has no suggestion, so its subtitle is empty.
  const auto first = picker.list().rowAt(0);
  EXPECT_EQ(first.title, localization::bidiIsolate("Beta renamed"));
  EXPECT_EQ(first.subtitle, pickingTexts().startPickCount(7));
  EXPECT_EQ(picker.list().rowAt(2).subtitle, "");
  // The served page carries a next_cursor, so there are more chats to ask for.
  EXPECT_TRUE(picker.moreChatsButton().get_visible());

  picker.searchField().set_text("   ");
  EXPECT_EQ(shownIds(picker), (std::vector<std::int64_t>{3, 1, 2}));
  // The match ignores case: "GAM" finds "Gamma".
  picker.searchField().set_text("GAM");
  EXPECT_EQ(shownIds(picker), (std::vector<std::int64_t>{2}));
}

// ---- the channel selection sheet ----

class ChannelSheetWidgetTest : public ChatPickingWidgetTest {
 protected:
  // 31 channels and a group; a syncing folder of channels 1 to 25 and one that does not sync;
  // channel 3 followed through the folder only, 26 to 30 and the group followed directly.
  void serveSelection(bool withGroupChat = false) {
    // Adding 100 gives the titles numbers of equal length, 101 to 131, so sorting by title and
    // sorting by id give the same order.
    std::vector<std::string> chats, sources;
    for (std::int64_t id = 1; id <= 31; ++id) chats.push_back(pickingChatJson(id, "Channel " + std::to_string(100 + id)));
    chats.push_back(pickingChatJson(-7, "Friends", "group"));
    sources.push_back(pickingChatJson(3, "Channel 103"));
    for (std::int64_t id = 26; id <= 30; ++id) sources.push_back(pickingChatJson(id, "Channel " + std::to_string(100 + id), "channel", true));
    if (withGroupChat) sources.push_back(pickingChatJson(-7, "Friends", "group", true));
    std::string folder = "[";
    for (int id = 1; id <= 25; ++id) folder += (id > 1 ? "," : "") + std::to_string(id);
    folder += "]";
    server_.on("GET", api("/telegram/chats"), ScriptedResponse::json(200, pickingItems(chats)));
    server_.on("GET", api("/telegram/sources"), ScriptedResponse::json(200, pickingItems(sources)));
    // Folder f2 holds channel 31 but does not sync, so it neither locks that channel nor ticks it.
    server_.on("GET", api("/telegram/source-groups"),
               ScriptedResponse::json(200, pickingItems({R"({"id":"f1","name":"F","chat_ids":)" + folder + R"(,"syncs":true})",
                                                         R"({"id":"f2","name":"Off","chat_ids":[31],"syncs":false})"})));
  }

  // Waits for either outcome of the load without asserting which, so the same helper serves the
  // failure test; callers check choice() or loadFailure() themselves.
  ChannelSelectionSheet& openSheet() {
    auto& sheet = showPage(Gtk::make_managed<ChannelSelectionSheet>(*container_, kUser, [this] { ++closed_; }));
    corvanta::test::runUntil([&] { return sheet.choice().has_value() || sheet.loadFailure(); });
    corvanta::test::settle();
    return sheet;
  }

  // Finds the row through the indices the list shows, so a channel filtered out by the search
  // gives nullopt. It reads choice() and may only be called once the load has succeeded.
  std::optional<std::size_t> rowOf(ChannelSelectionSheet& sheet, std::int64_t id) {
    const auto& shown = sheet.list().shown();
    for (std::size_t row = 0; row < shown.size(); ++row)
      if (sheet.choice()->channels()[shown[row]].id == id) return row;
    return std::nullopt;
  }

  int closed_ = 0;
};

TEST_F(ChannelSheetWidgetTest, TheLimitCountsFolderChatsAndLockedRowsAreNotSent) {
  serveSelection();
  server_.onSequence("PUT", api("/telegram/sources/channels"),
                     {ScriptedResponse::json(500, ""), ScriptedResponse::json(204, "")});
  startLibrary();
  auto& sheet = openSheet();
  ASSERT_TRUE(sheet.choice().has_value());
  EXPECT_EQ(sheet.choice()->channels().size(), 31u);  // channels only

  const auto locked = sheet.list().rowAt(*rowOf(sheet, 3));
  EXPECT_TRUE(locked.ticked);
  EXPECT_FALSE(locked.enabled);
  EXPECT_EQ(locked.subtitle, pickingTexts().channelSelectionFromFolder());
  EXPECT_FALSE(sheet.list().rowAt(*rowOf(sheet, 31)).ticked);

  // The folder's 25 channels and the 5 followed directly already make 30, so one more is refused.
  // Turning 28 off gives 29, and then 31 fits.
  sheet.select(31, true);
  EXPECT_EQ(sheet.message().get_text(), pickingTexts().syncChatLimit(30));
  EXPECT_TRUE(sheet.message().get_visible());
  EXPECT_FALSE(sheet.list().rowAt(*rowOf(sheet, 31)).ticked);
  sheet.select(28, false);
  EXPECT_FALSE(sheet.message().get_visible());
  sheet.select(31, true);
  // Off and on again leaves 26 selected once: the count goes from 30 to 29 and back to 30.
  sheet.select(26, false);
  sheet.select(26, true);

  // The first save fails: the sheet stays with the failure's text.
  sheet.saveButton().clicked();
  EXPECT_TRUE(sheet.saving());
  EXPECT_FALSE(sheet.closeButton().get_sensitive());
  EXPECT_EQ(sheet.saveButton().get_label(), pickingTexts().channelSelectionSaving());
  // Neither the button nor Escape may close the sheet during a save, otherwise the failure that
  // follows could not be shown.
  sheet.closeButton().clicked();
  corvanta::test::sendKey(*window_, GDK_KEY_Escape);
  EXPECT_EQ(closed_, 0);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !sheet.saving(); }));
  EXPECT_EQ(closed_, 0);
  EXPECT_FALSE(sheet.message().get_text().empty());
  EXPECT_TRUE(sheet.closeButton().get_sensitive());

  sheet.saveButton().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return closed_ == 1; }));
  const auto puts = requestsTo("PUT", "/telegram/sources/channels");
  ASSERT_EQ(puts.size(), 2u);
  // The ids are sorted, although 26 was ticked again after 31. Channels 1 to 25 are missing
  // because the folder brings them in, and 28 because it was turned off.
  EXPECT_NE(puts[1].body.find("[26,27,29,30,31]"), std::string::npos) << puts[1].body;
}

TEST_F(ChannelSheetWidgetTest, DirectlyFollowedChatsThatAreNotChannelsAreSentAgain) {
  serveSelection(/*withGroupChat=*/true);
  server_.on("PUT", api("/telegram/sources/channels"), ScriptedResponse::json(204, ""));
  startLibrary();
  auto& sheet = openSheet();
  sheet.saveButton().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return closed_ == 1; }));
  const auto puts = requestsTo("PUT", "/telegram/sources/channels");
  ASSERT_EQ(puts.size(), 1u);
  // The group has no row in the sheet, yet its id -7 is sent with the channels; a body built from
  // the rows alone would lose it.
  EXPECT_NE(puts[0].body.find("[-7,26,27,28,29,30]"), std::string::npos) << puts[0].body;
}

TEST_F(ChannelSheetWidgetTest, AFailedLoadShowsTheErrorBlockAndItsRetry) {
  serveSelection();
  // The good first answer is used up before the 500, which the sheet's load must meet to fail; the
  // retry then gets an empty list of folders.
  server_.onSequence("GET", api("/telegram/source-groups"),
                     {ScriptedResponse::json(200, R"({"items":[]})"), ScriptedResponse::json(500, ""),
                      ScriptedResponse::json(200, R"({"items":[]})")});
  startLibrary();
  auto& sheet = openSheet();
  ASSERT_TRUE(sheet.loadFailure());
  auto* block = dynamic_cast<library::ChatsErrorState*>(corvanta::test::findByName(sheet, "channel-selection-error"));
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(sheet.saveButton().get_sensitive());
  ASSERT_NE(block->block()->actionButton(), nullptr);
  // The flag has to be taken while the block is alive, since the retry takes the block away and
  // the pointer may not be used afterwards.
  const auto blockFreed = corvanta::test::finalizedFlag(*block);
  block->block()->actionButton()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return sheet.choice().has_value(); }));
  corvanta::test::settle();
  EXPECT_EQ(corvanta::test::findByName(sheet, "channel-selection-error"), nullptr);
  // The block leaves the sheet first and may be freed a little later, so the flag is waited for.
  EXPECT_TRUE(corvanta::test::runUntil([&] { return *blockFreed; }));
  EXPECT_TRUE(sheet.saveButton().get_sensitive());
  // No folder now: nothing is locked.
  EXPECT_TRUE(sheet.list().rowAt(*rowOf(sheet, 3)).enabled);

  sheet.searchField().set_text("   ");
  EXPECT_EQ(sheet.list().shown().size(), 31u);
  sheet.searchField().set_text("no such channel");
  EXPECT_TRUE(sheet.list().shown().empty());
  EXPECT_NE(corvanta::test::findLabel(sheet, pickingTexts().searchNoResults()), nullptr);
}

// A block the slot replaces is freed; the kept body lives on out of the slot and shows again.
TEST(BodySlotTest, ReplacedBlocksGoAndTheKeptBodyStays) {
  BodySlot slot;
  auto* kept = Gtk::make_managed<Gtk::Label>("kept");
  // Without keep(), this label would be a body like the other two and would go when it is
  // replaced.
  slot.keep(*kept);
  auto* loading = Gtk::make_managed<Gtk::Label>("loading");
  auto* failed = Gtk::make_managed<Gtk::Label>("failed");
  const auto keptFreed = corvanta::test::finalizedFlag(*kept);
  const auto loadingFreed = corvanta::test::finalizedFlag(*loading);
  const auto failedFreed = corvanta::test::finalizedFlag(*failed);
  slot.showBody(loading);
  slot.showBody(kept);
  slot.showBody(failed);
  // Only `loading` can be gone by now: `failed` is still in the slot. `kept` is out of the slot
  // with no parent, which is the state in which it must survive.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return *loadingFreed; }));
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(*keptFreed);
  slot.showBody(kept);
  EXPECT_EQ(kept->get_parent(), &slot);
  EXPECT_TRUE(corvanta::test::runUntil([&] { return *failedFreed; }));
  EXPECT_FALSE(*keptFreed);
}

TEST_F(ChannelSheetWidgetTest, NeitherATapOutsideNorADragClosesTheSheet) {
  serveSelection();
  startLibrary();
  auto* page = Gtk::make_managed<Gtk::Box>();
  showPage(page);
  auto route = showChannelSelectionSheet(*page, *container_, kUser);
  ASSERT_NE(route, nullptr);
  ChannelSelectionSheet* sheet = nullptr;
  // The sheet is looked up anew on each pass, because it may not be in the host yet on the first
  // ones, and it counts as ready only when its channels are loaded.
  ASSERT_TRUE(corvanta::test::runUntil([&] {
    sheet = dynamic_cast<ChannelSelectionSheet*>(corvanta::test::findByName(*host_, "channel-selection-sheet"));
    return sheet && sheet->choice().has_value();
  }));
  corvanta::test::settle();
  // The point lies near the host's top corner, above the sheet, which is at most 680 high in a
  // window of 800.
  corvanta::test::clickAt(*host_, 10, 10);
  corvanta::test::dragOn(*sheet, 50, 10, 500);
  corvanta::test::settle();
  EXPECT_TRUE(route->isOpen());
  EXPECT_LE(sheet->get_allocated_height(), 800 * 85 / 100);
  // The close button does close the route, so the checks above were not passed by a sheet that
  // cannot close at all.
  sheet->closeButton().clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !route->isOpen(); }));
}

}  // namespace
}  // namespace corvanta::home
