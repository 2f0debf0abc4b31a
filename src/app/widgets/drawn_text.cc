#include "app/widgets/drawn_text.h"

#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>
#include <pango/pangocairo.h>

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
  auto style = widget.get_style_context();
  const Pango::FontDescription base = style->get_font(Gtk::STATE_FLAG_NORMAL);
  FontKey key{base.to_string(), static_cast<int>(role), theme::textScaleFactor()};
  if (auto found = resolved.find(key); found != resolved.end()) return found->second;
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
  if (layout_) layout_->set_text(text_);
  return true;
}

bool DrawnText::setWeight(std::optional<int> weight) {
  if (weight == weight_) return false;
  weight_ = weight;
  reset();
  return true;
}

bool DrawnText::setMaxLines(int lines) {
  lines = std::max(1, lines);
  if (lines == maxLines_) return false;
  maxLines_ = lines;
  reset();
  return true;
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
  if (maxLines_ > 1) {
    layout_->set_wrap(Pango::WRAP_WORD_CHAR);
    layout_->set_height(-maxLines_);
    // As a wrapped label's lines: against the widget's start edge, each paragraph flipped to its
    // own direction.
    layout_->set_alignment(widget.get_direction() == Gtk::TEXT_DIR_RTL ? Pango::ALIGN_RIGHT : Pango::ALIGN_LEFT);
  }
  cutTo_ = -1;
  return *layout_.operator->();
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

void DrawnText::wrapAt(int width) {
  if (width == cutTo_) return;
  layout_->set_width(width * PANGO_SCALE);
  cutTo_ = width;
}

int DrawnText::heightFor(Gtk::Widget& widget, int width) {
  layout(widget);
  wrapAt(std::max(1, width));
  int w = 0, h = 0;
  layout_->get_pixel_size(w, h);
  return h;
}

int DrawnText::naturalWidth(Gtk::Widget& widget) {
  measure(widget);
  return natural_->first;
}

int DrawnText::lineHeight(Gtk::Widget& widget) {
  measure(widget);
  return natural_->second;
}

void DrawnText::paint(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, double x, double y, int width) {
  if (text_.empty() || width <= 0) return;
  auto& l = layout(widget);
  if (maxLines_ > 1) {
    // Wrapped at the width it was measured at: the shaping of the measure paints.
    wrapAt(width);
  } else {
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
