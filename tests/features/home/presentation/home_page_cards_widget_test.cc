// Home's cards on their own, as real GTK widgets under the program's theme: where each draws its
// surface and where its content sits inside it.

#include "features/home/presentation/home_page_cards.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/widget_render.h"

namespace corvanta::home {
namespace {

struct CardCase {
  const char* name;
  int inset;  // from the card's drawn edge to its content
  std::function<Gtk::Widget*(const l10n::AppLocalizations&)> make;
};

// The first and last painted pixels along a row (or a column) of the picture.
std::pair<int, int> paintedSpan(const Glib::RefPtr<Gdk::Pixbuf>& picture, bool alongRow, int at) {
  const int n = picture->get_n_channels(), stride = picture->get_rowstride();
  const int length = alongRow ? picture->get_width() : picture->get_height();
  int first = -1, last = -1;
  for (int i = 0; i < length; ++i) {
    const int x = alongRow ? i : at, y = alongRow ? at : i;
    if (picture->get_pixels()[y * stride + x * n + 3] == 0) continue;
    if (first < 0) first = i;
    last = i;
  }
  return {first, last};
}

// A box with no style of its own: nothing of it is seen, only what it holds.
bool onlyLaysOut(Gtk::Widget& widget) {
  if (!dynamic_cast<Gtk::Container*>(&widget) || dynamic_cast<Gtk::Button*>(&widget)) return false;
  for (const Glib::ustring& name : widget.get_style_context()->list_classes())
    if (name != "horizontal" && name != "vertical") return false;
  return true;
}

// Each card draws its surface over the whole place the page gives it (from the page's side margin)
// and keeps its content its inset inside that surface, at the start, the top, the end and the
// bottom, in either direction. A border width on the card once moved the surface in by 16 and left
// the content touching its edge.
TEST(HomePageCardsTest, EachCardsSurfaceFillsItsPlaceAndItsContentKeepsItsInset) {
  constexpr int kPageWidth = 500, kPageMargin = 16;
  const CardCase cases[] = {
      {"loading placeholder", 24, [](const auto&) { return Gtk::make_managed<HomeHeroSkeleton>(); }},
      {"first run, choosing", 16,
       [](const auto& texts) {
         return Gtk::make_managed<HomeFirstRunCard>(texts, false, std::nullopt, HomeFirstRunCard::Actions{});
       }},
      {"first run, scanning", 16,
       [](const auto& texts) {
         return Gtk::make_managed<HomeFirstRunCard>(texts, true, std::nullopt, HomeFirstRunCard::Actions{});
       }},
      {"first result", 16,
       [](const auto&) {
         return Gtk::make_managed<HomeSummaryCard>("home-first-result", "media-playback-start-symbolic", "Song",
                                                   "Artist", "Play", nullptr);
       }},
      // Under 360 wide the action moves under the texts.
      {"first result, compact", 16,
       [](const auto&) {
         auto* card = Gtk::make_managed<HomeSummaryCard>("home-first-result", "media-playback-start-symbolic", "Song",
                                                         "Artist", "Play", nullptr);
         card->set_size_request(328, -1);
         card->set_halign(Gtk::ALIGN_START);
         return card;
       }},
      {"picker invitation", 16,
       [](const auto&) { return Gtk::make_managed<HomePickerInvite>(false, nullptr, nullptr); }},
      {"Saved Messages tip", 16, [](const auto&) { return Gtk::make_managed<HomeSavedMessagesTip>(); }},
      {"shuffle", 12, [](const auto&) { return Gtk::make_managed<HomeShuffleCard>(nullptr); }},
  };
  theme::ThemeApplier applier;
  for (const std::string locale : {"en", "fa"}) {
    const bool rtl = locale == "fa";
    Gtk::Widget::set_default_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    applier.apply(theme::CorvantaTheme::lightFor(locale));
    l10n::LocalizationScope scope;
    scope.setLocale(locale);
    auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    holder->get_style_context()->add_class("corvanta-root");  // the program's rules apply under it
    widgets::provideLocalizationScope(*holder, scope);
    auto window = corvanta::test::showInWindow(*holder, kPageWidth, 400);
    for (const CardCase& c : cases) {
      SCOPED_TRACE(locale + ": " + c.name);
      auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      page->set_margin_start(kPageMargin);
      page->set_margin_end(kPageMargin);
      Gtk::Widget* card = c.make(*scope.current());
      page->pack_start(*card, false, false);
      holder->pack_start(*page, true, true);
      page->show_all();
      corvanta::test::settle();
      const int w = card->get_allocated_width(), h = card->get_allocated_height();
      int cardX = 0, cardY = 0;
      card->translate_coordinates(*holder, 0, 0, cardX, cardY);
      EXPECT_EQ(rtl ? kPageWidth - (cardX + w) : cardX, kPageMargin);

      // The surface: painted from edge to edge across the middle, and from top to bottom.
      const auto picture = corvanta::test::renderWidget(*card);
      ASSERT_TRUE(picture);
      EXPECT_EQ(paintedSpan(picture, true, h / 2), std::make_pair(0, w - 1));
      EXPECT_EQ(paintedSpan(picture, false, w / 2), std::make_pair(0, h - 1));

      // The content: its nearest part to each edge (past the card's 1-pixel border) is the inset.
      int start = w, end = w, top = h, bottom = h;
      for (Gtk::Widget* part : corvanta::test::descendants(*card)) {
        if (part == card || !part->get_mapped() || part->get_allocated_width() <= 1) continue;
        if (onlyLaysOut(*part)) continue;
        int x = 0, y = 0;
        part->translate_coordinates(*card, 0, 0, x, y);
        const int left = x, right = w - (x + part->get_allocated_width());
        start = std::min(start, rtl ? right : left);
        end = std::min(end, rtl ? left : right);
        top = std::min(top, y);
        bottom = std::min(bottom, h - (y + part->get_allocated_height()));
      }
      EXPECT_GE(start, c.inset);
      EXPECT_LE(start, c.inset + 1);
      EXPECT_GE(top, c.inset);
      EXPECT_LE(top, c.inset + 1);
      EXPECT_GE(end, c.inset);
      EXPECT_GE(bottom, c.inset);
      delete page;
    }
    window.reset();
    corvanta::test::drainMainLoop();
  }
  Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
}

}  // namespace
}  // namespace corvanta::home
