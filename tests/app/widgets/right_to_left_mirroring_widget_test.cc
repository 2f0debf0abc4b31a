// Pictures that point somewhere (the way back, the way on, a switch's off side) are the mirror of
// their left-to-right pictures in a right-to-left language: whether the page was built in that
// direction or the language changed while it was showing.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/theme/theme_applier.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/appearance_tiles.h"
#include "app/widgets/navigator.h"
#include "app/widgets/toggle_switch.h"
#include "app/domain/theme/corvanta_theme.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/widget_render.h"

namespace corvanta::widgets {
namespace {

// How far `picture` is from `reference` as it is, and from `reference` mirrored: pixels whose
// channels differ by more than a little.
struct Likeness {
  // Both fields count differing pixels, so the smaller one tells which way round the picture is; 0
  // is a match within the tolerance.
  int asIs = 0;
  int mirrored = 0;
};

// Needs two pictures of the same size and channel count: the bounds come from `picture`, and the
// same x and y then index the reference and its mirror.
Likeness compare(const Glib::RefPtr<Gdk::Pixbuf>& picture, const Glib::RefPtr<Gdk::Pixbuf>& reference) {
  Likeness out;
  const auto mirror = reference->flip(true);
  const int n = picture->get_n_channels();
  for (int y = 0; y < picture->get_height(); ++y) {
    for (int x = 0; x < picture->get_width(); ++x) {
      // Rows may be padded at their end, so each pixbuf is stepped by its own rowstride rather
      // than by width times channels.
      const guint8* a = picture->get_pixels() + y * picture->get_rowstride() + x * n;
      const guint8* b = reference->get_pixels() + y * reference->get_rowstride() + x * n;
      const guint8* m = mirror->get_pixels() + y * mirror->get_rowstride() + x * n;
      bool differs = false, differsMirrored = false;
      for (int k = 0; k < n; ++k) {
        // A pixel counts once however many of its channels differ. Channel values 100 and 140
        // still pass as equal, 100 and 141 do not.
        differs |= std::abs(a[k] - b[k]) > 40;
        differsMirrored |= std::abs(a[k] - m[k]) > 40;
      }
      out.asIs += differs;
      out.mirrored += differsMirrored;
    }
  }
  return out;
}

// A piece of a page: `build` makes the page, `part` finds in it the picture that points.
struct Piece {
  const char* name;
  // Runs anew for each picture, so the page is made under the default direction set just before.
  std::function<Gtk::Widget*()> build;
  std::function<Gtk::Widget*(Gtk::Widget&)> part;
};

// GoogleTest finds this by its name and prints the piece's name in messages instead of the
// struct's bytes.
void PrintTo(const Piece& piece, std::ostream* out) { *out << piece.name; }

// Gives null when there is no such button, which picture() reports as a failure.
Gtk::Widget* backImage(Gtk::Widget& page) {
  auto* back = dynamic_cast<Gtk::Button*>(test::findByName(page, "app-bar-back"));
  return back ? back->get_child() : nullptr;
}

// The table holds functions, not widgets, because it is filled before main() runs, when GTK is not
// yet initialized.
const Piece kPieces[] = {
    {"the app bar's way back",
     [] {
       auto* navigator = Gtk::make_managed<Navigator>();
       // The page with the bar goes on top of a first one, so that there is somewhere to go back
       // to.
       navigator->push(*Gtk::make_managed<Gtk::Label>("first"));
       auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
       // makeAppBar() sets this through a reference, so the text can be set only after the call.
       Gtk::Label* title = nullptr;
       page->pack_start(*makeAppBar(title), false, false);
       title->set_text("Notifications");
       navigator->push(*page);
       return navigator;
     },
     backImage},
    {"a settings row's way on",
     [] {
       auto* row = Gtk::make_managed<SettingsRow>("preferences-system-symbolic", false);
       row->setTexts("Playback", "Sound and behaviour");
       return row;
     },
     // The trailing icon: the last of the row's icons.
     [](Gtk::Widget& page) -> Gtk::Widget* {
       Gtk::Widget* last = nullptr;
       for (Gtk::Widget* w : test::descendants(page))
         if (w->get_style_context()->has_class("list-row-icon")) last = w;
       return last;
     }},
    {"a switch that is off",
     [] { return Gtk::make_managed<ToggleSwitch>(); },
     [](Gtk::Widget& page) -> Gtk::Widget* { return &page; }},
    {"a switch that is on",
     [] {
       auto* toggle = Gtk::make_managed<ToggleSwitch>();
       toggle->set_active(true);
       return toggle;
     },
     [](Gtk::Widget& page) -> Gtk::Widget* { return &page; }},
};

class RightToLeftMirroringTest : public ::testing::TestWithParam<Piece> {
 protected:
  // The default direction is shared by the whole process; left right to left, it would carry over
  // into later tests.
  void TearDown() override { Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR); }

  // The piece's picture on a page built in `built`, after the direction became `shown`.
  Glib::RefPtr<Gdk::Pixbuf> picture(Gtk::TextDirection built, Gtk::TextDirection shown) {
    Gtk::Widget::set_default_direction(built);
    auto* root = Gtk::make_managed<Gtk::Box>();
    root->get_style_context()->add_class("corvanta-root");
    Gtk::Widget* page = GetParam().build();
    root->pack_start(*page, true, true);
    auto window = test::showInWindow(*root, 400, 120);
    test::settle();
    // The window is already showing here, so this is the language changing under a live page.
    // Settling lets the pending layout and drawing finish before the picture is taken.
    if (shown != built) {
      Gtk::Widget::set_default_direction(shown);
      test::settle();
    }
    // Looked up after the change of direction, so that an icon replaced by the change is not
    // missed or held stale.
    Gtk::Widget* part = GetParam().part(*page);
    // An ASSERT cannot be used in a function that returns a value; the empty picture returned
    // below stops the test at its ASSERT_TRUE instead.
    EXPECT_NE(part, nullptr);
    return part ? test::renderWidget(*part) : Glib::RefPtr<Gdk::Pixbuf>();
  }

  theme::ThemeApplier themed_;
};

TEST_P(RightToLeftMirroringTest, PointsTheOtherWayRightToLeft) {
  // The left-to-right pictures use this theme too, so the theme adds no difference between the
  // pictures.
  themed_.apply(theme::CorvantaTheme::lightFor("fa"));
  const auto ltr = picture(Gtk::TEXT_DIR_LTR, Gtk::TEXT_DIR_LTR);
  const auto builtRtl = picture(Gtk::TEXT_DIR_RTL, Gtk::TEXT_DIR_RTL);
  const auto switchedToRtl = picture(Gtk::TEXT_DIR_LTR, Gtk::TEXT_DIR_RTL);
  const auto switchedBack = picture(Gtk::TEXT_DIR_RTL, Gtk::TEXT_DIR_LTR);
  ASSERT_TRUE(ltr && builtRtl && switchedToRtl && switchedBack);
  for (const auto& [what, rtl] : {std::pair{"built right to left", builtRtl}, std::pair{"switched", switchedToRtl}}) {
    SCOPED_TRACE(what);
    // compare() indexes both pictures with the same coordinates, so the sizes have to agree before
    // it is called.
    ASSERT_EQ(rtl->get_width(), ltr->get_width());
    ASSERT_EQ(rtl->get_height(), ltr->get_height());
    const Likeness likeness = compare(rtl, ltr);
    // Without this floor a picture that hardly changed could pass. With 100 pixels differing as it
    // is, fewer than 25 may differ from the mirror.
    EXPECT_GT(likeness.asIs, 10);
    EXPECT_LT(likeness.mirrored, likeness.asIs / 4);
  }
  // The test turned round: now the unmirrored reference must be the near one. The division is
  // whole, so even a perfect match (0) needs at least 4 pixels differing from the mirror, as 3 / 4
  // is 0.
  const Likeness back = compare(switchedBack, ltr);
  EXPECT_LT(back.asIs, back.mirrored / 4) << "switched back to left to right";
}

INSTANTIATE_TEST_SUITE_P(Pieces, RightToLeftMirroringTest, ::testing::ValuesIn(kPieces),
                         [](const ::testing::TestParamInfo<Piece>& info) {
                           // Test names may not hold spaces or apostrophes, so only letters and
                           // digits are kept: "the app bar's way back" becomes
                           // "theappbarswayback". The names must still differ from each other
                           // after that.
                           std::string name;
                           for (const char c : std::string(info.param.name))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

}  // namespace
}  // namespace corvanta::widgets
