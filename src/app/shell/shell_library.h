#pragma once

// The shell's library callbacks: the Library tab's selected collection, media kind and playlist
// filter, showing a collection from elsewhere (downloads, playlists, favourites), the collection
// bodies, the library refresh, the favourite toggle every media row uses, personal shelves (the
// shelf-name dialog, the shelf editor, the playlist-shelf picker), and editing or hiding an item.

#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/library/domain/library_state.h"
#include "features/library/domain/media_item.h"
#include "features/playlists/domain/playlist.h"
#include "features/telegram_sources/domain/source_group.h"

namespace Gtk {
class Button;
class Entry;
}  // namespace Gtk

namespace corvanta::shell {

class AppShell;

// The dialog that asks a new shelf's name: one field of at most 80 characters, Close and Save;
// Save is enabled while the trimmed text is not empty and answers with it. Enter does not save.
class ShelfNameDialog : public Gtk::Box {
 public:
  static constexpr int kMaxLength = 80;

  explicit ShelfNameDialog(std::function<void(std::optional<std::string>)> onDone);

  Gtk::Entry& nameField() { return *field_; }
  Gtk::Button& saveButton() { return *save_; }
  Gtk::Button& closeButton() { return *close_; }
  // The trimmed text, or none while it is empty.
  std::optional<std::string> name() const;

 private:
  void finish(std::optional<std::string> answer);

  Gtk::Entry* field_ = nullptr;
  Gtk::Button* save_ = nullptr;
  Gtk::Button* close_ = nullptr;
  std::function<void(std::optional<std::string>)> onDone_;
};

// Shows the playlist picker of a playlist shelf; completes when it closes.
using PlaylistShelfPickerOpener =
    std::function<async::Task<void>(AppShell& shell, std::string userId, std::string shelfKey)>;

class ShellLibrary {
 public:
  explicit ShellLibrary(AppShell& shell);
  ~ShellLibrary();
  ShellLibrary(const ShellLibrary&) = delete;
  ShellLibrary& operator=(const ShellLibrary&) = delete;

  // The Library tab's collection: the stored one, favourites when the stored name names none.
  library::LibraryCollection collection() const;
  bool noCollectionChosen() const;
  library::MediaKind mediaKind() const { return kind_; }
  const std::optional<playlists::PlaylistType>& playlistFilter() const { return filter_; }
  // The overview's own choice: stores it and clears the playlist filter (one rebuild).
  void selectCollection(library::LibraryCollection collection);
  void clearPlaylistFilter();
  // Fired once for every change the Library tab shows.
  sigc::signal<void()>& signalChanged() { return changed_; }

  // Closes the full-screen pages and the content pages and shows the Library tab on the collection,
  // without a "tab_selected" or screen report.
  void showLibraryCollection(library::LibraryCollection collection,
                             std::optional<playlists::PlaylistType> filter = std::nullopt,
                             library::MediaKind kind = library::MediaKind::audio);
  void openDownloads();
  void openPlaylists(std::optional<playlists::PlaylistType> filter);

  // Home's layout (failures ignored), then the library (failures passed on).
  async::Task<void> refreshLibrary();
  // Flips the flag in playback at once; on failure flips it back, shows the library's error text
  // and fails.
  async::Task<void> toggleFavorite(library::MediaItem item);

  async::Task<void> createPersonalShelf();
  async::Task<void> editPersonalShelf(telegram_sources::TelegramSourceGroup group);
  async::Task<void> editPlaylistShelf(std::string shelfKey = "playlist_merge");
  async::Task<std::optional<std::string>> askShelfName();
  async::Task<void> updateSourceGroup(telegram_sources::TelegramSourceGroup group, std::string name,
                                      std::vector<std::int64_t> chatIds);
  async::Task<void> createSourceGroupWithChat(std::string name, std::int64_t chatId);

  // Report their failures in a snack bar only.
  async::Task<void> editMediaDetails(library::MediaItem item);
  async::Task<void> setMediaHidden(library::MediaItem item, bool hidden);

  // The body of a media collection inside the overview (a managed widget).
  Gtk::Widget* collectionBody(library::LibraryCollection collection, Gtk::Widget* trailing);

  // The playlist-shelf picker; unless set, Home's.
  void setPlaylistShelfPicker(PlaylistShelfPickerOpener opener) { picker_ = std::move(opener); }

 private:
  class Flows;
  AppShell& shell_;
  library::MediaKind kind_ = library::MediaKind::audio;
  std::optional<playlists::PlaylistType> filter_;
  PlaylistShelfPickerOpener picker_;
  sigc::signal<void()> changed_;
};

}  // namespace corvanta::shell
