/*
 * Shows a player's picture with its overlays and control bar, and lets several stages share the
 * one GL area that a controller owns. Player streams drive each stage: a new value makes the sync
 * methods read the player's state again and update the overlays, the bar and the idle inhibition,
 * while the bar's transport buttons go out through the VideoTransport callbacks. Stages of the
 * same controller share a Lease, which mapping and unmapping prompt to move the area to the
 * highest-ranked mapped stage. Full screen builds a second stage on the same controller and player
 * and swaps it in as the window's child, so the picture follows by the same ranking. A stage must
 * leave its lease before its slot is destroyed, or the GL area would be destroyed with it.
 */
#include "features/playback/presentation/video_stage.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "app/widgets/accessibility.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/localizations.h"
#include "features/playback/data/mpv_player.h"
#include "features/playback/data/video_controller.h"
#include "features/playback/domain/player_stage_rules.h"
#include "features/playback/presentation/playback_time_text.h"
#include "l10n/app_localizations.h"
#include "plugins/video_output/video_output.h"

namespace corvanta::playback {

namespace {

constexpr auto kControlsLinger = std::chrono::seconds(3);
// Key under which the constructor stores the stage on its own GObject and of() finds it again. The
// pointer goes in as a VideoStage* and must come out as exactly that type, since it passes through
// void*.
constexpr const char* kStageKey = "corvanta-video-stage";

// White controls over the picture, whatever the theme's text colour.
void paintWhite(Gtk::Widget& widget) {
  // Built on first use and shared by every widget painted white, so the style sheet is parsed
  // once.
  static Glib::RefPtr<Gtk::CssProvider> white = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data("* { color: #ffffff; -gtk-icon-shadow: none; }");
    return css;
  }();
  // One step above application style sheets, so those and the theme lose to it. A provider added
  // to one style context does not reach the widget's children, which is why iconButton() paints
  // the button and its image separately.
  widget.get_style_context()->add_provider(white, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

Gtk::Button* iconButton(const char* name, const char* icon) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->set_relief(Gtk::RELIEF_NONE);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  button->set_image(*image);
  button->get_style_context()->add_class("video-control");
  paintWhite(*button);
  paintWhite(*image);
  // The controls are a left-to-right row: their arrows are not mirrored.
  button->set_direction(Gtk::TEXT_DIR_LTR);
  image->set_direction(Gtk::TEXT_DIR_LTR);
  return button;
}

void setIcon(Gtk::Button& button, const char* icon) {
  // Does nothing for a button whose image is not a Gtk::Image; the buttons from iconButton() have
  // one.
  if (auto* image = dynamic_cast<Gtk::Image*>(button.get_image())) image->set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
}

// A black circle at alpha 0.54 behind an overlay's content.
Gtk::EventBox* darkDisc(Gtk::Widget& content, int padding) {
  auto* disc = Gtk::make_managed<Gtk::EventBox>();
  // Without a window of its own the box paints straight onto the stage, so the corners outside the
  // circle stay clear.
  disc->set_visible_window(false);
  disc->set_app_paintable(true);
  disc->set_halign(Gtk::ALIGN_CENTER);
  disc->set_valign(Gtk::ALIGN_CENTER);
  // The padding is made of the content's margins, which enlarge the disc around it: the 34 px
  // spinner with 12 px on each side gives a box 58 px wide and a circle of radius 29.
  content.set_margin_start(padding);
  content.set_margin_end(padding);
  content.set_margin_top(padding);
  content.set_margin_bottom(padding);
  disc->add(content);
  disc->signal_draw().connect(
      [disc](const Cairo::RefPtr<Cairo::Context>& cr) {
        const double w = disc->get_allocated_width();
        const double h = disc->get_allocated_height();
        cr->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * G_PI);
        widgets::setSourceArgb(cr, 0x8A000000u);
        cr->fill();
        return false;
      },
      false);
  // The draw handler above is connected with `false` to run before the default one, and returns
  // false so that the content is then drawn on top of the circle.
  return disc;
}

}  // namespace

// ---- the picture's lease ----

// One per video controller: which of the stages on screen shows the GL area. Moving the area
// unrealizes and realizes it within one main-loop turn; the surface renews its render context (and
// libmpv its video output) on the way.
class VideoStage::Lease {
 public:
  // Finds the lease shared by the stages of this controller, or makes it. The map holds weak
  // pointers, so a lease ends with its last stage. A raw controller address is good enough as a
  // key: a stage holding a live lease also holds the controller, so the address cannot be reused
  // meanwhile, and expired entries are dropped before the lookup.
  static std::shared_ptr<Lease> of(const std::shared_ptr<VideoController>& controller) {
    static std::map<VideoController*, std::weak_ptr<Lease>> leases;
    std::erase_if(leases, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = leases[controller.get()];
    if (auto live = slot.lock()) return live;
    auto lease = std::make_shared<Lease>();
    lease->controller_ = controller;
    slot = lease;
    return lease;
  }

  // The idle handler captures `this`, so a move still waiting must not outlive the lease.
  ~Lease() { pending_.disconnect(); }

  void add(VideoStage* stage) { stages_.push_back(stage); }
  void remove(VideoStage* stage) {
    // Erased before best() runs, so that the leaving stage cannot be chosen again. A second call
    // for the same stage changes nothing, which lets both the destroy handler and the destructor
    // call it.
    std::erase(stages_, stage);
    if (holder_ == stage) moveTo(best());
  }
  VideoStage* holder() const { return holder_; }

  // Coalesced to one move per main-loop turn, ahead of drawing.
  void reassignSoon() {
    // Changing pages unmaps one stage and maps another; the second call finds the move already
    // queued. The choice is made when the idle runs, so it sees the final mapping, and returning
    // false there frees the connection for the next change.
    if (pending_.connected()) return;
    pending_ = Glib::signal_idle().connect(
        [this] {
          moveTo(best());
          return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
  }

 private:
  // The mapped stage of the highest place, or null when none is mapped. With `>=` the later-built
  // stage wins a tie: of two mapped playerStage stages the second gets the picture, and a mapped
  // miniPlayer beside them does not.
  VideoStage* best() const {
    VideoStage* chosen = nullptr;
    for (VideoStage* stage : stages_) {
      if (!stage->get_mapped()) continue;
      if (!chosen || stage->place_ >= chosen->place_) chosen = stage;
    }
    return chosen;
  }

  void moveTo(VideoStage* stage) {
    if (stage == holder_) return;
    auto controller = controller_.lock();
    GtkWidget* area = controller ? controller->widget() : nullptr;
    holder_ = stage;
    for (VideoStage* each : stages_) each->syncStandIn();
    if (!area) return;
    // Removing the area from its container drops the container's reference; this one keeps the
    // area alive until it is packed again. With a null stage it is left without a parent, ready
    // for the next move.
    g_object_ref(area);
    if (GtkWidget* parent = gtk_widget_get_parent(area)) gtk_container_remove(GTK_CONTAINER(parent), area);
    if (stage) {
      gtk_box_pack_start(stage->slot_->gobj(), area, TRUE, TRUE, 0);
      gtk_widget_show(area);
    }
    g_object_unref(area);
  }

  // Weak, so that the lease does not prolong the controller's life; the stages own it.
  std::weak_ptr<VideoController> controller_;
  // Plain pointers in order of construction, which best() relies on for ties. Each stage has to
  // remove itself before it goes.
  std::vector<VideoStage*> stages_;
  VideoStage* holder_ = nullptr;
  sigc::connection pending_;
};

// ---- VideoStage ----

VideoStage::VideoStage(std::shared_ptr<VideoController> controller, std::shared_ptr<Player> player,
                       VideoTransport transport, VideoPlace place, bool controls)
    : controller_(std::move(controller)),
      player_(std::move(player)),
      transport_(std::move(transport)),
      place_(place),
      withControls_(controls),
      timer_(&widgets::mainLoopTimer()) {
  set_name("video-stage");
  // Lets of() recognise this widget as a stage when it walks up from a button.
  g_object_set_data(G_OBJECT(gobj()), kStageKey, this);
  add_events(Gdk::POINTER_MOTION_MASK);

  // Black under the picture (letterboxing, and while another place shows it).
  auto* black = Gtk::make_managed<Gtk::DrawingArea>();
  black->signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
    cr->set_source_rgb(0, 0, 0);
    cr->paint();
    return true;
  });
  add(*black);
  // Overlays stack in the order they are added: the picture's slot lowest, then subtitles,
  // spinner, replay and the control bar. setStandIn() later puts its widget beneath them.
  slot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  slot_->set_name("video-surface-slot");
  // The GL area asks to expand; that must not reach the stage's containers (a mini player would
  // take the spare height of the whole window). Each place gives the stage its size.
  slot_->set_hexpand(false);
  slot_->set_vexpand(false);
  add_overlay(*slot_);

  // Subtitles: white 32 px on black at alpha 0xAA, centred, padded 16, 16 and 24 at the bottom.
  subtitle_ = Gtk::make_managed<Gtk::Label>();
  subtitle_->set_name("video-subtitle");
  subtitle_->set_use_markup(false);
  subtitle_->set_justify(Gtk::JUSTIFY_CENTER);
  subtitle_->set_line_wrap(true);
  subtitle_->set_halign(Gtk::ALIGN_CENTER);
  subtitle_->set_valign(Gtk::ALIGN_END);
  // With the bar the text is raised by 64 px, which clears the bar's requested 56 px by 8.
  subtitle_->set_margin_bottom(withControls_ ? 64 : 24);
  subtitle_->set_no_show_all(true);
  {
    Pango::AttrList attrs;
    auto size = Pango::Attribute::create_attr_size_absolute(32 * PANGO_SCALE);
    attrs.insert(size);
    auto white = Pango::Attribute::create_attr_foreground(0xFFFF, 0xFFFF, 0xFFFF);
    attrs.insert(white);
    subtitle_->set_attributes(attrs);
  }
  subtitle_->set_app_paintable(true);
  subtitle_->signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        const double w = subtitle_->get_allocated_width();
        const double h = subtitle_->get_allocated_height();
        cr->rectangle(-16, -8, w + 32, h + 16);
        widgets::setSourceArgb(cr, 0xAA000000u);
        cr->fill();
        return false;
      },
      false);
  add_overlay(*subtitle_);
  // Pointer events over the text go through to what lies beneath; the same is done for the
  // spinner, but not for the replay overlay, which has to be clicked.
  set_overlay_pass_through(*subtitle_, true);

  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(34, 34);
  spinner->start();
  buffering_ = darkDisc(*spinner, 12);
  buffering_->set_name("video-buffering");
  // Keeps a show_all() on the stage from revealing the overlay, as its visibility belongs to
  // syncOverlays(). show_all() therefore skips the spinner inside too, and it is shown by hand
  // below.
  buffering_->set_no_show_all(true);
  spinner->show();
  add_overlay(*buffering_);
  set_overlay_pass_through(*buffering_, true);

  auto* replayButton = iconButton("video-replay", "view-refresh-symbolic");
  replayButton->signal_clicked().connect([this] { replay(); });
  replay_ = darkDisc(*replayButton, 8);
  replay_->set_name("video-replay-overlay");
  replay_->set_no_show_all(true);
  replayButton->show();
  add_overlay(*replay_);
  widgets::onLocalizationChanged(*this, [replayButton](const l10n::AppLocalizations& texts) {
    replayButton->set_tooltip_text(texts.videoReplay());
    // Named by its tooltip's text, which is then not read a second time as its description.
    widgets::setAccessibleName(*replayButton, texts.videoReplay());
    widgets::setAccessibleDescription(*replayButton, "");
  });

  // Comes before the subscriptions and the first syncControls(). Without controls `controls_`
  // stays null, which syncControls() and pointerMoved() check for.
  if (withControls_) buildControls();

  if (player_) {
    // The delivered value is ignored and the player's state read again, so one handler serves
    // three streams. Position, duration and volume touch the bar alone and skip the overlays and
    // the inhibition.
    auto refresh = [this](const auto&) {
      syncOverlays();
      syncControls();
      syncInhibit();
    };
    subscriptions_.push_back(player_->streams.buffering.listen(refresh));
    subscriptions_.push_back(player_->streams.completed.listen(refresh));
    subscriptions_.push_back(player_->streams.playing.listen(refresh));
    subscriptions_.push_back(player_->streams.position.listen([this](const auto&) { syncControls(); }));
    subscriptions_.push_back(player_->streams.duration.listen([this](const auto&) { syncControls(); }));
    subscriptions_.push_back(player_->streams.volume.listen([this](const auto&) { syncControls(); }));
    if (MpvPlayer* mpv = player_->mpv()) {
      // Text subtitles are drawn here (libmpv 0.35 cannot pad their box), so libmpv draws none.
      mpv->setProperty("sub-visibility", "no", {});
      // Keeps the picture's proportions, which the panscan set by applyFit() depends on; otherwise
      // libmpv would stretch the picture to the area.
      mpv->setProperty("keepaspect", "yes", {});
      subscriptions_.push_back(mpv->subtitleText.listen([this](const std::string& text) {
        subtitle_->set_text(text);
        // Hiding the label for empty text also removes the dark box drawn behind it.
        subtitle_->set_visible(!text.empty());
      }));
    }
  }
  if (controller_) {
    lease_ = Lease::of(controller_);
    lease_->add(this);
    // A stage destroyed with an ancestor (a page rebuilding its body) has its children destroyed
    // before this object's destructor runs; a destroyed GL area loses its handlers and never
    // draws again. The picture goes back while the slot still holds it, ahead of that.
    destroyHandler_ = g_signal_connect(gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                         auto* stage = static_cast<VideoStage*>(self);
                                         if (stage->lease_) stage->lease_->remove(stage);
                                       }),
                                       this);
    subscriptions_.push_back(controller_->listenPicture([this](const auto&) { aspectChanged_.emit(); }));
  }
  // The orientation rule follows the toplevel's size.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    toplevelSize_.disconnect();
    // A full-screen stage leaves the rule to its inline stage, and an inline stage does not follow
    // the window while its full-screen stage is in it; leaveFullScreen() connects it again.
    if (inlineStage_ || fullScreen()) return;
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (!window) return;
    toplevelSize_ = window->signal_size_allocate().connect(
        [this, window](Gtk::Allocation& a) { toplevelResized(a.get_width(), a.get_height()); (void)window; });
  });
  syncOverlays();
  syncControls();
}

VideoStage::~VideoStage() {
  toplevelSize_.disconnect();
  // Puts the window's own child back, so that the window is not left with the full-screen stage
  // when the inline one goes first.
  if (fullScreenStage_) leaveFullScreen();
  subscriptions_.clear();
  hideControls_.reset();
  // The application was referenced when the cookie was taken, so it can still be told here even if
  // the stage is no longer in a window.
  if (inhibitCookie_ && inhibitApp_) gtk_application_uninhibit(inhibitApp_, inhibitCookie_);
  if (inhibitApp_) g_object_unref(inhibitApp_);
  // Give the picture back before the slot goes with its children.
  if (lease_) lease_->remove(this);
  // Gone already when the toolkit destroyed the widget first.
  if (gobj()) {
    if (destroyHandler_) g_signal_handler_disconnect(gobj(), destroyHandler_);
    g_object_set_data(G_OBJECT(gobj()), kStageKey, nullptr);
  }
}

VideoStage* VideoStage::of(Gtk::Widget& widget) {
  // Starts at the widget itself, so a stage passed in returns itself. Null when no ancestor is a
  // stage.
  for (GtkWidget* w = widget.gobj(); w; w = gtk_widget_get_parent(w)) {
    if (auto* stage = static_cast<VideoStage*>(g_object_get_data(G_OBJECT(w), kStageKey))) return stage;
  }
  return nullptr;
}

void VideoStage::buildControls() {
  controls_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  controls_->set_name("video-controls");
  controls_->get_style_context()->add_class("video-controls");
  // Transport rows stay left to right in every language.
  controls_->set_direction(Gtk::TEXT_DIR_LTR);
  controls_->set_valign(Gtk::ALIGN_END);
  controls_->set_size_request(-1, 56);
  controls_->set_app_paintable(true);
  controls_->signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        cr->rectangle(0, 0, controls_->get_allocated_width(), controls_->get_allocated_height());
        widgets::setSourceArgb(cr, 0x66000000u);
        cr->fill();
        return false;
      },
      false);
  auto* previous = iconButton("video-previous", "media-skip-backward-symbolic");
  previous->signal_clicked().connect([this] {
    // A transport callback may be left empty, and calling an empty std::function would throw.
    if (transport_.previous) transport_.previous();
  });
  playPause_ = iconButton("video-play-pause", "media-playback-start-symbolic");
  playPause_->signal_clicked().connect([this] {
    if (transport_.toggle) transport_.toggle();
  });
  auto* next = iconButton("video-next", "media-skip-forward-symbolic");
  next->signal_clicked().connect([this] {
    if (transport_.next) transport_.next();
  });
  volume_ = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
  volume_->set_name("video-volume");
  volume_->set_range(0, 100);
  volume_->set_draw_value(false);
  volume_->set_size_request(96, -1);
  volume_->signal_value_changed().connect([this] {
    // syncControls() sets this flag while it writes the player's volume into the scale; without
    // the check that write would be sent back to the player as a user's change.
    if (updatingVolume_ || !player_) return;
    player_->setVolume(volume_->get_value(), {});
  });
  positionLabel_ = Gtk::make_managed<Gtk::Label>("0:00 / 0:00");
  positionLabel_->set_name("video-position");
  auto* fullScreenButton = iconButton("video-full-screen", "view-fullscreen-symbolic");
  fullScreenButton_ = fullScreenButton;
  fullScreenButton->signal_clicked().connect([this] {
    // The full-screen stage's button leaves through its inline stage, after this click is done.
    VideoStage* owner = inlineStage_ ? inlineStage_ : this;
    const bool enter = !inlineStage_;
    // Leaving destroys the full-screen stage together with the button being clicked, so the work
    // waits for an idle turn. track_obj drops the call if the owner is destroyed before then.
    Glib::signal_idle().connect_once(sigc::track_obj([owner, enter] { owner->setFullScreen(enter); }, *owner));
  });
  controls_->pack_start(*previous, false, false);
  controls_->pack_start(*playPause_, false, false);
  controls_->pack_start(*next, false, false);
  controls_->pack_start(*volume_, false, false);
  controls_->pack_start(*positionLabel_, false, false, 8);
  controls_->pack_end(*fullScreenButton, false, false);
  widgets::onLocalizationChanged(*this, [previous, next](const l10n::AppLocalizations& texts) {
    previous->set_tooltip_text(texts.previousTrack());
    next->set_tooltip_text(texts.nextTrack());
  });
  // Transport rows stay left to right in every language, the time text included.
  for (Gtk::Widget* child : controls_->get_children()) child->set_direction(Gtk::TEXT_DIR_LTR);
  paintWhite(*positionLabel_);
  add_overlay(*controls_);
  // The order matters: show_all() has to reach the children before no_show_all is set, since
  // afterwards it would skip the bar. The bar then starts hidden until the pointer moves.
  controls_->show_all();
  controls_->set_no_show_all(true);
  controls_->hide();
}

double VideoStage::aspectRatio() const {
  // The controller's rectangle comes first and the size in the player's state second; with
  // neither, the empty arguments select the default ratio.
  std::optional<PictureSize> picture = controller_ ? controller_->pictureRect() : std::nullopt;
  if (!picture && player_) picture = player_->state().picture;
  return picture ? videoAspectRatio(picture->width, picture->height) : videoAspectRatio(std::nullopt, std::nullopt);
}

void VideoStage::toggleFit() {
  fitMode_ = fitMode_ == VideoFitMode::contain ? VideoFitMode::cover : VideoFitMode::contain;
  applyFit();
  fitChanged_.emit();
}

void VideoStage::applyFit() {
  if (MpvPlayer* mpv = player_ ? player_->mpv() : nullptr) {
    // In libmpv a panscan of 0.0 shows the whole picture with bars and 1.0 enlarges it until the
    // area is filled, cropping the rest. A player without libmpv is left alone, though the mode
    // and its signal still change.
    mpv->setProperty("panscan", fitMode_ == VideoFitMode::cover ? "1.0" : "0.0", {});
  }
}

bool VideoStage::showsBuffering() const { return buffering_->get_visible(); }
bool VideoStage::showsReplay() const { return replay_->get_visible(); }
bool VideoStage::controlsShown() const { return controls_ && controls_->get_visible(); }
bool VideoStage::holdsPicture() const { return lease_ && lease_->holder() == this; }

void VideoStage::setStandIn(Gtk::Widget& standIn) {
  if (standIn_) gtk_widget_destroy(standIn_->gobj());  // managed: leaves the stage and goes
  standIn_ = &standIn;
  standIn.set_no_show_all(true);  // its visibility follows the picture, not a parent's show_all
  add_overlay(standIn);
  reorder_overlay(standIn, 0);  // under the picture's slot and the overlays
  syncStandIn();
}

bool VideoStage::showsStandIn() const { return standIn_ && standIn_->get_visible(); }

void VideoStage::syncStandIn() {
  if (standIn_) standIn_->set_visible(!holdsPicture());
}
std::string VideoStage::subtitleText() const { return subtitle_->get_visible() ? subtitle_->get_text() : ""; }

void VideoStage::replay() {
  if (!player_) return;
  std::weak_ptr<Player> weak = player_;
  // Playing waits until the seek has succeeded; on an error the player is left as it is. The weak
  // pointer keeps a pending seek from holding the player alive.
  player_->seek(std::chrono::microseconds(0), [weak](std::optional<std::string> error) {
    if (error) return;
    if (auto player = weak.lock()) player->play({});
  });
}

void VideoStage::syncOverlays() {
  // Without a player both overlays stay hidden.
  const PlayerState* state = player_ ? &player_->state() : nullptr;
  buffering_->set_visible(state && state->buffering);
  replay_->set_visible(state && state->completed);
}

void VideoStage::syncControls() {
  if (!controls_ || !player_) return;
  const PlayerState& state = player_->state();
  setIcon(*playPause_, state.playing ? "media-playback-pause-symbolic" : "media-playback-start-symbolic");
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  positionLabel_->set_text(playbackTimeText(state.position, texts.localeName()) + " / " + playbackTimeText(state.duration, texts.localeName()));
  updatingVolume_ = true;
  volume_->set_value(state.volume);
  updatingVolume_ = false;
}

void VideoStage::pointerMoved() {
  if (!controls_) return;
  controls_->show();
  // Each motion replaces the pending handle, so the time counts from the last one: motions at 0 s
  // and 2 s hide the bar at 5 s.
  hideControls_ = timer_->start(kControlsLinger, [this] {
    hideControls_.reset();
    controls_->hide();
  });
}

bool VideoStage::on_motion_notify_event(GdkEventMotion* event) {
  pointerMoved();
  return Gtk::Overlay::on_motion_notify_event(event);
}

void VideoStage::on_map() {
  // The base class goes first, because syncInhibit() reads get_mapped(), which it updates;
  // on_unmap() keeps the same order.
  Gtk::Overlay::on_map();
  if (lease_) lease_->reassignSoon();
  syncInhibit();
}

void VideoStage::on_unmap() {
  Gtk::Overlay::on_unmap();
  if (lease_) lease_->reassignSoon();
  syncInhibit();
}

void VideoStage::syncInhibit() {
  // The inline stage speaks for its full-screen stage too.
  if (inlineStage_) return;
  // Entering full screen takes the inline stage out of the window and unmaps it, so being full
  // screen counts as being on screen.
  const bool wanted = player_ && player_->state().playing && !player_->state().completed && (get_mapped() || fullScreen());
  inhibitWanted_ = wanted;
  if (wanted && !inhibitCookie_) {
    auto* window = dynamic_cast<Gtk::Window*>(fullScreenWindow_ ? fullScreenWindow_ : get_toplevel());
    GtkApplication* app = window ? gtk_window_get_application(window->gobj()) : nullptr;
    // Outside an application window nothing is taken and the cookie stays 0, so a later sync tries
    // again while the video still plays.
    if (!app) return;
    const std::string reason = widgets::localizationsFor(*this).nowPlaying();
    inhibitCookie_ = gtk_application_inhibit(app, window->gobj(), GTK_APPLICATION_INHIBIT_IDLE, reason.c_str());
    if (inhibitApp_) g_object_unref(inhibitApp_);
    // Referenced because the cookie has to be returned to the same application, and by then the
    // stage may have left its window.
    inhibitApp_ = GTK_APPLICATION(g_object_ref(app));
  } else if (!wanted && inhibitCookie_) {
    gtk_application_uninhibit(inhibitApp_, inhibitCookie_);
    inhibitCookie_ = 0;
  }
}

void VideoStage::toplevelResized(int width, int height) {
  const bool landscape = width > height;
  const std::optional<bool> last = lastLandscape_;
  lastLandscape_ = landscape;
  // The first size is only recorded, and after that only a change of orientation acts. For example
  // 600 × 800 is noted as portrait, 700 × 900 changes nothing, and 900 × 700 asks for full screen.
  // A square counts as portrait.
  if (!last || *last == landscape) return;
  if (landscape && !fullScreen()) {
    // Called from the window's size allocation, where swapping the window's child has to wait;
    // track_obj cancels the call if the stage is destroyed first.
    Glib::signal_idle().connect_once(sigc::track_obj([this] { setFullScreen(true); }, *this));
  } else if (!landscape && fullScreen()) {
    Glib::signal_idle().connect_once(sigc::track_obj([this] { setFullScreen(false); }, *this));
  }
}

void VideoStage::setFullScreen(bool on) {
  if (inlineStage_) {
    inlineStage_->setFullScreen(on);
    return;
  }
  if (on == fullScreen()) return;
  if (!on) {
    leaveFullScreen();
    syncInhibit();
    return;
  }
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window || !window->get_child()) return;
  toplevelSize_.disconnect();
  fullScreenWindow_ = window;
  // This child contains the inline stage itself. The reference keeps both alive while they are out
  // of the window, until leaveFullScreen() puts the child back and releases it.
  windowChild_ = GTK_WIDGET(g_object_ref(window->get_child()->gobj()));
  window->remove();
  fullScreenStage_ = std::make_unique<VideoStage>(controller_, player_, transport_, VideoPlace::fullScreen, true);
  // Set before the stage enters the window, so that its hierarchy and map handlers already see it
  // as a full-screen stage and leave orientation and inhibition to this one.
  fullScreenStage_->inlineStage_ = this;
  if (fullScreenStage_->fullScreenButton_) setIcon(*fullScreenStage_->fullScreenButton_, "view-restore-symbolic");
  // Copied without applyFit(), as both stages share one player and its panscan is already set.
  fullScreenStage_->fitMode_ = fitMode_;
  fullScreenStage_->timer_ = timer_;
  window->add(*fullScreenStage_);
  fullScreenStage_->show_all();
  window->fullscreen();
  // Connected ahead of the window's own key handling, and Escape is consumed only if
  // handleEscape() used it; other keys pass on.
  escapeKey_ = window->signal_key_press_event().connect(
      [this](GdkEventKey* event) { return event->keyval == GDK_KEY_Escape && handleEscape(); }, false);
  fullScreenStage_->pointerMoved();
  // window->remove() unmapped this stage before fullScreenStage_ was set, which released the
  // inhibition; this takes it again for a playing video.
  syncInhibit();
}

void VideoStage::leaveFullScreen() {
  Gtk::Window* window = fullScreenWindow_;
  fullScreenWindow_ = nullptr;
  escapeKey_.disconnect();
  if (window) {
    window->unfullscreen();
    window->remove();
    // Done before the full-screen stage is destroyed, so that the inline stage can be mapped again
    // when that stage's destructor passes the picture on.
    if (windowChild_) gtk_container_add(GTK_CONTAINER(window->gobj()), windowChild_);
  }
  if (windowChild_) g_object_unref(windowChild_);
  windowChild_ = nullptr;
  fullScreenStage_.reset();
  // Connect the orientation rule again to the window this stage is back in.
  if (auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    // Putting the child back changed the hierarchy while fullScreenStage_ was still set, so the
    // hierarchy handler returned without connecting. It has to be done here, after the reset.
    toplevelSize_.disconnect();
    toplevelSize_ = toplevel->signal_size_allocate().connect(
        [this](Gtk::Allocation& a) { toplevelResized(a.get_width(), a.get_height()); });
  }
}

bool VideoStage::handleEscape() {
  // Either stage can be asked; the inline one owns the full-screen state and does the leaving.
  if (inlineStage_) return inlineStage_->handleEscape();
  if (!fullScreen()) return false;
  setFullScreen(false);
  return true;
}

}  // namespace corvanta::playback
