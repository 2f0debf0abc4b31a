#include "app/widgets/multiline_text_field.h"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>

#include "app/theme/theme_applier.h"
#include "app/widgets/character_counter.h"
#include "core/localization/text_direction.h"

namespace corvanta::widgets {

MultilineTextField::MultilineTextField(int maxLength, int minLines, int maxLines)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), maxLength_(maxLength), minLines_(minLines), maxLines_(maxLines) {
  set_name("multiline-text-field");
  view_ = Gtk::make_managed<Gtk::TextView>();
  // The scroller takes the view's own adjustments. Handed the scroller's, the view lays its text out
  // at once to keep its place, before it has a parent or a style, and that layout is thrown away
  // when the field is shown.
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>(view_->get_hadjustment(), view_->get_vadjustment());
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_->set_shadow_type(Gtk::SHADOW_NONE);
  scroller_->get_style_context()->add_class("text-field");
  scroller_->set_propagate_natural_height(true);
  // An empty field never scrolls, so its scrollbars start as plain ones: overlay indicators cost the
  // scroller two windows and a style pass for each hidden scrollbar when it is realized. They come
  // with the first text, before there is anything to scroll.
  scroller_->set_overlay_scrolling(false);
  view_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view_->set_accepts_tab(false);
  scroller_->add(*view_);
  pack_start(*scroller_, Gtk::PACK_SHRINK);
  // The outline is the scroller's and the focus the view's: the outline shows the focus as a
  // single-line field's does.
  view_->signal_focus_in_event().connect(
      [this](GdkEventFocus*) {
        scroller_->get_style_context()->add_class("focused");
        return false;
      },
      false);
  view_->signal_focus_out_event().connect(
      [this](GdkEventFocus*) {
        scroller_->get_style_context()->remove_class("focused");
        return false;
      },
      false);

  // The hint is painted over the scroller by the field itself (see paintHint) in the style of this
  // label, which stays hidden: a label laid over the text in an overlay costs the overlay a window
  // of its own and the label a layout pass, on every field. It is placed as such a label was:
  // against the top, across the full width less its margins, where the text view's first line starts.
  hint_ = Gtk::make_managed<Gtk::Label>();
  hint_->set_name("multiline-text-field-hint");
  hint_->set_halign(Gtk::ALIGN_FILL);
  hint_->set_valign(Gtk::ALIGN_START);
  hint_->set_xalign(0);
  hint_->set_line_wrap(true);
  // Painted over the text view's area, from its origin: where its first line and the caret start.
  // (Margins from there, as the scroller's border and padding once were, put it a line lower and
  // further in than the caret.)
  hint_->set_margin_start(0);
  hint_->set_margin_end(0);
  hint_->set_margin_top(0);
  theme::applyTextStyle(*hint_, theme::TextRole::bodyLarge);
  hint_->get_style_context()->add_class("fg-textSecondary");
  hint_->set_no_show_all(true);
  pack_start(*hint_, Gtk::PACK_SHRINK);

  auto buffer = view_->get_buffer();
  if (maxLength_ > 0) {
    // Capped before the text lands, so a paste keeps its first characters and nothing flickers.
    buffer->signal_insert().connect(
        [this](const Gtk::TextBuffer::iterator& at, const Glib::ustring& text, int) {
          if (capping_) return;
          auto b = view_->get_buffer();
          const int room = maxLength_ - b->get_char_count();
          const int length = static_cast<int>(text.length());
          if (length <= room) return;
          GtkTextBuffer* raw = b->gobj();
          g_signal_stop_emission_by_name(raw, "insert-text");
          if (room <= 0) return;
          const Glib::ustring kept = text.substr(0, room);
          capping_ = true;
          gtk_text_buffer_insert(raw, const_cast<GtkTextIter*>(at.gobj()), kept.c_str(), -1);
          capping_ = false;
        },
        false);
    counter_ = makeCharacterCounter(buffer, maxLength_);
    pack_start(*counter_, Gtk::PACK_SHRINK);
  }
  buffer->signal_changed().connect(sigc::mem_fun(*this, &MultilineTextField::onChanged));
  // The keyboard's direction places the caret of an empty field (see placeEmptyCaret).
  if (GdkDisplay* display = gdk_display_get_default()) {
    keymap_ = gdk_keymap_get_for_display(display);
    keymapWatch_ = g_signal_connect_swapped(keymap_, "direction-changed", G_CALLBACK(+[](MultilineTextField* self) {
                                              self->placeEmptyCaret();
                                            }),
                                            this);
  }
  signal_direction_changed().connect([this](Gtk::TextDirection) { placeEmptyCaret(); });
  show_all();
  onChanged();
}

MultilineTextField::~MultilineTextField() {
  if (keymap_ && keymapWatch_) g_signal_handler_disconnect(keymap_, keymapWatch_);
}

// A text view lays out a line without letters in the keyboard's direction, so an empty field in a
// right-to-left page showed its caret at the left, under an English keyboard, while its hint sat
// at the right. While the field is empty its line is set against the page's start edge instead.
void MultilineTextField::placeEmptyCaret() {
  Gtk::Justification justification = Gtk::JUSTIFY_LEFT;  // the line's own start
  if (text().empty()) {
    const bool keyboardRtl = keymap_ && gdk_keymap_get_direction(keymap_) == PANGO_DIRECTION_RTL;
    const bool pageRtl = view_->get_direction() == Gtk::TEXT_DIR_RTL;
    if (keyboardRtl != pageRtl) justification = Gtk::JUSTIFY_RIGHT;
  }
  if (view_->get_justification() != justification) view_->set_justification(justification);
}

Glib::RefPtr<Gtk::TextBuffer> MultilineTextField::buffer() const { return view_->get_buffer(); }

std::string MultilineTextField::text() const { return view_->get_buffer()->get_text().raw(); }

void MultilineTextField::setText(const std::string& text) {
  auto b = view_->get_buffer();
  b->set_text("");
  b->insert(b->end(), text);  // through the cap
}

void MultilineTextField::setHint(const std::string& hint) {
  if (hint_->get_text() == hint) return;
  hint_->set_text(hint);
  view_->get_accessible()->set_description(hint);
  if (hintShown_) queue_draw();
}

void MultilineTextField::onChanged() {
  const std::string text = this->text();
  if (!text.empty() && !scroller_->get_overlay_scrolling()) scroller_->set_overlay_scrolling(true);
  if (hintShown_ != text.empty()) {
    hintShown_ = text.empty();
    queue_draw();
  }
  Gtk::TextDirection next = Gtk::TEXT_DIR_NONE;
  if (!text.empty()) {
    next = localization::detectTextDirection(text) == localization::TextDirection::rtl ? Gtk::TEXT_DIR_RTL
                                                                                         : Gtk::TEXT_DIR_LTR;
  }
  if (next != own_) {
    own_ = next;
    // NONE makes the text follow the ambient (parent's) direction again.
    view_->set_direction(next);
  }
  placeEmptyCaret();
}

void MultilineTextField::on_style_updated() {
  Gtk::Box::on_style_updated();
  sizeToLines();
}

bool MultilineTextField::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gtk::Box::on_draw(cr);
  if (hintShown_ && !hint_->get_text().empty()) paintHint(cr);
  return false;
}

// Paints the hint where the label stood when it lay over the scroller in an overlay: the overlay
// placed it over the text view's area inside the scroller's border and padding, its margins inside
// that, as wide as that area and as tall as its text at that width; the label drew its text there
// against its start edge, clipped at its sides by the window the overlay gave it.
void MultilineTextField::paintHint(const Cairo::RefPtr<Cairo::Context>& cr) {
  int sx = 0, sy = 0, vx = 0, vy = 0;
  if (!scroller_->translate_coordinates(*this, 0, 0, sx, sy) || !view_->translate_coordinates(*scroller_, 0, 0, vx, vy))
    return;
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(hint_->gobj()));
  const GtkStateFlags state = gtk_style_context_get_state(style);
  GtkBorder padding{}, border{};
  gtk_style_context_get_padding(style, state, &padding);
  gtk_style_context_get_border(style, state, &border);

  const bool rtl = hint_->get_direction() == Gtk::TEXT_DIR_RTL;
  const int marginStart = hint_->get_margin_start(), marginEnd = hint_->get_margin_end();
  const int labelX = sx + vx + (rtl ? marginEnd : marginStart);
  const int labelY = sy + vy + hint_->get_margin_top();
  const int labelWidth = std::max(0, view_->get_allocated_width() - marginStart - marginEnd);
  const int width = std::max(0, labelWidth - padding.left - padding.right - border.left - border.right);

  // Laid out as the label lays its text out, in a context made from its style as it is now: a
  // hidden widget is not told of a new style, so its own layout and context may be older.
  PangoContext* context = gtk_widget_create_pango_context(GTK_WIDGET(hint_->gobj()));
  PangoLayout* layout = pango_layout_new(context);
  g_object_unref(context);
  pango_layout_set_text(layout, hint_->get_text().c_str(), -1);
  pango_layout_set_attributes(layout, gtk_label_get_attributes(hint_->gobj()));
  pango_layout_set_wrap(layout, static_cast<PangoWrapMode>(hint_->get_line_wrap_mode()));
  pango_layout_set_alignment(layout, rtl ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
  pango_layout_set_width(layout, width * PANGO_SCALE);
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  const double xalign = rtl ? 1.0 - hint_->get_xalign() : hint_->get_xalign();
  const int x = static_cast<int>(
      std::floor(labelX + padding.left + border.left + xalign * (width - logical.width) - logical.x));
  const int y = labelY + padding.top + border.top;
  cr->save();
  cr->rectangle(labelX, labelY, labelWidth, std::max(0, get_allocated_height() - labelY));
  cr->clip();
  gtk_render_layout(style, cr->cobj(), x, y, layout);
  cr->restore();
  g_object_unref(layout);
}

void MultilineTextField::sizeToLines() {
  // Asked of Pango itself: pangomm's get_metrics keeps a reference to what it returns for good.
  PangoFontMetrics* metrics = pango_context_get_metrics(view_->get_pango_context()->gobj(),
                                                        view_->get_style_context()->get_font().gobj(), nullptr);
  const int line = (pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
  pango_font_metrics_unref(metrics);
  const int padding = 2;
  scroller_->set_min_content_height(line * minLines_ + padding);
  scroller_->set_max_content_height(line * maxLines_ + padding);
}

}  // namespace corvanta::widgets
