/*
 * Shows the folder editor dialog in a window and checks its chat limit, search, name rule, failed
 * load and saved result. Each load the dialog asks for becomes a pending entry in `answers`, so a
 * test decides when it ends and whether it succeeds. `open` has to run first; `answer` then
 * settles the newest load and lets the main loop deliver it. Closing the dialog, by saving or not,
 * comes back through one callback that fills `closed` and `result`. The gallery case at the end
 * needs no fixture and settles its load at once.
 */
#include "features/library/presentation/folder_editor_dialog.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <stdexcept>

#include "app/widgets/overlay_host.h"
#include "core/async/shared_result.h"
#include "core/widgets/virtual_list.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/library/presentation/library_gallery_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/gallery.h"

namespace corvanta::library {
namespace {

namespace ts = telegram_sources;
using EditorAnswer = async::SharedResult<std::vector<ts::TelegramChat>>;

ts::TelegramChat editorChat(std::int64_t id, std::string title) {
  return ts::TelegramChat({.id = id, .title = std::move(title)});
}

class FolderEditorDialogTest : public ::testing::Test {
 protected:
  // The callbacks given to the dialog write into this fixture, so the window goes while the
  // members are still alive, and the drained loop finishes what its removal queued.
  ~FolderEditorDialogTest() override {
    window_.reset();
    corvanta::test::drainMainLoop();
  }

  // The order of `chatIds` matters, because the saved result keeps it. `fallback` is what the
  // dialog lists when a load succeeds with no chats.
  FolderEditorDialog& open(std::vector<std::int64_t> chatIds, std::string name = "Mine",
                           std::vector<ts::TelegramChat> fallback = {}) {
    host_ = Gtk::make_managed<widgets::OverlayHost>();
    auto* page = Gtk::make_managed<Gtk::Box>();
    host_->add(*page);
    window_ = corvanta::test::showInWindow(*host_, 700, 900);
    ts::TelegramSourceGroup group({.id = "g1", .name = std::move(name), .chatIds = std::move(chatIds)});
    route_ = FolderEditorDialog::show(
        *page, group, std::move(fallback),
        [this] {
          // A retry adds a new entry and keeps the old one, so `answers.size()` counts the loads
          // and `answers.back()` is the one still waiting.
          answers.push_back(std::make_shared<EditorAnswer>());
          return EditorAnswer::wait(answers.back());
        },
        [this](std::optional<FolderEditResult> result) {
          // Counted apart from the result, because a close without saving leaves `result` empty
          // and would otherwise look like no close at all.
          ++closed;
          this->result = std::move(result);
        });
    corvanta::test::settle();
    auto* dialog = dynamic_cast<FolderEditorDialog*>(corvanta::test::findByName(*host_, "folder-editor-dialog"));
    EXPECT_NE(dialog, nullptr);
    return *dialog;
  }
  // Needs a load that has been asked for and not yet settled, since it takes the last entry of
  // `answers`.
  void answer(std::vector<ts::TelegramChat> chats) {
    async::Outcome<std::vector<ts::TelegramChat>> outcome;
    outcome.value = std::move(chats);
    answers.back()->settle(std::move(outcome));
    corvanta::test::settle();
  }
  static std::vector<std::int64_t> shownIds(const FolderEditorDialog& dialog) {
    std::vector<std::int64_t> ids;
    for (const auto& chat : dialog.shownChats()) ids.push_back(chat.id());
    return ids;
  }

  std::unique_ptr<l10n::AppLocalizations> texts_ = l10n::lookupAppLocalizations("en");
  widgets::OverlayHost* host_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  std::shared_ptr<widgets::ModalRoute> route_;
  // One entry for each load asked for, oldest first.
  std::vector<std::shared_ptr<EditorAnswer>> answers;
  int closed = 0;
  std::optional<FolderEditResult> result;
};

TEST_F(FolderEditorDialogTest, TheLimitTurnsTheCountRedAndRefusesTheTwentyFirst) {
  std::vector<std::int64_t> initial;
  std::vector<ts::TelegramChat> chats;
  // Adding 100 gives "Chat 101" to "Chat 122", so alphabetical order equals id order. With plain
  // numbers "Chat 10" would sort before "Chat 2".
  for (int i = 1; i <= 22; ++i) chats.push_back(editorChat(i, "Chat " + std::to_string(100 + i)));
  for (int i = 1; i <= 19; ++i) initial.push_back(i);
  auto& dialog = open(initial);
  // The load is still pending here, yet the name field already has the focus.
  EXPECT_EQ(dialog.listState(), "loading");
  EXPECT_TRUE(dialog.nameField().is_focus());
  answer(chats);
  EXPECT_EQ(dialog.countLine().get_text(), texts_->folderChatCountOfLimit(19, 20));
  EXPECT_TRUE(dialog.countLine().get_style_context()->has_class("fg-textSecondary"));
  // The twentieth chat reaches the limit of 20: the count turns red, but there is no notice,
  // because nothing has been refused.
  dialog.toggle(20);
  EXPECT_TRUE(dialog.countLine().get_style_context()->has_class("fg-error"));
  EXPECT_FALSE(dialog.limitNotice().has_value());
  // The twenty-first is refused. The notice appears and the selection stays at 20.
  dialog.toggle(21);
  EXPECT_EQ(dialog.limitNotice(), std::optional<std::string>(texts_->folderChatLimit(20)));
  EXPECT_EQ(dialog.selection().ids().size(), 20u);
  // Unticking brings the count to 19 and clears the notice, which makes room for 21 on the next
  // toggle.
  dialog.toggle(3);
  EXPECT_FALSE(dialog.limitNotice().has_value());
  dialog.toggle(21);
  // Selected first, each part alphabetical; the result keeps the old order, then the ticked ones.
  EXPECT_EQ(shownIds(dialog).front(), 1);
  // Ticked are 1 to 20 without 3, which fill indexes 0 to 18, then 21 at index 19. The unticked
  // part starts at index 20 with chat 3.
  EXPECT_EQ(shownIds(dialog)[19], 21);
  EXPECT_EQ(shownIds(dialog)[20], 3);
  dialog.saveButton().clicked();
  corvanta::test::settle();
  ASSERT_TRUE(result.has_value());
  // 18 ids remain of the first 19, and 20 and 21 follow in the order they were ticked, which makes
  // 20.
  std::vector<std::int64_t> expected;
  for (int i = 1; i <= 19; ++i)
    if (i != 3) expected.push_back(i);
  expected.push_back(20);
  expected.push_back(21);
  EXPECT_EQ(result->chatIds, expected);
  EXPECT_EQ(result->name, "Mine");
}

TEST_F(FolderEditorDialogTest, SearchHidesChatsButKeepsTheirSelection) {
  auto& dialog = open({2});
  answer({editorChat(1, "Rock"), editorChat(2, "Jazz"), editorChat(3, "Jazz Club")});
  // The query is trimmed and case is ignored, so it matches "Jazz Club". Chat 2 is hidden although
  // it is ticked.
  dialog.setQuery("  CLUB ");
  EXPECT_EQ(shownIds(dialog), (std::vector<std::int64_t>{3}));
  dialog.toggle(3);
  // This query stays in place while saving, so both saved chats are off screen at that moment.
  dialog.setQuery("nothing");
  EXPECT_EQ(dialog.listState(), "empty");
  // The outer spaces are dropped from the saved name.
  dialog.nameField().set_text("  Evening  ");
  dialog.saveButton().clicked();
  corvanta::test::settle();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->chatIds, (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(result->name, "Evening");
}

TEST_F(FolderEditorDialogTest, ABlankNameCannotBeSavedAndAFailedLoadOffersARetry) {
  auto& dialog = open({5}, "Mine", {editorChat(5, "Fallback")});
  // Spaces alone count as no name, and the save button follows the text at once, without a turn of
  // the main loop.
  dialog.nameField().set_text("   ");
  EXPECT_FALSE(dialog.saveButton().get_sensitive());
  dialog.nameField().set_text("x");
  EXPECT_TRUE(dialog.saveButton().get_sensitive());
  answers.back()->fail(std::make_exception_ptr(std::runtime_error("down")));
  corvanta::test::settle();
  EXPECT_EQ(dialog.listState(), "failed");
  ASSERT_NE(dialog.retryButton(), nullptr);
  dialog.retryButton()->clicked();
  // The click starts the second load directly, so `answers.back()` is now the retry and the
  // `answer` below settles that one.
  EXPECT_EQ(answers.size(), 2u);
  // An empty answer falls back to the given chats.
  answer({});
  EXPECT_EQ(shownIds(dialog), (std::vector<std::int64_t>{5}));
  // Closing without saving calls back once, with no result.
  dialog.closeButton().clicked();
  corvanta::test::settle();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(result.has_value());
}

// The editor with a full shelf and its limit notice, in English and Persian, light and dark; with
// CORVANTA_GALLERY_DIR set the pictures are saved there for a person to look at.
GALLERY(FolderEditorDialogGallery, FullShelfWithTheLimitNotice) {
  std::vector<ts::TelegramChat> chats;
  std::vector<std::int64_t> full;
  for (int i = 1; i <= 24; ++i) {
    // Odd numbers get a Latin title and even ones a Persian title, so both scripts show in each
    // picture. The first 20 are ticked, which fills the limit.
    chats.push_back(editorChat(i, i % 2 ? "Jazz Club " + std::to_string(i) : "موسیقی " +
                                                                                  std::to_string(i)));
    if (i <= 20) full.push_back(i);
  }
  for (const char* language : {"en", "fa"}) {
    for (widgets::ThemeMode mode : {widgets::ThemeMode::light, widgets::ThemeMode::dark}) {
      gallery::LibraryGalleryRoot root(language, mode, [] { return Gtk::make_managed<Gtk::Box>(); }, corvanta::test::kDesktopWidth, corvanta::test::kDesktopHeight);
      ts::TelegramSourceGroup group({.id = "g1", .name = "Evening", .chatIds = full});
      // The load answers nothing, so the editor lists the given chats.
      auto route = FolderEditorDialog::show(
          root.home(), group, chats,
          [] {
            auto answer = std::make_shared<EditorAnswer>();
            // Settled before it is handed out, with an empty list and no error, so it counts as a
            // success.
            answer->settle(async::Outcome<std::vector<ts::TelegramChat>>{std::vector<ts::TelegramChat>{}, nullptr});
            return EditorAnswer::wait(answer);
          },
          nullptr);
      auto* dialog = dynamic_cast<FolderEditorDialog*>(corvanta::test::findByName(root.root(), "folder-editor-dialog"));
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(corvanta::test::runUntil([&] { return dialog->listState() == "chats"; }));
      // Chat 22 is not among the 20 ticked ones, so this toggle is refused and brings up the
      // notice.
      dialog->toggle(22);
      EXPECT_TRUE(dialog->limitNotice().has_value());
      EXPECT_TRUE(root.capture("folder-editor"));
      route->close();
    }
  }
}

}  // namespace
}  // namespace corvanta::library
