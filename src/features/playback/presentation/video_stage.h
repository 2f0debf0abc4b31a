#pragma once

// The picture area of the full player for a video: the player's GL area (lent by its video
// controller to the most important place on screen), a buffering spinner, a replay overlay at the
// end, subtitles drawn as a label, the fit mode, full screen, and the desktop's control bar
// (previous, play/pause, next, volume, position, full screen; hidden 3 s after the pointer stops).

#include <gtkmm/overlay.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/timer.h"
#include "features/playback/data/player_stream.h"

namespace Gtk {
class Box;
class Button;
class Label;
class Scale;
class Window;
}  // namespace Gtk

namespace corvanta::playback {

class Player;
class VideoController;

enum class VideoFitMode { contain, cover };

// The places that may show a player's picture, most important last: the picture goes to the most
// important one that is on screen; the others show their stand-in (the artwork), else black.
enum class VideoPlace { miniPlayer = 0, condensedStage = 1, playerStage = 2, fullScreen = 3 };

// What the control bar commands through the playback controller.
struct VideoTransport {
  std::function<void()> previous;
  std::function<void()> toggle;
  std::function<void()> next;
  std::function<void(std::chrono::microseconds)> seek;
};

class VideoStage : public Gtk::Overlay {
 public:
  // `controller` may be null (no picture, black); `player` is the player behind it.
  VideoStage(std::shared_ptr<VideoController> controller, std::shared_ptr<Player> player, VideoTransport transport,
             VideoPlace place = VideoPlace::playerStage, bool controls = true);
  ~VideoStage() override;

  // The nearest stage above (or on) `widget`: the fit scope of the buttons below it.
  static VideoStage* of(Gtk::Widget& widget);

  VideoFitMode fitMode() const { return fitMode_; }
  void toggleFit();
  sigc::signal<void()>& signalFitChanged() { return fitChanged_; }

  // Width ÷ height of the picture, 16 : 9 until known.
  double aspectRatio() const;
  sigc::signal<void()>& signalAspectChanged() { return aspectChanged_; }

  bool showsBuffering() const;
  bool showsReplay() const;
  // The replay overlay's action: seeks the player to 0, then plays.
  void replay();

  // Full screen: the toplevel goes full screen with the video and its bar alone.
  bool fullScreen() const { return static_cast<bool>(fullScreenStage_); }
  void setFullScreen(bool on);
  // Escape while full screen leaves it; true when it was used.
  bool handleEscape();
  // The orientation rule for a toplevel of this size (wider than tall is landscape).
  void toplevelResized(int width, int height);

  // The control bar: shown on pointer motion, hidden 3 s after it stops.
  bool controlsShown() const;
  void pointerMoved();
  void setTimer(widgets::Timer& timer) { timer_ = &timer; }

  // Whether the picture is on this stage now.
  bool holdsPicture() const;
  // What this place shows while another one holds the picture (a managed widget, its children
  // shown, e.g. the item's artwork); replaces an earlier one.
  void setStandIn(Gtk::Widget& standIn);
  bool showsStandIn() const;
  // Whether this stage asks the session not to idle (a video playing here).
  bool inhibitingIdle() const { return inhibitWanted_; }
  // The subtitle shown, empty for none.
  std::string subtitleText() const;

 protected:
  void on_map() override;
  void on_unmap() override;
  bool on_motion_notify_event(GdkEventMotion* event) override;

 private:
  class Lease;
  friend class Lease;
  void buildControls();
  void syncOverlays();
  void syncStandIn();
  void syncControls();
  void syncInhibit();
  void applyFit();
  void leaveFullScreen();

  std::shared_ptr<VideoController> controller_;
  std::shared_ptr<Player> player_;
  VideoTransport transport_;
  VideoPlace place_;
  bool withControls_;
  VideoFitMode fitMode_ = VideoFitMode::contain;
  std::shared_ptr<Lease> lease_;
  gulong destroyHandler_ = 0;
  Gtk::Box* slot_ = nullptr;
  Gtk::Widget* standIn_ = nullptr;
  Gtk::Widget* buffering_ = nullptr;
  Gtk::Widget* replay_ = nullptr;
  Gtk::Label* subtitle_ = nullptr;
  Gtk::Box* controls_ = nullptr;
  Gtk::Button* playPause_ = nullptr;
  Gtk::Button* fullScreenButton_ = nullptr;
  sigc::connection escapeKey_;
  Gtk::Scale* volume_ = nullptr;
  Gtk::Label* positionLabel_ = nullptr;
  widgets::Timer* timer_;
  std::unique_ptr<widgets::Timer::Handle> hideControls_;
  std::vector<Subscription> subscriptions_;
  sigc::signal<void()> fitChanged_;
  sigc::signal<void()> aspectChanged_;
  std::optional<bool> lastLandscape_;
  sigc::connection toplevelSize_;
  // While full screen: the window, its own child (put back on leaving) and the full-screen stage.
  Gtk::Window* fullScreenWindow_ = nullptr;
  GtkWidget* windowChild_ = nullptr;
  std::unique_ptr<VideoStage> fullScreenStage_;
  VideoStage* inlineStage_ = nullptr;  // set on a full-screen stage
  bool inhibitWanted_ = false;
  guint inhibitCookie_ = 0;
  GtkApplication* inhibitApp_ = nullptr;
  bool updatingVolume_ = false;
};

}  // namespace corvanta::playback
