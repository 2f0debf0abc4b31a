/*
 * Shows the current item in one of three layouts, pill, strip or desktop bar, and sends the user's
 * actions back as playback commands. MiniPlayerHost receives each state and updates the
 * MiniPlayer, or builds a new one when the item's id changes. The build methods fill Parts with
 * the widgets their layout has, and refresh() then writes only what differs from what is shown.
 * Gestures and buttons end in a PlaybackCommands callback, whose result returns as the next state.
 * Work that could destroy the player during its own handler is put off to an idle callback.
 */
#include "features/playback/presentation/mini_player.h"

#include <atk/atk.h>
#include <gtkmm.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/gestureswipe.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

#include <algorithm>
#include <cmath>

#include "app/domain/theme/favorite_icons.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/artwork_layer.h"
#include "app/widgets/artwork_tint_provider.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/glass_pane.h"
#include "app/widgets/keyboard_focus.h"
#include "app/widgets/localizations.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/tween.h"
#include "app/widgets/widget_life.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/state/async_value.h"
#include "core/widgets/watch_binding.h"
#include "features/library/presentation/media_actions_sheet.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/data/player_port.h"
#include "features/playback/domain/player_stage_rules.h"
#include "features/playback/presentation/playback_failure_text.h"
#include "features/playback/presentation/playback_time_text.h"
#include "features/playback/presentation/time_text_view.h"
#include "features/playback/presentation/video_stage.h"
#include "features/playback/presentation/waveform_seek_bar.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

// Handed to transportFlingIsForward together with the swipe's velocity, which the gesture reports
// in pixels per second.
constexpr double kFlingSpeed = 180;
// The toolkit's dismissal threshold: 40 % of the pill's height, and the movement that follows.
constexpr double kDismissFraction = 0.4;
// Also the time of the slide back after a drag that was too short.
constexpr std::chrono::milliseconds kDismissMovement{200};
constexpr const char* kHeroTagKey = "corvanta-hero-tag";
// How far a press may wander and still be a tap.
constexpr double kTapSlop = 8;

void paintText(Gtk::Widget& widget, PlayerColour token) { paintPlayerText(widget, token); }

Gtk::Image* iconImage(const std::string& name, int pixels) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  // The pixel size overrides the symbolic button size given above, so every icon has the exact
  // size its caller asks for.
  image->set_pixel_size(pixels);
  return image;
}

Gtk::Button* iconButton(const std::string& name, const std::string& icon, int pixels, std::function<void()> onPress) {
  return playerIconButton(name, icon, pixels, std::move(onPress));
}

void setIcon(Gtk::Button& button, const std::string& icon) { setPlayerIcon(button, icon); }

void setTooltip(Gtk::Widget& widget, const std::string& text) { setPlayerTooltip(widget, text); }

// The pill's glass, which also offers "dismiss" to assistive technology.
class PillPane : public widgets::GlassPane {
 public:
  PillPane(widgets::GlassPaneOptions options, std::function<void()> dismiss)
      : widgets::GlassPane(options), dismiss_(std::move(dismiss)) {}

 protected:
  // The idle call gets a copy of dismiss_, so it does not depend on the pane still existing. The
  // callback that buildPill() passes checks for itself whether the mini player is alive.
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override {
    return accessible_.get([this] {
      return widgets::createActionAccessible(*this, {[] { return std::vector<std::string>{"dismiss"}; }, [this](int) {
                                                       // After the toolkit's call has returned: the stop
                                                       // may take the pill away.
                                                       Glib::signal_idle().connect_once(dismiss_);
                                                       return true;
                                                     }});
    });
  }

 private:
  std::function<void()> dismiss_;
  widgets::OwnedAccessible accessible_;
};

// Children side by side in fixed shares of the width, `gap` apart. A part that needs more than its
// share gets what it needs and the others share the rest; the row needs the sum of their needs.
class ShareRow : public Gtk::Box {
 public:
  ShareRow(std::vector<double> shares, int gap)
      : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, gap), shares_(std::move(shares)), gap_(gap) {}
  // Children go in as expanding and filling. Their order matters, because the first child takes
  // the first share, the second the next, and so on.
  void add(Gtk::Widget& child) override { pack_start(child, true, true); }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = 0;
    const auto children = get_children();
    for (const Gtk::Widget* child : children) {
      int m = 0, n = 0;
      child->get_preferred_width(m, n);
      minimum += m;
      natural += n;
    }
    // Gaps lie between children only: three children 16 apart add 32, and an empty row adds none.
    const int gaps = gap_ * std::max(0, static_cast<int>(children.size()) - 1);
    minimum += gaps;
    natural = std::max(natural + gaps, minimum);
  }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    // The box lays out its own node first; the parts are then placed by their shares.
    Gtk::Box::on_size_allocate(allocation);
    auto children = get_children();
    // Children beyond the list of shares keep the place the box has just given them.
    const std::size_t count = std::min(children.size(), shares_.size());
    std::vector<int> minimums(count);
    for (std::size_t i = 0; i < count; ++i) {
      int n = 0;
      children[i]->get_preferred_width(minimums[i], n);
    }
    // Parts held at their needs drop out; the others share what is left by their shares.
    std::vector<double> widths(count, 0);
    std::vector<bool> held(count, false);
    // The width to share out, without the gaps. It shrinks below as parts are held at their
    // minimum.
    double room = allocation.get_width() - gap_ * std::max(0, static_cast<int>(count) - 1);
    // Each pass either holds one more part or ends the loop, so it stops after at most one pass
    // per part and a last one. Example: room 1000, shares 3, 4, 3 and minimums 400, 200, 100. The
    // first part would get 300, so it is held at 400. The other two split 600 by 4 to 3 and get
    // about 343 and 257.
    for (bool changed = true; changed;) {
      changed = false;
      double shares = 0;
      for (std::size_t i = 0; i < count; ++i)
        if (!held[i]) shares += shares_[i];
      for (std::size_t i = 0; i < count; ++i) {
        if (held[i]) continue;
        widths[i] = shares > 0 ? room * shares_[i] / shares : 0;
        if (widths[i] < minimums[i]) {
          held[i] = true;
          widths[i] = minimums[i];
          room -= minimums[i];
          changed = true;
          // The room and the sum of shares are both out of date now, so the widths are worked out
          // again from the first part.
          break;
        }
      }
    }
    const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
    double x = 0;
    for (std::size_t i = 0; i < count; ++i) {
      // Each edge is rounded from the exact running position x, so rounding errors do not add up
      // along the row.
      const int width = static_cast<int>(std::lround(widths[i]));
      // Right to left, the same position is measured from the right edge: in a row 1032 wide, a
      // first part of 300 starts at 732.
      const int left = rtl ? allocation.get_width() - static_cast<int>(std::lround(x)) - width
                           : static_cast<int>(std::lround(x));
      // A box has no window of its own, so its children are placed in the same coordinates as its
      // own allocation, hence the added x and y.
      Gtk::Allocation area(allocation.get_x() + left, allocation.get_y(), width, allocation.get_height());
      children[i]->size_allocate(area);
      x += widths[i] + gap_;
    }
  }

 private:
  std::vector<double> shares_;
  int gap_;
};

// The pointer reaches a pane's gestures through an input-only window around it: the pane and its
// labels have no window of their own, so events under them would go to the widget below.
Gtk::EventBox* pointerArea(Gtk::Widget& pane) {
  auto* area = Gtk::make_managed<Gtk::EventBox>();
  area->set_visible_window(false);
  area->add(pane);
  return area;
}

// The thin played line under the pill's content. Repainted only when its end moves by a pixel, and
// not while it cannot be seen.
class ProgressLine : public Gtk::DrawingArea {
 public:
  ProgressLine() {
    set_name("mini-player-progress");
    set_size_request(-1, 2);
    // Time runs from left to right here, also in a right-to-left language.
    set_direction(Gtk::TEXT_DIR_LTR);
    // While the line was hidden, setValue() stored values without asking for a repaint. Shown
    // again, it repaints if the end has moved since the last drawing.
    presence_ = std::make_unique<ScreenPresence>(*this, [this](bool shown) {
      if (shown && drawnEnd_ != end()) queue_draw();
    });
  }
  void setValue(double value) {
    if (value == value_) return;
    value_ = value;
    if (presence_->shown() && end() != drawnEnd_) queue_draw();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // Recorded at the start of every draw, whatever caused it, so later comparisons are with what
    // is on screen. The initial -1 matches no real end.
    drawnEnd_ = end();
    const auto& tokens = theme::tokensFor(*this);
    const double w = get_allocated_width();
    const double h = get_allocated_height();
    widgets::setSourceArgb(cr, tokens.trackRest);
    widgets::roundedRectangle(cr, 0, 0, w, h, h / 2);
    cr->fill();
    if (value_ > 0) {
      widgets::setSourceArgb(cr, tokens.accent);
      widgets::roundedRectangle(cr, 0, 0, w * value_, h, h / 2);
      cr->fill();
    }
    return true;
  }

 private:
  int end() const { return static_cast<int>(std::lround(get_allocated_width() * value_)); }

  double value_ = 0;
  int drawnEnd_ = -1;
  std::unique_ptr<ScreenPresence> presence_;
};

// The 48 × 48 tap area around a 40 px accent circle with the play or pause icon.
class RoundPlayButton : public Gtk::Button {
 public:
  explicit RoundPlayButton(std::function<void()> onPress) {
    set_name("mini-player-play");
    set_relief(Gtk::RELIEF_NONE);
    // An icon button's box, not a text button's padded one: the retry that takes its place in a
    // failure is the same 48 × 48, so the controls beside them never move.
    get_style_context()->add_class("icon");
    set_size_request(48, 48);
    // The circle is painted by a windowless face: a window inside the button would take the press.
    auto* face = Gtk::make_managed<widgets::PaintedFace>(
        [](const Cairo::RefPtr<Cairo::Context>& cr, const Gtk::Widget& face, int width, int height) {
          widgets::setSourceArgb(cr, theme::tokensFor(face).accent);
          // A radius of 20 around the middle keeps the circle at 40 pixels even if the face is
          // given more room.
          cr->arc(width / 2.0, height / 2.0, 20, 0, 2 * M_PI);
          cr->fill();
        });
    face->set_size_request(40, 40);
    image_ = iconImage("media-playback-start-symbolic", 20);
    face->setChild(*image_);
    add(*face);
    // The button itself is shown or hidden with the failure state; its face always shows.
    face->show_all();
    signal_clicked().connect([onPress = std::move(onPress)] {
      if (onPress) onPress();
    });
  }
  // The icon and the tooltip name what a press will do: pause while playing, play otherwise.
  void setPlaying(bool playing, const l10n::AppLocalizations& texts) {
    image_->set_from_icon_name(playing ? "media-playback-pause-symbolic" : "media-playback-start-symbolic",
                               Gtk::ICON_SIZE_BUTTON);
    image_->set_pixel_size(20);
    paintText(*image_, &theme::CorvantaTokens::onAccent);
    setTooltip(*this, playing ? texts.pausePlayback() : texts.playPlayback());
  }

 private:
  Gtk::Image* image_;
};

// The bar's item button. A plain button shows assistive technology only its name, taken from its
// first label: the status line under the title (a failure among its texts) was nowhere in the tree.
// This one is a button whose title and status line stay its children.
class ItemButton : public Gtk::Button {
 public:
  ItemButton() = default;

 protected:
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override {
    return accessible_.get([this] {
      AtkObject* accessible = widgets::createActionAccessible(
          *this, {[] { return std::vector<std::string>{"click"}; }, [this](int) {
                    // After the toolkit's call has returned: the player opens over the bar.
                    Glib::signal_idle().connect_once([this, life = std::weak_ptr<bool>(life_)] {
                      if (!life.expired()) clicked();
                    });
                    return true;
                  }});
      // The role is set by hand, because this accessible replaces the one a plain button would
      // bring.
      atk_object_set_role(accessible, ATK_ROLE_PUSH_BUTTON);
      return accessible;
    });
  }

 private:
  widgets::OwnedAccessible accessible_;
  std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace

// ---- shared pieces ----

Gtk::Button* playerIconButton(const std::string& name, const std::string& icon, int pixels,
                              std::function<void()> onPress) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->get_style_context()->add_class("icon");
  button->set_relief(Gtk::RELIEF_NONE);
  button->add(*iconImage(icon, pixels));
  button->signal_clicked().connect([onPress = std::move(onPress)] {
    // An empty callback is accepted: the button then simply does nothing when pressed.
    if (onPress) onPress();
  });
  return button;
}

void setPlayerIcon(Gtk::Button& button, const std::string& icon) {
  // Works for a button whose direct child is an image, as playerIconButton() makes them. Another
  // button is left as it is. The pixel size is read first and set again after the icon, so the new
  // icon has the old one's size.
  if (auto* image = dynamic_cast<Gtk::Image*>(button.get_child())) {
    const int pixels = image->get_pixel_size();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    image->set_pixel_size(pixels);
  }
}

// Sets a fixed colour, which does not follow a later theme. The overload that takes a token is the
// one that does.
void paintPlayerText(Gtk::Widget& widget, unsigned argb) { widget.override_color(Gdk::RGBA(theme::cssColor(argb))); }

namespace {
constexpr const char* kPlayerColourKey = "corvanta-player-colour";

// Runs `again` whenever the theme changes while `widget` lives: when the screen's theme is applied
// anew (a change of contrast alone may leave the widget's own style as it was) and when the widget
// is restyled (a theme put on the screen later, or the widget moved to another).
void followTheme(Gtk::Widget& widget, std::function<void()> again) {
  // track_obj ties the connection to the widget, so the applier, which may outlive it, stops
  // calling once the widget is destroyed. A screen without an applier leaves only the style signal
  // below.
  if (auto* applier = theme::ThemeApplier::forScreen(widget.get_screen()))
    applier->signalChanged().connect(sigc::track_obj(again, widget));
  widget.signal_style_updated().connect(again);
}
// The colour is remembered as a member of the token set rather than as a value, so it can be
// looked up again in another theme.
struct PlayerColourHolder {
  PlayerColour token;
};
}  // namespace

void paintPlayerText(Gtk::Widget& widget, PlayerColour token) {
  GObject* object = G_OBJECT(widget.gobj());
  // The holder marks a widget that already follows the theme. Without it each repaint would add
  // two more connections.
  auto* held = static_cast<PlayerColourHolder*>(g_object_get_data(object, kPlayerColourKey));
  if (!held) {
    held = new PlayerColourHolder{token};
    // The widget owns the holder, which is deleted with it, so the callback below may keep the
    // plain pointer.
    g_object_set_data_full(object, kPlayerColourKey, held, [](gpointer data) { delete static_cast<PlayerColourHolder*>(data); });
    // A new theme (or contrast): its colour is the new theme's token. Painting the same colour again
    // changes no style, so this does not feed itself.
    followTheme(widget, [&widget, held] { paintPlayerText(widget, theme::tokensFor(widget).*(held->token)); });
  }
  // A later call only swaps the token. When the status line goes from textSecondary to danger, the
  // same holder and connections stay, and the next theme change paints its danger colour.
  held->token = token;
  paintPlayerText(widget, theme::tokensFor(widget).*token);
}

void setPlayerTooltip(Gtk::Widget& widget, const std::string& text) {
  // refresh() calls this for several buttons at every new position, so an unchanged text must cost
  // little. The accessible name is set only together with the tooltip.
  if (widget.get_tooltip_text() == text) return;
  widget.set_tooltip_text(text);
  widgets::setAccessibleName(widget, text);
}

void setArtworkHeroTag(Gtk::Widget& artwork, const std::string& mediaId) {
  // Attaches a copy of the string, which g_free releases when the tag is replaced or the widget is
  // finalized. For the id "42" the tag is "artwork-42".
  g_object_set_data_full(G_OBJECT(artwork.gobj()), kHeroTagKey, g_strdup(("artwork-" + mediaId).c_str()), g_free);
}

std::string artworkHeroTag(const Gtk::Widget& artwork) {
  const auto* tag = static_cast<const char*>(g_object_get_data(G_OBJECT(artwork.gobj()), kHeroTagKey));
  // An artwork without a tag gives an empty string, not null.
  return tag ? tag : "";
}

void keepLeftToRight(Gtk::Widget& widget) {
  // Reaches the children present at the time of the call, so it is called after the container has
  // been filled. A child added later needs a call of its own.
  widget.set_direction(Gtk::TEXT_DIR_LTR);
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
    for (Gtk::Widget* child : container->get_children()) keepLeftToRight(*child);
}

// ---- commands ----

PlaybackCommands playbackCommandsFor(PlaybackController& controller) {
  // The callbacks hold a plain pointer, so the controller must outlive every copy of the commands.
  PlaybackController* c = &controller;
  // Commands are sent without waiting: the next published state shows their outcome.
  auto scope = std::make_shared<async::TaskScope>();
  // Each sending command keeps the scope through its shared pointer, so the running tasks have a
  // home as long as one of those commands exists.
  auto send = [scope](async::Task<void> task) { async::spawn(*scope, std::move(task)); };
  PlaybackCommands commands;
  commands.toggle = [c, send] { send(c->toggle()); };
  commands.next = [c, send] { send(c->next()); };
  commands.previous = [c, send] { send(c->previous()); };
  commands.canGoPrevious = [c] { return c->canGoPrevious(); };
  commands.retry = [c, send] { send(c->retry()); };
  commands.seek = [c, send](std::chrono::microseconds at) { send(c->seek(at)); };
  commands.toggleShuffle = [c, send] { send(c->toggleShuffle()); };
  commands.cycleRepeat = [c, send] { send(c->cycleRepeat()); };
  commands.setSpeed = [c, send](double speed) { send(c->setSpeed(speed)); };
  // The sleep timer calls return no task, so they go straight to the controller and not through
  // send.
  commands.startSleepTimer = [c](std::chrono::milliseconds d, bool after) { c->startSleepTimer(d, after); };
  commands.extendSleepTimer = [c] { c->extendSleepTimer(); };
  commands.cancelSleepTimer = [c] { c->cancelSleepTimer(); };
  // Hands the task back instead of sending it: stopWithUndo() waits for its end before it offers
  // the undo.
  commands.reset = [c](bool forget) { return c->reset(forget); };
  commands.restoreQueue = [c, send] { send(c->restoreStoppedQueue()); };
  // Asked at each call, so a player created after these commands is still found.
  commands.player = [c] { return c->player(); };
  commands.videoController = [c] { return c->videoController(); };
  return commands;
}

// ---- rules ----

MiniPlayerForm miniPlayerForm(bool desktop, bool compact) {
  // The desktop layout wins when both flags are set.
  if (desktop) return MiniPlayerForm::desktopBar;
  return compact ? MiniPlayerForm::strip : MiniPlayerForm::pill;
}

// Grows with the text by up to 36. Scale 1 gives 74, scale 1.5 adds 13 and gives 87, and from
// about 2.4 on the height stays at 110. A scale below 1 does not shrink it.
double miniPlayerPillHeight(double textScale) { return 74 + std::clamp(26 * textScale - 26, 0.0, 36.0); }

// The same pattern with other numbers: 88 at scale 1, 88 + 24 = 112 at 1.5, and at most 184,
// reached at scale 3.
double miniPlayerBarHeight(double textScale) { return 88 + std::clamp(48 * textScale - 48, 0.0, 96.0); }

double miniPlayerProgress(const PlaybackState& state) {
  // An unknown duration gives 0 and avoids a division by zero. A position past the end is held at
  // 1 by the clamp below.
  if (state.duration().count() <= 0) return 0;
  return std::clamp(static_cast<double>(state.position().count()) / static_cast<double>(state.duration().count()),
                    0.0, 1.0);
}

const char* volumeIconName(double volume) {
  // Only exactly 0 shows as muted. 49.9 is still low, and 50 is already high.
  if (volume == 0) return "audio-volume-muted-symbolic";
  return volume < 50 ? "audio-volume-low-symbolic" : "audio-volume-high-symbolic";
}

RepeatLook repeatLook(PlaybackRepeatMode mode, const Gtk::Widget& context) {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(context);
  // "All" and "off" share one icon. They differ in their label, and in the button's colour and
  // dot, which depend on the active flag that refresh() passes.
  switch (mode) {
    case PlaybackRepeatMode::one:
      return {"media-playlist-repeat-song-symbolic", texts.repeatTrack()};
    case PlaybackRepeatMode::all:
      return {"media-playlist-repeat-symbolic", texts.repeatQueue()};
    case PlaybackRepeatMode::off:
      break;
  }
  return {"media-playlist-repeat-symbolic", texts.repeatOff()};
}

// ---- PlaybackModeButton ----

PlaybackModeButton::PlaybackModeButton(const std::string& icon, const std::string& label, bool active,
                                       std::function<void()> onPressed) {
  get_style_context()->add_class("icon");
  set_relief(Gtk::RELIEF_NONE);
  // The icon and the dot stand in a windowless layer: a window inside the button would take the press.
  auto* face = Gtk::make_managed<widgets::PaintedFace>(nullptr);
  image_ = iconImage(icon, 24);
  face->setChild(*image_);
  auto* dot = Gtk::make_managed<widgets::PaintedFace>(
      [](const Cairo::RefPtr<Cairo::Context>& cr, const Gtk::Widget& face, int, int) {
        widgets::setSourceArgb(cr, theme::tokensFor(face).accent);
        cr->arc(2.5, 2.5, 2.5, 0, 2 * M_PI);
        cr->fill();
      });
  dot->set_name("playback-mode-active");
  dot->set_size_request(5, 5);
  dot->set_halign(Gtk::ALIGN_CENTER);
  dot->set_valign(Gtk::ALIGN_END);
  dot->set_margin_bottom(2);
  // Keeps a show_all() on a parent from showing the dot, so that set() alone decides whether it is
  // visible.
  dot->set_no_show_all(true);
  // The dot only repeats the toggle's state: assistive technology hears the state instead.
  widgets::setAccessibleRole(*dot, ATK_ROLE_REDUNDANT_OBJECT);
  dot_ = dot;
  face->addMark(*dot);
  add(*face);
  widgets::setAccessibleRole(*this, ATK_ROLE_TOGGLE_BUTTON);
  signal_clicked().connect([onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
  set(icon, label, active);
}

Glib::RefPtr<Atk::Object> PlaybackModeButton::get_accessible_vfunc() {
  // The state is read through a callback at the moment it is asked for, so the accessible object
  // holds no copy that could fall behind active_.
  return accessible_.get([this] { return widgets::createToggleAccessible(*this, [this] { return active_; }); });
}

void PlaybackModeButton::set(const std::string& icon, const std::string& label, bool active) {
  // Stored first, because the accessible object reads it when the notifications below make a
  // listener ask.
  active_ = active;
  image_->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image_->set_pixel_size(24);
  paintText(*image_, active ? &theme::CorvantaTokens::accent : &theme::CorvantaTokens::textSecondary);
  setTooltip(*this, label);
  dot_->set_visible(active);
  // Told as both checked and pressed, so that listeners for either state hear of the change.
  if (AtkObject* atk = gtk_widget_get_accessible(GTK_WIDGET(gobj()))) {
    atk_object_notify_state_change(atk, ATK_STATE_CHECKED, active);
    atk_object_notify_state_change(atk, ATK_STATE_PRESSED, active);
  }
}

// ---- VolumeControl ----

struct VolumeControl::Parts {
  Gtk::Image* icon = nullptr;
  Gtk::Scale* slider = nullptr;
  Subscription volumeWatch;
  // True while show() moves the slider, so that this movement is not mistaken for the user's.
  bool applying = false;
};

VolumeControl::VolumeControl(std::shared_ptr<Player> player)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), player_(std::move(player)), parts_(std::make_unique<Parts>()) {
  set_name("mini-player-volume");
  set_direction(Gtk::TEXT_DIR_LTR);
  parts_->icon = iconImage("audio-volume-high-symbolic", 20);
  parts_->icon->set_direction(Gtk::TEXT_DIR_LTR);
  pack_start(*parts_->icon, false, false);
  parts_->slider = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
  parts_->slider->set_direction(Gtk::TEXT_DIR_LTR);
  parts_->slider->set_range(0, 100);
  parts_->slider->set_draw_value(false);
  parts_->slider->set_size_request(96, -1);
  parts_->slider->signal_value_changed().connect([this] {
    // Without the flag, a volume reported by the player would be sent back to it as a new command.
    if (!parts_->applying) setFromUser(parts_->slider->get_value());
  });
  pack_start(*parts_->slider, false, false);
  // Called once the icon and the slider are both packed, so that low volume stays on the left in
  // every language.
  keepLeftToRight(*this);
  paintText(*parts_->icon, &theme::CorvantaTokens::textSecondary);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    set_tooltip_text(texts.volume());
    widgets::setAccessibleName(*parts_->slider, texts.volume());
    // Repeated because the slider's description holds the percentage in the language's digits.
    show(value_);
  });
  // Subscribed before the current volume is read below, so that the control starts from the
  // player's state and then follows it.
  parts_->volumeWatch = player_->streams.volume.listen([this](const double& volume) { show(volume); });
  show(player_->state().volume);
}

// Defined here, where Parts is a complete type, as the unique pointer needs for deleting it.
VolumeControl::~VolumeControl() = default;

Gtk::Widget& VolumeControl::slider() { return *parts_->slider; }

void VolumeControl::setFromUser(double value) {
  // Clamped before it reaches the player. The new value is shown at once rather than when the
  // player reports it.
  value = std::clamp(value, 0.0, 100.0);
  player_->setVolume(value, [](std::optional<std::string>) {});
  show(value);
}

std::string VolumeControl::spokenValue() const {
  const auto& texts = widgets::localizationsFor(*this);
  // Whole percent, rounded to the nearest: 62.5 is spoken as 63%.
  return localization::localizeDigits(std::to_string(static_cast<int>(std::lround(value_))) + "%", texts.localeName());
}

void VolumeControl::show(double value) {
  // A value that is not finite shows as 100. It is tested first, because clamp() has no useful
  // answer for NaN.
  value_ = std::isfinite(value) ? std::clamp(value, 0.0, 100.0) : 100.0;
  icon_ = volumeIconName(value_);
  parts_->icon->set_from_icon_name(icon_, Gtk::ICON_SIZE_BUTTON);
  parts_->icon->set_pixel_size(20);
  parts_->applying = true;
  parts_->slider->set_value(value_);
  parts_->applying = false;
  if (AtkObject* atk = gtk_widget_get_accessible(GTK_WIDGET(parts_->slider->gobj())))
    atk_object_set_description(atk, spokenValue().c_str());
}

// ---- MiniPlayer ----

struct MiniPlayer::Parts {
  // The widgets belong to their containers and these are plain pointers to them. One that the
  // chosen layout lacks stays null, so the shared code tests a pointer before using it.
  Gtk::Widget* root = nullptr;
  widgets::GlassPane* glass = nullptr;
  Gtk::Label* title = nullptr;
  Gtk::Label* status = nullptr;
  RoundPlayButton* play = nullptr;
  Gtk::Button* stripPlay = nullptr;
  Gtk::Button* open = nullptr;
  Gtk::Button* retry = nullptr;
  Gtk::Button* next = nullptr;
  Gtk::Button* previous = nullptr;
  Gtk::Button* favourite = nullptr;
  Gtk::Button* queue = nullptr;
  PlaybackModeButton* shuffle = nullptr;
  PlaybackModeButton* repeat = nullptr;
  ProgressLine* progress = nullptr;
  WaveformSeekBar* seekBar = nullptr;
  // The time labels change only while they can be seen; shown again, they catch up.
  std::unique_ptr<ScreenPresence> timesShown;
  // Seen once: hidden again (the window minimised), the bar takes in new states without showing
  // them, and shown, it catches up.
  bool seen = false;
  TimeTextView* positionText = nullptr;
  TimeTextView* durationText = nullptr;
  VolumeControl* volume = nullptr;
  Gtk::Box* volumeSlot = nullptr;
  Gtk::Box* artworkSlot = nullptr;
  Glib::RefPtr<Gtk::GestureMultiPress> press;
  Glib::RefPtr<Gtk::GestureSwipe> swipe;
  Glib::RefPtr<Gtk::GestureDrag> drag;
  Glib::RefPtr<Gtk::GestureLongPress> longPress;
  std::unique_ptr<widgets::Tween> slideTween;
  // What the widgets show now, so that a state that only moved the position changes only that.
  std::string statusText;
  // 0 is a failure, 1 is loading, 2 is the artist line, and -1 means nothing written yet.
  int statusKind = -1;
  std::optional<bool> playing;
  std::optional<bool> error;
  // -1 stands for never filled. refresh() uses it to write the times once even before the bar has
  // been seen.
  std::int64_t shownSecond = -1;
  std::int64_t shownDurationSecond = -1;
  std::optional<bool> favouriteShown;
  // What the item's accessible description says now.
  std::string describedAs;
};

MiniPlayer::MiniPlayer(state::ProviderContainer& container, const PlaybackState& state,
                       std::optional<std::string> userId, PlaybackCommands commands, MiniPlayerInputs inputs,
                       async::TaskScope& tasks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      state_(state),
      item_(*state.current()),
      userId_(std::move(userId)),
      commands_(std::move(commands)),
      inputs_(std::move(inputs)),
      tasks_(tasks),
      form_(miniPlayerForm(inputs_.desktop, inputs_.compact)),
      parts_(std::make_unique<Parts>()) {
  // The initializers above take the state's current item without a test, so the caller must pass a
  // state that has one. MiniPlayerHost::present() returns early otherwise.
  set_name("mini-player");
  switch (form_) {
    case MiniPlayerForm::pill:
      buildPill();
      break;
    case MiniPlayerForm::strip:
      buildStrip();
      break;
    case MiniPlayerForm::desktopBar:
      buildBar();
      break;
  }
  // After the build, because applyTint() needs the root widget and the listener reports its first
  // value at once.
  watchTint();
  // A new theme: the bar's fill and its artwork's tint are the new theme's.
  followTheme(*this, [this] { watchTint(); });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) {
    // Forgets what is shown, so that refresh() writes every text again. The state is unchanged, so
    // its comparisons alone would keep the old language.
    parts_->statusKind = -1;
    parts_->playing.reset();
    parts_->error.reset();
    parts_->shownSecond = -1;
    parts_->shownDurationSecond = -1;
    parts_->describedAs.clear();
    refresh();
  });
  show_all();
}

MiniPlayer::~MiniPlayer() = default;

void MiniPlayer::watchTint() {
  const bool dark = theme::tokensFor(*this).bg == theme::CorvantaTokens::dark().bg;
  // The same brightness keeps its subscription. The fill is still painted again, since a theme
  // with other contrast may have another surface colour.
  if (tintDark_ == dark) {
    applyTint(tint_);
    return;
  }
  tintDark_ = dark;
  // Ends the old subscription before a new one starts, so a late value for the other brightness
  // cannot arrive. It also covers the case without a user, where none follows.
  tintWatch_ = {};
  if (!userId_) {
    applyTint(std::nullopt);
    return;
  }
  tintWatch_ = container_.listen(
      widgets::mediaArtworkTintProvider({dark, item_.id(), *userId_}),
      [this](const state::AsyncValue<std::optional<theme::Argb>>& value) {
        std::optional<unsigned> tint;
        // While the tint loads, or if it fails, the bar has its plain surface colour.
        if (!value.isLoading() && !value.hasError() && value.hasValue()) tint = value.requireValue();
        applyTint(tint);
      },
      /*fireImmediately=*/true);
}

void MiniPlayer::applyTint(std::optional<unsigned> tint) {
  // Remembered in every layout, but painted only on the desktop bar, and only once the bar has a
  // root.
  tint_ = tint;
  if (form_ != MiniPlayerForm::desktopBar || !parts_->root) return;
  const auto& tokens = theme::tokensFor(*this);
  const theme::Argb fill = tint ? theme::over(theme::withAlpha(*tint, 0.26), tokens.surface2) : tokens.surface2;
  parts_->root->override_background_color(Gdk::RGBA(theme::cssColor(fill)));
}

Gtk::Widget* MiniPlayer::artworkTile(double size) {
  ++made_;
  auto* slot = Gtk::make_managed<Gtk::Box>();
  slot->set_name("mini-player-artwork");
  slot->set_size_request(static_cast<int>(size), static_cast<int>(size));
  slot->set_valign(Gtk::ALIGN_CENTER);
  std::shared_ptr<VideoController> video;
  // Three cases follow: a live picture for a video with a controller, the stored artwork when a
  // user is known, and otherwise an icon for the kind of media. The command may be unset or return
  // null, and a video then falls to the other two.
  if (item_.kind() == library::MediaKind::video && commands_.videoController) video = commands_.videoController();
  if (video) {
    // The live picture, lent to the mini player while no more important place shows it.
    VideoTransport none;
    auto* stage = Gtk::make_managed<VideoStage>(video, commands_.player ? commands_.player() : nullptr, none,
                                                VideoPlace::miniPlayer, /*controls=*/false);
    // Toggled only when the stage is not already in cover mode, since a toggle from cover would
    // leave it.
    if (stage->fitMode() != VideoFitMode::cover) stage->toggleFit();
    stage->set_size_request(static_cast<int>(size), static_cast<int>(size));
    if (userId_) {
      // While a more important place holds the picture, the tile shows the item's artwork.
      auto* art = Gtk::make_managed<widgets::ArtworkImage>(container_, *userId_, item_.id(), true, size, 8);
      setArtworkHeroTag(*art, item_.id());
      art->show_all();
      stage->setStandIn(*art);
    }
    slot->pack_start(*stage, true, true);
  } else if (userId_) {
    auto* art = Gtk::make_managed<widgets::ArtworkImage>(container_, *userId_, item_.id(),
                                                         item_.kind() == library::MediaKind::video, size, 8);
    setArtworkHeroTag(*art, item_.id());
    slot->pack_start(*art, true, true);
  } else {
    auto* square = Gtk::make_managed<Gtk::DrawingArea>();
    square->set_name("mini-player-kind-icon");
    square->set_size_request(44, 44);
    const bool isVideo = item_.kind() == library::MediaKind::video;
    square->signal_draw().connect([square](const Cairo::RefPtr<Cairo::Context>& cr) {
      widgets::setSourceArgb(cr, theme::tokensFor(*square).surface3);
      widgets::roundedRectangle(cr, 0, 0, square->get_allocated_width(), square->get_allocated_height(), 8);
      cr->fill();
      // False lets the normal drawing continue after the square is filled.
      return false;
    });
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->add(*square);
    auto* icon = iconImage(isVideo ? "video-x-generic-symbolic" : "audio-x-generic-symbolic", 22);
    paintText(*icon, &theme::CorvantaTokens::textSecondary);
    overlay->add_overlay(*icon);
    slot->pack_start(*overlay, true, true);
  }
  parts_->artworkSlot = slot;
  return slot;
}

Gtk::Widget* MiniPlayer::titlesBlock() {
  ++made_;
  auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  block->set_valign(Gtk::ALIGN_CENTER);
  parts_->title = Gtk::make_managed<Gtk::Label>();
  parts_->title->set_name("mini-player-title");
  parts_->title->set_use_markup(false);
  parts_->title->set_ellipsize(Pango::ELLIPSIZE_END);
  parts_->title->set_xalign(0);
  theme::applyTextStyle(*parts_->title, theme::TextRole::titleSmall);
  {
    // The title is bold in every form.
    PangoAttrList* attrs = pango_attr_list_copy(gtk_label_get_attributes(parts_->title->gobj()));
    // Copying a label's missing list gives null, so a new one is made then.
    if (!attrs) attrs = pango_attr_list_new();
    // The list takes ownership of the attribute. The label keeps its own reference to the list, so
    // the one held here is released below.
    pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(parts_->title->gobj(), attrs);
    pango_attr_list_unref(attrs);
  }
  widgets::setLiveRegion(*parts_->title);
  parts_->status = Gtk::make_managed<Gtk::Label>();
  parts_->status->set_name("mini-player-status");
  parts_->status->set_use_markup(false);
  parts_->status->set_ellipsize(Pango::ELLIPSIZE_END);
  parts_->status->set_xalign(0);
  theme::applyTextStyle(*parts_->status, theme::TextRole::bodySmall);
  widgets::setLiveRegion(*parts_->status);
  block->pack_start(*parts_->title, false, false);
  block->pack_start(*parts_->status, false, false);
  return block;
}

Gtk::Widget* MiniPlayer::playControl() {
  auto* holder = Gtk::make_managed<Gtk::Box>();
  holder->set_name("mini-player-play-slot");
  // One 48 × 48 place for whichever of the two shows, in the middle of a taller row.
  holder->set_size_request(48, 48);
  holder->set_valign(Gtk::ALIGN_CENTER);
  parts_->retry = iconButton("mini-player-retry", "view-refresh-symbolic", 24, [this] {
    if (commands_.retry) commands_.retry();
  });
  // Neither button appears through show_all(). refresh() shows just one of them, depending on
  // whether the state has a failure.
  parts_->retry->set_no_show_all(true);
  // show_all() also stops at a button marked this way, so its icon has to be shown by hand. The
  // play button does the same for its face in its constructor.
  parts_->retry->get_child()->show();
  parts_->play = Gtk::make_managed<RoundPlayButton>([this] {
    if (commands_.toggle) commands_.toggle();
  });
  parts_->play->set_no_show_all(true);
  holder->pack_start(*parts_->retry, false, false);
  holder->pack_start(*parts_->play, false, false);
  return holder;
}

void MiniPlayer::buildPill() {
  const double height = miniPlayerPillHeight(theme::textScaleFactor());
  auto* glass = Gtk::make_managed<PillPane>(
      widgets::GlassPaneOptions{.radius = 16, .height = std::nullopt, .tint = std::nullopt, .padding = 0},
      [life = widgets::lifeOf(*this), this] {
        if (!life.expired()) stopWithUndo();
      });
  parts_->glass = glass;
  glass->set_name("mini-player-pill");
  // The same side insets as the navigation bar under it, so that the two line up.
  glass->set_margin_start(16);
  glass->set_margin_end(16);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  // The row takes the pill's height less 16: 58 of 74 at text scale 1. The progress line and its
  // margin come below it.
  row->set_size_request(-1, static_cast<int>(std::lround(height - 16)));
  row->set_margin_start(12);
  row->set_margin_end(8);
  row->pack_start(*artworkTile(44), false, false);
  auto* titles = titlesBlock();
  titles->set_margin_start(12);
  titles->set_margin_end(8);
  row->pack_start(*titles, true, true);
  auto* controls = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  controls->set_name("mini-player-controls");
  controls->set_direction(Gtk::TEXT_DIR_LTR);
  controls->pack_start(*playControl(), false, false);
  parts_->next = iconButton("mini-player-next", "media-skip-forward-symbolic", 24, [this] {
    if (commands_.next) commands_.next();
  });
  controls->pack_start(*parts_->next, false, false);
  // Both buttons are in place by now, so the call reaches them too.
  keepLeftToRight(*controls);
  row->pack_start(*controls, false, false);
  column->pack_start(*row, false, false);
  parts_->progress = Gtk::make_managed<ProgressLine>();
  parts_->progress->set_margin_start(12);
  parts_->progress->set_margin_end(12);
  parts_->progress->set_margin_bottom(4);
  column->pack_start(*parts_->progress, false, false);
  glass->setChild(*column);
  parts_->root = glass;
  // This wraps the glass in the event box that the gestures below attach to as its parent, so it
  // has to come before them.
  pack_start(*pointerArea(*glass), false, false);
  made_ += 4;

  // The whole pill is one button for the keyboard: Enter opens the player.
  glass->set_can_focus(true);
  widgets::setAccessibleRole(*glass, ATK_ROLE_PUSH_BUTTON);
  glass->add_events(Gdk::KEY_PRESS_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  glass->signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        // The handler runs before the default one. A handled key returns true and goes no further,
        // while other keys return false and pass on.
        if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_space) {
          tap();
          return true;
        }
        if (event->keyval == GDK_KEY_Delete) {
          stopWithUndo();
          return true;
        }
        return false;
      },
      false);
  parts_->press = Gtk::GestureMultiPress::create(*glass->get_parent());
  // In the bubble phase the buttons inside the pill see a press first, so pressing play does not
  // also open the player.
  parts_->press->set_propagation_phase(Gtk::PHASE_BUBBLE);
  parts_->press->signal_pressed().connect([this](int, double, double) {
    // Both flags describe the current press. They are cleared when it starts, set by the long
    // press and drag gestures, and read at the release.
    longPressed_ = false;
    dragged_ = false;
  });
  // A press that became a long press or a drag is no tap.
  parts_->press->signal_released().connect([this](int, double, double) {
    if (!longPressed_ && !dragged_) tap();
  });
  parts_->longPress = Gtk::GestureLongPress::create(*glass->get_parent());
  parts_->longPress->set_propagation_phase(Gtk::PHASE_BUBBLE);
  parts_->longPress->signal_pressed().connect([this](double, double) {
    longPressed_ = true;
    longPress();
  });
  parts_->swipe = Gtk::GestureSwipe::create(*glass->get_parent());
  parts_->swipe->set_propagation_phase(Gtk::PHASE_BUBBLE);
  parts_->swipe->signal_swipe().connect([this](double vx, double vy) {
    // Only a swipe that is more sideways than upright changes the track. The vertical ones belong
    // to the drag gesture.
    if (std::abs(vx) > std::abs(vy)) fling(vx);
  });
  parts_->drag = Gtk::GestureDrag::create(*glass->get_parent());
  parts_->drag->set_propagation_phase(Gtk::PHASE_BUBBLE);
  parts_->drag->signal_drag_update().connect([this](double dx, double dy) {
    // The distance is taken in a straight line from where the press began: 5 by 5 is about 7.1 and
    // still a tap, 6 by 6 is about 8.5 and a drag. Once set, the flag stays, even if the pointer
    // returns to its start.
    if (std::hypot(dx, dy) > kTapSlop) dragged_ = true;
    if (std::abs(dy) > std::abs(dx)) verticalDragUpdate(dy);
  });
  parts_->drag->signal_drag_end().connect([this](double dx, double dy) {
    // The final direction decides. A drag that began vertically and ended sideways has already
    // moved the pill, so the other branch brings it back without a dismissal.
    if (std::abs(dy) > std::abs(dx)) {
      verticalDragEnd(dy);
    } else if (slide_ != 0) {
      slideTo(0, nullptr);
    }
  });
  set_margin_bottom(0);
}

void MiniPlayer::buildStrip() {
  auto* glass = Gtk::make_managed<widgets::GlassPane>(widgets::GlassPaneOptions{.radius = 16, .height = 48, .tint = std::nullopt, .padding = 0});
  parts_->glass = glass;
  glass->set_name("mini-player-strip");
  glass->set_margin_start(8);
  glass->set_margin_end(8);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_size_request(-1, 48);
  row->set_margin_start(16);
  row->set_margin_end(4);
  // This layout has just a title and a play button. With no status line and no retry, refresh()
  // skips the failure display here.
  parts_->title = Gtk::make_managed<Gtk::Label>();
  parts_->title->set_name("mini-player-title");
  parts_->title->set_use_markup(false);
  parts_->title->set_ellipsize(Pango::ELLIPSIZE_END);
  parts_->title->set_xalign(0);
  row->pack_start(*parts_->title, true, true);
  parts_->stripPlay = iconButton("mini-player-strip-play", "media-playback-start-symbolic", 24, [this] {
    if (commands_.toggle) commands_.toggle();
  });
  row->pack_start(*parts_->stripPlay, false, false);
  glass->setChild(*row);
  parts_->root = glass;
  pack_start(*pointerArea(*glass), false, false);
  made_ += 4;
  parts_->press = Gtk::GestureMultiPress::create(*glass->get_parent());
  parts_->press->set_propagation_phase(Gtk::PHASE_BUBBLE);
  // Nothing here tracks drags or long presses, so each release the gesture reports opens the
  // player.
  parts_->press->signal_released().connect([this](int, double, double) { tap(); });
}

void MiniPlayer::buildBar() {
  const double height = miniPlayerBarHeight(theme::textScaleFactor());
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  bar->set_name("mini-player-bar");
  bar->set_size_request(-1, static_cast<int>(std::lround(height)));
  bar->set_homogeneous(false);
  bar->set_margin_start(24);
  bar->set_margin_end(24);
  bar->set_margin_top(8);
  bar->set_margin_bottom(8);

  // Left (3): the item, opening the player, and its favourite.
  auto* left = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* open = Gtk::make_managed<ItemButton>();
  open->set_name("mini-player-open");
  // Its presence in Parts also tells describeItem() to describe this button instead of the glass.
  parts_->open = open;
  open->set_relief(Gtk::RELIEF_NONE);
  auto* openRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  openRow->pack_start(*artworkTile(56), false, false);
  openRow->pack_start(*titlesBlock(), true, true);
  open->add(*openRow);
  open->signal_clicked().connect([this] { tap(); });
  left->pack_start(*open, true, true);
  parts_->favourite = iconButton("mini-player-favourite", theme::favoriteIcon(false), 20, [this] { toggleFavourite(); });
  parts_->favourite->set_valign(Gtk::ALIGN_CENTER);
  left->pack_start(*parts_->favourite, false, false);

  // Centre (4): transport over the seek row, both left to right in every language.
  auto* centre = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  centre->set_valign(Gtk::ALIGN_CENTER);
  auto* transport = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  transport->set_name("mini-player-transport");
  transport->set_direction(Gtk::TEXT_DIR_LTR);
  transport->set_halign(Gtk::ALIGN_CENTER);
  // The empty label is a placeholder. refresh() compares tooltips, finds them different and sets
  // the real texts.
  parts_->shuffle = Gtk::make_managed<PlaybackModeButton>("media-playlist-shuffle-symbolic", "", false, [this] {
    if (commands_.toggleShuffle) commands_.toggleShuffle();
  });
  parts_->shuffle->set_name("mini-player-shuffle");
  parts_->previous = iconButton("mini-player-previous", "media-skip-backward-symbolic", 24, [this] {
    if (commands_.previous) commands_.previous();
  });
  parts_->next = iconButton("mini-player-next", "media-skip-forward-symbolic", 24, [this] {
    if (commands_.next) commands_.next();
  });
  parts_->repeat = Gtk::make_managed<PlaybackModeButton>("media-playlist-repeat-symbolic", "", false, [this] {
    if (commands_.cycleRepeat) commands_.cycleRepeat();
  });
  parts_->repeat->set_name("mini-player-repeat");
  transport->pack_start(*parts_->shuffle, false, false);
  transport->pack_start(*parts_->previous, false, false);
  transport->pack_start(*playControl(), false, false);
  transport->pack_start(*parts_->next, false, false);
  transport->pack_start(*parts_->repeat, false, false);
  keepLeftToRight(*transport);
  centre->pack_start(*transport, false, false);

  auto* seek = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  seek->set_name("mini-player-seek-row");
  seek->set_direction(Gtk::TEXT_DIR_LTR);
  // Painted, not labels: the position changes every second and repaints its own box alone.
  parts_->positionText = Gtk::make_managed<TimeTextView>(theme::TextRole::labelSmall);
  parts_->durationText = Gtk::make_managed<TimeTextView>(theme::TextRole::labelSmall);
  // Both time texts follow the theme through the token, so a new theme repaints them without a
  // refresh.
  for (auto* text : {parts_->positionText, parts_->durationText}) {
    paintText(*text, &theme::CorvantaTokens::textSecondary);
  }
  parts_->seekBar = Gtk::make_managed<WaveformSeekBar>(item_.id(), 24);
  parts_->seekBar->set_direction(Gtk::TEXT_DIR_LTR);
  parts_->seekBar->setOnSeek([this](std::chrono::microseconds at) {
    if (commands_.seek) commands_.seek(at);
  });
  seek->pack_start(*parts_->positionText, false, false);
  seek->pack_start(*parts_->seekBar, true, true);
  seek->pack_start(*parts_->durationText, false, false);
  // Runs when the row becomes visible or hidden. On becoming visible it refreshes from state_,
  // which update() has kept current meanwhile. It also sets seen, from which point update() may
  // skip its work while the row is hidden.
  parts_->timesShown = std::make_unique<ScreenPresence>(*seek, [this](bool shown) {
    if (!shown) return;
    parts_->seen = true;
    refresh();
  });
  keepLeftToRight(*seek);
  centre->pack_start(*seek, false, false);

  // Right (3): volume, queue and stop.
  auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  right->set_halign(Gtk::ALIGN_END);
  right->set_valign(Gtk::ALIGN_CENTER);
  // Stays empty until refresh() finds a player to build the volume control for.
  parts_->volumeSlot = Gtk::make_managed<Gtk::Box>();
  right->pack_start(*parts_->volumeSlot, false, false);
  auto* queue = iconButton("mini-player-queue", "view-list-symbolic", 20, [this] {
    if (inputs_.onOpenQueue) inputs_.onOpenQueue();
  });
  parts_->queue = queue;
  // This button stops without an undo, unlike the pill's dismissal.
  auto* stopButton = iconButton("mini-player-stop", "window-close-symbolic", 20, [this] { stop(); });
  right->pack_start(*queue, false, false);
  right->pack_start(*stopButton, false, false);
  widgets::onLocalizationChanged(*right, [queue, stopButton](const l10n::AppLocalizations& texts) {
    setTooltip(*queue, texts.playQueue());
    setTooltip(*stopButton, texts.stopPlayback());
  });

  // 3 : 4 : 3 of the width, each part at least as wide as it needs.
  auto* columns = Gtk::make_managed<ShareRow>(std::vector<double>{3, 4, 3}, 16);
  columns->add(*left);
  columns->add(*centre);
  columns->add(*right);
  bar->pack_start(*columns, true, true);
  // The band is the whole width of the window; the bar's insets are inside it.
  auto* band = Gtk::make_managed<Gtk::Box>();
  band->set_name("mini-player-band");
  band->pack_start(*bar, true, true);
  // Set before applyTint(), which returns early without a root. That call gives the band its
  // surface colour before a tint is known.
  parts_->root = band;
  pack_start(*band, false, false);
  applyTint(std::nullopt);
  made_ += 10;
}

// Gives null for an unknown name and for a part the current layout lacks, so the caller has to
// test the result.
Gtk::Widget* MiniPlayer::part(const std::string& name) const {
  if (name == "title") return parts_->title;
  if (name == "status") return parts_->status;
  if (name == "play") return parts_->play;
  if (name == "strip-play") return parts_->stripPlay;
  if (name == "retry") return parts_->retry;
  if (name == "next") return parts_->next;
  if (name == "previous") return parts_->previous;
  if (name == "favourite") return parts_->favourite;
  if (name == "shuffle") return parts_->shuffle;
  if (name == "repeat") return parts_->repeat;
  if (name == "seek") return parts_->seekBar;
  if (name == "position") return parts_->positionText;
  if (name == "duration") return parts_->durationText;
  if (name == "volume") return parts_->volume;
  if (name == "artwork") return parts_->artworkSlot;
  if (name == "root") return parts_->root;
  if (name == "open") return parts_->open;
  if (name == "queue") return parts_->queue;
  return nullptr;
}

void MiniPlayer::update(const PlaybackState& state) {
  state_ = state;
  // A state without a current item keeps the last one, so the widgets still have something to show
  // until the host removes them.
  if (state.current()) item_ = *state.current();
  // Every position while the window is minimised would compare and set texts nobody sees.
  if (parts_->timesShown && parts_->seen && !parts_->timesShown->shown()) return;
  refresh();
}

void MiniPlayer::refresh() {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  const std::string fallback = item_.kind() == library::MediaKind::video ? texts.video() : texts.audio();
  // Isolated, so a title in one writing direction does not reorder the text around it. A title the
  // item lacks is replaced by the word for its kind.
  const std::string title = localization::bidiIsolate(item_.displayTitle(fallback));
  if (parts_->title && parts_->title->get_text() != title) {
    parts_->title->set_text(title);
    // Named as a plain button is, by its title.
    if (parts_->open) widgets::setAccessibleName(*parts_->open, title);
  }

  if (parts_->status) {
    // A failure comes before loading, and loading before the artist, which is the normal case.
    int kind = 2;
    std::string text;
    if (state_.hasError()) {
      kind = 0;
      text = playbackFailureMessage(*this, state_.failure());
    } else if (state_.buffering()) {
      kind = 1;
      text = texts.loadingContent();
    } else {
      text = item_.artist().empty() ? texts.unknownArtist() : localization::bidiIsolate(item_.artist());
    }
    // The kind is compared besides the text because it decides the colour and the tooltip, and
    // because a change of language resets it to force a rewrite.
    if (kind != parts_->statusKind || text != parts_->statusText) {
      parts_->statusKind = kind;
      parts_->statusText = text;
      parts_->status->set_text(text);
      // One line, cut at the end when the column is narrow: the whole failure stays a hover away.
      parts_->status->set_tooltip_text(kind == 0 ? text : "");
      paintText(*parts_->status, kind == 0   ? &theme::CorvantaTokens::danger
                                 : kind == 1 ? &theme::CorvantaTokens::telegram
                                             : &theme::CorvantaTokens::textSecondary);
    }
  }

  // An unset error differs from both true and false, so the first refresh passes here and shows
  // one of the two hidden buttons.
  if (parts_->error != state_.hasError() && parts_->play) {
    parts_->error = state_.hasError();
    parts_->retry->set_visible(state_.hasError());
    parts_->play->set_visible(!state_.hasError());
    setTooltip(*parts_->retry, texts.retry());
  }
  // Unset at first and after a change of language, so the icon and its tooltip are then written
  // again.
  if (parts_->playing != state_.playing()) {
    parts_->playing = state_.playing();
    if (parts_->play) parts_->play->setPlaying(state_.playing(), texts);
    if (parts_->stripPlay) {
      setIcon(*parts_->stripPlay, state_.playing() ? "media-playback-pause-symbolic" : "media-playback-start-symbolic");
      setTooltip(*parts_->stripPlay, state_.playing() ? texts.pausePlayback() : texts.playPlayback());
    }
  }
  if (parts_->next) {
    if (parts_->next->get_sensitive() != state_.hasNext()) parts_->next->set_sensitive(state_.hasNext());
    setTooltip(*parts_->next, texts.nextTrack());
  }
  if (parts_->previous) {
    // Asked of the controller through the commands, not read from the state. Without that command
    // the button is disabled.
    const bool can = commands_.canGoPrevious && commands_.canGoPrevious();
    if (parts_->previous->get_sensitive() != can) parts_->previous->set_sensitive(can);
    setTooltip(*parts_->previous, texts.previousTrack());
  }
  if (parts_->shuffle) {
    // The tooltip is compared as well, since a new language changes the label and leaves the mode
    // as it was.
    if (parts_->shuffle->active() != state_.shuffle() ||
        parts_->shuffle->get_tooltip_text() != texts.shufflePlay())
      parts_->shuffle->set("media-playlist-shuffle-symbolic", texts.shufflePlay(), state_.shuffle());
    const RepeatLook look = repeatLook(state_.repeat(), *this);
    // The label alone is enough here: repeatLook() gives each mode its own text, so a new mode
    // also shows as a new label.
    if (parts_->repeat->get_tooltip_text() != look.label)
      parts_->repeat->set(look.icon, look.label, state_.repeat() != PlaybackRepeatMode::off);
  }
  // Setting the icon and its colour lays the button out and repaints the bar: only when they change,
  // not with every position.
  if (parts_->favourite && parts_->favouriteShown != item_.isFavorite()) {
    parts_->favouriteShown = item_.isFavorite();
    setIcon(*parts_->favourite, theme::favoriteIcon(item_.isFavorite()));
    paintText(*parts_->favourite->get_child(),
              item_.isFavorite() ? &theme::CorvantaTokens::accent : &theme::CorvantaTokens::textSecondary);
  }
  if (parts_->favourite) {
    setTooltip(*parts_->favourite, item_.isFavorite() ? texts.removeFromFavorites() : texts.addToFavorites());
  }
  if (parts_->progress) {
    progress_ = miniPlayerProgress(state_);
    parts_->progress->setValue(progress_);
  }
  if (parts_->seekBar) {
    parts_->seekBar->setTimes(state_.position(), state_.buffered(), state_.duration());
  }
  // Never filled yet, they are filled at once: the first frame lays them out.
  if (parts_->seekBar && (parts_->timesShown->shown() || parts_->shownSecond < 0)) {
    // Whole seconds, cut off and not rounded: at 61.9 s this is 61. Positions within the same
    // second leave the text as it is.
    const auto second = std::chrono::duration_cast<std::chrono::seconds>(state_.position()).count();
    const auto durationSecond = std::chrono::duration_cast<std::chrono::seconds>(state_.duration()).count();
    if (second != parts_->shownSecond) {
      parts_->shownSecond = second;
      parts_->positionText->setText(playbackTimeText(state_.position(), texts.localeName()));
    }
    if (durationSecond != parts_->shownDurationSecond) {
      parts_->shownDurationSecond = durationSecond;
      const std::string duration = playbackTimeText(state_.duration(), texts.localeName());
      parts_->durationText->setText(duration);
      // Keeps room for the longest text the position will reach, so the seek bar does not shift
      // when 9:59 becomes 10:00.
      parts_->positionText->setRoomFor(duration);
    }
  }
  // Built once, at the first refresh that finds a player, since there may be none when the bar is
  // made.
  if (parts_->volumeSlot && !parts_->volume && commands_.player) {
    if (auto player = commands_.player()) {
      parts_->volume = Gtk::make_managed<VolumeControl>(player);
      parts_->volumeSlot->pack_start(*parts_->volume, false, false);
      parts_->volume->show_all();
      ++made_;
    }
  }
  if (parts_->glass) {
    widgets::setAccessibleName(*parts_->glass, texts.nowPlaying());
  }
  // Comes last, because it reads the title and the status text written above.
  describeItem(texts);
}

void MiniPlayer::describeItem(const l10n::AppLocalizations& texts) {
  // The item reads as it shows: the bar's button is named by the title, so the line under it (the
  // artist, the loading text or the failure) is its description; the pill, named "now playing",
  // is described by both lines.
  std::string description;
  Gtk::Widget* item = nullptr;
  if (parts_->open) {
    item = parts_->open;
    description = parts_->statusText;
  } else if (parts_->glass && parts_->status) {
    item = parts_->glass;
    description = parts_->title->get_text() + std::string(localization::factsSeparator(texts.localeName())) + parts_->statusText;
  }
  // The strip has neither an open button nor a status line, so it gets no description. An
  // unchanged one is not set again, which keeps position updates from announcing it.
  if (!item || description == parts_->describedAs) return;
  parts_->describedAs = description;
  widgets::setAccessibleDescription(*item, description);
}

void MiniPlayer::tap() {
  if (inputs_.onOpenPlayer) inputs_.onOpenPlayer();
}

void MiniPlayer::fling(double velocityX) {
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL ||
                   (get_direction() == Gtk::TEXT_DIR_NONE && Gtk::Widget::get_default_direction() == Gtk::TEXT_DIR_RTL);
  // No answer means the swipe is neither forward nor back. The reading direction goes in because
  // it decides which way is forward.
  const std::optional<bool> forward = transportFlingIsForward(rtl, velocityX, kFlingSpeed);
  if (!forward) return;
  if (*forward) {
    // The same conditions as for the buttons, so a swipe cannot do what a disabled button would
    // refuse.
    if (state_.hasNext() && commands_.next) commands_.next();
  } else if (commands_.canGoPrevious && commands_.canGoPrevious() && commands_.previous) {
    commands_.previous();
  }
}

void MiniPlayer::toggleFavourite() {
  if (!inputs_.onToggleFavorite) return;
  // A failure is the shell's to report.
  async::spawn(tasks_, [](async::Task<void> toggle) -> async::Task<void> {
    // The wait stands inside the try, so a toggle that throws ends here and does not reach the
    // task scope.
    try {
      co_await std::move(toggle);
    } catch (...) {
    }
  }(inputs_.onToggleFavorite(item_)));
}

void MiniPlayer::longPress() {
  // Without a user there is no sheet. The release after a long press still does not count as a
  // tap, since the flag was set before this call.
  if (!userId_) return;
  // The pill's own heart is the favourite control: the sheet offers no favourite row.
  library::showMediaActionsSheet(*this, container_, item_, *userId_, library::MediaActionsOptions{});
}

void MiniPlayer::verticalDragUpdate(double offsetY) {
  if (form_ != MiniPlayerForm::pill) return;
  // Drops a slide still running from an earlier drag, which would otherwise keep moving the pill
  // against the pointer.
  parts_->slideTween.reset();
  setSlide(offsetY);
}

void MiniPlayer::verticalDragEnd(double offsetY) {
  const double height = parts_->root ? std::max(1, parts_->root->get_allocated_height())
                                     : miniPlayerPillHeight(theme::textScaleFactor());
  // For a pill 74 high the limit is 29.6. A drag down by 30 goes on to the dismissal, and one by
  // 20 slides back. A drag up slides back too, and opens the player from 29.6 on.
  if (std::abs(offsetY) < kDismissFraction * height || offsetY < 0) {
    slideTo(0, nullptr);
    if (offsetY < 0 && std::abs(offsetY) >= kDismissFraction * height) tap();  // up: opens, the pill stays
    return;
  }
  // Out past the bottom edge, then the stop.
  slideTo(std::max(height, get_allocated_height() * 1.0), [this] { stopWithUndo(); });
}

void MiniPlayer::setSlide(double offset) {
  if (offset == slide_) return;
  slide_ = offset;
  const double height = std::max(1, get_allocated_height());
  // Fades with the way down: 37 of 74 gives 0.5. Upward the pill stays opaque. The height is at
  // least 1, so the division holds before the first layout.
  set_opacity(offset > 0 ? std::clamp(1 - offset / height, 0.0, 1.0) : 1.0);
  queue_draw();
}

void MiniPlayer::slideTo(double offset, std::function<void()> done) {
  // Starts from the present offset, not from 0, so a pill released halfway goes on from there.
  // From 30 to 74, half of the movement is at 52. Assigning the new tween replaces the one before
  // it.
  const double from = slide_;
  parts_->slideTween = std::make_unique<widgets::Tween>(
      *this, kDismissMovement, widgets::Curve::easeOut,
      [this, from, offset](double t) { setSlide(from + (offset - from) * t); },
      [life = widgets::lifeOf(*this), done = std::move(done)] {
        // What follows may end the tween: it runs once the tween has returned.
        if (done) Glib::signal_idle().connect_once([life, done] {
            if (!life.expired()) done();
          });
      });
}

bool MiniPlayer::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Moves only what is drawn. The allocation stays, so the widgets around the pill are not laid
  // out again.
  if (slide_ != 0) cr->translate(0, slide_);
  return Gtk::Box::on_draw(cr);
}

void MiniPlayer::stopWithUndo() {
  if (!commands_.reset) return;
  // Taken before the wait. The pill itself goes with the emptied queue, so "still mounted" is the
  // host that holds it.
  Gtk::Widget* anchor = get_parent() ? get_parent() : this;
  const std::string message = widgets::localizationsFor(*this).playbackStopped();
  // A messenger offered by the inputs comes first. Otherwise the one belonging to this widget's
  // place is used, and it may be missing.
  widgets::SnackBarMessenger* messenger = inputs_.snackBars ? inputs_.snackBars() : nullptr;
  if (!messenger) messenger = widgets::MessengerRef::of(*this).get();
  // Hidden at once, not when the reset has finished. present() shows it again if the same item
  // returns.
  set_visible(false);
  // Back in place should the same item play again.
  parts_->slideTween.reset();
  setSlide(0);
  // Everything the coroutine needs is a parameter, which its frame keeps across the wait. Captures
  // would live in the lambda object, which is gone once this statement ends.
  async::spawn(tasks_, [](async::Task<void> reset, Gtk::Widget* anchor, std::weak_ptr<bool> alive,
                          widgets::SnackBarMessenger* messenger, std::string message,
                          std::function<void()> restore) -> async::Task<void> {
    co_await std::move(reset);
    // The host may have been destroyed during the wait. The undo message is then left out, but the
    // stop has happened.
    if (alive.expired() || !messenger) co_return;
    widgets::UndoSnackBarOptions options;
    options.messenger = messenger;
    options.replaceCurrent = true;
    widgets::showUndoSnackBar(
        *anchor, message,
        [restore] {
          if (restore) restore();
        },
        options);
  }(commands_.reset(false), anchor, widgets::lifeOf(*anchor), messenger, message, commands_.restoreQueue));
}

void MiniPlayer::stop() {
  // Passes true where the pill's dismissal passes false, and offers no restore afterwards.
  if (commands_.reset) async::spawn(tasks_, commands_.reset(true));
}

// ---- MiniPlayerHost ----

MiniPlayerHost::MiniPlayerHost(state::ProviderContainer& container, std::optional<std::string> userId,
                               MiniPlayerInputs inputs, std::optional<PlaybackCommands> commands)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      userId_(std::move(userId)),
      inputs_(std::move(inputs)),
      commands_(std::move(commands)) {
  set_name("mini-player-host");
  // With no commands given, the host takes them from the playback controller and watches its
  // state. A caller that brings its own commands has to call present() itself.
  if (!commands_) {
    commands_ = playbackCommandsFor(container_.controller(playbackControllerProvider));
    widgets::bindWatch(*this, container_, playbackControllerProvider,
                       [this](const PlaybackState& state) { present(state); });
  }
}

// The player is made with new and is not managed by the box, so the host deletes it. With no
// player this deletes null, which does nothing.
MiniPlayerHost::~MiniPlayerHost() { delete player_; }

double MiniPlayerHost::pillHeight() { return miniPlayerPillHeight(theme::textScaleFactor()); }

void MiniPlayerHost::present(const PlaybackState& state) {
  // A mini player may be dropped from inside its own gesture or button handler (a stop publishes
  // the emptied queue at once): it is destroyed once that handler has returned.
  auto drop = [this] {
    // Taken out of the box and forgotten at once, so the rest of present() can already build the
    // next one. Only the deletion waits, and it works from its own copy of the pointer.
    remove(*player_);
    MiniPlayer* gone = player_;
    player_ = nullptr;
    shownId_.clear();
    Glib::signal_idle().connect_once([gone] { delete gone; });
  };
  if (!state.current()) {
    if (player_) drop();
    return;
  }
  // The same item keeps its widgets, along with their gestures and subscriptions, and only takes
  // in the new state.
  if (player_ && shownId_ == state.current()->id()) {
    // A stopped pill comes back when the same item plays again.
    if (!player_->get_visible()) player_->show();
    player_->update(state);
    return;
  }
  // The next item builds the player anew: the keyboard stays where it was, on the control now in
  // that place, rather than going with the old one and leaving nothing focused.
  const widgets::FocusPlace focus = widgets::FocusPlace::under(*this, widgets::keyboardFocusIn(*this));
  // The focus place above has to be read before this, while the old controls are still in the
  // host.
  if (player_) drop();
  player_ = new MiniPlayer(container_, state, userId_, *commands_, inputs_, tasks_);
  ++builds_;
  shownId_ = state.current()->id();
  pack_start(*player_, false, false);
  // Called once the player is in the box, so that its texts and theme are looked up from its real
  // place.
  player_->update(state);
  // Moves the focus only if it was inside the host before and is lost now, so focus held elsewhere
  // in the window is not taken.
  if (!focus.empty() && widgets::keyboardFocusLost(*this)) focus.focusUnder(*this);
}

// Null without a player, and also in the pill and the strip, which have no queue button.
Gtk::Widget* MiniPlayerHost::queueButton() const { return player_ ? player_->part("queue") : nullptr; }

}  // namespace corvanta::playback
