/*
 * Gives collection views a search field that waits before it reports a query, helpers for list
 * padding and stack pages, and closures that reach the library, playback, offline and token
 * services. Typed text goes from the entry's changed signal through a restarted timer to the
 * callback, and the query applied last is kept so that the same text is not reported twice in a
 * row. Each closure captures the container's address and hands its arguments to a coroutine in the
 * unnamed namespace, which looks up the service when it runs. The container must therefore outlive
 * the closures and the tasks they start.
 */
#include "features/library/presentation/library_collection_support.h"

#include <gtkmm.h>

#include "app/widgets/accessibility.h"
#include "app/widgets/localizations.h"
#include "core/localization/unicode_text.h"
#include "core/state/provider.h"
#include "core/widgets/virtual_item_view.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/playback/application/playback_controller.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {

namespace {
constexpr async::Duration kSearchDebounce{250};
constexpr std::int64_t kCollectionPageSize = 100;
}  // namespace

// ---- LibrarySearchField ----

LibrarySearchField::LibrarySearchField(bool clearButton, std::function<void(std::string)> onQuery)
    : clearButton_(clearButton), onQuery_(std::move(onQuery)) {
  set_name("library-search-field");
  set_margin_top(8);
  // The field sits in the list's column, however wide the window.
  followWindowWidth(*this, [this](int) {
    // The width passed in is not used: chatListPadding reads the window width through the field
    // itself. followWindowWidth also runs this once straight away, so the margins are set before
    // any resize.
    const ListInsets insets = chatListPadding(*this);
    set_margin_start(insets.start);
    set_margin_end(insets.end);
  });
  set_activates_default(false);
  set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
  set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    set_placeholder_text(texts.searchInList());
    widgets::setAccessibleName(*this, texts.searchInList());
    if (clearButton_) set_icon_tooltip_text(texts.clearSearch(), Gtk::ENTRY_ICON_SECONDARY);
  });
  signal_changed().connect([this] { onTextChanged(); });
  signal_icon_release().connect([this](Gtk::EntryIconPosition position, const GdkEventButton*) {
    if (position == Gtk::ENTRY_ICON_SECONDARY) clear();
  });
}

void LibrarySearchField::showClearIcon() {
  if (!clearButton_) return;
  const bool any = get_text_length() > 0;
  set_icon_from_icon_name(any ? "edit-clear-symbolic" : "", Gtk::ENTRY_ICON_SECONDARY);
  if (any) set_icon_tooltip_text(widgets::localizationsFor(*this).clearSearch(), Gtk::ENTRY_ICON_SECONDARY);
}

// Runs on each change of the text, including the one clear() makes. The icon is updated in both
// cases, but clearing_ then keeps clear() from starting a new wait. Assigning a new timer drops
// the one before: three letters typed 100 ms apart give one query, 250 ms after the third.
void LibrarySearchField::onTextChanged() {
  showClearIcon();
  if (clearing_) return;
  debounce_ = async::currentClock().startTimer(kSearchDebounce, [this] {
    // The timer goes with the field: this runs only while the view is shown.
    debounce_.reset();
    std::string trimmed(localization::trimWhiteSpace(std::string(get_text())));
    // With "abc" applied, adding a space trims back to "abc", so no second query goes out.
    if (trimmed == applied_) return;
    // Stored before the callback runs, so that code called from it sees the new text in
    // appliedQuery().
    applied_ = trimmed;
    if (onQuery_) onQuery_(trimmed);
  });
}

// The pending wait goes first, so text typed a moment ago cannot be applied after the field is
// emptied. set_text emits the changed signal at once, which is why clearing_ is raised around it.
// Text that was typed but not yet applied does not count: the result is then false.
bool LibrarySearchField::clear() {
  debounce_.reset();
  clearing_ = true;
  set_text("");
  clearing_ = false;
  const bool had = !applied_.empty();
  applied_.clear();
  return had;
}

void followListPadding(widgets::VirtualItemView& view, int top, std::optional<int> bottom) {
  auto apply = [&view, top, bottom](int) {
    // Measured again on each call, so without a fixed bottom the list bottom inset is also
    // refreshed whenever the window width changes.
    const auto insets = pageListPadding(view, top, bottom);
    view.setPadding(insets.top, insets.start, insets.bottom, insets.end);
  };
  apply(0);
  followWindowWidth(view, apply);
}

// Takes the pointer by reference and nulls it, so a second call does nothing. Blocks such as the
// one showErrorPage makes with plain new are not managed by GTK, so taking them out of the stack
// does not free them and the delete is needed.
void dropStackPage(Gtk::Stack& stack, Gtk::Widget*& block) {
  if (!block) return;
  stack.remove(*block);
  delete block;
  block = nullptr;
}

// The old block is dropped first, which also frees the page name "error" for the new one. The
// exception is used twice: for the message text, and by ChatsErrorState to choose between the
// offline picture and the error icon.
void showErrorPage(Gtk::Stack& stack, Gtk::Widget*& block, state::ProviderContainer& container,
                   std::exception_ptr error, std::function<void()> retry) {
  dropStackPage(stack, block);
  block = new ChatsErrorState(libraryErrorMessage(stack, container, error), std::move(retry), std::nullopt, error);
  // A Gtk::Stack switches only to a child that is itself visible, so this must come before
  // set_visible_child.
  block->show_all();
  stack.add(*block, "error");
  stack.set_visible_child("error");
}

// ---- interim bindings ----

namespace {

// A free function rather than a coroutine lambda: its parameters are copied into the coroutine
// frame, while a lambda's captures would be lost with the closure if that went away during the
// await. The other coroutines here follow the same pattern.
async::Task<std::vector<MediaItem>> loadFavoritesPage(state::ProviderContainer* container, std::string userId,
                                                      MediaKind kind, std::int64_t offset,
                                                      std::optional<std::string> query) {
  co_return co_await container->controller(libraryControllerProvider(userId))
      .loadFavorites(kind, kCollectionPageSize, offset, std::move(query));
}

async::Task<std::vector<telegram_sources::ArtistEntry>> loadArtistsPage(state::ProviderContainer* container,
                                                                        std::string userId,
                                                                        std::optional<std::string> query,
                                                                        std::int64_t offset) {
  // The page size and offset come before the query here, the reverse of the order in which
  // ArtistPageLoader takes query and offset.
  co_return co_await container->controller(libraryControllerProvider(userId))
      .listArtists(kCollectionPageSize, offset, std::move(query));
}

async::Task<std::vector<MediaItem>> loadStoredItems(state::ProviderContainer* container, std::string userId) {
  auto store = container->read(offline_library::offlineLibraryStoreProvider);
  co_return co_await store->read(std::move(userId));
}

async::Task<void> playWithin(state::ProviderContainer* container, std::optional<std::string> offlineLabel,
                             MediaItem item, std::vector<MediaItem> items) {
  // Without a label the default options are used; with one, the offline flag and the source label
  // are set together.
  playback::PlayOptions options;
  if (offlineLabel) {
    options.offlineOnly = true;
    options.sourceLabel = offlineLabel;
  }
  co_await container->controller(playback::playbackControllerProvider)
      .play(std::move(item), std::move(items), std::move(options));
}

async::Task<void> toggleFavoriteOf(state::ProviderContainer* container, std::string userId, MediaItem item) {
  co_await container->controller(libraryControllerProvider(userId)).toggleFavorite(std::move(item));
}

async::Task<std::string> currentAccessToken(state::ProviderContainer* container) {
  auto resolver = container->read(telegram_sources::accessTokenResolverProvider);
  co_return co_await resolver->current();
}

}  // namespace

// The user id is copied into the closure, so the caller's string may go away.
MediaPageLoader favoritesLoaderOf(state::ProviderContainer& container, const std::string& userId) {
  return [c = &container, userId](MediaKind kind, std::int64_t offset, std::optional<std::string> query) {
    return loadFavoritesPage(c, userId, kind, offset, std::move(query));
  };
}

ArtistPageLoader artistsLoaderOf(state::ProviderContainer& container, const std::string& userId) {
  return [c = &container, userId](std::optional<std::string> query, std::int64_t offset) {
    return loadArtistsPage(c, userId, std::move(query), offset);
  };
}

std::function<async::Task<std::vector<MediaItem>>()> downloadsLoaderOf(state::ProviderContainer& container,
                                                                     const std::string& userId) {
  return [c = &container, userId] { return loadStoredItems(c, userId); };
}

MediaPlayer playerOf(state::ProviderContainer& container, std::optional<std::string> offlineLabel) {
  return [c = &container, offlineLabel](MediaItem item, std::vector<MediaItem> items) {
    return playWithin(c, offlineLabel, std::move(item), std::move(items));
  };
}

FavoriteToggle favoriteToggleOf(state::ProviderContainer& container, const std::string& userId) {
  return [c = &container, userId](MediaItem item) { return toggleFavoriteOf(c, userId, std::move(item)); };
}

AccessTokenSource accessTokenOf(state::ProviderContainer& container) {
  return [c = &container] { return currentAccessToken(c); };
}

}  // namespace corvanta::library
