#include "app/widgets/drawn_text.h"

#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>
#include <pango/pangocairo.h>
#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "app/theme/theme_applier.h"

namespace corvanta::widgets {

namespace {

// The font a label of `role` gets under `widget`'s style, resolved once per base font and role:
// resolving asks the style machinery, which a row must not do per bind.
Pango::FontDescription roleFont(Gtk::Widget& widget, theme::TextRole role) {
  using FontKey = std::tuple<std::string, int, double>;
  static std::map<FontKey, Pango::FontDescription> resolved;
  // The widget's Pango context holds the style's font already (its layouts need the context
  // anyway); asking the style for it again costs a property lookup per text.
  const Pango::FontDescription base = widget.get_pango_context()->get_font_description();
  FontKey key{base.to_string(), static_cast<int>(role), theme::textScaleFactor()};
  if (auto found = resolved.find(key); found != resolved.end()) return found->second;
  auto style = widget.get_style_context();
  style->context_save();
  style->add_class(std::string("text-") + theme::textRoleName(role));
  Pango::FontDescription font = style->get_font(Gtk::STATE_FLAG_NORMAL);
  style->context_restore();
  const theme::TextStyle& textStyle = theme::CorvantaTheme::darkFor("en").style(role);
  const std::string variation = "wght=" + std::to_string(static_cast<int>(textStyle.wghtVariation));
  pango_font_description_set_variations(font.gobj(), variation.c_str());
  resolved.emplace(std::move(key), font);
  return font;
}

}  // namespace

bool DrawnText::setText(const std::string& text) {
  if (text == text_) return false;
  text_ = text;
  natural_.reset();
  if (layout_) {
    layout_->set_text(text_);
    if (lines_ > 1) alignWrapped();
  }
  return true;
}

void DrawnText::alignWrapped() {
  // Lines start at the widget's start edge. Pango swaps left and right for a paragraph whose own
  // direction (its first strong letter) differs from the widget's, so an English title in a
  // right-to-left window would otherwise land on the far edge.
  const icu::UnicodeString utf16 = icu::UnicodeString::fromUTF8(text_);
  const UBiDiDirection own = ubidi_getBaseDirection(utf16.getBuffer(), utf16.length());
  const bool swapped = (own == UBIDI_LTR && rtl_) || (own == UBIDI_RTL && !rtl_);
  layout_->set_alignment(rtl_ != swapped ? Pango::ALIGN_RIGHT : Pango::ALIGN_LEFT);
}

bool DrawnText::setWeight(std::optional<int> weight) {
  if (weight == weight_) return false;
  weight_ = weight;
  reset();
  return true;
}

void DrawnText::setLines(int lines) {
  if (lines == lines_) return;
  lines_ = lines;
  reset();
}

void DrawnText::reset() {
  layout_.reset();
  natural_.reset();
  cutTo_ = -1;
}

Pango::Layout& DrawnText::layout(Gtk::Widget& widget) {
  if (layout_) return *layout_.operator->();
  layout_ = widget.create_pango_layout(text_);
  Pango::FontDescription font = roleFont(widget, role_);
  if (weight_) font.set_weight(static_cast<Pango::Weight>(*weight_));
  layout_->set_font_description(font);
  // The line is a multiple of the font size, as applyTextStyle gives labels.
  const theme::TextStyle& style = theme::CorvantaTheme::darkFor("en").style(role_);
  const double linePx = style.size * style.height * theme::textScaleFactor();
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_line_height_new_absolute(static_cast<int>(std::lround(linePx * PANGO_SCALE))));
  pango_layout_set_attributes(layout_->gobj(), attrs);
  pango_attr_list_unref(attrs);
  layout_->set_ellipsize(Pango::ELLIPSIZE_END);
  if (lines_ > 1) {
    layout_->set_wrap(Pango::WRAP_WORD_CHAR);
    layout_->set_height(-lines_);
    rtl_ = widget.get_direction() == Gtk::TEXT_DIR_RTL;
    alignWrapped();
  }
  cutTo_ = -1;
  return *layout_.operator->();
}

void DrawnText::wrapAt(Gtk::Widget& widget, int width) {
  auto& l = layout(widget);
  if (width == cutTo_) return;
  l.set_width(width * PANGO_SCALE);
  cutTo_ = width;
}

int DrawnText::heightAt(Gtk::Widget& widget, int width) {
  if (lines_ <= 1) return lineHeight(widget);
  if (text_.empty()) return 0;
  wrapAt(widget, std::max(width, 1));
  int w = 0, h = 0;
  layout_->get_pixel_size(w, h);
  return h;
}

void DrawnText::measure(Gtk::Widget& widget) {
  if (natural_) return;
  auto& l = layout(widget);
  if (cutTo_ != -1) {
    l.set_width(-1);
    cutTo_ = -1;
  }
  int w = 0, h = 0;
  l.get_pixel_size(w, h);
  natural_.emplace(w, h);
}

int DrawnText::naturalWidth(Gtk::Widget& widget) {
  measure(widget);
  return natural_->first;
}

int DrawnText::lineHeight(Gtk::Widget& widget) {
  measure(widget);
  return natural_->second;
}

void DrawnText::shapeAt(Gtk::Widget& widget, int width) {
  if (text_.empty() || width <= 0 || lines_ > 1) return;
  auto& l = layout(widget);
  if (cutTo_ != width) {
    l.set_width(width * PANGO_SCALE);
    cutTo_ = width;
    natural_.reset();
  }
  Pango::Rectangle ink, logical;
  l.get_pixel_extents(ink, logical);
}

void DrawnText::paint(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, double x, double y, int width) {
  if (text_.empty() || width <= 0) return;
  if (lines_ > 1) {
    // Wrapped at the width, whose lines the layout's alignment places.
    wrapAt(widget, width);
    cr->move_to(x, y);
    pango_cairo_show_layout(cr->cobj(), layout_->gobj());
    return;
  }
  auto& l = layout(widget);
  // A text shaped at this width by shapeAt and not measured since is painted as it is.
  if (natural_ || cutTo_ != width) {
    measure(widget);
    // A text narrower than the room needs no cut, and keeps the shaping its measure made.
    const int cut = natural_->first > width ? width : -1;
    if (cut != cutTo_) {
      l.set_width(cut < 0 ? -1 : cut * PANGO_SCALE);
      cutTo_ = cut;
    }
  }
  Pango::Rectangle ink, logical;
  l.get_pixel_extents(ink, logical);
  const bool rtl = widget.get_direction() == Gtk::TEXT_DIR_RTL;
  const double left = rtl ? x + width - logical.get_width() : x;
  cr->move_to(left - logical.get_x(), y);
  pango_cairo_show_layout(cr->cobj(), l.gobj());
}

}  // namespace corvanta::widgets
