#pragma once

// What the queue screens do with the list's actions, shared by the full player and the desktop
// queue pane: removal and clearing with undo, shuffle, radio and saving as a playlist. Each action
// takes the snack-bar host and the catalogue when it begins and shows its outcome only while the
// owner still exists (the owner keeps this object; destroying it drops unfinished work).

#include <memory>
#include <string>

#include "features/playback/domain/playback_state.h"
#include "features/playback/presentation/queue_list.h"

namespace Gtk {
class Widget;
}

namespace corvanta::playback {

class QueueActions {
 public:
  QueueActions(state::ProviderContainer& container, Gtk::Widget& owner, std::string userId);
  ~QueueActions();
  QueueActions(const QueueActions&) = delete;
  QueueActions& operator=(const QueueActions&) = delete;

  // Removes the entry and offers its undo (back at its former index) when the controller took it.
  void remove(const PlaybackState& shown, const std::string& mediaId);
  // Drops the entries after the current one and offers to append them again.
  void clearUpcoming(const PlaybackState& shown);
  void shuffleUpcoming();
  // Fills the upcoming entries with similar items and reports how many it added.
  void startRadio(const PlaybackState& shown);
  void saveAsPlaylist(const PlaybackState& shown);

  // The list's queue actions for `state`, each given only when it applies.
  PlayerQueueActions forState(const PlaybackState& state);

 private:
  state::ProviderContainer& container_;
  Gtk::Widget& owner_;
  std::string userId_;
  std::unique_ptr<async::TaskScope> tasks_;
};

}  // namespace corvanta::playback
