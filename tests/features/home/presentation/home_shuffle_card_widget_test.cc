#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

#include "app/theme/theme_applier.h"
#include "features/home/presentation/home_page_cards.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/accessible_reading.h"
#include "tests/support/widget_render.h"
#include "app/widgets/localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"

namespace corvanta::home {
namespace {

// Whether the picture's pixel at (x, y) is `colour`, give or take the edge's smoothing.
bool pixelIs(const Glib::RefPtr<Gdk::Pixbuf>& picture, int x, int y, theme::Argb colour) {
  const guint8* p = picture->get_pixels() + y * picture->get_rowstride() + x * picture->get_n_channels();
  return std::abs(p[0] - theme::redOf(colour)) < 24 && std::abs(p[1] - theme::greenOf(colour)) < 24 &&
         std::abs(p[2] - theme::blueOf(colour)) < 24;
}

// With the keyboard on it, the shuffle card's ring lies on the card's own edge and follows its
// rounded corners (not a stadium around a rectangle), in both themes.
TEST(HomeShuffleCardTest, TheFocusRingFollowsTheCardsEdgeAndCorners) {
  theme::ThemeApplier themed;
  for (const auto& theme : {theme::CorvantaTheme::lightFor("en"), theme::CorvantaTheme::darkFor("en")}) {
    themed.apply(theme);
    auto* root = Gtk::make_managed<Gtk::Box>();
    root->get_style_context()->add_class("corvanta-root");
    root->set_border_width(12);
    auto* card = Gtk::make_managed<HomeShuffleCard>(nullptr);
    root->pack_start(*card, true, true);
    auto window = std::make_unique<Gtk::Window>();
    window->set_default_size(480, 120);
    window->add(*root);
    window->show_all();
    test::settle();
    // Xvfb runs no window manager: the window is told it has the focus, as a desktop would.
    corvanta::test::tellWindowItHasFocus(*window);
    window->set_focus_visible(true);
    card->grab_focus();
    test::settle();
    ASSERT_TRUE(card->has_focus());
    const auto picture = test::renderWidget(*card);
    const theme::Argb accent = theme.tokens.accent;
    const int w = picture->get_width(), h = picture->get_height();
    // The straight edges carry the ring.
    EXPECT_TRUE(pixelIs(picture, w / 2, 1, accent)) << "top edge";
    EXPECT_TRUE(pixelIs(picture, w / 2, h - 2, accent)) << "bottom edge";
    EXPECT_TRUE(pixelIs(picture, 1, h / 2, accent)) << "start edge";
    // At 16 pixels the card's corner is already round: the ring is on the edge there too, and
    // nothing of it is drawn in the corner's cut-off square.
    EXPECT_TRUE(pixelIs(picture, 24, 1, accent)) << "top edge next to the corner";
    EXPECT_FALSE(pixelIs(picture, 1, 1, accent)) << "corner";
  }
}

// The card reads as it shows: its title, then the line under it, in the page's language.
TEST(HomeShuffleCardTest, ItIsReadWithTheLineUnderItsTitle) {
  l10n::LocalizationScope scope;
  for (const char* locale : {"en", "fa"}) {
    scope.setLocale(locale);
    auto* card = Gtk::make_managed<HomeShuffleCard>(nullptr);
    widgets::provideLocalizationScope(*card, scope);
    auto window = test::showInWindow(*card, 480, 120);
    const auto texts = l10n::lookupAppLocalizations(locale);
    EXPECT_EQ(test::readingOf(*card), "push button '" + texts->shufflePlay() + "' " + texts->homeShuffleSubtitle())
        << locale;
    window.reset();
    test::drainMainLoop();
  }
}

}  // namespace
}  // namespace corvanta::home
