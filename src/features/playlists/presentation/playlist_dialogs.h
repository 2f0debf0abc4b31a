#pragma once

// The dialogs and flows every playlist screen shares: the failure snack bar, the name dialog with
// its kind picker, renaming, deleting or leaving a playlist, and the Saved Messages archive consent.
// A flow stops silently once its context widget is gone; none of them fails.
//
//   spawn(tasks_, renamePlaylistFlow(*this, container_, playlist));

#include <gtkmm/box.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "features/playlists/application/playlist_flow_rules.h"
#include "features/playlists/domain/playlist.h"

namespace Gtk {
class Button;
class Entry;
class RadioButton;
class Switch;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::playlists {

// A plain snack bar with the failure's text, on the context's window.
void showPlaylistError(Gtk::Widget& context, const std::exception_ptr& error);

// Two linked segments, music and video; exactly one is selected.
class PlaylistKindPicker : public Gtk::Box {
 public:
  PlaylistKindPicker(PlaylistKind selected, std::function<void(PlaylistKind)> onChanged);
  PlaylistKind selected() const;
  Gtk::RadioButton& segment(PlaylistKind kind) { return kind == PlaylistKind::video ? *video_ : *audio_; }

 private:
  Gtk::RadioButton* audio_;
  Gtk::RadioButton* video_;
};

// The name dialog's content: a title, the name field (at most 120 characters; Enter saves), the
// kind picker when no kind is given, the Saved Messages switch when an archive default is given,
// and Close and Save. `onDone` gets the answer, or none for Close and for a blank name.
class PlaylistNameDialog : public Gtk::Box {
 public:
  struct Options {
    std::string title{};
    std::string initialName{};
    std::optional<bool> archiveDefault{};  // none: no switch
    std::optional<PlaylistKind> kind{};    // none: the kind picker, on audio
  };
  PlaylistNameDialog(Options options, std::function<void(std::optional<NewPlaylistAnswer>)> onDone);

  void save();
  void close();

  Gtk::Entry& nameField() { return *field_; }
  PlaylistKindPicker* kindPicker() { return picker_; }
  Gtk::Switch* archiveSwitch() { return archive_; }
  Gtk::Button& saveButton() { return *save_; }
  Gtk::Button& closeButton() { return *close_; }

 private:
  void finish(std::optional<NewPlaylistAnswer> answer);

  PlaylistKind kind_;
  Gtk::Entry* field_ = nullptr;
  PlaylistKindPicker* picker_ = nullptr;
  Gtk::Switch* archive_ = nullptr;
  Gtk::Button* save_ = nullptr;
  Gtk::Button* close_ = nullptr;
  std::function<void(std::optional<NewPlaylistAnswer>)> onDone_;
};

struct NewPlaylistPrompt {
  std::optional<std::string> title{};  // none: "New playlist"
  std::string initialName{};
  std::optional<PlaylistKind> kind{};
  std::optional<bool> archiveToSaved{};
};

// Shows the name dialog centred on the context's host; its answer, or none.
async::Task<std::optional<NewPlaylistAnswer>> promptNewPlaylist(Gtk::Widget& context, NewPlaylistPrompt prompt = {});
// The name dialog without kind picker or switch, starting from `currentName`; the new name, or none.
async::Task<std::optional<std::string>> promptPlaylistName(Gtk::Widget& context, std::string currentName,
                                                           std::string title);

// Asks for a new name and renames (also to the same name); a failure shows its snack bar.
async::Task<void> renamePlaylistFlow(Gtk::Widget& context, state::ProviderContainer& container, Playlist playlist);
// Confirms, then deletes the playlist (leaves it, for a partner playlist someone else owns).
async::Task<void> deletePlaylistFlow(Gtk::Widget& context, state::ProviderContainer& container, Playlist playlist);
// Makes sure copies into Saved Messages are allowed, granting the consent without asking; false
// (with the failure's snack bar) when that fails.
async::Task<bool> ensureArchiveConsent(Gtk::Widget& context, state::ProviderContainer& container);

}  // namespace corvanta::playlists
