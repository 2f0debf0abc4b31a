// The asynchronous settings switch: load states, one save at a time, and the failure line.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/widgets/appearance_tiles.h"
#include "core/async/shared_result.h"
#include "core/network/network_errors.h"
#include "features/playback/data/local_settings_exception.h"
#include "features/settings/presentation/async_settings_row.h"
#include "tests/app/widgets/design_test_support.h"

namespace corvanta::settings {
namespace {

// Puts an AsyncSwitchRow in a window and lets the test decide when a save ends and how. A save or
// retry records its value, then waits on a fresh gate; finishSave() opens that gate, and failWith_
// decides whether the coroutine returns or throws. A test calls show(), feeds the row a value
// through update(), changes the switch and then calls finishSave(), which needs a save to have
// started because the gate is created there.
class AsyncSwitchRowWidgetTest : public ::testing::Test {
 protected:
  ~AsyncSwitchRowWidgetTest() override {
    // The row's callbacks hold `this`, so the window goes and its pending work runs while the
    // fixture's members still exist.
    window_.reset();
    corvanta::test::drainMainLoop();
  }

  // Static, with its state passed as parameters: these are copied into the coroutine's frame,
  // while captures of a lambda coroutine would live only as long as the lambda object.
  static async::Task<void> gatedSave(AsyncSwitchRowWidgetTest* self, std::vector<bool>* calls, bool on) {
    calls->push_back(on);
    // The local copy keeps this save on its own gate even if a later save replaces gate_.
    auto gate = self->gate_ = std::make_shared<async::SharedResult<void>>();
    co_await async::SharedResult<void>::wait(gate);
    // Read after the wait, so a test may set or clear failWith_ until it calls finishSave().
    if (self->failWith_) std::rethrow_exception(self->failWith_);
  }

  AsyncSwitchRow& show() {
    AsyncSwitchConfig config{"edit-copy-symbolic", "Skip duplicates", [](bool on) { return on ? "on" : "off"; },
                             [this](bool on) { return gatedSave(this, &saves_, on); },
                             [this](bool on) { return gatedSave(this, &retries_, on); },
                             [this] { ++reloads_; }};
    row_ = Gtk::make_managed<AsyncSwitchRow>(std::move(config));
    window_ = corvanta::test::showInWindow(*row_, 500, 200);
    return *row_;
  }

  void finishSave() {
    gate_->settle({});
    corvanta::test::settle();
  }

  AsyncSwitchRow* row_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  std::shared_ptr<async::SharedResult<void>> gate_;
  // Null lets the save succeed.
  std::exception_ptr failWith_;
  std::vector<bool> saves_;
  std::vector<bool> retries_;
  int reloads_ = 0;
};

TEST_F(AsyncSwitchRowWidgetTest, ShowsLoadingThenLoadErrorThenTheValue) {
  AsyncSwitchRow& row = show();
  auto* loading = corvanta::test::findByName(row, "settings-row-loading");
  ASSERT_NE(loading, nullptr);
  EXPECT_FALSE(loading->get_sensitive());
  EXPECT_NE(corvanta::test::findLabel(row, "Loading setting…"), nullptr);

  row.update(state::AsyncValue<bool>::error(std::make_exception_ptr(std::runtime_error("x"))));
  auto* failed = dynamic_cast<Gtk::Button*>(corvanta::test::findByName(row, "settings-row-unavailable"));
  ASSERT_NE(failed, nullptr);
  // The click only asks for a reload; the row gets its next value from the test's own update()
  // below.
  failed->clicked();
  EXPECT_EQ(reloads_, 1);

  row.update(state::AsyncValue<bool>::data(true));
  ASSERT_NE(row.switchRow(), nullptr);
  EXPECT_TRUE(row.switchRow()->toggle()->get_active());
  EXPECT_EQ(row.switchRow()->subtitle().get_text(), "on");
}

TEST_F(AsyncSwitchRowWidgetTest, TakesOneChangeAtATime) {
  AsyncSwitchRow& row = show();
  row.update(state::AsyncValue<bool>::data(true));
  row.switchRow()->toggle()->set_active(false);
  EXPECT_TRUE(row.saving());
  EXPECT_NE(corvanta::test::findByName(row, "settings-row-saving"), nullptr);
  // A second flip while the first save runs is ignored and the switch keeps its value.
  EXPECT_FALSE(row.switchRow()->get_sensitive());
  // GTK lets code set an insensitive switch, so this does reach the row, which must put the value
  // back to true.
  row.switchRow()->toggle()->set_active(false);
  corvanta::test::settle();
  EXPECT_TRUE(row.switchRow()->toggle()->get_active());
  // Skips the switch and asks the row directly; saves_ must still hold just the first false.
  row.change(true);
  EXPECT_EQ(saves_, std::vector<bool>{false});
  finishSave();
  EXPECT_FALSE(row.saving());
  EXPECT_EQ(corvanta::test::findByName(row, "settings-row-saving"), nullptr);
  EXPECT_EQ(row.failureText(), "");
  // A refreshing value also holds changes back.
  row.update(state::AsyncValue<bool>::data(false).reloading());
  EXPECT_NE(corvanta::test::findByName(row, "settings-row-saving"), nullptr);
  row.change(true);
  EXPECT_EQ(saves_, std::vector<bool>{false});
}

TEST_F(AsyncSwitchRowWidgetTest, AFailedSaveNamesTheFailureAndRetriesTheSameValue) {
  const struct {
    std::exception_ptr error;
    std::string text;
  } cases[] = {
      {std::make_exception_ptr(playback::LocalSettingsException("disk")),
       "Couldn't save this setting on this device. Try again."},
      {std::make_exception_ptr(network::SocketException("down", "http://x")),
       "You're offline, so this change wasn't saved. Try again once you're back."},
      {std::make_exception_ptr(std::runtime_error("500")), "This setting wasn't saved. Try again."},
  };
  for (const auto& c : cases) {
    saves_.clear();
    retries_.clear();
    AsyncSwitchRow& row = show();
    row.update(state::AsyncValue<bool>::data(false));
    failWith_ = c.error;
    row.change(true);
    finishSave();
    EXPECT_EQ(row.failureText(), c.text);
    ASSERT_NE(row.retryButton(), nullptr);
    // Cleared before the click so that the retry, which waits on a new gate, succeeds and removes
    // the failure text.
    failWith_ = nullptr;
    row.retryButton()->clicked();
    // The retry carries the true that failed, not the false the row holds, and goes to the retry
    // callback rather than the save one.
    EXPECT_EQ(retries_, std::vector<bool>{true});
    finishSave();
    EXPECT_EQ(row.failureText(), "");
  }
}

}  // namespace
}  // namespace corvanta::settings
