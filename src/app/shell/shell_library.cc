/*
 * Carries out the library actions a user starts in the shell and builds the body widget for a
 * library collection. The public action methods hand over to the coroutines in Flows, which open
 * dialogs and sheets, call the library controller and, in several cases, report through a snack
 * bar. The shell can be destroyed while a flow is suspended, so flows that go on to use it take a
 * life token first and test it after waiting. The chosen collection is kept by navigation, the
 * playlist filter and media kind here; the methods that change them emit changed_ last, and
 * collectionBody() reads filter and kind when it makes a view.
 */
#include "app/shell/shell_library.h"

#include <gtkmm.h>

#include "app/shell/app_shell.h"
#include "app/shell/shell_context.h"
#include "app/shell/shell_media_lists.h"
#include "app/shell/shell_navigation.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/small_views.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/widget_life.h"
#include "features/home/application/home_layout_controller.h"
#include "features/home/presentation/playlist_shelf_picker.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/artists_view.h"
#include "features/library/presentation/downloads_overview.h"
#include "features/library/presentation/favorites_view.h"
#include "features/library/presentation/folder_editor_dialog.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/library/presentation/media_details_view.h"
#include "features/playback/application/playback_controller.h"
#include "features/playlists/presentation/playlist_view_parts.h"
#include "features/playlists/presentation/playlists_view.h"
#include "l10n/app_localizations.h"
#include "app/domain/theme/corvanta_theme.h"

namespace corvanta::shell {

namespace ts = telegram_sources;
using library::LibraryCollection;
using library::MediaItem;
using library::MediaKind;

namespace {

// Strips spaces, tabs and line ends at both ends. For two spaces, "Jazz" and another space, first
// is 2 and last is 5, so substr(2, 4) gives "Jazz". A blank text returns early, so last is always
// found when it is used.
std::string trimmedShelfName(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Looks at the token and not at the shell, so it can be asked after the shell has been destroyed.
bool shellGone(const std::weak_ptr<bool>& life) { return life.expired(); }

}  // namespace

// ---- the shelf-name dialog ----

ShelfNameDialog::ShelfNameDialog(std::function<void(std::optional<std::string>)> onDone)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), onDone_(std::move(onDone)) {
  get_style_context()->add_class("app-dialog");
  set_name("shelf-name-dialog");
  set_size_request(340, -1);
  widgets::setAccessibleRole(*this, ATK_ROLE_DIALOG);

  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  body->set_margin_start(24);
  body->set_margin_end(24);
  body->set_margin_top(24);
  auto* title = widgets::wrappedLabel(theme::TextRole::headlineSmall, "shelf-name-title");
  title->set_margin_bottom(16);
  body->pack_start(*title, Gtk::PACK_SHRINK);
  auto* fieldLabel = widgets::noteLabel();
  fieldLabel->set_margin_bottom(4);
  body->pack_start(*fieldLabel, Gtk::PACK_SHRINK);
  field_ = Gtk::make_managed<widgets::AutoDirectionTextField>();
  field_->set_name("shelf-name-field");
  field_->set_max_length(kMaxLength);  // GTK counts characters
  field_->set_activates_default(false);
  body->pack_start(*field_, Gtk::PACK_SHRINK);
  pack_start(*body, Gtk::PACK_SHRINK);

  auto* actions = playlists::playlistDialogActions();
  close_ = Gtk::make_managed<Gtk::Button>();
  close_->set_name("shelf-name-close");
  close_->get_style_context()->add_class("text");
  save_ = Gtk::make_managed<Gtk::Button>();
  save_->set_name("shelf-name-save");
  save_->get_style_context()->add_class("filled");
  // The field starts empty and the changed signal comes with the first edit, so the button has to
  // begin insensitive here.
  save_->set_sensitive(false);
  close_->signal_clicked().connect([this] { finish(std::nullopt); });
  save_->signal_clicked().connect([this] {
    // Asks name() again instead of relying on the button's state, so a blank name cannot be handed
    // on.
    if (auto answer = name()) finish(std::move(answer));
  });
  field_->signal_changed().connect([this] { save_->set_sensitive(name().has_value()); });
  actions->pack_start(*close_, Gtk::PACK_SHRINK);
  actions->pack_start(*save_, Gtk::PACK_SHRINK);
  pack_start(*actions, Gtk::PACK_SHRINK);
  // The labels and buttons get their texts here and nowhere else in the constructor, which lets an
  // open dialog follow a change of language.
  widgets::onLocalizationChanged(*this, [this, title, fieldLabel](const l10n::AppLocalizations& t) {
    title->set_text(t.createSourceGroup());
    widgets::setAccessibleName(*this, t.createSourceGroup());
    fieldLabel->set_text(t.groupName());
    widgets::setAccessibleName(*field_, t.groupName());
    close_->set_label(t.close());
    save_->set_label(t.save());
  });
  show_all();
}

std::optional<std::string> ShelfNameDialog::name() const {
  std::string trimmed = trimmedShelfName(field_->get_text().raw());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

void ShelfNameDialog::finish(std::optional<std::string> answer) {
  // The callback is taken out of the member before it runs. A second click then finds onDone_
  // empty and answers nothing, and the callback can close the dialog without destroying the
  // function that is being executed.
  if (onDone_) std::exchange(onDone_, {})(std::move(answer));
}

// ---- the flows ----

class ShellLibrary::Flows {
 public:
  // Looked up for the current user at each call rather than stored. It goes through the shell, so
  // the shell must be alive.
  static library::LibraryController& controller(ShellLibrary* self) {
    auto& context = self->shell_.context();
    return context.container().controller(library::libraryControllerProvider(context.userId()));
  }

  static void showText(ShellLibrary* self, const std::string& text) {
    widgets::MessengerRef::of(self->shell_).show(text);
  }

  static async::Task<void> toggleFavorite(ShellLibrary* self, MediaItem item) {
    auto life = widgets::lifeOf(self->shell_);
    auto& container = self->shell_.context().container();
    auto& playback = container.controller(playback::playbackControllerProvider);
    const bool before = item.isFavorite();
    // The player shows the new state before the request has finished. For a favorite item it is
    // set to false at once and, should the request fail, back to true from the value kept in
    // before.
    playback.updateFavorite(item.id(), !before);
    const auto messenger = widgets::MessengerRef::of(self->shell_);
    std::exception_ptr failure;
    try {
      co_await controller(self).toggleFavorite(item);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) co_return;
    container.controller(playback::playbackControllerProvider).updateFavorite(item.id(), before);
    if (!shellGone(life)) messenger.show(library::libraryErrorMessage(self->shell_, container, failure));
    // The failure is passed on after the player was put back, so the caller learns of it even when
    // the shell is gone and no message was shown.
    std::rethrow_exception(failure);
  }

  static async::Task<void> refresh(ShellLibrary* self) {
    auto& context = self->shell_.context();
    try {
      co_await context.container().controller(home::homeLayoutControllerProvider).reload();
    } catch (...) {
      // The library refreshes whatever Home's layout did.
    }
    // Stands outside the try: a failure here reaches the caller, unlike one of Home's reload.
    co_await controller(self).refresh();
  }

  static async::Task<std::optional<std::string>> askName(ShellLibrary* self) {
    widgets::OverlayHost* host = widgets::OverlayHost::rootOf(self->shell_);
    if (!host) co_return std::nullopt;
    // The dialog's callback needs the route, which exists only once the dialog has been pushed.
    // Both share this cell, filled right after pushModal(). It holds a weak pointer, so the
    // dialog's callback does not keep its own route alive.
    auto route = std::make_shared<std::weak_ptr<widgets::ModalRoute>>();
    auto* dialog = Gtk::make_managed<ShelfNameDialog>([route](std::optional<std::string> answer) {
      if (auto open = route->lock()) open->close(std::move(answer));
    });
    widgets::ModalOptions centred;
    centred.placement = widgets::ModalPlacement::centered;
    auto opened = host->pushModal(*dialog, centred);
    *route = opened;
    dialog->nameField().grab_focus();
    const std::any result = co_await playlists::modalResult(opened);
    // The pointer form of any_cast gives null instead of throwing when the result holds another
    // type or nothing. That case and the Close button's empty answer both come out as nullopt.
    const auto* answer = std::any_cast<std::optional<std::string>>(&result);
    co_return answer ? *answer : std::nullopt;
  }

  // The kind of a new shelf: "chats", "playlists" or none.
  static async::Task<std::optional<ts::ShelfContent>> askContent(ShellLibrary* self) {
    widgets::AppSheetOptions options;
    options.showDragHandle = true;
    auto route = widgets::showAppSheet(
        self->shell_,
        [](widgets::ModalRoute& sheet) -> Gtk::Widget* {
          auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
          column->set_name("new-shelf-sheet");
          column->set_margin_bottom(16);
          std::weak_ptr<widgets::ModalRoute> weak = sheet.shared_from_this();
          // Adds one row and returns its two labels for the language callback below to fill. The
          // column is captured by reference, which is fine while the sheet is being built; the
          // click handler outlives that and holds just the weak route and the kind.
          auto entry = [&column, weak](const char* name, const char* icon, ts::ShelfContent content) {
            auto* row = Gtk::make_managed<Gtk::Button>();
            row->set_name(name);
            row->get_style_context()->add_class("list-row");
            auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
            auto* image = Gtk::make_managed<Gtk::Image>();
            image->set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
            auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
            auto* title = widgets::wrappedLabel(theme::TextRole::bodyLarge);
            auto* hint = widgets::noteLabel();
            words->pack_start(*title, Gtk::PACK_SHRINK);
            words->pack_start(*hint, Gtk::PACK_SHRINK);
            line->pack_start(*image, Gtk::PACK_SHRINK);
            line->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
            row->add(*line);
            row->signal_clicked().connect([weak, content] {
              if (auto open = weak.lock()) open->close(content);
            });
            column->pack_start(*row, Gtk::PACK_SHRINK);
            return std::pair{title, hint};
          };
          auto chats = entry("new-shelf-chats", "user-available-symbolic", ts::ShelfContent::chats);
          auto lists = entry("new-shelf-playlists", "view-list-symbolic", ts::ShelfContent::playlists);
          widgets::onLocalizationChanged(*column, [chats, lists](const l10n::AppLocalizations& t) {
            chats.first->set_text(t.newChatShelf());
            chats.second->set_text(t.newChatShelfDescription(20));
            lists.first->set_text(t.newPlaylistShelf());
            lists.second->set_text(t.newPlaylistShelfDescription(10));
          });
          column->show_all();
          return column;
        },
        options);
    if (!route) co_return std::nullopt;
    const std::any result = co_await playlists::modalResult(route);
    // A sheet closed without a choice carries no ShelfContent, so the cast yields null and the
    // caller sees nullopt.
    const auto* content = std::any_cast<ts::ShelfContent>(&result);
    co_return content ? std::optional(*content) : std::nullopt;
  }

  // Asks for the kind, then the name, and creates nothing if either is cancelled. The shelf is
  // created without chats and the matching editor opens afterwards to fill it, so leaving that
  // editor keeps the new, empty shelf.
  static async::Task<void> createShelf(ShellLibrary* self) {
    auto life = widgets::lifeOf(self->shell_);
    const auto content = co_await askContent(self);
    if (!content || shellGone(life)) co_return;
    const auto name = co_await askName(self);
    if (!name || shellGone(life)) co_return;
    auto group = co_await controller(self).createSourceGroup({}, *name, *content);
    co_await refresh(self);
    if (shellGone(life)) co_return;
    // The playlist editor takes a string key and not the group: an id of "7" becomes "custom:7".
    if (*content == ts::ShelfContent::playlists)
      co_await self->editPlaylistShelf("custom:" + group.id());
    else
      co_await self->editPersonalShelf(std::move(group));
  }

  static async::Task<void> editShelf(ShellLibrary* self, ts::TelegramSourceGroup group) {
    auto& context = self->shell_.context();
    // The editor needs the sources from the loaded library state. While there is no value the flow
    // ends without opening anything.
    const auto* state = context.container().read(library::libraryControllerProvider(context.userId())).valueOrNull();
    if (!state) co_return;
    auto life = widgets::lifeOf(self->shell_);
    // Joins the dialog's callback to this coroutine: the callback settles the result and the wait
    // below resumes with it. It is shared because the callback and the coroutine both hold it.
    auto result = std::make_shared<async::SharedResult<std::optional<library::FolderEditResult>>>();
    auto route = library::FolderEditorDialog::show(
        self->shell_, group, state->sources(), [self] { return controller(self).listChats(); },
        [result](std::optional<library::FolderEditResult> answer) { result->settle({std::move(answer), nullptr}); });
    if (!route) co_return;
    const auto answer = co_await async::SharedResult<std::optional<library::FolderEditResult>>::wait(result);
    if (!answer || shellGone(life)) co_return;
    co_await self->updateSourceGroup(std::move(group), answer->name, answer->chatIds);
  }

  static async::Task<void> update(ShellLibrary* self, ts::TelegramSourceGroup group, std::string name,
                                  std::vector<std::int64_t> chatIds) {
    // The refresh comes after the change so that Home and the library load the new state. If the
    // change throws, the refresh is skipped and the caller gets the exception.
    co_await controller(self).updateSourceGroup(std::move(chatIds), group.id(), std::move(name));
    co_await refresh(self);
  }

  static async::Task<void> createWithChat(ShellLibrary* self, std::string name, std::int64_t chatId) {
    // The parentheses matter: they make one element with the value chatId, so 42 gives {42}.
    // Braces would make a list of two ids, 1 and 42.
    std::vector<std::int64_t> chats(1, chatId);
    co_await controller(self).createSourceGroup(std::move(chats), std::move(name));
    co_await refresh(self);
  }

  static async::Task<void> editDetails(ShellLibrary* self, MediaItem item) {
    auto life = widgets::lifeOf(self->shell_);
    auto result = std::make_shared<async::SharedResult<std::optional<library::EditedMediaDetails>>>();
    auto route = library::showEditDetailsDialog(self->shell_, item, [result](auto answer) {
      result->settle({std::move(answer), nullptr});
    });
    if (!route) co_return;
    const auto details = co_await async::SharedResult<std::optional<library::EditedMediaDetails>>::wait(result);
    if (!details || shellGone(life)) co_return;
    const auto messenger = widgets::MessengerRef::of(self->shell_);
    const l10n::AppLocalizations& texts = widgets::localizationsFor(self->shell_);
    // Copied as a string before waiting, since the shell may be gone by the time the message is
    // shown.
    const std::string saved = texts.editDetailsSaved();
    auto& container = self->shell_.context().container();
    // An emptied field is passed as no value rather than as an empty string: artist "" and title
    // "Intro" become nullopt and "Intro".
    auto orNone = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional(text); };
    try {
      co_await controller(self).setMediaDetails(item, orNone(details->artist), orNone(details->title));
    } catch (...) {
      // The error text is made with the shell, so it is shown just while the shell lives. The
      // exception stops here; unlike toggleFavorite(), this flow ends normally for its caller.
      if (!shellGone(life)) messenger.show(library::libraryErrorMessage(self->shell_, container, std::current_exception()));
      co_return;
    }
    messenger.show(saved);
  }

  static async::Task<void> setHidden(ShellLibrary* self, MediaItem item, bool hidden) {
    auto life = widgets::lifeOf(self->shell_);
    const auto messenger = widgets::MessengerRef::of(self->shell_);
    const l10n::AppLocalizations& texts = widgets::localizationsFor(self->shell_);
    const std::string done = hidden ? texts.trackHidden() : texts.trackShown();
    auto& container = self->shell_.context().container();
    try {
      co_await controller(self).setMediaHidden(item, hidden);
    } catch (...) {
      if (!shellGone(life)) messenger.show(library::libraryErrorMessage(self->shell_, container, std::current_exception()));
      co_return;
    }
    // Showing a track again needs no undo, and without the shell there is nothing to attach one
    // to, so both cases end with a plain message.
    if (!hidden || shellGone(life)) {
      messenger.show(done);
      co_return;
    }
    widgets::UndoSnackBarOptions options;
    options.messenger = messenger.get();
    options.persist = true;
    AppShell* shell = &self->shell_;
    // The bar can outlive the shell, so the handler tests the token before it touches self or
    // shell. Undo runs this flow again with hidden false, which takes the plain branch above and
    // so offers no further undo. Its outcome is ignored because the flow reports its own failures.
    widgets::showUndoSnackBar(self->shell_, done, [self, shell, life, item] {
      if (shellGone(life)) return;
      async::spawn(shell->context().mounted(), self->setMediaHidden(item, false), [](async::Outcome<void>) {});
    }, options);
  }

  // Until the playlist-shelf picker exists: a sheet naming the shelf.
  // Home's playlist-shelf picker for the shelf; ends when it closes.
  static async::Task<void> playlistShelfPicker(ShellLibrary* self, std::string shelfKey) {
    ShellContext& context = self->shell_.context();
    auto route = home::showPlaylistShelfPicker(self->shell_, context.container(), context.userId(), shelfKey);
    if (route) co_await playlists::modalResult(route);
  }
};

// ---- the library callbacks ----

ShellLibrary::ShellLibrary(AppShell& shell) : shell_(shell) {}
ShellLibrary::~ShellLibrary() = default;

// A stored name that is missing or does not parse counts as favorites. noCollectionChosen() tells
// that fallback from a real choice of favorites.
LibraryCollection ShellLibrary::collection() const {
  return library::parseLibraryCollection(shell_.navigation().libraryCollection())
      .value_or(LibraryCollection::favorites);
}

bool ShellLibrary::noCollectionChosen() const {
  return !library::parseLibraryCollection(shell_.navigation().libraryCollection());
}

void ShellLibrary::selectCollection(LibraryCollection collection) {
  shell_.navigation().setLibraryCollection(std::string(library::libraryCollectionName(collection)));
  // A filter set by openPlaylists() belongs to that visit and would otherwise still narrow the
  // playlists later. The signal comes last so that listeners read the new state.
  filter_.reset();
  changed_.emit();
}

void ShellLibrary::clearPlaylistFilter() {
  filter_.reset();
  changed_.emit();
}

void ShellLibrary::showLibraryCollection(LibraryCollection collection, std::optional<playlists::PlaylistType> filter,
                                         MediaKind kind) {
  // Pages on the root navigator are popped first, then the collection, filter and kind are set,
  // and the tab is switched after that, so it comes up with the new choice already in place.
  if (auto* root = shell_.context().rootNavigator()) root->popToFirst();
  shell_.navigation().setLibraryCollection(std::string(library::libraryCollectionName(collection)));
  filter_ = filter;
  kind_ = kind;
  shell_.navigation().showTabDirectly(static_cast<int>(ShellTab::library));
  changed_.emit();
}

void ShellLibrary::openDownloads() {
  shell_.context().track("downloads_opened");
  showLibraryCollection(LibraryCollection::downloads);
}

void ShellLibrary::openPlaylists(std::optional<playlists::PlaylistType> filter) {
  showLibraryCollection(LibraryCollection::playlists, filter);
}

async::Task<void> ShellLibrary::refreshLibrary() { return Flows::refresh(this); }
// Arguments are taken by value and moved on, so the coroutine owns them while it is suspended and
// does not depend on the caller's copies.
async::Task<void> ShellLibrary::toggleFavorite(MediaItem item) { return Flows::toggleFavorite(this, std::move(item)); }
async::Task<void> ShellLibrary::createPersonalShelf() { return Flows::createShelf(this); }
async::Task<void> ShellLibrary::editPersonalShelf(ts::TelegramSourceGroup group) {
  return Flows::editShelf(this, std::move(group));
}
async::Task<void> ShellLibrary::editPlaylistShelf(std::string shelfKey) {
  // A picker_ that has been set replaces Home's own picker entirely.
  if (picker_) return picker_(shell_, shell_.context().userId(), std::move(shelfKey));
  return Flows::playlistShelfPicker(this, std::move(shelfKey));
}
async::Task<std::optional<std::string>> ShellLibrary::askShelfName() { return Flows::askName(this); }
async::Task<void> ShellLibrary::updateSourceGroup(ts::TelegramSourceGroup group, std::string name,
                                                  std::vector<std::int64_t> chatIds) {
  return Flows::update(this, std::move(group), std::move(name), std::move(chatIds));
}
async::Task<void> ShellLibrary::createSourceGroupWithChat(std::string name, std::int64_t chatId) {
  return Flows::createWithChat(this, std::move(name), chatId);
}
async::Task<void> ShellLibrary::editMediaDetails(MediaItem item) { return Flows::editDetails(this, std::move(item)); }
async::Task<void> ShellLibrary::setMediaHidden(MediaItem item, bool hidden) {
  return Flows::setHidden(this, std::move(item), hidden);
}

// ---- the collection bodies ----

Gtk::Widget* ShellLibrary::collectionBody(LibraryCollection collection, Gtk::Widget* trailing) {
  ShellContext& context = shell_.context();
  state::ProviderContainer& container = context.container();
  const std::string userId = context.userId();
  // The callbacks below run long after this method has returned, so they capture pointers and a
  // copy of the user id by value. Capturing the local variables by reference would leave them
  // dangling.
  state::ProviderContainer* registry = &container;
  AppShell* shell = &shell_;
  auto controller = [registry, userId]() -> library::LibraryController& {
    return registry->controller(library::libraryControllerProvider(userId));
  };
  // Asked for at each use, so a view gets the token current at that moment and not the one from
  // when it was built.
  auto accessToken = [shell] { return shell->mediaLists().currentAccessToken(); };
  auto favorite = [this](MediaItem item) { return toggleFavorite(std::move(item)); };
  auto browseChats = [shell] { shell->navigation().selectDestination(static_cast<int>(ShellTab::chats)); };
  Gtk::Widget* body = nullptr;
  switch (collection) {
    case LibraryCollection::favorites: {
      library::FavoritesViewCallbacks callbacks;
      // The page size is fixed at 100 here, while the view supplies the offset and the query.
      callbacks.loadPage = [controller](MediaKind kind, std::int64_t offset, std::optional<std::string> query) {
        return controller().loadFavorites(kind, 100, offset, std::move(query));
      };
      callbacks.play = [shell](MediaItem item, std::vector<MediaItem> list) -> async::Task<void> {
        // Read when the user plays something, not when the body is built; with no function set,
        // playing does nothing.
        const auto& play = shell->context().play().playQueue;
        if (play) co_await play(std::move(item), std::move(list));
      };
      callbacks.toggleFavorite = favorite;
      callbacks.browseChats = browseChats;
      callbacks.getAccessToken = accessToken;
      callbacks.initialKind = kind_;
      if (trailing) {
        // The overview made it for this body; the view places it when its empty state shows.
        auto life = widgets::lifeOf(*trailing);
        // Can be called more than once: the widget leaves its previous parent before it is handed
        // out again, and null is returned if it has been destroyed meanwhile.
        callbacks.trailing = [trailing, life]() -> Gtk::Widget* {
          if (life.expired()) return nullptr;
          if (auto* parent = trailing->get_parent()) parent->remove(*trailing);
          return trailing;
        };
      }
      body = Gtk::make_managed<library::FavoritesView>(container, userId, std::move(callbacks));
      break;
    }
    case LibraryCollection::artists: {
      library::ArtistsViewCallbacks callbacks;
      callbacks.loadPage = [controller](std::optional<std::string> query, std::int64_t offset) {
        return controller().listArtists(100, offset, std::move(query));
      };
      callbacks.openArtist = [shell](std::string name) {
        // The work is tied to the shell's mounted state and its outcome is dropped, so a failure
        // to open the artist goes no further than here.
        async::spawn(shell->context().mounted(), shell->mediaLists().openArtist(std::move(name), MediaKind::audio),
                     [](async::Outcome<void>) {});
      };
      body = Gtk::make_managed<library::ArtistsView>(container, userId, std::move(callbacks));
      break;
    }
    case LibraryCollection::downloads: {
      library::DownloadsOverviewCallbacks callbacks;
      callbacks.loadDownloads = [registry, userId]() -> async::Task<std::vector<MediaItem>> {
        co_return co_await library::downloadsLoaderOf(*registry, userId)();
      };
      callbacks.play = [shell](MediaItem item, std::vector<MediaItem> list) -> async::Task<void> {
        // Unlike the other bodies, this one starts playback through the queue function for
        // downloaded items.
        const auto& play = shell->context().play().playDownloadedQueue;
        if (play) co_await play(std::move(item), std::move(list));
      };
      callbacks.browseChats = browseChats;
      callbacks.getAccessToken = accessToken;
      body = Gtk::make_managed<library::DownloadsOverview>(container, userId, std::move(callbacks));
      break;
    }
    case LibraryCollection::songs:
    case LibraryCollection::videos:
      body = shell_.mediaLists().libraryCollectionList(collection);
      break;
    case LibraryCollection::playlists: {
      playlists::PlaylistShellCallbacks callbacks{.getAccessToken = accessToken, .onToggleFavorite = favorite,
                                                  .onBrowseChats = browseChats};
      callbacks.onPlay = [shell](MediaItem item, std::vector<MediaItem> list) -> async::Task<void> {
        const auto& play = shell->context().play().playQueue;
        if (play) co_await play(std::move(item), std::move(list));
      };
      // The playlists view is not given this widget, so it is handed over for destruction instead
      // of being left without an owner.
      if (trailing) widgets::destroyOnceUnparented(*trailing);
      // The filter is copied into the view once. When the view clears it, clearPlaylistFilter()
      // resets the member and emits changed_, so listeners hear of it.
      body = Gtk::make_managed<playlists::PlaylistsView>(container, userId, std::move(callbacks), filter_,
                                                         [this] { clearPlaylistFilter(); });
      break;
    }
    case LibraryCollection::chats:
      // The overview shows the chats itself and never asks for their body.
      if (trailing) widgets::destroyOnceUnparented(*trailing);
      // An empty box keeps body non-null for the set_name() call after the switch.
      body = Gtk::make_managed<Gtk::Box>();
      break;
  }
  body->set_name(std::string("collection-body-") + std::string(library::libraryCollectionName(collection)));
  return body;
}

}  // namespace corvanta::shell
