// The messages of sign-in, the app shell, the library screens, media actions and the player:
// English texts byte for byte, and the forms that other languages build differently.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "l10n/app_localizations.h"
#include "tests/l10n/message_test_support.h"

namespace corvanta::l10n {
namespace {

using namespace test;

// English texts, with the typographic and plain apostrophes, dashes and ellipses exactly as the
// product writes them. Plural messages are listed once per English form (0, 1 and 7 for zero,
// one and other); decimal arguments are given as 1,235 and up so that grouping shows.

// Sign-in, app core and shell.
TEST(MessagesL2EnglishTest, SignInAppCoreAndShell) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kEn.tooManyRequestsInMinutes(1, "1"), "Too many requests. Try again in 1 minute."},
      {kEn.tooManyRequestsInMinutes(7, "7"), "Too many requests. Try again in 7 minutes."},
      {kEn.tooManyRequestsInHours(1, "1"), "Too many requests. Try again in 1 hour."},
      {kEn.tooManyRequestsInHours(7, "7"), "Too many requests. Try again in 7 hours."},
      {kEn.sharePlaylistMessage("T1"), "Check out my playlist \u201CT1\u201D on Corvanta"},
      {kEn.shareTrackMessage("T1"), "Listening to {title} on Corvanta"},
      {kEn.playbackNotificationChannel(), "Music playback"},
      {kEn.codeSentToApp(), "Open Telegram on another device \u2014 the code is waiting there."},
      {kEn.codeSentBySms("T1"), "We texted the code to T1."},
      {kEn.codeSentByCall("T1"), "Telegram is calling T1 with the code."},
      {kEn.codeSentByFragment(), "The code is on Fragment, for this anonymous number."},
      {kEn.codeSentByEmail(), "Telegram emailed the code to the address on this account."},
      {kEn.codeHelpTitle(), "Didn't receive the code?"},
      {kEn.telegramDeviceNotice(), "Telegram will show a new sign-in called Corvanta. That is this app."},
      {kEn.telegramSessionEndedError(), "Your Telegram session has ended. Sign in again to continue."},
      {kEn.accountSuspendedError(), "This account is suspended. Message support to appeal."},
      {kEn.accountSuspendedContact(), "Contact support"},
      {kEn.contactOpenFailed(), "Could not open the contact page. Select and copy this address to open it in your browser."},
      {kEn.termsRenewalBody(), "Please read and accept the current terms to continue."},
      {kEn.termsRenewalAccept(), "Accept terms"},
      {kEn.termsRenewalFailed(), "The terms could not be checked. Try again."},
      {kEn.telegramAuthorizationShared(), "All your devices share one Telegram sign-in. Signing a device out here does not end it."},
      {kEn.telegramAuthorizedAt("T1"), "Connected to Telegram T1"},
      {kEn.telegramAuthorizationEnded(), "This Telegram authorization is no longer valid."},
      {kEn.openTelegramDevices(), "Open Telegram devices"},
      {kEn.disconnectTelegramBody(), "Corvanta stops reading your chats and ends its Telegram sign-in. Your library, playlists and favorites stay. Sign in again to reconnect."},
      {kEn.disconnectTelegramConfirm(), "Disconnect"},
      {kEn.disconnectTelegramDone(), "Telegram is disconnected."},
      {kEn.disconnectTelegramHereOnly(), "Corvanta has stopped reading your chats, but could not reach Telegram to end its authorization. Remove it in Telegram under Settings \u203A Devices."},
      {kEn.activeDevicesTelegramAuthorization(), "This signs the device out of Corvanta. Telegram access stays encrypted on our server; remove it from Telegram Settings \u203A Devices if you no longer trust Corvanta."},
      {kEn.activeDevicesLag(), "A device you sign out can take up to 15 minutes to notice."},
      {kEn.activeDevicesEmpty(), "No other devices are signed in."},
      {kEn.activeDevicesLoadFailed(), "The list of devices could not be loaded. Check your connection and try again."},
      {kEn.activeDevicesThisDevice(), "This device"},
      {kEn.activeDevicesSignedInSince("T1"), "Signed in T1"},
      {kEn.activeDevicesLastUsed("T1"), "Last used T1"},
      {kEn.devicePlatformAndroid(), "Android"},
      {kEn.devicePlatformIos(), "iPhone or iPad"},
      {kEn.devicePlatformLinux(), "Linux"},
      {kEn.devicePlatformMacos(), "Mac"},
      {kEn.devicePlatformWindows(), "Windows"},
      {kEn.devicePlatformUnknown(), "Unknown device"},
      {kEn.activeDevicesSignOutConfirmTitle(), "Sign this device out?"},
      {kEn.activeDevicesSignOutConfirmBody(), "It will need to sign in again. Your music and playlists are not affected."},
      {kEn.activeDevicesSignOutFailed(), "That did not work. Try again in a moment."},
      {kEn.activeDevicesSignOutOthersBody(), "All other devices will be signed out of Corvanta and will need to sign in again."},
      {kEn.activeDevicesSignedOutOthers(0), "Nothing else was signed in"},
      {kEn.activeDevicesSignedOutOthers(1), "1 device signed out"},
      {kEn.activeDevicesSignedOutOthers(7), "7 devices signed out"},
      {kEn.activeDevicesSignOutOthersFailed(), "The other devices were not signed out. Try again in a moment."},
      {kEn.deleteAccountBody(), "Your Corvanta account data is deleted: Telegram sign-in, chat list, indexed tracks and videos, playlists, favorites and invites. Corvanta\u2019s data on this device is also removed. Your original Telegram files and copies already archived in Saved Messages remain; delete those yourself in Telegram. This cannot be undone."},
      {kEn.deleteAccountConfirmLabel(), "To confirm, type this account's phone number"},
      {kEn.deleteAccountConfirmHint(), "Your phone number, with the country code"},
      {kEn.deleteAccountAction(), "Delete for good"},
      {kEn.deletingAccount(), "Deleting\u2026"},
      {kEn.deleteAccountSessionKept(), "The account is deleted, but the Telegram session was not signed out. Open Telegram, go to Settings \u203A Devices and end it there."},
      {kEn.queueReplaced(), "Queue replaced"},
      {kEn.duplicatesSkipped(1), "1 duplicate skipped"},
      {kEn.duplicatesSkipped(7), "7 duplicates skipped"},
      {kEn.unreadMessages(1), "1 unread message"},
      {kEn.unreadMessages(7), "7 unread messages"},
      {kEn.editDetailsSaved(), "Details saved"},
      {kEn.trackHidden(), "Hidden from home and lists. Its chat still has it."},
      {kEn.trackShown(), "Back in home and lists"},
      {kEn.videoOnMobileData(), "This video is streaming over mobile data."},
      {kEn.videoMobileDataWarning(), "Videos stream in full and can use a lot of mobile data. Downloading them on Wi-Fi keeps it off your plan."},
      {kEn.newChatShelf(), "Shelf of chats"},
      {kEn.newChatShelfDescription(1235), "Newest tracks from up to 1,235 Telegram chats."},
      {kEn.newPlaylistShelf(), "Shelf of playlists"},
      {kEn.newPlaylistShelfDescription(1235), "Newest media from up to 1,235 playlists of one kind."},
  };
  // EXPECT_EQ does not stop the loop, so one run shows all texts that differ. A failure prints
  // both strings but not the method's name, so look for the row by its expected text. The
  // references bind to the stored pairs and copy nothing.
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

// Library screens and shared widgets.
TEST(MessagesL2EnglishTest, LibraryScreensAndSharedWidgets) {
  // Where a message takes two numbers, they are neighbours, 1235 and 1236, so a swap of the two
  // changes the text. syncSourcesExcluded takes the names first and the limit second, yet the
  // English sentence shows the limit first: ("T1", 1236) gives "the 1,236-chat scan limit: T1".
  // Some forms for one carry no digit: keepFolderFreshConfirm(1) writes "one chat" and
  // removeDownloadsTitle(1) writes "this download". mediaViews takes text, so its caller must
  // format the number beforehand.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kEn.playbackLibraryMissingTitle(), "Corvanta can't play audio on this system"},
      {kEn.playbackLibraryMissingBody(), "The mpv playback library is missing. Install it with your package manager and start Corvanta again:"},
      {kEn.playbackLibraryMissingDetail(), "Technical detail"},
      {kEn.feedbackDiscardTitle(), "Discard this message?"},
      {kEn.feedbackDiscard(), "Discard"},
      {kEn.feedbackKeepWriting(), "Keep writing"},
      {kEn.highContrastSettingDescription(), "Stronger text and solid surfaces"},
      {kEn.pureBlackSettingDescription(), "True black behind the dark theme, for OLED screens"},
      {kEn.collectionArtists(), "Artists"},
      {kEn.collectionVideos(), "Videos"},
      {kEn.collectionFavorites(), "Favorites"},
      {kEn.collectionDownloads(), "Downloads"},
      {kEn.chatFolderTabAll(), "All"},
      {kEn.mediaTypeVideo(), "Video"},
      {kEn.allTypes(), "All types"},
      {kEn.chatSortRecent(), "Recent activity"},
      {kEn.chatSortMostMedia(), "Most tracks"},
      {kEn.hideArchived(), "Hide archived"},
      {kEn.defaultBots(), "Bots"},
      {kEn.noPrivateChatsHere(), "No private chats here"},
      {kEn.noGroupsHere(), "No groups here"},
      {kEn.noChannelsHere(), "No channels here"},
      {kEn.chatsAllArchived(), "Every chat in this account is archived. Turn on archived chats to see them."},
      {kEn.archivedChat(), "Archived"},
      {kEn.chatNotScannedYet(), "Not scanned yet"},
      {kEn.chatShelves(), "Shelves this chat is in"},
      {kEn.syncRunning(1, "1"), "Scanning 1 chat\u2026"},
      {kEn.syncRunning(7, "7"), "Scanning 7 chats\u2026"},
      {kEn.syncContinuesAt("T1"), "Telegram asked us to wait. It continues at T1."},
      {kEn.syncLastSuccess("T1"), "Up to date as of T1"},
      {kEn.syncNeverCompleted(), "This library has never finished a scan."},
      {kEn.syncErrorAuthExpired(), "Your Telegram session ended, so nothing can be scanned. Sign in again to start it."},
      {kEn.syncErrorRateLimited(), "Telegram asked us to slow down. It'll resume shortly."},
      {kEn.syncErrorTelegram(), "Telegram refused the last scan. It usually passes on its own \u2014 try again in a few minutes."},
      {kEn.syncErrorInterrupted(), "The last scan stopped partway through, so some tracks may be missing. Try again."},
      {kEn.syncErrorUnknown(), "The last scan didn't finish. Try again; if it keeps failing, tell us from Settings."},
      {kEn.syncSourcesExcluded("T1", 1236), "These chats are outside the 1,236-chat scan limit: T1. Turn off updates for another shelf or Telegram folder to keep them updated."},
      {kEn.keepFolderFreshConfirm(1), "Corvanta will regularly check music in this folder\u2019s one chat."},
      {kEn.keepFolderFreshConfirm(7), "Corvanta will regularly check music in this folder\u2019s 7 chats."},
      {kEn.keepFolderFreshPrivate(), "This includes private chats: only audio, video and their captions are read."},
      {kEn.keepFolderFreshAction(), "Enable updates"},
      {kEn.keepFolderFreshOn(), "Music in this folder\u2019s chats is checked automatically."},
      {kEn.keepFolderFreshOff(), "Automatic updates for this folder are off. Music from these chats may still appear through Home or other selections."},
      {kEn.folderChatCountOfLimit(1235, 1236), "1,235 of 1,236 chats"},
      {kEn.shelfLimitReached(1235), "You already have 1,235 shelves. Delete one to add another."},
      {kEn.shelfNoLongerThere(), "That shelf is no longer there."},
      {kEn.chatIndexWindow(1235), "The newest 1,235 tracks in this chat have been indexed."},
      {kEn.chatIndexComplete(), "All audio and video in this chat has been scanned."},
      {kEn.chatIndexLoadOlder(), "Load older tracks"},
      {kEn.chatIndexWholeChat(), "Scan all audio and video in this chat"},
      {kEn.chatIndexWorking(), "Reading older messages\u2026"},
      {kEn.chatIndexFailed(), "Older messages could not be read. Try again."},
      {kEn.chatIndexUpdated("T1"), "Updated T1"},
      {kEn.chatTileUpdated("T1"), "Updated T1"},
      {kEn.chatIndexCheckNow(), "Check now"},
      {kEn.favoritesEmptyTitle(), "No favorites yet"},
      {kEn.favoritesEmptyBody(), "Click the heart on any track to keep it here."},
      {kEn.artistsEmpty(), "No artist tags yet"},
      {kEn.artistsEmptyBody(), "Tracks whose files carry an artist tag are grouped here by that name."},
      {kEn.mediaInChats(1), "In 1 chat"},
      {kEn.mediaInChats(7), "In 7 chats"},
      {kEn.playbackContinueAt("T1"), "Continue \u00B7 T1"},
      {kEn.mediaOtherCopies(1), "Same track in 1 other chat"},
      {kEn.mediaOtherCopies(7), "Same track in 7 other chats"},
      {kEn.mediaViews("T1"), "T1 views"},
      {kEn.mediaBitrate(1235), "1,235 kbps"},
      {kEn.playNext(), "Play next"},
      {kEn.playbackStartOver(), "Start over"},
      {kEn.addedToQueue(), "Added to the queue"},
      {kEn.queuedToPlayNext(), "Plays right after this one"},
      {kEn.removeFromQueue(), "Remove from queue"},
      {kEn.hideTrack(), "Hide from home and lists"},
      {kEn.showTrackInLists(), "Show in lists again"},
      {kEn.openOriginalPost(), "Open the original post"},
      {kEn.openInTelegram(), "Open message in Telegram"},
      {kEn.copyMessageLink(), "Copy message link"},
      {kEn.shareMessageLink(), "Share message link"},
      {kEn.forwardToChat(), "Send file to a chat"},
      {kEn.forwardToChatSubtitle(), "Forwards the file from your Telegram account without leaving Corvanta"},
      {kEn.selectRow(), "Select"},
      {kEn.editDetailsTitle(), "Title"},
      {kEn.editDetailsArtist(), "Artist"},
      {kEn.editDetailsNote(), "Only your library changes. Every copy of this file reads the same."},
      {kEn.editDetailsReset(), "Restore original details"},
      {kEn.selectAll(), "Select all"},
      {kEn.clearSelection(), "Clear selection"},
      {kEn.removeDownloadsTitle(1), "Remove this download?"},
      {kEn.removeDownloadsTitle(7), "Remove 7 downloads?"},
      {kEn.removeDownloadsBody(), "Their files leave this device. You can download them again only while Telegram still has the file."},
      {kEn.forwardSheetTitle(), "Send to"},
      {kEn.forwardNoteHint(), "Add a note (optional)"},
      {kEn.forwardMediaSend(), "Send"},
      {kEn.forwardChatLimit(1235), "Up to 1,235 chats at a time."},
      {kEn.forwardSentToChats(1), "Sent to 1 chat"},
      {kEn.forwardSentToChats(7), "Sent to 7 chats"},
      {kEn.forwardPartiallySent(1235, 1236), "Sent to 1,235 of 1,236 chats."},
      {kEn.forwardRefusedSome(), "Some chats refused it. The reason is next to each one below."},
      {kEn.forwardInterrupted(), "Telegram stopped responding, so this chat was not sent the track. The chats above it already have it \u2014 retry to reach the rest."},
      {kEn.forwardChatsUnavailable(), "Your chats could not be reached. Try again in a moment."},
      {kEn.downloadsUsageUnlimited("T1"), "T1 used"},
      {kEn.downloadsUsage("T1", "T2"), "T1 of T2"},
      {kEn.fileSizeKilobytes("T1"), "T1 KB"},
      {kEn.fileSizeGigabytes("T1"), "T1 GB"},
      {kEn.downloadLimitUnlimited(), "No limit"},
      {kEn.downloadsKeptHeading(), "Downloads"},
      {kEn.downloadsKeptSubtitle(), "Tracks you asked to keep. These are never deleted to make room."},
      {kEn.downloadKeptForOffline(), "Kept for offline"},
      {kEn.downloadsCached(), "Played recently, still on this device"},
      {kEn.downloadsCachedSubtitle(), "Kept because you played them. The oldest go when space runs out."},
      {kEn.downloadsOverLimit(), "The tracks you asked to keep are over your storage limit. Nothing was deleted \u2014 raise the limit or remove some."},
      {kEn.downloadsEvicted(), "Older temporary files were deleted to stay under the limit."},
      {kEn.clearDownloadsBody(), "Delete every file downloaded on this device? You can download them again only while Telegram still has each file."},
      {kEn.downloadsFailedCount(1), "1 could not be downloaded"},
      {kEn.downloadsFailedCount(7), "7 could not be downloaded"},
      {kEn.downloadsCancelAll(), "Cancel"},
  };
  // In a failure here, 1,236 where 1,235 is expected points to swapped arguments, while 1235
  // without its comma points to a number that was inserted as a bare integer instead of a decimal.
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

// Hand-off, player tools and queue suggestions.
TEST(MessagesL2EnglishTest, HandoffPlayerToolsAndSuggestions) {
  // sleepTimerRemaining reads "min left" for 1 and for 7, since the short unit does not change in
  // English; other languages do change it, as FixedFormsAndFallbacks shows for Arabic and Russian.
  // The 15 in sleepTimerExtend and the "two minutes" in handoffSendBody are part of the text, not
  // arguments, so a change of those times has to be made in the texts as well. moreFromArtist and
  // moreFromChat read alike in English but are separate messages.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kEn.handoffSendBody(), "Open the other device within two minutes and accept there. Only this file and its position are sent."},
      {kEn.handoffWaiting(), "Request sent. Waiting for acceptance; playback here continues."},
      {kEn.handoffAcceptBody(), "Continue playback here? This replaces the queue for this type; Undo restores it. The previous device may keep playing until it reconnects."},
      {kEn.handoffAccept(), "Accept and play"},
      {kEn.handoffUndo(), "Playback moved here. Restore the previous queue with Undo."},
      {kEn.playingFrom(), "PLAYING FROM"},
      {kEn.aboutThisTrack(), "About this track"},
      {kEn.aboutThisVideo(), "About this video"},
      {kEn.sendFileShort(), "Send file"},
      {kEn.sleepTimerRemaining(1), "1 min left"},
      {kEn.sleepTimerRemaining(7), "7 min left"},
      {kEn.sleepTimerExtend(), "15 minutes more"},
      {kEn.playbackBuffering(), "Loading\u2026"},
      {kEn.stopPlayback(), "Stop playback"},
      {kEn.queueRadio(), "Keep playing like this"},
      {kEn.queueSaveAsPlaylist(), "Save queue as a playlist"},
      {kEn.queueShuffleUpcoming(), "Shuffle upcoming tracks"},
      {kEn.queueClearUpcoming(), "Clear upcoming tracks"},
      {kEn.moreFromArtist("T1"), "More from T1"},
      {kEn.moreFromChat("T1"), "More from T1"},
      {kEn.queuePlayAll(), "Play all"},
      {kEn.videoTracks(), "Audio and subtitles"},
      {kEn.videoTracksAudio(), "Audio"},
      {kEn.videoTracksSubtitles(), "Subtitles"},
      {kEn.videoSubtitlesOff(), "Off"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

// Library chats, shelves, states and errors.
TEST(MessagesL2EnglishTest, LibraryChatsShelvesAndErrors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kEn.browseChats(), "Browse chats"},
      {kEn.channel(), "Channel"},
      {kEn.channelSelectionEdit(), "Edit selection"},
      {kEn.chat(), "Chat"},
      {kEn.chatSearchHint(), "Search chats"},
      {kEn.chatSortAlphabetical(), "A\u2013Z"},
      {kEn.chatStillScanningBody(), "The scan is still running. Check again in a moment."},
      {kEn.chatsAccessDenied(), "Couldn\u2019t access your chats. Sign in again. If the problem continues, contact support from Settings."},
      {kEn.chatsEmpty(), "No chats match this search."},
      {kEn.chatsNotFound(), "This chat is no longer available."},
      {kEn.chatsRequestInvalid(), "We could not complete this request. Check your selection and try again."},
      {kEn.chatsSessionExpired(), "Sign in again to keep using Corvanta."},
      {kEn.clearSearch(), "Clear search"},
      {kEn.collectionPlaylists(), "Playlists"},
      {kEn.collectionSongs(), "Tracks"},
      {kEn.createFolderWithChat(), "New shelf with this chat"},
      {kEn.defaultChannels(), "Channels"},
      {kEn.defaultGroups(), "Groups"},
      {kEn.defaultPrivateChats(), "Private chats"},
      {kEn.editFolder(), "Edit shelf"},
      {kEn.emptyLibrarySearch(), "No tracks or videos match these filters."},
      {kEn.forwardConsentRequired(), "Corvanta needs your permission before it can send anything from your account."},
      {kEn.group(), "Group"},
      {kEn.groupName(), "Shelf name"},
      {kEn.hideChatFromHome(), "Hide from home"},
      {kEn.hideChatFromHomeSubtitle(), "Its tracks leave the channels, groups and private shelves. The chat stays here and in search."},
      {kEn.keepFolderFresh(), "Automatically update this folder\u2019s music"},
      {kEn.libraryRefreshing(), "Updating your chats\u2026"},
      {kEn.libraryWaitingDescription(), "No chats were found in this list. Refresh to check again."},
      {kEn.libraryWaitingTitle(), "No chats to show yet"},
      {kEn.loadingChats(), "Loading your chats\u2026"},
      {kEn.manageFolders(), "Your shelves"},
      {kEn.mediaImportError(), "Your Telegram tracks could not be loaded. Try again in a moment."},
      {kEn.offlineChangeNotSaved(), "You're offline, so this change wasn't saved. Try again once you're back."},
      {kEn.offlineSnapshotAvailable(), "You're offline; showing what was last saved."},
      {kEn.queueMediaTypeMismatch(), "Music and videos cannot be added to the same queue."},
      {kEn.refreshChats(), "Refresh chats"},
      {kEn.retry(), "Try again"},
      {kEn.save(), "Save"},
      {kEn.searchInList(), "Search in this list"},
      {kEn.searchNoResults(), "No results for this search"},
      {kEn.showArchived(), "Show archived"},
      {kEn.showChatOnHome(), "Show on home"},
      {kEn.supportRouteProblem(), "Something is broken"},
      {kEn.syncErrorChatUnavailable(), "Some chats are no longer accessible \u2014 you may have left them, or they were deleted. Deselect them from your music sources and shelves to stop the warning."},
      {kEn.telegramUnavailableError(), "Corvanta or Telegram is not answering right now. Try again in a few minutes."},
      {kEn.unexpectedError(), "Something went wrong. Please try again."},
      {kEn.unnamedChat(), "Unnamed chat"},
      {kEn.yesterday(), "Yesterday"},
      {kEn.addChatToFolder("T1"), "Add to \u201CT1\u201D"},
      {kEn.folderChatLimit(1235), "A shelf holds up to 1,235 chats. Remove one to add another."},
      {kEn.removeChatFromFolder("T1"), "Remove from T1"},
      {kEn.syncChatLimit(1235), "Corvanta can keep up to 1,235 chats updated. Deselect some channels or turn off updates for another shelf or Telegram folder."},
      {kEn.syncProgress(1235, 1236, 1237), "Chats scanned: 1,235 of 1,236 \u00B7 Audio and video files: 1,237"},
      {kEn.chatPlayCount(1), "played once by you"},
      {kEn.chatPlayCount(7), "played 7 times by you"},
      {kEn.chatTrackCount(1), "1 track"},
      {kEn.chatTrackCount(7), "7 tracks"},
      {kEn.mediaItemCount(0), "No tracks or videos"},
      {kEn.mediaItemCount(1), "1 track or video"},
      {kEn.mediaItemCount(7), "7 tracks or videos"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

// Sign-in and sessions.
TEST(MessagesL2EnglishTest, SignInAndSessions) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kEn.activeDevicesSignOut(), "Sign this device out"},
      {kEn.activeDevicesSignOutOthers(), "Sign out everywhere else"},
      {kEn.chooseCountry(), "Choose country"},
      {kEn.codeDescription(), "Telegram sent a sign-in code. Check the delivery method shown in Telegram."},
      {kEn.codeHelpAction(), "Didn't receive the code?"},
      {kEn.codeHelpApp(), "Open Telegram on another device where you are signed in. Telegram selected that delivery method."},
      {kEn.codeHelpCall(), "Keep this phone available for Telegram's call. Wait for the resend timer before asking for another code."},
      {kEn.codeHelpOther(), "Check Telegram for the delivery instructions. This delivery method does not confirm that an SMS was sent."},
      {kEn.codeHelpSms(), "Check the text messages for this number. Wait for the resend timer before asking Telegram for another code."},
      {kEn.codeHelpWait(), "The resend option becomes available only when Telegram allows it."},
      {kEn.codeLabel(), "Sign-in code"},
      {kEn.countrySearchEmpty(), "No countries match this search."},
      {kEn.dataUseDetails(), "What Corvanta can access"},
      {kEn.deleteAccount(), "Delete account"},
      {kEn.deleteAccountFailed(), "The account was not deleted. Try once more."},
      {kEn.deleteAccountMismatch(), "That number does not match this account."},
      {kEn.disconnectTelegram(), "Disconnect Telegram"},
      {kEn.editPhone(), "Use another phone number"},
      {kEn.expiredChallengeError(), "This sign-in request expired. Ask for a new code."},
      {kEn.hidePassword(), "Hide password"},
      {kEn.incorrectCodeError(), "The code is incorrect or has expired. Check it and enter it again."},
      {kEn.incorrectPasswordError(), "That password is incorrect. Try again."},
      {kEn.invalidCode(), "The sign-in code must contain 4 to 8 digits"},
      {kEn.invalidFlowError(), "This sign-in step is no longer valid. Start again."},
      {kEn.invalidPassword(), "Enter your two-step verification password"},
      {kEn.invalidPhone(), "Enter a valid phone number for the selected country"},
      {kEn.invalidPhoneError(), "That phone number cannot be used to sign in."},
      {kEn.loginEyebrow(), "YOUR TELEGRAM MUSIC, IN ONE PLACE"},
      {kEn.loginHeroBody(), "Build a private library from tracks and videos in your Telegram chats and channels. Find what you want, arrange it in playlists, and press play."},
      {kEn.loginHeroTitle(), "Find and play your Telegram music."},
      {kEn.loginTitle(), "Sign in with Telegram"},
      {kEn.noTelegramAccountError(), "This number does not have a Telegram account yet. Create one in Telegram, then come back and sign in."},
      {kEn.openTelegramToSignUp(), "Open Telegram"},
      {kEn.passwordDescription(), "Two-step verification is enabled. Enter your Telegram password."},
      {kEn.passwordHelp(), "Forgot it? Telegram \u203A Settings \u203A Privacy and Security"},
      {kEn.passwordLabel(), "Two-step verification password"},
      {kEn.phoneDescription(), "Choose your country and enter the phone number connected to Telegram."},
      {kEn.phoneHint(), "202 555 0123"},
      {kEn.phoneLabel(), "Phone number"},
      {kEn.qrDescriptionDesktop(), "On your phone, open Telegram \u2192 Settings \u2192 Devices \u2192 Link Desktop Device, and point the camera at this code. No SMS code is needed. If two-step verification is enabled, you\u2019ll be asked for your Telegram password."},
      {kEn.qrImageLabel(), "QR code for signing in to Corvanta"},
      {kEn.qrNewCode(), "Show a new code"},
      {kEn.qrRetry(), "Try again"},
      {kEn.qrSignInDesktop(), "Sign in with a QR code"},
      {kEn.qrUsePhone(), "Use my phone number instead"},
      {kEn.qrWaiting(), "Waiting for confirmation in Telegram."},
      {kEn.requestCode(), "Send sign-in code"},
      {kEn.resendBySms(), "Send it by SMS instead"},
      {kEn.resendCode(), "Send code again"},
      {kEn.restoreError(), "Couldn\u2019t restore your previous sign-in."},
      {kEn.searchCountry(), "Search by country name or calling code"},
      {kEn.securityNotice(), "Corvanta scans recent audio and video in your channels, groups and private chats for Home. You can turn these category shelves off in Customize home. Selected chats are scanned through their full history. If you limit background scans to chosen chats, that limit also applies to Saved Messages and category shelves. Only audio and video files and their captions are read; messages without audio or video are not read. Your Telegram session is stored encrypted on our server, never on this device. End it from Telegram\u2019s own device list, or delete your Corvanta account."},
      {kEn.sessionInAFileNotice(), "This desktop has no key service, so your sign-in is kept in a file protected by your user account's file permissions, not encrypted. For stronger protection, install or unlock your system keyring (gnome-keyring or KWallet)."},
      {kEn.showPassword(), "Show password"},
      {kEn.termsAcceptNotice(), "By continuing you accept the terms of service."},
      {kEn.termsOfService(), "Terms of service"},
      {kEn.unofficialNotice(), "Corvanta is independent of Telegram. Signing in lets it read audio and video across your channels, groups and private chats."},
      {kEn.unsupportedLoginMethodError(), "Telegram asked for a sign-in method this app cannot complete. Use Telegram Desktop or Web to sign in, then try again."},
      {kEn.updateRequiredBody(), "This version is no longer supported. Update to continue using Corvanta."},
      {kEn.verifyCode(), "Verify code"},
      {kEn.verifyPassword(), "Verify and continue"},
      {kEn.invalidPhoneWithNumber("T1"), "Enter a valid phone number: T1"},
      {kEn.resendCodeIn(1, "1"), "Send code again in 1 second"},
      {kEn.resendCodeIn(7, "7"), "Send code again in 7 seconds"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

// The player and the queue.
TEST(MessagesL2EnglishTest, PlayerAndQueue) {
  // playbackPositionValue and queuePosition give the same pattern, "T1 of T2" and "1,235 of
  // 1,236", but take different arguments: the first inserts finished texts such as durations, the
  // second formats numbers by the language's rules. playbackThrottled(1) says "about a minute"
  // without a digit, and queueAddedCount(0) is a full sentence about tracks that were already
  // there. Neither can be made from the text for 7 by changing the number.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kEn.addToPlaylist(), "Add to playlist"},
      {kEn.audio(), "Audio"},
      {kEn.batteryHelpBody(), "Android ended the app while music was playing in the background. Battery limits may be involved, but this does not prove the cause."},
      {kEn.batteryHelpDontShowAgain(), "Don't show again"},
      {kEn.batteryHelpOpenSettings(), "Open battery settings"},
      {kEn.batteryHelpSaveFailed(), "Your choice could not be saved. Please try again."},
      {kEn.batteryHelpSettingsUnavailable(), "Open your phone's settings, find Corvanta, and check its battery settings."},
      {kEn.batteryHelpSteps(), "In system settings, find Corvanta and allow background activity or choose Unrestricted battery use. If the app info page opens, look under Battery. Option names vary by phone. Allowing background activity may use more battery."},
      {kEn.batteryHelpTitle(), "Playback stopped in the background"},
      {kEn.handoffTitle(), "Continue on another device"},
      {kEn.handoffUnavailable(), "Continuation unavailable or expired. Try again while both devices are online."},
      {kEn.home(), "Home"},
      {kEn.nextTrack(), "Next track"},
      {kEn.nowPlaying(), "Now playing"},
      {kEn.pausePlayback(), "Pause"},
      {kEn.playPlayback(), "Play"},
      {kEn.playQueue(), "Queue"},
      {kEn.playbackAudioFocusDenied(), "Another app is using the audio right now. Pause it and try again."},
      {kEn.playbackError(), "Couldn't play this. Check your internet connection and try again."},
      {kEn.playbackFailed(), "This file could not be played. Try again."},
      {kEn.playbackGone(), "This file is no longer available from Telegram. Choose another file to play."},
      {kEn.playbackPosition(), "Position"},
      {kEn.playbackSpeed(), "Speed"},
      {kEn.playbackStopped(), "Playback stopped"},
      {kEn.previousTrack(), "Previous track"},
      {kEn.queueLoadFailed(), "Couldn't load more. Try again"},
      {kEn.removedFromQueue(), "Removed from the queue"},
      {kEn.repeatOff(), "Repeat off"},
      {kEn.repeatQueue(), "Repeat queue"},
      {kEn.repeatTrack(), "Repeat track"},
      {kEn.sessionEndedError(), "You\u2019ve been signed out. Sign in again to continue."},
      {kEn.sleepAfterTrack(), "After this track ends"},
      {kEn.sleepAfterVideo(), "After this video ends"},
      {kEn.sleepTimer(), "Sleep timer"},
      {kEn.sleepTimerCustom(), "Choose a time"},
      {kEn.sleepTimerOff(), "Turn off timer"},
      {kEn.undo(), "Undo"},
      {kEn.unknownArtist(), "Unknown artist"},
      {kEn.unplayableTrack(), "Wouldn\u2019t load"},
      {kEn.video(), "Video"},
      {kEn.volume(), "Volume"},
      {kEn.playbackPositionValue("T1", "T2"), "T1 of T2"},
      {kEn.queuePosition(1235, 1236), "1,235 of 1,236"},
      {kEn.playbackThrottled(1), "Telegram limited playback. Playing again in about a minute."},
      {kEn.playbackThrottled(7), "Telegram limited playback. Playing again in about 7 minutes."},
      {kEn.queueAddedCount(0), "Everything here is already in the queue"},
      {kEn.queueAddedCount(1), "1 track added to the queue"},
      {kEn.queueAddedCount(7), "7 tracks added to the queue"},
      {kEn.queueCleared(1), "1 track removed from the queue"},
      {kEn.queueCleared(7), "7 tracks removed from the queue"},
  };
  // A row that fails for 1 while its neighbour for 7 passes points to the one form of that
  // message; when both fail, the wording they share has probably changed.
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

// Media actions and downloads.
TEST(MessagesL2EnglishTest, MediaActionsAndDownloads) {
  // downloadProgress(1235) is no real percentage; it shows that the number is grouped like any
  // other decimal before the percent sign is added. mediaPlayCount takes a count and a text: 1
  // gives "Played once, last T1", with the text kept and the count turned into a word.
  // queuePrepared reads like queueAddedCount for 1 and 7 here, but the two are different messages,
  // and their Russian word order differs. downloadsWaiting and removedCount use the same words for
  // 1 and 7.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kEn.addToFavorites(), "Add to favorites"},
      {kEn.addToQueue(), "Add to queue"},
      {kEn.alreadyInQueue(), "Already in the queue"},
      {kEn.clearDownloads(), "Delete all downloads"},
      {kEn.deleteDownload(), "Remove download"},
      {kEn.downloadFailed(), "The download did not finish. Check your connection and the free space on this computer, then try again."},
      {kEn.downloadForOffline(), "Download for offline playback"},
      {kEn.downloadGone(), "No longer on Telegram"},
      {kEn.downloadLimit(), "Storage limit"},
      {kEn.downloadWaitingForWifi(), "Waiting for an unmetered connection"},
      {kEn.downloaded(), "Downloaded"},
      {kEn.downloading(), "Downloading"},
      {kEn.downloadsDescription(), "Music and videos available to play on this device."},
      {kEn.downloadsKeep(), "Keep for offline"},
      {kEn.downloadsRetryAll(), "Try again"},
      {kEn.editDetails(), "Edit details"},
      {kEn.fileName(), "File name"},
      {kEn.fileSize(), "File size"},
      {kEn.forwardConsentShareBody(), "Corvanta sends your selected track and note to the chats you choose, from your own Telegram account. It contacts no other recipients. You can withdraw this permission at any time."},
      {kEn.mediaAroundThisDate(), "More from this chat around this date"},
      {kEn.mediaCaption(), "Caption"},
      {kEn.mediaDetails(), "Details"},
      {kEn.mediaTypeMusic(), "Music"},
      {kEn.moveToTop(), "Move to the top"},
      {kEn.musicQueue(), "Music queue"},
      {kEn.noDownloadedMedia(), "Nothing has been downloaded for offline playback yet."},
      {kEn.openSourceInApp(), "Open in Corvanta"},
      {kEn.removeFromFavorites(), "Remove from favorites"},
      {kEn.removeFromPlaylist(), "Remove from playlist"},
      {kEn.retryDownload(), "Retry download"},
      {kEn.shareMessageLinkPrivateSubtitle(), "Only people with access to this chat can open the link"},
      {kEn.videoQueue(), "Video queue"},
      {kEn.downloadProgress(1235), "Downloading 1,235%"},
      {kEn.fileSizeMegabytes("T1"), "T1 MB"},
      {kEn.mediaEditedAt("T1"), "Edited T1"},
      {kEn.mediaMoreFromArtist("T1"), "More from T1"},
      {kEn.mediaUploadedAt("T1"), "Uploaded T1"},
      {kEn.downloadsWaiting(1), "1 waiting"},
      {kEn.downloadsWaiting(7), "7 waiting"},
      {kEn.mediaPlayCount(1, "T1"), "Played once, last T1"},
      {kEn.mediaPlayCount(7, "T1"), "Played 7 times, last T1"},
      {kEn.queuePrepared(1), "1 track added to the queue"},
      {kEn.queuePrepared(7), "7 tracks added to the queue"},
      {kEn.removedCount(1), "1 removed"},
      {kEn.removedCount(7), "7 removed"},
  };
  // These rows cover English only. Forms that English does not have, such as few and many, are
  // reached by the plural tests below.
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}
// Exact 0, 1 and 2 forms win over the language's category; a form may write a word or a fixed
// digit instead of the count.
TEST(MessagesL2PluralTest, FixedFormsAndFallbacks) {
  // Three paths lead to a text. An exact form wins first: Russian 0 is in many, but
  // activeDevicesSignedOutOthers has a zero form, so that is used. Next comes the category:
  // Persian puts 0 in one, so removeDownloadsTitle(0) reads the same as for 1. Last comes other:
  // Turkish 1 is in one, but removeDownloadsTitle has no such form there, so the text is "1
  // indirme kaldırılsın mı?". Adding a zero or one form to a language therefore changes the result
  // for these counts.
  expectAll({
      // Every language has a zero form here, Russian included although its rules have no zero.
      {kEn.activeDevicesSignedOutOthers(0), "Nothing else was signed in"},
      {kEn.activeDevicesSignedOutOthers(1), "1 device signed out"},
      {kEn.activeDevicesSignedOutOthers(5), "5 devices signed out"},
      {kRu.activeDevicesSignedOutOthers(0), "Других входов не было"},
      {kFa.activeDevicesSignedOutOthers(0), "دستگاه دیگری وارد نبود"},
      {kTr.activeDevicesSignedOutOthers(0), "Başka giriş yoktu"},
      {kAr.activeDevicesSignedOutOthers(0), "لم يكن هناك جهاز آخر"},
      {kAr.activeDevicesSignedOutOthers(2), "خرج جهازان"},
      {kAr.activeDevicesSignedOutOthers(11), "خرج 11 جهازًا"},
      {kRu.activeDevicesSignedOutOthers(21), "Вышли на 21 устройстве"},
      // The Persian one form shows the count, in Persian digits.
      {kFa.unreadMessages(1), "۱ پیام خوانده\u200Cنشده"},
      {kEn.unreadMessages(1), "1 unread message"},
      {kRu.unreadMessages(5), "5 непрочитанных сообщений"},
      {kRu.unreadMessages(21), "21 непрочитанное сообщение"},
      {kAr.unreadMessages(2), "رسالتان غير مقروءتان"},
      {kEn.duplicatesSkipped(1200), "1,200 duplicates skipped"},
      {kFa.duplicatesSkipped(1200), "۱٬۲۰۰ مورد تکراری رد شد"},
      {kAr.duplicatesSkipped(1), "تم تخطي مقطع مكرر"},
      // No number in the English and Persian one forms; Turkish has only the other form.
      {kEn.removeDownloadsTitle(1), "Remove this download?"},
      {kFa.removeDownloadsTitle(1), "این دانلود حذف شود؟"},
      {kFa.removeDownloadsTitle(0), "این دانلود حذف شود؟"},
      {kTr.removeDownloadsTitle(1), "1 indirme kaldırılsın mı?"},
      {kRu.removeDownloadsTitle(5), "Удалить 5 загрузок?"},
      {kAr.forwardSentToChats(2), "أُرسل إلى محادثتين"},
      {kRu.forwardSentToChats(12), "Отправлено в 12 чатов"},
      {kRu.forwardSentToChats(22), "Отправлено в 22 чата"},
      // Without an Arabic zero form, 0 takes the other form.
      {kAr.mediaInChats(0), "في 0 محادثة"},
      {kAr.mediaOtherCopies(0), "المقطع نفسه في 0 محادثة أخرى"},
      {kFa.mediaInChats(1), "در ۱ چت"},
      {kTr.mediaInChats(1), "1 sohbette"},
      {kAr.keepFolderFreshConfirm(0), "لا توجد في هذا المجلد محادثات ليفحصها Corvanta."},
      {kEn.keepFolderFreshConfirm(1), "Corvanta will regularly check music in this folder\u2019s one chat."},
      {kRu.keepFolderFreshConfirm(5), "Corvanta будет регулярно проверять музыку в 5 чатах этой папки."},
      {kEn.downloadsFailedCount(1), "1 could not be downloaded"},
      {kFa.downloadsFailedCount(1), "۱ مورد دانلود نشد"},
      {kAr.downloadsFailedCount(2), "تعذّر تنزيل ملفين"},
      // The sleep timer's last second shows 0 minutes.
      {kEn.sleepTimerRemaining(0), "0 min left"},
      {kAr.sleepTimerRemaining(0), "بقي أقل من دقيقة"},
      {kRu.sleepTimerRemaining(0), "осталось 0 мин"},
      {kFa.sleepTimerRemaining(0), "۰ دقیقه مانده"},
      {kEn.sleepTimerRemaining(1), "1 min left"},
      {kAr.sleepTimerRemaining(1), "بقيت دقيقة واحدة"},
      {kAr.sleepTimerRemaining(2), "بقيت دقيقتان"},
      {kRu.sleepTimerRemaining(21), "осталась 21 мин"},
      {kAr.sleepTimerRemaining(21), "بقيت 21 دقيقةً"},
      {kTr.sleepTimerRemaining(1), "1 dk kaldı"},
  });
}

// resendCodeIn receives a count and the text to show for it. The calls below pass "whatever" or
// "S" as the text to separate the two: the words around it must follow the count, and the text
// must come out untouched. In real use both describe the same number of seconds, and the text is
// already written in the digits of the language.
TEST(MessagesL2PluralTest, ResendCodeCountChoosesTheFormAndSecondsIsInsertedUnchanged) {
  // The count is never inserted: the fixed forms ignore the text, the others show it as given.
  EXPECT_EQ(kEn.resendCodeIn(1, "whatever"), "Send code again in 1 second");
  // The other form takes the text, so here the 30 on screen comes from the second argument. With
  // 1, the line above, the digit belongs to the form itself and the argument is dropped.
  EXPECT_EQ(kEn.resendCodeIn(30, "30"), "Send code again in 30 seconds");
  // Arabic writes one second in words, so the "1" that is passed does not appear.
  EXPECT_EQ(kAr.resendCodeIn(1, "1"), "إرسال الرمز مرة أخرى بعد ثانية واحدة");
  // The Arabic dual carries the number two in the noun's ending. No digit is needed, and the
  // passed "2" is dropped as well.
  EXPECT_EQ(kAr.resendCodeIn(2, "2"), "إرسال الرمز مرة أخرى بعد ثانيتين");
  // The few form covers counts whose last two digits are 3 to 10, so 103 joins 3 and 10. The text
  // is S for all three, which is why the count is streamed: without it a failure would not say
  // which pass of the loop it came from.
  for (int count : {3, 10, 103}) EXPECT_EQ(kAr.resendCodeIn(count, "S"), "إرسال الرمز مرة أخرى بعد S ثوانٍ") << count;
  // Two categories meet here: 11 and 99 are many, while 100, 101 and 102 are other. The noun is
  // the same for both, so the five counts share one text. 101 and 102 also show that the fixed
  // words for one and two are not reused for larger counts that end in those digits.
  for (int count : {11, 99, 100, 101, 102}) EXPECT_EQ(kAr.resendCodeIn(count, "S"), "إرسال الرمز مرة أخرى بعد S ثانية") << count;
  // Unlike English and Arabic, the Russian one form shows the text, because 21 and 101 use it as
  // well as 1. Fixed words for one second would be wrong for those two.
  for (int count : {1, 21, 101}) EXPECT_EQ(kRu.resendCodeIn(count, "S"), "Отправить код ещё раз через S секунду") << count;
  // Last digits 2 to 4 take the few form, in the twenties as well: 22 and 24 read like 2 and 4.
  for (int count : {2, 3, 4, 22, 24}) EXPECT_EQ(kRu.resendCodeIn(count, "S"), "Отправить код ещё раз через S секунды") << count;
  // Here are 0 and 5 to 9 as last digits, and the teens. 11, 12 and 14 end like 1, 2 and 4 but
  // still take many, so a rule that looked at the last digit alone would fail on these three,
  // while 5, 20 and 25 would pass.
  for (int count : {5, 11, 12, 14, 20, 25}) EXPECT_EQ(kRu.resendCodeIn(count, "S"), "Отправить код ещё раз через S секунд") << count;
  // Persian and Turkish keep one wording for all these counts. 1 and 2 are included because an
  // exact form added for either would be preferred to the general one and would show up here.
  for (int count : {1, 2, 30}) {
    // The text stands in the middle of the sentence and is shown for 1 as well, so the caller has
    // to pass it in Persian digits.
    EXPECT_EQ(kFa.resendCodeIn(count, "S"), "ارسال دوبارهٔ کد، S ثانیهٔ دیگر") << count;
    EXPECT_EQ(kTr.resendCodeIn(count, "S"), "Kodu S saniye sonra yeniden gönder") << count;
  }
}

// Counts are picked where the form changes: 0, 1 and 2 for exact forms, 5 and 11 for few and many
// in Arabic, 21 and 101 for the return of one in Russian. A change in the rules or in a message's
// forms should therefore move at least one row.
TEST(MessagesL2PluralTest, PlayerAndQueueCounts) {
  // queueAddedCount shows the Arabic range in full: 0 is a sentence, 1 and 2 are words, 5 takes
  // few, 11 and 21 take many, and 101 takes other, with a different noun ending for the last two
  // groups. In Russian the verb changes too, "добавлен" for 1, 21 and 101 but "добавлено" for 2, 5
  // and 11, so each form has to hold the whole sentence and not just the noun. queuePosition(1000,
  // 1234) shows that both numbers are grouped, with U+00A0 in Russian.
  expectAll({
      {kRu.playbackThrottled(1), "Telegram ограничил воспроизведение. Продолжим примерно через минуту."},
      {kRu.playbackThrottled(2), "Telegram ограничил воспроизведение. Продолжим примерно через 2 минуты."},
      {kRu.playbackThrottled(5), "Telegram ограничил воспроизведение. Продолжим примерно через 5 минут."},
      {kRu.playbackThrottled(11), "Telegram ограничил воспроизведение. Продолжим примерно через 11 минут."},
      {kAr.playbackThrottled(5), "قيّد تيليجرام التشغيل، وسيُستأنف بعد 5 دقائق تقريبًا."},
      {kAr.playbackThrottled(2), "قيّد تيليجرام التشغيل، وسيُستأنف بعد دقيقتين تقريبًا."},
      {kFa.playbackThrottled(1), "تلگرام پخش را محدود کرده؛ حدود یک دقیقهٔ دیگر ادامه می\u200Cیابد."},
      {kEn.queueAddedCount(0), "Everything here is already in the queue"},
      {kAr.queueAddedCount(0), "كلها موجودة في قائمة الانتظار بالفعل"},
      {kFa.queueAddedCount(0), "همه\u200Cشان از قبل در صف بودند"},
      {kRu.queueAddedCount(0), "Всё это уже в очереди"},
      {kTr.queueAddedCount(0), "Hepsi zaten sırada"},
      {kAr.queueAddedCount(1), "أُضيف مقطع واحد إلى قائمة الانتظار"},
      {kAr.queueAddedCount(2), "أُضيف مقطعان إلى قائمة الانتظار"},
      {kAr.queueAddedCount(5), "أُضيفت 5 مقاطع إلى قائمة الانتظار"},
      {kAr.queueAddedCount(11), "أُضيف 11 مقطعًا إلى قائمة الانتظار"},
      {kAr.queueAddedCount(21), "أُضيف 21 مقطعًا إلى قائمة الانتظار"},
      {kAr.queueAddedCount(101), "أُضيف 101 مقطع إلى قائمة الانتظار"},
      {kRu.queueAddedCount(1), "В очередь добавлен 1 трек"},
      {kRu.queueAddedCount(2), "В очередь добавлено 2 трека"},
      {kRu.queueAddedCount(5), "В очередь добавлено 5 треков"},
      {kRu.queueAddedCount(11), "В очередь добавлено 11 треков"},
      {kRu.queueAddedCount(21), "В очередь добавлен 21 трек"},
      {kRu.queueAddedCount(101), "В очередь добавлен 101 трек"},
      {kFa.queueCleared(1), "یک آهنگ از صف برداشته شد"},
      {kTr.queueCleared(3), "Sıradan 3 parça kaldırıldı"},
      {kEn.queuePosition(3, 12), "3 of 12"},
      {kFa.queuePosition(3, 12), "۳ از ۱۲"},
      {kTr.queuePosition(3, 12), "3 / 12"},
      {kRu.queuePosition(1000, 1234), "1\u00A0000 из 1\u00A0234"},
      {kFa.queuePosition(1000, 1234), "۱٬۰۰۰ از ۱٬۲۳۴"},
      // Turkish reads the length first; the durations keep their leading left-to-right marks.
      {kTr.playbackPositionValue("\u200E1:05", "\u200E3:20"), "\u200E3:20 içinde \u200E1:05"},
      {kAr.playbackPositionValue("\u200E1:05", "\u200E3:20"), "\u200E1:05 من \u200E3:20"},
  });
}

// Messages differ in which forms they have, and so the same count can take different paths. For 0,
// some messages here have a sentence of their own and others show the digit, which is why 0 is
// tested for several messages and not only once.
TEST(MessagesL2PluralTest, LibraryAndMediaCounts) {
  // mediaItemCount has a zero form in all five languages. chatTrackCount has one in Arabic, while
  // Russian 0 falls in many and gives "0 треков". chatPlayCount has none in Arabic, so 0 takes
  // other and shows the digit. For syncRunning(1, ...) Arabic uses fixed words and drops the text,
  // but Persian inserts it, so the row passes "۱", already a Persian digit; a "1" would come out
  // as it is. The letters are typed directly, so the source has to stay in UTF-8.
  expectAll({
      {kEn.mediaItemCount(0), "No tracks or videos"},
      {kAr.mediaItemCount(0), "لا مقاطع ولا فيديوهات"},
      {kFa.mediaItemCount(0), "بدون آهنگ یا ویدیو"},
      {kRu.mediaItemCount(0), "Нет треков или видео"},
      {kTr.mediaItemCount(0), "Parça veya video yok"},
      {kFa.mediaItemCount(1), "۱ آهنگ یا ویدیو"},
      {kRu.mediaItemCount(1), "1 трек или видео"},
      {kRu.mediaItemCount(21), "21 трек или видео"},
      {kRu.mediaItemCount(3), "3 трека или видео"},
      {kRu.mediaItemCount(5), "5 треков или видео"},
      {kRu.mediaItemCount(12), "12 треков или видео"},
      {kAr.mediaItemCount(2), "مقطعان أو فيديوهان"},
      {kAr.mediaItemCount(7), "7 مقاطع وفيديوهات"},
      {kAr.mediaItemCount(15), "15 مقطعًا أو فيديو"},
      {kAr.mediaItemCount(100), "100 مقطع أو فيديو"},
      {kEn.chatTrackCount(0), "0 tracks"},
      {kAr.chatTrackCount(0), "لا مقاطع"},
      {kFa.chatTrackCount(0), "۰ آهنگ"},
      {kFa.chatTrackCount(1), "۱ آهنگ"},
      {kRu.chatTrackCount(0), "0 треков"},
      {kTr.chatTrackCount(1), "1 parça"},
      {kEn.chatPlayCount(1), "played once by you"},
      {kFa.chatPlayCount(1), "یک بار پخش کرده\u200Cای"},
      {kAr.chatPlayCount(0), "شغّلتها 0 مرة"},
      {kTr.chatPlayCount(1), "1 kez çaldın"},
      {kEn.queuePrepared(1), "1 track added to the queue"},
      {kAr.queuePrepared(2), "تمت إضافة مقطعين إلى قائمة الانتظار"},
      {kAr.queuePrepared(3), "تمت إضافة 3 مقاطع إلى قائمة الانتظار"},
      {kAr.queuePrepared(11), "تمت إضافة 11 مقطعًا إلى قائمة الانتظار"},
      {kAr.queuePrepared(100), "تمت إضافة 100 مقطع إلى قائمة الانتظار"},
      {kRu.queuePrepared(21), "21 трек добавлен в очередь"},
      {kRu.queuePrepared(12), "12 треков добавлено в очередь"},
      {kEn.mediaPlayCount(1, "today"), "Played once, last today"},
      {kAr.mediaPlayCount(2, "X"), "شُغّل مرتين، آخرها X"},
      {kRu.mediaPlayCount(3, "X"), "Прослушано 3 раза, последний раз X"},
      {kTr.mediaPlayCount(1, "X"), "1 kez çalındı, son: X"},
      {kFa.downloadsWaiting(1), "۱ در انتظار"},
      {kFa.downloadsWaiting(5), "۵ در انتظار"},
      {kRu.removedCount(22), "22 удалено"},
      {kFa.removedCount(1), "۱ مورد حذف شد"},
      {kAr.syncRunning(1, "1"), "جارٍ فحص محادثة واحدة…"},
      {kFa.syncRunning(1, "۱"), "در حال بررسی ۱ چت…"},
  });
}

// Product limits are arguments that every caller fills with the same value, formatted like any count.
TEST(MessagesL2ArgumentsTest, LimitsAndOrderOfArguments) {
  expectAll({
      {kEn.syncSourcesExcluded("\u2068Jazz\u2069", 30),
       "These chats are outside the 30-chat scan limit: \u2068Jazz\u2069. Turn off updates for another shelf or Telegram folder to keep them updated."},
      {kFa.syncSourcesExcluded("X", 30),
       "این چت\u200Cها بیرون از سقف بررسی ۳۰ چت هستند: X. برای به\u200Cروز ماندنشان، به\u200Cروزرسانی قفسه یا پوشهٔ تلگرام دیگری را خاموش کن."},
      {kEn.folderChatCountOfLimit(20, 20), "20 of 20 chats"},
      {kFa.folderChatCountOfLimit(20, 20), "۲۰ از ۲۰ چت"},
      {kTr.folderChatCountOfLimit(3, 20), "20 sohbetten 3 tanesi"},
      {kEn.folderChatLimit(20), "A shelf holds up to 20 chats. Remove one to add another."},
      {kFa.folderChatLimit(20), "هر قفسه حداکثر ۲۰ چت جا دارد. برای افزودن چت تازه، یکی را بردار."},
      {kAr.syncChatLimit(30), "يمكن تحديث 30 محادثة بحد أقصى. ألغِ اختيار بعض القنوات أو أوقف تحديث مجلد شخصي آخر أو مجلد تيليجرام."},
      {kFa.newChatShelfDescription(20), "تازه\u200Cترین آهنگ\u200Cها از حداکثر ۲۰ چت تلگرام."},
      {kEn.newChatShelfDescription(20), "Newest tracks from up to 20 Telegram chats."},
      {kEn.newPlaylistShelfDescription(10), "Newest media from up to 10 playlists of one kind."},
      {kEn.shelfLimitReached(20), "You already have 20 shelves. Delete one to add another."},
      {kEn.forwardChatLimit(5), "Up to 5 chats at a time."},
      {kTr.forwardPartiallySent(2, 5), "5 sohbetten 2 tanesine gönderildi."},
      {kEn.syncProgress(3, 12, 1234), "Chats scanned: 3 of 12 \u00B7 Audio and video files: 1,234"},
      {kTr.syncProgress(3, 12, 1234), "Taranan sohbet: 3 / 12 \u00B7 Ses ve video dosyası: 1.234"},
      {kRu.syncProgress(3, 12, 1234), "Просканировано чатов: 3 из 12 \u00B7 Аудио- и видеофайлов: 1\u00A0234"},
      {kFa.syncProgress(3, 12, 1234), "چت\u200Cهای بررسی\u200Cشده: ۳ از ۱۲ \u00B7 فایل\u200Cهای صوتی و ویدیویی: ۱٬۲۳۴"},
      {kEn.downloadProgress(7), "Downloading 7%"},
      {kTr.downloadProgress(7), "İndiriliyor %7"},
      {kFa.downloadProgress(7), "در حال دانلود ۷%"},
      {kTr.downloadsUsage("1,2 GB", "5 GB"), "1,2 GB / 5 GB"},
      {kRu.downloadsUsage("A", "B"), "A из B"},
      {kFa.downloadsUsage("۱ گیگابایت", "۵ گیگابایت"), "۱ گیگابایت از ۵ گیگابایت"},
      {kFa.fileSizeMegabytes("۱۲٫۵"), "۱۲٫۵ مگابایت"},
      {kTr.moreFromArtist("X"), "X sanatçısından daha fazlası"},
      {kTr.moreFromChat("X"), "X sohbetinden daha fazlası"},
      {kRu.moreFromChat("X"), "Ещё из X"},
      {kTr.mediaMoreFromArtist("X"), "X için daha fazlası"},
      {kRu.mediaViews("1\u00A0200"), "Просмотров: 1\u00A0200"},
      {kTr.chatTileUpdated("5 dakika önce"), "5 dakika önce güncellendi"},
      {kAr.removeChatFromFolder("X"), "إزالة من X"},
      {kRu.removeChatFromFolder("X"), "Убрать из «X»"},
      {kTr.addChatToFolder("X"), "\u201CX\u201D klasörüne ekle"},
  });
}

// A text argument can hold direction marks, spaces and digits that formatting would spoil. The
// loop checks in all five languages that such an argument comes out byte for byte, and that the
// share message does not use its argument at all.
TEST(MessagesL2ArgumentsTest, TextArgumentsAreInsertedUnchanged) {
  // U+2066 and U+2069 open and close a left-to-right isolate, which keeps the parts of a phone
  // number in order inside Arabic or Persian text. If a catalogue dropped either mark or rewrote
  // the digits, the searches below would not find the string.
  const std::string isolatedNumber = "\u2066+1 202 555 0123\u2069";
  // The catalogues have five different types, and a braced list in a range-based for needs one
  // element type. The casts to the base pointer provide it; without them the list's type cannot be
  // deduced.
  for (const AppLocalizations* catalogue : {static_cast<const AppLocalizations*>(&kAr), static_cast<const AppLocalizations*>(&kEn),
                                            static_cast<const AppLocalizations*>(&kFa), static_cast<const AppLocalizations*>(&kRu),
                                            static_cast<const AppLocalizations*>(&kTr)}) {
    // Stored once, as its length is needed before its end is cut out. The size has to be checked
    // first: the sizes are unsigned, so with a shorter text the subtraction below would wrap
    // around and substr would throw std::out_of_range. ASSERT_GE leaves the test at that point, so
    // later languages are not checked.
    const std::string text = catalogue->invalidPhoneWithNumber(isolatedNumber);
    // A fixed prefix that ends with ": ", then the entry.
    ASSERT_GE(text.size(), isolatedNumber.size() + 2) << catalogue->localeName();
    // Compares the end of the text, two bytes longer than the entry. Sizes are in bytes: each mark
    // takes three and the number fifteen, so the entry has 21 and the last 23 are compared. In
    // English the text has 49 bytes, and the cut starts at 26, right after "number". This also
    // proves that nothing follows the entry.
    EXPECT_EQ(text.substr(text.size() - isolatedNumber.size() - 2), ": " + isolatedNumber) << catalogue->localeName();
    // Only the presence of the number is checked, because its place differs: in English a full
    // stop follows it, so a comparison of the end would not work.
    EXPECT_NE(catalogue->codeSentBySms(isolatedNumber).find(isolatedNumber), std::string::npos) << catalogue->localeName();
    // The track marker is replaced later by the share link, so every language keeps it whatever is passed.
    EXPECT_NE(catalogue->shareTrackMessage("ignored").find("{title}"), std::string::npos) << catalogue->localeName();
    // Together with the check above, this fixes both halves of the rule: the marker stays, and the
    // argument leaves no trace. If a catalogue began to insert its argument, the marker would be
    // gone before the share link could fill it.
    EXPECT_EQ(catalogue->shareTrackMessage("ignored").find("ignored"), std::string::npos) << catalogue->localeName();
  }
}

// Some numbers and capitals are written into the texts themselves and pass through no formatter.
// Nothing but these checks ties them to each other, so a new time limit or code length has to be
// changed by hand in all five languages.
TEST(MessagesL2GivenTextsTest, FixedNumbersAndCapitalsOfEachLanguage) {
  // The extension and the sign-out lag state 15 minutes in every language, Persian in its digits.
  for (const AppLocalizations* catalogue : {static_cast<const AppLocalizations*>(&kAr), static_cast<const AppLocalizations*>(&kEn),
                                            static_cast<const AppLocalizations*>(&kRu), static_cast<const AppLocalizations*>(&kTr)}) {
    // A search is enough here, since the words around the number differ by language. Persian is
    // left out of this loop because its texts use other digits, and it is checked after the loop.
    EXPECT_NE(catalogue->sleepTimerExtend().find("15"), std::string::npos) << catalogue->localeName();
    // Finds the same digits, but for a different duration: this is how long a signed-out device
    // may take to notice. The two times may change independently.
    EXPECT_NE(catalogue->activeDevicesLag().find("15"), std::string::npos) << catalogue->localeName();
    // Looks for the lower bound of the code length. The full range, 4 to 8, is compared as a whole
    // sentence for English in SignInAndSessions and for Persian in the table below.
    EXPECT_NE(catalogue->invalidCode().find("4"), std::string::npos) << catalogue->localeName();
  }
  // These digits are U+06F1 and U+06F5. The Arabic-Indic U+0661 and U+0665 look much the same but
  // are other characters and would not be found.
  EXPECT_NE(kFa.sleepTimerExtend().find("۱۵"), std::string::npos);
  EXPECT_NE(kFa.activeDevicesLag().find("۱۵"), std::string::npos);
  expectAll({
      {kFa.invalidCode(), "کد ورود باید بین ۴ تا ۸ رقم باشد"},
      {kEn.loginEyebrow(), "YOUR TELEGRAM MUSIC, IN ONE PLACE"},
      {kRu.loginEyebrow(), "ВАША МУЗЫКА ИЗ TELEGRAM В ОДНОМ МЕСТЕ"},
      {kTr.loginEyebrow(), "TELEGRAM MÜZİĞİN TEK BİR YERDE"},
      {kRu.playingFrom(), "ИГРАЕТ ИЗ"},
      {kTr.playingFrom(), "ŞURADAN ÇALINIYOR"},
      {kAr.phoneHint(), "202 555 0123"},
      {kFa.phoneHint(), "0912 123 4567"},
      {kRu.phoneHint(), "912 345 67 89"},
      {kTr.phoneHint(), "532 555 0123"},
      {kAr.passwordHelp(), "نسيتها؟ تيليجرام \u2039 الإعدادات \u2039 الخصوصية والأمان"},
      {kRu.passwordHelp(), "Забыли? Telegram \u203A Настройки \u203A Конфиденциальность \u203A Двухэтапная проверка"},
      // Persian names the sign-in Telegram shows in Latin letters and the app in its own script.
      {kFa.telegramDeviceNotice(), "تلگرام یک ورود تازه به نام Corvanta نشان می\u200Cدهد؛ این دسترسی مربوط به کوروانتا است."},
      // Turkish suffixes on the product's name fit its final "a".
      {kTr.qrImageLabel(), "Corvanta'ya giriş için QR kodu"},
      {kTr.updateRequiredBody(), "Bu sürüm artık desteklenmiyor. Corvanta'yı kullanmaya devam etmek için güncelle."},
      {kTr.batteryHelpSettingsUnavailable(), "Telefon ayarlarını aç, Corvanta'yı bul ve pil ayarlarını kontrol et."},
      {kTr.batteryHelpSteps(), "Telefon ayarlarında Corvanta'yı bul ve arka plan etkinliğine izin ver veya pil kullanımını kısıtlamasız yap. Uygulama bilgileri açılırsa Pil bölümüne bak. Seçenek adları telefona göre değişir. Arka plan etkinliği pil tüketimini artırabilir."},
      {kFa.updateRequiredBody(), "این نسخه دیگر پشتیبانی نمی\u200Cشود. برای ادامه، کوروانتا را به\u200Cروز کن."},
      {kAr.audio(), "صوت"},
      {kFa.audio(), "صوت"},
      {kTr.video(), "Video"},
  });
  // Texts that two keys share in every language.
  for (const AppLocalizations* catalogue : {static_cast<const AppLocalizations*>(&kAr), static_cast<const AppLocalizations*>(&kEn),
                                            static_cast<const AppLocalizations*>(&kFa), static_cast<const AppLocalizations*>(&kRu),
                                            static_cast<const AppLocalizations*>(&kTr)}) {
    // Both are separate messages, so a translator can change one and forget the other. Whoever
    // rewords one text of a pair has to reword its partner in the same language, or the loop fails
    // and names that language.
    EXPECT_EQ(catalogue->codeHelpTitle(), catalogue->codeHelpAction()) << catalogue->localeName();
    // The same argument goes to both calls, so this compares where it is inserted as well as the
    // words around it.
    EXPECT_EQ(catalogue->chatTileUpdated("X"), catalogue->chatIndexUpdated("X")) << catalogue->localeName();
    // Only these two are tied together. Other messages that also read "Try again" in English, such
    // as downloadsRetryAll, may differ elsewhere.
    EXPECT_EQ(catalogue->qrRetry(), catalogue->retry()) << catalogue->localeName();
    EXPECT_EQ(catalogue->mediaTypeVideo(), catalogue->video()) << catalogue->localeName();
    EXPECT_EQ(catalogue->collectionDownloads(), catalogue->downloadsKeptHeading()) << catalogue->localeName();
  }
  // This pair stays outside the loop because it does not hold in all languages: Turkish names the
  // artist in one text and the chat in the other, as the rows for moreFromArtist and moreFromChat
  // above show.
  EXPECT_EQ(kAr.moreFromChat("X"), kAr.moreFromArtist("X"));
  EXPECT_EQ(kFa.moreFromChat("X"), kFa.moreFromArtist("X"));
}

}  // namespace
}  // namespace corvanta::l10n
