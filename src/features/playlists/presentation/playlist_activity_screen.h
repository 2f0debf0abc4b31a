#pragma once

// The activity feed of one playlist, newest first, one sentence per event: loading skeleton, error
// and empty blocks, then a scrolling list that asks for older pages near its end and reloads on a
// pull (or F5, or the bar's Refresh). Rows of events that were unseen at the load carry a dot.

#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/task_scope.h"
#include "core/widgets/list_model.h"
#include "features/playlists/domain/playlist_results.h"

namespace Gtk {
class Button;
class Stack;
}  // namespace Gtk
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class PullToRefresh;
class VirtualList;
}  // namespace corvanta::widgets

namespace corvanta::playlists {

// The event's sentence: who did what, names and titles isolated for direction, the seed count in
// the language's digits; an event of an unknown type is its actor alone.
std::string playlistEventSentence(const l10n::AppLocalizations& texts, const PlaylistEvent& event);
// The leading icon of an event's row.
std::string playlistEventIcon(PlaylistEventType type);

class PlaylistActivityScreen : public Gtk::Box {
 public:
  PlaylistActivityScreen(state::ProviderContainer& container, std::string playlistId, std::string playlistName);
  ~PlaylistActivityScreen() override;

  // Reloads the first page through the pull-to-refresh, so both share its one-at-a-time rule.
  void refresh();
  // Asks for the next older page; a failure leaves the list as it is.
  void loadMore();

  // "loading", "error", "empty" or "list".
  std::string shownBlock() const;
  widgets::VirtualList& list() { return *list_; }
  widgets::PullToRefresh& pullToRefresh() { return *pull_; }
  Gtk::Button& refreshButton() { return *refreshButton_; }
  Gtk::Stack& body() { return *body_; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void render();

  state::ProviderContainer& container_;
  std::string playlistId_;
  Gtk::Stack* body_ = nullptr;
  widgets::PullToRefresh* pull_ = nullptr;
  widgets::VirtualList* list_ = nullptr;
  Gtk::Button* refreshButton_ = nullptr;
  // What each shown row stands for; the rows read the events themselves from the feed's page, so
  // an older page appended costs its own rows and not a copy of the events already shown.
  struct ShownEvent {
    std::int64_t seq = 0;
    bool unseen = false;
  };
  // The feed's event at a shown index, or null.
  const PlaylistEvent* eventAt(std::size_t index) const;

  std::shared_ptr<widgets::VectorListModel<ShownEvent>> model_;
  async::TaskScope tasks_;
};

}  // namespace corvanta::playlists
