/*
 * Checks the texts and actions offered for one chat: its title, its line of facts, its scan line
 * and the entries that change its shelves or its place on Home. Expected strings are built from
 * the same English localizations that are passed in, so the tests pin which texts are chosen and
 * in what order, not their wording. Time-dependent calls get a fixed current time, from which the
 * sample times count back.
 */
#include "features/library/application/chat_row_model.h"

#include <gtest/gtest.h>

#include "features/library/application/sync_banner_model.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::library {
namespace {

using telegram_sources::ShelfContent;
using telegram_sources::SourceSyncState;
using telegram_sources::SyncError;
using telegram_sources::SyncStatus;
using telegram_sources::TelegramChatKind;
using telegram_sources::TelegramChatSummary;
using telegram_sources::TelegramDefaultGroupKind;
using telegram_sources::TelegramSourceGroup;
using telegram_sources::TelegramSourceGroupSource;

// Noon on 10 March 2026. Passing it in, instead of reading the clock, keeps relative words such as
// "yesterday" the same on any day the tests run.
const localization::TimePoint kRowNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 10} + std::chrono::hours(12);

// The cast brings the clock's time point to microseconds, the unit handed to DateTime here.
time::DateTime rowHoursBefore(int hours) {
  return time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(kRowNow - std::chrono::hours(hours)));
}

TEST(ChatRowModel, TitleFallsBackForBlankTitles) {
  auto texts = l10n::lookupAppLocalizations("en");
  // A no-break space and a tab count as blank, so a title that shows nothing on screen gets the
  // fallback too.
  for (const char* blank : {"", "   ", "\u00a0\t"})
    EXPECT_EQ(chatRowTitle(*texts, TelegramChatSummary({.title = blank})), texts->unnamedChat());
  // A title with visible text comes back unchanged, its outer spaces included; blankness is tested
  // without trimming the result.
  EXPECT_EQ(chatRowTitle(*texts, TelegramChatSummary({.title = " موسیقی "})), " موسیقی ");
}

TEST(ChatRowModel, FactsListCountKindScanArchiveAndTime) {
  auto texts = l10n::lookupAppLocalizations("en");
  // Thirty hours before noon on the 10th is 06:00 on the 9th, the day before.
  const auto latest = rowHoursBefore(30);
  // Made with the same formatter and the same current time, so the check is about where the time
  // stands in the line.
  const std::string when = localization::formatChatListTimestamp(toTimePoint(latest), "en", texts->yesterday(), kRowNow);
  // A group with nothing and no scan state: no count, the kind and the not-scanned word, then the time.
  EXPECT_EQ(chatRowFacts(*texts, "en", TelegramChatSummary({.kind = TelegramChatKind::group, .latestMediaAt = latest}),
                         false, false, kRowNow),
            texts->group() + " · " + texts->chatNotScannedYet() + " · " + when);
  // The own chat has no kind word.
  EXPECT_EQ(chatRowFacts(*texts, "en", TelegramChatSummary({.kind = TelegramChatKind::private_, .mediaCount = 3}), true,
                         true, kRowNow),
            texts->mediaItemCount(3) + " · " + texts->archivedChat());
  // A scan state drops the not-scanned word even without media.
  EXPECT_EQ(chatRowFacts(*texts, "en",
                         TelegramChatSummary({.kind = TelegramChatKind::channel, .sync = SourceSyncState({})}), false,
                         false, kRowNow),
            texts->channel());
  // A negative count is not printed as a number; the kind word is all that is left.
  EXPECT_EQ(chatRowFacts(*texts, "en", TelegramChatSummary({.kind = TelegramChatKind::private_, .mediaCount = -4}),
                         false, false, kRowNow),
            texts->chat());
}

TEST(ChatRowModel, ScanLineShowsAFailureInsteadOfTheUpdateTime) {
  auto texts = l10n::lookupAppLocalizations("en");
  // The record has both an earlier success and an error, so it shows which one wins: the failure
  // text replaces the update time.
  const auto failed = chatRowScanLine(
      *texts, "en",
      TelegramChatSummary({.sync = SourceSyncState({.status = SyncStatus::failed, .lastSuccessAt = rowHoursBefore(2),
                                                    .lastError = SyncError::chatPrivate})}),
      kRowNow);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->failed);
  EXPECT_EQ(failed->text, texts->syncErrorChatUnavailable());
  const auto fine = chatRowScanLine(
      *texts, "en", TelegramChatSummary({.sync = SourceSyncState({.status = SyncStatus::ok, .lastSuccessAt = rowHoursBefore(2)})}),
      kRowNow);
  ASSERT_TRUE(fine);
  EXPECT_FALSE(fine->failed);
  EXPECT_EQ(fine->text, texts->chatIndexUpdated(texts->hoursAgo(2, "2")));
  // A record that has neither succeeded nor failed has nothing to report, and gives no line, the
  // same as a chat without a record.
  EXPECT_FALSE(chatRowScanLine(*texts, "en", TelegramChatSummary({.sync = SourceSyncState({})}), kRowNow));
  EXPECT_FALSE(chatRowScanLine(*texts, "en", TelegramChatSummary({}), kRowNow));
}

// Ids start at 100, so these lists never contain the chats 7 and 8 that the test asks about.
std::vector<std::int64_t> chatIdsUpTo(int count, std::int64_t first = 100) {
  std::vector<std::int64_t> out;
  for (int i = 0; i < count; ++i) out.push_back(first + i);
  return out;
}

TEST(ChatRowModel, ActionsOfferOnlyCustomChatShelvesWithTheLimit) {
  auto texts = l10n::lookupAppLocalizations("en");
  std::vector<TelegramSourceGroup> groups = {
      TelegramSourceGroup({.id = "full-holding", .name = "Full", .chatIds = [] {
                             // Nineteen others plus chat 7 make a full shelf of 20 that already
                             // holds the chat, unlike the next shelf, which is full without it.
                             auto ids = chatIdsUpTo(19);
                             ids.push_back(7);
                             return ids;
                           }()}),
      TelegramSourceGroup({.id = "full", .name = "Packed", .chatIds = chatIdsUpTo(20)}),
      TelegramSourceGroup({.id = "room", .name = "Room", .chatIds = chatIdsUpTo(19)}),
      TelegramSourceGroup({.id = "lists", .name = "Lists", .content = ShelfContent::playlists}),
      TelegramSourceGroup({.id = "tg", .name = "Folder", .source = TelegramSourceGroupSource::telegramImported}),
      TelegramSourceGroup({.id = "bots", .name = "x", .defaultKind = TelegramDefaultGroupKind::bots}),
  };
  // Chat 7 is hidden from Home here; chat 8, asked about later, has no summary at all.
  LibraryState state({.chatSummaries = {TelegramChatSummary({.id = 7, .hiddenFromHome = true})}, .sourceGroups = groups});
  const auto entries = chatActionEntries(*texts, 7, state);
  // Six shelves give four entries, since the playlist shelf and the imported folder are skipped;
  // creating a folder and the Home switch make six. The checks below rely on these positions.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].title, texts->removeChatFromFolder("Full"));
  // The limit blocks adding only, so leaving a full shelf stays possible.
  EXPECT_TRUE(entries[0].enabled);
  EXPECT_EQ(entries[0].action, ChatMembershipAction(ToggleSourceGroupChatMembership{"full-holding", false}));
  EXPECT_EQ(entries[1].title, texts->addChatToFolder("Packed"));
  // The entry is still listed when the shelf is full, but disabled, and its subtitle gives the
  // limit as the reason.
  EXPECT_FALSE(entries[1].enabled);
  EXPECT_EQ(entries[1].subtitle, texts->folderChatLimit(20));
  EXPECT_TRUE(entries[2].enabled);
  EXPECT_FALSE(entries[2].subtitle);
  // With 19 chats there is room for one more. The flag is the membership wanted after the action:
  // true adds, false removes.
  EXPECT_EQ(entries[2].action, ChatMembershipAction(ToggleSourceGroupChatMembership{"room", true}));
  // A default shelf is shown under its localized name, and the stored name "x" is ignored.
  EXPECT_EQ(entries[3].title, texts->addChatToFolder(texts->defaultBots()));
  EXPECT_EQ(entries[4].action, ChatMembershipAction(CreateFolderWithChat{}));
  EXPECT_EQ(entries[5].title, texts->showChatOnHome());
  EXPECT_EQ(entries[5].action, ChatMembershipAction(SetHiddenFromHome{false}));
  // A chat that is shown on Home (or unknown to the summaries) offers hiding.
  const auto other = chatActionEntries(*texts, 8, state);
  // The Home switch is the last entry, so back() finds it however many shelves come before.
  EXPECT_EQ(other.back().title, texts->hideChatFromHome());
  EXPECT_EQ(other.back().subtitle, texts->hideChatFromHomeSubtitle());
  EXPECT_EQ(other.back().action, ChatMembershipAction(SetHiddenFromHome{true}));
}

}  // namespace
}  // namespace corvanta::library
