/*
 * Exercises the library's placeholder blocks, namely the loading skeleton, the error block and the
 * empty block, inside real GTK windows. A test builds a managed block, hands it to showFramed and
 * reads back names, margins, allocated sizes and labels from the widget tree. Those sizes come
 * from layout, so the block has to be in a shown window before they are read. What a click or a
 * resize leads to arrives in later turns of the main loop, which is why tests turn the loop before
 * they look at a counter or a margin.
 */
#include "features/library/presentation/library_states.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/widget_life.h"
#include "core/network/network_errors.h"
#include "features/library/presentation/library_view_helpers.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/main_loop.h"

namespace corvanta::library {
namespace {

// Names are not unique here (the skeleton rows share one), so this returns every match, in the
// order descendants gives them. The pointers are borrowed and last no longer than the tree under
// root.
std::vector<Gtk::Widget*> namedAll(Gtk::Widget& root, const std::string& name) {
  std::vector<Gtk::Widget*> out;
  for (auto* w : corvanta::test::descendants(root))
    if (w->get_name() == name) out.push_back(w);
  return out;
}

// The blocks keep margins of their own: a frame that fills the window holds them.
std::unique_ptr<Gtk::Window> showFramed(Gtk::Widget& block, int width, int height) {
  // The frame is managed, so it goes with the window that takes it. Packing the block to expand
  // lets its width follow the window's, which the margin tests depend on.
  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  frame->pack_start(block, Gtk::PACK_EXPAND_WIDGET);
  return corvanta::test::showInWindow(*frame, width, height);
}

TEST(LibraryStatesWidget, SkeletonRowsAndLeadingShapesFollowTheirArguments) {
  // Left to right whatever an earlier test left as the default.
  const Gtk::TextDirection before = Gtk::Widget::get_default_direction();
  // The default direction belongs to the whole process. The check on x positions below holds for
  // left-to-right rows, where a row's first child sits at its start edge.
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  struct Case {
    bool compact;
    SkeletonLeading leading;
    int rows;
    const char* leadingName;
  };
  // The compact flag sets the number of rows (4 or 7), and the leading shape varies independently
  // of it. A null leadingName stands for rows without a shape.
  for (const Case& c : {Case{true, SkeletonLeading::avatar, 4, "skeleton-avatar"},
                        Case{false, SkeletonLeading::artwork, 7, "skeleton-artwork"},
                        Case{true, SkeletonLeading::none, 4, nullptr}}) {
    auto* skeleton = Gtk::make_managed<ChatsLoadingState>(c.compact, c.leading);
    auto window = showFramed(*skeleton, 500, 900);
    const auto rows = namedAll(*skeleton, "skeleton-row");
    // An assert rather than an expect, since rows.front(), rows[0] and rows[1] are read below and
    // need the rows to exist.
    ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
    // Not compact: two header bars above the rows.
    EXPECT_EQ(static_cast<int>(skeleton->get_children().size()), c.rows + (c.compact ? 0 : 2));
    // The top margin follows the compact flag while the side margin follows the window width, so
    // the side margin is the same in all three cases.
    EXPECT_EQ(skeleton->get_margin_top(), c.compact ? 20 : 28);
    EXPECT_EQ(skeleton->get_margin_start(), 16);  // a window under 600 wide
    // The cast is unchecked: it relies on a skeleton row being a Gtk::Box.
    auto* first = static_cast<Gtk::Box*>(rows.front());
    if (c.leadingName) {
      EXPECT_EQ(first->get_children().front()->get_name(), c.leadingName);
      EXPECT_EQ(first->get_children().front()->get_allocated_width(), 44);
    } else {
      // Rows start directly with the text bars.
      EXPECT_EQ(first->get_children().size(), 1u);
      EXPECT_EQ(first->get_children().front()->get_allocation().get_x(), first->get_allocation().get_x());
    }
    // The text bars sit in the row's last child. Taking back() finds that column both with a
    // leading shape (two children) and without one (a single child).
    auto bars = [](Gtk::Widget* row) {
      auto* column = static_cast<Gtk::Box*>(static_cast<Gtk::Box*>(row)->get_children().back());
      std::vector<int> widths;
      for (auto* bar : column->get_children()) widths.push_back(bar->get_allocated_width());
      return widths;
    };
    // Neighbouring rows have bars of different widths, and the widths stay the same whatever the
    // leading shape or the compact flag.
    EXPECT_EQ(bars(rows[0]), (std::vector<int>{180, 112}));
    EXPECT_EQ(bars(rows[1]), (std::vector<int>{132, 156}));
    // No label was passed in, so the block announces the localized default; the next test passes
    // its own.
    EXPECT_EQ(skeleton->announcedLabel(), l10n::lookupAppLocalizations("en")->loadingChats());
  }
  // Put back so that tests run later in this process see the direction they started with.
  Gtk::Widget::set_default_direction(before);
}

// The margins are worked out again when the window changes size, not just once when the block is
// built: 180 at 1200 wide, then 16 at 500 wide.
TEST(LibraryStatesWidget, SkeletonMarginsFollowTheWindowAcrossBreakpoints) {
  auto* skeleton = Gtk::make_managed<ChatsLoadingState>(true, SkeletonLeading::avatar, std::string("Loading songs"));
  auto window = showFramed(*skeleton, 1200, 700);
  EXPECT_EQ(skeleton->announcedLabel(), "Loading songs");
  // Waits instead of reading at once, because the new allocation and the margin that follows from
  // it come from the main loop.
  ASSERT_TRUE(corvanta::test::runUntil([&] { return skeleton->get_margin_start() == 180; }));
  window->resize(500, 700);
  ASSERT_TRUE(corvanta::test::runUntil([&] { return skeleton->get_margin_start() == 16; }));
  EXPECT_EQ(skeleton->get_margin_end(), 16);
}

// With no title given, the exception picks both picture and title: a SocketException gives the
// illustration and chatsUnavailable, while a runtime_error gives the badge and couldNotLoad. The
// detail text is shown as passed.
TEST(LibraryStatesWidget, ErrorBlockShowsTheOfflineSceneOnlyForNetworkFailures) {
  auto english = l10n::lookupAppLocalizations("en");
  int retries = 0;
  auto* offline = Gtk::make_managed<ChatsErrorState>(
      "Check the connection", [&] { ++retries; }, std::nullopt,
      std::make_exception_ptr(network::SocketException("refused", "http://x")));
  auto window = showFramed(*offline, 500, 700);
  EXPECT_TRUE(offline->showsOfflineScene());
  EXPECT_NE(corvanta::test::findByName(*offline, "empty-state-illustration"), nullptr);
  EXPECT_NE(corvanta::test::findLabel(*offline, english->chatsUnavailable()), nullptr);
  EXPECT_NE(corvanta::test::findLabel(*offline, "Check the connection"), nullptr);
  auto* retry = offline->block()->actionButton();
  ASSERT_NE(retry, nullptr);
  // The retry handler is not expected to have run when clicked() returns, so the counter is
  // awaited.
  retry->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return retries == 1; }));

  auto* failed = Gtk::make_managed<ChatsErrorState>("Detail", [] {}, std::nullopt,
                                                    std::make_exception_ptr(std::runtime_error("bad")));
  auto second = showFramed(*failed, 500, 700);
  EXPECT_FALSE(failed->showsOfflineScene());
  EXPECT_EQ(corvanta::test::findByName(*failed, "empty-state-illustration"), nullptr);
  EXPECT_NE(corvanta::test::findByName(*failed, "empty-state-badge"), nullptr);
  EXPECT_NE(corvanta::test::findLabel(*failed, english->couldNotLoad()), nullptr);

  // A title passed in wins over the one the exception would pick, even for a network failure.
  auto* titled = Gtk::make_managed<ChatsErrorState>("Detail", [] {}, std::string("Own title"),
                                                    std::make_exception_ptr(network::SocketException("x", "y")));
  auto third = showFramed(*titled, 500, 700);
  EXPECT_NE(corvanta::test::findLabel(*titled, "Own title"), nullptr);
}

// The action a click asked for runs after the click, and not once the block has gone meanwhile:
// the screen that gave it may have dropped the block (it lives on for a turn) or be gone itself.
TEST(LibraryStatesWidget, AnActionAskedForRunsOnlyWhileItsBlockIsShown) {
  enum class Then { stays, discarded, destroyed };
  for (Then then : {Then::stays, Then::discarded, Then::destroyed}) {
    int runs = 0;
    auto* block = Gtk::make_managed<ChatsEmptyState>(ChatsEmptyState::Content{
        .icon = "folder-music-symbolic", .title = "Nothing here", .text = "Add a chat", .actionLabel = "Add",
        .action = [&runs] { ++runs; }});
    auto window = showFramed(*block, 500, 700);
    ASSERT_NE(block->actionButton(), nullptr);
    // clicked() emits the signal synchronously, so the zero checked next shows that the action was
    // put off and not run inside the handler.
    block->actionButton()->clicked();
    EXPECT_EQ(runs, 0) << "not inside the click";
    if (then == Then::discarded) widgets::discardChild(*static_cast<Gtk::Container*>(block->get_parent()), *block);
    // Dropping the window destroys the managed block with it, while the call the click asked for
    // is still pending.
    if (then == Then::destroyed) window.reset();
    // Gives a pending call its chance to run. Without this, a count of 0 in the two cases where
    // the block is gone would prove nothing.
    corvanta::test::drainMainLoop();
    EXPECT_EQ(runs, then == Then::stays ? 1 : 0) << static_cast<int>(then);
  }
}

// The content has an action but no actionLabel, and a button without a text is not built, so
// actionButton() is null and callers have to check for that.
TEST(LibraryStatesWidget, EmptyBlockOffersItsActionOnlyWithALabel) {
  auto* plain = Gtk::make_managed<ChatsEmptyState>(ChatsEmptyState::Content{
      .icon = "folder-music-symbolic", .title = "Nothing here", .text = "Add a chat", .action = [] {}});
  auto window = showFramed(*plain, 500, 700);
  EXPECT_EQ(plain->actionButton(), nullptr);
  EXPECT_NE(corvanta::test::findByName(*plain, "empty-state-badge"), nullptr);
  EXPECT_EQ(plain->get_name(), "chats-empty-state");
}

}  // namespace
}  // namespace corvanta::library
