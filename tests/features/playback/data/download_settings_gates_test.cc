/*
 * Tests the gates that decide whether a download may start now: the wifi-only switch weighed
 * against the current link, and the room left for automatic downloads. The switch and link rule is
 * asked twice, once as a one-shot task and once through providers in a container, and both read
 * the fixture's one settings object over a preferences file in a temporary folder. Time comes from
 * a fake clock, so the two-second wait for a silent link passes only when a test advances it. The
 * room tests combine a fake cache's figures with real partial files on disk.
 */
#include "features/playback/data/download_settings_gates.h"

#include <gtest/gtest.h>

#include "core/async/fake_clock.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/storage/preferences.h"
#include "features/playback/data/download_settings.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::playback {
namespace {

using namespace std::chrono_literals;
using network::LinkTransport;
using Transports = std::vector<LinkTransport>;

// The id is taken by value, so the coroutine frame owns it and the answer holds however late the
// task runs.
async::Task<std::optional<std::string>> userIs(std::optional<std::string> user) { co_return user; }

class GatesTest : public ::testing::Test {
 protected:
  // The resolver's "42" must match the suffix of the key in setSwitch; otherwise the settings
  // would not see what the tests store.
  GatesTest() {
    store_ = storage::Preferences::openSync(dir_.file("support/preferences.json"));
    settings_ = std::make_shared<SharedDownloadSettings>([] { return userIs("42"); }, store_);
  }
  // Writes the stored key directly, since the settings' own bool write could not express a null.
  // Removing the key gives the state of a user who never touched the switch.
  void setSwitch(std::optional<bool> on) {
    if (on) store_->setBool("downloads.wifi_only.42", *on);
    else store_->remove("downloads.wifi_only.42");
  }
  // A null makes a link that has not reported yet. That differs from a report of
  // LinkTransport::none, which is an answer and needs no wait.
  std::shared_ptr<network::ManualConnectivitySource> linkOf(std::optional<Transports> transports) {
    return std::make_shared<network::ManualConnectivitySource>(std::move(transports));
  }
  std::unique_ptr<state::ProviderContainer> containerWith(std::shared_ptr<network::ConnectivitySource> link) {
    return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        downloadSettingsProvider.overrideWithValue(settings_),
        network::connectivitySourceProvider.overrideWithValue(std::move(link)),
    });
  }
  // The gate's answer once it has one.
  static std::optional<bool> answer(state::ProviderContainer& container) {
    corvanta::test::runUntil([&] { return container.read(downloadsAllowedNowProvider).hasValue(); });
    const bool* value = container.read(downloadsAllowedNowProvider).valueOrNull();
    // Should the wait give up without a value, the null equals neither true nor false, so the
    // caller's expectation fails instead of a null pointer being read.
    return value ? std::optional<bool>(*value) : std::nullopt;
  }

  // Members are destroyed in reverse order: the settings and the store go before the folder with
  // their file, and the clock override ends before the clock it refers to.
  async::FakeClock clock_;
  async::ScopedClockOverride clockOverride_{clock_};
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> store_;
  std::shared_ptr<DownloadSettings> settings_;
};

TEST_F(GatesTest, TheSwitchAndTheLinkDecide) {
  struct Case {
    const char* name;
    std::optional<bool> wifiOnly;
    std::optional<Transports> link;
    bool allowed;
  };
  // With the switch on, one unmetered transport in the list is enough, so mobile plus Wi-Fi
  // passes. A VPN beside mobile adds nothing and is refused. A switch never stored acts as on:
  // Wi-Fi passes, mobile does not.
  const std::vector<Case> cases = {
      {"switch off, no connection", false, Transports{LinkTransport::none}, true},
      {"switch off, mobile", false, Transports{LinkTransport::mobile}, true},
      {"switch on, Ethernet", true, Transports{LinkTransport::ethernet}, true},
      {"switch on, Wi-Fi and mobile", true, Transports{LinkTransport::mobile, LinkTransport::wifi}, true},
      {"switch on, mobile only", true, Transports{LinkTransport::mobile}, false},
      {"switch on, VPN over mobile", true, Transports{LinkTransport::vpn, LinkTransport::mobile}, false},
      {"switch on, no connection", true, Transports{LinkTransport::none}, false},
      {"switch never stored, Wi-Fi", std::nullopt, Transports{LinkTransport::wifi}, true},
      {"switch never stored, mobile", std::nullopt, Transports{LinkTransport::mobile}, false},
  };
  for (const Case& c : cases) {
    // The switch is stored before the task and the container exist, and each case gets its own
    // container, so no answer cached for an earlier case can be read.
    setSwitch(c.wifiOnly);
    auto link = linkOf(c.link);
    EXPECT_EQ(corvanta::test::runTask(downloadsAllowedOn(settings_, link)).get(), c.allowed) << c.name;
    auto container = containerWith(link);
    EXPECT_EQ(answer(*container), c.allowed) << c.name;
    corvanta::test::runUntil([&] { return container->read(automaticDownloadsAllowedNowProvider).hasValue(); });
    EXPECT_EQ(*container->read(automaticDownloadsAllowedNowProvider).valueOrNull(), c.allowed) << c.name;
  }
}

TEST_F(GatesTest, TheOneShotCheckCountsASilentLinkAsMeteredAfterTwoSeconds) {
  setSwitch(true);
  auto link = linkOf(std::nullopt);
  async::TaskScope scope;
  std::optional<bool> allowed;
  async::spawn(scope, downloadsAllowedOn(settings_, link), [&allowed](async::Outcome<bool> o) { allowed = o.get(); });
  // Lets the task reach its wait before the clock moves; a timer started after the advance would
  // count its two seconds from a later moment.
  corvanta::test::drainMainLoop();
  // 1999 ms must leave the question open and the next 1 ms close it, which pins the limit at
  // exactly 2 s.
  clock_.advance(1999ms);
  corvanta::test::drainMainLoop();
  EXPECT_FALSE(allowed.has_value());
  clock_.advance(1ms);
  corvanta::test::runUntil([&] { return allowed.has_value(); });
  EXPECT_EQ(allowed, false);

  // A report within the 2 s answers by it.
  allowed.reset();
  async::spawn(scope, downloadsAllowedOn(settings_, link), [&allowed](async::Outcome<bool> o) { allowed = o.get(); });
  corvanta::test::drainMainLoop();
  clock_.advance(1s);
  link->report({LinkTransport::wifi});
  corvanta::test::runUntil([&] { return allowed.has_value(); });
  EXPECT_EQ(allowed, true);
  // An answer that comes early, here after 1 s, must also take its timeout away.
  EXPECT_EQ(clock_.pendingTimers(), 0u);
}

TEST_F(GatesTest, TheProviderGateClosesAfterTwoSilentSecondsAndFollowsLaterReports) {
  setSwitch(true);
  auto link = linkOf(std::nullopt);
  auto container = containerWith(link);
  std::vector<bool> seen;
  // The switch is loaded first, so that from here on the gate waits for the link alone.
  corvanta::test::runUntil([&] { return container->read(downloadsWifiOnlyControllerProvider).hasValue(); });
  auto sub = container->listen(downloadsAllowedNowProvider, [&seen](const state::AsyncValue<bool>& v) {
    if (v.hasValue()) seen.push_back(*v.valueOrNull());
  });
  EXPECT_FALSE(container->read(downloadsAllowedNowProvider).hasValue());
  clock_.advance(2s);
  EXPECT_EQ(seen, (std::vector<bool>{false}));
  clock_.advance(1s);  // the link answers after 3 s
  link->report({LinkTransport::ethernet});
  link->report({LinkTransport::mobile});
  // Silence gives false at 2 s, then Ethernet gives true and mobile false. The timeout is
  // therefore a provisional answer, not a final one.
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));

  // Turning the switch off opens the gate whatever the link says.
  auto outcome = corvanta::test::runTask(container->controller(downloadsWifiOnlyControllerProvider).setEnabled(false));
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(answer(*container), true);
}

// ---- room for automatic downloads ----------------------------------------------------------------

class FakeCache final : public OfflineCacheFigures {
 public:
  explicit FakeCache(std::string root) : root_(std::move(root)) {}
  async::Task<std::int64_t> maxBytes() override { co_return budget; }
  async::Task<std::int64_t> usedBytes(std::string) override { co_return used; }
  // The path is root, user and media id; the partial files written by the test lie at this path
  // with ".part" added.
  std::string targetFile(const std::string& userId, const std::string& mediaId) override {
    return root_ + "/" + userId + "/" + mediaId;
  }
  std::int64_t budget = 0;
  std::int64_t used = 0;

 private:
  std::string root_;
};

async::Task<std::optional<std::int64_t>> fixedFree(std::optional<std::int64_t> bytes) { co_return bytes; }

TEST_F(GatesTest, AnAutomaticDownloadFitsTheBudgetAndLeaves32MiBFree) {
  auto cache = std::make_shared<FakeCache>(dir_.file("offline-media"));
  dir_.write("offline-media/42/m1.part", std::string(4'000'000, 'x'));
  dir_.write("offline-media/42/m2.part", std::string(3'000, 'x'));
  constexpr std::int64_t kMiB32 = 33554432;
  struct Case {
    const char* name;
    const char* mediaId;
    std::optional<std::int64_t> size;
    std::int64_t budget;
    std::int64_t used;
    std::optional<std::int64_t> free;
    bool fits;
  };
  // For m1, 10,000,000 less the 4,000,000 on disk leaves 6,000,000. With 10,000,000 used that
  // exactly fills the 16,000,000 budget and passes; one byte more does not. Free space must hold
  // 6,000,000 + 33,554,432 = 39,554,432 bytes. For m2 the partial file is longer than the size, so
  // the need is 0, never negative.
  const std::vector<Case> cases = {
      {"needs the size less the partial file", "m1", 10'000'000, 16'000'000, 10'000'000, 6'000'000 + kMiB32, true},
      {"one byte over the budget", "m1", 10'000'000, 16'000'000, 10'000'001, 1LL << 40, false},
      {"one byte short of the margin", "m1", 10'000'000, 0, 0, 6'000'000 + kMiB32 - 1, false},
      {"no budget skips the budget test", "m1", 10'000'000, 0, 1LL << 40, 6'000'000 + kMiB32, true},
      {"no partial file needs the whole size", "m9", 10'000'000, 0, 0, 6'000'000 + kMiB32, false},
      {"a partial file longer than the size needs only the margin", "m2", 2'000, 2'000, 2'000, kMiB32, true},
      {"free space unknown", "m1", 10'000'000, 0, 0, std::nullopt, false},
      {"no size", "m1", std::nullopt, 0, 0, 1LL << 40, false},
      {"size 0", "m1", 0, 0, 0, 1LL << 40, false},
  };
  for (const Case& c : cases) {
    cache->budget = c.budget;
    cache->used = c.used;
    auto free = c.free;
    FreeBytesProbe probe = [free](std::string) { return fixedFree(free); };
    auto fits = automaticDownloadFits(cache, "42", c.size, dir_.file("offline-media/42"), c.mediaId, probe);
    EXPECT_EQ(corvanta::test::runTask(std::move(fits)).get(), c.fits) << c.name;
  }
}

TEST_F(GatesTest, FreeBytesComeFromTheFileSystemOrAreUnknown) {
  auto free = corvanta::test::runTask(downloadFreeBytes(dir_.path())).get();
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0);
  // A folder that cannot be measured gives null, not 0, and the fit test above refuses a null.
  EXPECT_EQ(corvanta::test::runTask(downloadFreeBytes(dir_.file("missing/folder"))).get(), std::nullopt);
}

}  // namespace
}  // namespace corvanta::playback
