#include "features/playback/presentation/time_text_view.h"

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "features/playback/presentation/waveform_seek_bar.h"

namespace corvanta::playback {

TimeTextView::TimeTextView(theme::TextRole role) : role_(role) {
  set_has_window(false);
  set_name("time-text");
  get_style_context()->add_class(std::string("text-") + theme::textRoleName(role));
  widgets::setAccessibleRole(*this, ATK_ROLE_LABEL);
}

TimeTextView::~TimeTextView() = default;

void TimeTextView::setText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  if (layout_) layout_->set_text(text_);
  widgets::setAccessibleName(*this, text_);
  if (askedWidth_ < 0 || wantedWidth() != askedWidth_) {
    queue_resize();
  } else {
    queueDrawWithBars(*this);
  }
}

void TimeTextView::setRoomFor(const std::string& text) {
  if (text == room_) return;
  room_ = text;
  roomWidth_ = -1;
  if (askedWidth_ >= 0 && wantedWidth() != askedWidth_) queue_resize();
}

void TimeTextView::setXAlign(double xalign) {
  if (xalign == xalign_) return;
  xalign_ = xalign;
  queue_draw();
}

Glib::RefPtr<Pango::Layout> TimeTextView::layoutOf(const std::string& text) const {
  auto layout = const_cast<TimeTextView*>(this)->create_pango_layout(text);
  PangoAttrList* attrs = theme::textAttributes(role_);
  // Every digit as wide as any other: the text keeps its width from second to second.
  pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum"));
  pango_layout_set_attributes(layout->gobj(), attrs);
  pango_attr_list_unref(attrs);
  return layout;
}

int TimeTextView::widthOf(const std::string& text) const {
  if (text.empty()) return 0;
  int width = 0, height = 0;
  layoutOf(text)->get_pixel_size(width, height);
  return width;
}

namespace {

// A text with every ASCII digit as 0: with tabular digits, texts of the same pattern are as wide.
std::string digitPattern(const std::string& text) {
  std::string pattern = text;
  for (char& c : pattern) {
    if (c >= '1' && c <= '9') c = '0';
  }
  return pattern;
}

}  // namespace

int TimeTextView::wantedWidth() const {
  // A new second keeps the pattern of the last ("1:09" and "1:10"): nothing is shaped again.
  std::string pattern = digitPattern(text_);
  if (pattern != textPattern_) {
    textPattern_ = std::move(pattern);
    textWidth_ = widthOf(text_);
  }
  if (roomWidth_ < 0) roomWidth_ = widthOf(room_);
  return std::max(textWidth_, roomWidth_);
}

void TimeTextView::get_preferred_width_vfunc(int& minimum, int& natural) const {
  askedWidth_ = wantedWidth();
  minimum = natural = askedWidth_;
}

void TimeTextView::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int width = 0, height = 0;
  layoutOf(text_.empty() ? room_ : text_)->get_pixel_size(width, height);
  minimum = natural = height;
}

bool TimeTextView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paint(cr);
  return true;
}

void TimeTextView::paint(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (text_.empty()) return;
  // Kept from paint to paint: a new second sets its text alone.
  if (!layout_) layout_ = layoutOf(text_);
  const auto& layout = layout_;
  int width = 0, height = 0;
  layout->get_pixel_size(width, height);
  // Centred in its box as a label is, or where it was told to stand.
  const double x = (get_allocated_width() - width) * xalign_;
  const double y = (get_allocated_height() - height) / 2.0;
  gtk_render_layout(get_style_context()->gobj(), cr->cobj(), x, y, layout->gobj());
}

void TimeTextView::on_style_updated() {
  Gtk::Widget::on_style_updated();
  layout_.reset();
  askedWidth_ = -1;
  textPattern_.reset();
  roomWidth_ = -1;
  queue_resize();
}

void TimeTextView::on_direction_changed(Gtk::TextDirection previous) {
  Gtk::Widget::on_direction_changed(previous);
  layout_.reset();
  queue_draw();
}

}  // namespace corvanta::playback
