/*
 * Drives a SyncStatusBanner in a real GTK window through setInputs and button clicks, and checks
 * which of its retry, support and sign-in buttons exist after each step. The first test takes one
 * banner through a refused retry, a finished one, an expired session and a fine scan, so each step
 * builds on the state left by the one before. The second rebuilds the banner while it is out of
 * its window and watches the old GdkWindow. A retry is a coroutine, so its outcome is awaited by
 * running the main loop.
 */
#include "features/library/presentation/sync_status_banner.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <stdexcept>

#include "core/async/task_scope.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/main_loop.h"

namespace corvanta::library {
namespace {

using telegram_sources::LibrarySyncSummary;
using telegram_sources::SyncError;
using telegram_sources::SyncStatus;

// Counts the call before it may throw, so a refused retry counts too. The flag is copied when the
// task is made: changing the test's variable affects later clicks only.
async::Task<void> bannerRetryOutcome(int* calls, bool fail) {
  ++*calls;
  if (fail) throw std::runtime_error("scan refused");
  co_return;
}

LibrarySyncSummary failedTelegramScan() {
  return LibrarySyncSummary({.status = SyncStatus::failed, .dominantError = SyncError::telegramError, .isRetryable = true});
}

TEST(SyncStatusBannerWidget, SupportLinkFollowsAFinishedRetryOnly) {
  int calls = 0;
  bool fail = true;
  int signIns = 0;
  auto* banner = Gtk::make_managed<SyncStatusBanner>([&] { return bannerRetryOutcome(&calls, fail); },
                                                     [&] { ++signIns; });
  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  frame->pack_start(*banner, true, true);
  auto window = corvanta::test::showInWindow(*frame, 500, 200);
  std::vector<std::exception_ptr> reported;
  // Nobody awaits the task of a click, so its exception arrives at this handler. The handler
  // writes to a local vector, which is why the last line puts the previous one back.
  auto previousHandler = async::setUnhandledErrorHandler([&](std::exception_ptr e) { reported.push_back(e); });
  banner->setInputs(failedTelegramScan(), false, std::nullopt);
  ASSERT_NE(banner->retryButton(), nullptr);
  EXPECT_EQ(banner->supportButton(), nullptr);
  EXPECT_TRUE(banner->get_reveal_child());

  // A failing retry is passed on and leaves the flag.
  banner->retryButton()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return !reported.empty(); }));
  EXPECT_FALSE(banner->retried());
  EXPECT_EQ(banner->supportButton(), nullptr);

  // The retry lambda reads this variable by reference at each click, so the same banner now gets a
  // retry that finishes.
  fail = false;
  banner->retryButton()->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([&] { return banner->retried(); }));
  EXPECT_EQ(calls, 2);
  // These are the inputs from the start, when there was no support button; what differs now is
  // retried().
  banner->setInputs(failedTelegramScan(), false, std::nullopt);
  ASSERT_NE(banner->supportButton(), nullptr);
  auto texts = l10n::lookupAppLocalizations("en");
  EXPECT_EQ(banner->supportButton()->get_label(), texts->supportRouteProblem());

  // The sign-in action replaces the retry for an expired session.
  banner->setInputs(LibrarySyncSummary({.status = SyncStatus::failed, .dominantError = SyncError::authExpired}), false,
                    std::nullopt);
  EXPECT_EQ(banner->retryButton(), nullptr);
  ASSERT_NE(banner->signInButton(), nullptr);
  banner->signInButton()->clicked();
  EXPECT_EQ(signIns, 1);

  // A fine scan takes no space.
  banner->setInputs(LibrarySyncSummary({.status = SyncStatus::ok}), false, std::nullopt);
  EXPECT_FALSE(banner->get_reveal_child());
  EXPECT_EQ(banner->block(), nullptr);
  async::setUnhandledErrorHandler(previousHandler);
}

// The chats page leaves the window and comes back, and the banner is rebuilt meanwhile: the new
// block must not hang from a drawing surface that went with the window.
TEST(SyncStatusBannerWidget, ABlockMadeOutOfTheWindowHangsFromNothingFreed) {
  int calls = 0;
  auto* banner = Gtk::make_managed<SyncStatusBanner>([&] { return bannerRetryOutcome(&calls, false); }, [] {});
  // Lives on the stack and is not managed, so it outlives its removal from the window and can be
  // added again.
  Gtk::Box frame(Gtk::ORIENTATION_VERTICAL, 0);
  frame.pack_start(*banner, true, true);
  auto window = corvanta::test::showInWindow(frame, 500, 200);
  banner->setInputs(failedTelegramScan(), false, std::nullopt);
  corvanta::test::settle();
  ASSERT_NE(banner->block(), nullptr);
  GdkWindow* surface = gtk_widget_get_parent_window(banner->block()->gobj());
  ASSERT_NE(surface, nullptr);
  // A second pointer to the same object: GObject sets this one to null when the surface is
  // finalized, while the other keeps the address for the comparison below.
  GdkWindow* watched = surface;
  g_object_add_weak_pointer(G_OBJECT(watched), reinterpret_cast<gpointer*>(&watched));

  window->remove();
  banner->setInputs(LibrarySyncSummary({.status = SyncStatus::failed, .dominantError = SyncError::authExpired}), false,
                    std::nullopt);
  ASSERT_NE(banner->block(), nullptr);
  // Compares addresses only. A block that hangs from another surface, or from none, passes without
  // a further check.
  if (gtk_widget_get_parent_window(banner->block()->gobj()) == surface) {
    EXPECT_NE(watched, nullptr) << "the block's parent surface was freed";
  }
  // GObject would otherwise write to this local after the test has returned.
  if (watched) g_object_remove_weak_pointer(G_OBJECT(watched), reinterpret_cast<gpointer*>(&watched));

  window->add(frame);
  corvanta::test::settle();
  EXPECT_TRUE(banner->block()->get_mapped());
}

}  // namespace
}  // namespace corvanta::library
