// The hand-off screens against the stand-in service on loopback, through the application's own
// hand-off client: a send to the stand-in's fake device is followed until it starts there and pauses
// playback here; an offer queued through "/dev/handoff-offer" is accepted and reported "started".

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <glib.h>

#include <algorithm>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/widgets/navigator.h"
#include "core/async/fake_clock.h"
#include "core/network/soup_http_client.h"
#include "core/state/provider.h"
#include "features/playback/presentation/playback_handoff_screens.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/playback/presentation/handoff_test_fakes.h"
#include "tests/features/telegram_sources/application/fake_access_token_resolver.h"
#include "tests/support/main_loop.h"
#include "tests/tools/dev_service/dev_service_host.h"

namespace corvanta::dev {
namespace {

using namespace std::chrono_literals;
using playback::handoff_test::ScriptedPlayback;

// Puts the real hand-off button and inbox in a window, with a real client talking to the service.
// Playback, the device list and the media lookup are scripted. There are two clocks: serviceNow_
// for the service and clock_ for the application.
class StandInHandoffTest : public ::testing::Test {
 protected:
  StandInHandoffTest() {
    // Set before the sign-in, so that whatever the service dates from then on uses the test's
    // time.
    host_.state.clock = [this] { return serviceNow_; };
    const std::string access = host_.signIn("+15550000001", "rt-desk");
    auto client = std::make_shared<network::SoupHttpClient>();
    const std::string base = host_.service.baseUrl();
    // Captures copies and not the fixture, so the factory does not depend on when the repository
    // calls it.
    repository_ = std::make_shared<playback::HttpPlaybackHandoffRepository>([client, base, access] {
      playback::HttpPlaybackHandoffRepository::Services services;
      services.tokens =
          std::make_shared<telegram_sources::test::FakeAccessTokenResolver>(std::vector<std::string>{access});
      services.deviceToken = []() -> std::optional<std::string> { return "rt-desk"; };
      services.client = client;
      services.baseUrl = base;
      return services;
    });
    services_.repository = [this] { return repository_; };
    services_.playback = playback_;
    services_.signedInUserId = []() -> std::optional<std::string> { return "u1"; };
    // The user stays signed in for the whole test, so there is nothing to watch and the callback
    // is dropped.
    services_.watchSignIn = [](std::function<void()>) -> std::shared_ptr<void> { return nullptr; };
    // Supplied directly instead of being fetched. The second entry uses the same constant as the
    // service, so that choosing it on the screen really addresses the fake device.
    services_.activeDevices = []() -> async::Task<authentication::ActiveDevices> {
      authentication::ActiveDevices devices;
      devices.currentId = "rt-desk";
      devices.sessions.devices = {{.deviceId = "rt-desk", .platform = "linux"},
                                  {.deviceId = kFakeDeviceId, .platform = kFakeDevicePlatform}};
      co_return devices;
    };
    services_.loadMedia = [](std::string id) -> async::Task<std::vector<telegram_sources::TelegramIndexedMedia>> {
      co_return std::vector{playback::handoff_test::handoffMedia(id)};
    };
    // Gives a new key for each call, key-1 and then key-2, which keeps separate decisions apart
    // and the test repeatable.
    services_.newKey = [this] { return "key-" + std::to_string(++keys_); };
    // Something must be playing from the start: the button needs an item to send, and the first
    // test waits for this playback to stop.
    playback_->setCurrent(library::MediaItem({.id = "m001", .kind = library::MediaKind::audio}), true);

    root_ = Gtk::make_managed<widgets::Navigator>();
    auto* frame = Gtk::make_managed<Gtk::Box>();
    button_ = Gtk::make_managed<playback::PlaybackHandoffButton>(container_, "u1");
    frame->pack_start(*button_, Gtk::PACK_SHRINK);
    // Created after the services are filled in, since they are handed over here.
    inbox_ = Gtk::make_managed<playback::PlaybackHandoffInbox>(container_, "u1", *frame, services_);
    root_->push(*inbox_);
    window_ = corvanta::test::showInWindow(*root_, 600, 600);
    // Lets the work that the inbox starts by itself come to an end, so that a test begins with an
    // idle screen and does not mistake this first check for its own.
    corvanta::test::runUntil([this] { return !inbox_->busy(); });
  }
  ~StandInHandoffTest() override {
    // The window goes first, while the services and clocks that its widgets use still exist.
    // Running the main loop afterwards lets work already queued finish before the members are
    // destroyed.
    window_.reset();
    corvanta::test::drainMainLoop();
  }

  // Declared before host_, as the service's clock reads it through the fixture.
  std::int64_t serviceNow_ = g_get_real_time() / G_USEC_PER_SEC;
  test::DevServiceHost host_;
  async::FakeClock clock_;
  // Refers to clock_, so it has to be declared after it and is undone before it goes away.
  async::ScopedClockOverride clockOverride_{clock_};
  l10n::LocalizationScope scope_;
  state::ProviderContainer container_;
  std::shared_ptr<playback::HttpPlaybackHandoffRepository> repository_;
  std::shared_ptr<ScriptedPlayback> playback_ = std::make_shared<ScriptedPlayback>();
  playback::PlaybackHandoffServices services_;
  int keys_ = 0;
  widgets::Navigator* root_ = nullptr;
  playback::PlaybackHandoffButton* button_ = nullptr;
  playback::PlaybackHandoffInbox* inbox_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(StandInHandoffTest, ASendToTheFakeDeviceIsFollowedUntilItStartsThereAndPausesHere) {
  button_->send();
  // The list of devices is loaded asynchronously, so the main loop has to run until the option
  // appears.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return corvanta::test::findByName(*root_, "handoff-device"); }));
  auto* option = dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*root_, "handoff-device"));
  ASSERT_NE(option, nullptr);
  option->clicked();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return container_.read(playback::sentPlaybackHandoffProvider("u1")).has_value(); }));
  EXPECT_TRUE(inbox_->following());

  // The service's time moves first. If the application's clock moved first, its next look at the
  // hand-off could still find it pending.
  serviceNow_ += 4;  // the fake device has accepted and started it
  clock_.advance(5s);
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !playback_->state().playing(); }));
  // Exactly one toggle: a second would start playback again on this device while the other one is
  // playing.
  EXPECT_EQ(std::count(playback_->calls.begin(), playback_->calls.end(), "toggle"), 1);
  // Once the start has been seen, the sent hand-off is cleared and there is nothing left to
  // follow.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !container_.read(playback::sentPlaybackHandoffProvider("u1")); }));
}

// Has the service queue an offer, accepts it in the dialog, and then asks the service what it was
// told.
TEST_F(StandInHandoffTest, AnOfferFromTheFakeDeviceIsAcceptedAndReportedStarted) {
  network::HttpRequest request;
  request.method = "POST";
  request.url = "http://127.0.0.1:" + std::to_string(host_.service.port()) + "/dev/handoff-offer";
  network::SoupHttpClient client;
  // The lambda captures nothing and gets the client and request as parameters. Parameters live in
  // the coroutine's own frame, while captures would belong to the temporary lambda object, which
  // is gone before the task has finished.
  auto reply = corvanta::test::runTask([](network::SoupHttpClient* c, network::HttpRequest r) -> async::Task<std::string> {
    auto response = co_await c->send(std::move(r));
    co_return co_await network::readAll(response.body);
  }(&client, request));
  const std::string id = nlohmann::json::parse(reply.get())["id"];

  // Asks for the inbox at once, so the test does not depend on the application's own timing.
  inbox_->check();
  ASSERT_TRUE(corvanta::test::runUntil([this] { return inbox_->incomingDialog() != nullptr; }));
  // Closing with true is the user's acceptance; no button has to be found and pressed.
  inbox_->incomingDialog()->close(true);
  // Accepting, starting playback and reporting back happen one after another, so the checks wait
  // until the inbox is idle again.
  ASSERT_TRUE(corvanta::test::runUntil([this] { return !inbox_->busy(); }));
  EXPECT_EQ(playback_->calls.front(), "play:" + std::string(playback_->state().current()->id()));
  // Read back from the service by the id it gave out, which shows that the start was reported and
  // not just displayed here.
  auto state = corvanta::test::runTask(repository_->read(id));
  EXPECT_EQ(state.get().state(), "started");
}

}  // namespace
}  // namespace corvanta::dev
