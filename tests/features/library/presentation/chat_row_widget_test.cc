/*
 * Tests a recyclable chat row and the actions that its menu leads to. The row tests bind one
 * widget to chat after chat and check that texts, badge, layout and colour follow the latest
 * binding with nothing left over from earlier ones. Layout, fades and asynchronous actions finish
 * in the main loop, so tests settle it or wait for a condition before they look. The action tests
 * build a screen inside a navigator, replace the shell's callbacks with a recorder, and check
 * which call a choice leads to or which message a refusal shows.
 */
#include "features/library/presentation/chat_row.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <stdexcept>
#include <vector>

#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "core/state/provider.h"
#include "features/library/domain/library_state.h"
#include "features/library/presentation/chat_row_actions.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/accessible_reading.h"
#include "tests/support/main_loop.h"

namespace corvanta::library {
namespace {

using telegram_sources::SourceSyncState;
using telegram_sources::SyncError;
using telegram_sources::SyncStatus;
using telegram_sources::TelegramChatKind;
using telegram_sources::TelegramChatSummary;
using telegram_sources::TelegramSourceGroup;

// Leaves play and actions unset, so a row bound with these inputs has neither button unless a test
// adds the callbacks.
ChatRowInputs chatRowInputsFor(TelegramChatSummary::Fields fields, bool own = false) {
  ChatRowInputs inputs{TelegramChatSummary(std::move(fields)), "u1", own};
  inputs.open = [] {};
  return inputs;
}

// Width and text scale each decide alone: 279 is compact at the normal scale and 280 is not. At
// 800 the width is ample, but text of size 16 at scale 1.51 comes to 24.16, just over the limit of
// 24.
TEST(ChatRowWidget, CompactUnder280OrAtALargeTextScale) {
  EXPECT_TRUE(ChatRow::isCompactFor(279, 1.0));
  EXPECT_FALSE(ChatRow::isCompactFor(280, 1.0));
  EXPECT_FALSE(ChatRow::isCompactFor(800, 1.5));  // 16 becomes exactly 24
  EXPECT_TRUE(ChatRow::isCompactFor(800, 1.51));
}

TEST(ChatRowWidget, ButtonsMoveUnderTheTextWhenNarrow) {
  state::ProviderContainer container;
  auto* row = Gtk::make_managed<ChatRow>(container);
  auto inputs = chatRowInputsFor({.id = 9, .title = "Jazz", .kind = TelegramChatKind::channel, .mediaCount = 2});
  int played = 0, asked = 0;
  inputs.play = [&] { ++played; };
  inputs.actions = [&] { ++asked; };
  row->bind(inputs);
  auto* frame = Gtk::make_managed<Gtk::Box>();
  frame->pack_start(*row, true, true);
  // Local variables are destroyed in reverse order, so the window, declared last, takes the row
  // down before the container and the counters that the row's callbacks write to.
  auto window = corvanta::test::showInWindow(*frame, 600, 200);
  corvanta::test::settle();
  ASSERT_NE(row->playButton(), nullptr);
  EXPECT_FALSE(row->compact());
  auto texts = l10n::lookupAppLocalizations("en");
  EXPECT_EQ(row->playButton()->get_tooltip_text(), texts->playPlayback());
  EXPECT_EQ(row->actionsButton()->get_tooltip_text(), texts->chatShelves());
  row->playButton()->clicked();
  row->actionsButton()->clicked();
  EXPECT_EQ(played, 1);
  EXPECT_EQ(asked, 1);
  // Below the text, after the width shrinks under 280.
  window->resize(240, 300);
  // A resize is only a request. The row turns compact once the main loop has given it the new
  // width, hence the wait.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return row->compact(); }));
  ASSERT_NE(row->playButton(), nullptr);
  EXPECT_NE(row->playButton()->get_parent(), row->textBlock()->get_parent()->get_parent());
  // Without a play or actions action a compact row has no button line.
  row->bind(chatRowInputsFor({.id = 9, .title = "Jazz"}));
  EXPECT_EQ(row->playButton(), nullptr);
  EXPECT_EQ(row->actionsButton(), nullptr);
}

TEST(ChatRowWidget, OwnChatAndFailedScanLookTheirPart) {
  state::ProviderContainer container;
  auto* row = Gtk::make_managed<ChatRow>(container);
  auto* frame = Gtk::make_managed<Gtk::Box>();
  frame->pack_start(*row, true, true);
  auto window = corvanta::test::showInWindow(*frame, 500, 200);
  auto texts = l10n::lookupAppLocalizations("en");
  row->bind(chatRowInputsFor({.id = 1, .title = "Saved", .kind = TelegramChatKind::private_, .mediaCount = 4}, true));
  // Kept in a variable because the row stops reporting the badge after the next binding, while the
  // widget itself stays in the row and is looked at again.
  Gtk::Widget* badge = row->ownChatBadge();
  ASSERT_NE(badge, nullptr);
  corvanta::test::settle();
  EXPECT_TRUE(badge->get_is_drawable());
  EXPECT_EQ(row->factsText(), texts->mediaItemCount(4));
  row->bind(chatRowInputsFor(
      {.id = 2,
       .title = "  ",
       .sync = SourceSyncState({.status = SyncStatus::failed, .lastError = SyncError::telegramError})}));
  EXPECT_EQ(row->ownChatBadge(), nullptr);
  // The recycled row shows the avatar alone, whatever its ancestors show.
  frame->show_all();
  corvanta::test::settle();
  EXPECT_FALSE(badge->get_is_drawable());
  EXPECT_EQ(row->titleText(), "\u200E" + texts->unnamedChat());
  EXPECT_TRUE(row->scanFailed());
  EXPECT_EQ(row->scanText(), texts->syncErrorTelegram());
  // A right-to-left title keeps its own paragraph direction.
  row->bind(chatRowInputsFor({.id = 3, .title = "موسیقی سنتی"}));
  EXPECT_EQ(row->titleText(), std::string("\u200F") + "موسیقی سنتی");
  // The binding before had a failed scan and this one has none, so neither its text nor its error
  // state may remain.
  EXPECT_EQ(row->scanText(), std::nullopt);
  EXPECT_FALSE(row->scanFailed());
}

// The row's button reads the lines under the title as they show: the facts, then the last scan's
// time or its error.
TEST(ChatRowWidget, TheRowReadsTheLinesUnderItsTitle) {
  state::ProviderContainer container;
  auto* row = Gtk::make_managed<ChatRow>(container);
  auto* frame = Gtk::make_managed<Gtk::Box>();
  frame->pack_start(*row, true, true);
  auto window = corvanta::test::showInWindow(*frame, 500, 200);
  auto texts = l10n::lookupAppLocalizations("en");
  // Wraps the text in the Unicode characters for first strong isolate and pop directional isolate,
  // so that text of one direction does not reorder what stands around it.
  const auto isolated = [](const std::string& text) { return "\u2068" + text + "\u2069"; };
  // withScan says whether a scan text must follow the facts. A chat without a scan has to read as
  // its facts alone, with no trailing separator.
  struct Case {
    const char* name;
    TelegramChatSummary::Fields chat;
    bool withScan;
  };
  for (const Case& c :
       {Case{"facts only", {.id = 1, .title = "Jazz", .mediaCount = 3}, false},
        Case{"a failed scan",
             {.id = 2, .title = "Radio", .sync = SourceSyncState({.status = SyncStatus::failed,
                                                                   .lastError = SyncError::telegramError})},
             true},
        Case{"not scanned yet", {.id = 3, .title = "Club"}, false}}) {
    SCOPED_TRACE(c.name);
    row->bind(chatRowInputsFor(c.chat));
    corvanta::test::settle();
    ASSERT_FALSE(row->factsText().empty());
    // For the first case this gives push button 'Jazz' and then the isolated facts; the failed
    // scan adds a middle dot and its isolated error text.
    std::string expected = "push button '" + std::string(c.chat.title) + "' " + isolated(row->factsText());
    if (c.withScan) {
      ASSERT_TRUE(row->scanText().has_value());
      expected += " \u00b7 " + isolated(*row->scanText());
    }
    EXPECT_EQ(corvanta::test::readingOf(*row->surface()), expected);
  }
}

// One row lives through all the steps and is compared each time with a new row bound to the same
// chat, so a text or a measurement kept from an earlier chat or width shows up as a difference.
TEST(ChatRowWidget, ARowBoundAgainToAChatItShowedBeforeShowsThatChatAsAFreshRowDoes) {
  state::ProviderContainer container;
  auto* row = Gtk::make_managed<ChatRow>(container);
  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  frame->pack_start(*row, false, false);
  auto window = corvanta::test::showInWindow(*frame, 360, 400);
  // Titles of one and of two lines, two chats of one title, more chats than a row keeps texts for,
  // and back.
  const std::vector<TelegramChatSummary::Fields> chats = {
      {.id = 1, .title = "Jazz", .mediaCount = 3},
      {.id = 2, .title = "A title long enough to wrap onto a second line of the row", .mediaCount = 40},
      {.id = 3, .title = "Radio", .mediaCount = 1},
      {.id = 4, .title = "موسیقی سنتی", .mediaCount = 7},
      {.id = 5, .title = "Club", .mediaCount = 9},
      {.id = 6, .title = "Jazz", .mediaCount = 2}};
  // The window narrows and widens on the way: a row measured at another width lays out again.
  const std::vector<std::pair<std::size_t, int>> steps = {{0, 360}, {1, 360}, {0, 360}, {1, 360}, {2, 360},
                                                          {3, 360}, {4, 300}, {5, 300}, {1, 300}, {0, 420},
                                                          {5, 420}, {3, 420}, {2, 420}};
  for (const auto& [step, width] : steps) {
    if (window->get_width() != width) {
      window->resize(width, 400);
      // Binding before the new width has reached the row would compare it at the old one.
      ASSERT_TRUE(corvanta::test::runUntil([&] { return row->get_allocated_width() == width; }));
    }
    row->bind(chatRowInputsFor(chats[step]));
    auto* fresh = Gtk::make_managed<ChatRow>(container);
    fresh->bind(chatRowInputsFor(chats[step]));
    frame->pack_start(*fresh, false, false);
    // The frame is already on screen, and a child added later stays hidden until it is shown
    // itself.
    fresh->show();
    corvanta::test::settle();
    EXPECT_EQ(row->titleText(), fresh->titleText()) << step;
    EXPECT_EQ(row->factsText(), fresh->factsText()) << step;
    EXPECT_EQ(row->textBlock()->get_allocated_height(), fresh->textBlock()->get_allocated_height()) << step;
    int rowX = 0, rowY = 0, freshX = 0, freshY = 0;
    // Both offsets are taken within their own row, so they can be compared although the two rows
    // stand one below the other.
    row->textBlock()->translate_coordinates(*row, 0, 0, rowX, rowY);
    fresh->textBlock()->translate_coordinates(*fresh, 0, 0, freshX, freshY);
    EXPECT_EQ(rowY, freshY) << step;
    // Taken out again so that the next step compares with a row that has never shown another chat.
    frame->remove(*fresh);
  }
}

TEST(ChatRowWidget, TheOwnChatsSurfaceFadesOnlyForTheChatItShows) {
  state::ProviderContainer container;
  auto* row = Gtk::make_managed<ChatRow>(container);
  auto* frame = Gtk::make_managed<Gtk::Box>();
  frame->pack_start(*row, true, true);
  auto window = corvanta::test::showInWindow(*frame, 500, 200);
  auto settings = Gtk::Settings::get_default();
  // These settings belong to the whole process, so the value is kept here and put back at the end
  // for the tests that follow.
  const bool animations = settings->property_gtk_enable_animations().get_value();
  settings->property_gtk_enable_animations() = true;

  // A recycled row that gets another chat shows its colour at once.
  row->bind(chatRowInputsFor({.id = 1, .title = "Saved"}, true));
  EXPECT_DOUBLE_EQ(row->surfaceLevel(), 1.0);
  row->bind(chatRowInputsFor({.id = 2, .title = "Jazz"}));
  EXPECT_DOUBLE_EQ(row->surfaceLevel(), 0.0);
  EXPECT_FALSE(row->surfaceFading());

  // The same chat turning into the own chat fades in.
  row->bind(chatRowInputsFor({.id = 2, .title = "Jazz"}, true));
  // The chat id is still 2 and only the own flag has changed; that is what separates a fade from
  // the immediate change above.
  EXPECT_TRUE(row->surfaceFading());
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !row->surfaceFading(); }));
  EXPECT_DOUBLE_EQ(row->surfaceLevel(), 1.0);

  // Without animations it changes at once.
  settings->property_gtk_enable_animations() = false;
  // The same id loses the own flag, which would fade with animations on; with them off the level
  // is 0 straight after the binding.
  row->bind(chatRowInputsFor({.id = 2, .title = "Jazz"}));
  EXPECT_FALSE(row->surfaceFading());
  EXPECT_DOUBLE_EQ(row->surfaceLevel(), 0.0);
  settings->property_gtk_enable_animations() = animations;
}

// The shell's callbacks, recorded; a refusal can be set up.
struct FakeChatShelfShell {
  std::vector<std::string> calls;
  std::exception_ptr refusal;

  // The call is noted before the refusal is thrown, so a refused action is on record too.
  async::Task<void> record(std::string call) {
    calls.push_back(std::move(call));
    if (refusal) std::rethrow_exception(refusal);
    co_return;
  }
  // The callbacks hold a pointer to this object, so it has to outlive whoever receives them. They
  // produce lines such as "include 7 g1 in", "hide 7 yes" and "create Road trip 7".
  ChatShelfCallbacks callbacks() {
    return {[this](std::int64_t chat, std::string group, bool in) {
              return record("include " + std::to_string(chat) + " " + group + (in ? " in" : " out"));
            },
            [this](std::int64_t chat, bool hidden) {
              return record("hide " + std::to_string(chat) + (hidden ? " yes" : " no"));
            },
            [this](std::string name, std::int64_t chat) { return record("create " + name + " " + std::to_string(chat)); }};
  }
};

// The actions are given only the screen, while their sheets, dialog and messages are looked for
// under the navigator, so the screen is pushed and shown before they are built.
class ChatRowActionsTest : public ::testing::Test {
 protected:
  ChatRowActionsTest() {
    navigator = Gtk::make_managed<widgets::Navigator>();
    navigator->get_style_context()->add_class("corvanta-root");
    screen = Gtk::make_managed<Gtk::Box>();
    navigator->push(*screen, "chats");
    window = corvanta::test::showInWindow(*navigator, 600, 700);
    corvanta::test::settle();
    actions = std::make_unique<ChatRowActions>(*screen, container, shell.callbacks());
  }
  // Gives the first label text that is not empty in the current message, or an empty string while
  // there is none, so a test can wait for it to fill.
  std::string snackText() {
    Gtk::Widget* view = navigator->messenger().currentView();
    if (!view) return {};
    for (auto* w : corvanta::test::descendants(*view))
      if (auto* label = dynamic_cast<Gtk::Label*>(w); label && !label->get_text().empty()) return label->get_text();
    return {};
  }
  Gtk::Widget* dialog() { return corvanta::test::findByName(*navigator, "folder-name-dialog"); }

  state::ProviderContainer container;
  FakeChatShelfShell shell;
  widgets::Navigator* navigator = nullptr;
  Gtk::Box* screen = nullptr;
  std::unique_ptr<Gtk::Window> window;
  // Declared last and therefore destroyed first, while the screen, the shell and the container it
  // was built with still exist.
  std::unique_ptr<ChatRowActions> actions;
};

TEST_F(ChatRowActionsTest, SheetRowsCarryOutTheirAction) {
  auto texts = l10n::lookupAppLocalizations("en");
  // The folder does not contain chat 7, so the sheet offers to add the chat to it.
  LibraryState state({.chatSummaries = {TelegramChatSummary({.id = 7})},
                      .sourceGroups = {TelegramSourceGroup({.id = "g1", .name = "Evening"})}});
  actions->showChatActions(TelegramChatSummary({.id = 7}), state);
  corvanta::test::settle();
  auto* add = corvanta::test::findLabel(*navigator, texts->addChatToFolder("Evening"));
  ASSERT_NE(add, nullptr);
  // The search finds the label inside the row, and the click has to go to the button around it.
  static_cast<Gtk::Button*>(add->get_ancestor(GTK_TYPE_BUTTON))->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !shell.calls.empty(); }));
  EXPECT_EQ(shell.calls.back(), "include 7 g1 in");

  // Each choice is made on a newly opened sheet.
  actions->showChatActions(TelegramChatSummary({.id = 7}), state);
  corvanta::test::settle();
  static_cast<Gtk::Button*>(
      corvanta::test::findLabel(*navigator, texts->hideChatFromHome())->get_ancestor(GTK_TYPE_BUTTON))
      ->clicked();
  // Waiting for the second call matters, since the first one is still in the list and would
  // satisfy a plain check for not empty.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return shell.calls.size() == 2; }));
  EXPECT_EQ(shell.calls.back(), "hide 7 yes");
}

TEST_F(ChatRowActionsTest, NameDialogCreatesOnlyWithANonBlankName) {
  actions->carryOut(7, CreateFolderWithChat{});
  ASSERT_NE(dialog(), nullptr);
  // Closing the dialog must create nothing; the comparison of the whole call list further down
  // covers this as well as the blank name.
  static_cast<Gtk::Button*>(corvanta::test::findByName(*dialog(), "folder-name-close"))->clicked();
  corvanta::test::settle();
  EXPECT_EQ(dialog(), nullptr);

  actions->carryOut(7, CreateFolderWithChat{});
  static_cast<Gtk::Entry*>(corvanta::test::findByName(*dialog(), "folder-name-field"))->set_text("   ");
  static_cast<Gtk::Button*>(corvanta::test::findByName(*dialog(), "folder-name-save"))->clicked();
  corvanta::test::settle();

  actions->carryOut(7, CreateFolderWithChat{});
  auto* field = static_cast<Gtk::Entry*>(corvanta::test::findByName(*dialog(), "folder-name-field"));
  field->set_text("  Road trip ");
  // Activating the field, as Enter does, submits the name without the save button.
  field->activate();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !shell.calls.empty(); }));
  // Exactly one call proves that neither the closed dialog nor the name of three blanks reached
  // the shell. The spaces around Road trip are cut off, the one inside stays.
  EXPECT_EQ(shell.calls, std::vector<std::string>{"create Road trip 7"});
  // Without a chosen action nothing is carried out, so the count stays at one.
  actions->carryOut(7, std::nullopt);
  corvanta::test::settle();
  EXPECT_EQ(shell.calls.size(), 1u);
}

TEST_F(ChatRowActionsTest, RefusedActionShowsTheLibraryMessage) {
  // Set before the action starts, so the recorder throws this exception out of the call. The
  // action has to turn it into the message about the limit of 20 chats.
  shell.refusal = std::make_exception_ptr(FolderChatLimitException());
  actions->carryOut(7, ToggleSourceGroupChatMembership{"g1", true});
  auto texts = l10n::lookupAppLocalizations("en");
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !snackText().empty(); }));
  EXPECT_EQ(snackText(), texts->folderChatLimit(20));
}

}  // namespace
}  // namespace corvanta::library
