/*
 * Drives a pull-to-refresh container around a scrolled window, with a refresh that stays suspended
 * until the test resolves it. The harness shows the container, plays overshoot signals and
 * scroll-stop events on the scroller, and parks the running refresh's completion in `pending`. A
 * refresh has to be started, by overshoot or by refresh(), before finishRefresh() can end it.
 */
#include "app/widgets/pull_to_refresh.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <optional>
#include <stdexcept>

#include "core/async/awaiters.h"
#include "tests/support/main_loop.h"

namespace corvanta::widgets {
namespace {

// A refresh that ends when the test says so.
class PullHarness {
 public:
  PullHarness() {
    scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    auto* tall = Gtk::make_managed<Gtk::Box>();
    tall->set_size_request(200, 2'000);
    scroller->add(*tall);
    pull.setChild(*scroller);
    pull.setAction([this] { return run(this); });
    window.add(pull);
    window.set_default_size(300, 400);
    window.show_all();
    // endGesture() reads the scroller's GdkWindow, which exists only once the widget is realized,
    // so wait for the container to be mapped.
    corvanta::test::runUntil([&] { return pull.get_mapped(); });
  }
  ~PullHarness() { window.hide(); }

  // Counts the start, then suspends with its completion parked in `pending`. `failNext` is read
  // only after the resumption, so a test may set it until it finishes the refresh.
  static async::Task<void> run(PullHarness* self) {
    ++self->started;
    auto start = [self](async::Completion<void> completion) { self->pending.emplace(std::move(completion)); };
    co_await async::fromCallback<void>(start);
    if (self->failNext) throw std::runtime_error("refresh failed");
  }
  void overshootTop() { g_signal_emit_by_name(scroller->gobj(), "edge-overshot", GTK_POS_TOP); }
  void finishRefresh() {
    pending->resolve();
    pending.reset();
    corvanta::test::runUntil([&] { return !pull.isRefreshing(); });
  }
  // The touchpad reports the end of its scroll gesture.
  void endGesture() {
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    // gdk_event_free() drops the event's reference to its window, so the event must be given one
    // of its own.
    event->scroll.window = GDK_WINDOW(g_object_ref(scroller->get_window()->gobj()));
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    event->scroll.is_stop = TRUE;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(scroller->gobj()), event);
    gdk_event_free(event);
  }

  Gtk::Window window;
  PullToRefresh pull;
  Gtk::ScrolledWindow* scroller = nullptr;
  std::optional<async::Completion<void>> pending;
  int started = 0;
  bool failNext = false;
};

TEST(PullToRefreshWidget, OneRefreshPerOverscrollWithTheSpinnerUntilItEnds) {
  PullHarness h;
  Gtk::Widget& spinner = h.pull.indicator();
  EXPECT_FALSE(spinner.get_visible());

  // A pull reports the overscroll on every event of the gesture: one refresh.
  h.overshootTop();
  h.overshootTop();
  g_signal_emit_by_name(h.scroller->gobj(), "edge-overshot", GTK_POS_BOTTOM);
  EXPECT_EQ(h.started, 1);
  EXPECT_TRUE(h.pull.isRefreshing());
  EXPECT_TRUE(spinner.get_visible());

  // Another pull while it runs, or the keyboard's refresh, does nothing.
  h.endGesture();
  // The gesture has just ended, so only the running refresh can hold this pull back.
  h.overshootTop();
  EXPECT_FALSE(h.pull.refresh());
  EXPECT_EQ(h.started, 1);

  h.finishRefresh();
  EXPECT_FALSE(spinner.get_visible());
  h.overshootTop();  // still the same gesture
  EXPECT_EQ(h.started, 1);

  h.endGesture();
  h.overshootTop();
  EXPECT_EQ(h.started, 2);
  h.finishRefresh();
}

TEST(PullToRefreshWidget, AFailedRefreshEndsAndReachesTheUnhandledErrorHandler) {
  PullHarness h;
  std::exception_ptr reported;
  // The handler captures the local `reported` by reference, so the previous one is put back before
  // the test returns.
  auto previous = async::setUnhandledErrorHandler([&](std::exception_ptr error) { reported = error; });
  h.failNext = true;
  EXPECT_TRUE(h.pull.refresh());
  h.finishRefresh();
  async::setUnhandledErrorHandler(previous);
  EXPECT_TRUE(reported);
  EXPECT_FALSE(h.pull.isRefreshing());
  EXPECT_TRUE(h.pull.refresh());
  h.finishRefresh();
}

TEST(PullToRefreshWidget, DestroyingThePageCancelsARunningRefresh) {
  std::optional<PullHarness> h(std::in_place);
  h->pull.refresh();
  // The harness takes its own `pending` with it; this copy lets the test resolve the completion
  // afterwards.
  auto completion = *h->pending;
  h.reset();
  completion.resolve();  // nothing resumes into the destroyed page
  corvanta::test::drainMainLoop();
  SUCCEED();
}

}  // namespace
}  // namespace corvanta::widgets
