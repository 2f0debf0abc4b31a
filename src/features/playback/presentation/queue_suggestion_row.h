#pragma once

// The suggestion rows under the queue: for the current item, more from its artist and more from its
// chat, each a heading with "play all" over a horizontal strip of tiles. A tile queues its item right
// after the current one; "play all" makes the row the rest of the queue.

#include <gtkmm/box.h>

#include <string>
#include <vector>

#include "features/library/domain/media_item.h"
#include "features/playback/application/queue_suggestions.h"

namespace corvanta::async {
class TaskScope;
}

namespace corvanta::playback {

class SuggestionRow : public Gtk::Box {
 public:
  // `scope` runs the actions and must outlive the row (the list's), so that their snack bars still
  // show after the row was rebuilt.
  SuggestionRow(state::ProviderContainer& container, std::string userId, std::string title, std::string playAllLabel,
                const SuggestionsProvider& provider, async::TaskScope& scope);

  // The items shown: the loaded list, else the previous one while reloading or after an error.
  const std::vector<library::MediaItem>& shown() const { return shown_; }
  void playAll();
  void tap(const library::MediaItem& item);

 private:
  void show(const std::vector<library::MediaItem>& items);

  state::ProviderContainer& container_;
  std::string userId_;
  std::string title_;
  std::string playAllLabel_;
  async::TaskScope& scope_;
  std::vector<library::MediaItem> shown_;
};

// The rows for `current` (artist, then chat) in the language of `texts`; an empty box when it has neither.
Gtk::Box* buildQueueSuggestions(state::ProviderContainer& container, const std::string& userId,
                                const library::MediaItem& current, async::TaskScope& scope,
                                const l10n::AppLocalizations& texts);

}  // namespace corvanta::playback
