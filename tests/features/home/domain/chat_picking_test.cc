/*
 * Pins the rules for picking chats in the first-run picker and in the channel chooser. Suggestions
 * and the library's chats are merged into one list, whose folded titles then serve the search;
 * ticks go into a capped selection that remembers their order. The channel chooser is built from
 * chats, folders and followed sources, and works out which rows are locked, which are ticked and
 * which ids to save. Small builders make the chats and folders, and the expected id lists check
 * order as well as content.
 */
#include "features/home/domain/chat_picking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/localization/case_folding.h"

namespace corvanta::home {
namespace {

using telegram_sources::TelegramChat;
using telegram_sources::TelegramChatKind;
using telegram_sources::TelegramChatSummary;
using telegram_sources::TelegramSourceGroup;

// The direct argument sets both selection flags together. A source built without it still counts
// as followed, as chat 3 shows in the folder test: it is ticked there with both flags false.
TelegramChat pickChat(std::int64_t id, const std::string& title, TelegramChatKind kind = TelegramChatKind::channel,
                      bool direct = false) {
  return TelegramChat({.id = id, .title = title, .kind = kind, .selected = direct, .directlySelected = direct});
}

TelegramSourceGroup pickGroup(std::vector<std::int64_t> chats, bool syncs = true) {
  return TelegramSourceGroup({.id = "g", .name = "G", .chatIds = std::move(chats), .syncs = syncs});
}

std::vector<std::int64_t> pickIds(const std::vector<PickableChat>& chats) {
  std::vector<std::int64_t> out;
  for (const auto& c : chats) out.push_back(c.id);
  return out;
}

// Chat 3 is suggested twice: the first entry fixes its place and its count of 7, and the second,
// with 9, is dropped. Title and kind come from the library record, so the group turns into a
// channel. Chat 2 is in the library alone, so it follows the suggestions and has no count.
TEST(FirstRunPickerChatsTest, SuggestionsKeepTheirPlaceAndCountsWhileTheLibraryRecordWins) {
  const std::vector<TelegramChatSummary> suggestions{
      TelegramChatSummary({.id = 3, .title = "Old name", .kind = TelegramChatKind::group, .mediaCount = 7}),
      TelegramChatSummary({.id = 1, .title = "One", .mediaCount = 2}),
      TelegramChatSummary({.id = 3, .title = "Twice", .mediaCount = 9}),
  };
  const std::vector<TelegramChat> library{pickChat(1, "One"), pickChat(2, "Two"), pickChat(3, "New name")};
  const auto chats = firstRunPickerChats(suggestions, library);
  EXPECT_EQ(pickIds(chats), (std::vector<std::int64_t>{3, 1, 2}));
  EXPECT_EQ(chats[0].title, "New name");
  EXPECT_EQ(chats[0].kind, TelegramChatKind::channel);
  EXPECT_EQ(chats[0].mediaCount, 7);
  EXPECT_EQ(chats[2].mediaCount, std::nullopt);
  EXPECT_EQ(chats[0].folded, "new name");

  // Built again over the same titles, the folded texts are carried over, not folded anew.
  auto previous = chats;
  // Folding "One" could not produce this marker, so finding it again proves that the text came
  // from the previous list.
  previous[1].folded = "carried";
  const auto again = firstRunPickerChats(suggestions, library, previous);
  EXPECT_EQ(again[1].folded, "carried");
  EXPECT_EQ(again[0].folded, "new name");
}

TEST(FirstRunPickerChatsTest, QueriesMatchFoldedTitles) {
  const auto chats = firstRunPickerChats({}, {pickChat(1, "Jazz Club"), pickChat(2, "موسیقی سنتی"), pickChat(3, "")});
  struct Case {
    std::string typed;
    std::vector<std::size_t> shown;
  };
  // The expected numbers are indexes into chats, not ids. "z c" spans the gap in "jazz club", so a
  // match may begin inside a word. The Arabic-script query is typed with other forms of yeh than
  // the title and matches because both are folded. The untitled chat appears just for the blank
  // queries.
  for (const Case& c : {Case{"", {0, 1, 2}}, Case{"   ", {0, 1, 2}}, Case{"JAZZ", {0}}, Case{"z c", {0}},
                        Case{"موسيقى", {1}}, Case{"rock", {}}}) {
    EXPECT_EQ(matchingChats(chats, localization::localeAwareLowerCase(c.typed)), c.shown) << c.typed;
  }
}

TEST(FirstRunSelectionTest, KeepsTickingOrderAndRefusesTheTwentyFirst) {
  FirstRunSelection selection({4, 2, 4});
  EXPECT_EQ(selection.ids(), (std::vector<std::int64_t>{4, 2}));
  // The repeated 4 was dropped, so two ids are held; 100 to 117 add eighteen more and reach the
  // limit of 20.
  for (std::int64_t id = 100; id < 118; ++id) EXPECT_EQ(selection.toggle(id), FirstRunSelection::Toggle::added);
  ASSERT_EQ(selection.ids().size(), 20u);
  EXPECT_EQ(selection.toggle(999), FirstRunSelection::Toggle::refused);
  EXPECT_FALSE(selection.contains(999));
  // Removing one id frees one place. 999 then goes to the end of the list, not into the place that
  // 4 had.
  EXPECT_EQ(selection.toggle(4), FirstRunSelection::Toggle::removed);
  EXPECT_EQ(selection.toggle(999), FirstRunSelection::Toggle::added);
  EXPECT_EQ(selection.ids().front(), 2);
  EXPECT_EQ(selection.ids().back(), 999);
}

TEST(ChannelChoiceTest, ChannelsAreTheChannelsOfBothListsOncePerIdByFoldedTitle) {
  const ChannelChoice choice({pickChat(1, "beta"), pickChat(2, "Group", TelegramChatKind::group), pickChat(3, "zeta"),
                              pickChat(4, "Alpha")},
                             {}, {pickChat(3, "Gamma", TelegramChatKind::channel, true)});
  // Folded titles sort as alpha, beta, gamma; plain byte order would put "Gamma" before "beta".
  // Chat 3 is in both lists, and its title and place come from the sources record, not from
  // "zeta".
  EXPECT_EQ(pickIds(choice.channels()), (std::vector<std::int64_t>{4, 1, 3}));
  EXPECT_EQ(choice.channels()[2].title, "Gamma");
}

TEST(ChannelChoiceTest, FolderChatsAreLockedAndCountTowardsTheLimit) {
  // 25 chats followed through syncing folders; 5 channels chosen directly, one of them also in a
  // folder; a directly followed group; a chat of a folder that does not sync.
  std::vector<std::int64_t> folder;
  for (std::int64_t id = 1; id <= 25; ++id) folder.push_back(id);
  std::vector<TelegramChat> chats, sources;
  for (std::int64_t id = 1; id <= 40; ++id) chats.push_back(pickChat(id, "c" + std::to_string(id)));
  sources.push_back(pickChat(3, "c3"));         // followed through the folder only
  sources.push_back(pickChat(4, "c4", TelegramChatKind::channel, true));  // both
  for (std::int64_t id : {30, 31, 32, 33}) sources.push_back(pickChat(id, "c", TelegramChatKind::channel, true));
  sources.push_back(pickChat(-7, "Friends", TelegramChatKind::group, true));
  ChannelChoice choice(chats, {pickGroup(folder), pickGroup({39}, /*syncs=*/false)}, sources);

  EXPECT_TRUE(choice.locked(3));
  EXPECT_TRUE(choice.ticked(3));
  EXPECT_TRUE(choice.locked(4));
  EXPECT_FALSE(choice.locked(5));  // in the folder, but not followed
  EXPECT_FALSE(choice.ticked(39));
  // Folder 25 + chosen {4, 30..33, -7}: 4 is in the folder, so 30 followed already.
  EXPECT_FALSE(choice.select(34, true));
  EXPECT_FALSE(choice.ticked(34));
  // Dropping 30 takes the count from 30 to 29, and 34 brings it back to 30. The limit is then full
  // again, yet 5 is accepted because the folder's 25 already include it.
  EXPECT_TRUE(choice.select(30, false));
  EXPECT_TRUE(choice.select(34, true));
  EXPECT_TRUE(choice.select(5, true));  // a folder chat adds nothing to the count
  // The direct choices are saved: 4 and 5 although the folder holds them too, and -7 although it
  // is a group. Chat 3 is ticked but followed through the folder alone, so it is left out.
  EXPECT_EQ(choice.chosenForSaving(), (std::vector<std::int64_t>{-7, 4, 5, 31, 32, 33, 34}));
}

TEST(ChannelChoiceTest, SavedIdsAreAscendingWhateverTheOrderOfClicks) {
  ChannelChoice choice({pickChat(9, "a"), pickChat(2, "b"), pickChat(5, "c")}, {}, {});
  // The clicks and the titles a, b, c both give the order 9, 2, 5, so the ascending result can
  // come from neither. FirstRunSelection differs here: it keeps the order of ticking.
  for (std::int64_t id : {9, 2, 5}) EXPECT_TRUE(choice.select(id, true));
  EXPECT_EQ(choice.chosenForSaving(), (std::vector<std::int64_t>{2, 5, 9}));
}

}  // namespace
}  // namespace corvanta::home
