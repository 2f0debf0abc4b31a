/*
 * Drives EarlyCrashCapture through the process-wide framework and platform error handlers. The
 * fixture puts recording handlers in place, a test installs the capture on top of them, reports
 * errors, and reads what was held through takeOver(). The order matters, because the capture
 * chains to the handlers it finds at install time. Since handlers and capture are shared by the
 * whole process, set-up and tear-down reset the capture and put the earlier handlers back.
 */
#include "core/diagnostics/early_crash_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/async/task_scope.h"
#include "tests/support/main_loop.h"

namespace corvanta::diagnostics {
namespace {

// An exception_ptr can't be inspected directly, so it is rethrown and caught. The pointer must not
// be null, and an exception not derived from std::exception would pass through to the caller.
std::string messageOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

// The message is taken by value so that the coroutine frame owns a copy; a reference could dangle
// once the caller's temporary is gone.
async::Task<void> failing(std::string message) {
  throw std::runtime_error(message);
  // Never reached, but its presence makes the function a coroutine, so the throw ends up in the
  // task instead of leaving the call itself.
  co_return;
}

class EarlyCrashCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EarlyCrashCapture::resetForTesting();
    // Handlers in place before the capture, as the toolkit and the runtime would have them.
    previousFramework_ = setFrameworkErrorHandler([this](const FrameworkError& e) { framework_.push_back(messageOf(e.error)); });
    previousPlatform_ = setPlatformErrorHandler([this](std::exception_ptr e) {
      platform_.push_back(messageOf(e));
      return platformAnswer_;
    });
  }
  void TearDown() override {
    // Both recording handlers hold a pointer to this fixture, so they have to leave the global
    // slots before it is destroyed. Restoring after the reset makes the earlier handlers the final
    // state.
    EarlyCrashCapture::resetForTesting();
    setFrameworkErrorHandler(previousFramework_);
    setPlatformErrorHandler(previousPlatform_);
  }

  std::vector<std::string> framework_;
  std::vector<std::string> platform_;
  // Read at the time of the call, so a test can change the answer between two errors.
  bool platformAnswer_ = true;
  FrameworkErrorHandler previousFramework_;
  PlatformErrorHandler previousPlatform_;
};

TEST_F(EarlyCrashCaptureTest, HoldsErrorsOfBothKindsAndChainsToTheHandlersInPlace) {
  EarlyCrashCapture::install();
  EarlyCrashCapture::install();  // a second install changes nothing
  reportFrameworkError({std::make_exception_ptr(std::runtime_error("layout")), std::string("#0 build")});
  async::TaskScope scope;
  async::spawn(scope, failing("detached"));
  // The detached error only surfaces while the main loop runs, unlike the framework error above,
  // so the test spins until it arrives.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !platform_.empty(); }));

  EXPECT_EQ(framework_, std::vector<std::string>{"layout"});
  EXPECT_EQ(platform_, std::vector<std::string>{"detached"});
  auto handOver = EarlyCrashCapture::takeOver();
  // Had the second install wrapped the first, both errors would be held twice.
  ASSERT_EQ(handOver.heldErrors.size(), 2u);  // each held once
  EXPECT_EQ(messageOf(handOver.heldErrors[0].error), "layout");
  EXPECT_EQ(handOver.heldErrors[0].stack, "#0 build");
  EXPECT_EQ(messageOf(handOver.heldErrors[1].error), "detached");
  // Detached work's errors carry the stack where they surfaced, in the crash reports' frame form.
  ASSERT_TRUE(handOver.heldErrors[1].stack);
  // rfind with position 0 can only match at the start, so this is a prefix test: 0 on a match,
  // npos otherwise.
  EXPECT_EQ(handOver.heldErrors[1].stack->rfind("#0 ", 0), 0u) << *handOver.heldErrors[1].stack;

  // The hand-over gives the handlers from before install, for the reporter to chain to.
  ASSERT_TRUE(handOver.frameworkHandler && handOver.platformHandler);
  handOver.frameworkHandler({std::make_exception_ptr(std::runtime_error("later")), std::nullopt});
  EXPECT_EQ(framework_.back(), "later");
  // Empty for two reasons: the first takeOver() drained the list, and "later" went straight to the
  // fixture's handler without passing the capture.
  EXPECT_TRUE(EarlyCrashCapture::takeOver().heldErrors.empty());
}

TEST_F(EarlyCrashCaptureTest, KeepsTheFirstTenErrorsInOrder) {
  EarlyCrashCapture::install();
  // Eleven errors against a limit of ten: "1" to "10" stay held and "11" is dropped, so the oldest
  // win, not the newest.
  for (int i = 1; i <= 11; ++i) reportFrameworkError({std::make_exception_ptr(std::runtime_error(std::to_string(i))), {}});
  auto held = EarlyCrashCapture::takeOver().heldErrors;
  ASSERT_EQ(held.size(), 10u);
  for (std::size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(messageOf(held[i].error), std::to_string(i + 1));
    if (i > 0) {
      // Less-or-equal, because two errors can fall on the same clock reading.
      EXPECT_LE(held[i - 1].capturedAt, held[i].capturedAt);
    }
  }
  EXPECT_EQ(framework_.size(), 11u);  // the handler in place still saw the eleventh
}

TEST_F(EarlyCrashCaptureTest, ThePlatformAnswerIsTheAnswerOfTheHandlerInPlace) {
  EarlyCrashCapture::install();
  for (bool answer : {true, false}) {
    platformAnswer_ = answer;
    // Goes through the handler now in the slot, which is the capture's. Trying both answers rules
    // out a fixed return value.
    EXPECT_EQ(currentPlatformErrorHandler()(std::make_exception_ptr(std::runtime_error("x"))), answer);
  }
  EXPECT_EQ(platform_.size(), 2u);

  // With no platform handler in place before install, errors are held and left unhandled.
  EarlyCrashCapture::resetForTesting();
  // Cleared between the reset and the second install, since install() picks up what is in the slot
  // at that moment.
  setPlatformErrorHandler(nullptr);
  EarlyCrashCapture::install();
  EXPECT_FALSE(currentPlatformErrorHandler()(std::make_exception_ptr(std::runtime_error("y"))));
  // Only "y" is left; the two "x" errors from the loop went with the reset.
  EXPECT_EQ(EarlyCrashCapture::takeOver().heldErrors.size(), 1u);
}

TEST_F(EarlyCrashCaptureTest, TakeOverWithoutInstallGivesTheHandlersInPlaceAndNoErrors) {
  auto handOver = EarlyCrashCapture::takeOver();
  EXPECT_TRUE(handOver.heldErrors.empty());
  ASSERT_TRUE(handOver.frameworkHandler && handOver.platformHandler);
  handOver.frameworkHandler({std::make_exception_ptr(std::runtime_error("f")), {}});
  platformAnswer_ = false;
  EXPECT_FALSE(handOver.platformHandler(std::make_exception_ptr(std::runtime_error("p"))));
  EXPECT_EQ(framework_, std::vector<std::string>{"f"});
  EXPECT_EQ(platform_, std::vector<std::string>{"p"});
}

TEST_F(EarlyCrashCaptureTest, GLibCriticalsAreHeldAsFrameworkErrors) {
  EarlyCrashCapture::install();
  g_log("Gtk", G_LOG_LEVEL_CRITICAL, "gtk_widget_show: assertion 'GTK_IS_WIDGET (widget)' failed");
  g_log("Gtk", G_LOG_LEVEL_WARNING, "a theme parsing warning is not an error");
  auto held = EarlyCrashCapture::takeOver().heldErrors;
  // Only the critical counts. Its text is built from the log domain, the level and the message.
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(messageOf(held[0].error), "Gtk-CRITICAL: gtk_widget_show: assertion 'GTK_IS_WIDGET (widget)' failed");
}

}  // namespace
}  // namespace corvanta::diagnostics
