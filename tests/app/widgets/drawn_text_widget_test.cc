// Wrapped painted text starts at the widget's start edge whatever the direction of its own letters.

#include "app/widgets/drawn_text.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/theme/theme_applier.h"

namespace corvanta::widgets {
namespace {

// The leftmost and rightmost painted columns of `text` wrapped over two lines in a 300-wide area.
std::pair<int, int> paintedColumns(Gtk::TextDirection direction, const std::string& text) {
  Gtk::Label host;
  host.set_direction(direction);
  DrawnText drawn(theme::TextRole::titleSmall);
  drawn.setText(direction == Gtk::TEXT_DIR_RTL ? "Before" : "پیش");
  drawn.setLines(2);
  // A recycled row: the layout made for one text, then given another.
  drawn.heightAt(host, 300);
  drawn.setText(text);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 300, 80);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb(0, 0, 0);
  drawn.paint(cr, host, 0, 0, 300);
  surface->flush();
  int left = 300, right = -1;
  const unsigned char* data = surface->get_data();
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 300; ++x)
      if (data[y * surface->get_stride() + x * 4 + 3] > 0) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

TEST(DrawnTextTest, WrappedTextStartsAtTheWidgetsStartEdge) {
  struct Case {
    Gtk::TextDirection direction;
    const char* text;
  };
  for (const Case& c : {Case{Gtk::TEXT_DIR_LTR, "Broken Uploads"}, Case{Gtk::TEXT_DIR_LTR, "موسیقی سنتی"},
                        Case{Gtk::TEXT_DIR_RTL, "Broken Uploads"}, Case{Gtk::TEXT_DIR_RTL, "موسیقی سنتی"}}) {
    const auto [left, right] = paintedColumns(c.direction, c.text);
    ASSERT_GE(right, 0) << c.text;
    if (c.direction == Gtk::TEXT_DIR_RTL) EXPECT_GT(left, 150) << c.text << " sits at the right";
    else EXPECT_LT(right, 150) << c.text << " sits at the left";
  }
}

// The pixels of one line painted in a 120-wide box of a 200-wide area; `prepare` runs first.
std::vector<unsigned char> paintedLine(Gtk::Widget& host, DrawnText& drawn) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 200, 30);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb(0, 0, 0);
  drawn.paint(cr, host, 40, 0, 120);
  surface->flush();
  const unsigned char* data = surface->get_data();
  return std::vector<unsigned char>(data, data + surface->get_stride() * 30);
}

TEST(DrawnTextTest, ALineShapedAheadAtItsWidthPaintsAsOneShapedAtThePaint) {
  struct Case {
    Gtk::TextDirection direction;
    const char* shown;  // before: the text a recycled row showed
    const char* text;
  };
  // Cut and uncut texts of both directions, in both widget directions.
  for (const Case& c : {Case{Gtk::TEXT_DIR_LTR, "Short", "A title far too long for the box it is painted in"},
                        Case{Gtk::TEXT_DIR_LTR, "A title far too long for the box", "Short"},
                        Case{Gtk::TEXT_DIR_RTL, "Short", "موسیقی سنتی ایرانی با عنوانی بسیار بلند"},
                        Case{Gtk::TEXT_DIR_RTL, "موسیقی سنتی ایرانی با عنوانی بسیار بلند", "Short"},
                        Case{Gtk::TEXT_DIR_RTL, "آوا", "A title far too long for the box it is painted in"}}) {
    Gtk::Label host;
    host.set_direction(c.direction);
    DrawnText plain(theme::TextRole::bodyMedium);
    plain.setText(c.text);
    DrawnText ahead(theme::TextRole::bodyMedium);
    ahead.setText(c.shown);
    ahead.shapeAt(host, 120);
    ahead.setText(c.text);
    ahead.shapeAt(host, 120);
    EXPECT_EQ(paintedLine(host, ahead), paintedLine(host, plain)) << c.text;
  }
}

// A one-line text painted as a PangoLayout of it paints, which is how these texts were drawn
// before they were shaped on their own: the reference their pixels must match.
struct LayoutText {
  Glib::RefPtr<Pango::Layout> layout;

  LayoutText(Gtk::Widget& widget, theme::TextRole role, std::optional<int> weight, const std::string& text)
      : layout(widget.create_pango_layout(text)) {
    auto style = widget.get_style_context();
    style->context_save();
    style->add_class(std::string("text-") + theme::textRoleName(role));
    Pango::FontDescription font = style->get_font(Gtk::STATE_FLAG_NORMAL);
    style->context_restore();
    const theme::TextStyle& textStyle = theme::CorvantaTheme::darkFor("en").style(role);
    const std::string variation = "wght=" + std::to_string(static_cast<int>(textStyle.wghtVariation));
    pango_font_description_set_variations(font.gobj(), variation.c_str());
    if (weight) font.set_weight(static_cast<Pango::Weight>(*weight));
    layout->set_font_description(font);
    const double linePx = textStyle.size * textStyle.height * theme::textScaleFactor();
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_line_height_new_absolute(static_cast<int>(std::lround(linePx * PANGO_SCALE))));
    pango_layout_set_attributes(layout->gobj(), attrs);
    pango_attr_list_unref(attrs);
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
  }
  std::pair<int, int> natural() {
    layout->set_width(-1);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    return {w, h};
  }
  // Cut to `width` ahead of painting (`ahead`), or measured first and cut only when too wide.
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, double x, double y, int width, bool ahead) {
    if (ahead) layout->set_width(width * PANGO_SCALE);
    else layout->set_width(natural().first > width ? width * PANGO_SCALE : -1);
    Pango::Rectangle ink, logical;
    layout->get_pixel_extents(ink, logical);
    const double left = widget.get_direction() == Gtk::TEXT_DIR_RTL ? x + width - logical.get_width() : x;
    cr->move_to(left - logical.get_x(), y);
    pango_cairo_show_layout(cr->cobj(), layout->gobj());
  }
};

template <typename Paint>
std::vector<unsigned char> pixels(int scale, Paint&& paint) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 340 * scale, 40 * scale);
  cairo_surface_set_device_scale(surface->cobj(), scale, scale);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb(0.1, 0.2, 0.3);
  paint(cr);
  surface->flush();
  const unsigned char* data = surface->get_data();
  return std::vector<unsigned char>(data, data + surface->get_stride() * 40 * scale);
}

TEST(DrawnTextTest, AOneLineTextPaintsTheSamePixelsAsItsLayout) {
  const std::vector<std::string> texts = {
      "Track title number 4012", "Artist 12 · 3:15", "2024 · 44:03", "موسیقی سنتی ایرانی", "שלום עולם",
      "Hello سلام world", "سلام Hello ۱۲۳ دنیا", "123 سلام", "(Live) 1979 – remaster", "مُوسِيقَى",
      "e\u0301le\u0300ve Cafe\u0301 n\u0303", "Song 🎵🔥 ❤️", "👩‍👩‍👧 family 🇮🇷", "音楽 のタイトル", "संगीत का नाम",
      " Title with spaces  ", "Łódź Café Ñandú × ½ «ß»", "(c) ©2024 ®", "No glyph \uE000\u0378 here", "co\u00ADop", "\u200fRLM first", "", "One\ttab", "Two\nlines", "x",
      "A title far too long for the box it is painted in, which needs the ellipsis at its end",
      // Durations carry a left-to-right mark.
      "Artist 12 · \u200e3:15", "\u200e3:15 Artist", "Artist 12 · \u200e3:15 · a tail far too long for the box it is in",
      // Words the cut falls in or near, and soft hyphens, which shaping looks through.
      "Track title number 4012 with a longer tail", "AV To Wa 10 11 0.0 fi ffl Tj", "V\u00adA T\u00ado co\u00ad\u00adop V\u200eA",
      // Words of the texts above again, in other orders and next to other letters.
      "number 2104 title Track  Track", "Wa To AV 0.0 11 10", "Artist: 4012·3:15 (Track)"};
  struct Setup {
    Gtk::TextDirection direction;
    theme::TextRole role;
    std::optional<int> weight;
    int scale;
    // The host's font family (none: the default one), for fonts that join letters across a space
    // or kern with the old table.
    const char* family = nullptr;
  };
  for (const Setup& setup : {Setup{Gtk::TEXT_DIR_LTR, theme::TextRole::bodyMedium, std::nullopt, 1},
                             Setup{Gtk::TEXT_DIR_RTL, theme::TextRole::bodySmall, std::nullopt, 1},
                             Setup{Gtk::TEXT_DIR_LTR, theme::TextRole::titleSmall, 700, 2},
                             Setup{Gtk::TEXT_DIR_RTL, theme::TextRole::bodyLarge, 300, 2},
                             Setup{Gtk::TEXT_DIR_LTR, theme::TextRole::bodyMedium, std::nullopt, 1, "DejaVu Sans"},
                             Setup{Gtk::TEXT_DIR_RTL, theme::TextRole::bodySmall, std::nullopt, 2, "Noto Sans Symbols"}}) {
    Gtk::Label host;
    host.set_direction(setup.direction);
    if (setup.family) {
      auto css = Gtk::CssProvider::create();
      css->load_from_data(std::string("label { font-family: \"") + setup.family + "\"; }");
      host.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 10);
    }
    for (const std::string& text : texts) {
      LayoutText reference(host, setup.role, setup.weight, text);
      const auto [naturalWidth, naturalHeight] = reference.natural();
      DrawnText measured(setup.role);
      measured.setWeight(setup.weight);
      measured.setText(text);
      EXPECT_EQ(measured.naturalWidth(host), naturalWidth) << text;
      EXPECT_EQ(measured.lineHeight(host), naturalHeight) << text;
      // Roomy, exactly as wide as the text, a pixel short of it (cut), narrow, and narrower than
      // the ellipsis.
      for (const int width : {300, naturalWidth, naturalWidth - 1, 60, 4}) {
        if (width <= 0) continue;
        for (const bool ahead : {false, true}) {
          DrawnText drawn(setup.role);
          drawn.setWeight(setup.weight);
          drawn.setText(text);
          if (ahead) drawn.shapeAt(host, width);
          const auto got = pixels(setup.scale, [&](const auto& cr) { drawn.paint(cr, host, 13, 4, width); });
          LayoutText painted(host, setup.role, setup.weight, text);
          const auto want = pixels(setup.scale, [&](const auto& cr) { painted.paint(cr, host, 13, 4, width, ahead); });
          EXPECT_TRUE(got == want) << '"' << text << "\" " << width << (ahead ? " shaped ahead" : "") << " scale "
                                   << setup.scale << (setup.direction == Gtk::TEXT_DIR_RTL ? " rtl" : " ltr");
        }
      }
    }
  }
}

// The role's size comes from the theme's style sheet, which can be put on the screen or taken off
// after a text of the role was measured under the same widget font.
TEST(DrawnTextTest, ATextOfARoleMeasuresInTheStyleSheetInForce) {
  Gtk::Label host;
  const std::string text = "Track title number 4012";
  auto measuresAsItsLayout = [&](const char* when) {
    DrawnText drawn(theme::TextRole::bodySmall);
    drawn.setText(text);
    LayoutText reference(host, theme::TextRole::bodySmall, std::nullopt, text);
    EXPECT_EQ(drawn.naturalWidth(host), reference.natural().first) << when;
  };
  measuresAsItsLayout("before the theme");
  {
    theme::ThemeApplier applier;
    applier.apply(theme::CorvantaTheme::darkFor("en"));
    measuresAsItsLayout("under the theme");
  }
  measuresAsItsLayout("after the theme");
}

// The font the default font map gives `family` at 12 px, or null where it gives another family.
PangoFont* loadFamily(const char* family) {
  static PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoFontDescription* description = pango_font_description_from_string((std::string(family) + " 12px").c_str());
  PangoFont* font = pango_context_load_font(context, description);
  pango_font_description_free(description);
  if (!font) return nullptr;
  PangoFontDescription* loaded = pango_font_describe(font);
  const bool same = g_strcmp0(pango_font_description_get_family(loaded), family) == 0;
  pango_font_description_free(loaded);
  if (!same) g_object_unref(font);
  return same ? font : nullptr;
}

TEST(DrawnTextTest, OnlyLettersNoAppliedLookupLooksAtShapeAlone) {
  PangoLanguage* english = pango_language_from_string("en");
  if (PangoFont* font = loadFamily("Noto Sans")) {
    const auto alone = lettersShapedAlone(font, english);
    // Kerned or joined into ligatures: not alone.
    for (const unsigned code : {unsigned('A'), unsigned('V'), unsigned('f'), unsigned('i'), 0xe9u}) EXPECT_FALSE(alone[code]) << code;
    // Nothing in Latin text looks at these (fraction lookups look at digits, but only after a
    // fraction slash).
    for (const unsigned code : {unsigned(' '), unsigned(':'), unsigned('4'), 0xb7u}) EXPECT_TRUE(alone[code]) << code;
    // Shaping looks through the soft hyphen, to the letters on either side of it.
    EXPECT_FALSE(alone[0xad]);
    g_object_unref(font);
  }
  // A font whose lookups join the space with other letters.
  if (PangoFont* font = loadFamily("Noto Sans Symbols")) {
    EXPECT_FALSE(lettersShapedAlone(font, english)[' ']);
    g_object_unref(font);
  }
  // A font with the old kerning table, which HarfBuzz may apply to any two letters.
  if (PangoFont* font = loadFamily("DejaVu Sans")) {
    EXPECT_TRUE(lettersShapedAlone(font, english).none());
    g_object_unref(font);
  }
}

}  // namespace
}  // namespace corvanta::widgets
