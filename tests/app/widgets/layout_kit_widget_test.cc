// The kit pieces the shell brought: the layout builder, the tween, the modal count of overlay
// hosts and the text scale.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/insets.h"
#include "app/widgets/layout_builder.h"
#include "app/widgets/max_width_bin.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/tween.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/critical_watch.h"

namespace corvanta::widgets {
namespace {

TEST(LayoutBuilderTest, BuildsFromTheGivenWidthAndSwapsOnlyWhenTheChildChanges) {
  std::vector<int> asked;
  Gtk::Widget* narrow = nullptr;
  Gtk::Widget* wide = nullptr;
  auto* builder = Gtk::make_managed<LayoutBuilder>([&](int width) -> Gtk::Widget* {
    asked.push_back(width);
    Gtk::Widget*& kept = width >= 600 ? wide : narrow;
    if (!kept) {
      // A child that asks for more than it gets must not widen what it is given.
      kept = Gtk::make_managed<Gtk::Label>(width >= 600 ? "wide" : "narrow");
      kept->set_size_request(900, 10);
    }
    return kept;
  });
  auto* row = Gtk::make_managed<Gtk::Box>();
  auto* side = Gtk::make_managed<Gtk::Label>("side");
  side->set_size_request(200, -1);
  row->pack_start(*side, false, false);
  row->pack_start(*builder, true, true);
  auto window = test::showInWindow(*row, 700, 300);
  test::settle();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), 500);  // the builder's own width, not the window's
  EXPECT_EQ(builder->child(), narrow);
  EXPECT_EQ(builder->effectiveWindowWidth(), 500);  // it is the width scope of its content

  window->resize(1000, 300);
  ASSERT_TRUE(test::runUntil([&] { return builder->builtWidth() == 800; }));
  test::settle();
  EXPECT_EQ(builder->child(), wide);
  EXPECT_EQ(builder->get_allocated_width(), 800);
  // A new width of the same arrangement asks again but keeps the child.
  window->resize(1100, 300);
  ASSERT_TRUE(test::runUntil([&] { return builder->builtWidth() == 900; }));
  EXPECT_EQ(builder->child(), wide);
}

// Added to a window already on screen, a builder that builds when mapped has its child before its
// first allocation, for the window's width; one given another width builds again for it.
TEST(LayoutBuilderTest, BuiltWhenMappedItBuildsForTheWindowAndAgainForAnotherWidth) {
  struct Case {
    int sideWidth;
    std::vector<int> asked;
  };
  for (const Case& c : {Case{0, {700}}, Case{200, {700, 500}}}) {
    Gtk::Box root;
    auto window = test::showInWindow(root, 700, 300);
    test::settle();
    std::vector<int> asked;
    auto* builder = Gtk::make_managed<LayoutBuilder>([&](int width) -> Gtk::Widget* {
      asked.push_back(width);
      return Gtk::make_managed<Gtk::Label>(std::to_string(width));
    });
    builder->buildWhenMapped();
    if (c.sideWidth > 0) {
      auto* side = Gtk::make_managed<Gtk::Label>("side");
      side->set_size_request(c.sideWidth, -1);
      side->show();
      root.pack_start(*side, false, false);
    }
    root.pack_start(*builder, true, true);
    builder->show();
    EXPECT_EQ(asked, std::vector<int>{700}) << c.sideWidth;
    ASSERT_TRUE(test::runUntil([&] { return builder->builtWidth() == 700 - c.sideWidth; }));
    test::settle();
    EXPECT_EQ(asked, c.asked) << c.sideWidth;
    EXPECT_EQ(builder->child()->get_allocated_width(), 700 - c.sideWidth) << c.sideWidth;
  }
}

TEST(MaxWidthBinTest, AsksForTheCappedWidthWhateverTheHeightAndTheHeightAtTheWidthItsChildGets) {
  // A wrapping paragraph would like to be far wider than the cap, and taller the narrower it is.
  std::string words;
  for (int i = 0; i < 20; ++i) words += "paragraph ";
  auto* text = Gtk::make_managed<Gtk::Label>(words);
  text->set_line_wrap(true);
  MaxWidthBin holder(200);
  MaxWidthBin* bin = &holder;
  bin->add(*text);
  bin->show_all();

  int minW = 0, natW = 0;
  bin->get_preferred_width(minW, natW);
  EXPECT_EQ(natW, 200);
  // Offered any height, the bin still asks for the capped width (a row that lays out width for
  // height gave the child its own preferred width here, so the bin moved between contents).
  for (int height : {10, 60, 400}) {
    int min = 0, nat = 0;
    bin->get_preferred_width_for_height(height, min, nat);
    EXPECT_EQ(min, minW) << height;
    EXPECT_EQ(nat, 200) << height;
  }
  // Its height is the child's at the width the child will get: the cap when it is offered more, its
  // minimum when it is offered less.
  int childMinW = 0, childNatW = 0, atCap = 0, atMin = 0, unused = 0;
  text->get_preferred_width(childMinW, childNatW);
  text->get_preferred_height_for_width(200, atCap, unused);
  text->get_preferred_height_for_width(childMinW, atMin, unused);
  ASSERT_GT(atMin, atCap);
  int min = 0, nat = 0;
  bin->get_preferred_height_for_width(900, min, nat);
  EXPECT_EQ(min, atCap);
  bin->get_preferred_height_for_width(1, min, nat);
  EXPECT_EQ(min, atMin);
  bin->get_preferred_height(min, nat);
  EXPECT_EQ(min, atMin);
  EXPECT_GE(nat, atCap);

  // Laid out: centred at the cap in a wider space, in either direction.
  for (auto direction : {Gtk::TEXT_DIR_LTR, Gtk::TEXT_DIR_RTL}) {
    bin->set_direction(direction);
    auto window = test::showInWindow(*bin, 600, 500);
    test::settle();
    EXPECT_EQ(text->get_allocated_width(), 200);
    EXPECT_EQ(text->get_allocation().get_x(), 200);
    window->remove();
  }
}

TEST(TweenTest, RunsAlongItsCurveOnTheFramesAndEndsAtOne) {
  EXPECT_EQ(curveAt(Curve::easeOut, 0), 0);
  EXPECT_EQ(curveAt(Curve::easeInCubic, 1), 1);
  EXPECT_LT(curveAt(Curve::easeInCubic, 0.5), 0.5);
  EXPECT_GT(curveAt(Curve::easeOutCubic, 0.5), 0.5);
  EXPECT_GT(curveAt(Curve::easeOutBack, 0.8), 1.0);  // overshoots on the way
  EXPECT_NEAR(curveAt(Curve::linear, 0.3), 0.3, 1e-9);

  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  ManualFrames frames;
  Gtk::Label label("x");
  std::vector<double> values;
  bool done = false;
  auto tween = std::make_unique<Tween>(label, std::chrono::milliseconds(200), Curve::linear,
                                       [&](double v) { values.push_back(v); }, [&] { done = true; });
  frames.advance(std::chrono::milliseconds(0));    // the first frame fixes the start
  frames.advance(std::chrono::milliseconds(100));  // half way
  ASSERT_EQ(values.size(), 2u);
  EXPECT_NEAR(values[1], 0.5, 1e-9);
  EXPECT_FALSE(done);
  frames.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(values.back(), 1.0);
  EXPECT_TRUE(done);
  EXPECT_EQ(frames.active(), 0);

  // Without animations the end value comes at once.
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  values.clear();
  Tween instant(label, std::chrono::milliseconds(200), Curve::easeOut, [&](double v) { values.push_back(v); });
  EXPECT_EQ(values, std::vector<double>{1.0});
}

// A widget that owns a tween on itself (a button's shape change) and is destroyed mid-way, as a
// screen that goes takes its managed children: the tween ends with it without a word from the
// toolkit.
TEST(TweenTest, AWidgetDestroyedMidwayTakesItsOwnTweenQuietly) {
  struct Animated : Gtk::Label {
    Animated() : Gtk::Label("x") {}
    ~Animated() override { tween.reset(); }
    std::unique_ptr<Tween> tween;
  };
  auto* animated = Gtk::make_managed<Animated>();
  auto window = test::showInWindow(*animated, 200, 100);
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  test::CriticalWatch criticals;
  int applied = 0;
  animated->tween = std::make_unique<Tween>(*animated, std::chrono::seconds(10), Curve::linear,
                                            [&applied](double) { ++applied; });
  ASSERT_TRUE(animated->tween->running());
  ASSERT_TRUE(test::runUntil([&] { return applied >= 2; })) << "the frame clock ticks the tween";
  window.reset();
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  EXPECT_TRUE(criticals.messages().empty()) << criticals.text();
}

TEST(OverlayHostTest, TellsWhenItsModalCountChanges) {
  auto* host = Gtk::make_managed<OverlayHost>();
  host->add(*Gtk::make_managed<Gtk::Label>("base"));
  auto window = test::showInWindow(*host, 400, 300);
  std::vector<int> counts;
  host->signalModalCountChanged().connect([&] { counts.push_back(host->modalCount()); });
  auto first = host->pushModal(*Gtk::make_managed<Gtk::Label>("one"), {});
  auto second = host->pushModal(*Gtk::make_managed<Gtk::Label>("two"), {});
  second->close();
  first->close();
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 0}));
}

// A closed modal is destroyed once its turn is over, not kept alive without a parent; its
// callbacks may still read it.
TEST(OverlayHostTest, AClosedModalIsDestroyedAfterItsCallbacks) {
  auto* host = Gtk::make_managed<OverlayHost>();
  host->add(*Gtk::make_managed<Gtk::Label>("base"));
  auto window = test::showInWindow(*host, 400, 300);
  auto* content = Gtk::make_managed<Gtk::Label>("sheet");
  bool destroyed = false;
  g_signal_connect(content->gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &destroyed);
  auto route = host->pushModal(*content, {});
  std::string readInCallback;
  route->onClosed([&](const std::any&) { readInCallback = content->get_text(); });
  route->close();
  EXPECT_EQ(readInCallback, "sheet");
  EXPECT_FALSE(destroyed);
  corvanta::test::drainMainLoop();
  EXPECT_TRUE(destroyed);
}

TEST(InsetScopeTest, TheNearestScopeThatSaysDecides) {
  InsetScope scope;
  auto* outer = &scope;
  auto* inner = Gtk::make_managed<InsetScope>();
  auto* leaf = Gtk::make_managed<Gtk::Label>("x");
  outer->setChild(*inner);
  inner->setChild(*leaf);
  EXPECT_EQ(InsetScope::bottomViewInsetFor(*leaf), 0);  // the desktop has no keyboard inset
  outer->setBottomViewInset(300);
  outer->setBottomPadding(10);
  inner->setBottomPadding(140);
  EXPECT_EQ(InsetScope::bottomViewInsetFor(*leaf), 300);
  EXPECT_EQ(InsetScope::bottomPaddingFor(*leaf), 140);
  EXPECT_EQ(listBottomInsetFor(*leaf), 152);
}

TEST(TextScaleTest, ScaledSizesFollowTheSetting) {
  auto settings = Gtk::Settings::get_default();
  const int before = settings->property_gtk_xft_dpi().get_value();
  int changes = 0;
  sigc::connection connection = theme::textScaleChanged().connect([&] { ++changes; });
  settings->property_gtk_xft_dpi() = 96 * 1024 * 3 / 2;
  EXPECT_DOUBLE_EQ(theme::scale(18), 27);
  EXPECT_EQ(changes, 1);
  settings->property_gtk_xft_dpi() = before;
  connection.disconnect();
}

}  // namespace
}  // namespace corvanta::widgets
