/*
 * Checks which rows the media action menu offers, in what order, and which are disabled, by
 * flattening the list from mediaActionRows into one string per menu. An offer says what the
 * opening place allows, a status carries download, pin, resume and network state, and the item
 * itself decides the rest. The fixture holds the English texts that each call needs for its
 * labels. The link to the original post of a forwarded item is checked separately, without the
 * fixture.
 */
#include "features/library/application/media_actions.h"

#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::library {
namespace {

using offline_media::OfflineMediaStatus;

// "name" per row, "|" for a divider, "details" for the details entry; a disabled row ends in "-".
std::string rowNames(const std::vector<MediaActionRow>& rows) {
  // Names are joined by single spaces, so a missing, extra or misplaced row changes the string. A
  // menu of play-next, a divider and a disabled forward row gives "play-next | forward-".
  std::string out;
  for (const auto& row : rows) {
    if (!out.empty()) out += " ";
    if (row.kind == MediaActionRow::Kind::divider) {
      out += "|";
    } else {
      out += row.name;
      // A row that keeps an item for offline use carries no action of its own yet can still be
      // tapped, so it must not get the "-". Rows of other kinds than action are left unmarked too.
      if (row.kind == MediaActionRow::Kind::action && !row.action && !row.keepsForOffline) out += "-";
    }
  }
  return out;
}

// Defaults are filled in for empty fields alone, so a title of two blanks passes through unchanged
// and can stand for an unclear title.
MediaItem actionsItem(MediaItem::Fields f = {}) {
  if (f.id.empty()) f.id = "a1";
  if (f.title.empty()) f.title = "Morning Song";
  return MediaItem(std::move(f));
}

class MediaActionRowsTest : public ::testing::Test {
 protected:
  std::string names(const MediaItem& item, const MediaActionsOffer& offer = {}, const MediaActionsStatus& status = {}) {
    return rowNames(mediaActionRows(item, offer, status, *texts_));
  }
  // The rows are built from a reference to these texts, so the fixture owns them for the whole
  // test.
  std::unique_ptr<l10n::AppLocalizations> texts_ = l10n::lookupAppLocalizations("en");
};

TEST_F(MediaActionRowsTest, RowsForEachPlace) {
  const time::DateTime when = time::DateTime::utc(time::Instant(std::chrono::seconds(1765000000)));
  MediaActionsOffer full;
  full.favorite = true;
  full.removal = MediaRowRemoval::playlist;
  full.move = true;
  full.openArtist = full.openChatAroundDate = full.openCopies = full.openSource = true;
  // The field is optional-like in effect: false yields hide-chat-from-home, while an offer that
  // leaves it unset yields no such row.
  full.chatHiddenFromHome = false;
  full.setMediaHidden = full.editMediaDetails = full.selection = true;
  MediaActionsOffer noUp;
  noUp.move = true;
  // Being first in a list removes move-up and move-to-top together; move-down stays because it
  // still makes sense there.
  noUp.canMoveUp = false;
  MediaActionsOffer noQueue;
  noQueue.queueActions = false;
  noQueue.downloadAction = false;
  struct Case {
    const char* name;
    MediaItem item;
    MediaActionsOffer offer;
    std::string expected;
  };
  // Dividers appear just between groups that have rows, so an empty group leaves no doubled "|".
  // The protected item loses forward and gets link rows in that place. In the rich item, hidden =
  // true turns hide-track into show-track, and artist, date, copies and forward origin each add
  // their own row. A blank title moves edit-details from the third group to the very front.
  const std::vector<Case> cases = {
      {"the mini player: no options", actionsItem(), {},
       "play-next add-to-queue add-to-playlist download | forward"},
      {"no move up", actionsItem(), noUp,
       "play-next add-to-queue add-to-playlist download move-down | forward"},
      {"no queue, no download", actionsItem(), noQueue, "add-to-playlist | forward"},
      {"protected, with a message link", actionsItem({.chatId = -1001234, .messageId = 9, .isProtected = true}), {},
       "play-next add-to-queue add-to-playlist download | share-link copy-link open-in-telegram"},
      {"everything offered, a plain item", actionsItem(), full,
       "play-next add-to-queue add-to-playlist favorite download move-up move-down move-to-top select | forward | "
       "edit-details hide-track hide-chat-from-home | remove"},
      {"everything offered, a rich item",
       actionsItem({.artist = "Sara", .publishedAt = when, .copies = 3, .hidden = true,
                    .forwardedFromChatId = -1007, .forwardedFromMessageId = 4}),
       full,
       "play-next add-to-queue add-to-playlist favorite download move-up move-down move-to-top select | forward | "
       "more-from-artist around-this-date other-copies edit-details open-original details show-track hide-chat-from-home | remove"},
      {"an unclear title puts editing first", actionsItem({.title = "  "}), full,
       "edit-details play-next add-to-queue add-to-playlist favorite download move-up move-down move-to-top select | "
       "forward | hide-track hide-chat-from-home | remove"},
      {"original post from a -100 chat", actionsItem({.forwardedFromChatId = -1009, .forwardedFromMessageId = 2}), {},
       "play-next add-to-queue add-to-playlist download | forward | open-original"},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.item, c.offer), c.expected) << c.name;

  MediaActionsOffer removeOnly;  // a remove callback without a removal kind gives no row
  EXPECT_EQ(names(actionsItem(), removeOnly).find("remove"), std::string::npos);
  MediaActionsStatus resume;
  resume.hasResumeEntry = true;
  // A result of 0 from rfind with start position 0 means the string begins with this text, so
  // start-over has to come before play-next.
  EXPECT_EQ(names(actionsItem(), {}, resume).rfind("start-over play-next", 0), 0u);
}

TEST_F(MediaActionRowsTest, DownloadRowFollowsTheOfflineStatusAndPin) {
  struct Case {
    OfflineMediaStatus offline;
    std::optional<bool> pinned;
    bool online;
    std::string expected;  // the download row, then "delete" when the remove-download row is there
    std::string label;
  };
  const auto& t = *texts_;
  // The pin has three states for a downloaded file: true is already kept and leaves the row
  // disabled, false offers to keep it, and no value means unknown, which disables the row with the
  // plain downloaded label. A failed or waiting download stays enabled without a network, unlike a
  // first download.
  const std::vector<Case> cases = {
      {OfflineMediaStatus::notDownloaded, std::nullopt, true, "download", t.downloadForOffline()},
      {OfflineMediaStatus::notDownloaded, std::nullopt, false, "download-", t.downloadForOffline()},
      {OfflineMediaStatus::downloading, std::nullopt, true, "download-", t.downloading()},
      {OfflineMediaStatus::failed, std::nullopt, false, "download", t.retryDownload()},
      {OfflineMediaStatus::waitingForWifi, std::nullopt, false, "download", t.downloadWaitingForWifi()},
      {OfflineMediaStatus::gone, std::nullopt, true, "download-", t.downloadGone()},
      {OfflineMediaStatus::downloaded, true, true, "download- delete-download", t.downloadKeptForOffline()},
      {OfflineMediaStatus::downloaded, false, true, "download delete-download", t.downloadsKeep()},
      {OfflineMediaStatus::downloaded, std::nullopt, false, "download- delete-download", t.downloaded()},
  };
  for (const auto& c : cases) {
    // Fields are set by position, so reordering the members of MediaActionsStatus would silently
    // change what these cases mean.
    MediaActionsStatus status{c.offline, c.pinned, false, c.online};
    auto rows = mediaActionRows(actionsItem(), {}, status, t);
    std::string got;
    for (const auto& row : rows) {
      if (row.name == "download") {
        // The same enabled rule as in rowNames applies here, since the keep row has no action.
        got += row.name + (row.action || row.keepsForOffline ? "" : "-");
        EXPECT_EQ(row.label, c.label);
      }
      if (row.name == "delete-download") got += " delete-download";
    }
    EXPECT_EQ(got, c.expected) << static_cast<int>(c.offline) << " pinned " << c.pinned.value_or(false);
  }
}

// Without a network, playing and queueing stay enabled, while playlist, favorite, download,
// forward and edit rows remain visible but disabled, each with the same hint.
TEST_F(MediaActionRowsTest, OfflineDisablesOnlyTheServiceRows) {
  MediaActionsOffer offer;
  offer.favorite = true;
  offer.editMediaDetails = true;
  MediaActionsStatus offline;
  offline.online = false;
  const auto& t = *texts_;
  EXPECT_EQ(rowNames(mediaActionRows(actionsItem(), offer, offline, t)),
            "play-next add-to-queue add-to-playlist- favorite- download- | forward- | edit-details-");
  for (const auto& row : mediaActionRows(actionsItem(), offer, offline, t))
    if (row.kind == MediaActionRow::Kind::action && !row.action) EXPECT_EQ(row.disabledHint, t.offlineActionUnavailable());

  // Removing from the queue still works offline; removing from a playlist or from favorites does
  // not. The remove row stays last and keeps its danger tint even when disabled.
  for (auto [removal, enabled] : {std::pair{MediaRowRemoval::playlist, false}, std::pair{MediaRowRemoval::queue, true},
                                  std::pair{MediaRowRemoval::favorites, false}}) {
    MediaActionsOffer withRemoval;
    withRemoval.removal = removal;
    auto rows = mediaActionRows(actionsItem(), withRemoval, offline, t);
    EXPECT_EQ(rows.back().name, "remove");
    EXPECT_EQ(rows.back().action.has_value(), enabled) << static_cast<int>(removal);
    EXPECT_EQ(rows.back().labelTint, RowTint::danger);
  }
}

// The link drops the -100 prefix of the chat id: -1001234 with message 55 becomes c/1234/55. Ids
// such as -42 or 777 lack that prefix and give no link, and neither does a missing message id.
TEST(MediaOriginalPostTest, LinksOnlyToChatsWithAnInternalForm) {
  EXPECT_EQ(originalPostLink(actionsItem({.forwardedFromChatId = -1001234, .forwardedFromMessageId = 55})),
            "https://t.me/c/1234/55");
  EXPECT_EQ(originalPostLink(actionsItem({.forwardedFromChatId = -42, .forwardedFromMessageId = 55})), std::nullopt);
  EXPECT_EQ(originalPostLink(actionsItem({.forwardedFromChatId = 777, .forwardedFromMessageId = 55})), std::nullopt);
  EXPECT_EQ(originalPostLink(actionsItem({.forwardedFromChatId = -1001234})), std::nullopt);
}

}  // namespace
}  // namespace corvanta::library
