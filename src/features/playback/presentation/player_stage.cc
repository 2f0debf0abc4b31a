/*
 * Draws the picture of the playing item and turns gestures on it into playback commands. A video
 * gets its player widget when the stage is built, while artwork waits for layoutFor, which needs
 * the toplevel window's size and runs again as that size changes. Double taps, flings and long
 * presses go through StageCommands, and each callback is tested first because it may be empty. A
 * seek by double tap also lays a short-lived ripple over the picture, removed by an idle call once
 * its tween ends. The functions at the end bind the callbacks to a PlaybackController and run its
 * commands in a task scope.
 */
#include "features/playback/presentation/player_stage.h"

#include <atk/atk.h>
#include <gdkmm/general.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/gestureswipe.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/localizations.h"
#include "app/widgets/tween.h"
#include "core/async/task_scope.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/domain/player_stage_rules.h"
#include "features/playback/presentation/mini_player.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

// DoubleTapSeekRipple::apply reaches full opacity at 0.3 of this time, so the ripple brightens for
// 165 ms and fades for the remaining 385 ms.
constexpr auto kRippleDuration = std::chrono::milliseconds(550);
// The ripple picks its text by direction and not from this value, so a change here needs matching
// messages.
constexpr auto kDoubleTapSeek = std::chrono::seconds(10);
// Wide from 600 logical pixels; below, the player is one pane.
constexpr int kTwoPaneWidth = 600;

// The title in a direction isolate, so a title in another script does not reorder the sentence.
std::string isolated(const std::string& text) { return "\u2068" + text + "\u2069"; }

}  // namespace

// ---- DoubleTapSeekRipple ----

DoubleTapSeekRipple::DoubleTapSeekRipple(SeekRippleDirection direction, std::chrono::milliseconds duration,
                                         std::function<void()> onDone)
    : direction_(direction), duration_(duration), onDone_(std::move(onDone)) {
  set_name(direction == SeekRippleDirection::forward ? "seek-ripple-forward" : "seek-ripple-backward");
  set_visible_window(false);
  set_app_paintable(true);
  set_halign(direction == SeekRippleDirection::forward ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  set_margin_start(16);
  set_margin_end(16);
  // Connected ahead of the default handler; draw returns true, which stops the emission there, so
  // the ripple paints everything itself.
  signal_draw().connect(sigc::mem_fun(*this, &DoubleTapSeekRipple::draw), false);
  // Started once; the tween goes with the ripple, so a ripple that is gone never reports done.
  tween_ = std::make_unique<widgets::Tween>(
      *this, duration_, widgets::Curve::linear, [this](double t) { apply(t); },
      [this] {
        if (onDone_) onDone_();
      });
}

// Ends the tween while the widget and the members its callbacks use still exist.
DoubleTapSeekRipple::~DoubleTapSeekRipple() { tween_.reset(); }

void DoubleTapSeekRipple::apply(double t) {
  // Opacity climbs to 1 at t = 0.3 and falls back to 0 at t = 1: t = 0.15 and t = 0.65 both give
  // 0.5. The max keeps it from going negative if t passes 1.
  opacity_ = t < 0.3 ? t / 0.3 : std::max(0.0, (1 - t) / 0.7);
  // Grows from 0.8 to 1.15 of the drawn size, fast at first because of the ease-out curve.
  scale_ = 0.8 + (1.15 - 0.8) * widgets::curveAt(widgets::Curve::easeOutCubic, t);
  queue_draw();
}

bool DoubleTapSeekRipple::draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  cr->save();
  cr->translate(w / 2, h / 2);
  cr->scale(scale_, scale_);
  // Circle, icon and text are collected in a group and painted once with opacity_. Fading each of
  // them separately would let the dark circle show through the icon and the letters.
  cr->push_group();
  const double r = std::min(w, h) / 2;
  cr->arc(0, 0, r, 0, 2 * M_PI);
  cr->set_source_rgba(0, 0, 0, 0.5);
  cr->fill();
  // The icon (32 px) over the text, 4 px apart.
  const bool forward = direction_ == SeekRippleDirection::forward;
  auto theme = Gtk::IconTheme::get_default();
  Glib::RefPtr<Gdk::Pixbuf> icon;
  // A missing or unloadable icon leaves the pointer empty, and the circle and text are still
  // drawn. The text keeps its place because the height below counts the 32 px either way.
  try {
    auto info = theme->lookup_icon(forward ? "media-seek-forward-symbolic" : "media-seek-backward-symbolic", 32);
    bool symbolic = false;
    const Gdk::RGBA white("white");
    if (info) icon = info.load_symbolic(white, white, white, white, symbolic);
  } catch (const Glib::Error&) {
  }
  auto layout = create_pango_layout(forward ? widgets::localizationsFor(*this).videoSeekForward10()
                                            : widgets::localizationsFor(*this).videoSeekBack10());
  Pango::FontDescription font;
  font.set_weight(Pango::WEIGHT_BOLD);
  // An absolute size is in device units, so the text stays at 12 px whatever the font resolution.
  font.set_absolute_size(12 * PANGO_SCALE);
  layout->set_font_description(font);
  int tw = 0, th = 0;
  layout->get_pixel_size(tw, th);
  // Centres icon and text as one block. With text 16 high the total is 52: the icon starts at -26,
  // the text at -26 + 36 = 10 and ends at 26.
  const double total = 32 + 4 + th;
  if (icon) {
    Gdk::Cairo::set_source_pixbuf(cr, icon, -16, -total / 2);
    cr->paint();
  }
  cr->set_source_rgb(1, 1, 1);
  cr->move_to(-tw / 2.0, -total / 2 + 36);
  layout->show_in_cairo_context(cr);
  cr->pop_group_to_source();
  cr->paint_with_alpha(opacity_);
  cr->restore();
  return true;
}

// ---- PlayerStage ----

PlayerStage::PlayerStage(state::ProviderContainer& container, std::string userId, library::MediaItem item,
                         std::shared_ptr<VideoController> video, std::shared_ptr<Player> player, bool compact,
                         StageCommands commands, VideoTransport transport)
    : container_(container),
      userId_(std::move(userId)),
      item_(std::move(item)),
      video_(std::move(video)),
      player_(std::move(player)),
      compact_(compact),
      commands_(std::move(commands)),
      transport_(std::move(transport)) {
  set_name("player-stage");
  set_visible_window(false);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  layers_ = Gtk::make_managed<Gtk::Overlay>();
  add(*layers_);

  // The whole stage takes the gestures; a mouse works as a touch.
  taps_ = Gtk::GestureMultiPress::create(*this);
  taps_->signal_pressed().connect([this](int presses, double x, double) {
    if (presses == 2) doubleTapAt(x);
    // A single tap on a video is taken and does nothing.
    if (isVideo()) taps_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
  });
  swipe_ = Gtk::GestureSwipe::create(*this);
  swipe_->signal_swipe().connect([this](double vx, double vy) {
    // Only a mostly horizontal swipe counts; a vertical or exactly diagonal one does nothing.
    if (std::abs(vx) > std::abs(vy)) fling(vx);
  });
  hold_ = Gtk::GestureLongPress::create(*this);
  hold_->signal_pressed().connect([this](double, double) { longPressBegin(); });
  // Both the end and the cancel of the gesture lead to longPressEnd, so a held speed is given back
  // either way. When both arrive, or the press was too short to begin, the call finds no held
  // speed and returns.
  hold_->signal_end().connect([this](GdkEventSequence*) { longPressEnd(); });
  hold_->signal_cancelled().connect([this] { longPressEnd(); });

  widgets::setAccessibleRole(*this, ATK_ROLE_IMAGE);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    widgets::setAccessibleName(*this, isolated(item_.displayTitle(isVideo() ? texts.video() : texts.audio())));
  });

  // Sized from the toplevel, not from the pane the stage sits in.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    // Drops the previous window first; otherwise a stage moved to another toplevel would still be
    // sized by the old one.
    toplevelSize_.disconnect();
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      toplevelSize_ = window->signal_size_allocate().connect(
          [this](Gtk::Allocation& a) { layoutFor(a.get_width(), a.get_height()); });
      // The signal only reports later allocations, so the present size is applied at once. A
      // window not yet allocated reports 1 by 1, which layoutFor ignores.
      layoutFor(window->get_allocated_width(), window->get_allocated_height());
    }
  });
  build();
}

// The window can outlive the stage, so its size signal is disconnected here. Resetting life_ tells
// an idle call still queued by showRipple that this object is gone.
PlayerStage::~PlayerStage() {
  toplevelSize_.disconnect();
  life_.reset();
}

// Audio, and a video item without a controller, get nothing here: their artwork is made in
// layoutFor, once its side is known.
void PlayerStage::build() {
  if (isVideo() && video_) {
    videoStage_ = Gtk::make_managed<VideoStage>(video_, player_, transport_, VideoPlace::playerStage);
    layers_->add(*videoStage_);
    videoStage_->signalAspectChanged().connect([this] {
      // The new aspect ratio is applied to the last window size seen. Zero means no layout has
      // happened yet, and the first one will read the ratio itself.
      if (windowWidth_ > 0) layoutFor(windowWidth_, windowHeight_);
    });
    videoStage_->show_all();
  }
}

void PlayerStage::layoutFor(int windowWidth, int windowHeight) {
  if (windowWidth <= 1 || windowHeight <= 1) return;
  windowWidth_ = windowWidth;
  windowHeight_ = windowHeight;
  if (isVideo() && videoStage_) {
    const double maxHeight = videoStageHeight(windowWidth, windowHeight, compact_);
    const double aspect = videoStage_->aspectRatio();
    // Takes the height limit or the height at which the video fills the window's width, whichever
    // is smaller, then derives the width from it. With aspect 2 in a window 400 wide, a limit of
    // 300 gives 400 by 200 and a limit of 150 gives 300 by 150.
    height_ = std::min(maxHeight, windowWidth / aspect);
    width_ = static_cast<int>(std::lround(height_ * aspect));
    set_size_request(width_, static_cast<int>(std::lround(height_)));
    return;
  }
  const int side = static_cast<int>(std::lround(stageArtworkSide(windowWidth, windowHeight, compact_)));
  width_ = side;
  height_ = side;
  // Window allocations that leave the side unchanged keep the present picture instead of building
  // it again.
  if (side == builtSide_) return;
  builtSide_ = side;
  // ArtworkImage has its size fixed at construction: a new size is a new picture.
  if (Gtk::Widget* old = layers_->get_child()) {
    layers_->remove();
    delete old;
  }
  auto* art = Gtk::make_managed<widgets::ArtworkImage>(container_, userId_, item_.id(), isVideo(), side, 20);
  art->set_name("player-stage-artwork");
  setArtworkHeroTag(*art, item_.id());
  layers_->add(*art);
  art->show_all();
  set_size_request(side, side);
}

// On artwork a double tap anywhere toggles the favourite. On a video the position decides between
// favourite, ten seconds back and ten seconds forward.
void PlayerStage::doubleTapAt(std::optional<double> x) {
  if (!isVideo()) {
    if (commands_.toggleFavourite) commands_.toggleFavourite();
    return;
  }
  // Before its first allocation a widget reports a width of 1, so the width from the last layout
  // stands in.
  const double width = get_allocated_width() > 1 ? get_allocated_width() : width_;
  switch (videoStageDoubleTap(x, width)) {
    case StageDoubleTap::favourite:
      if (commands_.toggleFavourite) commands_.toggleFavourite();
      return;
    case StageDoubleTap::seekBackward:
      if (commands_.seekBy) commands_.seekBy(-std::chrono::microseconds(kDoubleTapSeek));
      showRipple(SeekRippleDirection::backward);
      return;
    case StageDoubleTap::seekForward:
      if (commands_.seekBy) commands_.seekBy(std::chrono::microseconds(kDoubleTapSeek));
      showRipple(SeekRippleDirection::forward);
      return;
  }
}

void PlayerStage::showRipple(SeekRippleDirection direction) {
  // A new ripple per seek: repeated taps restart it.
  ++rippleCount_;
  if (ripple_) {
    auto* old = ripple_;
    ripple_ = nullptr;
    delete old;
  }
  // Ties the removal to this one ripple. If another seek raises rippleCount_ before the idle call
  // runs, the keys differ and the newer ripple stays.
  const int key = rippleCount_;
  std::weak_ptr<int> life = life_;
  auto* ripple = Gtk::make_managed<DoubleTapSeekRipple>(direction, kRippleDuration, [this, key, life] {
    // Removed on the next turn: the ripple is still inside its own callback.
    Glib::signal_idle().connect_once([this, key, life] {
      // life must be tested first: the other two conditions read members, which is only valid
      // while the stage exists.
      if (life.expired() || key != rippleCount_ || !ripple_) return;
      auto* done = ripple_;
      ripple_ = nullptr;
      delete done;
    });
  });
  ripple_ = ripple;
  const double w = width_ > 0 ? width_ : get_allocated_width();
  // On a stage of 400 by 200 this asks for 160 by 170, and the circle, bound by the shorter side,
  // gets a radius of 80 before scaling.
  ripple->set_size_request(static_cast<int>(0.4 * w), static_cast<int>(0.85 * height_));
  ripple->set_valign(Gtk::ALIGN_CENTER);
  layers_->add_overlay(*ripple);
  // Lets presses through to the stage, so the ripple does not block further taps on the spot it
  // covers.
  layers_->set_overlay_pass_through(*ripple, true);
  ripple->show();
}

void PlayerStage::fling(std::optional<double> velocityX) {
  if (isVideo()) return;
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  // The reading direction takes part in deciding which way a fling leads. An empty answer means
  // the fling changes nothing.
  const std::optional<bool> forward = transportFlingIsForward(rtl, velocityX, kStageFlingThreshold);
  if (!forward) return;
  if (*forward) {
    if (commands_.next) commands_.next();
  } else if (commands_.previous) {
    commands_.previous();
  }
}

void PlayerStage::longPressBegin() {
  if (!isVideo()) {
    if (commands_.openActions) commands_.openActions();
    return;
  }
  // A second begin during a hold is ignored, so the speed to return to is recorded once per hold.
  // With speed_ at 1.25, the hold sends kHeldVideoSpeed and the release sends 1.25 again.
  if (heldSpeed_) return;
  heldSpeed_ = speed_;
  if (commands_.setSpeed) commands_.setSpeed(kHeldVideoSpeed);
}

void PlayerStage::longPressEnd() {
  if (!heldSpeed_) return;
  const double restore = *heldSpeed_;
  // Cleared before the command is sent, so a repeated end signal cannot restore the speed twice.
  heldSpeed_.reset();
  if (commands_.setSpeed) commands_.setSpeed(restore);
}

// ---- CondensedStage ----

CondensedStage::CondensedStage(state::ProviderContainer& container, const std::string& userId,
                               const library::MediaItem& item, std::shared_ptr<VideoController> video,
                               std::shared_ptr<Player> player) {
  set_name("condensed-stage");
  set_visible_window(false);
  set_valign(Gtk::ALIGN_CENTER);
  // A video item without a controller falls through to the artwork branch.
  if (item.kind() == library::MediaKind::video && video) {
    auto* stage = Gtk::make_managed<VideoStage>(video, player, VideoTransport{}, VideoPlace::condensedStage,
                                                /*controls=*/false);
    stage->set_size_request(96, 54);
    add(*stage);
  } else {
    add(*Gtk::make_managed<widgets::ArtworkImage>(container, userId, item.id(), item.kind() == library::MediaKind::video,
                                                  56, 12));
  }
  // Corner radius 12 over whatever it shows.
  signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        widgets::roundedRectangle(cr, 0, 0, get_allocated_width(), get_allocated_height(), 12);
        // The clip is set before the default handler draws the child, and returning false lets
        // that drawing go on inside it. Connected after the default handler, the clip would come
        // too late.
        cr->clip();
        return false;
      },
      false);
}

// ---- the program's commands ----

StageCommands stageCommandsFor(PlaybackController& controller, async::TaskScope& scope,
                               std::function<void()> toggleFavourite, std::function<void()> openActions) {
  // The callbacks hold plain pointers, so the controller and the scope must both outlive the
  // returned commands. Each call spawns its task in that scope.
  PlaybackController* c = &controller;
  async::TaskScope* s = &scope;
  StageCommands commands;
  commands.next = [c, s] { async::spawn(*s, c->next()); };
  commands.previous = [c, s] { async::spawn(*s, c->previous()); };
  commands.setSpeed = [c, s](double speed) { async::spawn(*s, c->setSpeed(speed)); };
  commands.seekBy = [c, s](std::chrono::microseconds by) {
    // Reads the position when the gesture happens and stops at the start: ten seconds back from 4
    // s seeks to 0. The upper end is not limited here.
    const auto at = std::max(std::chrono::microseconds(0), c->state().position() + by);
    async::spawn(*s, c->seek(at));
  };
  commands.toggleFavourite = std::move(toggleFavourite);
  commands.openActions = std::move(openActions);
  return commands;
}

// Same lifetime rule as stageCommandsFor. Here seek takes an absolute position, while the stage's
// seekBy takes a signed step.
VideoTransport videoTransportFor(PlaybackController& controller, async::TaskScope& scope) {
  PlaybackController* c = &controller;
  async::TaskScope* s = &scope;
  VideoTransport transport;
  transport.previous = [c, s] { async::spawn(*s, c->previous()); };
  transport.toggle = [c, s] { async::spawn(*s, c->toggle()); };
  transport.next = [c, s] { async::spawn(*s, c->next()); };
  transport.seek = [c, s](std::chrono::microseconds at) { async::spawn(*s, c->seek(at)); };
  return transport;
}

}  // namespace corvanta::playback
