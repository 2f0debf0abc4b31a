#pragma once

// A list of media with multi-selection: the host owns the selection, publishes it to the rows
// below (MediaSelectionScope) and, while anything is selected, floats the batch bar over the
// bottom of the list with the actions this screen allows. A back navigation with a selection
// clears it instead of leaving.

#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/navigator.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/library/application/media_selection.h"

namespace Gtk {
class Box;
class Button;
class Label;
class Spinner;
}  // namespace Gtk
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class VirtualItemView;
}
namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::library {

// What the batch removal removes on this screen.
enum class MediaRemoval { download, fromPlaylist, fromFavorites };

struct MediaSelectionHostOptions {
  // The media items the list shows now.
  std::function<std::vector<MediaItem>()> items{};
  // The shell's favourite toggle; offers the favourite action.
  std::function<async::Task<void>(MediaItem)> onToggleFavorite{};
  // Given (with the host's user) offers the download action.
  std::function<async::Task<std::string>()> getAccessToken{};
  std::optional<MediaRemoval> removal{};
  // Offers the removal. Its work may outlive the screen (a batch runs to its end when the screen
  // goes), so it must not need the screen after its first step.
  std::function<async::Task<void>(std::vector<MediaItem>)> onRemove{};
  // Makes the removal undoable.
  std::function<void(std::vector<MediaItem>)> onRestore{};
};

class MediaSelectionHost : public Gtk::Overlay, public widgets::PopGuard {
 public:
  MediaSelectionHost(state::ProviderContainer& container, std::string userId, MediaSelectionHostOptions options);
  ~MediaSelectionHost() override;

  // The list it wraps.
  void setChild(Gtk::Widget& child);
  // Over a virtual list or grid: its rows show the selection; a long press (or secondary click,
  // Menu) selects the item, Ctrl+click toggles it. `itemAt` gives the item shown at an index.
  void attachList(widgets::VirtualItemView& view, std::function<std::optional<MediaItem>(std::size_t)> itemAt);

  // Builds again after the list changed: items it no longer shows leave the selection silently.
  void rebuild();

  MediaSelection& selection() { return *selection_; }
  bool busy() const { return busy_; }
  // The batch bar (shown while anything is selected; built on first use).
  Gtk::Widget& batchBar();

  widgets::PopDisposition backAttempt() override;
  void onBlocked() override;

 private:
  struct Bar;
  using Action = std::function<async::Task<void>(MediaSelectionHost*, std::vector<MediaItem>)>;

  void attachGuard();
  void ensureBar();
  void buildBar();
  void updateBar();
  void applyTexts(const l10n::AppLocalizations& texts);
  bool mounted() const;
  bool offline() const;
  // The one guard every batch action runs through.
  void run(Action action);
  void confirmThenRemove();

  static async::Task<void> runGuarded(MediaSelectionHost* self, Action action, std::vector<MediaItem> items);
  static async::Task<void> addToPlaylist(MediaSelectionHost* self, std::vector<MediaItem> items);
  static async::Task<void> addToQueue(MediaSelectionHost* self, std::vector<MediaItem> items);
  static async::Task<void> favorite(MediaSelectionHost* self, std::vector<MediaItem> items);
  static async::Task<void> download(MediaSelectionHost* self, std::vector<MediaItem> items);
  static async::Task<void> removeItems(MediaSelectionHost* self, std::vector<MediaItem> items);

  state::ProviderContainer& container_;
  std::string userId_;
  MediaSelectionHostOptions options_;
  std::shared_ptr<MediaSelection> selection_ = std::make_shared<MediaSelection>();
  int listener_ = 0;
  bool busy_ = false;
  Gtk::Widget* child_ = nullptr;
  widgets::VirtualItemView* list_ = nullptr;
  std::unique_ptr<Bar> bar_;
  async::TaskScope scope_;  // last: running actions are cancelled first
};

}  // namespace corvanta::library
