#pragma once

// The full now-playing page: the current item of the active queue over a backdrop of its artwork,
// with a header (close, where it plays from, hand-off, more actions), the stage, a status line, the
// titles, seek and transport controls, tools and caption, and the playing queue beside the stage on
// wide windows or under it on demand. Everything shown comes from the watched playback state; each
// new state (position ticks included) updates the page in place, and the queue list is touched only
// when the queue changed. The header pulls the page down to close it.
//
// The player route builds it with the shell's callbacks:
//
//   PlayerScreenInputs inputs;
//   inputs.userId = context.userId();
//   inputs.onToggleFavorite = [&](library::MediaItem item) { return library.toggleFavorite(item); };
//   inputs.onOpenSource = openSource;          // closes the route, opens the chat
//   inputs.onLoadMore = paging;                // only while the playing queue is paged
//   inputs.withQueue = openedForTheQueue;
//   navigator.push(*Gtk::make_managed<PlayerScreen>(container, std::move(inputs)), "player");
//
// The route owns the keys (Escape, Space, arrows); the page handles none.

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/library/domain/media_item.h"
#include "features/playback/domain/playback_state.h"
#include "features/playback/presentation/caption_panel.h"
#include "features/playback/presentation/queue_list.h"

namespace Gtk {
class Box;
class Button;
class GestureDrag;
class GestureSwipe;
class Label;
class Spinner;
class Stack;
}  // namespace Gtk
namespace corvanta::async {
class TaskScope;
}
namespace corvanta::widgets {
class Navigator;
class Tween;
}  // namespace corvanta::widgets

namespace corvanta::playback {

class ArtworkBackdrop;
class AudioScrubber;
class PlaybackHandoffButton;
class PlayerStage;
class QueueActions;
struct PlaybackCommands;
class ToolsRow;
class TransportRow;
class VideoScrubber;

struct PlayerScreenInputs {
  std::string userId;
  // The shell's favourite toggle; its failures are its own to report.
  std::function<async::Task<void>(library::MediaItem item)> onToggleFavorite;
  // Closes the player and opens the item's source chat.
  std::function<void(const library::MediaItem& item)> onOpenSource;
  // Pages more entries into the playing queue; the number appended (0: none). Absent while the
  // queue is not paged.
  std::function<async::Task<int>()> onLoadMore;
  // Show the queue at once in the single-pane layout.
  bool withQueue = false;
  // Opens the support conversation about a playback problem on the root navigator; absent: the
  // support button does nothing.
  std::function<void(widgets::Navigator& root)> openSupport;
  // The header's more-actions button for the item (a managed widget); absent: the page's own.
  std::function<Gtk::Widget*(const library::MediaItem& item)> moreButton;
  // Closes the route; absent: the navigator holding the page pops it when it can.
  std::function<void()> close;
};

// ---- layout rules ----

// Two panes from 900 wide, or landscape from 600.
bool playerTwoPanes(double width, double height);
// The stage column in two panes: clamp(0.42 × width, 360, 520).
double playerStageColumnWidth(double width);
// The stage column's height in one pane with the queue shown.
double playerQueueStageHeight(bool video, double contentHeight, double textScale);
// Audio in one pane, with the queue shown or text scaled to at least 1.5.
bool playerCondensed(bool twoPanes, bool video, bool queueShown, double textScale);

// The status line under the stage: the failure with retry (and support for an unavailable item),
// else the buffering spinner, else an empty line. Announced as a live region.
class PlaybackStatusLine : public Gtk::Box {
 public:
  PlaybackStatusLine(std::function<void()> retry, std::function<void()> support);
  void update(const PlaybackState& state);
  std::string text() const;
  Gtk::Button* retryButton() const;
  Gtk::Button* supportButton() const;
  bool spinning() const;

 private:
  Gtk::Stack* forms_;
  Gtk::Box* error_;
  Gtk::Label* message_;
  Gtk::Button* retry_;
  Gtk::Button* support_;
  Gtk::Box* loading_;
  Gtk::Spinner* spinner_;
  Gtk::Label* loadingText_;
  Gtk::Box* empty_;
  std::function<void()> onRetry_;
  std::function<void()> onSupport_;
  // The failure shown, told again in the page's language once the line is placed or the language
  // changes: a line filled before it was placed spoke the fallback catalogue.
  std::optional<PlaybackFailure> failure_;
  void showFailure();
};

class PlayerScreen;

// The stage column: the header (grab bar, close, provenance, hand-off, more) over the scrolling
// body of the arrangement it was built for. Built again only for a new item or arrangement.
class PlayerScreenBody : public Gtk::Box {
 public:
  struct Shape {
    bool twoPanes = false;
    bool queueShown = false;
    bool condensed = false;
    bool operator==(const Shape&) const = default;
  };
  PlayerScreenBody(PlayerScreen& screen, state::ProviderContainer& container, const PlayerScreenInputs& inputs,
                   const PlaybackState& state, Shape shape);
  ~PlayerScreenBody() override;
  void update(const PlaybackState& state);
  void setQueueShown(bool shown);
  // The column's width in two panes, whatever its content asks; -1: the content's.
  void setColumnWidth(int width);

  const Shape& shape() const { return shape_; }
  Gtk::Widget& header() { return *header_; }
  Gtk::Widget* closeButton() const { return close_; }
  PlaybackStatusLine& statusLine() { return *status_; }
  PlayerStage* stage() const { return stage_; }
  TransportRow* transport() const { return transport_; }
  ToolsRow* tools() const { return tools_; }
  CaptionPanel* caption() const { return caption_; }
  AudioScrubber* audioScrubber() const { return audioScrubber_; }
  VideoScrubber* videoScrubber() const { return videoScrubber_; }
  PlaybackHandoffButton* handoffButton() const { return handoff_; }
  Gtk::Button* favouriteButton() const { return favourite_; }
  Gtk::Widget* provenance() const { return provenance_; }
  Gtk::Label* title() const { return title_; }
  Gtk::Label* sourceLine() const { return sourceLine_; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;

 private:
  Gtk::Widget* buildHeader(const library::MediaItem& item);
  Gtk::Widget* buildTitles(const library::MediaItem& item, bool full);
  Gtk::Widget* favouriteAndPlaylist(const library::MediaItem& item);
  void fullBody(Gtk::Box& column, const library::MediaItem& item, const PlaybackState& state);
  void compactVideoBody(Gtk::Box& column, const library::MediaItem& item, const PlaybackState& state);
  void condensedBody(Gtk::Box& column, const library::MediaItem& item, const PlaybackState& state);
  Gtk::Widget* seekBlock(const library::MediaItem& item, const PlaybackState& state);
  Gtk::Widget* stageFor(const library::MediaItem& item, bool compact);
  PlaybackStatusLine* makeStatusLine();
  CaptionPanelInputs captionInputs(const library::MediaItem& item, const PlaybackState& state);
  void toolsAndCaption(Gtk::Box& column, const library::MediaItem& item, const PlaybackState& state);
  void refreshTexts(const PlaybackState& state);
  void refreshFavourite(bool favourite);

  PlayerScreen& screen_;
  state::ProviderContainer& container_;
  const PlayerScreenInputs& inputs_;
  Shape shape_;
  library::MediaItem item_;
  std::unique_ptr<async::TaskScope> tasks_;
  Gtk::Widget* header_ = nullptr;
  Gtk::Widget* close_ = nullptr;
  Gtk::Widget* provenance_ = nullptr;
  PlaybackHandoffButton* handoff_ = nullptr;
  PlaybackStatusLine* status_ = nullptr;
  PlayerStage* stage_ = nullptr;
  TransportRow* transport_ = nullptr;
  ToolsRow* tools_ = nullptr;
  CaptionPanel* caption_ = nullptr;
  AudioScrubber* audioScrubber_ = nullptr;
  VideoScrubber* videoScrubber_ = nullptr;
  Gtk::Button* favourite_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* artist_ = nullptr;
  Gtk::Label* sourceLine_ = nullptr;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;
  double dragSeen_ = 0;
  int columnWidth_ = -1;
};

class PlayerScreen : public Gtk::Overlay {
 public:
  static constexpr double kMaxDragOffset = 400;
  static constexpr double kCloseDistance = 140;
  static constexpr double kCloseVelocity = 700;

  PlayerScreen(state::ProviderContainer& container, PlayerScreenInputs inputs);
  ~PlayerScreen() override;

  // A published state (what the watch calls).
  void present(const PlaybackState& state);

  // The header's drag: a vertical delta, then the release with its downward speed in px/s.
  void dragBy(double dy);
  void dragEnd(std::optional<double> velocity);
  // Pops the route when it can (the close button, a drag past the threshold).
  void close();
  // Puts the keyboard on the page's first control, the close button (the route does as it opens).
  void focusFirstControl();
  double dragOffset() const { return offset_; }
  bool animatingBack() const { return animateBack_; }

  bool twoPanes() const { return twoPanes_; }
  bool queueShown() const { return queueShown_; }
  bool condensed() const { return condensed_; }
  void setQueueShown(bool shown);
  const QueuePaging& paging() const { return paging_; }
  void loadMore();
  // The stage column's allocated width, and the queue list while one shows.
  int stageColumnWidth() const;
  PlayerQueueList* queueList() const;
  PlayerScreenBody* body() const { return body_; }
  // The transport's commands and the scope of the stage's, kept by the page rather than by the
  // stage column: the column is built again for the next item while "next" is still running, and
  // its end would cancel the command half done.
  const PlaybackCommands& commands();
  async::TaskScope& commandTasks() { return *tasks_; }
  int pictureInPictureCalls() const { return pipCalls_; }
  bool videoAllowed() const { return videoAllowed_; }
  // How many times the whole arrangement was built.
  int arrangements() const { return arrangements_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void arrange();
  std::vector<Gtk::Widget*> focusParts() const;
  void build();
  void rebuild();
  void followVideoFlag(bool video);
  void applyOffset(double offset);
  bool placeContent(Gtk::Widget* widget, Gdk::Rectangle& allocation);

  state::ProviderContainer& container_;
  PlayerScreenInputs inputs_;
  std::optional<PlaybackState> state_;
  std::string itemId_;
  std::string builtFor_;  // the item the stage column shows
  bool itemVideo_ = false;
  QueuePaging paging_;
  bool queueShown_;
  bool twoPanes_ = false;
  bool condensed_ = false;
  int width_ = 0;
  int height_ = 0;
  double textScale_ = 1.0;
  bool built_ = false;
  bool rebuildQueued_ = false;
  double offset_ = 0;
  bool animateBack_ = false;
  bool videoAllowed_ = false;
  int pipCalls_ = 0;
  int arrangements_ = 0;
  bool firstState_ = true;

  ArtworkBackdrop* backdrop_ = nullptr;
  Gtk::Box* content_ = nullptr;
  PlayerScreenBody* body_ = nullptr;
  PlayerQueueList* queue_ = nullptr;
  std::unique_ptr<QueueActions> actions_;
  std::unique_ptr<widgets::Tween> spring_;
  sigc::connection textScaleChanged_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<async::TaskScope> tasks_;
  std::unique_ptr<PlaybackCommands> commands_;
};

}  // namespace corvanta::playback
