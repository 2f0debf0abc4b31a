/*
 * Checks how Telegram links are built and opened, and what the share actions tell the user and
 * telemetry. The first tests compare links with exact text; the later ones run coroutines to their
 * end through runTask against a fake launcher and a recording screen. The share action tests put
 * these fakes into a ProviderContainer, so one call can be judged by three traces: launched URIs,
 * messages shown and events queued. Those traces build up across calls, which is why the tests
 * clear them between steps or compare running totals.
 */
#include "core/telegram/telegram_share.h"

#include <gtest/gtest.h>

#include "core/config/build_constants.h"
#include "core/telegram/share_actions.h"
#include "core/telemetry/telemetry_service.h"
#include "features/library/application/media_share.h"
#include "tests/core/async/run_task.h"

namespace corvanta::telegram {
namespace {

// Expected links start from the build's own origin, so the tests hold whichever site the build is
// configured for.
std::string site() { return std::string(config::BuildConstants::siteOrigin()); }

// The title holds spaces and an ampersand so that a missing percent escape would break the share
// link. A null messageId stands for an item that no message link can point to.
SharedMedia item(std::int64_t chatId, std::optional<std::int64_t> messageId, std::string artist = "Artist") {
  return library::sharedMediaOf(library::MediaItem({.id = "m1", .chatId = chatId, .title = "Song & co",
                                                    .artist = std::move(artist), .kind = library::MediaKind::audio,
                                                    .messageId = messageId}));
}

TEST(TelegramShare, InternalChatIdsComeOnlyFromMinusOneHundredIds) {
  // The id has to read as -100 followed by more digits: -1001234567890 gives 1234567890 and -1005
  // gives 5. Plain -100 has nothing left after the prefix, and -2001234 is just as long but starts
  // differently.
  const std::pair<std::int64_t, std::optional<std::int64_t>> cases[] = {
      {-1001234567890, 1234567890}, {-100, std::nullopt}, {-1005, 5}, {-42, std::nullopt},
      {0, std::nullopt},            {77, std::nullopt},   {-2001234, std::nullopt},
  };
  for (const auto& [chat, expected] : cases) EXPECT_EQ(TelegramShare::internalChatId(chat), expected) << chat;
}

TEST(TelegramShare, BuildsMessageAndSharePageLinks) {
  EXPECT_EQ(TelegramShare::messageLink(item(-1001234, 55)), "https://t.me/c/1234/55");
  EXPECT_FALSE(TelegramShare::messageLink(item(-1001234, std::nullopt)));
  // A message id alone is not enough: chat 42 has no internal id, so there is no link to open.
  EXPECT_FALSE(TelegramShare::canOpenMessage(item(42, 55)));

  // {title} expands to title, em dash and artist before escaping, so the dash arrives as its UTF-8
  // bytes %E2%80%94 and the exclamation mark follows the artist.
  EXPECT_EQ(TelegramShare::shareLink(item(-1001234, 55), "Listening to {title}!"),
            "https://t.me/share/url?url=https%3A%2F%2Ft.me%2Fc%2F1234%2F55&text=Listening%20to%20Song%20%26%20co%20%E2%80%94%20Artist%21");
  // With an empty artist the dash goes too, leaving the bare title.
  EXPECT_EQ(TelegramShare::shareLink(item(-1001234, 55, ""), "{title}"),
            "https://t.me/share/url?url=https%3A%2F%2Ft.me%2Fc%2F1234%2F55&text=Song%20%26%20co");
  EXPECT_FALSE(TelegramShare::shareLink(item(5, 55), "{title}"));

  EXPECT_EQ(TelegramShare::playlistOpenLink("p-1"), site() + "/open#playlist/p-1");
  const std::string share = TelegramShare::playlistShareLink({"p-1", "Road trip", "audio"}, "Hear {name}");
  EXPECT_EQ(share.rfind("https://t.me/share/url?url=", 0), 0u) << share;
  // Inside the share link the playlist link is a parameter value, so its # and / must be escaped.
  // The closing & shows that the id ends the url parameter.
  EXPECT_NE(share.find("%2Fopen%23playlist%2Fp-1&"), std::string::npos) << share;
  EXPECT_NE(share.find("text=Hear%20Road%20trip"), std::string::npos) << share;
  EXPECT_NE(TelegramShare::roadmapShareLink("r1", "fa", "x").find("%2Ffa%2Froadmap%23r1"), std::string::npos);
}

// Records every attempt, failed ones included, as "app " or "default " plus the URI, so a test can
// compare both the route and the order of attempts.
class FakeLauncher final : public ExternalLinkLauncher {
 public:
  bool canLaunch(const std::string& uri) override { return telegramInstalled || uri.rfind("tg:", 0) != 0; }
  async::Task<bool> launch(std::string uri, bool nonBrowserOnly) override {
    launched.push_back((nonBrowserOnly ? "app " : "default ") + uri);
    // Only application launches can fail here; a default launch succeeds, which gives the fallback
    // something to land on.
    co_return !(nonBrowserOnly && appFails);
  }
  bool telegramInstalled = true;
  bool appFails = false;
  std::vector<std::string> launched;
};

TEST(TelegramShare, SharePagesTryTheTelegramApplicationFirst) {
  auto launcher = std::make_shared<FakeLauncher>();
  const std::string page = "https://t.me/share/url?url=a&text=b";
  EXPECT_TRUE(*corvanta::test::runTask(TelegramShare::open(launcher, page)).value);
  EXPECT_EQ(launcher->launched, std::vector<std::string>{"app tg://msg_url?url=a&text=b"});

  launcher->launched.clear();
  launcher->appFails = true;
  EXPECT_TRUE(*corvanta::test::runTask(TelegramShare::open(launcher, page)).value);
  EXPECT_EQ(launcher->launched, (std::vector<std::string>{"app tg://msg_url?url=a&text=b", "default " + page}));

  launcher->launched.clear();
  // appFails is still set, but canLaunch now refuses the tg: URI, so no application attempt is
  // recorded at all.
  launcher->telegramInstalled = false;
  EXPECT_TRUE(*corvanta::test::runTask(TelegramShare::open(launcher, page)).value);
  EXPECT_EQ(launcher->launched, std::vector<std::string>{"default " + page});

  launcher->launched.clear();
  EXPECT_TRUE(*corvanta::test::runTask(TelegramShare::open(launcher, "https://t.me/c/1/2")).value);
  EXPECT_EQ(launcher->launched, std::vector<std::string>{"default https://t.me/c/1/2"});
}

class RecordingScreen final : public ShareScreen {
 public:
  bool mounted() const override { return isMounted; }
  void show(ShareMessage message) override { shown.push_back(message); }
  async::Task<void> copyToClipboard(std::string text) override {
    copied = text;
    // The screen closes before the awaiting action resumes, so the action must ask mounted() again
    // after the copy.
    isMounted = !closeWhileCopying;
    co_return;
  }
  bool isMounted = true;
  bool closeWhileCopying = false;
  std::vector<ShareMessage> shown;
  std::string copied;
};

class SharingOff final : public SharingSwitch {
 public:
  bool sharingDisabled() const override { return true; }
};

TEST(ShareActions, SwitchedOffSharingOpensNothingButCopyingStillWorks) {
  auto launcher = std::make_shared<FakeLauncher>();
  telemetry::TelemetryEnvironment offline;
  auto telemetry = std::make_shared<telemetry::TelemetryService>(offline);
  // Consent is given so that an empty queue further down proves the actions tracked nothing, not
  // that tracking was off.
  telemetry->setAllowed(true);
  state::ProviderContainer registry({
      externalLinkLauncherProvider.overrideWithValue(launcher),
      sharingSwitchProvider.overrideWithValue(std::make_shared<SharingOff>()),
      telemetry::telemetryProvider.overrideWithValue(telemetry),
  });
  auto screen = std::make_shared<RecordingScreen>();
  ASSERT_TRUE(corvanta::test::runTask(shareMediaLinkToTelegram(screen, &registry, item(-1001, 2), "{title}")).ok());
  ASSERT_TRUE(corvanta::test::runTask(sharePlaylistLinkToTelegram(screen, &registry, {"p", "n", "video"}, "x")).ok());
  EXPECT_EQ(screen->shown, std::vector<ShareMessage>(2, ShareMessage::featureSwitchedOff));
  EXPECT_TRUE(launcher->launched.empty());
  EXPECT_EQ(telemetry->queuedCount(), 0u);

  screen->shown.clear();
  // Copying takes no registry, so the sharing switch has no part in it.
  ASSERT_TRUE(corvanta::test::runTask(copyPlaylistLink(screen, {"p", "n", "video"})).ok());
  EXPECT_EQ(screen->copied, site() + "/open#playlist/p");
  EXPECT_EQ(screen->shown, std::vector<ShareMessage>{ShareMessage::inviteFriendsCopied});

  screen->shown.clear();
  screen->closeWhileCopying = true;
  ASSERT_TRUE(corvanta::test::runTask(copyMediaLink(screen, item(-1001, 2))).ok());
  EXPECT_TRUE(screen->shown.empty()) << "the screen closed before the clipboard answered";
}

TEST(ShareActions, OpeningReportsTheEventAndTellsMissingLinksAndFailures) {
  auto launcher = std::make_shared<FakeLauncher>();
  telemetry::TelemetryEnvironment offline;
  auto telemetry = std::make_shared<telemetry::TelemetryService>(offline);
  telemetry->setAllowed(true);
  state::ProviderContainer registry({
      externalLinkLauncherProvider.overrideWithValue(launcher),
      telemetry::telemetryProvider.overrideWithValue(telemetry),
  });
  auto screen = std::make_shared<RecordingScreen>();
  ASSERT_TRUE(corvanta::test::runTask(openMediaInTelegram(screen, &registry, item(42, 2))).ok());
  EXPECT_EQ(screen->shown, std::vector<ShareMessage>{ShareMessage::openInTelegramUnavailable});
  EXPECT_EQ(telemetry->queuedCount(), 0u);

  ASSERT_TRUE(corvanta::test::runTask(openMediaInTelegram(screen, &registry, item(-1009, 2))).ok());
  // The application is installed here, yet a message link still goes to the default handler; the
  // tg: form is for share pages.
  EXPECT_EQ(launcher->launched, std::vector<std::string>{"default https://t.me/c/9/2"});
  EXPECT_EQ(telemetry->queuedCount(), 1u);

  launcher->telegramInstalled = false;
  ASSERT_TRUE(corvanta::test::runTask(shareMediaLinkToTelegram(screen, &registry, item(-1009, 2), "{title}")).ok());
  EXPECT_EQ(telemetry->queuedCount(), 2u);
  // The one message is still the missing link from the first call: successful openings show
  // nothing.
  EXPECT_EQ(screen->shown.size(), 1u);
}

}  // namespace
}  // namespace corvanta::telegram
