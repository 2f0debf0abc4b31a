#pragma once

// What the shelf manager shows for each shelf and where its create button goes, decided from the
// layout and the account's own folders alone. The screen turns these into words and widgets.

#include <cstdint>
#include <optional>

#include "features/home/domain/home_layout.h"
#include "features/telegram_sources/domain/source_group.h"

namespace corvanta::home {

// Wide (720 and more): in the app bar; compact (below 360, or 16-pixel text scaled past 21): a
// round floating button; otherwise an extended floating button.
enum class CreateShelfButtonForm { appBar, extended, round };
CreateShelfButtonForm createShelfButtonForm(int width, double textScale);

enum class ShelfRowTitle { system, personalWithoutGroup, personal };
enum class ShelfRowEdit { none, playlistShelf, personalShelf };
enum class ShelfRowSubtitle { none, playlistCount, chatCount, description };

struct ShelfRowPlan {
  ShelfRowTitle title = ShelfRowTitle::system;
  ShelfRowEdit edit = ShelfRowEdit::none;
  ShelfRowSubtitle subtitle = ShelfRowSubtitle::description;
  // The number behind a playlist or chat count.
  std::int64_t count = 0;
  // A shelf that stays off Home while it is empty says so after its description.
  bool hidesWhenEmpty = false;
};

// `group`: the user's own folder behind a personal shelf, when it still exists (imported folders
// do not count).
ShelfRowPlan shelfRowPlan(const HomeShelf& shelf, const HomeLayout& layout,
                          const telegram_sources::TelegramSourceGroup* group);

}  // namespace corvanta::home
