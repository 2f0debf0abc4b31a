/*
 * Checks that a watch bound to a GTK widget delivers the provider's current state at once, follows
 * later changes and ends with the widget. Both tests then look at the container: once the last
 * watch is gone and the main loop has been drained, the provider must have left it.
 */
#include "core/widgets/watch_binding.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "tests/support/main_loop.h"

namespace corvanta::widgets {
namespace {

struct TitleState {
  std::string title;
  bool operator==(const TitleState&) const = default;
};

// Raised by the constructor and lowered by the destructor, so zero after the drain proves the
// controller was destroyed and not merely forgotten by the container.
int gLiveControllers = 0;

class TitleController : public state::Controller<TitleState> {
 public:
  TitleController() : Controller(TitleState{"first"}) { ++gLiveControllers; }
  ~TitleController() override { --gLiveControllers; }
  void setTitle(std::string title) { setState(TitleState{std::move(title)}); }
};

const state::ControllerProvider<TitleController> titleProvider([](state::Ref&) {
  return std::make_unique<TitleController>();
});

TEST(WatchBindingWidgetTest, WidgetFollowsTheProviderUntilDestroyed) {
  state::ProviderContainer container;
  auto* label = new Gtk::Label();
  bindWatch(*label, container, titleProvider, [label](const TitleState& s) { label->set_text(s.title); });
  EXPECT_EQ(label->get_text(), "first");
  container.controller(titleProvider).setTitle("second");
  EXPECT_EQ(label->get_text(), "second");

  delete label;
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(container.contains(titleProvider));
  EXPECT_EQ(gLiveControllers, 0);
}

TEST(WatchBindingWidgetTest, DestroyingAContainerDropsTheWatchesOfItsChildren) {
  state::ProviderContainer container;
  auto* box = new Gtk::Box();
  auto* label = Gtk::make_managed<Gtk::Label>();
  box->add(*label);
  int calls = 0;
  bindWatch(*label, container, titleProvider, [&calls](const TitleState&) { ++calls; });
  delete box;  // its managed children go with it
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(container.contains(titleProvider));
  // The single call is the one made on binding; tearing the box down must not add another.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace corvanta::widgets
