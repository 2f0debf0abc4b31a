#include "features/library/presentation/chat_row.h"

#include <gtkmm.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/chat_avatar_image.h"
#include "app/widgets/drawn_text.h"
#include "app/widgets/keyboard_focus.h"
#include "app/widgets/localizations.h"
#include "app/widgets/small_views.h"
#include "app/widgets/widget_life.h"
#include "core/async/clock.h"
#include "core/localization/text_direction.h"
#include "features/library/application/chat_row_model.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {
namespace {

constexpr int kChatRowCompactWidth = 280;

// Paints a disc filling width × height in `color`: one picture per size, colour and scale, kept on
// the display. Rows paint theirs at every draw, and a filled arc is a round of trapezoids on X.
void paintChatRowDisc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, int width, int height,
                      theme::Argb color) {
  const int scale = std::max(1, widget.get_scale_factor());
  using Key = std::tuple<int, int, int, theme::Argb>;
  // A few sizes and colours at once: themes and the compact layout.
  static widgets::RecentPictures<Key, Cairo::RefPtr<Cairo::ImageSurface>> discs(16);
  const Key key{width, height, scale, color};
  auto disc = discs.find(key);
  if (!disc) {
    disc = widgets::scaledImageSurface(width, height, scale);
    auto paint = Cairo::Context::create(disc);
    const double w = width, h = height;
    paint->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * G_PI);
    widgets::setSourceArgb(paint, color);
    paint->fill();
    disc->flush();
    discs.put(key, disc);
  }
  cr->set_source(widgets::keptOnDisplay(cr, disc), 0, 0);
  cr->paint();
}

// The row's rounded surface: surface2 for the own chat, else transparent. A change for the chat it
// shows fades over 200 ms (at once when animations are off); another chat bound to the row shows its
// colour at once.
class ChatRowSurface : public Gtk::Box {
 public:
  static constexpr gint64 kFadeMicros = 200000;

  ChatRowSurface() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
    set_name("chat-row-surface");
    set_app_paintable(true);
    set_border_width(8);
  }
  ~ChatRowSurface() override { stopFade(); }

  void setHighlighted(bool highlighted, std::int64_t chatId) {
    const bool sameChat = chatId_ == chatId;
    chatId_ = chatId;
    if (highlighted_ == highlighted && (sameChat || !fadeTick_)) return;
    highlighted_ = highlighted;
    const double target = highlighted ? 1.0 : 0.0;
    if (!sameChat || !theme::animationsEnabled() || !get_mapped()) {
      stopFade();
      level_ = target;
      queue_draw();
      return;
    }
    fadeFrom_ = level_;
    fadeStart_ = -1;
    if (!fadeTick_) {
      fadeTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) { return fadeStep(clock); });
    }
  }
  bool highlighted() const { return highlighted_; }
  // How much of surface2 shows now: 0 to 1.
  double level() const { return level_; }
  bool fading() const { return fadeTick_ != 0; }
  // The row's buttons shown, in order.
  std::function<std::vector<Gtk::Widget*>()> buttons;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    if (level_ > 0) {
      cr->save();
      widgets::roundedRectangle(cr, 0, 0, get_allocated_width(), get_allocated_height(), 16);
      cr->clip();
      widgets::setSourceArgb(cr, theme::tokensFor(*this).surface2);
      cr->paint_with_alpha(level_);
      cr->restore();
    }
    return Gtk::Box::on_draw(cr);
  }
  // The row's buttons as Tab visits them: the list's cursor stands for the row itself, and Tab from
  // it comes here (the list passes Tab on to the cursor row), then goes from button to button and
  // out of the row. The surface takes the focus itself only from a press.
  bool on_focus(Gtk::DirectionType direction) override {
    if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD) return false;
    const bool forward = direction == Gtk::DIR_TAB_FORWARD;
    std::vector<Gtk::Widget*> stops = buttons ? buttons() : std::vector<Gtk::Widget*>{};
    if (!forward) std::reverse(stops.begin(), stops.end());
    Gtk::Widget* focus = widgets::keyboardFocusIn(*this);
    auto from = stops.begin();
    if (focus && focus != this) {
      from = std::find_if(stops.begin(), stops.end(),
                          [focus](Gtk::Widget* stop) { return focus == stop || focus->is_ancestor(*stop); });
      if (from != stops.end()) ++from;
    }
    for (auto stop = from; stop != stops.end(); ++stop) {
      if (widgets::takesFocusNow(**stop)) {
        (*stop)->grab_focus();
        return true;
      }
    }
    return false;
  }
  void on_unmap() override {
    // Nothing to fade while unseen: the colour lands at once.
    stopFade();
    level_ = highlighted_ ? 1.0 : 0.0;
    Gtk::Box::on_unmap();
  }

 private:
  bool fadeStep(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (fadeStart_ < 0) fadeStart_ = now;
    const double t = std::min(1.0, static_cast<double>(now - fadeStart_) / kFadeMicros);
    const double target = highlighted_ ? 1.0 : 0.0;
    level_ = fadeFrom_ + (target - fadeFrom_) * t;
    queue_draw();
    if (t < 1.0) return true;
    fadeTick_ = 0;
    return false;
  }
  void stopFade() {
    if (fadeTick_) remove_tick_callback(fadeTick_);
    fadeTick_ = 0;
  }

  bool highlighted_ = false;
  std::int64_t chatId_ = 0;
  double level_ = 0;
  double fadeFrom_ = 0;
  gint64 fadeStart_ = -1;
  guint fadeTick_ = 0;
};

// The own chat's picture: a bookmark on a round accentContainer badge.
class OwnChatBadge : public Gtk::Overlay {
 public:
  OwnChatBadge() {
    set_name("own-chat-badge");
    disk_.set_size_request(48, 48);
    disk_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
      paintChatRowDisc(cr, disk_, 48, 48, theme::tokensFor(*this).accentContainer);
      return true;
    });
    add(disk_);
    icon_.set_from_icon_name("user-bookmarks-symbolic", Gtk::ICON_SIZE_BUTTON);
    icon_.set_pixel_size(24);
    icon_.get_style_context()->add_class("fg-onAccentContainer");
    add_overlay(icon_);
    widgets::setAccessibleRole(*this, ATK_ROLE_REDUNDANT_OBJECT);
  }

 private:
  Gtk::DrawingArea disk_;
  Gtk::Image icon_;
};

Gtk::Label* chatRowLabel(theme::TextRole role, const char* colourClass, int lines) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_lines(lines);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  // A wrapped label would otherwise ask for its whole text on one line.
  label->set_max_width_chars(40);
  theme::applyTextStyle(*label, role);
  label->get_style_context()->add_class(colourClass);
  return label;
}

}  // namespace

// The title (two lines), the facts line (two lines) and the time of the last scan (one line), painted
// by one windowless widget. A recycled row binds another chat at every scroll step and keystroke: each
// text is shaped once at the row's width, where a wrapped label measured itself several times a text.
class ChatRowText final : public Gtk::Widget {
 public:
  static constexpr int kFactsGap = 4;
  // A wrapped label's natural width: 40 characters.
  static constexpr int kNaturalChars = 40;

  ChatRowText() {
    set_has_window(false);
    set_name("chat-row-text");
    kept_.forEach([](Texts& texts) {
      texts.title.setWeight(600);
      texts.title.setLines(2);
      texts.facts.setLines(2);
    });
  }

  void set(const std::string& title, const std::string& facts, const std::string& updated) {
    const bool changed = kept_.show(
        [&](const Texts& texts) {
          return texts.title.text() == title && texts.facts.text() == facts && texts.updated.text() == updated;
        },
        [&](Texts& texts) {
          texts.title.setText(title);
          texts.facts.setText(facts);
          texts.updated.setText(updated);
        });
    if (!changed) return;
    if (accessible_.made()) describe();
    // Two lines or one, a scan time or none: the height may change with any text.
    queue_resize();
  }
  const std::string& title() const { return kept_.shown().title.text(); }
  const std::string& facts() const { return kept_.shown().facts.text(); }
  const std::string& updated() const { return kept_.shown().updated.text(); }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = 0;
    natural = self().naturalWidth();
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    // Asked on the way to the width for a height (a horizontal box asks each child that), which
    // ignores it. At the width the row has, it shapes the texts for the allocation that follows,
    // where the natural width would shape each text a second time per bind.
    const int allocated = get_allocated_width();
    minimum = natural = self().contentHeight(allocated > 1 ? allocated : self().naturalWidth());
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    minimum = natural = self().contentHeight(width);
  }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_width_vfunc(minimum, natural);
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const int width = get_allocated_width();
    const auto& tokens = theme::tokensFor(*this);
    Texts& texts = kept_.shown();
    widgets::setSourceArgb(cr, tokens.textPrimary);
    texts.title.paint(cr, *this, 0, 0, width);
    const int factsTop = texts.title.heightAt(*this, width) + kFactsGap;
    widgets::setSourceArgb(cr, tokens.textSecondary);
    texts.facts.paint(cr, *this, 0, factsTop, width);
    if (!texts.updated.text().empty()) {
      widgets::setSourceArgb(cr, tokens.textMuted);
      texts.updated.paint(cr, *this, 0, factsTop + texts.facts.heightAt(*this, width), width);
    }
    return false;
  }
  void on_style_updated() override {
    Gtk::Widget::on_style_updated();
    resetTexts();
  }
  void on_direction_changed(Gtk::TextDirection previous) override {
    Gtk::Widget::on_direction_changed(previous);
    resetTexts();
  }
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override {
    auto accessible = Gtk::Widget::get_accessible_vfunc();
    if (accessible_.firstAsk()) describe();
    return accessible;
  }

 private:
  ChatRowText& self() const { return const_cast<ChatRowText&>(*this); }

  int contentHeight(int width) {
    Texts& texts = kept_.shown();
    int height = texts.title.heightAt(*this, width) + kFactsGap + texts.facts.heightAt(*this, width);
    if (!texts.updated.text().empty()) height += texts.updated.lineHeight(*this);
    return height;
  }
  int naturalWidth() {
    if (naturalWidth_ < 0) {
      // Asked of Pango itself: pangomm's get_metrics keeps a reference to what it returns for good.
      PangoFontMetrics* metrics =
          pango_context_get_metrics(get_pango_context()->gobj(), get_style_context()->get_font().gobj(), nullptr);
      naturalWidth_ = PANGO_PIXELS(kNaturalChars * pango_font_metrics_get_approximate_char_width(metrics));
      pango_font_metrics_unref(metrics);
    }
    return naturalWidth_;
  }
  void resetTexts() {
    kept_.forEach([](Texts& texts) {
      for (auto* text : {&texts.title, &texts.facts, &texts.updated}) text->reset();
    });
    naturalWidth_ = -1;
    queue_resize();
  }
  void describe() {
    std::string description = facts();
    if (!updated().empty())
      description = localization::joinFacts({description, updated()}, widgets::localizationsFor(*this).localeName());
    widgets::describeAccessible(*this, ATK_ROLE_LABEL, title(), description);
  }

  // The texts of the last few chats the row showed, each shaped at the row's width: a row bound
  // again to one of them (a query typed, then cleared) shapes nothing.
  struct Texts {
    widgets::DrawnText title{theme::TextRole::titleSmall};
    widgets::DrawnText facts{theme::TextRole::bodySmall};
    widgets::DrawnText updated{theme::TextRole::labelSmall};
  };
  widgets::KeptTexts<Texts> kept_;
  int naturalWidth_ = -1;
  widgets::DeferredAccessible accessible_;
};

namespace {

Gtk::Button* chatRowIconButton(const char* icon, const std::string& tooltip) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button->set_tooltip_text(tooltip);
  button->set_size_request(48, 48);
  button->set_valign(Gtk::ALIGN_CENTER);
  button->get_style_context()->add_class("icon");
  widgets::setAccessibleName(*button, tooltip);
  return button;
}

}  // namespace

ChatRow::ChatRow(state::ProviderContainer& container) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container) {
  set_name("chat-row");
  set_margin_bottom(4);
  ring_ = Gtk::make_managed<widgets::FocusRing>(12);
  surface_ = Gtk::make_managed<ChatRowSurface>();
  surface_->set_can_focus(true);
  widgets::setAccessibleRole(*surface_, ATK_ROLE_PUSH_BUTTON);
  ring_->setChild(*surface_);
  pack_start(*ring_, true, true);
  static_cast<ChatRowSurface*>(surface_)->buttons = [this] { return buttons(); };
  signal_key_press_event().connect(sigc::mem_fun(*this, &ChatRow::onKey), false);

  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  // The avatar and the own chat's badge are made with the row and switched as a stack's pages: a
  // recycled row that moves between the own chat and another makes, shows or hides no widget (each
  // costs a style pass and a second layout in the frame).
  picture_ = Gtk::make_managed<Gtk::Stack>();
  picture_->set_valign(Gtk::ALIGN_START);
  picture_->set_margin_top(4);
  picture_->set_margin_end(12);
  avatar_ = Gtk::make_managed<widgets::ChatAvatarImage>(container_, 48, "mail-message-new-symbolic");
  picture_->add(*avatar_);
  badge_ = Gtk::make_managed<OwnChatBadge>();
  picture_->add(*badge_);
  picture_->show_all();
  line->pack_start(*picture_, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_top(4);
  column->set_margin_bottom(4);
  column->set_valign(Gtk::ALIGN_CENTER);
  text_ = Gtk::make_managed<ChatRowText>();
  scanSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->pack_start(*text_, false, false);
  column->pack_start(*scanSlot_, false, false);
  line->pack_start(*column, true, true);
  wideButtons_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  wideButtons_->set_margin_start(8);
  wideButtons_->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*wideButtons_, false, false);
  surface_->pack_start(*line, false, false);
  compactButtons_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  compactButtons_->set_halign(Gtk::ALIGN_END);
  surface_->pack_start(*compactButtons_, false, false);

  compact_ = isCompactFor(kChatRowCompactWidth, theme::textScaleFactor());
  // A member slot: the connection ends with the row.
  theme::textScaleChanged().connect(sigc::mem_fun(*this, &ChatRow::onTextScaleChanged));
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { render(); });
  show_all();
}

Gtk::Widget* ChatRow::surface() const { return surface_; }
Gtk::Widget* ChatRow::ownChatBadge() const { return inputs_.ownChat ? badge_ : nullptr; }
Gtk::Widget* ChatRow::textBlock() const { return text_; }
const std::string& ChatRow::titleText() const { return text_->title(); }
const std::string& ChatRow::factsText() const { return text_->facts(); }
bool ChatRow::scanFailed() const { return failure_ && failure_->get_visible(); }

std::optional<std::string> ChatRow::scanText() const {
  if (scanFailed()) return failureLabel_->get_text();
  if (!text_->updated().empty()) return text_->updated();
  return std::nullopt;
}
double ChatRow::surfaceLevel() const { return static_cast<ChatRowSurface*>(surface_)->level(); }
bool ChatRow::surfaceFading() const { return static_cast<ChatRowSurface*>(surface_)->fading(); }

bool ChatRow::isCompactFor(int width, double textScale) {
  return width < kChatRowCompactWidth || 16 * textScale > 24;
}

void ChatRow::bind(ChatRowInputs inputs) {
  inputs_ = std::move(inputs);
  render();
}

void ChatRow::unbind() {
  inputs_.open = nullptr;
  inputs_.actions = nullptr;
  inputs_.play = nullptr;
}

void ChatRow::open() {
  if (inputs_.open) inputs_.open();
}

void ChatRow::requestActions() {
  if (inputs_.actions) inputs_.actions();
}

void ChatRow::render() {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  const auto now = async::currentClock().now();
  const std::string title = chatRowTitle(texts, inputs_.chat);
  // The title's own direction sets its paragraph; the text stays at the ambient start.
  const bool rtl = localization::detectTextDirection(title) == localization::TextDirection::rtl;
  const std::string facts = chatRowFacts(texts, texts.localeName(), inputs_.chat, inputs_.ownChat, inputs_.archived, now);
  const auto scan = chatRowScanLine(texts, texts.localeName(), inputs_.chat, now);
  text_->set((rtl ? "\u200F" : "\u200E") + title, facts, scan && !scan->failed ? scan->text : std::string());
  static_cast<ChatRowSurface*>(surface_)->setHighlighted(inputs_.ownChat, inputs_.chat.id());
  widgets::setAccessibleName(*surface_, title);
  // The lines under the title are read as they show: the facts, then the last scan or its error.
  std::vector<std::string> lines{facts};
  if (scan) lines.push_back(scan->text);
  const std::string description = localization::joinFacts(lines, texts.localeName());
  spokenLines_ = description;
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(surface_->gobj()));
  const char* described = accessible ? atk_object_get_description(accessible) : nullptr;
  if (accessible && description != (described ? described : "")) widgets::setAccessibleDescription(*surface_, description);
  placePicture();
  placeFailure(scan && scan->failed ? &scan->text : nullptr);
  placeButtons();
}

void ChatRow::placePicture() {
  // A rebind for the same chat keeps the picture (and its loaded photo).
  if (pictureChat_ == inputs_.chat.id() && pictureOwn_ == inputs_.ownChat) return;
  if (inputs_.ownChat) {
    picture_->set_visible_child(*badge_);
  } else {
    // Another chat in a recycled row: the same avatar shows it.
    avatar_->rebind(inputs_.userId, inputs_.chat.id(), inputs_.chat.title());
    picture_->set_visible_child(*avatar_);
  }
  pictureChat_ = inputs_.chat.id();
  pictureOwn_ = inputs_.ownChat;
}

void ChatRow::placeFailure(const std::string* error) {
  if (!error) {
    if (failure_) failure_->hide();
    return;
  }
  if (!failure_) {
    // Made at the first failed scan the row shows, then shown and hidden.
    auto* failure = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    failure->set_name("chat-sync-failure");
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_MENU);
    icon->set_pixel_size(16);
    icon->set_valign(Gtk::ALIGN_START);
    icon->get_style_context()->add_class("fg-danger");
    failure->pack_start(*icon, false, false);
    failureLabel_ = chatRowLabel(theme::TextRole::bodySmall, "fg-danger", 2);
    failure->pack_start(*failureLabel_, true, true);
    scanSlot_->pack_start(*failure, false, false);
    failure->show_all();
    failure->set_no_show_all(true);
    failure_ = failure;
  }
  if (failureLabel_->get_text() != *error) failureLabel_->set_text(*error);
  failure_->show();
}

void ChatRow::placeButtons() {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  // The buttons call the bound chat's callbacks when clicked: the same set keeps its buttons.
  const bool wantsPlay = static_cast<bool>(inputs_.play), wantsActions = static_cast<bool>(inputs_.actions);
  if (buttonsPlaced_ && buttonsCompact_ == compact_ && buttonsTexts_ == &texts && (play_ != nullptr) == wantsPlay &&
      (actions_ != nullptr) == wantsActions)
    return;
  buttonsPlaced_ = true;
  buttonsCompact_ = compact_;
  buttonsTexts_ = &texts;
  for (Gtk::Box* slot : {wideButtons_, compactButtons_}) widgets::discardChildren(*slot);
  play_ = actions_ = nullptr;
  Gtk::Box* slot = compact_ ? compactButtons_ : wideButtons_;
  if (inputs_.play) {
    play_ = chatRowIconButton("media-playback-start-symbolic", texts.playPlayback());
    play_->set_name("chat-row-play");
    // A filled tonal button: the surface2 disc under the button's own states (the theme's button
    // rule keeps a background class from showing).
    play_->signal_draw().connect(
        [button = play_](const Cairo::RefPtr<Cairo::Context>& cr) {
          paintChatRowDisc(cr, *button, button->get_allocated_width(), button->get_allocated_height(),
                           theme::tokensFor(*button).surface2);
          return false;
        },
        false);
    if (auto* image = play_->get_image()) image->get_style_context()->add_class("fg-accent");
    play_->signal_clicked().connect([this] {
      if (inputs_.play) inputs_.play();
    });
    slot->pack_start(*play_, false, false);
  }
  if (inputs_.actions) {
    actions_ = chatRowIconButton("view-more-horizontal-symbolic", texts.chatShelves());
    actions_->set_name("chat-row-actions");
    actions_->set_relief(Gtk::RELIEF_NONE);
    actions_->signal_clicked().connect(sigc::mem_fun(*this, &ChatRow::requestActions));
    slot->pack_start(*actions_, false, false);
  }
  wideButtons_->set_visible(!compact_ && (play_ || actions_));
  compactButtons_->set_visible(compact_ && (play_ || actions_));
  slot->show_all();
}

std::vector<Gtk::Widget*> ChatRow::buttons() const {
  std::vector<Gtk::Widget*> shown;
  for (Gtk::Button* button : {play_, actions_})
    if (button) shown.push_back(button);
  return shown;
}

bool ChatRow::onKey(GdkEventKey* event) {
  const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  // The context-menu keys open the chat's actions from anywhere in the row, as on the list's cursor.
  if ((event->keyval == GDK_KEY_Menu && mods == 0) || (event->keyval == GDK_KEY_F10 && mods == GDK_SHIFT_MASK)) {
    if (!inputs_.actions) return false;
    requestActions();
    return true;
  }
  if (mods != 0 || (event->keyval != GDK_KEY_Left && event->keyval != GDK_KEY_Right)) return false;
  // The arrows go from button to button; back past the first, to the list's cursor on this row.
  const bool towardsEnd = (event->keyval == GDK_KEY_Right) == (get_direction() != Gtk::TEXT_DIR_RTL);
  return widgets::moveAmongControls(*this, buttons(), towardsEnd);
}

void ChatRow::enterButtons() {
  for (Gtk::Widget* button : buttons())
    if (widgets::takesFocusNow(*button)) {
      button->grab_focus();
      return;
    }
}

void ChatRow::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  relayoutWhenCompactChanges(isCompactFor(allocation.get_width(), theme::textScaleFactor()));
}

void ChatRow::onTextScaleChanged() {
  const int width = get_allocated_width();
  relayoutWhenCompactChanges(isCompactFor(width > 1 ? width : kChatRowCompactWidth, theme::textScaleFactor()));
}

void ChatRow::relayoutWhenCompactChanges(bool compact) {
  if (compact == compact_ || relayoutQueued_) return;
  // Not inside the allocation: moving the buttons asks for a new size.
  relayoutQueued_ = true;
  std::weak_ptr<bool> alive = widgets::lifeOf(*this);
  Glib::signal_idle().connect_once([this, alive] {
    const auto life = alive.lock();
    if (!life || !*life) return;
    relayoutQueued_ = false;
    const int width = get_allocated_width();
    const bool now = isCompactFor(width > 1 ? width : kChatRowCompactWidth, theme::textScaleFactor());
    if (now == compact_) return;
    compact_ = now;
    placeButtons();
  });
}

}  // namespace corvanta::library
