/*
 * Checks the rules for choosing a private chat and for ticking seeds. partnerChatChoices filters
 * the chats, foldPartnerSearch prepares the typed text, and matchingPartnerChats returns indexes
 * into those choices, so its result is meaningful just with the same vector. SeedSelection keeps
 * ticked ids in order.
 */
#include "features/playlists/application/partner_playlist_rules.h"

#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::playlists {
namespace {

// Private unless a kind is given, so the entries below without one are those that must be offered.
telegram_sources::TelegramChat partnerTestChat(std::int64_t id, std::string title,
                                               telegram_sources::TelegramChatKind kind =
                                                   telegram_sources::TelegramChatKind::private_) {
  return telegram_sources::TelegramChat({.id = id, .title = std::move(title), .kind = kind});
}

TEST(PartnerChatPickerRulesTest, OffersPrivateChatsMatchingTheFoldedSearch) {
  using K = telegram_sources::TelegramChatKind;
  const auto choices = partnerChatChoices({partnerTestChat(1, "band", K::group), partnerTestChat(2, "sara"),
                                           partnerTestChat(3, "news", K::channel), partnerTestChat(4, "Room 42"),
                                           partnerTestChat(5, "Ali")});
  ASSERT_EQ(choices.size(), 3u);
  // Turns the matched indexes back into chat ids. An empty search matches every choice, and both
  // digit sets fold to 42, which finds "Room 42".
  auto ids = [&](std::string_view typed) {
    std::vector<std::int64_t> out;
    for (std::size_t i : matchingPartnerChats(choices, foldPartnerSearch(typed))) out.push_back(choices[i].chat.id());
    return out;
  };
  EXPECT_EQ(ids(""), (std::vector<std::int64_t>{2, 4, 5}));
  EXPECT_EQ(ids("  SARA "), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(ids("\u06F4\u06F2"), (std::vector<std::int64_t>{4}));  // Persian digits
  EXPECT_EQ(ids("\u0664\u0662"), (std::vector<std::int64_t>{4}));  // Arabic-Indic digits
  EXPECT_TRUE(ids("zz").empty());

  const auto english = l10n::lookupAppLocalizations("en");
  const auto onlyGroups = partnerChatChoices({partnerTestChat(1, "a", K::group), partnerTestChat(2, "b", K::group),
                                              partnerTestChat(3, "c", K::channel)});
  EXPECT_TRUE(onlyGroups.empty());
  EXPECT_EQ(partnerChatsEmptyText(*english, foldPartnerSearch("")), english->partnerNoPrivateChats());
  EXPECT_EQ(partnerChatsEmptyText(*english, foldPartnerSearch("Ali")), "Nobody by that name");
}

TEST(PartnerSeedSelectionTest, KeepsTheOrderOfTicking) {
  SeedSelection seeds;
  // Ticks 3, 1, 2, removes 1, then ticks 3 again. The repeated tick neither duplicates 3 nor moves
  // it to the end, leaving 3, 2.
  for (const char* id : {"3", "1", "2"}) seeds.set(id, true);
  seeds.set("1", false);
  seeds.set("3", true);
  EXPECT_EQ(seeds.ids(), (std::vector<std::string>{"3", "2"}));
  EXPECT_FALSE(seeds.contains("1"));
}

}  // namespace
}  // namespace corvanta::playlists
