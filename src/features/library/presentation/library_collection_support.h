#pragma once

// What the library's collection views (favourites, artists, downloads) share: the search field
// with its 250 ms debounce on the clock seam, list margins that follow the window, and the interim
// bindings of their loaders and callbacks to the library, playback and offline services until the
// shell binds its own.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/small_views.h"
#include "core/async/clock.h"
#include "core/async/task.h"
#include "features/library/domain/media_item.h"
#include "features/telegram_sources/domain/telegram_records.h"

namespace Gtk {
class Stack;
}
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class VirtualItemView;
}

namespace corvanta::library {

// The dense search field of a collection: hint "searchInList", a search icon before the text and,
// when `clearButton`, a clear icon after it while the field holds text (tooltip "clearSearch").
// Every change restarts a 250 ms wait; when it ends, the trimmed text goes to `onQuery` unless it
// equals the query applied last. `clear()` empties the field and drops the wait.
class LibrarySearchField : public widgets::AutoDirectionTextField {
 public:
  LibrarySearchField(bool clearButton, std::function<void(std::string)> onQuery);
  // Empties the field without a wait; whether the applied query was not empty (it now is).
  bool clear();
  const std::string& appliedQuery() const { return applied_; }
  bool waiting() const { return static_cast<bool>(debounce_); }

 private:
  void onTextChanged();
  void showClearIcon();

  bool clearButton_;
  std::function<void(std::string)> onQuery_;
  std::string applied_;
  std::unique_ptr<async::Timer> debounce_;
  bool clearing_ = false;
};

// Keeps the view's padding at chatListPadding (start, end) with `top` and, below, `bottom` or the
// list bottom inset, following the window width.
void followListPadding(widgets::VirtualItemView& view, int top, std::optional<int> bottom = std::nullopt);

// Removes `block` (a page of `stack`) when there is one.
void dropStackPage(Gtk::Stack& stack, Gtk::Widget*& block);
// Shows the error block of `error`, with `retry`, as the stack's "error" page in place of the one
// shown before.
void showErrorPage(Gtk::Stack& stack, Gtk::Widget*& block, state::ProviderContainer& container,
                   std::exception_ptr error, std::function<void()> retry);

// ---- interim bindings ----

using MediaPageLoader =
    std::function<async::Task<std::vector<MediaItem>>(MediaKind, std::int64_t, std::optional<std::string>)>;
using ArtistPageLoader =
    std::function<async::Task<std::vector<telegram_sources::ArtistEntry>>(std::optional<std::string>, std::int64_t)>;
using MediaPlayer = std::function<async::Task<void>(MediaItem, std::vector<MediaItem>)>;
using FavoriteToggle = std::function<async::Task<void>(MediaItem)>;
using AccessTokenSource = std::function<async::Task<std::string>()>;

// The library's favourites query, 100 a page.
MediaPageLoader favoritesLoaderOf(state::ProviderContainer& container, const std::string& userId);
// The library's artist listing, 100 a page.
ArtistPageLoader artistsLoaderOf(state::ProviderContainer& container, const std::string& userId);
// The offline store's stored items of the user.
std::function<async::Task<std::vector<MediaItem>>()> downloadsLoaderOf(state::ProviderContainer& container,
                                                                     const std::string& userId);
// Plays the item within the list through the playback controller (offline only, labelled with
// "downloads", when `offlineLabel` is given).
MediaPlayer playerOf(state::ProviderContainer& container, std::optional<std::string> offlineLabel = std::nullopt);
// The library's favourite toggle.
FavoriteToggle favoriteToggleOf(state::ProviderContainer& container, const std::string& userId);
// The session's current access token.
AccessTokenSource accessTokenOf(state::ProviderContainer& container);

}  // namespace corvanta::library
