#include "features/support/presentation/support_screen.h"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/appearance_tiles.h"
#include "app/widgets/draft_pop_scope.h"
#include "app/widgets/labels.h"
#include "app/widgets/small_views.h"
#include "app/widgets/localizations.h"
#include "app/widgets/multiline_text_field.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/timer.h"
#include "app/widgets/widget_life.h"
#include "core/async/clock.h"
#include "core/config/legal_uri.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "core/localization/relative_time.h"
#include "core/localization/text_direction.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/telegram/telegram_share.h"
#include "features/authentication/application/auth_controller.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/data/http_engagement_repository.h"
#include "features/engagement/presentation/diagnostics_summary.h"
#include "features/engagement/presentation/engagement_shared.h"
#include "features/engagement/presentation/product_target.h"
#include "features/library/presentation/library_states.h"
#include "features/support/application/support_polling.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue_texts.h"

namespace corvanta::support {

namespace {

bool screenAlive(const std::weak_ptr<bool>& life) {
  auto alive = life.lock();
  return alive && *alive;
}

std::string trimmedSupportText(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::optional<SupportDiagnostics> supportDiagnosticsOf(const engagement::DiagnosticsEntries& entries) {
  return SupportDiagnostics(engagement::diagnosticsObject(entries));
}

Gtk::Label* supportLine(const std::string& text, const std::string& name) {
  auto* label = widgets::noteLabel(text);
  label->set_name(name);
  return label;
}

}  // namespace

// One row of the message list: a message of the conversation (with its time) or an entry of the outbox.
// A message is read where the published conversation holds it, not copied.
struct SupportListEntry {
  std::string key;  // "m:" and the message id (or client id), "p:" and the local id
  std::shared_ptr<const SupportConversation> conversation;  // holds `message`
  const SupportMessage* message = nullptr;
  std::shared_ptr<const PendingSupportMessage> pending;

  const std::string& body() const { return message ? message->body : pending->body; }
  bool fromUser() const { return !message || message->direction == SupportMessageDirection::outbound; }
  std::optional<time::DateTime> createdAt() const {
    return message ? std::optional<time::DateTime>(message->createdAt) : std::nullopt;
  }

  friend bool operator==(const SupportListEntry& a, const SupportListEntry& b) {
    if (a.key != b.key || (a.message == nullptr) != (b.message == nullptr)) return false;
    if (a.message) {
      return a.message == b.message || (a.message->body == b.message->body && a.fromUser() == b.fromUser() &&
                                        a.message->createdAt == b.message->createdAt);
    }
    return a.pending == b.pending || (a.pending && b.pending && *a.pending == *b.pending);
  }
};

namespace {

bool visibleSupportMessage(const SupportMessage& message) { return message.state != SupportMessageState::failed; }

// The id a message's row is keyed by, without its "m:": the message id, else the client id, else its
// place among the visible messages.
std::string supportMessageId(const SupportMessage& message, std::size_t visibleIndex) {
  if (!message.id.empty()) return message.id;
  return message.clientMessageId.value_or(std::to_string(visibleIndex));
}

bool hasKey(const std::string& key, std::string_view prefix, std::string_view id) {
  return key.size() == prefix.size() + id.size() && key.compare(0, prefix.size(), prefix) == 0 &&
         key.compare(prefix.size(), std::string::npos, id) == 0;
}

// Whether the list already shows the view's messages and outbox, compared in place.
bool listsSupportView(const std::vector<SupportListEntry>& entries, const SupportView& view) {
  std::size_t at = 0;
  if (view.conversation) {
    for (const SupportMessage& m : view.conversation->messages) {
      if (!visibleSupportMessage(m)) continue;
      if (at == entries.size()) return false;
      const SupportListEntry& entry = entries[at];
      ++at;
      if (entry.message == &m) continue;  // the very message the row was made from
      const bool sameId = !m.id.empty() ? hasKey(entry.key, "m:", m.id)
                          : m.clientMessageId ? hasKey(entry.key, "m:", *m.clientMessageId)
                                              : hasKey(entry.key, "m:", std::to_string(at - 1));
      if (!sameId || !entry.message || entry.message->body != m.body || entry.message->direction != m.direction ||
          entry.message->createdAt != m.createdAt)
        return false;
    }
  }
  for (const PendingSupportMessage& p : view.pending) {
    if (at == entries.size()) return false;
    const SupportListEntry& entry = entries[at++];
    if (!entry.pending || *entry.pending != p) return false;
  }
  return at == entries.size();
}

}  // namespace

// A text's size wrapped at `wrap` pixels, under the fonts it was measured in.
struct SupportTextSize {
  std::size_t text = 0;   // the text's hash
  std::size_t fonts = 0;  // font, language, direction and role
  int wrap = 0;
  int width = 0;
  int height = 0;
  int lineHeight = 0;
};

// Sizes of the bubbles' texts by message key: a row bound again to a message measures nothing.
struct SupportTextSizes : std::unordered_map<std::string, SupportTextSize> {};

namespace {

constexpr int kSupportBubbleCap = 420;

}  // namespace

SupportMeasuredStyle SupportMeasuredStyle::of(const Gtk::Widget& widget, bool withFont) {
  GtkWidget* raw = const_cast<GtkWidget*>(widget.gobj());
  GtkStyleContext* style = gtk_widget_get_style_context(raw);
  const GtkStateFlags state = gtk_style_context_get_state(style);
  SupportMeasuredStyle measured;
  GtkBorder edge{};
  gtk_style_context_get_padding(style, state, &edge);
  measured.edges[0] = {edge.left, edge.right, edge.top, edge.bottom};
  gtk_style_context_get_border(style, state, &edge);
  measured.edges[1] = {edge.left, edge.right, edge.top, edge.bottom};
  gtk_style_context_get_margin(style, state, &edge);
  measured.edges[2] = {edge.left, edge.right, edge.top, edge.bottom};
  PangoFontDescription* font = nullptr;
  gtk_style_context_get(style, state, "min-width", &measured.minWidth, "min-height", &measured.minHeight, "opacity",
                        &measured.opacity, withFont ? "font" : nullptr, &font, nullptr);
  measured.font.reset(font);
  if (withFont) {
    measured.scale = theme::textScaleFactor();
    if (GdkScreen* screen = gtk_widget_get_screen(raw))
      if (const cairo_font_options_t* options = gdk_screen_get_font_options(screen))
        measured.fontOptions = cairo_font_options_hash(options);
  }
  return measured;
}

bool SupportMeasuredStyle::operator==(const SupportMeasuredStyle& other) const {
  // GTK has not applied a style's opacity to a widget it never updated: only a full one is taken as is.
  return opacity == 1.0 && other.opacity == 1.0 && edges == other.edges && minWidth == other.minWidth &&
         minHeight == other.minHeight && (font == nullptr) == (other.font == nullptr) &&
         (!font || pango_font_description_equal(font.get(), other.font.get())) && scale == other.scale &&
         fontOptions == other.fontOptions;
}

// A bubble's text painted with one Pango layout, wrapped at the bubble's cap: the layout that
// measures the text is the one that paints it, so a bind shapes the text once. A label shapes a
// wrapping text at several widths on each request after a change of text, and costs a style node,
// a size request and a draw pass of its own; a recycled row changes its text on every bind. It lays
// the text out as a left-justified, wrapping label with the same text, direction and style would.
SupportBubbleText::SupportBubbleText(std::shared_ptr<SupportTextSizes> sizes, std::optional<theme::TextRole> role)
    : Glib::ObjectBase("CorvantaSupportBubbleText"), sizes_(std::move(sizes)), role_(role) {
  set_has_window(false);
  if (role_) get_style_context()->add_class(std::string("text-") + theme::textRoleName(*role_));
}

SupportBubbleText::~SupportBubbleText() = default;

void SupportBubbleText::setText(std::string key, const std::string& text, int wrap) {
  key_ = std::move(key);
  const int capped = std::max(1, wrap);
  if (text == text_ && capped == wrap_) return;
  if (text != text_) {
    text_ = text;
    textHash_ = std::hash<std::string>{}(text_);
    if (layout_) pango_layout_set_text(layout_.get(), text_.c_str(), -1);
  }
  wrap_ = capped;
  layoutWidth_ = -1;
  queue_resize();
}

void SupportBubbleText::forget() {
  layout_.reset();
  measuredIn_.reset();
  layoutWidth_ = -1;
  edges_.reset();
  queue_resize();
}

void SupportBubbleText::on_style_updated() {
  // A row's texts are measured and painted in the list's allocation, with their style worked out on
  // demand; GTK's first style update of them comes a frame later, taken as a change from no style at
  // all, and would lay the list out again. When nothing they were measured in changed, they are only
  // painted again (their colours may be new).
  if (layout_ && measuredIn_ && *measuredIn_ == SupportMeasuredStyle::of(*this, true)) {
    queue_draw();
    return;
  }
  Gtk::Widget::on_style_updated();
  forget();
}

void SupportBubbleText::on_direction_changed(Gtk::TextDirection previous) {
  Gtk::Widget::on_direction_changed(previous);
  forget();
}

void SupportBubbleText::on_screen_changed(const Glib::RefPtr<Gdk::Screen>& previous) {
  Gtk::Widget::on_screen_changed(previous);
  forget();
}

Gtk::Border SupportBubbleText::edges() const {
  if (edges_) return *edges_;
  auto style = get_style_context();
  const Gtk::StateFlags state = get_state_flags();
  Gtk::Border padding = style->get_padding(state);
  const Gtk::Border border = style->get_border(state);
  padding.set_left(padding.get_left() + border.get_left());
  padding.set_right(padding.get_right() + border.get_right());
  padding.set_top(padding.get_top() + border.get_top());
  padding.set_bottom(padding.get_bottom() + border.get_bottom());
  edges_ = padding;
  return padding;
}

PangoLayout* SupportBubbleText::layoutAt(int width) const {
  if (!layout_) {
    // The widget's context carries its style's font and its direction, as a label's layout does.
    PangoLayout* layout = gtk_widget_create_pango_layout(const_cast<GtkWidget*>(Gtk::Widget::gobj()), text_.c_str());
    if (role_) {
      PangoAttrList* attrs = theme::textAttributes(*role_);
      pango_layout_set_attributes(layout, attrs);
      pango_attr_list_unref(attrs);
    }
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, get_direction() == Gtk::TEXT_DIR_RTL ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
    measuredIn_ = SupportMeasuredStyle::of(*this, true);
    layout_.reset(layout);
    layoutWidth_ = -1;
  }
  if (width != layoutWidth_) {
    pango_layout_set_width(layout_.get(), std::max(1, width) * PANGO_SCALE);
    layoutWidth_ = width;
  }
  return layout_.get();
}

std::size_t SupportBubbleText::fonts() const {
  PangoContext* context = gtk_widget_get_pango_context(const_cast<GtkWidget*>(Gtk::Widget::gobj()));
  const std::size_t font = pango_font_description_hash(pango_context_get_font_description(context));
  const std::size_t language = std::hash<std::string_view>{}(pango_language_to_string(pango_context_get_language(context)));
  return font ^ (language << 1) ^ (static_cast<std::size_t>(pango_context_get_base_dir(context)) << 7) ^
         (static_cast<std::size_t>(role_ ? static_cast<int>(*role_) + 1 : 0) << 11);
}

const SupportTextSize& SupportBubbleText::wrapped() const {
  SupportTextSize& size = (*sizes_)[key_];
  const std::size_t now = fonts();
  if (size.text != textHash_ || size.fonts != now || size.wrap != wrap_ || size.height == 0) {
    PangoRectangle logical{};
    PangoLayout* layout = layoutAt(wrap_);
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    const int lines = std::max(1, pango_layout_get_line_count(layout));
    size.text = textHash_;
    size.fonts = now;
    size.wrap = wrap_;
    size.width = logical.width;
    size.height = std::max(1, logical.height);
    size.lineHeight = std::max(1, size.height / lines);
  }
  return size;
}

// Lines that fit at the wrap width wrap the same way at any width from the widest of them up to it:
// such a width paints the layout shaped at the wrap width.
int SupportBubbleText::paintWidth(int width) const {
  const SupportTextSize& size = wrapped();
  return width >= size.width && width <= size.wrap ? size.wrap : width;
}

int SupportBubbleText::heightAt(int width) const {
  const SupportTextSize& size = wrapped();
  if (paintWidth(width) == size.wrap) return size.height;
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layoutAt(width), nullptr, &logical);
  return std::max(1, logical.height);
}

Gtk::SizeRequestMode SupportBubbleText::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void SupportBubbleText::get_preferred_width_vfunc(int& minimum, int& natural) const {
  const SupportTextSize& size = wrapped();
  const Gtk::Border edge = edges();
  const int sides = edge.get_left() + edge.get_right();
  natural = size.width + sides;
  // Words break between characters when they must: about a line's height a line is as narrow as it gets.
  minimum = std::min(size.width, size.lineHeight) + sides;
}

void SupportBubbleText::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  const Gtk::Border edge = edges();
  minimum = natural = heightAt(width - edge.get_left() - edge.get_right()) + edge.get_top() + edge.get_bottom();
}

void SupportBubbleText::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int minWidth = 0, natWidth = 0;
  get_preferred_width_vfunc(minWidth, natWidth);
  get_preferred_height_for_width_vfunc(natWidth, minimum, natural);
}

void SupportBubbleText::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

PangoLayout* SupportBubbleText::placed(int& x, int& y, PangoRectangle* ink) const {
  const Gtk::Border edge = edges();
  const int width = get_allocated_width() - edge.get_left() - edge.get_right();
  const int height = get_allocated_height() - edge.get_top() - edge.get_bottom();
  PangoLayout* layout = layoutAt(paintWidth(width));
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout, ink, &logical);
  // Where a label puts its text: against its start edge, above any spare height's middle.
  const double xalign = get_direction() == Gtk::TEXT_DIR_RTL ? 1.0 : 0.0;
  x = static_cast<int>(std::floor(edge.get_left() + xalign * (width - logical.width) - logical.x));
  y = static_cast<int>(std::floor(edge.get_top() + std::max((height - logical.height) * 0.5, 0.0)));
  return layout;
}

void SupportBubbleText::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Widget::on_size_allocate(allocation);
  if (text_.empty()) return;
  // Glyphs may reach a little past the text's box; a label's clip takes them in.
  int x = 0, y = 0;
  PangoRectangle ink{};
  placed(x, y, &ink);
  Gdk::Rectangle clip(allocation.get_x(), allocation.get_y(), allocation.get_width(), allocation.get_height());
  clip.join(Gdk::Rectangle(allocation.get_x() + x + ink.x, allocation.get_y() + y + ink.y, ink.width, ink.height));
  Gtk::Allocation extended(clip.get_x(), clip.get_y(), clip.get_width(), clip.get_height());
  set_clip(extended);
}

bool SupportBubbleText::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (text_.empty()) return false;
  int x = 0, y = 0;
  PangoLayout* layout = placed(x, y, nullptr);
  get_style_context()->render_layout(cr, x, y, Glib::wrap(layout, true));
  return false;
}

namespace {

// The message as a selectable label, as wide as its painting: its lines wrapped at the bubble's cap
// measured by one copy of its layout, where a wrapping label would ask for its unwrapped width.
class SupportSelectableText final : public Gtk::Label {
 public:
  SupportSelectableText(const std::string& text, int wrap) : Gtk::Label(text), wrap_(std::max(1, wrap)) {
    set_name("support-bubble-body");
    set_line_wrap(true);
    set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    set_xalign(0);
    set_selectable(true);
  }

  void setMessage(const std::string& text, int wrap) {
    wrap_ = std::max(1, wrap);
    if (get_text() != text) set_text(text);
    queue_resize();
  }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    PangoLayout* layout = pango_layout_copy(gtk_label_get_layout(const_cast<GtkLabel*>(gobj())));
    pango_layout_set_width(layout, wrap_ * PANGO_SCALE);
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    const int lines = std::max(1, pango_layout_get_line_count(layout));
    g_object_unref(layout);
    auto style = get_style_context();
    const Gtk::StateFlags state = get_state_flags();
    const Gtk::Border padding = style->get_padding(state), border = style->get_border(state);
    const int sides = padding.get_left() + padding.get_right() + border.get_left() + border.get_right();
    natural = logical.width + sides;
    minimum = std::min(logical.width, std::max(1, logical.height) / lines) + sides;
  }

 private:
  int wrap_;
};

// A wrapping line of the screen that keeps its sizes while nothing they come from changed. A label
// works its sizes out again whenever a resize was queued, and a wrapping one lays its text out a
// character per line to find its narrowest width: the screen's first frame asked the status line
// for its width twice, once by way of a width for a height, which a wrapping label does not use.
class SupportLineLabel final : public Gtk::Label {
 public:
  SupportLineLabel() : Glib::ObjectBase("CorvantaSupportLineLabel") {}

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    kept(width_, minimum, natural, [this](int& m, int& n) { Gtk::Label::get_preferred_width_vfunc(m, n); });
  }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_width_vfunc(minimum, natural);
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    kept(height_, minimum, natural, [this](int& m, int& n) { Gtk::Label::get_preferred_height_vfunc(m, n); });
  }

 private:
  // What the label's sizes are worked out from: its text and attributes, the properties that shape
  // it, its direction and its style.
  struct Source {
    std::string label;
    const PangoAttrList* attributes = nullptr;
    std::array<int, 7> properties{};  // markup, wrap, wrap mode, ellipsize, width and max width in chars, lines
    Gtk::TextDirection direction = Gtk::TEXT_DIR_NONE;
    double resolution = 0;
    SupportMeasuredStyle style;

    bool operator==(const Source& other) const {
      return label == other.label && attributes == other.attributes && properties == other.properties &&
             direction == other.direction && resolution == other.resolution && style == other.style;
    }
  };
  struct Kept {
    std::optional<Source> source;
    int minimum = 0;
    int natural = 0;
  };

  Source source() const {
    GtkLabel* raw = const_cast<GtkLabel*>(gobj());
    Source now;
    now.label = gtk_label_get_label(raw);
    now.attributes = gtk_label_get_attributes(raw);
    now.properties = {gtk_label_get_use_markup(raw),       gtk_label_get_line_wrap(raw),
                      gtk_label_get_line_wrap_mode(raw),   gtk_label_get_ellipsize(raw),
                      gtk_label_get_width_chars(raw),      gtk_label_get_max_width_chars(raw),
                      gtk_label_get_lines(raw)};
    now.direction = get_direction();
    if (GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(raw))) now.resolution = gdk_screen_get_resolution(screen);
    now.style = SupportMeasuredStyle::of(*this, true);
    return now;
  }

  template <typename Measure>
  void kept(Kept& kept, int& minimum, int& natural, Measure measure) const {
    Source now = source();
    if (!kept.source || !(*kept.source == now)) {
      measure(kept.minimum, kept.natural);
      kept.source = std::move(now);
    }
    minimum = kept.minimum;
    natural = kept.natural;
  }

  mutable Kept width_;
  mutable Kept height_;
};

// A status line, as the kit's note label makes it.
Gtk::Label* supportStatusLine(const std::string& name) {
  auto* label = Gtk::make_managed<SupportLineLabel>();
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  theme::applyTextStyle(*label, theme::TextRole::bodySmall);
  label->get_style_context()->add_class("fg-textSecondary");
  label->set_name(name);
  return label;
}

// A row is its bubble: at most 420 wide (its texts wrap inside that), at the end of the cell for the
// user's messages and at its start for support's, as its alignment places it in the cell the list
// gives; a failed entry of the outbox offers a retry. The list names the row for screen readers.
// A row shows one side's messages only (the list keeps a kind per side), so its name and style are
// set once and a bind restyles nothing.
//
// The message is painted; it becomes a selectable label once the pointer comes over the row or the
// focus comes into it, so it is selected and copied as before without a label in every row.
class SupportBubbleRow final : public Gtk::Box {
 public:
  SupportBubbleRow(const std::shared_ptr<SupportTextSizes>& sizes, bool fromUser)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
    set_name(fromUser ? "support-bubble-user" : "support-bubble-support");
    get_style_context()->add_class(fromUser ? "support-bubble-user" : "support-bubble-support");
    set_halign(fromUser ? Gtk::ALIGN_END : Gtk::ALIGN_START);
    painted_ = Gtk::make_managed<SupportBubbleText>(sizes);
    painted_->set_name("support-bubble-body");
    pack_start(*painted_, Gtk::PACK_SHRINK);
    line_ = Gtk::make_managed<SupportBubbleText>(sizes, theme::TextRole::bodySmall);
    line_->set_name("support-bubble-line");
    line_->get_style_context()->add_class("fg-textSecondary");
    pack_start(*line_, Gtk::PACK_SHRINK);
    show_all();
  }

  void bind(const SupportListEntry& entry, const std::string& line, const l10n::AppLocalizations& t,
            std::function<void()> retry) {
    const int wrap = textWrap();
    const bool rtl = localization::detectTextDirection(entry.body()) == localization::TextDirection::rtl;
    if (selectable_) {
      selectable_->set_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
      selectable_->setMessage(entry.body(), wrap);
    } else {
      painted_->set_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
      painted_->setText(entry.key, entry.body(), wrap);
    }
    // Times and states repeat across messages: their sizes are kept by the text.
    line_->setText(line, line, wrap);
    retry_action_ = std::move(retry);
    if (retry_action_) {
      if (!retry_) makeRetry();
      if (retry_->get_label() != t.retry()) retry_->set_label(t.retry());
      retry_->show();
    } else if (retry_) {
      retry_->hide();
    }
  }

  void unbind() {
    retry_action_ = nullptr;
    if (retry_) retry_->hide();
  }

  // The message becomes a selectable label in place of its painting, for good: the row may be
  // under the pointer or in the focus again.
  void makeSelectable() {
    if (selectable_) return;
    selectable_ = Gtk::make_managed<SupportSelectableText>(painted_->text(), textWrap());
    selectable_->set_direction(painted_->get_direction());
    widgets::discardChild(*this, *painted_);
    painted_ = nullptr;
    pack_start(*selectable_, Gtk::PACK_SHRINK);
    reorder_child(*selectable_, 0);
    selectable_->show();
  }
  bool selectable() const { return selectable_ != nullptr; }

  std::string lineText() const { return line_->text(); }

 protected:
  // As its texts: the row's first style update is not laid out again when its box is as measured.
  void on_style_updated() override {
    if (measuredIn_ && *measuredIn_ == SupportMeasuredStyle::of(*this, false)) {
      queue_draw();
      return;
    }
    measuredIn_.reset();
    wrap_.reset();
    Gtk::Box::on_style_updated();
  }

  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    if (!measuredIn_) measuredIn_ = SupportMeasuredStyle::of(*this, false);
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    minimum = std::min(minimum, kSupportBubbleCap);
    natural = std::min(std::max(natural, minimum), kSupportBubbleCap);
  }

  // Tab into the row reaches the message's text, as a selectable label takes the focus.
  bool on_focus(Gtk::DirectionType direction) override {
    makeSelectable();
    return Gtk::Box::on_focus(direction);
  }

 private:
  // Only failed entries of the outbox have one.
  void makeRetry() {
    retry_ = Gtk::make_managed<Gtk::Button>();
    retry_->set_name("support-retry");
    retry_->get_style_context()->add_class("text");
    retry_->set_halign(Gtk::ALIGN_START);
    retry_->set_no_show_all(true);
    retry_->signal_clicked().connect([this] {
      if (retry_action_) retry_action_();
    });
    pack_start(*retry_, Gtk::PACK_SHRINK);
  }

  // The texts wrap inside the bubble's padding and border at its cap; read once per style.
  int textWrap() {
    if (!wrap_) {
      auto style = get_style_context();
      const Gtk::StateFlags state = get_state_flags();
      const Gtk::Border padding = style->get_padding(state), border = style->get_border(state);
      wrap_ = kSupportBubbleCap - padding.get_left() - padding.get_right() - border.get_left() - border.get_right();
    }
    return *wrap_;
  }

  SupportBubbleText* painted_ = nullptr;
  SupportSelectableText* selectable_ = nullptr;
  SupportBubbleText* line_ = nullptr;
  Gtk::Button* retry_ = nullptr;
  std::function<void()> retry_action_;
  std::optional<int> wrap_;
  mutable std::optional<SupportMeasuredStyle> measuredIn_;
};

}  // namespace

class SupportBubbleRows final : public widgets::RowFactory {
 public:
  explicit SupportBubbleRows(SupportScreen& screen) : screen_(screen) {}

  // Kind 1: the user's messages and the outbox; kind 0: support's.
  Gtk::Widget* createRowOfKind(int kind) override { return new SupportBubbleRow(sizes_, kind == 1); }
  Gtk::Widget* createRow() override { return createRowOfKind(0); }
  void bindRow(Gtk::Widget& row, std::size_t index) override {
    const SupportListEntry& entry = screen_.entries_->itemAt(index);
    std::function<void()> retry;
    if (entry.pending && entry.pending->hasFailed)
      retry = [screen = &screen_, pending = entry.pending] { screen->retry(*pending); };
    static_cast<SupportBubbleRow&>(row).bind(entry, screen_.bubbleLine(entry), widgets::localizationsFor(screen_),
                                             std::move(retry));
  }
  void unbindRow(Gtk::Widget& row) override { static_cast<SupportBubbleRow&>(row).unbind(); }
  std::string accessibleName(std::size_t index) const override {
    const auto& t = widgets::localizationsFor(screen_);
    const SupportListEntry& entry = screen_.entries_->itemAt(index);
    return (entry.fromUser() ? t.supportFromYou() : t.supportFromSupport()) + ": " + entry.body();
  }

 private:
  SupportScreen& screen_;
  std::shared_ptr<SupportTextSizes> sizes_ = std::make_shared<SupportTextSizes>();
};

std::string supportErrorMessage(const l10n::AppLocalizations& t, const std::exception_ptr& error, bool sending) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const SupportException& e) {
    switch (e.failure()) {
      case SupportFailure::connection: return t.offlineActionUnavailable();
      case SupportFailure::consentRequired: return t.forwardConsentRequired();
      case SupportFailure::noSupportAvailable: return t.supportUnavailable();
      case SupportFailure::conversationClosed: return t.supportClosedNotice();
      case SupportFailure::sessionExpired: return t.supportSessionExpiredNotice();
      case SupportFailure::rateLimited: return t.supportRateLimited();
      case SupportFailure::unexpected: break;
    }
  } catch (...) {
  }
  return sending ? t.supportSendFailed() : t.couldNotLoad();
}

std::optional<std::string> linkableSupportUserName(const SupportView& view) {
  if (view.telegramUsername && config::isTelegramUserName(*view.telegramUsername)) return view.telegramUsername;
  return std::nullopt;
}

SupportScreen::SupportScreen(engagement::FeedbackSheetHost host, std::optional<SupportProblem> problem,
                             std::optional<engagement::FeedbackDiagnostics> diagnostics)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), host_(host), problem_(problem), diagnostics_(std::move(diagnostics)) {
  set_name("support-screen");
  engagement::countEvent(host_.container, "support_opened");

  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  bar_ = widgets::makeAppBar(title_);
  content->pack_start(*bar_, Gtk::PACK_SHRINK);

  summarySlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // As tall as the summary where there is room, scrolling where there is not: the summary opened
  // would otherwise raise the page's smallest height, and the window's with it.
  auto* summaryScroller = Gtk::make_managed<widgets::FittingScroller>();
  summaryScroller->set_name("support-summary-scroller");
  summaryScroller->add(*summarySlot_);
  summaryScroller->set_no_show_all(true);
  summaryScroller_ = summaryScroller;
  content->pack_start(*summaryScroller, Gtk::PACK_SHRINK);

  stage_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  stage_->set_name("support-stage");
  conversation_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  conversation_->set_name("support-conversation");
  conversation_->set_margin_start(16);
  conversation_->set_margin_end(16);
  conversation_->set_margin_bottom(12);

  telegramStatus_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  telegramStatus_->set_name("support-telegram-status");
  conversation_->pack_start(*telegramStatus_, Gtk::PACK_SHRINK);
  statusLine_ = supportStatusLine("support-status-line");
  conversation_->pack_start(*statusLine_, Gtk::PACK_SHRINK);
  syncSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  conversation_->pack_start(*syncSlot_, Gtk::PACK_SHRINK);
  emptySlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  emptySlot_->set_name("support-empty");
  conversation_->pack_start(*emptySlot_, Gtk::PACK_EXPAND_WIDGET);

  list_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  list_->set_name("support-list");
  list_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The list starts at its end and stays there as it grows, unless the user scrolled up to read; a
  // short conversation sits at the bottom, above the composer.
  entries_ = std::make_shared<widgets::VectorListModel<SupportListEntry>>();
  messages_ = Gtk::make_managed<widgets::VirtualList>();
  messages_->set_name("support-messages");
  messages_->setRowSpacing(8);
  messages_->setRowKinds([this](std::size_t index) { return entries_->itemAt(index).fromUser() ? 1 : 0; }, {64, 64});
  messages_->setMeasuredRows([this](std::size_t index) { return entries_->itemAt(index).key; }, 64);
  messages_->setAnchoredAtEnd(true);
  messages_->setModel(entries_);
  messages_->setFactory(std::make_shared<SupportBubbleRows>(*this));
  // Opening builds the rows in view only; the rows kept ready around them come once the list moves.
  overscan_ = messages_->overscan();
  messages_->setOverscan(0);
  messages_->signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        listDrawn_ = true;
        return false;
      },
      true);
  // A message under the pointer becomes selectable text before a press can start a selection.
  messages_->signal_motion_notify_event().connect(
      [this](GdkEventMotion* event) {
        selectableAt(event->window, event->x, event->y);
        return false;
      },
      false);
  messages_->signal_button_press_event().connect(
      [this](GdkEventButton* event) {
        selectableAt(event->window, event->x, event->y);
        return false;
      },
      false);
  list_->add(*messages_);
  conversation_->pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);
  list_->get_vadjustment()->signal_value_changed().connect([this] {
    introWhenNear();
    overscanWhenMoved();
  });
  list_->get_vadjustment()->signal_changed().connect([this] { introWhenNear(); });

  closedArea_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  closedArea_->set_name("support-closed");
  conversation_->pack_start(*closedArea_, Gtk::PACK_SHRINK);
  widgets::OverlayHost::keepSnackBarsClearOf(*closedArea_);
  openArea_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  openArea_->set_name("support-composer");
  widgets::OverlayHost::keepSnackBarsClearOf(*openArea_);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  field_ = Gtk::make_managed<widgets::MultilineTextField>(0, 1, 4);
  field_->set_name("support-field");
  line->pack_start(*field_, Gtk::PACK_EXPAND_WIDGET);
  send_ = Gtk::make_managed<Gtk::Button>();
  send_->set_name("support-send");
  send_->get_style_context()->add_class("filled");
  // The icon is the button's child, styled as GTK styles a button that shows only an image: given as
  // the button's image it would sit in an alignment and a box of its own.
  send_->get_style_context()->add_class("image-button");
  auto* sendIcon = Gtk::make_managed<Gtk::Image>();
  sendIcon->set_from_icon_name("corvanta-send-symbolic", Gtk::ICON_SIZE_BUTTON);
  send_->add(*sendIcon);
  send_->set_valign(Gtk::ALIGN_END);
  send_->signal_clicked().connect([this] { send(); });
  line->pack_start(*send_, Gtk::PACK_SHRINK);
  openArea_->pack_start(*line, Gtk::PACK_SHRINK);
  conversation_->pack_start(*openArea_, Gtk::PACK_SHRINK);
  stage_->pack_start(*conversation_, Gtk::PACK_EXPAND_WIDGET);
  content->pack_start(*stage_, Gtk::PACK_EXPAND_WIDGET);

  guard_ = Gtk::make_managed<widgets::DraftPopScope>(field_->buffer(), *content);
  pack_start(*guard_, Gtk::PACK_EXPAND_WIDGET);

  show_all();
  conversation_->hide();  // until there is a view to show
  // "destroy" comes before the last reference goes: nothing may reach the torn-down rows after it.
  g_signal_connect(gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<SupportScreen*>(self)->tearDown();
                   }),
                   this);

  watchUser();
  conversationWatch_ = host_.container.listen(supportConversationControllerProvider, [this](const auto&) { render(); });
  statusWatch_ = host_.container.listen(telegramConnectionStatusProvider, [this](const auto&) { renderTelegramStatus(); });
  networkWatch_ = host_.container.listen(network::networkStatusControllerProvider, [this](const auto&) { render(); });
  // The texts, the introduction and the first render; again when the screen comes under another
  // language (a screen is built before it is placed, and placing it asks again).
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& t) {
    if (t.localeName() == renderedLocale_) return;
    renderedLocale_ = t.localeName();
    title_->set_text(t.supportChat());
    if (telegram_) {
      telegram_->set_label(t.supportTelegramShort());
      telegram_->set_tooltip_text(t.supportTelegram());
    }
    if (resolve_) resolve_->set_label(t.supportResolve());
    field_->setHint(t.supportMessageHint());
    send_->set_tooltip_text(t.supportSendAction());
    widgets::setAccessibleName(*send_, t.supportSendAction());
    if (composerNote_) composerNote_->set_text(t.offlineActionUnavailable());
    // The draft in the page's language: the screen is built before it is placed, under the
    // default catalogue, so a draft put there at first is replaced while the user has not touched it.
    if (problem_ && (!draftApplied_ || field_->text() == draft_)) {
      draftApplied_ = true;
      draft_ = *problem_ == SupportProblem::playback ? t.supportPlaybackDraft() : t.supportSyncDraft();
      field_->setText(draft_);
      guard_->setPrefilled(draft_);
    }
    // The introduction, the rows and the empty state in the new language.
    if (introPlaced_) {
      messages_->setHeader(introNotice());
      messages_->header()->show_all();
    }
    messages_->rebind(0, entries_->count());
    emptySignature_.clear();
    renderSummary();
    render();
  });
  polling_ = std::make_unique<SupportPolling>(host_.container, [this] { refresh(); });
  // Support's answers count as seen once the screen has shown them.
  Glib::signal_idle().connect_once([this, life = std::weak_ptr<bool>(alive_)] {
    if (!screenAlive(life)) return;
    async::spawn(tasks_, host_.container.controller(supportConversationControllerProvider).markSeen());
  });
}

SupportScreen::~SupportScreen() { tearDown(); }

// The app bar's Telegram button and the composer's resolve button are made the first time they show.
Gtk::Button& SupportScreen::telegramButton() {
  if (telegram_) return *telegram_;
  const auto& t = widgets::localizationsFor(*this);
  telegram_ = Gtk::make_managed<Gtk::Button>(t.supportTelegramShort());
  telegram_->set_name("support-telegram");
  telegram_->get_style_context()->add_class("text");
  telegram_->set_tooltip_text(t.supportTelegram());
  telegram_->set_image_from_icon_name("send-to-symbolic", Gtk::ICON_SIZE_BUTTON);
  telegram_->set_always_show_image(true);
  telegram_->set_no_show_all(true);
  telegram_->signal_clicked().connect([this] {
    if (const auto* view = host_.container.read(supportConversationControllerProvider).valueOrNull())
      if (auto name = linkableSupportUserName(*view)) openTelegram(*name);
  });
  bar_->pack_end(*telegram_, Gtk::PACK_SHRINK);
  return *telegram_;
}

// Made the first time the screen is offline.
Gtk::Label& SupportScreen::composerNote() {
  if (composerNote_) return *composerNote_;
  composerNote_ = supportLine(widgets::localizationsFor(*this).offlineActionUnavailable(), "support-composer-note");
  composerNote_->set_no_show_all(true);
  openArea_->pack_start(*composerNote_, Gtk::PACK_SHRINK);
  return *composerNote_;
}

void SupportScreen::overscanWhenMoved() {
  if (!listDrawn_ || overscanQueued_ || messages_->overscan() == overscan_) return;
  overscanQueued_ = true;
  // Not from inside the list's allocation, which moves the adjustment too.
  Glib::signal_idle().connect_once([this, life = std::weak_ptr<bool>(alive_)] {
    if (!screenAlive(life)) return;
    messages_->setOverscan(overscan_);
  });
}

void SupportScreen::selectableAt(GdkWindow* window, double x, double y) {
  if (!messages_->get_realized() || window != messages_->get_window()->gobj()) return;
  const auto index = messages_->indexAt(x, y);
  if (!index) return;
  if (auto* row = dynamic_cast<SupportBubbleRow*>(messages_->rowForIndex(*index))) row->makeSelectable();
}

Gtk::Button& SupportScreen::resolveButton() {
  if (resolve_) return *resolve_;
  resolve_ = Gtk::make_managed<Gtk::Button>(widgets::localizationsFor(*this).supportResolve());
  resolve_->set_name("support-resolve");
  resolve_->get_style_context()->add_class("text");
  resolve_->set_halign(Gtk::ALIGN_START);
  resolve_->set_image_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
  resolve_->set_always_show_image(true);
  resolve_->set_no_show_all(true);
  resolve_->signal_clicked().connect([this] { resolve(); });
  openArea_->pack_start(*resolve_, Gtk::PACK_SHRINK);
  openArea_->reorder_child(*resolve_, 0);
  return *resolve_;
}

void SupportScreen::tearDown() {
  *alive_ = false;
  polling_.reset();
  conversationWatch_.cancel();
  statusWatch_.cancel();
  networkWatch_.cancel();
  userWatch_.cancel();
  tasks_.cancelAll();
}

bool SupportScreen::polling() const { return polling_ && polling_->running(); }

int SupportScreen::rowsMade() const { return static_cast<int>(messages_->rowsBound()); }

bool SupportScreen::offline() const {
  return host_.container.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
}

void SupportScreen::watchUser() {
  auto current = [this]() -> std::optional<std::optional<std::string>> {
    const auto* auth = host_.container.read(authentication::authControllerProvider).valueOrNull();
    if (!auth) return std::nullopt;  // reloading: the previous user stands
    return auth->session ? std::optional<std::string>(auth->session->userId) : std::nullopt;
  };
  if (auto now = current()) user_ = *now;
  userWatch_ = host_.container.listen(authentication::authControllerProvider, [this, current](const auto&) {
    auto now = current();
    if (!now || *now == user_) return;
    user_ = *now;
    // Another account: its composer starts empty and the diagnostics gathered before are not its own.
    field_->setText("");
    diagnosticsApply_ = false;
    renderSummary();
  });
}

void SupportScreen::renderSummary() {
  widgets::discardChildren(*summarySlot_);
  givenSummary_ = nullptr;
  summaryScroller_->hide();
  if (!problem_ || !diagnosticsApply_) return;
  givenSummary_ = Gtk::make_managed<engagement::DiagnosticsSummary>(
      host_.container, diagnostics_ ? diagnostics_->entries() : engagement::DiagnosticsEntries{});
  givenSummary_->set_margin_start(16);
  givenSummary_->set_margin_end(16);
  summarySlot_->pack_start(*givenSummary_, Gtk::PACK_SHRINK);
  // The scroller, the viewport it made around the slot and the slot's content.
  summaryScroller_->show();
  summarySlot_->get_parent()->show();
  summarySlot_->show_all();
}

void SupportScreen::setStage(Gtk::Widget* child) {
  if (shownStage_) {
    widgets::discardChild(*stage_, *shownStage_);
    shownStage_ = nullptr;
  }
  if (child) {
    stage_->pack_start(*child, Gtk::PACK_EXPAND_WIDGET);
    child->show_all();
    shownStage_ = child;
    conversation_->hide();
  } else {
    // Each time the conversation comes back (a stage hid it, and the keyboard with it), the
    // keyboard goes to the composer unless a control of the page already holds it.
    const bool hidden = !conversation_->get_visible();
    conversation_->show();
    if (hidden || !conversationShown_) {
      conversationShown_ = true;
      focusComposerFirst();
    }
  }
}

// The page opens with the keyboard in the composer rather than on Back, where Space would leave it.
void SupportScreen::focusComposerFirst() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window || !field_->is_sensitive()) return;
  Gtk::Widget* focus = window->get_focus();
  if (!focus || !focus->is_ancestor(*this) || focus->is_ancestor(*bar_)) field_->view().grab_focus();
}

void SupportScreen::render() {
  if (!*alive_) return;
  const auto& state = host_.container.read(supportConversationControllerProvider);
  const SupportView* view = state.valueOrNull();
  std::optional<std::string> name = view ? linkableSupportUserName(*view) : std::nullopt;
  if (name) telegramButton().show();
  else if (telegram_) telegram_->hide();
  if (state.hasError() && !state.isLoading()) {
    showFailure(state.errorOrNull());
  } else if (view) {
    showConversation(*view);
  } else {
    auto* skeleton = Gtk::make_managed<library::ChatsLoadingState>(true, library::SkeletonLeading::avatar);
    skeleton->set_name("support-loading");
    setStage(skeleton);
  }
}

void SupportScreen::showFailure(const std::exception_ptr& error) {
  const auto& t = widgets::localizationsFor(*this);
  if (problem_ && offline()) {
    // A problem report stays writable offline: its draft waits for the connection.
    showConversation(SupportView{});
    return;
  }
  SupportFailure failure = SupportFailure::unexpected;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const SupportException& e) {
    failure = e.failure();
  } catch (...) {
  }
  if (failure == SupportFailure::sessionExpired) {
    auto* notice = syncNotice(SupportSyncError::sessionExpired);
    notice->set_valign(Gtk::ALIGN_START);
    notice->set_margin_start(16);
    notice->set_margin_end(16);
    setStage(notice);
    return;
  }
  auto* block = Gtk::make_managed<library::ChatsErrorState>(supportErrorMessage(t, error, false),
                                                           [this] { refresh(); }, t.supportChat(), error);
  block->set_name("support-error");
  setStage(block);
}

void SupportScreen::showConversation(const SupportView& view) {
  const auto& t = widgets::localizationsFor(*this);
  setStage(nullptr);
  renderTelegramStatus();
  const SupportConversation* conversation = view.conversation ? &*view.conversation : nullptr;
  std::string status;
  if (conversation) {
    switch (conversation->status) {
      case SupportConversationStatus::open: break;
      case SupportConversationStatus::waitingSupport:
        status = t.supportWaitingTeam();
        if (conversation->targetHours) status += " " + t.supportResponseTarget(*conversation->targetHours);
        break;
      case SupportConversationStatus::waitingUser: status = t.supportWaitingYou(); break;
      case SupportConversationStatus::closed: status = t.supportClosedNotice(); break;
    }
  }
  // A label given its own text again lays the screen out again.
  if (statusLine_->get_text() != status) statusLine_->set_text(status);
  statusLine_->set_visible(!status.empty());

  widgets::discardChildren(*syncSlot_);
  if (conversation && conversation->syncError) {
    syncSlot_->pack_start(*syncNotice(*conversation->syncError), Gtk::PACK_SHRINK);
    syncSlot_->show_all();
  }

  const bool empty = view.pending.empty() && (!conversation || std::none_of(conversation->messages.begin(),
                                                                             conversation->messages.end(),
                                                                             visibleSupportMessage));
  if (empty) {
    const std::string signature = t.localeName() + (linkableSupportUserName(view) ? "|telegram" : "");
    if (signature != emptySignature_) {
      widgets::discardChildren(*emptySlot_);
      emptySlot_->pack_start(*emptyState(view), Gtk::PACK_EXPAND_WIDGET);
      emptySignature_ = signature;
    }
    emptySlot_->show_all();
    list_->hide();
  } else {
    emptySlot_->hide();
    list_->show();
    renderList(view);
  }
  renderComposer(view);
}

void SupportScreen::renderTelegramStatus() {
  if (!*alive_) return;
  const auto& value = host_.container.read(telegramConnectionStatusProvider);
  const TelegramConnectionStatus* status = value.valueOrNull();
  telegramStatus_->set_visible(status != nullptr);
  if (!status) return;
  const auto& t = widgets::localizationsFor(*this);
  if (!telegramIcon_) {
    telegramIcon_ = Gtk::make_managed<Gtk::Image>();
    telegramIcon_->set_valign(Gtk::ALIGN_START);
    telegramStatus_->pack_start(*telegramIcon_, Gtk::PACK_SHRINK);
    telegramText_ = widgets::noteLabel();
    telegramStatus_->pack_start(*telegramText_, Gtk::PACK_EXPAND_WIDGET);
    telegramStatus_->show_all();
  }
  const char* icon =
      *status == TelegramConnectionStatus::degraded ? "network-offline-symbolic" : "corvanta-info-symbolic";
  if (telegramIcon_->property_icon_name().get_value() != icon) telegramIcon_->set_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
  std::string text;
  switch (*status) {
    case TelegramConnectionStatus::noAlert: text = t.telegramStatusNoAlert(); break;
    case TelegramConnectionStatus::degraded: text = t.telegramStatusDegraded(); break;
    case TelegramConnectionStatus::unknown: text = t.telegramStatusUnknown(); break;
  }
  if (telegramText_->get_text() != text) telegramText_->set_text(text);
}

void SupportScreen::renderList(const SupportView& view) {
  if (!listsSupportView(entries_->items(), view)) updateEntries(view);
  // Times written relative to now move on without a change of the messages.
  for (std::size_t index : messages_->boundIndices()) {
    auto* row = dynamic_cast<SupportBubbleRow*>(messages_->rowForIndex(index));
    if (row && index < entries_->count() && row->lineText() != bubbleLine(entries_->itemAt(index)))
      messages_->rebind(index, 1);
  }
}

void SupportScreen::updateEntries(const SupportView& view) {
  std::vector<SupportListEntry> next;
  if (view.conversation) {
    next.reserve(view.conversation->messages.size() + view.pending.size());
    for (const SupportMessage& m : view.conversation->messages) {
      if (!visibleSupportMessage(m)) continue;
      std::string key = "m:";
      key += supportMessageId(m, next.size());
      next.push_back({std::move(key), view.conversation, &m, nullptr});
    }
  }
  for (const PendingSupportMessage& entry : view.pending)
    next.push_back({"p:" + entry.localId, nullptr, nullptr, std::make_shared<const PendingSupportMessage>(entry)});

  const auto& current = entries_->items();
  if (current.empty()) {
    entries_->reset(std::move(next));
    return;
  }
  // Only what changed is told to the list: usually messages added at the end.
  std::size_t common = 0;
  while (common < current.size() && common < next.size() && current[common] == next[common]) ++common;
  if (common < current.size()) entries_->remove(common, current.size() - common);
  if (common < next.size())
    entries_->insert(common, std::vector<SupportListEntry>(std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(common)),
                                                           std::make_move_iterator(next.end())));
}

std::string SupportScreen::bubbleLine(const SupportListEntry& entry) const {
  const auto& t = widgets::localizationsFor(*this);
  if (entry.pending) return entry.pending->hasFailed ? t.supportNotSent() : t.supportSending();
  if (!entry.message) return {};
  l10n::CatalogueTexts relative(t);
  return localization::formatRelativeTimestamp(
      relative, t.localeName(),
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(entry.message->createdAt.instant()),
      async::currentClock().now());
}

void SupportScreen::introWhenNear() {
  if (introPlaced_ || introQueued_ || !*alive_ || !list_->get_visible()) return;
  auto adjustment = list_->get_vadjustment();
  const double page = adjustment->get_page_size();
  // Not laid out yet, or the top more than a page away.
  if (page <= 0 || adjustment->get_value() > page) return;
  // Not from inside the list's allocation, which these signals come from.
  introQueued_ = true;
  Glib::signal_idle().connect_once([this, life = std::weak_ptr<bool>(alive_)] {
    if (!screenAlive(life)) return;
    introQueued_ = false;
    placeIntro();
  });
}

void SupportScreen::placeIntro() {
  if (introPlaced_) return;
  introPlaced_ = true;
  auto adjustment = list_->get_vadjustment();
  const double value = adjustment->get_value(), upper = adjustment->get_upper(), page = adjustment->get_page_size();
  messages_->setHeader(introNotice());
  messages_->header()->show_all();
  // Scrolled below the top, the rows in view stay where they are: the introduction comes above them,
  // as tall as the list lays it out at its width.
  if (value <= 0 || upper <= page) return;
  auto shift = std::make_shared<sigc::connection>();
  *shift = adjustment->signal_changed().connect([this, shift, value, life = std::weak_ptr<bool>(alive_)] {
    shift->disconnect();
    Gtk::Widget* header = messages_->header();
    if (!screenAlive(life) || !header) return;
    const Gtk::Border padding = messages_->get_style_context()->get_padding(messages_->get_state_flags());
    int minimum = 0, natural = 0;
    header->get_preferred_height_for_width(
        std::max(0, messages_->get_allocated_width() - padding.get_left() - padding.get_right()), minimum, natural);
    list_->get_vadjustment()->set_value(value + std::max(minimum, natural));
  });
}

Gtk::Widget* SupportScreen::introNotice() {
  const auto& t = widgets::localizationsFor(*this);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  box->set_name("support-intro");
  auto* label = widgets::noteLabel(t.supportIntro());
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_xalign(0.5);
  box->pack_start(*label, Gtk::PACK_SHRINK);
  // The live diagnostics a message would carry.
  if (!problem_) box->pack_start(*Gtk::make_managed<engagement::DiagnosticsSummary>(host_.container), Gtk::PACK_SHRINK);
  return box;
}

Gtk::Widget* SupportScreen::syncNotice(SupportSyncError error) {
  const auto& t = widgets::localizationsFor(*this);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  box->set_name("support-sync-notice");
  box->get_style_context()->add_class("support-sync-notice");
  widgets::setLiveRegion(*box);
  const bool expired = error == SupportSyncError::sessionExpired;
  auto* label = widgets::wrappedLabel(theme::TextRole::bodyMedium);
  label->set_text(expired ? t.supportSessionExpiredNotice() : t.supportSyncUnavailable());
  box->pack_start(*label, Gtk::PACK_SHRINK);
  if (expired) {
    auto* again = Gtk::make_managed<Gtk::Button>(t.signInAgain());
    again->set_name("support-sign-in-again");
    again->set_halign(Gtk::ALIGN_START);
    again->signal_clicked().connect([this] {
      async::spawn(host_.tasks, host_.container.controller(authentication::authControllerProvider).endSession());
    });
    box->pack_start(*again, Gtk::PACK_SHRINK);
  }
  return box;
}

Gtk::Widget* SupportScreen::emptyState(const SupportView& view) {
  const auto& t = widgets::localizationsFor(*this);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* title = widgets::wrappedLabel(theme::TextRole::titleMedium, "support-empty-title");
  title->set_text(t.supportEmptyTitle());
  column->pack_start(*title, Gtk::PACK_SHRINK);
  auto route = [&](const char* name, const char* icon, const std::string& heading, const std::string& hint,
                   std::function<void()> tap) {
    auto* row = Gtk::make_managed<widgets::SettingsRow>(icon, false);
    row->set_name(name);
    row->setTexts(heading, hint);
    if (tap) row->signal_clicked().connect(std::move(tap));
    column->pack_start(*row, Gtk::PACK_SHRINK);
  };
  route("support-route-help", "help-browser-symbolic", t.helpTitle(), t.helpFromSupportHint(), [this] {
    async::spawn(host_.tasks, engagement::openTarget(*this, host_, engagement::ProductTarget::help));
  });
  route("support-route-problem", "dialog-warning-symbolic", t.supportRouteProblem(), t.supportRouteProblemHint(), {});
  route("support-route-feature", "list-add-symbolic", t.supportRouteFeature(), t.supportRouteFeatureHint(),
        [this] { openFeedback(); });
  route("support-route-abuse", "security-high-symbolic", t.reportAbuse(), t.supportRouteAbuseHint(),
        [this] { openReport(); });
  if (auto name = linkableSupportUserName(view))
    route("support-route-telegram", "send-to-symbolic", t.supportTelegram(), t.supportTelegramHint(),
          [this, name = *name] { openTelegram(name); });
  column->pack_start(*introNotice(), Gtk::PACK_SHRINK);
  scroller->add(*column);
  return scroller;
}

void SupportScreen::renderComposer(const SupportView& view) {
  const auto& t = widgets::localizationsFor(*this);
  const bool isOffline = offline();
  const SupportConversation* conversation = view.conversation ? &*view.conversation : nullptr;
  widgets::discardChildren(*closedArea_);
  if (conversation && conversation->status == SupportConversationStatus::closed) {
    openArea_->hide();
    bool supportWrote = false;
    for (const auto& m : conversation->messages)
      if (visibleSupportMessage(m) && m.direction == SupportMessageDirection::inbound) supportWrote = true;
    if (supportWrote && !conversation->satisfaction) {
      closedArea_->pack_start(*supportLine(t.supportSatisfactionPrompt(), "support-satisfaction-prompt"), Gtk::PACK_SHRINK);
      auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      auto rateButton = [&](const std::string& label, const char* name, const char* icon, const char* value) {
        auto* button = Gtk::make_managed<Gtk::Button>(label);
        button->set_name(name);
        button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
        button->set_always_show_image(true);
        button->set_sensitive(!isOffline && !rating_);
        button->signal_clicked().connect([this, value] { rate(value); });
        buttons->pack_start(*button, Gtk::PACK_SHRINK);
      };
      rateButton(t.supportSatisfied(), "support-satisfied", "face-smile-symbolic", "satisfied");
      rateButton(t.supportUnsatisfied(), "support-unsatisfied", "face-sad-symbolic", "unsatisfied");
      closedArea_->pack_start(*buttons, Gtk::PACK_SHRINK);
    } else if (conversation->satisfaction) {
      closedArea_->pack_start(*supportLine(t.supportSatisfactionRecorded(), "support-satisfaction-recorded"),
                              Gtk::PACK_SHRINK);
    }
    closedArea_->pack_start(*supportLine(t.supportClosedNotice(), "support-closed-notice"), Gtk::PACK_SHRINK);
    auto* again = Gtk::make_managed<Gtk::Button>(t.supportReopen());
    again->set_name("support-reopen");
    again->set_halign(Gtk::ALIGN_START);
    again->set_sensitive(!isOffline && !rating_);
    again->signal_clicked().connect([this] { reopen(); });
    closedArea_->pack_start(*again, Gtk::PACK_SHRINK);
    closedArea_->show_all();
    return;
  }
  closedArea_->hide();
  openArea_->show();
  const bool resolvable = conversation && conversation->status == SupportConversationStatus::waitingUser;
  if (resolvable || resolve_) {
    resolveButton().set_visible(resolvable);
    resolve_->set_sensitive(!isOffline);
  }
  field_->set_sensitive((!isOffline || problem_.has_value()) && !sending_);
  send_->set_sensitive(!isOffline && !sending_);
  if (isOffline || composerNote_) composerNote().set_visible(isOffline);
}

void SupportScreen::refresh() { async::spawn(tasks_, refreshing(alive_, &host_.container)); }

async::Task<void> SupportScreen::refreshing(std::weak_ptr<bool> life, state::ProviderContainer* container) {
  if (!screenAlive(life)) co_return;
  container->invalidate(telegramConnectionStatusProvider);
  co_await container->controller(supportConversationControllerProvider).refresh();
  if (!screenAlive(life)) co_return;
  co_await container->controller(supportConversationControllerProvider).markSeen();
}

void SupportScreen::send() {
  const std::string body = trimmedSupportText(field_->text());
  if (body.empty() || sending_) return;
  sending_ = true;
  // The field is disabled while the message goes, which takes the keyboard focus away; it comes
  // back afterwards so that the next message can be typed at once.
  refocusComposer_ = field_->view().is_focus() || send_->is_focus();
  field_->setText("");
  std::optional<SupportDiagnostics> diagnostics;
  if (!problem_) {
    const auto& live = host_.container.read(
        engagement::feedbackDiagnosticsProvider(widgets::localizationsFor(*this).localeName()));
    if (const auto* value = live.valueOrNull()) diagnostics = supportDiagnosticsOf(value->entries());
  } else if (diagnostics_ && diagnosticsApply_) {
    diagnostics = supportDiagnosticsOf(diagnostics_->entries());
  }
  render();
  // On the host's scope: a message on its way is not abandoned when the screen closes.
  async::spawn(host_.tasks, sending(alive_, this, &host_.container, body, std::move(diagnostics)));
}

async::Task<void> SupportScreen::sending(std::weak_ptr<bool> life, SupportScreen* self,
                                         state::ProviderContainer* container, std::string body,
                                         std::optional<SupportDiagnostics> diagnostics) {
  std::exception_ptr failure;
  try {
    co_await container->controller(supportConversationControllerProvider).send(std::move(body), std::move(diagnostics));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!screenAlive(life)) co_return;
  if (failure) self->report(failure);
  self->sending_ = false;
  self->render();
  if (self->refocusComposer_ && self->field_->is_sensitive()) self->field_->view().grab_focus();
  self->refocusComposer_ = false;
}

async::Task<void> SupportScreen::acting(std::weak_ptr<bool> life, SupportScreen* self, async::Task<void> action,
                                        bool rating, std::optional<std::string> done) {
  std::exception_ptr failure;
  try {
    co_await std::move(action);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!screenAlive(life)) co_return;
  if (failure) {
    self->report(failure);
  } else if (done) {
    self->snack(*done);
  }
  if (rating) {
    self->rating_ = false;
    self->render();
  }
}

void SupportScreen::retry(PendingSupportMessage entry) {
  auto& controller = host_.container.controller(supportConversationControllerProvider);
  async::spawn(host_.tasks, acting(alive_, this, controller.retry(std::move(entry)), false, std::nullopt));
}

void SupportScreen::rate(std::string satisfaction) {
  if (rating_) return;
  rating_ = true;
  render();
  auto& controller = host_.container.controller(supportConversationControllerProvider);
  async::spawn(host_.tasks, acting(alive_, this, controller.rate(std::move(satisfaction)), true, std::nullopt));
}

void SupportScreen::resolve() {
  auto& controller = host_.container.controller(supportConversationControllerProvider);
  async::spawn(host_.tasks, acting(alive_, this, controller.close(), false,
                                   widgets::localizationsFor(*this).supportResolvedNotice()));
}

void SupportScreen::reopen() {
  auto& controller = host_.container.controller(supportConversationControllerProvider);
  async::spawn(host_.tasks, acting(alive_, this, controller.reopen(), false, std::nullopt));
}

void SupportScreen::snack(const std::string& text) { widgets::MessengerRef::of(*this).show(text); }

void SupportScreen::report(std::exception_ptr error) {
  const auto& t = widgets::localizationsFor(*this);
  bool capacity = false;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const SupportException& e) {
    capacity = e.failure() == SupportFailure::noSupportAvailable;
  } catch (...) {
  }
  if (!capacity) {
    snack(supportErrorMessage(t, error, true));
    return;
  }
  widgets::SnackBarMessenger* messenger = widgets::MessengerRef::of(*this).get();
  if (!messenger) return;
  widgets::SnackBarContent content;
  content.message = supportErrorMessage(t, error, true);
  content.actionLabel = t.supportContactAction();
  content.action = [this, life = std::weak_ptr<bool>(alive_)] {
    if (screenAlive(life)) openPublicContact();
  };
  content.persist = true;
  content.showCloseIcon = true;
  content.closeTooltip = t.close();
  messenger->show(std::move(content), widgets::mainLoopTimer());
}

// What shows when nothing opened: 0 the "could not be opened" text, 1 the address itself.
async::Task<void> SupportScreen::opening(std::weak_ptr<bool> life, SupportScreen* self, std::string uri, int fallback) {
  bool opened = false;
  try {
    opened = co_await telegram::TelegramShare::open(
        self->host_.container.read(telegram::externalLinkLauncherProvider), uri);
  } catch (...) {
    opened = false;
  }
  if (opened || !screenAlive(life)) co_return;
  if (fallback == 0) {
    self->snack(widgets::localizationsFor(*self).directoryOpenFailed());
    co_return;
  }
  widgets::SnackBarMessenger* messenger = widgets::MessengerRef::of(*self).get();
  if (!messenger) co_return;
  widgets::SnackBarContent content;
  content.selectableDetail = uri;
  messenger->show(std::move(content), widgets::mainLoopTimer());
}

void SupportScreen::openTelegram(std::string userName) {
  // Only a checked name reaches a link; linkableSupportUserName gives no other.
  if (!config::isTelegramUserName(userName)) return;
  async::spawn(tasks_, opening(alive_, this, config::telegramUserLink(userName), 0));
}

void SupportScreen::openPublicContact() {
  const std::string uri =
      config::legalUri(config::sitePage("/contact"), widgets::localizationsFor(*this).localeName());
  async::spawn(tasks_, opening(alive_, this, uri, 1));
}

void SupportScreen::openReport() {
  const std::string uri = config::legalUri(config::sitePage("/report"), widgets::localizationsFor(*this).localeName());
  async::spawn(tasks_, opening(alive_, this, uri, 0));
}

void SupportScreen::openFeedback() {
  async::spawn(host_.tasks, engagement::showFeedbackSheet(*this, host_, "support", std::nullopt,
                                                          engagement::FeedbackKind::feature));
}

}  // namespace corvanta::support
