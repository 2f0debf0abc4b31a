#pragma once

// The row of one playlist entry on the detail screen: artwork with the now-playing mark (or the
// unavailable box), the title, the subtitle with its source chat, and the row's own controls: the
// Saved Messages copy mark, the reaction button, the more-actions button and the drag handle. The
// screen decides what it shows (`playlistEntryRowView`) and what its callbacks do.

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/state/provider.h"
#include "features/library/application/media_actions.h"
#include "features/playlists/application/playlist_detail_model.h"
#include "features/playlists/domain/playlist_item.h"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk

namespace corvanta::library {
class MediaMoreButton;
class SelectionCheck;
}  // namespace corvanta::library

namespace corvanta::playlists {

struct PlaylistEntryRowInputs {
  PlaylistItem item;
  PlaylistEntryRowView view;
  std::string userId{};
  bool selected = false;
  bool selectionActive = false;
  std::function<void()> onTap{};             // play, or toggle while a selection is active
  std::function<void()> onLongPress{};       // toggle in the selection
  std::function<void()> onRemove{};
  std::function<void(library::MediaRowMove)> onMove{};
  std::function<void()> onReact{};
  std::function<void()> onRetryArchive{};
  std::function<void()> onToggleFavorite{};
  std::function<void()> onDragStart{};       // the handle was pressed
  // A handle the list keeps across the rows it recycles (its drag gesture stays attached): the row
  // packs it instead of making its own. The caller takes it out again before the row goes.
  Gtk::Button* handle = nullptr;
};

// Gives a handle the list keeps the look (and grab cursor) of a row's own handle.
void stylePlaylistEntryHandle(Gtk::Button& handle);

class PlaylistEntryRow : public Gtk::Box {
 public:
  PlaylistEntryRow(state::ProviderContainer& container, PlaylistEntryRowInputs inputs);

  void tap();
  void longPress();
  // The keyboard's way into the row: its first control takes the focus; false without one shown.
  bool enterControls();
  // Opens the entry's actions, as its more-actions button does; false while the controls are hidden.
  bool openActions();
  // The controls that take the keyboard now, in reading order.
  std::vector<Gtk::Widget*> controls() const;

  // The parts, for tests and galleries.
  Gtk::Label& titleLabel() { return *title_; }
  Gtk::Label& lineLabel() { return *line_; }
  Gtk::Label* sourceLabel() { return source_; }
  Gtk::Box& trailingControls() { return *trailing_; }
  Gtk::Button* archiveRetry() { return archiveRetry_; }
  Gtk::Widget* archiveMark() { return archiveMark_; }
  Gtk::Button* reactionButton() { return reaction_; }
  Gtk::Button* dragHandle() { return handle_; }
  library::MediaMoreButton& moreButton() { return *more_; }
  bool current() const { return current_; }
  const PlaylistEntryRowInputs& inputs() const { return inputs_; }

 private:
  void applyCurrent(bool current);
  bool onKey(GdkEventKey* event);

  PlaylistEntryRowInputs inputs_;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* line_ = nullptr;
  Gtk::Label* source_ = nullptr;
  Gtk::Box* trailing_ = nullptr;
  Gtk::Button* archiveRetry_ = nullptr;
  Gtk::Widget* archiveMark_ = nullptr;
  Gtk::Button* reaction_ = nullptr;
  Gtk::Button* handle_ = nullptr;
  library::MediaMoreButton* more_ = nullptr;
  bool current_ = false;
};

}  // namespace corvanta::playlists
