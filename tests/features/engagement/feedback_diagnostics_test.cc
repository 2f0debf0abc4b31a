/*
 * Checks what is collected to go with a piece of feedback and in which order. A fake source
 * supplies the app's state, collectFeedbackDiagnostics turns it and a locale into a record, and
 * entries() lists that record as key and value pairs. The tests read entries by position, so an
 * optional entry that appears near the front moves those behind it. The last test goes through the
 * provider and checks that its result is kept.
 */
#include "features/engagement/application/engagement_controller.h"

#include <gtest/gtest.h>

#include "core/config/build_constants.h"
#include "core/diagnostics/playback_diagnostics.h"
#include "tests/support/main_loop.h"

namespace corvanta::engagement {
namespace {

// The fields are open so that a test can change the state between two collections. Only screen()
// raises reads, which therefore stands for the number of collections made.
class FakeDiagnosticsSource final : public DiagnosticsSource {
 public:
  std::string screenName = "home";
  PlaybackTrace trace;
  bool isOffline = false;
  std::optional<bool> cache;
  std::optional<std::string> description;
  int reads = 0;

  std::string screen() override { return ++reads, screenName; }
  PlaybackTrace playbackTrace() override { return trace; }
  bool offline() override { return isOffline; }
  std::optional<bool> offlineCache() override { return cache; }
  std::optional<std::string> deviceDescription() override { return description; }
};

std::vector<std::string> keysOf(const DiagnosticsEntries& entries) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : entries) keys.push_back(key);
  return keys;
}

TEST(FeedbackDiagnosticsTest, SignedOutAndOnlineWithoutPlayback) {
  FakeDiagnosticsSource source;
  auto entries = collectFeedbackDiagnostics(source, "en_US.UTF-8").entries();
  // Values the source does not know, and an empty playback trace, leave no entry at all, so five
  // keys remain.
  EXPECT_EQ(keysOf(entries), (std::vector<std::string>{"build_number", "git_commit", "locale", "screen", "connection"}));
  EXPECT_EQ(std::get<std::string>(entries[0].second), config::BuildConstants::buildNumber());
  // The encoding is dropped and the underscore becomes a hyphen: en_US.UTF-8 is reported as en-US.
  EXPECT_EQ(std::get<std::string>(entries[2].second), "en-US");
  EXPECT_EQ(std::get<std::string>(entries[3].second), "home");
  EXPECT_EQ(std::get<std::string>(entries[4].second), "online");

  source.description = "Debian GNU/Linux 12 (bookworm)";
  source.isOffline = true;
  source.screenName = "settings";
  auto described = collectFeedbackDiagnostics(source, "fa-IR").entries();
  EXPECT_EQ(keysOf(described).front(), "os_version");
  EXPECT_EQ(std::get<std::string>(described.front().second), "Debian GNU/Linux 12 (bookworm)");
  // The device description now comes first, so the locale has moved from position 2 to 3.
  EXPECT_EQ(std::get<std::string>(described[3].second), "fa-IR");
  EXPECT_EQ(std::get<std::string>(described.back().second), "offline");
}

TEST(FeedbackDiagnosticsTest, LibrarySnapshotAndPlaybackTrace) {
  FakeDiagnosticsSource source;
  source.cache = true;
  // The recorder is shared by the whole process, so it is cleared before and after use. The
  // snapshot is taken before the second clear and must keep its three events.
  diagnostics::playbackDiagnostics().clear();
  diagnostics::PlaybackDiagnostics::setLineSinkForTesting([](const std::string&) {});
  diagnostics::playbackDiagnostics().record(diagnostics::PlaybackEvent::selected);
  diagnostics::playbackDiagnostics().record(diagnostics::PlaybackEvent::opened, {.video = false});
  diagnostics::playbackDiagnostics().record(diagnostics::PlaybackEvent::paused, {.positionMs = 1200});
  source.trace = diagnostics::playbackDiagnostics().snapshot();
  diagnostics::playbackDiagnostics().clear();
  diagnostics::PlaybackDiagnostics::setLineSinkForTesting(nullptr);

  auto d = collectFeedbackDiagnostics(source, "en");
  auto entries = d.entries();
  // The five basic entries plus the offline cache and the trace make seven.
  ASSERT_EQ(keysOf(entries).size(), 7u);
  EXPECT_EQ(entries[5].first, "offline_cache");
  EXPECT_TRUE(std::get<bool>(entries[5].second));
  EXPECT_EQ(entries[6].first, "playback_trace");
  const auto& trace = std::get<PlaybackTrace>(entries[6].second);
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_NE(trace[0].find("selected"), std::string::npos);
  EXPECT_NE(trace[2].find("paused"), std::string::npos);

  source.cache = false;
  // A known false is still listed; only an unknown value leaves the entry out.
  EXPECT_FALSE(std::get<bool>(collectFeedbackDiagnostics(source, "en").entries()[5].second));

  auto reported = d.withScreen("player");
  EXPECT_EQ(reported.screen, "player");
  // withScreen returns a changed copy, so d keeps its screen, and putting that screen back gives
  // an equal record.
  EXPECT_EQ(reported.withScreen(d.screen), d);
}

TEST(FeedbackDiagnosticsTest, ProviderCollectsOncePerLocale) {
  auto source = std::make_shared<FakeDiagnosticsSource>();
  state::ProviderContainer container({diagnosticsSourceProvider.overrideWithValue(source)});
  // The subscription is held to the end of the test so that the provider stays in use while its
  // result is checked.
  auto english = container.listen(feedbackDiagnosticsProvider("en_US"), [](const auto&) {}, false);
  ASSERT_TRUE(corvanta::test::runUntil(
      [&] { return container.read(feedbackDiagnosticsProvider("en_US")).valueOrNull() != nullptr; }));
  EXPECT_EQ(container.read(feedbackDiagnosticsProvider("en_US")).valueOrNull()->locale, "en-US");
  // The source changes after the load has ended. The provider must still report "home", and the
  // single read shows that nothing was collected again.
  source->screenName = "roadmap";
  corvanta::test::drainMainLoop();
  EXPECT_EQ(container.read(feedbackDiagnosticsProvider("en_US")).valueOrNull()->screen, "home");
  EXPECT_EQ(source->reads, 1);
}

}  // namespace
}  // namespace corvanta::engagement
