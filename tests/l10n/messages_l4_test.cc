// Messages of settings, engagement, support and help, account data and referrals.

#include <gtest/gtest.h>
#include "tests/support/test_paths.h"
#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "l10n/app_localizations.h"
#include "tests/l10n/message_test_support.h"

namespace corvanta::l10n {
namespace {

using namespace test;

// Checks the app's localized texts by calling the message getters of five language objects and, in
// the last test, by reading the JSON data files directly. Most tests pass expectAll a table of
// pairs, the getter's result first and the quoted text second, while the others check openings,
// paragraph breaks or texts shared between keys. The file-based test goes through readModule,
// which parses one module in one language, and textsOf, which flattens an entry into its strings.
// The tests change no shared state, so they can run in any order. kAll holds pointers to the five
// language objects, so the loops over all languages query the same objects as the tables.
const std::vector<const AppLocalizations*> kAll = {&kAr, &kEn, &kFa, &kRu, &kTr};

// The English texts exactly as the product's message tables quote them (typographic and plain
// apostrophes differ on purpose); text arguments are inserted unchanged.
TEST(MessagesL4Test, SettingsEnglishTextsAreExact) {
  expectAll({
      {kEn.settingsAccountSubtitle(), "Your account and signed-in devices"},
      {kEn.settingsAppearanceSubtitle(), "Language, colors, and readability"},
      {kEn.settingsPlaybackSubtitle(), "Sound and playback behavior"},
      {kEn.settingsLibrarySubtitle(), "Shelves and listening recap"},
      {kEn.settingsDownloadsSubtitle(), "Files and data use"},
      {kEn.settingsNotifications(), "Notifications"},
      {kEn.settingsNotificationsSubtitle(), "Product news and Telegram messages"},
      {kEn.settingsPrivacySubtitle(), "Visibility and permissions"},
      {kEn.settingsHelpSubtitle(), "Answers and ways to get help"},
      {kEn.settingsAboutSubtitle(), "Version and getting involved"},
      {kEn.appearanceSettings(), "Appearance and language"},
      {kEn.playbackSettings(), "Playback"},
      {kEn.librarySettings(), "Home and shelves"},
      {kEn.downloadsSettings(), "Downloads and storage"},
      {kEn.notificationSettings(), "Notify me about"},
      {kEn.permissionSettings(), "Privacy and permissions"},
      {kEn.inboxSection(), "Inbox"},
      {kEn.productAndCommunity(), "Product and community"},
      {kEn.profileFromTelegram(), "Your name and photo come from Telegram, and change there."},
      {kEn.activeDevicesSubtitle(), "See where your account is open and sign a device out"},
      {kEn.limitsSubtitle(), "What one account can hold"},
      {kEn.signingOut(), "Signing out\u2026"},
      {kEn.signOutConfirmTitle(), "Sign out?"},
      {kEn.signOutConfirmBody(), "Downloads, your library and your history are removed from this device. Your Telegram account is untouched."},
      {kEn.skipDuplicatesSettingOn(), "Tracks identified as duplicates appear only once in the queue."},
      {kEn.skipDuplicatesSettingOff(), "Every copy stays in the queue, even when it came from several chats."},
      {kEn.loudnessNormalizationDescription(), "Levels quiet and loud recordings as they play"},
      {kEn.equaliserDescription(), "Shapes the sound for your speakers or earbuds."},
      {kEn.equaliserOff(), "Off"},
      {kEn.equaliserBass(), "More bass"},
      {kEn.equaliserVoice(), "Clearer voices"},
      {kEn.equaliserTreble(), "Brighter"},
      {kEn.shortcutPlayPause(), "Play or pause"},
      {kEn.shortcutNextPrevious(), "Next or previous track"},
      {kEn.shortcutSearch(), "Search"},
      {kEn.shortcutShuffleRepeat(), "Shuffle, repeat"},
      {kEn.shortcutRefresh(), "Refresh this tab"},
      {kEn.keepInTraySubtitle(), "Closing the window hides Corvanta instead of quitting it. Turn off to quit on close."},
      {kEn.downloadsWifiOnlySubtitle(), "Downloads and automatic offline copies wait for a connection detected as unmetered, usually Wi-Fi or Ethernet. If the connection type is unknown, they wait. Online playback may use mobile data."},
      {kEn.notifyProductUpdatesSubtitle(), "What shipped, and what changed"},
      {kEn.notifyRequestUpdatesSubtitle(), "When one of your requests moves"},
      {kEn.notifyTelegramMessagesSubtitle("Ana"), "Get shared playlist updates, replies to your requests and sign-in alerts from @Ana, at most one of each per day, plus a weekly chat roundup. Press Start in the bot once."},
      {kEn.notifyTelegramWaiting("Ana"), "Waiting for you to press Start in @Ana."},
      {kEn.notifyTelegramUnreachable(), "Telegram could not deliver our message, so this was turned off. Open the bot, press Start, then switch it on again."},
      {kEn.notifyTelegramOpenBot(), "Open the bot"},
      {kEn.discoverableByContactsSubtitle(), "People you have private Telegram chats with can find you on Corvanta and invite you to a shared playlist. Turn this off to hide your account from them."},
      {kEn.forwardConsentSettingOn(), "Corvanta may forward the tracks you pick into a shared playlist\u2019s chat."},
      {kEn.forwardConsentSettingOff(), "You will be asked the first time a track has to be sent."},
      {kEn.mediaForwardConsentSettingOn(), "Corvanta may send a track into the chats you pick, with the note you type."},
      {kEn.mediaForwardConsentSettingOff(), "You will be asked the first time you send a track to a chat."},
      {kEn.directoryJoinSettingOn(), "Discover shows Join and Leave, and every chat you join is archived in Telegram."},
      {kEn.directoryJoinSettingOff(), "Discover opens Telegram, and you join there."},
      {kEn.savedArchiveSettingOn(), "Playlists you switch on are copied to your Saved Messages as you add tracks."},
      {kEn.savedArchiveSettingOff(), "Nothing is copied to your Saved Messages."},
      {kEn.savedArchiveConsentTitle(), "Keep a copy in Saved Messages?"},
      {kEn.savedArchiveConsentAgree(), "Allow copying to Saved Messages"},
      {kEn.analyticsConsentSettingOn(), "Counts of which screens and features you use are sent. No names, no content."},
      {kEn.analyticsConsentSettingOff(), "Nothing about how you use Corvanta is sent."},
      {kEn.analyticsConsentTitle(), "Send usage analytics?"},
      {kEn.analyticsConsentBody(), "With this on, Corvanta counts what happens in the app: a screen opened, a feature used, a track played. Each count carries the app version, the platform, the time, and a few small numbers that are never content \u2014 which tab, how many results came back, how long something took. Never a chat title, a track or file name, a search term or a phone number. Counts are kept for ninety days and then deleted, and turning this off deletes whatever is still waiting to be sent."},
      {kEn.analyticsConsentAgree(), "Allow usage analytics"},
      {kEn.crashConsentSettingOn(), "If Corvanta crashes, the kind of error and the kind of device it happened on are sent."},
      {kEn.crashConsentSettingOff(), "Crashes are not reported."},
      {kEn.crashConsentTitle(), "Send crash reports?"},
      {kEn.crashConsentBody(), "With this on, a crash sends what kind of error it was and where in the code it happened, the app version and build, your operating system version, the device model, the language the app is in, the screen you were on, and whether you were online. What the error actually said is never sent: that is the one part of a crash that can carry a chat name, a file name or a search term. Reports are kept for ninety days and then deleted, and turning this off deletes whatever is still waiting to be sent."},
      {kEn.crashConsentAgree(), "Allow crash reports"},
      {kEn.savedMessagesSettingOn(), "Tracks and videos you forward to Saved Messages appear after a scan. If background scans are limited to chosen chats, Saved Messages must be included."},
      {kEn.savedMessagesNotice(), "Only audio and video are taken from it, together with the caption posted alongside the file; a message with no file in it is never read, so a login code or a photo of your ID never enters your library."},
      {kEn.helpSubtitle(), "Answers to the questions people ask most"},
      {kEn.supportChatSubtitle(), "A real person answers, not a robot"},
      {kEn.reportAbuseSubtitle(), "For rights holders and their representatives"},
      {kEn.yourImpactSubtitle(), "See how your feedback shapes the product"},
      {kEn.yourImpactEmptySubtitle(), "Your ideas and feedback shape the product"},
      {kEn.yourImpactSummary("Ana", "Mix", "Rock"), "Ana submitted \u00b7 Mix reviewing \u00b7 Rock released"},
      {kEn.inviteFriendsSubtitle(), "Your invite code and link"},
      {kEn.productHubSubtitle(), "Tell us what to build, vote on ideas, see what shipped"},
      {kEn.appVersionFooter("Ana"), "Corvanta Ana"},
  });
}

// Several texts here exist in near twins for requests and for release notes, and they must not be
// merged. For example, requestCommentPublicWarning ends with "Anyone looking at this request can
// read it", while releaseNoteCommentPublicWarning ends with "Anyone reading this release note can
// read it". A change to one of them needs a decision about the other.
TEST(MessagesL4Test, EngagementEnglishTextsAreExact) {
  expectAll({
      {kEn.roadmapCategoryPlayback(), "Playback"},
      {kEn.roadmapCategoryPlaylists(), "Playlists"},
      {kEn.roadmapCategoryOffline(), "Offline"},
      {kEn.roadmapCategorySearch(), "Search"},
      {kEn.roadmapCategoryTelegram(), "Telegram"},
      {kEn.roadmapCategoryDesktop(), "Desktop"},
      {kEn.roadmapCategoryMobile(), "Mobile"},
      {kEn.roadmapCategoryAppearance(), "Appearance"},
      {kEn.roadmapCategorySharing(), "Sharing"},
      {kEn.roadmapCategoryPerformance(), "Performance"},
      {kEn.roadmapCategoryOther(), "Other"},
      {kEn.roadmapCategoryEmpty(), "Nothing here yet in this part of the app."},
      {kEn.productRoadmapEmpty(), "There is nothing on the roadmap yet."},
      {kEn.roadmapSortUpdated(), "Recently updated"},
      {kEn.roadmapSortTop(), "Most wanted"},
      {kEn.roadmapSortNewest(), "Newest"},
      {kEn.roadmapSortTrending(), "Gaining votes"},
      {kEn.roadmapVote(), "I want this too"},
      {kEn.roadmapVoteRemove(), "Take my vote back"},
      {kEn.roadmapVoteHint(), "Your vote shows demand and turns on updates for this request. It does not guarantee development or a release date."},
      {kEn.roadmapFollow(), "Notify me of status changes"},
      {kEn.roadmapUnfollow(), "Stop updates for this request"},
      {kEn.roadmapShare(), "Share this request"},
      {kEn.statusReceived(), "Received"},
      {kEn.statusReviewing(), "Under review"},
      {kEn.statusPlanned(), "Planned"},
      {kEn.statusInDevelopment(), "In development"},
      {kEn.statusBeta(), "In beta"},
      {kEn.statusReleased(), "Released"},
      {kEn.statusDeclined(), "Not planned"},
      {kEn.statusDuplicate(), "Duplicate"},
      {kEn.requestDetail(), "Request"},
      {kEn.requestComments(), "Why people want this"},
      {kEn.requestCommentsEmpty(), "Nobody has said why yet. You can be the first."},
      {kEn.requestCommentHint(), "What would you do with this? One example says more than a vote."},
      {kEn.requestCommentsNotForum(), "This is for telling us why, not for talking to each other. For that, the Telegram group is the place."},
      {kEn.requestCommentPublicWarning("Ana"), "Posted publicly as Ana. Anyone looking at this request can read it."},
      {kEn.requestCommentSend(), "Post"},
      {kEn.requestCommentTooShort(), "Write a little more so it says something."},
      {kEn.requestCommentDelete(), "Delete my comment"},
      {kEn.requestCommentDeleted(), "Your comment was deleted"},
      {kEn.requestCommentReport(), "Report this comment"},
      {kEn.commentFromTeam(), "Corvanta team"},
      {kEn.commentsFull(), "Comment limit reached for this request."},
      {kEn.releaseNote(), "Release note"},
      {kEn.releaseHistoryEmpty(), "Nothing has been published yet."},
      {kEn.releaseNoteCommentsHeading(), "What readers said about this release"},
      {kEn.releaseNoteCommentsEmpty(), "Nobody has said anything about this release yet."},
      {kEn.releaseNoteCommentHint(), "What changed for you in this version?"},
      {kEn.releaseNoteCommentsNotForum(), "Having trouble after updating? Contact support."},
      {kEn.releaseNoteCommentPublicWarning("Ana"), "Posted publicly as Ana. Anyone reading this release note can read it."},
      {kEn.releaseNoteReportProblem(), "Tell support"},
      {kEn.releaseReactionPrompt(), "How was this one?"},
      {kEn.releaseReactionProblem(), "Something's wrong"},
      {kEn.releaseReactionGood(), "Good"},
      {kEn.releaseReactionLoved(), "Loved it"},
      {kEn.announcementCategoryRelease(), "Release"},
      {kEn.announcementCategoryFeature(), "New feature"},
      {kEn.announcementCategoryNotice(), "Notice"},
      {kEn.whatsNew(), "What's new"},
      {kEn.gotIt(), "Got it"},
      {kEn.feedbackTitle(), "What should we make better?"},
      {kEn.feedbackDescription(), "We read every message. Nothing from your Telegram chats is sent with it."},
      {kEn.feedbackKindFeedback(), "Feedback"},
      {kEn.feedbackKindBug(), "Problem"},
      {kEn.feedbackKindFeature(), "Feature request"},
      {kEn.feedbackHintFeedback(), "What could we improve? Tell us what you like too."},
      {kEn.feedbackHintBug(), "What did you click, what did you expect, and what happened instead?"},
      {kEn.feedbackHintFeature(), "When would you use this feature, and what for? Give an example."},
      {kEn.feedbackPrivacyNote(), "Only your message and the details below are sent. No logs, chat names, search terms or track names."},
      {kEn.feedbackWhatIsSent(), "What is sent with this"},
      {kEn.feedbackSend(), "Send"},
      {kEn.feedbackSimilarTitle(), "Already asked for"},
      {kEn.feedbackSimilarVote(), "I want this too"},
      {kEn.feedbackSimilarAlreadyVoted(), "Voted"},
      {kEn.feedbackTooShort(), "Write a little more so we can act on it."},
      {kEn.feedbackSent(), "Received. Its status shows under My requests."},
      {kEn.feedbackSentView(), "View"},
      {kEn.feedbackOpenLimit(), "Open request limit reached. Submit a new request after one closes."},
      {kEn.engagementRateLimited(), "Too many in one hour. Try again a little later."},
      {kEn.productHubIntro(), "What we have released, what is coming, what you have asked for, and where to talk to us."},
      {kEn.myRequestsSubtitle(), "Everything you have asked for, and what happened to it"},
      {kEn.releaseHistorySubtitle(), "Everything we have released, newest first."},
      {kEn.communitySettings(), "Community"},
      {kEn.homeIdeasDoorSubtitle(), "Tell us what to build next, or what got in your way"},
      {kEn.myRequestsEmptyTitle(), "Nothing sent yet"},
      {kEn.myRequestsEmptyBody(), "Tell us what's missing; you'll see the answer here."},
      {kEn.myRequestsImpact("Ana", "Mix"), "Ana on the roadmap \u00b7 Mix votes from others"},
      {kEn.requestMerged(), "Someone asked for the same thing, so this follows their request."},
      {kEn.requestMergedInto("Ana"), "Tracked as: Ana"},
      {kEn.requestOnRoadmap("Ana"), "On the roadmap: Ana"},
      {kEn.requestTextExpired(), "The text of this request was erased 90 days after it closed."},
      {kEn.notificationsMarkAllRead(), "Mark notifications up to here as read"},
      {kEn.notificationsEmptyTitle(), "Nothing new"},
      {kEn.notificationsEmptyBody(), "Shared playlist updates, release news and answers to your requests show up here."},
      {kEn.notificationsHistoryLimit(), "Showing the 50 most recent notifications, not your full history."},
      {kEn.notificationUnread(), "Unread"},
      {kEn.teamReplyNotification("Ana"), "The Corvanta team answered on \u201cAna\u201d."},
      {kEn.partnerNotificationAdded("Ana"), "Ana added a track"},
      {kEn.partnerNotificationRemoved("Ana"), "Ana removed a track"},
      {kEn.partnerNotificationRenamed("Ana"), "Ana renamed the playlist"},
      {kEn.partnerNotificationReordered("Ana"), "Ana reordered the playlist"},
      {kEn.partnerNotificationJoined("Ana"), "Ana joined the playlist"},
      {kEn.partnerNotificationLeft("Ana"), "Ana left the playlist"},
      {kEn.supportReplied(), "Support replied"},
      {kEn.updateAvailableTitle(), "A newer version is out"},
      {kEn.updateRequiredTitle(), "Update required"},
      {kEn.updateVersions("Ana", "Mix"), "You have Ana \u00b7 newest is Mix"},
      {kEn.updateNow(), "Update now"},
      {kEn.updateOpenFailed(), "The download page could not be opened. Open this address on another device:"},
      {kEn.partnerInviteBody(), "Your shared playlist is ready. You can also invite other friends to try Corvanta."},
      {kEn.listeningInviteBody(), "Enjoying Corvanta? Tell a friend about it."},
      {kEn.platformInterestBody(), "Notify me in the app when this version is available."},
      {kEn.platformInterestRegistered(), "Request saved. You will see the release announcement in the app."},
      {kEn.platformInterestFailed(), "Could not save your request. Try again."},
  });
}

// The answers to helpDownloadWaitingQ, helpBackgroundPlaybackQ and helpWhatIsReadQ are not in this
// table although their questions are. HelpAnswersOpenWithTheirGivenSentence checks those three by
// their opening sentence. The other answers are compared in full, so any rewording of them has to
// be repeated here.
TEST(MessagesL4Test, SupportAndHelpEnglishTextsAreExact) {
  // Some help answers quote labels that are messages of their own. helpDevicesA spells out the
  // path "Settings › Account › Signed-in devices", whose parts are also the texts of settings,
  // accountSettings and activeDevices, and helpNotAnswered names "Help and support", the text of
  // settingsHelp. This table compares whole strings and does not link those keys, so renaming a
  // label means searching the answers for it too. helpLimitsA ends in a colon because it
  // introduces a list. supportResponseTarget takes a number, unlike the getters that receive ready
  // text.
  expectAll({
      {kEn.supportEmptyTitle(), "What can we help with?"},
      {kEn.helpFromSupportHint(), "Most questions are already answered here"},
      {kEn.supportRouteProblemHint(), "Write it below and we will look into it."},
      {kEn.supportRouteFeature(), "Something you would like added"},
      {kEn.supportRouteFeatureHint(), "Send it as a request so it can be counted and voted on."},
      {kEn.supportRouteAbuseHint(), "For rights holders: the form on the website is the right route."},
      {kEn.supportTelegramHint(), "Talk to the same person in Telegram instead. It opens outside Corvanta."},
      {kEn.supportIntro(), "Our support team replies here. This conversation is not sent to Telegram."},
      {kEn.supportTelegramShort(), "Telegram"},
      {kEn.supportPlaybackDraft(), "Playback still fails after retrying. Please help."},
      {kEn.supportSyncDraft(), "Scanning still fails after retrying. Please help."},
      {kEn.supportWaitingYou(), "Waiting for your reply"},
      {kEn.supportResponseTarget(24), "Our approximate response target is 24 hours; this is not guaranteed."},
      {kEn.supportFromSupport(), "Support wrote"},
      {kEn.supportFromYou(), "You wrote"},
      {kEn.supportSending(), "Sending\u2026"},
      {kEn.supportNotSent(), "Not sent"},
      {kEn.supportSyncUnavailable(), "We could not check for new answers just now."},
      {kEn.supportMessageHint(), "Write your message"},
      {kEn.supportSendAction(), "Send message"},
      {kEn.supportResolve(), "This is solved"},
      {kEn.supportResolvedNotice(), "Marked solved. Write again any time and it picks up where it left off."},
      {kEn.supportReopen(), "Start it again"},
      {kEn.supportSatisfactionPrompt(), "Were you satisfied with the support response?"},
      {kEn.supportSatisfied(), "Satisfied"},
      {kEn.supportUnsatisfied(), "Not satisfied"},
      {kEn.supportSatisfactionRecorded(), "Feedback recorded. Thank you."},
      {kEn.supportSendFailed(), "The message did not go through. It is still here \u2014 check your connection and send it again."},
      {kEn.supportUnavailable(), "Support is currently at capacity. Your message wasn\u2019t saved. Keep it and retry, or use the contact page."},
      {kEn.supportContactAction(), "Contact options"},
      {kEn.supportRateLimited(), "That is a lot of messages at once. Give it a minute."},
      {kEn.telegramStatusNoAlert(), "No recent Telegram connection alert has been reported by our server. Your device\u2019s connection may differ."},
      {kEn.telegramStatusDegraded(), "Our server has had repeated connection failures with Telegram. Playback or chat scanning may be delayed."},
      {kEn.telegramStatusUnknown(), "Telegram connection status could not be checked."},
      {kEn.helpHowMusicArrivesQ(), "How does music get into Corvanta?"},
      {kEn.helpHowMusicArrivesA(), "Corvanta scans recent audio and video in your channels, groups and one-to-one chats, and the full history of chats you select. If you limit background scans to chosen chats, only those chats are scanned, including Saved Messages only when selected. Files play from your own Telegram through Corvanta\u2019s server."},
      {kEn.helpSavedMessagesQ(), "How do I add just one track?"},
      {kEn.helpSavedMessagesA(), "Forward the track to Saved Messages in Telegram. If you have limited background scans to chosen chats, include Saved Messages in that selection. The track appears after that chat is scanned."},
      {kEn.helpChatNotReadQ(), "Why is one of my chats not being read?"},
      {kEn.helpChatNotReadA(), "You may have left the chat, it may have been deleted, or access may have changed. Deselect it from your music sources and remove it from any shelves to stop the warning. This does not delete the chat in Telegram."},
      {kEn.helpSlowDownQ(), "What does \u201cTelegram asked us to slow down\u201d mean?"},
      {kEn.helpSlowDownA(), "Telegram limits how fast one account can read files. When it says so, Corvanta waits instead of pushing harder, and scanning or playback picks up again by itself, usually within a few minutes. There is nothing to fix."},
      {kEn.helpSignedOutQ(), "Why am I asked to sign in again?"},
      {kEn.helpSignedOutA(), "Your Telegram session ended \u2014 for example, it was ended in Telegram\u2019s Settings \u203a Devices. Sign in with the same phone number: your library, playlists and favorites are all still there."},
      {kEn.helpDownloadWaitingQ(), "Why is a download waiting?"},
      {kEn.helpBackgroundPlaybackQ(), "Why did playback stop in the background?"},
      {kEn.helpLimitsQ(), "Is there a limit to what I can add?"},
      {kEn.helpLimitsA(), "Yes. One account can hold:"},
      {kEn.helpSharedPlaylistQ(), "How do I share a playlist with someone?"},
      {kEn.helpSharedPlaylistA(), "Create a playlist and choose \u201cWith someone\u201d. It is built on the private chat you already have with them in Telegram, they need Corvanta to accept, and a track has to be in that chat for both of you to hear it."},
      {kEn.helpDevicesQ(), "How do I sign out a phone or computer I no longer use?"},
      {kEn.helpDevicesA(), "Open Settings \u203a Account \u203a Signed-in devices to sign a device out of Corvanta. To end Corvanta\u2019s access to Telegram, also end its session in Telegram under Settings \u203a Devices."},
      {kEn.helpWhatIsReadQ(), "What does Corvanta read from my Telegram?"},
      {kEn.helpNotAnswered(), "Still need help? Open Settings \u203a Help and support."},
  });
}

// The texts about stored data sit next to the invite code messages, where the different outcomes
// of entering a code have wordings of their own. inviteCodeAccepted, inviteCodeAlready and
// inviteCodeTooLate send the user on to the library, while inviteCodeUnknown, inviteCodeOwn and
// inviteCodeNetworkError ask for another attempt. Keep that split when rewording, since the last
// sentence tells the user what to do next.
TEST(MessagesL4Test, AccountDataAndReferralsEnglishTextsAreExact) {
  // yourDataKept and inviteFriendsJoined look like counted messages but take text, so "Ana" gives
  // "Kept Ana days". The sentence therefore cannot adapt its noun to the number, and the caller
  // has to write the number out first. ArgumentsAreInsertedUnchanged repeats these getters with
  // realistic values such as "90" and "1,234". The first week mentioned in inviteCodeCardBody is
  // fixed wording, not a value passed in.
  expectAll({
      {kEn.yourDataLoadFailed(), "Your data could not be loaded."},
      {kEn.yourDataStored(), "What is stored"},
      {kEn.yourDataMedia(), "Indexed tracks and videos"},
      {kEn.yourDataChats(), "Chats in your list"},
      {kEn.yourDataPlaylists(), "Playlists"},
      {kEn.yourDataPlayCounts(), "Monthly play counts"},
      {kEn.yourDataKept("Ana"), "Kept Ana days"},
      {kEn.yourDataTelemetry(), "Usage events"},
      {kEn.yourDataCrashes(), "Crash reports"},
      {kEn.yourDataFeedback(), "Requests and ideas you sent"},
      {kEn.yourDataAbuseReports(), "Rights reports you filed"},
      {kEn.yourDataInvited(), "Friends who joined with your code"},
      {kEn.yourDataEnteredCode(), "A friend's invite code you entered"},
      {kEn.yourDataYes(), "Yes"},
      {kEn.yourDataSupport(), "Support conversation"},
      {kEn.yourDataSupportOpen(), "Open"},
      {kEn.yourDataSupportNone(), "None open"},
      {kEn.yourDataConsentHistory(), "Permission history"},
      {kEn.yourDataNoConsent(), "No permissions requested yet"},
      {kEn.yourDataConsentAllowed(), "Allowed"},
      {kEn.yourDataConsentTurnedOff(), "Turned off"},
      {kEn.yourDataConsentOutdated(), "an earlier wording"},
      {kEn.consentPartnerInvite(), "Invite someone to a shared playlist"},
      {kEn.consentRetired(), "A permission no longer used"},
      {kEn.yourDataAccessLog(), "Operator access"},
      {kEn.yourDataAccessBody(), "Each time someone on the Corvanta team opened your data, and the reason they gave."},
      {kEn.yourDataAccessNone(), "No one on the team has opened your data"},
      {kEn.yourDataAccessSources(), "Your chat list was viewed"},
      {kEn.yourDataAccessMedia(), "Your indexed track information was viewed"},
      {kEn.yourDataAccessReason("Ana"), "Reason: Ana"},
      {kEn.receiptSignedIn(), "Signed in to Telegram since"},
      {kEn.inviteFriendsBody(), "Send your link. It carries your code, so a friend who opens it is counted as yours when they first sign in \u2014 you see how many joined, never who."},
      {kEn.inviteFriendsJoined("Ana"), "Friends who joined: Ana"},
      {kEn.inviteFriendsShare(), "Share in Telegram"},
      {kEn.inviteFriendsMessage("Ana"), "I listen to my Telegram music with Corvanta. Get the app through this link, which includes my invite code Ana."},
      {kEn.inviteCodeCardBody(), "Enter their invite code. You can do this in your first week only."},
      {kEn.inviteCodeLabel(), "Invite code"},
      {kEn.inviteCodeAccepted(), "Your invite was recorded. You can continue to your library."},
      {kEn.inviteCodeAlready(), "A code was already recorded for this account. You can continue to your library."},
      {kEn.inviteCodeTooLate(), "This account's invite window has ended. You can continue to your library."},
      {kEn.inviteCodeUnknown(), "That code doesn't match anyone. Check it and try again."},
      {kEn.inviteCodeOwn(), "That is your own code. Enter a friend's code instead."},
      {kEn.inviteCodeRateLimited(), "Too many codes were tried. Wait a little, then try again."},
      {kEn.inviteCodeNetworkError(), "We couldn't reach Corvanta. Check your connection, then try again."},
      {kEn.inviteCodeUnexpectedResponse(), "Corvanta couldn't confirm this code. Please try again shortly."},
  });
}

// A second table for engagement and support, holding mainly titles, short labels and notices. It
// overlaps in subject with the two earlier tables but not in keys, so look in all three before
// adding an entry for a getter.
TEST(MessagesL4Test, EngagementAndSupportTitlesEnglishTextsAreExact) {
  // requestStatusChanged and roadmapFollowedMoved place a status name inside a sentence. Here
  // "Ana" stands in that position just to show where the argument lands;
  // NotificationHeadlinesPerLanguage passes the results of statusPlanned and statusBeta instead.
  // The plain apostrophes in texts such as couldNotLoad are part of the expected value: a curly
  // one in the message would make the pair unequal.
  expectAll({
      {kEn.couldNotLoad(), "Couldn't load"},
      {kEn.helpTitle(), "Help"},
      {kEn.invalidInputError(), "That information was not accepted. Check what you entered and try again."},
      {kEn.myRequests(), "My requests"},
      {kEn.newRequest(), "New request"},
      {kEn.offlineActionUnavailable(), "Needs a connection. This will work again once you are back online."},
      {kEn.productHub(), "Ideas and requests"},
      {kEn.productRoadmap(), "Roadmap"},
      {kEn.productRoadmapSubtitle(), "Requests under review, planned or released. No release dates are promised."},
      {kEn.releaseHistory(), "Release history"},
      {kEn.releaseNoteComments(), "Comments"},
      {kEn.requestTellAFriend(), "Tell a friend"},
      {kEn.requestYouAskedForThis(), "You asked for this, and it's here now. Thank you for saying so."},
      {kEn.roadmapAllCategories(), "All areas"},
      {kEn.roadmapVotedReleased(), "Something you asked for is now out."},
      {kEn.sendFeedback(), "Send feedback"},
      {kEn.sendFeedbackSubtitle(), "A problem, an idea, or something you'd like added"},
      {kEn.signInAgain(), "Sign in again"},
      {kEn.supportChat(), "Talk to support"},
      {kEn.supportClosedNotice(), "This conversation was closed. Start it again to write."},
      {kEn.supportSessionExpiredNotice(), "Your sign-in has run out. Sign in again to keep this conversation going."},
      {kEn.supportTelegram(), "Talk to support on Telegram"},
      {kEn.supportWaitingTeam(), "Waiting for support"},
      {kEn.termsNotAccepted(), "Sign in again to accept the terms of service, then post your comment."},
      {kEn.requestStatusChanged("Ana"), "Your request: Ana"},
      {kEn.roadmapFollowedMoved("Ana"), "A request you follow moved to Ana."},
  });
}

// Key names in this group are easy to mix up, because some pairs differ only in word order.
// settingsLibrary is "Home and library" here, while librarySettings in the first table is "Home
// and shelves". Other such pairs agree, for instance settingsAppearance and appearanceSettings,
// both "Appearance and language". Check the order of the words in the key before editing an
// expected text.
TEST(MessagesL4Test, SettingsAndAccountDataEnglishTextsAreExact) {
  expectAll({
      {kEn.accountSettings(), "Account"},
      {kEn.activeDevices(), "Signed-in devices"},
      {kEn.analyticsConsentSetting(), "Usage analytics"},
      {kEn.anyDuration(), "Any duration"},
      {kEn.crashConsentSetting(), "Crash reports"},
      {kEn.directoryJoinConsentAgree(), "Allow joining"},
      {kEn.directoryJoinConsentBody(), "Discover shows Join and Leave buttons for listed channels and groups. Join uses your Telegram account and immediately archives the chat; find it under Archived in Telegram. If you are already a member, nothing changes. This permission covers only listed places, not other chats or reading messages. Bots still open in Telegram. You can leave from the same card. Turning this off stops in-app joining; existing memberships remain until you leave."},
      {kEn.directoryJoinConsentTitle(), "Join from inside Corvanta?"},
      {kEn.directoryJoinSetting(), "Join from inside Corvanta"},
      {kEn.discoverableByContacts(), "Let people you chat with find you"},
      {kEn.downloads(), "Downloads"},
      {kEn.downloadsWifiOnly(), "Download on unmetered connections only"},
      {kEn.equaliser(), "Equalizer"},
      {kEn.forwardConsentSetting(), "Send tracks on my behalf"},
      {kEn.forwardConsentUnavailable(), "Couldn\u2019t check your sending permission. Try again shortly."},
      {kEn.highContrastSetting(), "Higher contrast"},
      {kEn.inviteCodeCardTitle(), "Did a friend invite you?"},
      {kEn.inviteFriendsTitle(), "Invite friends"},
      {kEn.keepInTray(), "Keep playing in the tray"},
      {kEn.keyboardShortcuts(), "Keyboard shortcuts"},
      {kEn.limitsTitle(), "Limits"},
      {kEn.loudnessNormalization(), "Even out loudness"},
      {kEn.mediaForwardConsentSetting(), "Send tracks to chats I pick"},
      {kEn.minimumMediaDuration(), "Minimum duration in queue"},
      {kEn.monthRecapSubtitle(), "What you played most, month by month"},
      {kEn.monthRecapTitle(), "Your month in music"},
      {kEn.notifyProductUpdates(), "Releases and new features"},
      {kEn.notifyRequestUpdates(), "Answers to my requests"},
      {kEn.notifyTelegramMessages(), "Messages in Telegram"},
      {kEn.opensExternal(), "Opens outside Corvanta"},
      {kEn.privacyPolicy(), "Privacy policy"},
      {kEn.privacyPolicySubtitle(), "What is kept, what is not, and for how long"},
      {kEn.privacyReceiptBody(), "What Corvanta can do with your account today"},
      {kEn.privacyReceiptTitle(), "Your current permissions"},
      {kEn.receiptCollects(), "Information collected"},
      {kEn.receiptNothing(), "Nothing"},
      {kEn.receiptReadsFrom(), "Chats it reads music and video from"},
      {kEn.receiptSends(), "Sends from your Telegram account"},
      {kEn.reportAbuse(), "Report a copyright problem"},
      {kEn.savedArchiveSetting(), "Archive playlists in Saved Messages"},
      {kEn.savedMessagesSetting(), "Saved Messages"},
      {kEn.searchNoResultsBody(), "No results for this search. Try fewer words or another spelling."},
      {kEn.settingLoading(), "Loading setting\u2026"},
      {kEn.settingLocalSaveFailed(), "Couldn't save this setting on this device. Try again."},
      {kEn.settingSaving(), "Saving setting\u2026"},
      {kEn.settingUnavailable(), "Could not be read. Click to try again."},
      {kEn.settings(), "Settings"},
      {kEn.settingsAbout(), "About Corvanta"},
      {kEn.settingsAppearance(), "Appearance and language"},
      {kEn.settingsChangeNotSaved(), "This setting wasn't saved. Try again."},
      {kEn.settingsDownloads(), "Downloads and storage"},
      {kEn.settingsHelp(), "Help and support"},
      {kEn.settingsLibrary(), "Home and library"},
      {kEn.settingsPlayback(), "Playback"},
      {kEn.settingsPrivacy(), "Privacy"},
      {kEn.signOut(), "Sign out"},
      {kEn.skipDuplicatesSetting(), "Skip duplicates in the queue"},
      {kEn.yourData(), "Data and access"},
      {kEn.yourDataSubtitle(), "Current permissions, permission history and access to your data"},
      {kEn.yourImpact(), "Your impact"},
      {kEn.limitChatsPerFolder(20), "20 chats in one shelf"},
      {kEn.limitFolders(20), "20 shelves of your own"},
      {kEn.limitPlaylistItems(20), "20 tracks in one playlist"},
      {kEn.limitPlaylists(20), "20 playlists"},
      {kEn.minuteCount(3), "3 min"},
  });
}

// The three help answers whose tables give only the opening sentence keep it verbatim.
TEST(MessagesL4Test, HelpAnswersOpenWithTheirGivenSentence) {
  // The expected openings end with a space on purpose. It shows that the sentence is finished and
  // that more text follows on the same line, so an answer that stops after the full stop, or goes
  // on with a line break, does not match.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kEn.helpDownloadWaitingA(), "With the download connection limit on, downloads and automatic offline copies wait for a connection detected as unmetered, usually Wi-Fi or Ethernet. "},
      {kEn.helpBackgroundPlaybackA(), "On Android, a system exit during background playback can have several causes, including battery limits. "},
      {kEn.helpWhatIsReadA(), "Audio and video files and their captions from your channels, groups and one-to-one chats, including Saved Messages. "},
  };
  // The pairs own their strings, so binding them by const reference is enough. The checks in the
  // body are EXPECT rather than ASSERT, which lets the remaining answers be checked after one has
  // failed.
  for (const auto& [answer, opening] : cases) {
    // With a start position of 0, rfind can match only at index 0, so the result is 0 when the
    // answer begins with the opening and npos otherwise. A plain find would also accept the
    // sentence later in the answer if compared with npos, and would scan the whole text.
    EXPECT_EQ(answer.rfind(opening, 0), 0u) << answer;
    // Requires at least one character beyond the matched opening, trailing space included. An
    // answer cut down to just the quoted sentence and its space would pass the check above and
    // fail here.
    EXPECT_GT(answer.size(), opening.size()) << answer;
  }
  // The privacy answer ends by pointing to the policy; the help screen puts its button under it.
  EXPECT_NE(kEn.helpWhatIsReadA().find("privacy policy"), std::string::npos);
  // Persian keeps its zero-width non-joiners inside words.
  EXPECT_NE(kFa.helpDownloadWaitingA().find("\u200c"), std::string::npos);
}

// The English body is compared in full, while the other languages are checked only for their
// paragraph structure. A translation can therefore be reworded without touching this test as long
// as it keeps three paragraphs.
TEST(MessagesL4Test, SavedArchiveConsentBodyHasThreeParagraphsInEveryLanguage) {
  // The adjacent literals join into one string, and the only separators between the paragraphs are
  // the "\n\n" at the end of the first two. The last literal has none, which agrees with the rule
  // checked below that a body does not end in a line break.
  EXPECT_EQ(kEn.savedArchiveConsentBody(),
            "Archiving keeps your own copy if the original Telegram message disappears.\n\n"
            "For playlists with archiving enabled, every track you add is automatically forwarded from your Telegram account to your Saved Messages, even when you are away. One message is sent per track, without extra text and with no other recipient. Protected tracks cannot be forwarded; Corvanta tells you which were skipped.\n\n"
            "Turning this off stops new copies. Existing copies remain when you remove a track or delete your Corvanta account. Corvanta cannot delete these messages; delete them yourself in Telegram.");
  // English goes through this loop as well, although its full text was just compared. The failure
  // messages for the break checks print localeName, since the position in kAll would not tell a
  // reader which translation is wrong.
  for (const AppLocalizations* l10n : kAll) {
    // The text is copied into a local string once, so that the searches and the front and back
    // checks all look at the same value.
    const std::string body = l10n->savedArchiveConsentBody();
    int breaks = 0;
    // Counts paragraph breaks without overlap by resuming two characters after each match. In
    // "a\n\nb\n\nc" the first match is at 1, the search resumes at 3 and matches at 4, then
    // resumes at 6 and finds nothing, which gives 2. Resuming at at + 1 instead would count a run
    // of three line breaks twice.
    for (std::size_t at = body.find("\n\n"); at != std::string::npos; at = body.find("\n\n", at + 2)) ++breaks;
    // Two breaks separate three paragraphs. The count alone does not prove that, because one run
    // of four line breaks would also be counted as 2; the next check excludes such runs.
    EXPECT_EQ(breaks, 2) << l10n->localeName();
    // Rejects three or more line breaks in a row, which would show as an extra empty line.
    // Together with the count of 2 it means that there are exactly two gaps, each exactly two line
    // breaks wide.
    EXPECT_EQ(body.find("\n\n\n"), std::string::npos) << l10n->localeName();
    // front() and back() need a non-empty string, which is given when the two breaks counted above
    // are present. A body that began with a break could still have a count of 2 while holding only
    // two paragraphs, so both ends are checked separately.
    EXPECT_NE(body.front(), '\n');
    EXPECT_NE(body.back(), '\n');
  }
}

// Texts the product's tables give in the other four languages (Persian with its zero-width
// non-joiners and left-to-right marks in place).
TEST(MessagesL4Test, QuotedTranslationsAreExact) {
  expectAll({
      {kAr.settingsAbout(), "حول Corvanta"},
      {kFa.settingsAbout(), "دربارهٔ کوروانتا"},
      {kRu.settingsAbout(), "О Corvanta"},
      {kTr.settingsAbout(), "Corvanta hakkında"},
      {kAr.directoryJoinSetting(), "الانضمام من داخل Corvanta"},
      {kFa.directoryJoinSetting(), "عضویت از داخل کوروانتا"},
      {kRu.directoryJoinSetting(), "Вступление из Corvanta"},
      {kTr.directoryJoinSetting(), "Corvanta içinden katıl"},
      {kAr.opensExternal(), "يُفتح خارج كورفانتا"},
      {kFa.opensExternal(), "بیرون از کوروانتا باز می\u200cشود"},
      {kRu.opensExternal(), "Откроется вне Corvanta"},
      {kTr.opensExternal(), "Corvanta dışında açılır"},
      {kAr.privacyReceiptBody(), "ما يستطيع Corvanta فعله بحسابك اليوم"},
      {kFa.privacyReceiptBody(), "امروز کوروانتا با حسابت چه کارهایی می\u200cتواند بکند"},
      {kRu.privacyReceiptBody(), "Что Corvanta может делать с вашим аккаунтом сегодня"},
      {kTr.privacyReceiptBody(), "Corvanta bugün hesabınla neler yapabilir"},
      {kAr.directoryJoinConsentTitle(), "الانضمام من داخل Corvanta؟"},
      {kFa.directoryJoinConsentTitle(), "عضویت از داخل کوروانتا؟"},
      {kRu.directoryJoinConsentTitle(), "Вступать из Corvanta?"},
      {kTr.directoryJoinConsentTitle(), "Corvanta içinden katılınsın mı?"},
      {kAr.minuteCount(5), "5 د"},
      {kFa.minuteCount(5), "۵ دقیقه"},
      {kRu.minuteCount(5), "5 мин"},
      {kTr.minuteCount(5), "5 dk"},
      {kAr.limitChatsPerFolder(1000), "عدد المحادثات في المجلد: 1,000"},
      {kFa.limitChatsPerFolder(1000), "۱٬۰۰۰ چت در یک قفسه"},
      {kRu.limitChatsPerFolder(1000), "Чатов в одной папке: 1\u00a0000"},
      {kTr.limitChatsPerFolder(1000), "Bir klasörde en fazla 1.000 sohbet"},
      {kAr.limitFolders(1000), "عدد مجلداتك الشخصية: 1,000"},
      {kFa.limitFolders(1000), "۱٬۰۰۰ قفسهٔ شخصی"},
      {kRu.limitFolders(1000), "Личных папок: 1\u00a0000"},
      {kTr.limitFolders(1000), "En fazla 1.000 kişisel klasör"},
      {kAr.limitPlaylists(1000), "1,000 قائمة تشغيل"},
      {kFa.limitPlaylists(1000), "۱٬۰۰۰ پلی\u200cلیست"},
      {kRu.limitPlaylists(1000), "1\u00a0000 плейлистов"},
      {kTr.limitPlaylists(1000), "1.000 çalma listesi"},
      {kAr.limitPlaylistItems(1000), "1,000 مقطع في قائمة تشغيل واحدة"},
      {kFa.limitPlaylistItems(1000), "۱٬۰۰۰ آهنگ در یک پلی\u200cلیست"},
      {kRu.limitPlaylistItems(1000), "1\u00a0000 треков в одном плейлисте"},
      {kTr.limitPlaylistItems(1000), "Bir çalma listesinde 1.000 parça"},
      {kAr.notifyTelegramWaiting("Ana"), "بانتظار أن تضغط Start في @Ana."},
      {kFa.notifyTelegramWaiting("Ana"), "منتظر زدن Start در \u200e@Ana\u200e هستیم."},
      {kRu.notifyTelegramWaiting("Ana"), "Ждём, пока вы нажмёте Start в @Ana."},
      {kTr.notifyTelegramWaiting("Ana"), "@Ana içinde Start'a basmanı bekliyoruz."},
      {kAr.yourImpactSummary("Ana", "Mix", "Rock"), "Ana ملاحظة \u00b7 Mix قيد المراجعة \u00b7 Rock نُشرت"},
      {kFa.yourImpactSummary("Ana", "Mix", "Rock"), "Ana بازخورد\u060c Mix در حال بررسی\u060c Rock منتشرشده"},
      {kRu.yourImpactSummary("Ana", "Mix", "Rock"), "Ana предложений \u00b7 Mix на рассмотрении \u00b7 Rock выпущено"},
      {kTr.yourImpactSummary("Ana", "Mix", "Rock"), "Ana bildirim \u00b7 Mix inceleniyor \u00b7 Rock yayımlandı"},
      {kAr.appVersionFooter("Ana"), "Corvanta Ana"},
      {kFa.appVersionFooter("Ana"), "کوروانتا Ana"},
      {kRu.appVersionFooter("Ana"), "Corvanta Ana"},
      {kTr.appVersionFooter("Ana"), "Corvanta Ana"},
      {kAr.yourDataKept("Ana"), "تُحفظ Ana يومًا"},
      {kFa.yourDataKept("Ana"), "نگهداری Ana روز"},
      {kRu.yourDataKept("Ana"), "Хранится дней: Ana"},
      {kTr.yourDataKept("Ana"), "Ana gün saklanır"},
      {kAr.inviteFriendsJoined("Ana"), "الأصدقاء الذين انضموا: Ana"},
      {kFa.inviteFriendsJoined("Ana"), "دوستانی که آمدند: Ana"},
      {kRu.inviteFriendsJoined("Ana"), "Пришло друзей: Ana"},
      {kTr.inviteFriendsJoined("Ana"), "Katılan arkadaş: Ana"},
      {kAr.inviteFriendsMessage("Ana"), "أستمع إلى صوت تيليجرام عبر Corvanta. حمّل التطبيق من هذا الرابط الذي يتضمن رمز دعوتي Ana."},
      {kFa.inviteFriendsMessage("Ana"), "با کوروانتا موسیقی تلگرامم را گوش می\u200cدهم. برنامه را از این لینک بگیر؛ کد دعوتم Ana هم در لینک است."},
      {kRu.inviteFriendsMessage("Ana"), "Я слушаю музыку из Telegram в Corvanta. Установи приложение по этой ссылке \u2014 в ней уже есть мой код приглашения Ana."},
      {kTr.inviteFriendsMessage("Ana"), "Telegram müziğimi Corvanta ile dinliyorum. Uygulamayı bu bağlantıdan al; davet kodum Ana bağlantıda yer alıyor."},
      {kAr.supportTelegram(), "الدردشة مع الدعم على تيليجرام"},
      {kFa.supportTelegram(), "گفت\u200cوگو با پشتیبانی در تلگرام"},
      {kAr.supportResponseTarget(24), "هدف الرد التقريبي 24 ساعة؛ هذا الوقت غير مضمون."},
      {kFa.supportResponseTarget(24), "هدف تقریبی پاسخ ۲۴ ساعت است؛ این زمان تضمینی نیست."},
      {kRu.supportResponseTarget(24), "Примерный срок ответа \u2014 24 ч.; это не гарантия."},
      {kTr.supportResponseTarget(24), "Yaklaşık yanıt hedefimiz 24 saattir; garanti değildir."},
      {kAr.supportSatisfied(), "راضٍ"},
      {kFa.supportSatisfied(), "راضی"},
      {kRu.supportSatisfied(), "Да"},
      {kTr.supportSatisfied(), "Memnunum"},
      {kAr.supportUnsatisfied(), "غير راضٍ"},
      {kFa.supportUnsatisfied(), "ناراضی"},
      {kRu.supportUnsatisfied(), "Нет"},
      {kTr.supportUnsatisfied(), "Memnun değilim"},
      {kAr.roadmapFollowedMoved("Ana"), "طلب تتابعه انتقل إلى \u00abAna\u00bb."},
      {kFa.roadmapFollowedMoved("Ana"), "درخواستی که دنبال می\u200cکنی به \u00abAna\u00bb رفت."},
      {kRu.roadmapFollowedMoved("Ana"), "Запрос, за которым вы следите, перешёл в \u00abAna\u00bb."},
      {kTr.roadmapFollowedMoved("Ana"), "Takip ettiğin bir istek \u201cAna\u201d durumuna geçti."},
      {kFa.roadmapCategoryPlaylists(), "پلی\u200cلیست"},
      {kTr.requestCommentPublicWarning("Ana"), "Ana adıyla herkese açık yayımlanır. Bu isteği gören herkes okuyabilir."},
      {kTr.teamReplyNotification("Ana"), "Corvanta ekibi \u201cAna\u201d altında yanıt verdi."},
  });
}

// These getters take a number and format it themselves, so the digits and the thousands separator
// depend on the language. This differs from getters such as yourDataKept, which receive the number
// as finished text.
TEST(MessagesL4Test, LimitsAreFormattedWithTheLanguagesSymbols) {
  // The same 1000 comes out as "1,000" in English and Arabic, "1.000" in Turkish, "1 000" with a
  // no-break space in Russian, and in Persian digits with a separator of its own in Persian.
  // Values such as 20 and 100 show that no separator is added below a thousand. minuteCount uses
  // the short "min", so its English text has the same shape for 1 and 3. An ordinary space in the
  // Russian text would look right on screen but fail the comparison.
  expectAll({
      {kEn.limitChatsPerFolder(20), "20 chats in one shelf"},
      {kEn.limitFolders(20), "20 shelves of your own"},
      {kEn.limitPlaylists(100), "100 playlists"},
      {kEn.limitPlaylistItems(1000), "1,000 tracks in one playlist"},
      {kAr.limitPlaylistItems(1000), "1,000 مقطع في قائمة تشغيل واحدة"},
      {kTr.limitPlaylistItems(1000), "Bir çalma listesinde 1.000 parça"},
      {kRu.limitPlaylistItems(1000), "1\u00a0000 треков в одном плейлисте"},
      {kFa.limitPlaylistItems(1000), "۱٬۰۰۰ آهنگ در یک پلی\u200cلیست"},
      {kRu.limitChatsPerFolder(20), "Чатов в одной папке: 20"},
      {kFa.limitFolders(20), "۲۰ قفسهٔ شخصی"},
      {kEn.minuteCount(1), "1 min"},
      {kEn.minuteCount(3), "3 min"},
      {kFa.minuteCount(3), "۳ دقیقه"},
      {kEn.supportResponseTarget(24), "Our approximate response target is 24 hours; this is not guaranteed."},
      {kEn.supportResponseTarget(1), "Our approximate response target is 1 hours; this is not guaranteed."},
      {kEn.supportResponseTarget(1000), "Our approximate response target is 1,000 hours; this is not guaranteed."},
      {kFa.supportResponseTarget(1000), "هدف تقریبی پاسخ ۱٬۰۰۰ ساعت است؛ این زمان تضمینی نیست."},
  });
}

// Covers how a count selects the wording. English and Turkish need few samples, while Arabic and
// Russian choose by the last one or two digits and so get longer lists of their own below. The
// samples sit at the edges of the rules, where a wrong form is most likely.
TEST(MessagesL4Test, FolderChatCountFormsPerLanguage) {
  // Zero has its own sentence in these languages, "No chats yet" in English, instead of a number
  // with a plural noun. English and Russian plural rules have no category just for 0, so without
  // special treatment the results would follow the pattern of "0 chats". Turkish keeps the noun
  // unchanged after a number, so 1 and 7 both give "sohbet". The 1234 samples check that the
  // number is also grouped and, for Persian, written in Persian digits.
  expectAll({
      {kEn.folderChatCount(0), "No chats yet"},
      {kEn.folderChatCount(1), "1 chat"},
      {kEn.folderChatCount(2), "2 chats"},
      {kEn.folderChatCount(1234), "1,234 chats"},
      {kFa.folderChatCount(0), "هنوز چتی ندارد"},
      {kFa.folderChatCount(1), "۱ چت"},
      {kFa.folderChatCount(5), "۵ چت"},
      {kFa.folderChatCount(1234), "۱٬۲۳۴ چت"},
      {kTr.folderChatCount(0), "Henüz sohbet yok"},
      {kTr.folderChatCount(1), "1 sohbet"},
      {kTr.folderChatCount(7), "7 sohbet"},
      {kRu.folderChatCount(0), "Пока нет чатов"},
  });
  // Arabic has six plural categories. 0, 1 and 2 have texts without a digit. From there the last
  // two digits decide: 3 to 10 take one form, 11 to 99 another, and what is left takes the general
  // form. So 103 reads like 3, because 103 % 100 is 3, while 100, 101 and 102 leave 0, 1 and 2 and
  // take the general form rather than the special texts for 0, 1 and 2. The samples 10, 11, 99 and
  // 100 stand on both sides of each boundary.
  const std::vector<std::pair<std::int64_t, std::string>> arabic = {
      {0, "لا محادثات بعد"}, {1, "محادثة واحدة"}, {2, "محادثتان"}, {3, "3 محادثات"}, {10, "10 محادثات"},
      {103, "103 محادثات"}, {11, "11 محادثةً"}, {99, "99 محادثةً"}, {100, "100 محادثة"}, {101, "101 محادثة"},
      {102, "102 محادثة"}};
  // The count is added to the failure message, so a failing row can be recognised even by someone
  // who cannot read the Arabic text.
  for (const auto& [count, text] : arabic) EXPECT_EQ(kAr.folderChatCount(count), text) << count;
  // Russian looks at the last digit, with an exception for the teens. 1, 21 and 101 end in 1 and
  // take "чат"; 2, 3, 4 and 22 end in 2 to 4 and take "чата"; the rest take "чатов". 11 and 12 are
  // the important samples: they end in 1 and 2, but a remainder of 11 to 14 after dividing by 100
  // sends them to the last group. A rule that tested only the last digit would produce "11 чат".
  const std::vector<std::pair<std::int64_t, std::string>> russian = {
      {1, "1 чат"}, {21, "21 чат"}, {101, "101 чат"}, {2, "2 чата"}, {3, "3 чата"}, {4, "4 чата"}, {22, "22 чата"},
      {5, "5 чатов"}, {11, "11 чатов"}, {12, "12 чатов"}, {25, "25 чатов"}};
  // Zero is missing from this list because it does not follow the digit rule; its own sentence is
  // checked in the table above.
  for (const auto& [count, text] : russian) EXPECT_EQ(kRu.folderChatCount(count), text) << count;
}

// Unlike folderChatCount, the English text for 0 is an ordinary plural with the digit shown, "0
// unread replies from support". Whether zero gets a sentence of its own is thus decided message by
// message, and the two tests should not be brought into line with each other.
TEST(MessagesL4Test, UnreadSupportMessagesFormsPerLanguage) {
  // English switches only at 1. Russian 1 and 2 have forms of their own, and 5, 11 and 25 share
  // the remaining one; 11 is there because it ends in 1 without taking the form for 1. Arabic
  // words 0 and 2 without digits, then shows 11 and 100 with different noun endings, since 11 to
  // 99 and the round hundreds belong to different categories. Persian has the same wording for 0
  // and 2 and writes both in Persian digits.
  expectAll({
      {kEn.unreadSupportMessages(0), "0 unread replies from support"},
      {kEn.unreadSupportMessages(1), "1 unread reply from support"},
      {kEn.unreadSupportMessages(3), "3 unread replies from support"},
      {kRu.unreadSupportMessages(1), "1 непрочитанный ответ поддержки"},
      {kRu.unreadSupportMessages(2), "2 непрочитанных ответа поддержки"},
      // No many form: many counts take the other form.
      {kRu.unreadSupportMessages(5), "5 непрочитанных ответов поддержки"},
      {kRu.unreadSupportMessages(11), "11 непрочитанных ответов поддержки"},
      {kRu.unreadSupportMessages(25), "25 непрочитанных ответов поддержки"},
      {kTr.unreadSupportMessages(1), "Destekten 1 okunmamış yanıt"},
      {kTr.unreadSupportMessages(12), "Destekten 12 okunmamış yanıt"},
      {kFa.unreadSupportMessages(0), "۰ پاسخ خوانده\u200cنشده از پشتیبانی"},
      {kFa.unreadSupportMessages(2), "۲ پاسخ خوانده\u200cنشده از پشتیبانی"},
      {kAr.unreadSupportMessages(0), "لا ردود غير مقروءة من الدعم"},
      {kAr.unreadSupportMessages(2), "ردّان غير مقروءين من الدعم"},
      {kAr.unreadSupportMessages(11), "11 ردًّا غير مقروء من الدعم"},
      {kAr.unreadSupportMessages(100), "100 ردّ غير مقروء من الدعم"},
  });
}

// Votes follow the same category rules as chats and support replies, but the set of texts is
// separate, so a noun ending can be wrong here while the other two tests pass.
TEST(MessagesL4Test, RoadmapVoteCountFormsPerLanguage) {
  // The Arabic samples 0, 1, 2, 3, 11 and 100 touch each of the six categories once. The Russian
  // ones are chosen for their endings: 21 takes the form for 1, 22 the form for 2 to 4, 25 the
  // general one, and 11 goes with 25 despite ending in 1. English 1234 checks grouping and the
  // plural together, "1,234 votes". In Turkish 1 and 4 both read "oy".
  expectAll({
      {kEn.roadmapVoteCount(0), "0 votes"},
      {kEn.roadmapVoteCount(1), "1 vote"},
      {kEn.roadmapVoteCount(1234), "1,234 votes"},
      {kAr.roadmapVoteCount(0), "لا أصوات"},
      {kAr.roadmapVoteCount(1), "صوت واحد"},
      {kAr.roadmapVoteCount(2), "صوتان"},
      {kAr.roadmapVoteCount(3), "3 أصوات"},
      {kAr.roadmapVoteCount(11), "11 صوتًا"},
      {kAr.roadmapVoteCount(100), "100 صوت"},
      {kRu.roadmapVoteCount(21), "21 голос"},
      {kRu.roadmapVoteCount(22), "22 голоса"},
      {kRu.roadmapVoteCount(25), "25 голосов"},
      {kRu.roadmapVoteCount(11), "11 голосов"},
      {kTr.roadmapVoteCount(1), "1 oy"},
      {kTr.roadmapVoteCount(4), "4 oy"},
      // Persian 0 falls in the one category, whose form shows the count.
      {kFa.roadmapVoteCount(0), "۰ رأی"},
      {kFa.roadmapVoteCount(1), "۱ رأی"},
  });
}

// These headlines combine a count with a name. The count comes first in the argument list even
// where the sentence starts with the name, as the Turkish "Jazz içinde 3 yeni parça" does, so the
// word order belongs to the translation and not to the caller.
TEST(MessagesL4Test, NotificationHeadlinesPerLanguage) {
  // Only the number selects the form; the name is inserted as it is. Russian 21 takes the singular
  // "21 новый трек", so that form has to show the number: a text that said "one new track" would
  // be wrong for 21. Arabic 1 and 2 leave the digit out, while 0 shows it, unlike the Arabic vote
  // count, which has a worded text for 0. The nested calls such as
  // roadmapFollowedMoved(kRu.statusBeta()) show that a status must be taken from the same language
  // object as the sentence around it.
  expectAll({
      // A missing count is passed as 0.
      {kEn.newMediaNotification(0, "Jazz"), "0 new tracks in Jazz"},
      {kEn.newMediaNotification(1, "Jazz"), "1 new track in Jazz"},
      {kEn.newMediaNotification(1500, "Jazz"), "1,500 new tracks in Jazz"},
      {kTr.newMediaNotification(1, "Jazz"), "Jazz içinde 1 yeni parça"},
      {kTr.newMediaNotification(3, "Jazz"), "Jazz içinde 3 yeni parça"},
      {kAr.newMediaNotification(1, "Jazz"), "مقطع جديد في Jazz"},
      {kAr.newMediaNotification(2, "Jazz"), "مقطعان جديدان في Jazz"},
      {kAr.newMediaNotification(5, "Jazz"), "5 مقاطع جديدة في Jazz"},
      {kAr.newMediaNotification(0, "Jazz"), "0 مقطع جديد في Jazz"},
      {kRu.newMediaNotification(21, "Jazz"), "21 новый трек в Jazz"},
      {kRu.newMediaNotification(5, "Jazz"), "5 новых треков в Jazz"},
      {kFa.newMediaNotification(1, "Jazz"), "یک آهنگ تازه در Jazz"},
      {kFa.newMediaNotification(4, "Jazz"), "۴ آهنگ تازه در Jazz"},
      // A missing count is passed as 1.
      {kEn.partnerNotificationChanges(1, "Ana"), "1 change from Ana"},
      {kEn.partnerNotificationChanges(4, "Ana"), "4 changes from Ana"},
      {kTr.partnerNotificationChanges(4, "Ana"), "Ana 4 değişiklik yaptı"},
      {kTr.partnerNotificationChanges(1, "Ana"), "Ana 1 değişiklik yaptı"},
      {kEn.homeInboxMore(1), "and 1 more"},
      {kEn.homeInboxMore(12), "and 12 more"},
      // No many form in Russian: every form reads the same.
      {kRu.homeInboxMore(1), "и ещё 1"},
      {kRu.homeInboxMore(5), "и ещё 5"},
      {kRu.homeInboxMore(11), "и ещё 11"},
      {kEn.teamReplyNotification("Lyrics"), "The Corvanta team answered on \u201cLyrics\u201d."},
      {kAr.teamReplyNotification("Lyrics"), "ردّ فريق Corvanta على «Lyrics»."},
      {kEn.requestStatusChanged(kEn.statusPlanned()), "Your request: Planned"},
      {kEn.roadmapFollowedMoved(kEn.statusBeta()), "A request you follow moved to In beta."},
      {kRu.roadmapFollowedMoved(kRu.statusBeta()), "Запрос, за которым вы следите, перешёл в «В бета-версии»."},
      {kTr.roadmapFollowedMoved("Planlandı"), "Takip ettiğin bir istek \u201cPlanlandı\u201d durumuna geçti."},
      {kFa.roadmapFollowedMoved("X"), "درخواستی که دنبال می\u200cکنی به «X» رفت."},
  });
}

// 7 and 1 are checked in all five languages. 2 is added for Arabic, which has a separate dual, and
// 3 for Russian, whose 2 to 4 take an ending different from that of 7.
TEST(MessagesL4Test, UpdateSnoozeWithTheValueCallersPass) {
  // In English, Arabic, Persian and Turkish the text for 1 says "tomorrow" instead of giving a
  // number. Russian keeps "через 1 день", because its category for 1 also contains 21 and 31, for
  // which "tomorrow" would be false. The Russian noun runs through its three endings here: день
  // for 1, дня for 3 and дней for 7. The version strings in updateVersions are text and pass
  // through untouched, the installed one first and the newest second.
  expectAll({
      {kEn.updateRemindLater(7), "Remind me in 7 days"},
      {kAr.updateRemindLater(7), "ذكّرني بعد 7 أيام"},
      {kRu.updateRemindLater(7), "Напомнить через 7 дней"},
      {kFa.updateRemindLater(7), "۷ روز دیگر یادآوری کن"},
      {kTr.updateRemindLater(7), "7 gün sonra hatırlat"},
      {kEn.updateRemindLater(1), "Remind me tomorrow"},
      {kAr.updateRemindLater(1), "ذكّرني غدًا"},
      {kAr.updateRemindLater(2), "ذكّرني بعد يومين"},
      {kFa.updateRemindLater(1), "فردا یادآوری کن"},
      {kTr.updateRemindLater(1), "Yarın hatırlat"},
      {kRu.updateRemindLater(1), "Напомнить через 1 день"},
      {kRu.updateRemindLater(3), "Напомнить через 3 дня"},
      {kEn.updateVersions("1.4.0", "1.5.2"), "You have 1.4.0 \u00b7 newest is 1.5.2"},
  });
}

// Text arguments get no formatting, translation or escaping. The caller is responsible for digits,
// separators and direction marks, and this test fixes that division of work with values close to
// real ones.
TEST(MessagesL4Test, ArgumentsAreInsertedUnchanged) {
  expectAll({
      // Persian encloses the bot's handle in left-to-right marks; Arabic has none.
      {kFa.notifyTelegramWaiting("corvanta_bot"), "منتظر زدن Start در \u200e@corvanta_bot\u200e هستیم."},
      {kAr.notifyTelegramWaiting("corvanta_bot"), "بانتظار أن تضغط Start في @corvanta_bot."},
      {kTr.notifyTelegramWaiting("corvanta_bot"), "@corvanta_bot içinde Start'a basmanı bekliyoruz."},
      // Counts arrive already written; they are never pluralised.
      {kEn.yourImpactSummary("1,234", "1", "0"), "1,234 submitted \u00b7 1 reviewing \u00b7 0 released"},
      {kFa.yourImpactSummary("۳", "۱", "۰"), "۳ بازخورد\u060c ۱ در حال بررسی\u060c ۰ منتشرشده"},
      {kEn.appVersionFooter("1.2.0 (45 \u00b7 a1b2c3)"), "Corvanta 1.2.0 (45 \u00b7 a1b2c3)"},
      {kFa.appVersionFooter("۱٫۲٫۰ (۴۵ \u00b7 a۱b۲c۳)"), "کوروانتا ۱٫۲٫۰ (۴۵ \u00b7 a۱b۲c۳)"},
      {kEn.yourDataKept("90"), "Kept 90 days"},
      {kRu.yourDataKept("90"), "Хранится дней: 90"},
      {kFa.yourDataKept("۹۰"), "نگهداری ۹۰ روز"},
      {kTr.yourDataKept("90"), "90 gün saklanır"},
      {kEn.inviteFriendsJoined("0"), "Friends who joined: 0"},
      {kEn.inviteFriendsJoined("1,234"), "Friends who joined: 1,234"},
      {kFa.inviteFriendsJoined("۱٬۲۳۴"), "دوستانی که آمدند: ۱٬۲۳۴"},
      {kEn.yourDataAccessReason("Support request"), "Reason: Support request"},
      {kEn.myRequestsImpact("2", "15"), "2 on the roadmap \u00b7 15 votes from others"},
      {kEn.requestCommentPublicWarning("\u2068Ana\u2069"), "Posted publicly as \u2068Ana\u2069. Anyone looking at this request can read it."},
      {kTr.releaseNoteCommentPublicWarning("Ana"), "Ana adıyla herkese açık yayımlanır. Bu sürüm notunu okuyan herkes okuyabilir."},
  });
}

// Separate keys that must show the same word are tied together here. The tables compare keys with
// fixed texts, mostly in English, so they would not notice a translation in which two such keys
// drift apart.
TEST(MessagesL4Test, SharedTextsAgreeAcrossKeys) {
  for (const AppLocalizations* l10n : kAll) {
    // The comparison is made inside one language at a time and does not say what the word is. In
    // English both are "Telegram". If a translation of one key changes, the other has to change
    // with it.
    EXPECT_EQ(l10n->supportTelegramShort(), l10n->roadmapCategoryTelegram()) << l10n->localeName();
    // Both keys label a send action, "Send" in English. A more specific wording for only one of
    // them would need this line to go, not just a new expected text.
    EXPECT_EQ(l10n->feedbackSend(), l10n->forwardMediaSend()) << l10n->localeName();
    EXPECT_EQ(l10n->downloads(), l10n->collectionDownloads()) << l10n->localeName();
  }
  // The Russian rating answers are a plain yes and no.
  EXPECT_EQ(kRu.supportSatisfied(), "Да");
  // The pair works because supportSatisfactionPrompt is phrased as a question that yes or no can
  // answer. If the Russian question is reworded into something else, these two answers have to be
  // looked at again.
  EXPECT_EQ(kRu.supportUnsatisfied(), "Нет");
  // English and Turkish spell the answer out instead of using yes and no. The check keeps the
  // Russian short form from being carried over to them as if it were the general rule.
  EXPECT_EQ(kEn.supportSatisfied(), "Satisfied");
  EXPECT_EQ(kTr.supportUnsatisfied(), "Memnun değilim");
}

// Rules that hold across every text of these modules, checked on the data files themselves.
nlohmann::json readModule(const std::string& module, const std::string& language) {
  // Reads from the source tree, so the test needs the data files at run time and not only the
  // built program. For module "settings" and language "fa" the path ends in
  // /src/l10n/data/settings/fa.json. Binary mode keeps the bytes as they are in the file, without
  // line-end conversion.
  std::ifstream in(corvanta::test::sourceDir() + "/src/l10n/data/" + module + "/" + language + ".json", std::ios::binary);
  std::ostringstream buffer;
  // Copies the whole file in one step. If the file could not be opened, nothing is inserted and
  // the buffer stays empty, without an error at this point.
  buffer << in.rdbuf();
  // parse throws on invalid JSON, and an empty string counts as invalid. A missing file or a
  // misspelt module name therefore ends the test with an exception here instead of passing with
  // nothing checked.
  return nlohmann::json::parse(buffer.str());
}

// Brings the two shapes of an entry to one list: a plain message has a "text" string, a counted
// one has a "forms" object with a string per plural category. Callers can then apply a rule to all
// wordings without knowing the shape.
std::vector<std::string> textsOf(const nlohmann::json& entry) {
  std::vector<std::string> texts;
  // An entry must have one of the two members. The const operator[] used below does not insert a
  // missing key and requires that it exists, so an entry with neither "text" nor "forms" breaks
  // the precondition of this function. If both were present, only "text" would be returned.
  if (entry.contains("text")) {
    texts.push_back(entry["text"].get<std::string>());
  } else {
    // Only the wording is collected, and the category name is dropped. An entry with three forms
    // gives three strings, so a rule applied to the result also covers forms that are seldom
    // shown. get throws if a form is not a string.
    for (const auto& [category, form] : entry["forms"].items()) texts.push_back(form.get<std::string>());
  }
  return texts;
}

// Works on the data files rather than the getters, so that new messages in these four modules are
// covered without being listed here. The English file decides which keys are visited and whether
// the product must be named.
TEST(MessagesL4Test, TheProductIsNamedInEachLanguagesScript) {
  // The escapes spell the names letter by letter because the Persian and Arabic spellings look
  // alike but differ: Persian starts with U+06A9 and has U+0648 as its fourth letter, Arabic
  // starts with U+0643 and has U+0641 there. Searching for one inside text that uses the other
  // finds nothing. The strings must be compiled as UTF-8 to match what the JSON parser returns.
  const std::string persianName = "\u06A9\u0648\u0631\u0648\u0627\u0646\u062A\u0627";
  const std::string arabicName = "\u0643\u0648\u0631\u0641\u0627\u0646\u062A\u0627";
  // A new module directory is not picked up by itself; its name has to be added to this list
  // before the naming rule applies to it.
  for (const std::string module : {"settings", "engagement", "support", "account_data"}) {
    const nlohmann::json en = readModule(module, "en");
    const nlohmann::json fa = readModule(module, "fa");
    const nlohmann::json ar = readModule(module, "ar");
    // Persian and Arabic are looked up by the English key with the const operator[], so each key
    // of en must also exist in fa and ar. A key that exists only in one of those two is not
    // visited.
    for (const auto& [key, entry] : en.items()) {
      // Becomes true as soon as one English wording contains the product name, and then applies to
      // all wordings of the translation. settingsAbout, "About Corvanta", sets it; shortcutSearch,
      // "Search", does not. If only one plural form in English named the product, every Persian
      // form would still have to name it.
      bool named = false;
      for (const std::string& text : textsOf(entry)) named = named || text.find("Corvanta") != std::string::npos;
      for (const std::string& text : textsOf(fa[key])) {
        // This part of the rule does not depend on named: the Latin spelling is rejected in
        // Persian even where the English text leaves the product out. The search is
        // case-sensitive, so a lower-case handle would not count as the name.
        EXPECT_EQ(text.find("Corvanta"), std::string::npos) << key;
        if (named) {
          // Checked for each form separately, so one plural form that forgets the name is enough
          // to fail. For settingsAbout the Persian text "دربارهٔ کوروانتا" contains the eight
          // letters and passes.
          EXPECT_NE(text.find(persianName), std::string::npos) << key;
        }
      }
      // Arabic keeps the Latin name, except in the one text that writes it in Arabic script.
      for (const std::string& text : textsOf(ar[key])) {
        // The exception is tied to the key, and it demands the Arabic spelling instead of merely
        // allowing it. Changing that text to the Latin name would fail here and in
        // QuotedTranslationsAreExact, so both places have to be edited together.
        if (key == "opensExternal") {
          EXPECT_NE(text.find(arabicName), std::string::npos);
        } else if (named) {
          // Arabic is checked only where English names the product; otherwise its text may contain
          // the name or not. This is looser than the Persian rule, which also bans one of the two
          // spellings.
          EXPECT_NE(text.find("Corvanta"), std::string::npos) << key;
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvanta::l10n
