/*
 * Checks how a library sync summary turns into the banner a user sees: its kind, its lines of
 * text, its action and the support link. The banner tests go through one helper, which builds the
 * summary from named fields and asks for a decision at a fixed moment. Expected sentences come
 * from the same localization lookup as the actual ones, so a change of wording does not break a
 * test, while picking the wrong sentence does. The mapping from error to sentence is tested on its
 * own first, then the banner by status.
 */
#include "features/library/application/sync_banner_model.h"

#include <gtest/gtest.h>

#include "core/localization/localized_format.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::library {
namespace {

using telegram_sources::LibrarySyncSummary;
using telegram_sources::SyncError;
using telegram_sources::SyncStatus;

// 10 March 2026, 12:00 UTC. Ages are measured from this constant and not from the real clock, so
// "3 hours ago" gives the same text on every run.
const localization::TimePoint kBannerNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 10} + std::chrono::hours(12);

// Counts back from the fixed moment: 3 gives 09:00 UTC, and a negative count lies ahead of it, so
// -2 gives 14:00 UTC.
time::DateTime hoursBefore(int hours) {
  return time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(kBannerNow - std::chrono::hours(hours)));
}

// Fields left out of the designated initializer keep the defaults of the summary, so a case names
// just what it depends on.
SyncBannerContent bannerFor(LibrarySyncSummary::Fields fields, bool retried = false, bool throttled = false,
                            std::optional<std::int64_t> seconds = std::nullopt, const char* locale = "en") {
  auto texts = l10n::lookupAppLocalizations(locale);
  // The input struct takes its flags in another order than this helper: throttled, seconds, then
  // retried. Both flags are bool, so a swap would compile and quietly test the wrong case.
  return decideSyncBanner(*texts, locale, {LibrarySyncSummary(fields), throttled, seconds, retried}, kBannerNow);
}

TEST(SyncErrorMessage, EachErrorReadsAsItsSentence) {
  auto texts = l10n::lookupAppLocalizations("en");
  struct Case {
    std::optional<SyncError> error;
    std::string expected;
  };
  // Four different chat errors expect the same sentence, and a missing error reads like an unknown
  // one. A new error value needs its own row here, because the list is written out by hand.
  for (const Case& c : {Case{SyncError::authExpired, texts->syncErrorAuthExpired()},
                        Case{SyncError::chatUnavailable, texts->syncErrorChatUnavailable()},
                        Case{SyncError::chatPrivate, texts->syncErrorChatUnavailable()},
                        Case{SyncError::chatAdminRequired, texts->syncErrorChatUnavailable()},
                        Case{SyncError::chatUnresolvable, texts->syncErrorChatUnavailable()},
                        Case{SyncError::rateLimited, texts->syncErrorRateLimited()},
                        Case{SyncError::interrupted, texts->syncErrorInterrupted()},
                        Case{SyncError::telegramError, texts->syncErrorTelegram()},
                        Case{SyncError::unknown, texts->syncErrorUnknown()},
                        Case{std::nullopt, texts->syncErrorUnknown()}}) {
    EXPECT_EQ(syncErrorMessage(*texts, c.error), c.expected);
  }
  // The unavailable-chat family shares one sentence that differs from the others.
  EXPECT_NE(texts->syncErrorChatUnavailable(), texts->syncErrorUnknown());
}

TEST(SyncBannerDecision, OkOrIdleShowsOnlyTheThrottleLine) {
  auto texts = l10n::lookupAppLocalizations("en");
  for (SyncStatus status : {SyncStatus::ok, SyncStatus::idle}) {
    // Without the throttle flag, neither status has anything to tell the user.
    EXPECT_EQ(bannerFor({.status = status}).kind, SyncBannerKind::none);
    // 600 seconds are shown as minutes: 600 / 60 = 10. The text takes the number twice, once as a
    // value and once already written in the digits of the locale.
    const auto throttled = bannerFor({.status = status}, false, true, 600);
    EXPECT_EQ(throttled.kind, SyncBannerKind::throttled);
    EXPECT_EQ(throttled.mainLine, texts->tooManyRequestsInMinutes(10, "10"));
  }
  // Running ignores the throttle flag.
  EXPECT_EQ(bannerFor({.status = SyncStatus::running}, false, true, 60).kind, SyncBannerKind::running);
}

TEST(SyncBannerDecision, RunningShowsProgressOnlyOnceSomethingIsDone) {
  auto texts = l10n::lookupAppLocalizations("en");
  // Twelve chats are known but none is finished and no item is indexed, so the main line stands
  // alone.
  auto started = bannerFor({.status = SyncStatus::running, .runningCount = 3, .chatsTotal = 12});
  EXPECT_EQ(started.mainLine, texts->syncRunning(3, "3"));
  EXPECT_FALSE(started.progressLine);
  EXPECT_EQ(bannerFor({.status = SyncStatus::running, .chatsTotal = 12, .chatsDone = 1}).progressLine,
            texts->syncProgress(1, 12, 0));
  // Indexed items are enough by themselves: no chat is done here, yet 5 items bring up the
  // progress line.
  EXPECT_TRUE(bannerFor({.status = SyncStatus::running, .chatsTotal = 12, .itemsIndexed = 5}).progressLine);
  // A total of 0 never shows progress, even with done above it.
  EXPECT_FALSE(bannerFor({.status = SyncStatus::running, .chatsTotal = 0, .chatsDone = 4}).progressLine);
  // Persian writes the count in its own digits.
  auto fa = l10n::lookupAppLocalizations("fa");
  // The seconds are passed as empty just to reach the locale, which is the last parameter.
  EXPECT_EQ(bannerFor({.status = SyncStatus::running, .runningCount = 3}, false, false, std::nullopt, "fa").mainLine,
            fa->syncRunning(3, localization::formatLocalizedNumber(3, "fa")));
}

TEST(SyncBannerDecision, FailedPicksItsActionAndSupportLink) {
  auto texts = l10n::lookupAppLocalizations("en");
  // Sign-in again whatever isRetryable says.
  for (bool retryable : {true, false}) {
    auto auth = bannerFor({.status = SyncStatus::failed, .dominantError = SyncError::authExpired, .isRetryable = retryable});
    EXPECT_EQ(auth.action, SyncBannerAction::signInAgain);
    EXPECT_EQ(auth.mainLine, texts->syncErrorAuthExpired());
  }
  // The support link needs two things at once: a retry already made through the banner, and an
  // error of the Telegram or unknown kind. An interrupted scan gets no link even after a retry.
  auto telegram = bannerFor({.status = SyncStatus::failed, .dominantError = SyncError::telegramError, .isRetryable = true});
  EXPECT_EQ(telegram.action, SyncBannerAction::retry);
  EXPECT_FALSE(telegram.showsSupport);  // no retry through the banner yet
  EXPECT_TRUE(bannerFor({.status = SyncStatus::failed, .dominantError = SyncError::telegramError}, true).showsSupport);
  EXPECT_TRUE(bannerFor({.status = SyncStatus::failed, .dominantError = SyncError::unknown}, true).showsSupport);
  EXPECT_FALSE(bannerFor({.status = SyncStatus::failed, .dominantError = SyncError::interrupted}, true).showsSupport);
  // A failure without an error borrows the sentence of the unknown error but not its support link,
  // so the link must be decided from the error itself and not from the sentence shown.
  auto noError = bannerFor({.status = SyncStatus::failed}, true);
  EXPECT_EQ(noError.mainLine, texts->syncErrorUnknown());
  EXPECT_FALSE(noError.showsSupport);
  EXPECT_EQ(bannerFor({.status = SyncStatus::failed, .isRetryable = false}).action, SyncBannerAction::none);
}

TEST(SyncBannerDecision, FailedSaysWhenTheLastScanWorkedAndWhenItContinues) {
  auto texts = l10n::lookupAppLocalizations("en");
  EXPECT_EQ(bannerFor({.status = SyncStatus::failed}).freshnessLine, texts->syncNeverCompleted());
  // From 09:00 to the fixed 12:00 is 3 hours, and that age is set into the sentence about the last
  // success.
  EXPECT_EQ(bannerFor({.status = SyncStatus::failed, .lastSuccessAt = hoursBefore(3)}).freshnessLine,
            texts->syncLastSuccess(texts->hoursAgo(3, "3")));
  // The resume time is the local clock time, even when it has already passed.
  for (int hours : {-2, 5}) {
    // -2 gives a limit that ends two hours ahead, 5 gives one that ended five hours ago; both must
    // produce the line.
    const auto until = hoursBefore(hours);
    auto failed = bannerFor({.status = SyncStatus::failed, .dominantError = SyncError::rateLimited, .rateLimitedUntil = until});
    // The expected time runs through the same clock formatter, so the comparison holds in whatever
    // time zone the test runs.
    EXPECT_EQ(failed.continuesAtLine,
              texts->syncContinuesAt(localization::formatLocalizedClockTime(toTimePoint(until), "en")));
  }
  // With no end of the rate limit known, there is no line about continuing.
  EXPECT_FALSE(bannerFor({.status = SyncStatus::failed}).continuesAtLine);
}

}  // namespace
}  // namespace corvanta::library
