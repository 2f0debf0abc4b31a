/*
 * Picks the form of the create button from width and text scale, and builds a row plan from a
 * shelf, the layout and an optional folder. Neither keeps state: a plan starts from the defaults
 * of its struct, and each step overwrites just the fields it decides.
 */
#include "features/home/domain/shelf_manager_rules.h"

#include <array>
#include <string_view>

namespace corvanta::home {

namespace {

constexpr std::array<std::string_view, 5> kHiddenWhileEmpty{"new_from_channels", "most_played", "long_plays",
                                                            "rediscover", "partner_playlists"};

// At scale 1.3 the text measures 20.8 and passes; at 1.35 it measures 21.6 and counts as too
// large.
bool textTooLarge(double textScale) { return 16.0 * textScale > 21.0; }

}  // namespace

CreateShelfButtonForm createShelfButtonForm(int width, double textScale) {
  // Width is tested first, so a wide window keeps the app bar form even with very large text.
  if (width >= 720) return CreateShelfButtonForm::appBar;
  if (width < 360 || textTooLarge(textScale)) return CreateShelfButtonForm::round;
  return CreateShelfButtonForm::extended;
}

ShelfRowPlan shelfRowPlan(const HomeShelf& shelf, const HomeLayout& layout,
                          const telegram_sources::TelegramSourceGroup* group) {
  using telegram_sources::ShelfContent;
  ShelfRowPlan plan;
  const bool personal = shelf.isPersonal();
  if (personal) plan.title = group ? ShelfRowTitle::personal : ShelfRowTitle::personalWithoutGroup;

  const bool playlists = shelf.key == "playlist_merge" || (group && group->content() == ShelfContent::playlists);
  if (shelf.key == "playlist_merge" || (personal && group && group->content() == ShelfContent::playlists)) {
    plan.edit = ShelfRowEdit::playlistShelf;
  } else if (personal && group) {
    plan.edit = ShelfRowEdit::personalShelf;
  }

  if (playlists) {
    plan.subtitle = ShelfRowSubtitle::playlistCount;
    plan.count = static_cast<std::int64_t>(layout.playlistIdsFor(shelf.key).size());
  } else if (shelf.key.rfind("custom:", 0) == 0) {
    // A custom shelf without a folder gets no subtitle, and its count stays 0.
    plan.subtitle = group ? ShelfRowSubtitle::chatCount : ShelfRowSubtitle::none;
    if (group) plan.count = static_cast<std::int64_t>(group->chatIds().size());
  } else {
    const auto base = shelf.baseKey();
    for (auto key : kHiddenWhileEmpty)
      if (base == key) plan.hidesWhenEmpty = true;
  }
  return plan;
}

}  // namespace corvanta::home
