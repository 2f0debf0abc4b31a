/*
 * Builds the Home page and keeps it current from the container's providers. HomeScreen packs empty
 * slots in page order, and setAccount() subscribes to the account's library and to the layout,
 * whose changes run onLibrary() and onLayout(). From there arrange() turns the layout into
 * HomeShelfEntry placeholders, while updatePage() picks the lead card, the invitation and the tip.
 * buildVisible() later has the entries near the viewport make their content, which homeShelfBody()
 * assembles from a shelf plan. The boxes own their children, so raw pointers kept beside them must
 * be dropped when a slot is emptied.
 */
#include "features/home/presentation/home_screen.h"

#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/anchored_menu.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/max_width_bin.h"
#include "app/widgets/navigator.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/pull_to_refresh.h"
#include "app/widgets/small_views.h"
#include "core/async/clock.h"
#include "core/localization/text_direction.h"
#include "core/localization/localized_format.h"
#include "core/network/network_providers.h"
#include "core/widgets/watch_binding.h"
#include "features/engagement/presentation/home_engagement_cards.h"
#include "features/engagement/presentation/product_hub_screen.h"
#include "features/engagement/presentation/released_vote_card.h"
#include "features/home/application/home_layout_controller.h"
#include "features/home/application/home_radar.h"
#include "features/home/application/home_shelves.h"
#include "features/home/application/home_store.h"
#include "features/home/application/playlist_shelf_store.h"
#include "features/account_settings/application/account_settings_controller.h"
#include "features/home/domain/shelf_body_dispatch.h"
#include "features/home/domain/shelf_grammar.h"
#include "features/home/application/recent_plays_store.h"
#include "features/home/presentation/channel_selection_sheet.h"
#include "features/home/presentation/first_run_picker.h"
#include "features/home/presentation/shelf_management_sheet.h"
#include "features/home/presentation/shelf_tile.h"
#include "features/home/presentation/home_page_cards.h"
#include "features/home/presentation/home_screen_texts.h"
#include "features/home/presentation/playlists_shelf.h"
#include "features/home/presentation/shelf_parts.h"
#include "features/home/presentation/shelf_row.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/playlists/application/partner_invites_controller.h"
#include "features/playlists/presentation/incoming_partner_invites_shelf.h"
#include "features/playback/application/playback_controller.h"
#include "features/account_data/presentation/enter_invite_code_card.h"
#include "features/account_data/presentation/privacy_receipt_card.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/timer.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/presentation/playlist_activity_screen.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {
namespace {

// The height a shelf's placeholder keeps until the shelf is built: its gaps, header and row.
int homeEntryPlaceholderHeight() { return 24 + 48 + 12 + mediaShelfHeight(ShelfGrammar::tiles); }

Gtk::Label* homeText(theme::TextRole role, const std::string& name) {
  auto* label = widgets::wrappedLabel(role, name);
  label->set_xalign(0);
  return label;
}

// Shows the provider's value in `shelf` until it goes; a retry invalidates the provider.
template <typename Shelf, typename P>
Shelf* watchedShelf(state::ProviderContainer& container, Shelf* shelf, const P& provider) {
  widgets::bindWatch(*shelf, container, provider, [shelf](const ShelfItems& items) { shelf->setItems(items); });
  return shelf;
}

// Flattens the groups into one string so that onLibrary() can compare two lists with a plain
// inequality. A syncing group "g1" named "Jazz" with content 0, no filters and chats 5 and 7 gives
// "g1", "Jazz" and "0s-5,7," parted by \x1f and closed by \x1e. The order of groups and chats
// counts; filters count as present or absent.
std::string groupSignature(const std::vector<telegram_sources::TelegramSourceGroup>& groups) {
  std::string signature;
  for (const auto& group : groups) {
    signature += group.id() + '\x1f' + group.name() + '\x1f' + std::to_string(static_cast<int>(group.content())) +
                 (group.syncs() ? "s" : "-") + (group.filters() ? "f" : "-");
    for (auto id : group.chatIds()) signature += std::to_string(id) + ",";
    signature += '\x1e';
  }
  return signature;
}

// The shelf sheet of a long press, kept alive by the page it opened from: its choices run to their
// end after the sheet has closed.
void manageShelfWithSheet(Gtk::Widget& page, state::ProviderContainer& container, const std::string& userId,
                          const HomeShelf& shelf, std::function<void()> onCustomize) {
  static const char* const kKey = "corvanta-shelf-management";
  // The page's GObject data holds the one ShelfManagement made for it, so a second long press
  // finds the first one's object instead of making another.
  auto* management = static_cast<ShelfManagement*>(g_object_get_data(G_OBJECT(page.gobj()), kKey));
  if (!management) {
    state::ProviderContainer* registry = &container;
    ShelfManagement::Callbacks callbacks;
    callbacks.openShelfManager = std::move(onCustomize);
    callbacks.groupName = [registry, userId](const std::string& groupId) -> std::optional<std::string> {
      if (const auto* state = registry->read(library::libraryControllerProvider(userId)).valueOrNull()) {
        for (const auto& group : state->sourceGroups())
          if (group.id() == groupId) return group.name();
      }
      // Reached while the library has no value yet, and also when none of its groups carries this
      // id.
      return std::nullopt;
    };
    management = new ShelfManagement(page, container, std::move(callbacks));
    // Hands ownership to the page: GLib runs the deleter when the page's GObject is finalized, so
    // nothing else may delete the object.
    g_object_set_data_full(G_OBJECT(page.gobj()), kKey, management,
                           [](gpointer data) { delete static_cast<ShelfManagement*>(data); });
  }
  management->manageShelf(shelf);
}

Gtk::Widget* channelSelectionFor(widgets::ModalRoute& route, state::ProviderContainer& container,
                                 const std::string& userId) {
  return buildChannelSelectionSheet(route, container, userId);
}

// The first-run chat picker, starting from the discovery chats already chosen.
Gtk::Widget* firstRunPickerFor(state::ProviderContainer& container, const std::string& userId,
                               std::vector<telegram_sources::TelegramChatSummary> chats,
                               std::vector<std::int64_t> discoveryChatIds, std::function<void()> close) {
  // The picker takes the discovery ids before the chats, the reverse of this function's own
  // parameter order.
  return Gtk::make_managed<FirstRunPicker>(container, userId, std::move(discoveryChatIds), std::move(chats),
                                           std::move(close));
}

}  // namespace

namespace {
// Declared ahead because the provider below names it. The definition further down sits in another
// unnamed namespace block, which within one source file is the same namespace.
state::Subscription watchPlaybackCurrentItem(state::ProviderContainer& container,
                                             std::function<void(std::optional<library::MediaItem>)> onChange);
}  // namespace

// The parts the page asks for instead of naming their functions directly. HomeScreen and
// HomeStatusCards read them from the container and test each function before calling it, so an
// empty one leaves that part out instead of failing.
const state::Provider<HomeScreenParts> homeScreenPartsProvider([](state::Ref&) {
  return HomeScreenParts{
      .shelfBody = homeShelfBody,
      .manageShelf = manageShelfWithSheet,
      .channelSelectionSheet = channelSelectionFor,
      .watchCurrentItem = watchPlaybackCurrentItem,
      .firstRunPicker = firstRunPickerFor,
  };
});

namespace {

// Load-more pages of indexed shelves: newest first, no minimum duration.
playback::QueuePageLoader moreIndexedMedia(state::ProviderContainer& container, std::string userId,
                                        library::MediaKind kind, std::optional<std::string> category,
                                        std::optional<std::vector<std::int64_t>> chatIds) {
  // The page loader is kept by the shelf and called long after this function returns, so the
  // filters are captured by value. The container is captured by reference and has to outlive the
  // shelf.
  return [&container, userId, kind, category, chatIds](std::int64_t offset) {
    library::MediaQuery query;
    query.kind = kind;
    query.category = category;
    query.chatIds = chatIds;
    // Pages are 50 long and the caller moves the offset: offset 100 asks for up to 50 items after
    // the first 100. The limit has to agree with the step by which the shelf counts what it
    // already holds.
    query.limit = 50;
    query.offset = offset;
    return container.controller(library::libraryControllerProvider(userId)).searchMedia(std::move(query));
  };
}

// A shelf that hides itself online once its list is known to be empty; offline it keeps its note.
template <typename P>
MediaShelf* selfHidingShelf(state::ProviderContainer& container, MediaShelf* shelf, const P& provider) {
  // Reads both providers afresh instead of taking a value, because either the list or the network
  // may have triggered it and the visibility depends on the two together. The provider is held by
  // address, so it must live as long as the shelf.
  auto apply = [&container, shelf, provider = &provider] {
    const ShelfItems& items = container.read(*provider);
    const bool offline =
        container.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
    shelf->setItems(items);
    shelf->set_visible(!hidesWhenEmpty(items, offline));
  };
  widgets::bindWatch(*shelf, container, provider, [apply](const ShelfItems&) { apply(); });
  widgets::bindToWidget(*shelf, container.listen(network::networkStatusControllerProvider,
                                                 [apply](const network::NetworkStatus&) { apply(); }));
  // Without this, a show_all() on a widget above, such as the one at the end of
  // HomeShelfEntry::build(), would bring a hidden shelf back into view.
  shelf->set_no_show_all(true);
  // Sets the first items and visibility directly, so they do not wait for a change in the list or
  // the network.
  apply();
  return shelf;
}

// The news shelf's subtitle: each source's count and isolated title.
std::optional<std::string> newsSubtitle(const l10n::AppLocalizations& texts, const HomeMediaList* list) {
  if (!list) return std::nullopt;
  std::string out;
  for (const SourceCount& source : newMediaBySource(*list)) {
    if (!out.empty()) out += localization::factsSeparator(texts.localeName());
    // The isolate keeps a title written in the other direction from reordering the count and the
    // separators around it.
    out += texts.homeNewInSource(source.count, localization::bidiIsolate(source.title));
  }
  // A list without sources gives no subtitle at all, so the shelf is not handed an empty
  // description.
  if (out.empty()) return std::nullopt;
  return out;
}

// Runs in the shelf's scope: when Home is gone, the list is not opened.
async::Task<void> openNewsList(state::ProviderContainer* container, std::string userId, library::MediaKind kind,
                               std::function<void(library::MediaKind, std::optional<time::DateTime>)> open) {
  // The mark must be read before markHomeNewSeen(), which stores the present time and invalidates
  // this provider. Read afterwards, it would be the time of this very visit, and the list would
  // have nothing newer to show.
  const time::DateTime mark = co_await state::futureOf(container, &homeNewSeenProvider(userId));
  co_await markHomeNewSeen(*container, userId);
  // The list shows what was new before this visit, measured against the old mark.
  if (open) open(kind, mark);
}

}  // namespace

// Records that the account has seen the news up to now, first in the local store and then in the
// account's settings. The account id is taken by value because a coroutine's by-value parameters
// live in its frame, while a reference could end during the first await.
async::Task<void> markHomeNewSeen(state::ProviderContainer& container, std::string accountId) {
  const auto now = time::DateTime::utc(
      std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now()));
  co_await container.read(homeStoreProvider)->writeSeen(accountId, now);
  // Follows the finished write, so that whatever asks for the mark again does so after the new
  // time is stored.
  container.invalidate(homeNewSeenProvider(accountId));
  // Built apart from the co_await: a temporary inside it is destroyed twice by this compiler.
  account_settings::AccountSettingsPush push;
  push.homeNewSeenAt = time::toIso8601String(now);
  co_await container.controller(account_settings::accountSettingsControllerProvider).push(std::move(push));
}

// Returns a lasting slot and draws a new MediaShelf inside it for each list or network change.
// Redrawing is needed because the subtitle, the count and the leading tile are options given to
// the shelf at construction, not values set on it later.
Gtk::Widget* newFromChannelsShelf(HomeShelfContext& context, library::MediaKind kind, const std::string& title) {
  auto& container = context.container;
  const std::string userId = context.account.userId;
  const auto& callbacks = context.callbacks;
  const auto* provider = &newFromChannelsProvider({userId, kind});
  auto* slot = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  slot->set_name("home-news-shelf");
  // Outlives each drawing of the shelf (marking the news as seen draws it again) but not the slot.
  auto scope = std::make_shared<async::TaskScope>();
  // Copied out of the context, since the draw closure goes on calling them after this function has
  // returned.
  auto openList = callbacks.onOpenNewFromChannels;
  auto openChat = callbacks.onOpenMediaList;
  auto onPlay = callbacks.onPlayShelf;
  const auto& screen = context.screen;
  // The header's count and the drop tile follow the list: the shelf is drawn again for each value.
  auto draw = [&container, slot, provider, userId, kind, title, scope, openList, openChat, onPlay,
               &screen] {
    const ShelfItems& value = container.read(*provider);
    const bool offline = container.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
    // Deleting a managed child also takes it out of its box, so the slot is empty before the new
    // shelf is packed.
    for (Gtk::Widget* child : slot->get_children()) delete child;
    slot->set_visible(!hidesWhenEmpty(value, offline));
    const l10n::AppLocalizations& texts = widgets::localizationsFor(screen);
    const HomeMediaList* list = value.valueOrNull();
    MediaShelfOptions options{.title = title, .userId = userId, .onPlay = onPlay};
    options.description = newsSubtitle(texts, list);
    // Counts the full list, not the shortened one shown below. Without a list yet the count is 0.
    options.newCount = list ? static_cast<std::int64_t>(list->size()) : 0;
    // The see-all handler holds the scope weakly, so the closures bound to the slot alone decide
    // how long it lives. Once they are gone, lock() gives null and no task is started.
    std::weak_ptr<async::TaskScope> weak = scope;
    options.onSeeAll = [&container, userId, kind, openList, weak] {
      if (auto live = weak.lock())
        async::spawn(*live, openNewsList(&container, userId, kind, openList), [](async::Outcome<void>) {});
    };
    // Invalidates channelMediaProvider, which is a different provider from the one drawn here, and
    // looks it up at the click. homeShelfBody() does the same for other shelves whose plan names
    // that source for the retry.
    options.onRetry = [&container, userId, kind] { container.invalidate(channelMediaProvider({userId, kind})); };
    // No list, or a list without such a drop, leaves the shelf without a leading tile. The option
    // is a factory, so the tile is made when the shelf asks for it, and the drop is captured by
    // value to last until then.
    if (auto drop = list ? biggestChannelDrop(*list) : std::nullopt) {
      options.leadingTile = [drop = *drop, openChat, kind] {
        return Gtk::make_managed<ChannelDropTile>(
            ChannelDrop{.chatId = drop.chatId, .newCount = drop.count, .title = drop.title}, [drop, openChat, kind] {
              if (openChat) openChat(localization::bidiIsolate(drop.title), {drop.chatId}, kind);
            });
      };
    }
    ShelfItems shown = value;
    // The row shows at most 12 items. With 30 new ones the header still counts 30, the first 12
    // become tiles and the rest are reached through see-all.
    if (list && list->size() > 12) {
      HomeMediaList cut(list->begin(), list->begin() + 12);
      // The shortened list keeps the state of the original: a failure stays a failure with its 12
      // items, and a reload stays a reload. Wrapping it as plain data would hide both from the
      // shelf.
      shown = value.hasError() ? ShelfItems::error(value.errorOrNull(), cut)
              : value.isLoading() ? ShelfItems::data(cut).reloading()
                                  : ShelfItems::data(cut);
    }
    auto* shelf = Gtk::make_managed<MediaShelf>(container, options, shown);
    slot->pack_start(*shelf, false, false);
    shelf->show_all();
  };
  widgets::bindWatch(*slot, container, *provider, [draw](const ShelfItems&) { draw(); });
  widgets::bindToWidget(*slot, container.listen(network::networkStatusControllerProvider,
                                                [draw](const network::NetworkStatus&) { draw(); }));
  // The slot's visibility belongs to draw(), so a show_all() from the entry around it must not
  // override it.
  slot->set_no_show_all(true);
  draw();
  return slot;
}

// Builds a column with the Saved Messages shelf and, for audio, the capsule shelf under it. Both
// live in one column so that a single visibility decision covers them.
Gtk::Widget* savedShelf(HomeShelfContext& context, library::MediaKind kind, const std::string& title) {
  auto& container = context.container;
  const std::string userId = context.account.userId;
  // The user's own Telegram id also serves as the chat id of Saved Messages, which is why it is
  // passed below wherever a list of chats is expected.
  const std::int64_t saved = context.account.telegramId;
  const auto& callbacks = context.callbacks;
  const l10n::AppLocalizations& texts = widgets::localizationsFor(context.screen);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_name("home-saved-shelf");
  const auto* provider = &savedMessagesMediaProvider({userId, saved, kind});
  auto open = callbacks.onOpenMediaList;
  auto play = callbacks.onPlayFolder;
  MediaShelfOptions options{.title = title, .userId = userId, .onPlay = callbacks.onPlayShelf};
  // See-all and play-all are set just when the page was given a callback, so the shelf is not
  // handed an action that would do nothing.
  if (open) options.onSeeAll = [open, title, saved, kind] { open(title, {saved}, kind); };
  if (play) options.onPlayAll = [play, saved, kind] { play({saved}, kind); };
  options.onRetry = [&container, provider] { container.invalidate(*provider); };
  options.emptyNote = texts.shelfSavedEmpty();
  // No category and a single chat: further pages take whatever is indexed for this kind in Saved
  // Messages.
  options.loadMore = moreIndexedMedia(container, userId, kind, std::nullopt, std::vector<std::int64_t>{saved});
  options.kind = kind;
  auto* shelf = watchedShelf(container, Gtk::make_managed<MediaShelf>(container, options), *provider);
  column->pack_start(*shelf, false, false);
  // Offline, a known empty Saved Messages draws nothing, the capsule included.
  auto hide = [&container, column, provider] {
    // The opposite of selfHidingShelf(): here an empty list hides the column offline, and online
    // it stays to show its note. A list not loaded yet does not count as empty, so the column also
    // stays while it loads.
    const auto* list = container.read(*provider).valueOrNull();
    const bool offline =
        container.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
    column->set_visible(!(offline && list && list->empty()));
  };
  widgets::bindWatch(*column, container, *provider, [hide](const ShelfItems&) { hide(); });
  widgets::bindToWidget(*column, container.listen(network::networkStatusControllerProvider,
                                                  [hide](const network::NetworkStatus&) { hide(); }));
  column->set_no_show_all(true);
  hide();
  // The capsule exists for audio alone; other kinds are complete with the first shelf.
  if (kind != library::MediaKind::audio) return column;

  // The capsule of the day: forgotten Saved Messages audio, drawn only with a non-empty list.
  // Today on the device's calendar, as midnight UTC of that date: the capsule changes once a day.
  const std::time_t nowSeconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(async::currentClock().now()));
  std::tm local{};
  localtime_r(&nowSeconds, &local);
  // std::tm counts years from 1900 and months from 0, so 5 March 2024 arrives as 124, 2 and 5 and
  // leaves as 2024, 3 and 5.
  const auto day = time::DateTime::utcFromFields(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                                 static_cast<unsigned>(local.tm_mday));
  const auto* capsule = &savedTimeCapsuleProvider({userId, saved, day});
  MediaShelfOptions capsuleOptions{.title = texts.savedTimeCapsule(), .userId = userId, .onPlay = callbacks.onPlayShelf};
  const std::string capsuleTitle = texts.savedTimeCapsule();
  if (open)
    capsuleOptions.onSeeAll = [open, capsuleTitle, saved] { open(capsuleTitle, {saved}, library::MediaKind::audio); };
  capsuleOptions.onRetry = [&container, capsule] { container.invalidate(*capsule); };
  capsuleOptions.kind = library::MediaKind::audio;
  auto* capsuleShelf = Gtk::make_managed<MediaShelf>(container, capsuleOptions);
  // Keeps a show_all() above from revealing the capsule before its list is known.
  capsuleShelf->set_no_show_all(true);
  widgets::bindWatch(*capsuleShelf, container, *capsule, [capsuleShelf](const ShelfItems& value) {
    const auto* list = value.valueOrNull();
    capsuleShelf->setItems(value);
    // A capsule still loading, failed without a list, or empty stays hidden, so unlike the shelf
    // above it has no placeholder, note or error to show.
    capsuleShelf->set_visible(list && !list->empty());
    if (capsuleShelf->get_visible()) capsuleShelf->show_all();
  });
  column->pack_start(*capsuleShelf, false, false);
  return column;
}

// Takes the options by value, as homeShelfBody() has begun them with title and load-more, and
// replaces the see-all, the retry and the kind before the shelf is made.
Gtk::Widget* playlistShelf(HomeShelfContext& context, const std::string& shelfKey, MediaShelfOptions options) {
  auto& container = context.container;
  const auto* provider = &playlistShelfMediaProvider({context.account.userId, shelfKey});
  auto open = context.callbacks.onOpenPlaylistShelf;
  options.onSeeAll = [open, shelfKey] {
    if (open) open(shelfKey);
  };
  // Keeps the see-all action on a shelf without media, so the playlist behind it can still be
  // reached.
  options.seeAllWhenEmpty = true;
  options.onRetry = [&container, provider] { container.invalidate(*provider); };
  options.kind.reset();
  return watchedShelf(container, Gtk::make_managed<MediaShelf>(container, options), *provider);
}

// Makes the content of one shelf. shelfBodyPlan() decides from the key and the group which
// provider fills it, where see-all leads and how it pages; the switches below turn those answers
// into options, and the last one makes the widget. Null means the shelf has nothing to draw, and
// HomeShelfEntry then puts an empty box in its place.
Gtk::Widget* homeShelfBody(HomeShelfContext& context, const HomeShelf& shelf) {
  auto& container = context.container;
  const HomeAccount& account = context.account;
  const HomeScreenCallbacks& callbacks = context.callbacks;
  const l10n::AppLocalizations& texts = widgets::localizationsFor(context.screen);
  const library::MediaKind kind = shelf.kind();
  const std::string base(shelf.baseKey());

  // Stays null for a shelf without a group, and for a personal shelf whose group is not in the
  // library at present.
  const telegram_sources::TelegramSourceGroup* group = nullptr;
  if (auto id = shelf.groupId()) {
    if (auto it = context.groups.find(*id); it != context.groups.end()) group = &it->second;
  }
  // The plan learns the group's content, or nullopt when the group is unknown. The cases below
  // that read group without a test count on the plan choosing them only when the group was found.
  const ShelfBodyPlan plan =
      shelfBodyPlan(shelf, group ? std::optional(group->content()) : std::nullopt);
  // Read once: the page builds its shelves again when the library turns empty or fills.
  if (plan.hidesWithEmptyLibrary) {
    const auto* library = container.read(library::libraryControllerProvider(account.userId)).valueOrNull();
    // A library that has not loaded yet is not taken for empty, so the shelf is built and can show
    // its loading state.
    if (library && library->items().empty()) return nullptr;
  }

  MediaShelfOptions options{.title = systemShelfTitle(texts, shelf.key),
                            .description = systemShelfDescription(texts, shelf),
                            .userId = account.userId,
                            .onPlay = callbacks.onPlayShelf};
  options.kind = kind;
  options.seeAllWhenEmpty = plan.seeAllWhenEmpty;
  // Runs before the see-all switch on purpose, because the folder list captures options.title from
  // there. A group's shelf takes its title from the group's name and drops the system description.
  if (group) {
    options.description.reset();
    options.title = group->content() == telegram_sources::ShelfContent::chats
                        ? personalShelfTitle(texts, shelf, group->name())
                        : localization::bidiIsolate(group->name());
  }

  // The cases that merely break leave onSeeAll unset here. Where a callback is tested first, a
  // page without that callback gives the shelf no see-all action.
  switch (plan.seeAll) {
    case ShelfSeeAll::own:
      break;
    case ShelfSeeAll::downloads:
      options.onSeeAll = callbacks.onOpenDownloads;
      break;
    case ShelfSeeAll::recent:
      break;  // the recent list's own options
    case ShelfSeeAll::shelfList:
      if (auto open = callbacks.onOpenShelfList) options.onSeeAll = [open, base, kind] { open(base, kind); };
      break;
    case ShelfSeeAll::favorites:
      if (auto open = callbacks.onOpenFavorites) options.onSeeAll = [open, kind] { open(kind); };
      break;
    case ShelfSeeAll::privatePlaylists:
      break;  // the playlist cards' own callbacks
    case ShelfSeeAll::playlistShelf:
      options.onSeeAll = [open = callbacks.onOpenPlaylistShelf, key = plan.argument] {
        if (open) open(key);
      };
      break;
    case ShelfSeeAll::category:
      if (auto open = callbacks.onOpenCategory) options.onSeeAll = [open, base, kind] { open(base, kind); };
      break;
    // Captures the title as it stands now, after the group's name has replaced it, so the list
    // opens under the title its shelf shows. The chat ids are copied as well.
    case ShelfSeeAll::folderList:
      if (auto open = callbacks.onOpenMediaList)
        options.onSeeAll = [open, title = options.title, chats = group->chatIds(), kind] { open(title, chats, kind); };
      break;
    // Copies the whole group into the handler. The pointer leads into the map that
    // HomeScreen::onLibrary() clears and refills, so it must not be kept until the click.
    case ShelfSeeAll::savedSearch:
      if (auto open = callbacks.onOpenSavedSearch) options.onSeeAll = [open, found = *group] { open(found); };
      break;
  }

  switch (plan.loadMore) {
    case ShelfLoadMore::none:
      break;
    case ShelfLoadMore::playlistShelf:
      // The arguments are bundled by value, since the plan is a local of this function and the
      // loader is called after it has returned.
      options.loadMore = [&container, args = PlaylistShelfArgs{account.userId, plan.argument}](std::int64_t offset) {
        return morePlaylistShelfMedia(&container, args, offset);
      };
      break;
    case ShelfLoadMore::indexedByCategory:
      // The shelf's base key is the category name here, and the empty last argument leaves the
      // chats unrestricted.
      options.loadMore = moreIndexedMedia(container, account.userId, kind, base, {});
      break;
    case ShelfLoadMore::indexedByChats:
      // The reverse of the category case: no category, but just the chats of the group.
      options.loadMore = moreIndexedMedia(container, account.userId, kind, std::nullopt, group->chatIds());
      break;
    case ShelfLoadMore::savedSearch:
      // Only a group with a saved search pages on; its kind is the search's.
      options.kind = library::MediaKind::audio;
      // The query is copied into the loader, which asks for 50 results at a time. A group without
      // filters keeps no loader, so its shelf does not page.
      if (const auto& query = group->filters()) {
        options.loadMore = [&container, userId = account.userId, query = *query](std::int64_t offset) {
          return container.controller(library::libraryControllerProvider(userId)).searchShelf(query, 50, offset);
        };
        // Only the exact kind "video" switches the shelf; whatever else the query says stays
        // audio, as set above.
        if (query->kind() == "video") options.kind = library::MediaKind::video;
      }
      break;
  }

  // The provider a retry fetches again, when it is not the one that fills the shelf.
  if (plan.retry == ShelfSource::channelMedia && plan.provider != ShelfSource::newFromChannels) {
    // Looked up at the click: nothing may watch the member meanwhile, and a family lets go of those.
    options.onRetry = [&container, userId = account.userId, kind] {
      container.invalidate(channelMediaProvider({userId, kind}));
    };
  }
  // Makes the shelf for the simple cases below. It is generic because the providers differ in
  // type, and it fills in the retry before the MediaShelf is made, since the shelf takes its
  // options at construction. A retry chosen earlier is kept; otherwise the provider that fills the
  // shelf is the one invalidated.
  auto media = [&](const auto& provider) -> Gtk::Widget* {
    const auto* retried = &provider;
    if (!options.onRetry) options.onRetry = [&container, retried] { container.invalidate(*retried); };
    if (plan.view == ShelfBodyView::selfHiding)
      return selfHidingShelf(container, Gtk::make_managed<MediaShelf>(container, options), provider);
    return watchedShelf(container, Gtk::make_managed<MediaShelf>(container, options), provider);
  };

  Gtk::Widget* body = nullptr;
  switch (plan.provider) {
    case ShelfSource::none:
      return nullptr;
    // This case and the next pass on just the kind and the title. The functions they call set
    // their own see-all, paging and retry, so what the switches above put into options does not
    // reach these shelves.
    case ShelfSource::savedMessagesMedia:
      return savedShelf(context, kind, options.title);
    case ShelfSource::newFromChannels:
      return newFromChannelsShelf(context, kind, options.title);
    // The list shown is the one for this kind, but the retry invalidates
    // accountRecentPlaysProvider, the account's plays without a kind.
    case ShelfSource::recentPlays: {
      const auto* recentRetry = &accountRecentPlaysProvider(account.userId);
      auto open = callbacks.onOpenRecent;
      auto* recent = Gtk::make_managed<RecentListShelf>(
          container, RecentListShelfOptions{.title = options.title,
                                            .userId = account.userId,
                                            .onPlay = callbacks.onPlayShelf,
                                            .onSeeAll = [open, kind] { if (open) open(kind); },
                                            .onRetry = [&container, recentRetry] { container.invalidate(*recentRetry); }});
      body = watchedShelf(container, recent, recentPlaysProvider({account.userId, kind}));
      break;
    }
    // One widget serves two shelves. The partner flag changes the title, the playlist type that
    // see-all opens and whether the shelf may hide itself; the private shelf stays visible even
    // without cards.
    case ShelfSource::playlists: {
      const bool partner = plan.view == ShelfBodyView::partnerPlaylists;
      if (partner) options.title = texts.homePartnerPlaylistsShelf();
      auto* shelfView = Gtk::make_managed<PlaylistsShelf>(
          container, account.userId, options.title, partner,
          PlaylistsShelf::Callbacks{
              .retry = [&container] { container.invalidate(playlists::playlistsControllerProvider); },
              .openPlaylist = [open = callbacks.onOpenPlaylist](const playlists::Playlist& p) { if (open) open(p); },
              .seeAll =
                  [open = callbacks.onOpenPlaylists, partner] {
                    if (open) open(partner ? playlists::PlaylistType::partner : playlists::PlaylistType::private_);
                  },
              .playPlaylist = [play = callbacks.onPlayPlaylist](const playlists::Playlist& p) { if (play) play(p); }});
      widgets::bindWatch(*shelfView, container, playlists::playlistsControllerProvider,
                         [shelfView, partner](const state::AsyncValue<std::vector<playlists::Playlist>>& value) {
                           shelfView->setPlaylists(value);
                           // The partner shelf goes once the playlists are known to hold none of its cards.
                           const auto* list = value.valueOrNull();
                           if (partner) shelfView->set_visible(!list || !playlistShelfCards(*list, true).empty());
                         });
      body = shelfView;
      break;
    }
    case ShelfSource::playlistShelfMedia:
      return playlistShelf(context, plan.argument, options);
    case ShelfSource::offlineReady: {
      options.emptyNote = texts.homeOfflineReadyEmpty();
      options.kind.reset();
      const auto* provider = &offlineReadyControllerProvider(account.userId);
      // Replaces a retry set earlier, because the downloads come from this controller and no other
      // provider would bring them back.
      options.onRetry = [&container, provider] { container.invalidate(*provider); };
      auto* view = Gtk::make_managed<MediaShelf>(container, options);
      widgets::bindWatch(*view, container, *provider, [view](const state::AsyncValue<OfflineReadyMedia>& value) {
        // The downloads as a list of media, their loading and failure passed on.
        std::optional<HomeMediaList> items;
        if (const auto* ready = value.valueOrNull()) items = ready->items;
        // The failure is tested first, so an error with earlier items shows both. Items without an
        // error are shown as reloading or plain, and with neither items nor error the shelf loads.
        if (value.hasError()) {
          view->setItems(ShelfItems::error(value.errorOrNull(), items));
        } else if (items) {
          view->setItems(value.isLoading() ? ShelfItems::data(*items).reloading() : ShelfItems::data(*items));
        } else {
          view->setItems(ShelfItems::loading());
        }
      });
      return view;
    }
    case ShelfSource::favoriteMedia:
      // Clears just the option; the local kind still selects the provider on the next line. It has
      // to happen before media() hands the options to the new shelf.
      options.kind.reset();
      body = media(favoriteMediaProvider({account.userId, kind}));
      break;
    case ShelfSource::mostPlayedMedia:
      return media(mostPlayedMediaProvider({account.userId, kind}));
    case ShelfSource::rediscover:
      return media(rediscoverProvider({account.userId, kind}));
    case ShelfSource::longPlays:
      return media(longPlaysProvider({account.userId, kind}));
    case ShelfSource::latestCategoryMedia:
      options.kind.reset();
      return media(latestCategoryMediaProvider({account.userId, base, kind}));
    case ShelfSource::latestFolderMedia: {
      // Set before media() is called, like the play-all below, since the shelf copies nothing from
      // this function afterwards.
      options.editorial = true;
      if (auto play = callbacks.onPlayFolder)
        options.onPlayAll = [play, chats = group->chatIds(), kind] { play(chats, kind); };
      return media(latestFolderMediaProvider({account.userId, group->id(), kind}));
    }
    case ShelfSource::savedSearchMedia:
      return media(savedSearchMediaProvider({account.userId, group->id()}));
    case ShelfSource::accountRecentPlays:
    case ShelfSource::channelMedia:
      return nullptr;  // never fill a shelf themselves
  }
  return body;
}

// Behind the pull on the page. The invalidated providers fetch again by themselves, and only the
// library's refresh is awaited, so the task ends, or fails, with the library. The recent plays are
// invalidated as a family, without naming an account.
async::Task<void> refreshHome(state::ProviderContainer& container, std::string userId) {
  container.invalidate(accountRecentPlaysProvider);
  container.invalidate(playlists::playlistsControllerProvider);
  container.invalidate(homeLayoutControllerProvider);
  container.invalidate(playlists::partnerInvitesControllerProvider);
  co_await container.controller(library::libraryControllerProvider(userId)).refresh();
}

// ---- HomeStatusCards ----

HomeStatusCards::HomeStatusCards(state::ProviderContainer& container, std::string userId,
                                 std::function<void()> onShuffleChannels)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), container_(container), userId_(std::move(userId)) {
  // The constructor lays out a button beside a menu button, with the warning line under both.
  // Their texts are left blank here, because update() writes them from the providers and the
  // language.
  set_name("home-radar-summary");
  get_style_context()->add_class("card");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  radio_ = Gtk::make_managed<Gtk::Button>();
  radio_->set_name("home-channel-radio-action");
  radio_->set_relief(Gtk::RELIEF_NONE);
  auto* radioLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->get_style_context()->add_class("fg-accent");
  radioLine->pack_start(*icon, false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  title_ = homeText(theme::TextRole::titleMedium, "home-channel-radio-title");
  subtitle_ = homeText(theme::TextRole::bodySmall, "home-channel-radio-subtitle");
  subtitle_->get_style_context()->add_class("fg-textSecondary");
  texts->pack_start(*title_, false, false);
  texts->pack_start(*subtitle_, false, false);
  radioLine->pack_start(*texts, true, true);
  radio_->add(*radioLine);
  radio_->signal_clicked().connect([onShuffleChannels] {
    if (onShuffleChannels) onShuffleChannels();
  });
  row->pack_start(*radio_, true, true);
  menu_ = Gtk::make_managed<Gtk::Button>();
  menu_->set_name("home-channel-selection-menu");
  menu_->set_relief(Gtk::RELIEF_NONE);
  menu_->set_valign(Gtk::ALIGN_CENTER);
  menu_->set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
  // The menu is made at the click, so its entry carries whatever label update() stored last.
  menu_->signal_clicked().connect([this] {
    widgets::showAnchoredMenu(*menu_, {widgets::AnchoredMenuEntry{.label = menuLabel_,
                                                                  .action = [this] { chooseSelection(); }}});
  });
  row->pack_start(*menu_, false, false);
  pack_start(*row, false, false);
  attention_ = homeText(theme::TextRole::bodySmall, "home-channel-attention");
  attention_->get_style_context()->add_class("fg-danger");
  // The page ends its construction with show_all(), which would otherwise reveal the warning line;
  // update() alone shows it.
  attention_->set_no_show_all(true);
  pack_start(*attention_, false, false);

  // Ignores the value it is given: the card depends on radar, library and network together, so
  // update() reads the three again whichever of them changed.
  auto refresh = [this](const auto&) { update(); };
  widgets::bindToWidget(*this, container_.listen(homeRadarControllerProvider(userId_), refresh));
  widgets::bindToWidget(*this, container_.listen(library::libraryControllerProvider(userId_), refresh));
  widgets::bindToWidget(*this, container_.listen(network::networkStatusControllerProvider, refresh));
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { update(); });
}

// Recomputes the card from scratch on each call. homeStatusCard() turns the inputs into texts, and
// this method just gathers the former and writes the latter, so it can run in whatever order the
// changes arrive.
void HomeStatusCards::update() {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  const auto& library = container_.read(library::libraryControllerProvider(userId_));
  const auto& radar = container_.read(homeRadarControllerProvider(userId_));
  HomeStatusInput input;
  input.library = library.valueOrNull();
  // An error counts only when there is no library to show. A failed reload over a library already
  // held is not passed on, and the card goes on describing that library.
  if (library.hasError() && !library.hasValue()) input.libraryError = library.errorOrNull();
  input.network = container_.read(network::networkStatusControllerProvider);
  // Without a radar value the input keeps its defaults, so the card can be drawn before the radar
  // has answered.
  if (const HomeRadarState* value = radar.valueOrNull()) {
    input.radarState = value->state;
    input.radarUpdatedAt = value->updatedAt;
  }
  const std::string errorText =
      input.libraryError ? library::libraryErrorMessage(*this, container_, input.libraryError) : std::string();
  HomeStatusCard card = homeStatusCard(texts, input, errorText, async::currentClock().now());
  title_->set_text(texts.channelRadio());
  // Named outright: a name read from the label inside is not announced again when the language
  // changes, so a screen reader would keep the old one.
  widgets::setAccessibleName(*radio_, texts.channelRadio());
  subtitle_->set_text(card.subtitle);
  attention_->set_text(card.status);
  attention_->set_visible(card.attention);
  // The lines shown under the card's name, the warning under the card included.
  std::vector<std::string> lines;
  if (!card.subtitle.empty()) lines.push_back(card.subtitle);
  // The status text is written to the label even when it is hidden, so the flag is tested here
  // too: a screen reader must not hear a warning that is not on screen.
  if (card.attention && !card.status.empty()) lines.push_back(card.status);
  // Said only when it changes: the card updates with every network and radar change.
  const std::string description = localization::joinFacts(lines, texts.localeName());
  // ATK gives null when no description was set, which is compared as an empty text. The comparison
  // is with what the accessible object holds, so no copy of the last description has to be kept.
  const char* said = atk_object_get_description(gtk_widget_get_accessible(GTK_WIDGET(radio_->gobj())));
  if (description != (said ? said : "")) widgets::setAccessibleDescription(*radio_, description);
  menuLabel_ = card.menuLabel;
  menu_->set_tooltip_text(texts.moreActions());
  widgets::setAccessibleName(*menu_, texts.moreActions());
}

// Opens the sheet where the user chooses channels. The builder captures the user id and the
// container instead of this card, so it does not depend on the card while the sheet is open.
void HomeStatusCards::chooseSelection() {
  auto build = container_.read(homeScreenPartsProvider).channelSelectionSheet;
  if (!build) return;
  std::string userId = userId_;
  state::ProviderContainer* container = &container_;
  widgets::showAppSheet(
      *this, [build, container, userId](widgets::ModalRoute& route) { return build(route, *container, userId); },
      widgets::AppSheetOptions{.maxHeightShare = 0.85, .enableDrag = false, .isDismissible = false});
}

// ---- PartnerUpdatesCard ----

PartnerUpdatesCard::PartnerUpdatesCard(state::ProviderContainer& container,
                                       std::function<void()> onOpenPartnerPlaylists)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container),
      onOpenPartnerPlaylists_(std::move(onOpenPartnerPlaylists)) {
  set_name("home-partner-updates");
  widgets::bindWatch(*this, container_, playlists::playlistsControllerProvider,
                     [this](const state::AsyncValue<std::vector<playlists::Playlist>>& value) {
                       const auto* list = value.valueOrNull();
                       // Playlists not loaded yet are treated like a list without updates, so the
                       // card stays blank until there is something to tell.
                       show(list ? partnerPlaylistsWithUpdates(*list) : std::vector<playlists::Playlist>{});
                     });
}

// Rebuilds the card for the given playlists. The copy in kept_ is what the summary and activate()
// read later, so the text and the click speak of the same playlists.
void PartnerUpdatesCard::show(const std::vector<playlists::Playlist>& kept) {
  kept_ = kept;
  for (Gtk::Widget* child : get_children()) delete child;
  // The label it pointed to was just deleted with the other children; left as it was, the pointer
  // would dangle whenever kept_ turns empty.
  subtitle_ = nullptr;
  if (kept_.empty()) return;
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name("home-partner-updates-tile");
  button->set_relief(Gtk::RELIEF_NONE);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* people = Gtk::make_managed<Gtk::Image>();
  people->set_from_icon_name("system-users-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  line->pack_start(*people, false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = homeText(theme::TextRole::titleSmall, "home-partner-updates-title");
  // A list row's title, not the button's accent.
  title->get_style_context()->add_class("fg-textPrimary");
  subtitle_ = homeText(theme::TextRole::bodySmall, "home-partner-updates-subtitle");
  subtitle_->get_style_context()->add_class("fg-textSecondary");
  texts->pack_start(*title, false, false);
  texts->pack_start(*subtitle_, false, false);
  line->pack_start(*texts, true, true);
  auto* chevron = Gtk::make_managed<Gtk::Image>();
  chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  line->pack_start(*chevron, false, false);
  button->add(*line);
  button->signal_clicked().connect([this] { activate(); });
  pack_start(*button, false, false);
  // Bound to the button and not to the card, because the next show() deletes the button and the
  // title. A callback living as long as the card would still write to them.
  widgets::onLocalizationChanged(*button, [this, button, title](const l10n::AppLocalizations& texts) {
    title->set_text(texts.homePartnerUpdates());
    widgets::setAccessibleName(*button, texts.homePartnerUpdates());
    if (subtitle_) {
      subtitle_->set_text(partnerUpdatesSummary(texts, kept_));
      widgets::setAccessibleDescription(*button, subtitle_->get_text());
    }
  });
  show_all();
}

// A single updated playlist opens its own activity screen, while two or more open the list of
// partner playlists. With one, a missing navigator leaves the click without effect.
void PartnerUpdatesCard::activate() {
  if (kept_.size() == 1) {
    auto* navigator = widgets::Navigator::of(*this);
    if (!navigator) return;
    const playlists::Playlist& playlist = kept_.front();
    navigator->push(*Gtk::make_managed<playlists::PlaylistActivityScreen>(container_, playlist.id(), playlist.name()),
                    "playlist_activity");
  } else if (kept_.size() > 1 && onOpenPartnerPlaylists_) {
    onOpenPartnerPlaylists_();
  }
}

// ---- HomeShelfEntry ----

HomeShelfEntry::HomeShelfEntry(std::string key, std::function<Gtk::Widget*()> build, std::function<void()> onMenu)
    : key_(std::move(key)), builder_(std::move(build)), onMenu_(std::move(onMenu)) {
  set_name("home-shelf-" + key_);
  // The event box then takes input without a drawn window of its own, so the shelf shows on the
  // page's background.
  set_visible_window(false);
  add(box_);
  auto* placeholder = Gtk::make_managed<Gtk::Box>();
  // The height matters: entries without one would pile up at the same spot, and buildVisible()
  // would find them all in view and build them at once.
  placeholder->set_size_request(-1, homeEntryPlaceholderHeight());
  placeholder_ = placeholder;
  box_.pack_start(*placeholder_, false, false);

  auto longPress = Gtk::GestureLongPress::create(*this);
  // Seen before the shelf's own buttons, which would otherwise keep the press to themselves.
  longPress->set_propagation_phase(Gtk::PHASE_CAPTURE);
  // The handler holds a plain pointer to its own gesture. A RefPtr captured there would make the
  // gesture keep itself alive.
  Gtk::GestureLongPress* held = longPress.get();
  longPress->signal_pressed().connect([this, held](double, double) {
    // A tile or row under the finger has its own long press (its actions): leave the press to it.
    if (const GdkEvent* event = held->get_last_event(held->get_current_sequence())) {
      // Climbs from the widget under the finger up to this entry, which is excluded. One
      // ShelfPressArea on the way is enough to give up the press; reaching the entry means the
      // press belongs to the shelf as a whole.
      for (GtkWidget* w = gtk_get_event_widget(const_cast<GdkEvent*>(event)); w && w != GTK_WIDGET(gobj());
           w = gtk_widget_get_parent(w)) {
        if (dynamic_cast<ShelfPressArea*>(Glib::wrap(w))) {
          held->set_state(Gtk::EVENT_SEQUENCE_DENIED);
          return;
        }
      }
    }
    // Claimed, so the header's see-all button under the finger does not also take the release.
    held->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    if (onMenu_) onMenu_();
  });
  // In GTK 3 the widget does not own its gestures, so without this reference the gesture would end
  // with the constructor and no press would be recognized.
  longPress_ = longPress;
  auto secondary = Gtk::GestureMultiPress::create(*this);
  secondary->set_button(GDK_BUTTON_SECONDARY);
  // A secondary click opens the same menu as the long press, for those with a mouse.
  secondary->signal_pressed().connect([this](int, double, double) {
    if (onMenu_) onMenu_();
  });
  secondary_ = secondary;
  show_all();
}

// Before build() there is no entrance, and the cast of a null pointer gives null, so the answer is
// false.
bool HomeShelfEntry::animates() const {
  auto* entrance = dynamic_cast<const ShelfEntrance*>(entrance_);
  return entrance && entrance->animates();
}

// Puts 8 extra pixels above the entries at 3, 6, 9 and so on, which sets the shelves in groups of
// three; the first entry gets none. The index is also handed to the entrance in build(), so it has
// to be set before that.
void HomeShelfEntry::setIndex(int index) {
  index_ = index;
  set_margin_top(index > 0 && index % 3 == 0 ? 8 : 0);
}

// Swaps the placeholder for the real shelf, once. The flag is set before the builder runs, so a
// call that comes back here meanwhile returns at once instead of building a second shelf.
void HomeShelfEntry::build(bool animate) {
  if (built_) return;
  built_ = true;
  Gtk::Widget* shelf = builder_ ? builder_() : nullptr;
  // A builder that returns nothing still leaves the entry built, with an empty box that takes no
  // room. Otherwise the placeholder would stay and each later check would try again.
  if (!shelf) shelf = Gtk::make_managed<Gtk::Box>();
  shelf_ = shelf;
  entrance_ = Gtk::make_managed<ShelfEntrance>(index_, animate, *shelf);
  delete placeholder_;
  placeholder_ = nullptr;
  box_.pack_start(*entrance_, false, false);
  entrance_->show_all();
}

// The keyboard's way to the shelf menu: the Menu key or Shift+F10. Returning true stops the event
// here; other keys, or an entry without a menu, go on to the base class.
bool HomeShelfEntry::on_key_press_event(GdkEventKey* event) {
  const bool menuKey = event->keyval == GDK_KEY_Menu ||
                       (event->keyval == GDK_KEY_F10 && (event->state & GDK_SHIFT_MASK));
  if (menuKey && onMenu_) {
    onMenu_();
    return true;
  }
  return Gtk::EventBox::on_key_press_event(event);
}

// ---- HomeScreen ----

namespace {

state::Subscription watchPlaybackCurrentItem(state::ProviderContainer& container,
                                             std::function<void(std::optional<library::MediaItem>)> onChange) {
  // Selected by id: a new playback state for the same item changes nothing here.
  auto last = std::make_shared<std::optional<std::string>>();
  auto deliver = [onChange, last](const playback::PlaybackState& state) {
    const auto& current = state.current();
    std::optional<std::string> id = current ? std::optional<std::string>(current->id()) : std::nullopt;
    // States for A, A paused, B and then nothing call onChange three times: for A, for B and for
    // nothing. If nothing plays at the start, both ids are empty and there is no call, so the
    // caller has to begin from "nothing plays".
    if (id == *last) return;
    *last = id;
    onChange(current);
  };
  // Reports the current item before listening, so the caller does not wait for the next playback
  // change to learn of it.
  deliver(container.read(playback::playbackControllerProvider));
  return container.listen(playback::playbackControllerProvider, deliver);
}

// Clears the chosen discovery chats first, if asked, and waits for that, so the sync started next
// no longer goes by them. The failure is propagated so that retryDiscovery() can tell the user.
async::Task<void> retryHomeDiscovery(state::ProviderContainer* container, std::string userId, bool clearDiscovery) {
  auto& library = container->controller(library::libraryControllerProvider(userId));
  if (clearDiscovery) co_await library.setDiscoveryChatIds({});
  co_await library.retrySync(std::nullopt, /*propagateFailure=*/true);
}

void homeSnackBar(Gtk::Widget& context, const std::string& message) {
  auto* host = widgets::OverlayHost::rootOf(context);
  // Without an overlay host above the widget there is nowhere to show the message, and it is
  // dropped.
  if (!host) return;
  widgets::SnackBarContent content;
  content.message = message;
  host->messenger().show(std::move(content), widgets::mainLoopTimer());
}

}  // namespace

HomeScreen::HomeScreen(state::ProviderContainer& container, HomeAccount account, HomeScreenCallbacks callbacks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), account_(std::move(account)),
      callbacks_(std::move(callbacks)) {
  // The constructor lays out the fixed frame of the page. The lead, invitation, tip, shelf and
  // footer boxes are packed empty in their final order, so that filling one later cannot change
  // the order of the page. setAccount() near the end fills them.
  set_name("home-screen");
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Always scrollable, so that a short page still takes a pull.
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  page_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  page_->set_name("home-page");
  page_->set_margin_top(8);

  // Section 1: the header, the lead card, the status cards and the invitations.
  dateLine_ = homeText(theme::TextRole::labelSmall, "home-date");
  dateLine_->get_style_context()->add_class("fg-textMuted");
  page_->pack_start(*dateLine_, false, false);
  auto openDownloads = callbacks_.onOpenDownloads;
  greetingRow_ = Gtk::make_managed<HomeGreetingRow>(account_.firstName, [openDownloads] {
    if (openDownloads) openDownloads();
  });
  greetingRow_->set_margin_top(4);
  page_->pack_start(*greetingRow_, false, false);
  auto* subtitle = homeText(theme::TextRole::bodySmall, "home-subtitle");
  subtitle->get_style_context()->add_class("fg-textSecondary");
  subtitle->set_margin_top(4);
  page_->pack_start(*subtitle, false, false);
  widgets::onLocalizationChanged(*page_, [this, subtitle](const l10n::AppLocalizations& texts) {
    dateLine_->set_text(localization::formatLocalizedEditorialDate(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(async::currentClock().now()),
        texts.localeName()));
    subtitle->set_text(texts.homeSubtitle());
  });
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  divider->set_margin_top(8);
  divider->set_margin_bottom(12);
  page_->pack_start(*divider, false, false);

  leadSlot_.set_name("home-lead");
  page_->pack_start(leadSlot_, false, false);
  auto shuffleChannels = callbacks_.onShuffleChannels;
  status_ = Gtk::make_managed<HomeStatusCards>(container_, account_.userId, [shuffleChannels] {
    if (shuffleChannels) shuffleChannels();
  });
  status_->set_margin_top(12);
  page_->pack_start(*status_, false, false);
  inviteSlot_.set_name("home-invite");
  page_->pack_start(inviteSlot_, false, false);
  auto openPlaylist = callbacks_.onOpenPlaylist;
  auto* invites = Gtk::make_managed<playlists::IncomingPartnerInvitesShelf>(
      container_, [openPlaylist](const playlists::Playlist& playlist) {
        if (openPlaylist) openPlaylist(playlist);
      });
  page_->pack_start(*invites, false, false);
  auto openPlaylists = callbacks_.onOpenPlaylists;
  partner_ = Gtk::make_managed<PartnerUpdatesCard>(container_, [openPlaylists] {
    if (openPlaylists) openPlaylists(playlists::PlaylistType::partner);
  });
  page_->pack_start(*partner_, false, false);

  // Section 2: the Saved Messages tip of an empty library.
  tipSlot_.set_name("home-tip");
  page_->pack_start(tipSlot_, false, false);

  // Section 3: the shelves.
  shelves_.set_name("home-shelves");
  shelves_.set_margin_top(12);
  page_->pack_start(shelves_, false, false);

  // Section 4: the footer of account cards.
  footer_.set_name("home-footer");
  footer_.set_margin_top(12);
  footer_.set_margin_bottom(24);
  page_->pack_start(footer_, false, false);

  // The side padding is laid out with the page, so the first frame has it (margins set after an
  // allocation came a frame late, and the page moved in from the full width).
  auto* padded = Gtk::make_managed<widgets::MaxWidthBin>(
      [](int available) { return available - 2 * static_cast<int>(std::lround(homeContentPadding(available))); });
  padded->add(*page_);
  // Kept because contentPadding() derives the side padding from the width allocated to this bin.
  padded_ = padded;
  scroller_->add(*padded_);
  pull_ = Gtk::make_managed<widgets::PullToRefresh>();
  pull_->setChild(*scroller_);
  pull_->setAction([this]() -> async::Task<void> { return refresh(); });
  pack_start(*pull_, true, true);

  auto adjustment = scroller_->get_vadjustment();
  // Scrolling changes the value, while a new window size or page height changes the adjustment
  // itself. Either can bring unbuilt entries near the view, so both ask for a check.
  adjustment->signal_value_changed().connect([this] { scheduleVisibleCheck(); });
  adjustment->signal_changed().connect([this] { scheduleVisibleCheck(); });

  // One step after the first frame: entries built from then on appear without their entrance. The
  // ones within a viewport of it, which the first frame left out, are built at once.
  firstFrame_ = signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        // One connection serves two steps: first the draw handler, then the idle callback it
        // schedules. Disconnecting here makes the step run for the first draw alone, and reusing
        // the member lets the destructor cut whichever is pending.
        firstFrame_.disconnect();
        firstFrame_ = Glib::signal_idle().connect([this] {
          firstFrameShown_ = true;
          buildVisible();
          return false;
        });
        // False lets the normal drawing go on; true would leave the frame undrawn.
        return false;
      },
      false);

  // The invitation depends on being online. The status cards listen to the network for themselves.
  networkWatch_ = container_.listen(network::networkStatusControllerProvider,
                                    [this](const network::NetworkStatus&) { updatePage(); });
  if (auto watch = container_.read(homeScreenPartsProvider).watchCurrentItem) {
    // With something playing, the watcher calls back at once, so updatePage() runs here before
    // setAccount(). That is why this comes after the slots have been packed.
    currentWatch_ = watch(container_, [this](std::optional<library::MediaItem> item) {
      current_ = std::move(item);
      updatePage();
    });
  }
  // Shelves take their titles when built, which can be before the page is placed under its
  // language (the first build fills the first frame): build them again in a new language.
  widgets::onLocalizationChanged(shelves_, [this](const l10n::AppLocalizations& texts) {
    const std::string locale = texts.localeName();
    if (locale == shelvesLocale_) return;
    // The first language is just recorded. A later, different one drops the entries and arranges
    // them anew, since they cannot be told to change their titles. Other states of the shelf area
    // are left as they are.
    const bool rebuild = !shelvesLocale_.empty();
    shelvesLocale_ = locale;
    if (rebuild && shown_ == ShelvesShown::entries) {
      clearShelves();
      arrange();
    }
  });
  // Passes the account the page already has. It still counts as a change, because shelfContext_ is
  // null until the first call.
  setAccount(account_);
  // The lead card is made before the page is placed under its language: made again in it.
  widgets::onLocalizationChanged(leadSlot_, [this](const l10n::AppLocalizations&) { updatePage(); });
  show_all();
}

// An idle callback is not tied to the widget's life, and both connections can hold one that
// captures this page. Left connected, it would run on a destroyed page.
HomeScreen::~HomeScreen() {
  firstFrame_.disconnect();
  visibleCheck_.disconnect();
}

// For the same user just the greeting can change. Another user resets what was learned about the
// previous one, subscribes anew and builds the shelves and the footer from the start.
void HomeScreen::setAccount(HomeAccount account) {
  // Compared before account_ is overwritten on the next line, as afterwards the two ids would be
  // equal.
  const bool other = account.userId != account_.userId || !shelfContext_;
  account_ = std::move(account);
  if (greetingRow_) greetingRow_->setFirstName(account_.firstName);
  if (!other) return;
  librarySeenEmpty_ = false;
  // Also disowns a read still under way: its callback compares this pointer with its own and drops
  // the answer meant for the previous account.
  pickerShown_.reset();
  // Cleared signatures force the cards to be made again, even if the new account would get the
  // same kind of card.
  leadSignature_.clear();
  inviteSignature_.clear();
  libraryKnown_ = false;
  libraryEmpty_ = false;
  sourceGroups_.clear();
  groupsById_.clear();
  // Made before the shelves are arranged, because the builders given to the entries dereference
  // it.
  shelfContext_ = std::make_unique<HomeShelfContext>(HomeShelfContext{container_, *this, account_, callbacks_, groupsById_});
  clearShelves();
  buildFooter();
  libraryWatch_ = container_.listen(library::libraryControllerProvider(account_.userId),
                                    [this](const state::AsyncValue<library::LibraryState>&) { onLibrary(); });
  layoutWatch_ = container_.listen(homeLayoutControllerProvider,
                                   [this](const state::AsyncValue<HomeLayout>&) { onLayout(); });
  onLibrary();
  // onLibrary() arranges only when something changed, and a library still loading looks the same
  // as the reset state above. This call then puts up the placeholders or the shelves; when
  // onLibrary() did arrange, it finds the entries and reuses them.
  arrange();
}

// The cards take the user id at construction, so they are made again for another account instead
// of being updated.
void HomeScreen::buildFooter() {
  for (Gtk::Widget* child : footer_.get_children()) delete child;
  const engagement::FeedbackSheetHost host{container_, tasks_};
  auto openTarget = callbacks_.onOpenTarget;
  auto openChat = callbacks_.onOpenInboxChat;
  footer_.pack_start(*Gtk::make_managed<engagement::ProductInboxCard>(
                         host,
                         [openTarget](Gtk::Widget& context, const std::string& target, std::optional<std::string> id,
                                      bool root) {
                           if (openTarget) openTarget(context, target, std::move(id), root);
                         },
                         [openChat](std::int64_t chatId, const std::string& title) {
                           if (openChat) openChat(chatId, title);
                         }),
                     false, false);
  footer_.pack_start(*Gtk::make_managed<engagement::ReleasedVoteCard>(container_, account_.userId), false, false);
  footer_.pack_start(*Gtk::make_managed<account_data::PrivacyReceiptCard>(container_, account_.userId), false, false);
  footer_.pack_start(*Gtk::make_managed<account_data::EnterInviteCodeCard>(container_, account_.userId), false, false);
  auto openRecap = callbacks_.onOpenMonthRecap;
  const auto now = async::currentClock().now();
  // The card this pointed to was deleted at the top, so the pointer must be set anew on each
  // build.
  lastMonth_ = Gtk::make_managed<HomeLastMonthCard>(
      container_, account_.userId,
      [openRecap](std::string month) {
        if (openRecap) openRecap(std::move(month));
      },
      time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(now)));
  footer_.pack_start(*lastMonth_, false, false);
  auto* gap = Gtk::make_managed<Gtk::Box>();
  gap->set_size_request(-1, 24);
  footer_.pack_start(*gap, false, false);
  footer_.pack_start(*Gtk::make_managed<engagement::IdeasDoorCard>(host), false, false);
  footer_.show_all();
}

Gtk::Widget* HomeScreen::leadWidget() const {
  // The const overload of get_children() gives const widgets, hence the cast for callers that need
  // the widget itself.
  auto children = const_cast<Gtk::Box&>(leadSlot_).get_children();
  return children.empty() ? nullptr : children.front();
}

HomePickerInvite* HomeScreen::pickerInvite() const {
  auto children = const_cast<Gtk::Box&>(inviteSlot_).get_children();
  return children.empty() ? nullptr : dynamic_cast<HomePickerInvite*>(children.front());
}

Gtk::Widget* HomeScreen::savedMessagesTip() const {
  auto children = const_cast<Gtk::Box&>(tipSlot_).get_children();
  return children.empty() ? nullptr : children.front();
}

// Brings the cards above the shelves in line with the library, the network and the playing item.
// It runs on each of their changes, so its three parts compare the wanted state with the drawn one
// and leave a matching card alone.
void HomeScreen::updatePage() {
  const auto& value = container_.read(library::libraryControllerProvider(account_.userId));
  const library::LibraryState* library = value.valueOrNull();
  // Whatever is not known to be offline counts as online.
  const bool online = container_.read(network::networkStatusControllerProvider) != network::NetworkStatus::offline;
  showLead(library);
  showInvite(library, online);
  const bool tip = library && library->items().empty();
  // The drawn tip is itself the state: the slot changes only when a tip is wanted and missing, or
  // present and no longer wanted. A library not loaded yet wants none.
  if (tip != (savedMessagesTip() != nullptr)) {
    for (Gtk::Widget* child : tipSlot_.get_children()) delete child;
    if (tip) {
      auto* card = Gtk::make_managed<HomeSavedMessagesTip>();
      card->set_margin_top(12);
      tipSlot_.pack_start(*card, false, false);
      card->show_all();
    }
  }
}

// Chooses the lead card and makes it only when its signature changes. The signature gathers what
// the card was built from, so a change that matters to a card has to be added there, or the old
// card stays on screen.
void HomeScreen::showLead(const library::LibraryState* library) {
  const HomeLeadCard kind =
      homeLeadCard({.playing = current_.has_value(), .library = library, .seenEmpty = librarySeenEmpty_});
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  // The card is made again in another language.
  std::string signature = texts.localeName() + '\x1f' + std::to_string(static_cast<int>(kind));
  // The id is enough for the playing item; pauses and seeks leave the card in place.
  if (kind == HomeLeadCard::hero) signature += current_->id();
  if (kind == HomeLeadCard::firstRun) {
    // Reads the library without a test, so homeLeadCard() must give this kind only for a loaded
    // library. A running scan with status 2, three failures, retryable and no dominant error adds
    // "1211-1". Failures count as some or none, so a fourth one does not remake the card.
    const auto& summary = library->syncSummary();
    signature += std::to_string(library->isSyncing()) + std::to_string(static_cast<int>(summary.status())) +
                 std::to_string(summary.failedCount() > 0) + std::to_string(summary.isRetryable()) +
                 std::to_string(summary.dominantError() ? static_cast<int>(*summary.dominantError()) : -1);
  }
  if (kind == HomeLeadCard::summary) {
    // Takes the first item unchecked: this kind must be chosen only for a library that holds
    // something.
    const auto& first = library->items().front();
    signature += first.id() + '\x1f' + first.title() + '\x1f' + first.artist();
  }
  if (signature == leadSignature_) return;
  leadSignature_ = signature;
  leadKind_ = kind;
  for (Gtk::Widget* child : leadSlot_.get_children()) delete child;
  Gtk::Widget* card = nullptr;
  switch (kind) {
    case HomeLeadCard::hero: {
      auto openPlayer = callbacks_.onOpenPlayer;
      card = Gtk::make_managed<HomeHeroCard>(container_, account_.userId, *current_, [openPlayer] {
        if (openPlayer) openPlayer();
      });
      break;
    }
    case HomeLeadCard::skeleton:
      card = Gtk::make_managed<HomeHeroSkeleton>();
      break;
    case HomeLeadCard::firstRun: {
      // Both values are fixed into the card's actions. That holds because the signature contains
      // the sync flag and the status, so a change in either makes a new card with new actions.
      const bool syncing = library->isSyncing();
      const bool failed = library->syncSummary().status() == telegram_sources::SyncStatus::failed;
      HomeFirstRunCard::Actions actions;
      if (syncing) {
        actions.pick = callbacks_.onOpenChats;
      } else {
        // Reads the chats at the click. They are not part of the signature, so a list captured now
        // could be out of date by then.
        actions.pick = [this] {
          const auto* state = container_.read(library::libraryControllerProvider(account_.userId)).valueOrNull();
          openPicker(state ? state->chatSummaries() : std::vector<telegram_sources::TelegramChatSummary>{});
        };
      }
      actions.findChannels = callbacks_.onOpenSearchMusic;
      // Unless the last sync failed, the service is asked to find the music chats by itself.
      actions.retry = [this, failed] { retryDiscovery(!failed); };
      card = Gtk::make_managed<HomeFirstRunCard>(texts, syncing, library->syncSummary(), std::move(actions));
      break;
    }
    case HomeLeadCard::shuffle: {
      auto shuffle = callbacks_.onShuffleLibrary;
      card = Gtk::make_managed<HomeShuffleCard>([shuffle] {
        if (shuffle) shuffle(library::MediaKind::audio);
      });
      break;
    }
    case HomeLeadCard::summary: {
      const auto& first = library->items().front();
      // Title and artist are copied into the card, which is why both belong to the signature
      // above.
      card = Gtk::make_managed<HomeSummaryCard>("home-first-result", "media-playback-start-symbolic", first.title(),
                                                first.artist(), texts.playPlayback(), [this] {
                                                  async::spawn(tasks_, playFirstResult(), [](async::Outcome<void>) {});
                                                });
      break;
    }
  }
  leadSlot_.pack_start(*card, false, false);
  card->show_all();
}

// The signature has three forms: empty for no invitation, "invite" for the full one and "shown"
// for its button alone. pickerShown_ has three stages as well: a null pointer means not asked, an
// empty optional means asked without an answer, and a bool is the stored flag.
void HomeScreen::showInvite(const library::LibraryState* library, bool online) {
  std::string signature;
  if (offersPickerInvite(library, online)) {
    // readPickerShown() sets the pointer before it returns, which the next test relies on.
    if (!pickerShown_) readPickerShown();
    // Until the flag has been read the invitation takes no room.
    if (pickerShown_->has_value()) signature = **pickerShown_ ? "shown" : "invite";
  }
  if (signature == inviteSignature_) return;
  inviteSignature_ = signature;
  for (Gtk::Widget* child : inviteSlot_.get_children()) delete child;
  if (signature.empty()) return;
  auto open = [this] {
    const auto* state = container_.read(library::libraryControllerProvider(account_.userId)).valueOrNull();
    openPicker(state ? state->chatSummaries() : std::vector<telegram_sources::TelegramChatSummary>{});
  };
  auto* invite = Gtk::make_managed<HomePickerInvite>(signature == "shown", open, [this] { dismissPickerInvite(); });
  invite->set_margin_top(12);
  inviteSlot_.pack_start(*invite, false, false);
  invite->show_all();
}

// Reads the stored flag into a shared cell, which also marks the request: setAccount() and
// dismissPickerInvite() replace the pointer, and an answer for an older cell is dropped. After a
// failed read the cell stays empty and the pointer set, so the flag is not asked for again until
// the account changes.
void HomeScreen::readPickerShown() {
  auto pending = std::make_shared<std::optional<bool>>();
  pickerShown_ = pending;
  auto store = container_.read(homeStoreProvider);
  async::spawn(tasks_, store->readPickerShown(account_.userId), [this, pending](async::Outcome<bool> outcome) {
    // Dropped with the account, or failed: no invitation.
    if (pickerShown_ != pending || !outcome.ok()) return;
    *pending = *outcome.value;
    updatePage();
  });
}

// Stores the flag first and changes the card only when that succeeded, so after a failure the full
// invitation stays. The account id is copied to tell, once the write is done, whether the page
// still shows the same account.
void HomeScreen::dismissPickerInvite() {
  const std::string accountId = account_.userId;
  auto store = container_.read(homeStoreProvider);
  async::spawn(tasks_, store->writePickerShown(accountId), [this, accountId](async::Outcome<void> outcome) {
    if (!outcome.ok() || accountId != account_.userId) return;
    // A new cell instead of a write into the old one, so a read still under way finds itself
    // outdated and cannot undo the dismissal.
    pickerShown_ = std::make_shared<std::optional<bool>>(true);
    updatePage();
  });
}

// Pushes the picker onto the navigator. If the part or the navigator is missing, nothing opens.
// Without a layout, or without chosen chats in it, the picker starts with no discovery chats.
void HomeScreen::openPicker(std::vector<telegram_sources::TelegramChatSummary> chats) {
  auto build = container_.read(homeScreenPartsProvider).firstRunPicker;
  auto* navigator = widgets::Navigator::of(*this);
  if (!build || !navigator) return;
  std::vector<std::int64_t> discovery;
  if (const HomeLayout* layout = container_.read(homeLayoutControllerProvider).valueOrNull())
    discovery = layout->discoveryChatIds.value_or(std::vector<std::int64_t>{});
  // The close callback captures the navigator and not the page, so it does not depend on Home
  // while the picker is open.
  Gtk::Widget* picker = build(container_, account_.userId, std::move(chats), std::move(discovery), [navigator] {
    navigator->maybePop();
  });
  if (picker) navigator->push(*picker, "first_run_picker");
}

void HomeScreen::retryDiscovery(bool clearDiscovery) {
  async::spawn(tasks_, retryHomeDiscovery(&container_, account_.userId, clearDiscovery),
               [this](async::Outcome<void> outcome) {
                 // Success needs no word, because the library's own change redraws the page. A
                 // failure is told only while the page is mapped, so no message about Home appears
                 // over another screen.
                 if (outcome.ok() || !get_mapped()) return;
                 homeSnackBar(*this, widgets::localizationsFor(*this).loadMoreFailed());
               });
}

// Plays the library's first item with the others of its kind as the queue. For audio A, video V
// and audio B the queue is A and B, starting with A.
async::Task<void> HomeScreen::playFirstResult() {
  // A second click while the first is still starting playback does nothing.
  if (summaryPlaying_) co_return;
  const auto* library = container_.read(library::libraryControllerProvider(account_.userId)).valueOrNull();
  if (!library || library->items().empty() || !callbacks_.onPlayQueue) co_return;
  // Copied, since the library state can be replaced while the playback call is awaited.
  const library::MediaItem first = library->items().front();
  std::vector<library::MediaItem> queue;
  for (const auto& item : library->items())
    if (item.kind() == first.kind()) queue.push_back(item);
  summaryPlaying_ = true;
  try {
    co_await callbacks_.onPlayQueue(first, std::move(queue), playback::ShelfPlayOptions{});
  } catch (...) {
    summaryPlaying_ = false;
    throw;
  }
  summaryPlaying_ = false;
}

async::Task<void> HomeScreen::refresh() { return refreshHome(container_, account_.userId); }

// Compares the new library state with what the page remembers and arranges the shelves only for a
// difference that concerns them: the library becoming known, turning empty or filling, or its
// groups changing. The cards above are checked on each call.
void HomeScreen::onLibrary() {
  const auto& library = container_.read(library::libraryControllerProvider(account_.userId));
  const library::LibraryState* value = library.valueOrNull();
  const bool known = value != nullptr;
  const bool empty = value && value->items().empty();
  // Stays set until the account changes, so showLead() can tell a library that was once empty from
  // one that arrived full.
  if (empty) librarySeenEmpty_ = true;
  bool changed = known != libraryKnown_ || empty != libraryEmpty_;
  // The old value is saved before it is overwritten. With the first library of an account each
  // group looks new, and without this test a custom group not yet shelved would cause a needless
  // second reading of the layout.
  const bool groupsKnown = libraryKnown_;
  libraryKnown_ = known;
  libraryEmpty_ = empty;
  if (value && groupSignature(value->sourceGroups()) != groupSignature(sourceGroups_)) {
    // Must come before the maps are refilled below, because gainsUnshelvedGroup() compares the new
    // groups with the old ones in groupsById_.
    if (groupsKnown && gainsUnshelvedGroup(value->sourceGroups())) {
      // A group made since the layout was read (a saved search, a new shelf, another device):
      // the service gave it a shelf the layout held here does not have yet.
      container_.invalidate(homeLayoutControllerProvider);
    }
    sourceGroups_ = value->sourceGroups();
    groupsById_.clear();
    for (const auto& group : sourceGroups_) groupsById_.emplace(group.id(), group);
    // The personal shelves follow their groups: build them again.
    std::vector<std::string> personal;
    // The keys are collected first, since erasing from the map inside this loop would invalidate
    // its iterator. The probe carries just a key, which is what isPersonal() is asked about here.
    for (const auto& [key, entry] : entries_) {
      HomeShelf probe;
      probe.key = key;
      if (probe.isPersonal()) personal.push_back(key);
    }
    for (const auto& key : personal) {
      HomeShelfEntry* entry = entries_[key];
      // Deleting the entry also removes it from the shelves box; the erase drops the pointer left
      // in the map. arrange() then makes the entry again with the new group.
      delete entry;
      entries_.erase(key);
    }
    changed = changed || !personal.empty();
  }
  if (changed) arrange();
  updatePage();
}

// Tells whether a custom group has appeared that the layout has no shelf for. A new group "7" is
// looked for as "custom:7" and "custom:7:video", and either one is enough. Without a layout the
// answer is false, as there is nothing out of date to read again.
bool HomeScreen::gainsUnshelvedGroup(const std::vector<telegram_sources::TelegramSourceGroup>& groups) const {
  const HomeLayout* layout = container_.read(homeLayoutControllerProvider).valueOrNull();
  if (!layout) return false;
  for (const auto& group : groups) {
    if (group.source() != telegram_sources::TelegramSourceGroupSource::custom) continue;
    // A group already known is no gain, even when it has no shelf; otherwise each change to the
    // groups would have the layout read again.
    if (groupsById_.count(group.id())) continue;
    const std::string key = "custom:" + group.id();
    const bool shelved = std::any_of(layout->shelves.begin(), layout->shelves.end(), [&](const HomeShelf& shelf) {
      return shelf.key == key || shelf.key == key + ":video";
    });
    if (!shelved) return true;
  }
  return false;
}

void HomeScreen::onLayout() { arrange(); }

// Empties the shelf area, whether it shows entries, placeholders or a failure. The map holds plain
// pointers to children of this box, so it must be cleared together with them.
void HomeScreen::clearShelves() {
  for (Gtk::Widget* child : shelves_.get_children()) delete child;
  entries_.clear();
  shown_ = ShelvesShown::none;
}

// Puts the shelf area into one of four states: blank for an empty library, a failure card, three
// placeholders, or the entries of the layout. It can be called at any time, since placeholders and
// entries already on screen are kept.
void HomeScreen::arrange() {
  if (libraryKnown_ && libraryEmpty_) {
    clearShelves();
    return;
  }
  const auto& layout = container_.read(homeLayoutControllerProvider);
  // A failed reload with a layout still in hand goes on to show that layout.
  if (layout.hasError() && !layout.hasValue()) {
    clearShelves();
    shown_ = ShelvesShown::failure;
    auto* failure = Gtk::make_managed<ShelfLoadFailure>(container_, layout.errorOrNull(), [this] {
      container_.invalidate(homeLayoutControllerProvider);
    });
    shelves_.pack_start(*failure, false, false);
    failure->show_all();
    return;
  }
  if (!layout.hasValue()) {
    // The placeholders already stand, and making them again would interrupt them.
    if (shown_ == ShelvesShown::placeholders) return;
    clearShelves();
    shown_ = ShelvesShown::placeholders;
    for (int i = 0; i < 3; ++i) {
      auto* skeleton = Gtk::make_managed<ShelfSkeleton>();
      shelves_.pack_start(*skeleton, false, false);
      skeleton->show_all();
    }
    return;
  }
  // Removes a failure card or the placeholders; entries stay, to be matched by key below.
  if (shown_ != ShelvesShown::entries) clearShelves();
  shown_ = ShelvesShown::entries;

  const std::vector<HomeShelf> enabled = layout.valueOrNull()->enabled();
  std::map<std::string, HomeShelfEntry*> kept;
  int index = 0;
  for (const HomeShelf& shelf : enabled) {
    // A key listed twice is shown once, at its first place. The map can hold one entry per key,
    // and a second widget would be lost to it.
    if (kept.count(shelf.key)) continue;
    HomeShelfEntry* entry = nullptr;
    // An existing entry moves to its new place with the content it has built. Taken out of
    // entries_, it leaves behind just what the layout no longer has: from A, B and C to C and A, B
    // is what remains and is deleted.
    if (auto it = entries_.find(shelf.key); it != entries_.end()) {
      entry = it->second;
      entries_.erase(it);
    } else {
      // The shelf is copied into both callbacks, because the list it comes from ends with this
      // call, while the entry may be built much later.
      HomeShelf copy = shelf;
      entry = Gtk::make_managed<HomeShelfEntry>(
          shelf.key,
          [this, copy]() -> Gtk::Widget* {
            auto body = container_.read(homeScreenPartsProvider).shelfBody;
            return body ? body(*shelfContext_, copy) : nullptr;
          },
          [this, copy] {
            auto manage = container_.read(homeScreenPartsProvider).manageShelf;
            if (manage) manage(*this, container_, account_.userId, copy, callbacks_.onCustomize);
          });
      shelves_.pack_start(*entry, false, false);
    }
    entry->setIndex(index);
    // Places are given from the front, so those before this index are final and leftover entries
    // are pushed behind them.
    shelves_.reorder_child(*entry, index);
    kept.emplace(shelf.key, entry);
    ++index;
  }
  for (auto& [key, entry] : entries_) {
    delete entry;
  }
  // Replaces the map whose pointers were just deleted.
  entries_ = std::move(kept);
  // Before the first allocation nothing is known of the page's size: build now what fits a window.
  if (get_allocated_height() <= 1)
    buildVisible();
  else
    scheduleVisibleCheck();
}

double HomeScreen::contentPadding() const { return homeContentPadding(padded_->get_allocated_width()); }

// Walks the box and not the map, because the map is sorted by key and buildVisible() needs the
// order on screen.
std::vector<HomeShelfEntry*> HomeScreen::entries() const {
  std::vector<HomeShelfEntry*> out;
  for (Gtk::Widget* child : const_cast<Gtk::Box&>(shelves_).get_children())
    if (auto* entry = dynamic_cast<HomeShelfEntry*>(child)) out.push_back(entry);
  return out;
}

HomeShelfEntry* HomeScreen::entry(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second;
}

void HomeScreen::scheduleVisibleCheck() {
  // A check already waiting covers this call too, since it reads the positions when it runs. A
  // burst of scroll signals thus costs one check.
  if (visibleCheck_.connected()) return;
  // Ahead of drawing, so that entries built for the first layout still count as first-frame ones.
  visibleCheck_ = Glib::signal_idle().connect(
      [this] {
        buildVisible();
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

// Builds the entries that lie within a range of the page, using real positions where there are
// some and a running estimate where there are none yet.
void HomeScreen::buildVisible() {
  auto adjustment = scroller_->get_vadjustment();
  const double page = adjustment->get_page_size();
  const double top = adjustment->get_value();
  // The page itself (inside the scroller's viewport): its coordinates are the scrolled ones.
  Gtk::Widget* content = scroller_->get_child();
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(content)) content = viewport->get_child();
  // GTK reports a height of 1 for a widget that has not been laid out, so larger values mean the
  // sizes can be used.
  const bool sized = page > 1 && content && get_allocated_height() > 1;
  // Within a viewport of the visible area, but before the first frame only what it shows: the
  // shelves built for it hold it back, and the others follow right after it.
  double low = 0, high = 1600, estimate = 0;
  if (sized) {
    // With the view at 1000 and 800 high, the range is 1000 to 1800 before the first frame and 200
    // to 2600 after it.
    low = firstFrameShown_ ? top - page : top;
    high = firstFrameShown_ ? top + 2 * page : top + page;
  } else if (!firstFrameShown_) {
    // Before the first allocation: the window's height, counted in placeholders from no higher
    // than the shelves can start.
    const auto* window = dynamic_cast<const Gtk::Window*>(get_toplevel());
    const int windowHeight = window ? window->get_allocated_height() : 0;
    // 800 stands in while the window has no height of its own either.
    high = windowHeight > 1 ? windowHeight : 800;
    estimate = shelvesTopAtLeast();
  }
  for (HomeShelfEntry* entry : entries()) {
    double y = estimate;
    // Entries added since the last layout have no position yet; they are taken to follow the one
    // before, at placeholder height.
    const bool allocated = entry->get_allocated_height() > 1;
    double height = allocated ? entry->get_allocated_height() : homeEntryPlaceholderHeight();
    if (sized && allocated) {
      int x = 0, ty = 0;
      if (entry->translate_coordinates(*content, 0, 0, x, ty)) y = ty;
    }
    // Where the next entry starts if it has no position. With a start of 300, placeholders of 250
    // and a limit of 800, the entries at 300, 550 and 800 are built and the one at 1050 waits.
    estimate = y + height;
    // Skipped only now, because a built entry still moves the estimate for those after it.
    if (entry->built()) continue;
    // Touching the edge of the range is enough. The entrance is played just for entries built
    // before the first frame.
    if (y + height >= low && y <= high) entry->build(!firstFrameShown_);
  }
}

double HomeScreen::shelvesTopAtLeast() const {
  // What stands above the shelves, at its smallest heights for the window's width, which is wider
  // than the page: its texts wrap to no more lines than they will.
  const int width = std::max(1, widgets::WidthScope::windowWidthFor(*this));
  double top = 0;
  // A sum too small builds a shelf more than needed, while one too large would leave a placeholder
  // in the first frame, so the minimum heights are added up. Hidden children take no room and are
  // left out.
  for (const Gtk::Widget* child : page_->get_children()) {
    if (child == &shelves_) break;
    if (!child->get_visible()) continue;
    int minimum = 0, natural = 0;
    child->get_preferred_height_for_width(width, minimum, natural);
    top += minimum;
  }
  return top;
}

}  // namespace corvanta::home
