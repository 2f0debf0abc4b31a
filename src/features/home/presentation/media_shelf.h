#pragma once

// The two ways a Home shelf draws its media: a horizontal row of tiles under a header
// (MediaShelf) and a short list of rows (RecentListShelf, the recent plays). Both show what their
// provider holds: placeholders while loading, an error row with a retry, a note when empty. A tap
// plays the item through the shell with the shelf's list as the queue; the player stays closed.

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/playback/application/play_callbacks.h"
#include "core/state/async_value.h"
#include "features/home/domain/shelf_grammar.h"
#include "features/library/domain/media_item.h"

namespace Gtk {
class Label;
}
namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::state {
class ProviderContainer;
}
namespace corvanta::widgets {
class FocusRing;
}

namespace corvanta::home {

class ShelfHeader;
class ShelfRow;
class ShelfPressArea;

using HomeMediaList = std::vector<library::MediaItem>;
using ShelfItems = state::AsyncValue<HomeMediaList>;
// The shell's play of a shelf's item with the shelf's list as the queue.
using ShelfPlay = std::function<void(library::MediaItem item, HomeMediaList items, playback::ShelfPlayOptions options)>;

// The row's grammar for a list: wide for video shelves, and for lists of nothing but videos when
// the shelf has no kind; else editorial when asked; else tiles.
ShelfGrammar mediaShelfGrammar(std::optional<library::MediaKind> kind, bool editorial, const HomeMediaList* list);
// The whole height of a row of `grammar` at the current text scale.
int mediaShelfHeight(ShelfGrammar grammar = ShelfGrammar::tiles);
// The height of one recent-plays row: 56 in a window at least 600 wide, else 64, and at least the
// text's 36 + 12.
int recentRowHeight(const Gtk::Widget& context);

struct MediaShelfOptions {
  std::string title;
  std::optional<std::string> description{};
  std::string userId;
  ShelfPlay onPlay{};
  std::function<void()> onSeeAll{};
  std::function<void()> onRetry{};
  std::function<void()> onPlayAll{};
  std::optional<std::string> emptyNote{};
  playback::QueuePageLoader loadMore{};
  std::int64_t newCount = 0;
  // Builds the extra first cell of the row (a managed widget), when given.
  std::function<Gtk::Widget*()> leadingTile{};
  bool seeAllWhenEmpty = false;
  bool editorial = false;
  std::optional<library::MediaKind> kind{};
};

// The library's refreshing flag (connection refreshing or a scan running) and the network status
// are watched by the shelf itself for the account; the items are given.
class MediaShelf : public Gtk::Box {
 public:
  MediaShelf(state::ProviderContainer& container, MediaShelfOptions options, ShelfItems items = {});

  void setItems(ShelfItems items);
  const ShelfItems& items() const { return items_; }
  ShelfHeader& header() { return *header_; }
  Gtk::Widget* body() { return body_; }
  // The row of tiles, when the shelf shows one.
  ShelfRow* row() { return row_; }
  Gtk::Label* description() { return description_; }
  ShelfGrammar grammar() const { return grammar_; }
  // How many times the shelf has drawn itself (its body and header).
  int builds() const { return builds_; }

 private:
  void rebuild();
  void setFlags(bool refreshing, bool offline);
  Gtk::Widget* dataBody(const HomeMediaList& list);

  state::ProviderContainer& container_;
  MediaShelfOptions options_;
  ShelfItems items_;
  bool refreshing_ = false;
  bool offline_ = false;
  ShelfGrammar grammar_ = ShelfGrammar::tiles;
  ShelfHeader* header_ = nullptr;
  Gtk::Label* description_ = nullptr;
  Gtk::Widget* body_ = nullptr;
  ShelfRow* row_ = nullptr;
  int builds_ = 0;
};

// One recent play: its artwork in the now-playing marker, the title and the artist, the item's
// compact "more" button. A tap plays; a long press, a right click or the Menu key open the actions.
class RecentRow : public Gtk::Box {
 public:
  RecentRow(state::ProviderContainer& container, std::string userId, library::MediaItem item,
            std::function<void()> onTap);

  const library::MediaItem& item() const { return item_; }
  ShelfPressArea& pressArea() { return *press_; }
  Gtk::Label& title() { return *title_; }
  bool current() const { return current_; }

 private:
  void setCurrent(bool current);
  void describe(const l10n::AppLocalizations& texts);

  state::ProviderContainer& container_;
  std::string userId_;
  library::MediaItem item_;
  ShelfPressArea* press_ = nullptr;
  Gtk::Label* title_ = nullptr;
  bool current_ = false;
};

struct RecentListShelfOptions {
  std::string title;
  std::string userId;
  ShelfPlay onPlay{};
  std::function<void()> onSeeAll{};
  std::function<void()> onRetry{};
};

class RecentListShelf : public Gtk::Box {
 public:
  static constexpr std::size_t kShownRows = 5;

  RecentListShelf(state::ProviderContainer& container, RecentListShelfOptions options, ShelfItems items = {});

  void setItems(ShelfItems items);
  ShelfHeader& header() { return *header_; }
  Gtk::Widget* body() { return body_; }
  const std::vector<RecentRow*>& rows() const { return rows_; }

 private:
  void rebuild();
  void setFlags(bool refreshing, bool offline);

  state::ProviderContainer& container_;
  RecentListShelfOptions options_;
  ShelfItems items_;
  bool refreshing_ = false;
  bool offline_ = false;
  ShelfHeader* header_ = nullptr;
  Gtk::Widget* body_ = nullptr;
  std::vector<RecentRow*> rows_;
};

}  // namespace corvanta::home
