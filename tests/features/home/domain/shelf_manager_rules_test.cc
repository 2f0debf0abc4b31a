/*
 * Checks two decisions as tables of cases: the form of the create button for a width and text
 * scale, and the plan of a shelf row for its key, the layout and an optional source group. The
 * cases run through createShelfButtonForm and shelfRowPlan, and the results are compared with the
 * expected fields. A failed check prints the case's inputs, so the row at fault can be found.
 */
#include "features/home/domain/shelf_manager_rules.h"

#include <gtest/gtest.h>

namespace corvanta::home {
namespace {

using telegram_sources::ShelfContent;
using telegram_sources::TelegramSourceGroup;

TEST(ShelfManagerRulesTest, CreateButtonFollowsWidthAndTextScale) {
  struct Case {
    int width;
    double scale;
    CreateShelfButtonForm form;
  };
  // 350/360 and 700/720 stand on either side of a change of form at scale 1.0. Larger text needs
  // more width: 500 at scale 1.4 is round, though 360 is already extended at 1.0.
  for (const Case& c : {Case{700, 1.0, CreateShelfButtonForm::extended}, Case{720, 1.0, CreateShelfButtonForm::appBar},
                        Case{350, 1.0, CreateShelfButtonForm::round}, Case{360, 1.0, CreateShelfButtonForm::extended},
                        Case{500, 1.4, CreateShelfButtonForm::round}, Case{900, 2.0, CreateShelfButtonForm::appBar}}) {
    EXPECT_EQ(createShelfButtonForm(c.width, c.scale), c.form) << c.width << " " << c.scale;
  }
}

TEST(ShelfManagerRulesTest, RowsOfEveryKindOfShelf) {
  HomeLayout layout;
  layout.shelves = {{"playlist_merge", true, 0, {}}, {"custom:pl", true, 1, {"p1", "p2"}}};
  const TelegramSourceGroup chats({.id = "c1", .name = "Mine", .chatIds = {1, 2, 3}});
  const TelegramSourceGroup playlists({.id = "pl", .name = "Lists", .content = ShelfContent::playlists});
  struct Case {
    const char* key;
    const TelegramSourceGroup* group;
    ShelfRowTitle title;
    ShelfRowEdit edit;
    ShelfRowSubtitle subtitle;
    std::int64_t count;
    bool hides;
  };
  const Case cases[] = {
      {"playlist_merge", nullptr, ShelfRowTitle::system, ShelfRowEdit::playlistShelf, ShelfRowSubtitle::playlistCount, 0, false},
      {"custom:pl", &playlists, ShelfRowTitle::personal, ShelfRowEdit::playlistShelf, ShelfRowSubtitle::playlistCount, 2, false},
      {"custom:c1:video", &chats, ShelfRowTitle::personal, ShelfRowEdit::personalShelf, ShelfRowSubtitle::chatCount, 3, false},
      // Deleted, or imported from Telegram (the caller passes no group then).
      {"custom:gone", nullptr, ShelfRowTitle::personalWithoutGroup, ShelfRowEdit::none, ShelfRowSubtitle::none, 0, false},
      {"favorites", nullptr, ShelfRowTitle::system, ShelfRowEdit::none, ShelfRowSubtitle::description, 0, false},
      {"long_plays:video", nullptr, ShelfRowTitle::system, ShelfRowEdit::none, ShelfRowSubtitle::description, 0, true},
      {"partner_playlists", nullptr, ShelfRowTitle::system, ShelfRowEdit::none, ShelfRowSubtitle::description, 0, true},
  };
  for (const Case& c : cases) {
    // The shelf passed in has no playlist ids, so the count of 2 for "custom:pl" has to come from
    // the shelf with the same key in the layout.
    const auto plan = shelfRowPlan({c.key, true, 0, {}}, layout, c.group);
    EXPECT_EQ(plan.title, c.title) << c.key;
    EXPECT_EQ(plan.edit, c.edit) << c.key;
    EXPECT_EQ(plan.subtitle, c.subtitle) << c.key;
    EXPECT_EQ(plan.count, c.count) << c.key;
    EXPECT_EQ(plan.hidesWhenEmpty, c.hides) << c.key;
  }
}

}  // namespace
}  // namespace corvanta::home
