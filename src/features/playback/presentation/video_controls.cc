/*
 * Provides the buttons that control a video, and the entries of the speed and track menus. Seeking
 * and the menu actions go through a weak pointer locked at the moment of use, so they do nothing
 * once the player is gone. Shuffle and repeat go through the playback controller instead and take
 * their look from its watched state, not from the click. The fit button acts on the VideoStage
 * found from its own place in the widget tree, and hides when there is none.
 */
#include "features/playback/presentation/video_controls.h"

#include <gtkmm/image.h>

#include <algorithm>
#include <cmath>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "core/async/task_scope.h"
#include "core/widgets/watch_binding.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/presentation/video_stage.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

constexpr double kSpeeds[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
// The tooltips are separate texts made for 10 seconds, so a change here needs them changed as
// well.
constexpr auto kSeekStep = std::chrono::seconds(10);

void setButtonIcon(Gtk::Button& button, const char* icon) {
  // Reusing the image keeps the colour that tintVideoButton has set on it; a new image for each
  // icon change would lose that tint. The cast also gives null when the button has no image yet.
  auto* image = dynamic_cast<Gtk::Image*>(button.get_image());
  if (!image) {
    image = Gtk::make_managed<Gtk::Image>();
    button.set_image(*image);
  }
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  image->set_pixel_size(22);
}

void styleVideoButton(Gtk::Button& button, const char* name, const char* icon) {
  button.set_name(name);
  button.set_relief(Gtk::RELIEF_NONE);
  button.get_style_context()->add_class("video-control");
  // Leaves an image in place, which tintVideoButton needs in order to have something to colour.
  setButtonIcon(button, icon);
}

}  // namespace

std::string videoTrackLabel(const PlayerTrack& track) {
  // The first non-empty of title and language wins; a track with neither and the id 2 reads "#2".
  if (!track.title.empty()) return track.title;
  if (!track.language.empty()) return track.language;
  return "#" + track.id;
}

bool videoTracksButtonShown(const PlayerTracks& tracks) {
  const auto real = [](const std::vector<PlayerTrack>& list) {
    return std::count_if(list.begin(), list.end(), [](const PlayerTrack& t) { return t.isReal(); });
  };
  // A single audio track leaves nothing to choose, while a single subtitle track can still be
  // turned on or off. videoTracksMenu uses the same thresholds, so a visible button has entries to
  // offer.
  return real(tracks.audio) >= 2 || real(tracks.subtitle) >= 1;
}

std::vector<widgets::AnchoredMenuEntry> videoTracksMenu(const PlayerTracks& tracks, const l10n::AppLocalizations& texts,
                                                        std::weak_ptr<Player> player) {
  std::vector<widgets::AnchoredMenuEntry> entries;
  std::vector<PlayerTrack> audio, subtitles;
  std::copy_if(tracks.audio.begin(), tracks.audio.end(), std::back_inserter(audio), [](auto& t) { return t.isReal(); });
  std::copy_if(tracks.subtitle.begin(), tracks.subtitle.end(), std::back_inserter(subtitles),
               [](auto& t) { return t.isReal(); });
  if (audio.size() > 1) {
    entries.push_back({.label = texts.videoTracksAudio(), .header = true});
    for (const PlayerTrack& track : audio) {
      // The action copies the track's id and holds the player weakly, so a menu left open neither
      // refers to these local lists nor keeps the player alive.
      entries.push_back({.label = videoTrackLabel(track),
                         .checked = track.id == tracks.audioId,
                         .action = [player, id = track.id] {
                           if (auto p = player.lock()) p->setAudioTrack(id, {});
                         }});
    }
  }
  if (!subtitles.empty()) {
    // "Off" is checked when the selected id matches no listed subtitle, so an empty id or that of
    // a track filtered out above also reads as off.
    const bool subtitleOn = std::any_of(subtitles.begin(), subtitles.end(),
                                        [&](const PlayerTrack& t) { return t.id == tracks.subtitleId; });
    entries.push_back({.label = texts.videoTracksSubtitles(), .header = true});
    entries.push_back({.label = texts.videoSubtitlesOff(), .checked = !subtitleOn, .action = [player] {
                         if (auto p = player.lock()) p->setSubtitleTrack("no", {});
                       }});
    for (const PlayerTrack& track : subtitles) {
      entries.push_back({.label = videoTrackLabel(track),
                         .checked = track.id == tracks.subtitleId,
                         .action = [player, id = track.id] {
                           if (auto p = player.lock()) p->setSubtitleTrack(id, {});
                         }});
    }
  }
  return entries;
}

std::vector<widgets::AnchoredMenuEntry> videoSpeedMenu(double rate, const l10n::AppLocalizations& texts,
                                                       std::weak_ptr<Player> player) {
  std::vector<widgets::AnchoredMenuEntry> entries;
  // Rates are compared with a tolerance because they are doubles. A rate of 1.02 checks 1.0, and
  // 1.1 checks nothing. The speeds lie at least 0.25 apart, so two entries cannot be checked at
  // once.
  for (double speed : kSpeeds) {
    entries.push_back({.label = texts.playbackSpeedValue(speed),
                       .checked = std::abs(speed - rate) < 0.05,
                       .action = [player, speed] {
                         if (auto p = player.lock()) p->setRate(speed, {});
                       }});
  }
  return entries;
}

VideoSeekButton::VideoSeekButton(std::shared_ptr<Player> player, bool forward) : player_(player), forward_(forward) {
  styleVideoButton(*this, forward ? "video-seek-forward" : "video-seek-backward",
                   forward ? "media-seek-forward-symbolic" : "media-seek-backward-symbolic");
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    set_tooltip_text(forward_ ? texts.videoSeekForward10() : texts.videoSeekBack10());
  });
  signal_clicked().connect([this] {
    auto player = player_.lock();
    if (!player) return;
    // Converted so that both arguments of std::max below have the same type.
    const auto step = std::chrono::duration_cast<std::chrono::microseconds>(kSeekStep);
    const auto at = player->state().position + (forward_ ? step : -step);
    // Stepping back from 4 s gives -6 s, which is raised to 0.
    player->seek(std::max(at, std::chrono::microseconds(0)), {});
  });
}

VideoSpeedButton::VideoSpeedButton(std::shared_ptr<Player> player) : player_(player) {
  styleVideoButton(*this, "video-speed", "power-profile-performance-symbolic");
  if (player) {
    // Just stores the rate: the check mark is worked out from it when a click builds the menu.
    rateWatch_ = player->streams.rate.listen([this](double rate) { rate_ = rate; });
  }
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    set_tooltip_text(texts.playbackSpeed());
  });
  signal_clicked().connect([this] { widgets::showAnchoredMenu(*this, videoSpeedMenu(rate_, widgets::localizationsFor(*this), player_)); });
}

VideoTracksButton::VideoTracksButton(std::shared_ptr<Player> player) : player_(player) {
  styleVideoButton(*this, "video-tracks", "media-view-subtitles-symbolic");
  // Keeps a show_all on the surrounding tree from revealing the button after sync has hidden it.
  set_no_show_all(true);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    set_tooltip_text(texts.videoTracks());
  });
  signal_clicked().connect([this] {
    widgets::showAnchoredMenu(*this, videoTracksMenu(tracks_, widgets::localizationsFor(*this), player_));
  });
  if (player) {
    tracksWatch_ = player->streams.tracks.listen([this](const PlayerTracks& tracks) { sync(tracks); });
    // The listener brings later changes; this call takes over the tracks the player already knows.
    sync(player->state().tracks);
  } else {
    // Empty tracks hide the button when there is no player.
    sync(PlayerTracks{});
  }
}

void VideoTracksButton::sync(const PlayerTracks& tracks) {
  // Kept for the click handler, which builds its menu from this copy.
  tracks_ = tracks;
  set_visible(videoTracksButtonShown(tracks));
}

namespace {

// The icon in the accent colour while the mode is on, else white.
void tintVideoButton(Gtk::Button& button, bool on) {
  const theme::Argb colour = on ? theme::tokensFor(button).accent : 0xFFFFFFFFu;
  // The colour is set on the image, where an override wins over style sheets. A button without an
  // image is left alone.
  if (Gtk::Widget* image = button.get_image()) {
    image->override_color(Gdk::RGBA(theme::cssColor(colour)));
  }
}

}  // namespace

VideoShuffleButton::VideoShuffleButton(state::ProviderContainer& container)
    : tasks_(std::make_unique<async::TaskScope>()) {
  styleVideoButton(*this, "video-shuffle", "media-playlist-shuffle-symbolic");
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    set_tooltip_text(texts.shufflePlay());
  });
  // The tint follows the controller's state, so a change of shuffle made elsewhere shows here too
  // and the click handler need not touch the colour.
  widgets::bindWatch(*this, container, playbackControllerProvider,
                     [this](const PlaybackState& state) { tintVideoButton(*this, state.shuffle()); });
  // The click handler keeps this pointer, so the container must outlive the button.
  auto* c = &container;
  signal_clicked().connect([this, c] { async::spawn(*tasks_, c->controller(playbackControllerProvider).toggleShuffle()); });
}

// The body runs before the members and base classes are destroyed, so the scope goes while the
// button is still whole.
VideoShuffleButton::~VideoShuffleButton() { tasks_.reset(); }

VideoRepeatButton::VideoRepeatButton(state::ProviderContainer& container)
    : tasks_(std::make_unique<async::TaskScope>()) {
  styleVideoButton(*this, "video-repeat", "media-playlist-repeat-symbolic");
  widgets::bindWatch(*this, container, playbackControllerProvider, [this](const PlaybackState& state) {
    const PlaybackRepeatMode mode = state.repeat();
    // Two icons and the tint tell three modes apart: off is the plain icon in white, all is the
    // same icon in the accent colour, and one is the song icon in the accent colour.
    setButtonIcon(*this, mode == PlaybackRepeatMode::one ? "media-playlist-repeat-song-symbolic"
                                                         : "media-playlist-repeat-symbolic");
    tintVideoButton(*this, mode != PlaybackRepeatMode::off);
    const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
    set_tooltip_text(mode == PlaybackRepeatMode::one   ? texts.repeatTrack()
                     : mode == PlaybackRepeatMode::all ? texts.repeatQueue()
                                                       : texts.repeatOff());
  });
  auto* c = &container;
  signal_clicked().connect([this, c] { async::spawn(*tasks_, c->controller(playbackControllerProvider).cycleRepeat()); });
}

VideoRepeatButton::~VideoRepeatButton() { tasks_.reset(); }

VideoFitButton::VideoFitButton() {
  styleVideoButton(*this, "video-fit", "zoom-fit-best-symbolic");
  set_no_show_all(true);
  // The constructor runs before the button has a parent, so no stage can be found above it yet.
  // This signal comes when the button joins or leaves a window's tree, and the lookup is repeated
  // then.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { sync(); });
  signal_clicked().connect([this] {
    if (VideoStage* stage = VideoStage::of(*this)) stage->toggleFit();
    // Reads the mode back from the stage after the toggle, so the icon and tooltip match it.
    sync();
  });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { sync(); });
  sync();
}

void VideoFitButton::sync() {
  VideoStage* stage = VideoStage::of(*this);
  set_visible(stage != nullptr);
  if (!stage) return;
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  const bool contain = stage->fitMode() == VideoFitMode::contain;
  setButtonIcon(*this, contain ? "zoom-fit-best-symbolic" : "view-restore-symbolic");
  // The tooltip names what a click will do, not the present mode: while the video is contained it
  // offers zooming to fill.
  set_tooltip_text(contain ? texts.videoZoomToFill() : texts.videoFitToScreen());
}

}  // namespace corvanta::playback
