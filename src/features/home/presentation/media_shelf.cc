/*
 * Builds the Home shelves that show media, either as a horizontal row of tiles or as a short list
 * of rows. Both shelf classes work alike: they keep the latest items and two flags, refreshing and
 * offline, and any change to these deletes all children and builds them again. The first build
 * happens inside the constructor, through the flag watcher's closing call. Tiles and rows carry
 * closures holding a shared copy of the list, so a tap hands the item and its whole queue to the
 * onPlay callback.
 */
#include "features/home/presentation/media_shelf.h"

#include <gtkmm.h>

#include <cmath>

#include "app/domain/theme/corvanta_theme.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/small_views.h"
#include "core/localization/text_direction.h"
#include "core/network/network_providers.h"
#include "core/widgets/watch_binding.h"
#include "features/home/presentation/shelf_media_actions.h"
#include "features/home/presentation/shelf_parts.h"
#include "features/home/presentation/shelf_row.h"
#include "features/home/presentation/shelf_tile.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/playback/presentation/now_playing_marker.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {
namespace {

// Calls `apply` with the refreshing flag of the account's library and whether the network is
// offline, now and whenever either changes, until `widget` goes.
void watchShelfFlags(Gtk::Widget& widget, state::ProviderContainer& container, const std::string& userId,
                     std::function<void(bool refreshing, bool offline)> apply) {
  struct Flags {
    bool refreshing = false;
    bool offline = false;
  };
  // Both callbacks outlive this function, so they share the flags through a shared pointer. Each
  // updates its own flag and passes on the last known value of the other.
  auto flags = std::make_shared<Flags>();
  // Read before the library watch is bound, because that callback already passes offline on.
  flags->offline = container.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
  widgets::bindWatch(widget, container, library::libraryControllerProvider(userId),
                     [flags, apply](const state::AsyncValue<library::LibraryState>& library) {
                       const auto* value = library.valueOrNull();
                       // A library without a value counts as not refreshing. With one, either a
                       // refreshing connection or a running sync is enough.
                       const bool refreshing =
                           value && (value->connectionState() == library::LibraryConnectionState::refreshing ||
                                     value->syncSummary().status() == telegram_sources::SyncStatus::running);
                       // Library updates that leave the flag as it was stop here; otherwise every
                       // sync step would rebuild the shelf.
                       if (refreshing == flags->refreshing) return;
                       flags->refreshing = refreshing;
                       apply(flags->refreshing, flags->offline);
                     });
  widgets::bindToWidget(
      widget, container.listen(network::networkStatusControllerProvider, [flags, apply](network::NetworkStatus status) {
        const bool offline = status == network::NetworkStatus::offline;
        if (offline == flags->offline) return;
        flags->offline = offline;
        apply(flags->refreshing, flags->offline);
      }));
  // Runs even when both flags are false, so the caller gets at least one call before this function
  // returns. The shelf constructors get their first build from it.
  apply(flags->refreshing, flags->offline);
}

// Designated initializers must keep the order in which the struct declares its members. An empty
// loadMore is passed by the recent list, which has no further pages to offer.
playback::ShelfPlayOptions shelfPlayOptions(playback::QueuePageLoader loadMore) {
  return playback::ShelfPlayOptions{.loadMore = std::move(loadMore), .openPlayer = false, .sourceLabel = std::nullopt,
                                 .windowed = false};
}


}  // namespace

// The kind decides first; the list is looked at only when no kind is given. Three videos give
// wide, but three videos and one audio item fall through to editorial or tiles. With a null list,
// as for a skeleton, a shelf without a kind cannot become wide.
ShelfGrammar mediaShelfGrammar(std::optional<library::MediaKind> kind, bool editorial, const HomeMediaList* list) {
  if (kind == library::MediaKind::video) return ShelfGrammar::wide;
  if (!kind && list && !list->empty()) {
    bool allVideo = true;
    for (const auto& item : *list) allVideo = allVideo && item.kind() == library::MediaKind::video;
    if (allVideo) return ShelfGrammar::wide;
  }
  return editorial ? ShelfGrammar::editorial : ShelfGrammar::tiles;
}

int mediaShelfHeight(ShelfGrammar grammar) {
  // Rounds up because the cast alone would cut the fraction: 180.2 becomes 181, not 180.
  return static_cast<int>(std::ceil(shelfRowHeight(grammar, theme::textScaleFactor())));
}

// Takes the height from RowsSkeleton, the placeholder that stands where the rows will be, so both
// follow the same formula. The context widget decides whether the dense layout applies.
int recentRowHeight(const Gtk::Widget& context) {
  return RowsSkeleton::rowHeight(library::mediaTileIsDense(context), theme::textScaleFactor());
}

// ---- MediaShelf ----

MediaShelf::MediaShelf(state::ProviderContainer& container, MediaShelfOptions options, ShelfItems items)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), options_(std::move(options)),
      items_(std::move(items)) {
  set_name("media-shelf");
  // Calls setFlags before returning, which rebuilds from options_ and items_; both must therefore
  // be initialized by now.
  watchShelfFlags(*this, container_, options_.userId, [this](bool refreshing, bool offline) { setFlags(refreshing, offline); });
  if (builds_ == 0) rebuild();
}

void MediaShelf::setItems(ShelfItems items) {
  items_ = std::move(items);
  rebuild();
}

void MediaShelf::setFlags(bool refreshing, bool offline) {
  // With builds_ at 0 the first call counts as a change even if both flags equal the stored ones;
  // without that the shelf would stay empty.
  const bool changed = refreshing != refreshing_ || offline != offline_ || builds_ == 0;
  refreshing_ = refreshing;
  offline_ = offline;
  if (changed) rebuild();
}

void MediaShelf::rebuild() {
  ++builds_;
  // get_children() returns a separate vector, so deleting a child does not disturb the loop. The
  // member pointers are cleared next because they would point at deleted widgets, and row_ stays
  // null unless dataBody makes a row.
  for (Gtk::Widget* child : get_children()) delete child;
  header_ = nullptr;
  description_ = nullptr;
  body_ = nullptr;
  row_ = nullptr;

  const HomeMediaList* current = items_.valueOrNull();
  const bool hasMedia = current && !current->empty();
  std::function<void()> open;
  // See-all normally needs media. With seeAllWhenEmpty it is also offered for a loaded empty list,
  // but not while there is no value at all.
  if (hasMedia || (options_.seeAllWhenEmpty && items_.hasValue())) open = options_.onSeeAll;
  std::function<void()> play;
  if (hasMedia) {
    play = options_.onPlayAll;
    // An explicit onPlayAll wins. Otherwise play starts the first item with the full list as its
    // queue; front() is valid because hasMedia excludes an empty list. The list is copied since
    // current points into items_, which setItems replaces.
    if (!play) {
      HomeMediaList list = *current;
      auto onPlay = options_.onPlay;
      auto loadMore = options_.loadMore;
      play = [list, onPlay, loadMore] {
        if (onPlay) onPlay(list.front(), list, shelfPlayOptions(loadMore));
      };
    }
  }

  auto* gap = Gtk::make_managed<Gtk::Box>();
  gap->set_size_request(-1, 24);
  pack_start(*gap, false, false);
  header_ = Gtk::make_managed<ShelfHeader>(options_.title, options_.newCount, open, play);
  pack_start(*header_, false, false);
  if (options_.description) {
    description_ = widgets::wrappedLabel(theme::TextRole::bodySmall, "media-shelf-description");
    description_->set_text(*options_.description);
    // Ellipsizing cuts to a single line only with wrapping off.
    description_->set_line_wrap(false);
    description_->set_ellipsize(Pango::ELLIPSIZE_END);
    description_->get_style_context()->add_class("fg-textSecondary");
    pack_start(*description_, false, false);
    header_->setSecondLine(*options_.description);
  }
  auto* gap2 = Gtk::make_managed<Gtk::Box>();
  gap2->set_size_request(-1, 12);
  pack_start(*gap2, false, false);

  // No list is passed, so a shelf without a kind shows the tiles or editorial skeleton and may
  // switch to wide once an all-video list arrives.
  const ShelfGrammar skeleton = mediaShelfGrammar(options_.kind, options_.editorial, nullptr);
  Gtk::Widget* body = nullptr;
  // A settled error replaces the body even if an older value is present. During a retry the error
  // is skipped: the old value stays visible, or the skeleton if there is none.
  if (items_.hasError() && !items_.isLoading()) {
    body = Gtk::make_managed<ShelfErrorRow>(container_, items_.errorOrNull(), options_.onRetry);
  } else if (items_.isLoading() && !items_.hasValue()) {
    body = Gtk::make_managed<ShelfTilesSkeleton>(skeleton);
  } else if (current) {
    body = dataBody(*current);
  } else {
    body = Gtk::make_managed<ShelfTilesSkeleton>(skeleton);
  }
  body_ = body;
  pack_start(*body_, false, false);
  show_all();
}

Gtk::Widget* MediaShelf::dataBody(const HomeMediaList& list) {
  if (list.empty()) {
    // An empty list during a refresh may still fill up, so it looks like loading. Only after that
    // does the shelf's own note apply, and then the general one, which depends on the network.
    if (refreshing_)
      return Gtk::make_managed<ShelfTilesSkeleton>(mediaShelfGrammar(options_.kind, options_.editorial, nullptr));
    if (options_.emptyNote) return Gtk::make_managed<ShelfNote>(*options_.emptyNote);
    return emptyShelfNote(offline_);
  }
  grammar_ = mediaShelfGrammar(options_.kind, options_.editorial, &list);
  const bool leading = static_cast<bool>(options_.leadingTile);
  // The leading tile takes cell 0 and moves the items up by one: 5 items give 6 cells, and cell 3
  // shows item 2.
  const int count = static_cast<int>(list.size()) + (leading ? 1 : 0);
  // One copy serves the cell factory and the tap closures of all tiles, so the list is not copied
  // per tile and does not depend on items_.
  auto shared = std::make_shared<HomeMediaList>(list);
  ShelfGrammar grammar = grammar_;
  row_ = Gtk::make_managed<ShelfRow>(count, [this, shared, leading, grammar](int cell) -> Gtk::Widget* {
    if (leading && cell == 0) return options_.leadingTile();
    const int index = leading ? cell - 1 : cell;
    const library::MediaItem& item = (*shared)[static_cast<std::size_t>(index)];
    auto onPlay = options_.onPlay;
    auto loadMore = options_.loadMore;
    // The size goes by item index, not by cell, so a leading tile does not shift the sizes of the
    // items after it.
    return Gtk::make_managed<ShelfTile>(container_, options_.userId, item, shelfTileSize(grammar, index),
                                        [onPlay, loadMore, shared, item] {
                                          if (onPlay) onPlay(item, *shared, shelfPlayOptions(loadMore));
                                        });
  });
  followShelfRowHeight(*row_, grammar_);
  return row_;
}

// ---- RecentRow ----

RecentRow::RecentRow(state::ProviderContainer& container, std::string userId, library::MediaItem item,
                     std::function<void()> onTap)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), container_(container), userId_(std::move(userId)),
      item_(std::move(item)) {
  set_name("recent-row");
  auto* ring = Gtk::make_managed<widgets::FocusRing>(12);
  press_ = Gtk::make_managed<ShelfPressArea>();
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* artwork = Gtk::make_managed<widgets::ArtworkImage>(
      container_, userId_, item_.id(), item_.kind() == library::MediaKind::video, 44, 8,
      widgets::ArtworkSource{item_.chatId(), item_.sourceTitle().value_or("")});
  // The marker receives the artwork and is packed in its place, so the artwork itself is not added
  // to the line.
  auto* marker = Gtk::make_managed<playback::NowPlayingMarker>(container_, item_.id(), 8, *artwork);
  marker->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*marker, false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  texts->set_valign(Gtk::ALIGN_CENTER);
  title_ = widgets::wrappedLabel(theme::TextRole::bodyMedium, "recent-row-title");
  title_->set_line_wrap(false);
  title_->set_ellipsize(Pango::ELLIPSIZE_END);
  texts->pack_start(*title_, false, false);
  if (!item_.artist().empty()) {
    auto* artist = widgets::wrappedLabel(theme::TextRole::bodySmall, "recent-row-artist");
    artist->set_line_wrap(false);
    artist->set_ellipsize(Pango::ELLIPSIZE_END);
    artist->set_text(localization::bidiIsolate(item_.artist()));
    artist->get_style_context()->add_class("fg-textSecondary");
    texts->pack_start(*artist, false, false);
  }
  line->pack_start(*texts, true, true);
  press_->add(*line);
  ring->setChild(*press_);
  pack_start(*ring, true, true);

  const ShelfMediaActions& actions = container_.read(shelfMediaActionsProvider);
  if (actions.moreButton) {
    // The button is optional twice over: the action may be unset, or return null for this item. It
    // is packed beside the press area, not inside it.
    if (Gtk::Widget* more = actions.moreButton(item_, userId_)) {
      more->set_valign(Gtk::ALIGN_CENTER);
      pack_start(*more, false, false);
    }
  }

  press_->onActivate = [onTap = std::move(onTap)] {
    if (onTap) onTap();
  };
  press_->onMenu = [this] {
    // Read again when the menu is opened, so the actions are those in force then and no reference
    // from the constructor is kept.
    const ShelfMediaActions& open = container_.read(shelfMediaActionsProvider);
    if (open.open) open.open(*this, item_, userId_);
  };

  // The title is set before describe, which reads it back from the label. The word for video or
  // audio is the fallback handed to displayTitle.
  widgets::onLocalizationChanged(*title_, [this](const l10n::AppLocalizations& texts) {
    title_->set_text(localization::bidiIsolate(
        item_.displayTitle(item_.kind() == library::MediaKind::video ? texts.video() : texts.audio())));
    describe(texts);
  });
  playback::watchNowPlaying(*this, container_, item_.id(), [this](bool current) { setCurrent(current); });

  // The height depends on window width and text scale, so it is set now and again when either
  // changes. track_obj drops the scale connection when the row is destroyed; the lambda would
  // otherwise use a dead pointer.
  auto applyHeight = [this] { set_size_request(-1, recentRowHeight(*this)); };
  applyHeight();
  library::followWindowWidth(*this, [applyHeight](int) { applyHeight(); });
  theme::textScaleChanged().connect(sigc::track_obj(applyHeight, *this));
}

// Changes the look and the spoken description together, so a row that stops playing loses both.
void RecentRow::setCurrent(bool current) {
  current_ = current;
  auto style = title_->get_style_context();
  if (current) {
    style->add_class("fg-accent");
    style->add_class("bold");
  } else {
    style->remove_class("fg-accent");
    style->remove_class("bold");
  }
  describe(widgets::localizationsFor(*this));
}

// Read as shown: the title, and under it the artist, then whether it plays.
void RecentRow::describe(const l10n::AppLocalizations& texts) {
  // An item without an artist that is not playing leaves the facts empty, and only the title is
  // described.
  std::vector<std::string> facts;
  if (!item_.artist().empty()) facts.push_back(item_.artist());
  if (current_) facts.push_back(texts.nowPlaying());
  press_->describe(title_->get_text(), localization::joinFacts(facts, texts.localeName()));
}

// ---- RecentListShelf ----

RecentListShelf::RecentListShelf(state::ProviderContainer& container, RecentListShelfOptions options,
                                 ShelfItems items)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), options_(std::move(options)),
      items_(std::move(items)) {
  set_name("recent-list-shelf");
  watchShelfFlags(*this, container_, options_.userId,
                  [this](bool refreshing, bool offline) { setFlags(refreshing, offline); });
  // A null header_ plays the part that builds_ has in MediaShelf: it means nothing has been built
  // yet.
  if (!header_) rebuild();
}

void RecentListShelf::setItems(ShelfItems items) {
  items_ = std::move(items);
  rebuild();
}

void RecentListShelf::setFlags(bool refreshing, bool offline) {
  const bool changed = refreshing != refreshing_ || offline != offline_ || !header_;
  refreshing_ = refreshing;
  offline_ = offline;
  if (changed) rebuild();
}

void RecentListShelf::rebuild() {
  for (Gtk::Widget* child : get_children()) delete child;
  // The pointers in rows_ belong to children deleted just above. header_ needs no reset, as each
  // rebuild assigns a new one below.
  rows_.clear();
  body_ = nullptr;
  const HomeMediaList* current = items_.valueOrNull();
  std::function<void()> open;
  if (current && !current->empty()) open = options_.onSeeAll;
  auto* gap = Gtk::make_managed<Gtk::Box>();
  gap->set_size_request(-1, 24);
  pack_start(*gap, false, false);
  // No count of new items and no play action: this header offers at most see-all, and that only
  // with items.
  header_ = Gtk::make_managed<ShelfHeader>(options_.title, 0, open, nullptr);
  pack_start(*header_, false, false);
  auto* gap2 = Gtk::make_managed<Gtk::Box>();
  gap2->set_size_request(-1, 4);
  pack_start(*gap2, false, false);

  if (items_.hasError() && !items_.isLoading()) {
    body_ = Gtk::make_managed<ShelfErrorRow>(container_, items_.errorOrNull(), options_.onRetry);
  } else if (!current) {
    // Covers the first load and a retry without an older value, since a settled error was taken
    // above.
    body_ = Gtk::make_managed<RowsSkeleton>();
  } else if (current->empty()) {
    if (refreshing_)
      body_ = Gtk::make_managed<RowsSkeleton>();
    else
      body_ = emptyShelfNote(offline_);
  } else {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto shared = std::make_shared<HomeMediaList>(*current);
    // Limits the rows, not the queue: tapping a row still hands over the full shared list,
    // including items that have no row. A list shorter than kShownRows gets one row per item.
    const std::size_t shown = std::min(kShownRows, shared->size());
    for (std::size_t i = 0; i < shown; ++i) {
      const library::MediaItem item = (*shared)[i];
      auto onPlay = options_.onPlay;
      auto* row = Gtk::make_managed<RecentRow>(container_, options_.userId, item, [onPlay, shared, item] {
        if (onPlay) onPlay(item, *shared, shelfPlayOptions(nullptr));
      });
      rows_.push_back(row);
      column->pack_start(*row, false, false);
    }
    body_ = column;
  }
  pack_start(*body_, false, false);
  show_all();
}

}  // namespace corvanta::home
