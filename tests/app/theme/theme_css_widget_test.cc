/*
 * Checks the theme's style sheet as text, by parsing it and searching it for colours, and as
 * applied to GTK widgets, by reading their style or counting pixels in a rendered picture. The
 * widget tests share one path: build a root, show it in a window, apply a theme through a
 * ThemeApplier, let the main loop settle where the result is drawn or styled later, then look. The
 * applier and Gtk::Settings reach beyond one widget, so appliers live no longer than their test
 * and changed settings matter to whatever runs next. The tests that need the keyboard are skipped
 * unless the display is their own.
 */
#include "app/theme/theme_css.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <clocale>
#include <cmath>

#include "app/theme/theme_applier.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/support/child_environment.h"
#include "tests/support/widget_render.h"

namespace corvanta::theme {
namespace {

// Every parse error GTK reports for a style sheet.
std::vector<std::string> parseErrors(const std::string& css) {
  // GTK may report through the signal, through an exception from load_from_data, or both, so one
  // mistake can be listed twice. That does no harm to a comparison with an empty list.
  auto provider = Gtk::CssProvider::create();
  std::vector<std::string> errors;
  provider->signal_parsing_error().connect(
      [&](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
        // Section lines count from zero; adding one makes a mistake on the first line read "1:
        // ...".
        errors.push_back(std::to_string(section->get_start_line() + 1) + ": " + error.what());
      });
  try {
    provider->load_from_data(css);
  } catch (const Glib::Error& e) {
    errors.push_back(e.what());
  }
  return errors;
}

// `pureBlack` only reaches darkFor; the light themes have no such argument, so it stays false in
// their rows.
struct Variant {
  const char* language;
  bool dark, highContrast, pureBlack;
};

TEST(ThemeCssTest, EveryVariantParsesAndCarriesItsColours) {
  const Variant variants[] = {{"en", true, false, false}, {"en", true, true, false}, {"en", true, false, true},
                              {"fa", true, true, true},   {"en", false, false, false}, {"ar", false, true, false}};
  for (const Variant& v : variants) {
    const CorvantaTheme& t =
        v.dark ? CorvantaTheme::darkFor(v.language, v.highContrast, v.pureBlack) : CorvantaTheme::lightFor(v.language, v.highContrast);
    const std::string css = themeCss(t);
    SCOPED_TRACE(t.key);
    EXPECT_EQ(parseErrors(css), std::vector<std::string>{});
    EXPECT_NE(css.find("background-color: " + cssColor(t.tokens.bg)), std::string::npos);
    EXPECT_NE(css.find("font-family: \"" + t.fontFamily + "\""), std::string::npos);
    // The outlined button's rest side is the scheme's outline (textPrimary in high contrast).
    EXPECT_NE(css.find("button.outlined { border: 1px solid " + cssColor(t.scheme.outline)), std::string::npos);
    EXPECT_NE(css.find(".snack-bar { background-color: " + cssColor(t.snackBarBackground())), std::string::npos);
  }
  // The loop compares a sheet with its own theme's values, which would not notice a flag without
  // effect. These two pin the outcome of a flag: pure black gives the root #000000, and high
  // contrast gives the outlined button the text colour of the ordinary dark tokens.
  EXPECT_NE(themeCss(CorvantaTheme::darkFor("en", false, true)).find(".corvanta-root, window.corvanta { background-color: #000000"),
            std::string::npos);
  EXPECT_NE(themeCss(CorvantaTheme::darkFor("en", true)).find("button.outlined { border: 1px solid " +
                                                                cssColor(CorvantaTokens::dark().textPrimary)),
            std::string::npos);
}

TEST(ThemeCssTest, NumbersIgnoreTheProcessLocale) {
  // Turkish and Persian write decimals with a comma or their own separator; CSS must not.
  for (const char* loc : {"tr_TR.UTF-8", "fa_IR.UTF-8"}) {
    // A false return means the check for this locale is not to be made in this process, so the
    // loop moves on to the next one.
    if (!corvanta::test::runsWithEnvironment({{"LC_NUMERIC", loc}})) continue;
    // With a null name setlocale changes nothing and returns the locale in force. Another name
    // than the requested one means the system could not provide it.
    if (std::string(std::setlocale(LC_NUMERIC, nullptr)) != loc) GTEST_SKIP() << loc << " is not installed";
    const std::string css = themeCss(CorvantaTheme::lightFor("tr"));
    // Under a locale with a decimal comma, a number formatted the usual C way would come out as
    // "1,5px" and this search would fail.
    EXPECT_NE(css.find("1.5px solid"), std::string::npos) << loc;
    EXPECT_NE(css.find("rgba(0,0,0,0.090)"), std::string::npos) << loc;
  }
  // The same check under whatever locale the test process already has, so the number format is
  // tested even where neither locale above is installed.
  const std::string css = themeCss(CorvantaTheme::lightFor("tr"));
  EXPECT_NE(css.find("1.5px solid"), std::string::npos);
  EXPECT_NE(css.find("rgba(0,0,0,0.090)"), std::string::npos);
}

TEST(ThemeApplierTest, AppliesRestylesAndAnswersTokens) {
  Gtk::Box root;
  root.get_style_context()->add_class("corvanta-root");
  Gtk::Label label("x");
  label.get_style_context()->add_class("fg-accent");
  root.pack_start(label);
  auto window = test::showInWindow(root, 200, 100);
  {
    // The block ends the applier's life while the label lives on, so the lookups after it show
    // what answers when there is no applier.
    ThemeApplier applier;
    applier.apply(CorvantaTheme::darkFor("en"), &root);
    test::settle();
    EXPECT_EQ(ThemeApplier::forScreen({}), &applier);
    // Compares addresses, not contents: darkFor and lightFor return the same object for the same
    // arguments, and tokensFor must hand out that object's own tokens.
    EXPECT_EQ(&tokensFor(label), &CorvantaTheme::darkFor("en").tokens);
    const Gdk::RGBA dark = label.get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
    EXPECT_NEAR(dark.get_red(), 0xFF / 255.0, 0.01);
    EXPECT_NEAR(dark.get_green(), 0x5A / 255.0, 0.01);

    // Connected after the first apply, so only later changes count: one for the switch to light,
    // none for the repeat.
    int changes = 0;
    applier.signalChanged().connect([&] { ++changes; });
    applier.apply(CorvantaTheme::lightFor("en"), &root);
    test::settle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(applier.current(), &CorvantaTheme::lightFor("en"));
    const Gdk::RGBA light = label.get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
    // 0xB9 is 185, about 0.73, against 1.0 for the dark theme's red. The tolerance of 0.01 is
    // under three steps of 255, so the old colour cannot pass for the new one.
    EXPECT_NEAR(light.get_red(), 0xB9 / 255.0, 0.01);
    // Applying the same theme again does nothing.
    applier.apply(CorvantaTheme::lightFor("en"), &root);
    EXPECT_EQ(changes, 1);
  }
  // Without an applier the built-in set of the platform's preference answers.
  EXPECT_EQ(ThemeApplier::forScreen({}), nullptr);
  const auto& fallback = tokensFor(label);
  EXPECT_TRUE(&fallback == &CorvantaTokens::dark() || &fallback == &CorvantaTokens::light());
}

TEST(ThemeApplierTest, TheToolkitsDarkPreferenceIsWrittenOnlyWhenItChanges) {
  auto settings = Gtk::Settings::get_default();
  // Set before the counter is connected, so that this write is not counted and the first light
  // theme finds the preference already as it needs it.
  settings->property_gtk_application_prefer_dark_theme() = false;
  int writes = 0;
  auto counted = settings->property_gtk_application_prefer_dark_theme().signal_changed().connect([&] { ++writes; });
  {
    ThemeApplier applier;
    applier.apply(CorvantaTheme::lightFor("en"), nullptr);
    EXPECT_EQ(writes, 0);
    applier.apply(CorvantaTheme::darkFor("en"), nullptr);
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(settings->property_gtk_application_prefer_dark_theme().get_value());
    // The theme changes here but stays dark, so the count must hold at 1; going back to light
    // makes it 2.
    applier.apply(CorvantaTheme::darkFor("fa"), nullptr);
    EXPECT_EQ(writes, 1);
    applier.apply(CorvantaTheme::lightFor("fa"), nullptr);
    EXPECT_EQ(writes, 2);
    EXPECT_FALSE(settings->property_gtk_application_prefer_dark_theme().get_value());
  }
  // The settings object outlives this test, so a handler left connected would later write to a
  // counter that no longer exists.
  counted.disconnect();
}

// How many pixels of `picture` are within a few steps of `colour` (an ARGB token), and how many
// are near white.
std::pair<int, int> accentAndWhitePixels(const Glib::RefPtr<Gdk::Pixbuf>& picture, Argb colour) {
  // Takes the colour apart by bytes and ignores its alpha: 0xFF102030 gives 16, 32 and 48. A pixel
  // matches when every channel is at most 11 steps away.
  const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  int accent = 0, white = 0;
  for (int y = 0; y < picture->get_height(); ++y) {
    for (int x = 0; x < picture->get_width(); ++x) {
      // Rows may be padded, so the start of a row comes from the rowstride and not from the width
      // times the channels.
      const guint8* p = picture->get_pixels() + y * picture->get_rowstride() + x * picture->get_n_channels();
      // Pixels that are largely see-through, such as smoothed edges, count as neither colour.
      if (picture->get_has_alpha() && p[3] < 200) continue;
      if (std::abs(p[0] - r) < 12 && std::abs(p[1] - g) < 12 && std::abs(p[2] - b) < 12) ++accent;
      if (p[0] > 230 && p[1] > 230 && p[2] > 230) ++white;
    }
  }
  return {accent, white};
}

// Check boxes and radio marks take the theme's accent when set and show no light box of the
// system theme on a dark page.
TEST(ThemeApplierTest, CheckBoxesAndRadioMarksTakeTheAccent) {
  Gtk::Box root(Gtk::ORIENTATION_VERTICAL, 8);
  root.get_style_context()->add_class("corvanta-root");
  Gtk::CheckButton off, on;
  on.set_active(true);
  Gtk::RadioButton radioOn, radioOff;
  // Joined before one is set, so that setting radioOn leaves radioOff unset; a radio button alone
  // in its group would be set from the start.
  radioOff.join_group(radioOn);
  radioOn.set_active(true);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&off, &on, &radioOn, &radioOff}) root.pack_start(*w, false, false);
  auto window = test::showInWindow(root, 200, 200);
  ThemeApplier applier;
  const CorvantaTheme& dark = CorvantaTheme::darkFor("en");
  applier.apply(dark, &root);
  test::settle();
  const Argb accent = dark.scheme.primary;
  const auto [offAccent, offWhite] = accentAndWhitePixels(test::renderWidget(off), accent);
  EXPECT_EQ(offAccent, 0);
  EXPECT_EQ(offWhite, 0);
  for (Gtk::Widget* set : std::initializer_list<Gtk::Widget*>{&on, &radioOn}) {
    const auto [setAccent, setWhite] = accentAndWhitePixels(test::renderWidget(*set), accent);
    EXPECT_GT(setAccent, 10);
    // The whole picture counts, so the tick and the dot must not be near white either, not just
    // the box around them.
    EXPECT_EQ(setWhite, 0);
  }
  EXPECT_EQ(accentAndWhitePixels(test::renderWidget(radioOff), accent).second, 0);
}

// A list's cursor row, while the list has the keyboard, is ringed in the theme's accent as a
// focused button is, in light and in dark with higher contrast; not with the toolkit's faint dots.
TEST(ThemeApplierTest, AFocusedListRingsItsCursorRowInTheAccent) {
  // Takes the keyboard, which another program's window on a shared display can take away.
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  // The text comes from the index, so the values in the model do not matter, only their number.
  // The cast relies on the list handing back rows that createRow made.
  class Rows : public widgets::RowFactory {
   public:
    Gtk::Widget* createRow() override { return new Gtk::Label(); }
    void bindRow(Gtk::Widget& row, std::size_t index) override {
      static_cast<Gtk::Label&>(row).set_text("Row " + std::to_string(index));
    }
  };
  // Holds a reference, which is fine because the themes outlive the loop; a theme returned by
  // value would be gone once the list of cases was built.
  struct Case {
    const char* name;
    const CorvantaTheme& theme;
  };
  for (const Case& c : {Case{"light", CorvantaTheme::lightFor("en")}, Case{"dark, higher contrast", CorvantaTheme::darkFor("en", true)}}) {
    SCOPED_TRACE(c.name);
    Gtk::Box root;
    root.get_style_context()->add_class("corvanta-root");
    auto* list = Gtk::make_managed<widgets::VirtualList>();
    list->setRowHeight(56);
    list->setModel(std::make_shared<widgets::VectorListModel<int>>(std::vector<int>{0, 1, 2}));
    list->setFactory(std::make_shared<Rows>());
    list->set_can_focus(true);
    root.pack_start(*list, true, true);
    auto window = test::showInWindow(root, 320, 240);
    ThemeApplier applier;
    applier.apply(c.theme, &root);
    ASSERT_TRUE(test::holdKeyboard(*window));
    // GTK draws focus only once the keyboard has been used to move about. The Tab press and
    // release bring that about; without them has_visible_focus below could be false although the
    // list has the focus.
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
      test::sendKeyEvent(*window, type, GDK_KEY_Tab, test::keycodeOf(GDK_KEY_Tab));
    // The middle row of three, so that the ring has a neighbour on both sides.
    list->setCursor(1);
    test::settle();
    ASSERT_TRUE(list->has_visible_focus());
    Gtk::Widget* row = list->rowForIndex(1);
    ASSERT_NE(row, nullptr);
    const auto picture = test::renderWidget(*list);
    const Gtk::Allocation box = row->get_allocation();
    // The cut-out shares the picture's pixels and does not copy them. It limits the count to the
    // cursor row, so accent elsewhere in the list cannot help the test pass.
    const auto ringed = Glib::wrap(gdk_pixbuf_new_subpixbuf(picture->gobj(), box.get_x(), box.get_y(),
                                                            box.get_width(), box.get_height()));
    // Two pixels wide round the row: well over its width in accent pixels.
    EXPECT_GT(accentAndWhitePixels(ringed, c.theme.tokens.accent).first, 2 * box.get_width());
  }
}

// A slider with the keyboard (the mini player's volume) is ringed in the accent like a button,
// not with the toolkit's faint dots.
TEST(ThemeApplierTest, AFocusedSliderIsRingedInTheAccent) {
  if (!g_getenv("CORVANTA_TEST_OWN_DISPLAY")) GTEST_SKIP() << "runs on a display of its own";
  const CorvantaTheme& theme = CorvantaTheme::lightFor("en");
  Gtk::Box root;
  root.get_style_context()->add_class("corvanta-root");
  // Gives the focus a place to start from, so that Tab carries it to the slider by keyboard.
  auto* other = Gtk::make_managed<Gtk::Button>("Before");
  auto* scale = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
  scale->set_range(0, 100);
  scale->set_value(0);  // no accent highlight along the trough
  scale->set_draw_value(false);
  scale->set_size_request(96, 48);
  scale->set_margin_start(12);
  scale->set_margin_end(12);
  root.pack_start(*other, false, false);
  root.pack_start(*scale, false, false);
  auto window = test::showInWindow(root, 320, 80);
  ThemeApplier applier;
  applier.apply(theme, &root);
  ASSERT_TRUE(test::holdKeyboard(*window));
  other->grab_focus();
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE})
    test::sendKeyEvent(*window, type, GDK_KEY_Tab, test::keycodeOf(GDK_KEY_Tab));
  test::settle();
  ASSERT_TRUE(scale->has_visible_focus());
  const Gtk::Allocation box = scale->get_allocation();
  // Renders the root and not the slider alone, because the ring may lie outside the slider's own
  // allocation.
  const auto picture = test::renderWidget(root);
  // Widens the cut by 8 pixels on each side. The slider's 12-pixel margins keep that inside the
  // root and clear of the button before it.
  const auto around = Glib::wrap(gdk_pixbuf_new_subpixbuf(picture->gobj(), box.get_x() - 8, box.get_y(),
                                                          box.get_width() + 16, box.get_height()));
  // The knob alone is a 14-pixel disc; a ring round the slider adds well over its width again.
  EXPECT_GT(accentAndWhitePixels(around, theme.tokens.accent).first, 14 * 14 + 2 * box.get_width());
}

// A disabled filled or tonal button looks disabled: neither its fill nor its text colour stays.
TEST(ThemeApplierTest, DisabledFilledAndTonalButtonsLoseTheirColours) {
  Gtk::Box root;
  root.get_style_context()->add_class("corvanta-root");
  Gtk::Button filled("Send"), tonal("Retry");
  filled.get_style_context()->add_class("filled");
  tonal.get_style_context()->add_class("tonal");
  root.pack_start(filled);
  root.pack_start(tonal);
  auto window = test::showInWindow(root, 300, 100);
  ThemeApplier applier;
  applier.apply(CorvantaTheme::lightFor("en"), &root);
  test::settle();
  for (Gtk::Button* button : {&filled, &tonal}) {
    SCOPED_TRACE(button->get_label());
    auto style = button->get_style_context();
    // Reads the enabled colours first, from the same button, so each kind is compared with itself
    // and no colour has to be written down here.
    button->set_sensitive(true);
    const Gdk::RGBA fill = style->get_background_color(style->get_state());
    const Gdk::RGBA text = style->get_color(style->get_state());
    button->set_sensitive(false);
    // Without the insensitive flag the reads below would ask for the same state twice and say
    // nothing about disabled buttons.
    ASSERT_TRUE(style->get_state() & Gtk::STATE_FLAG_INSENSITIVE);
    EXPECT_NE(style->get_background_color(style->get_state()), fill);
    EXPECT_NE(style->get_color(style->get_state()), text);
    EXPECT_LT(style->get_color(style->get_state()).get_alpha(), 0.5) << "the text is faded";
  }
}

TEST(ThemeApplierTest, TextStyleSetsClassAndPangoLineHeight) {
  Gtk::Label label("x");
  // Two roles in a row on one label: the second must take away the class of the first, or both
  // styles would apply at once.
  applyTextStyle(label, TextRole::titleMedium);
  applyTextStyle(label, TextRole::bodyLarge);
  EXPECT_TRUE(label.get_style_context()->has_class("text-bodyLarge"));
  EXPECT_FALSE(label.get_style_context()->has_class("text-titleMedium"));
  // The list still belongs to the label and must not be freed here; the iterator made from it
  // belongs to the test and is destroyed at the end.
  PangoAttrList* attrs = gtk_label_get_attributes(label.gobj());
  ASSERT_NE(attrs, nullptr);
  PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
  // Pango returns the common PangoAttribute header, which is the first member of both structs, so
  // the cast is valid for the attribute type asked for.
  auto* height = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_ABSOLUTE_LINE_HEIGHT));
  auto* desc = reinterpret_cast<PangoAttrFontDesc*>(pango_attr_iterator_get(it, PANGO_ATTR_FONT_DESC));
  ASSERT_NE(height, nullptr);
  ASSERT_NE(desc, nullptr);
  // bodyLarge: 15 px type on 23 px lines.
  EXPECT_EQ(height->value, static_cast<int>(std::lround(23.0 * textScaleFactor() * PANGO_SCALE)));
  EXPECT_STREQ(pango_font_description_get_variations(desc->desc), "wght=400");
  pango_attr_iterator_destroy(it);
}

}  // namespace
}  // namespace corvanta::theme

namespace corvanta::theme {
namespace {

// Watches the loaded style sheet and not the widgets. It expects animations to be off when it
// begins, and turns them off again before it ends.
TEST(ThemeApplierTest, ThemeChangeAnimatesOnlyWhenAnimationsAreOn) {
  Gtk::Box root;
  auto window = test::showInWindow(root, 200, 100);
  ThemeApplier applier;
  applier.apply(CorvantaTheme::darkFor("en"), &root);
  const std::string lightCss = themeCss(CorvantaTheme::lightFor("en"));

  // Reduced motion: the new style sheet is in place at once.
  applier.apply(CorvantaTheme::lightFor("en"), &root);
  EXPECT_EQ(applier.loadedCss(), lightCss);

  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  applier.apply(CorvantaTheme::darkFor("en"), &root);
  // The applier names its target at once, while the loaded sheet is still on its way there.
  EXPECT_EQ(applier.current(), &CorvantaTheme::darkFor("en"));
  // Palettes in between are drawn on the way, and the change ends on the exact theme.
  bool sawBetween = false;
  const std::string darkCss = themeCss(CorvantaTheme::darkFor("en"));
  // The condition also does the watching: each time it is asked, it notes whether the loaded sheet
  // is neither the light nor the dark one. A jump straight to dark would end the wait with
  // sawBetween still false.
  corvanta::test::runUntil([&] {
    sawBetween |= applier.loadedCss() != darkCss && applier.loadedCss() != lightCss;
    return applier.loadedCss() == darkCss;
  });
  // Settings are shared by the whole process, so animations left on would make later theme changes
  // gradual where a test expects them at once.
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  EXPECT_TRUE(sawBetween);
  EXPECT_EQ(applier.loadedCss(), darkCss);
}

}  // namespace
}  // namespace corvanta::theme
