/*
 * Tests derive from the fixture here, script answers on its server, and call show() to put a page
 * on screen. The container joins the widgets to test doubles that the fixture owns, so a test
 * steers the widgets by changing a double and then running the main loop. makeContainer() may be
 * called again: the doubles carry over while the providers' own state starts afresh. Since it
 * drops the window, a show() has to follow before widgets are looked up again.
 */
#pragma once

// A provider registry and window for the account data widget tests: the service is a TestHttpServer,
// the token fixed, the network status follows a manual connectivity source, the Home flags live in
// memory, links open in a recorder, and the page sits on a navigator under a localization scope.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/network/soup_http_client.h"
#include "core/state/provider.h"
#include "core/telegram/telegram_share.h"
#include "features/account_data/application/account_data_providers.h"
#include "features/account_data/application/home_card_flags.h"
#include "features/authentication/application/active_devices_provider.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/localization_scope.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/account_data/account_data_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/test_http_server.h"
#include "tests/support/recording_link_launcher.h"

namespace corvanta::account_data::datatest {

// Full paths as the server records them; the base URL given to the container already ends in
// /api/v1.
inline constexpr char kSummaryPath[] = "/api/v1/account/data-summary";
inline constexpr char kAccessPath[] = "/api/v1/account/access-log";
inline constexpr char kReferralPath[] = "/api/v1/account/referral";

using RecordingLauncher = corvanta::test::RecordingLinkLauncher;

// Hands out "tk"; while `hold` is set, each call waits until `release`.
class HoldableToken final : public telegram_sources::AccessTokenResolver {
 public:
  bool hold = false;
  async::Task<std::string> current() override {
    // Tested once, on entry: a parked call hands out the token when it is resolved, without
    // looking at the flag again.
    if (hold) {
      auto start = [this](async::Completion<void> c) { held_.push_back(std::move(c)); };
      co_await async::fromCallback<void>(start);
    }
    co_return std::string("tk");
  }
  // A refresh goes through the same gate and is counted by waiting() as well.
  async::Task<std::string> refresh() override { return current(); }
  void release() {
    hold = false;
    // Clearing the flag and emptying the list come first, so a call made by a woken task is not
    // parked again.
    for (auto& c : std::exchange(held_, {})) c.resolve();
  }
  // Lets a test wait until a request has got as far as asking for its token, which is before it
  // can be sent with one.
  std::size_t waiting() const { return held_.size(); }

 private:
  std::vector<async::Completion<void>> held_;
};

class AccountDataWidgetFixture : public ::testing::Test {
 protected:
  // Member initializers have run by the time this body does, so the server and the doubles
  // declared further down are ready.
  AccountDataWidgetFixture() { makeContainer(); }
  ~AccountDataWidgetFixture() override {
    // The widgets go while the container they were built on is still alive. The default direction
    // is global to GTK, so a test that ended in "fa" would otherwise leave the next one right to
    // left.
    window.reset();
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }

  // A registry over the fixture's server, flags and connectivity (again, for a "restart").
  void makeContainer() {
    // Widgets keep using the container they were given, so the old window has to go before the old
    // container is replaced.
    window.reset();
    // Old and new container share the same flags, token, launcher and connectivity. A dismissal
    // written before a "restart" is therefore still there after it.
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        network::serviceBaseUrlProvider.overrideWithValue(server.url("/api/v1")),
        network::httpClientProvider.overrideWithValue(std::make_shared<network::SoupHttpClient>()),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(
            std::static_pointer_cast<telegram_sources::AccessTokenResolver>(token)),
        homeCardFlagsProvider.overrideWithValue(flags),
        network::connectivitySourceProvider.overrideWithValue(connectivity),
        network::networkStatusControllerProvider.overrideWith([this](state::Ref&) {
          // The callback given to the controller finishes at once, so awaiting it costs the tests
          // no time.
          return std::make_unique<network::NetworkStatusController>(
              connectivity, [](network::AbortSignalPtr) -> async::Task<void> { co_return; });
        }),
        telegram::externalLinkLauncherProvider.overrideWithValue(
            std::static_pointer_cast<telegram::ExternalLinkLauncher>(launcher)),
        authentication::activeDevicesProvider.overrideWithValue(authentication::ActiveDevices{}),
    });
  }

  // Shows `page` as the first page of a navigator, in `language`.
  void show(Gtk::Widget& page, const std::string& language = "en", int width = 800, int height = 900) {
    // Locale and direction are set before the navigator is built and shown. Only "fa" turns the
    // direction; for other languages it is put back to left to right.
    scope.setLocale(language);
    Gtk::Widget::set_default_direction(language == "fa" ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    navigator = Gtk::make_managed<widgets::Navigator>();
    navigator->get_style_context()->add_class("corvanta-root");
    widgets::provideLocalizationScope(*navigator, scope);
    navigator->push(page, "/");
    window = corvanta::test::showInWindow(*navigator, width, height);
  }
  // An empty list of transports stands for offline. The loop is drained before returning, so a
  // test can check the widgets' reaction straight away.
  void setOnline(bool online) {
    connectivity->report(online ? std::vector<network::LinkTransport>{network::LinkTransport::wifi}
                                : std::vector<network::LinkTransport>{});
    corvanta::test::drainMainLoop();
  }

  // The text of the snack bar on screen, or empty.
  std::string snackText() {
    Gtk::Widget* view = navigator ? navigator->messenger().currentView() : nullptr;
    if (!view) return {};
    // The first label with text wins, in the order descendants() gives them; blank labels are
    // passed over.
    for (auto* w : corvanta::test::descendants(*view))
      if (auto* label = dynamic_cast<Gtk::Label*>(w); label && !label->get_text().empty()) return label->get_text();
    return {};
  }
  // Null means either that no widget has the name or that it is not a W, so one null check covers
  // both.
  template <typename W = Gtk::Widget>
  W* named(Gtk::Widget& root, const std::string& name) {
    return dynamic_cast<W*>(corvanta::test::findByName(root, name));
  }
  // Searches from the navigator, not the page, so sheets and dialogs opened over the page are
  // found too.
  template <typename W = Gtk::Widget>
  W* onScreen(const std::string& name) {
    return navigator ? named<W>(*navigator, name) : nullptr;
  }
  bool runUntil(const std::function<bool()>& done) { return corvanta::test::runUntil(done); }

  corvanta::test::TestHttpServer server;
  std::shared_ptr<MemoryHomeCardFlags> flags = std::make_shared<MemoryHomeCardFlags>();
  // Starts with wifi, so a test is online unless it says otherwise.
  std::shared_ptr<network::ManualConnectivitySource> connectivity = std::make_shared<network::ManualConnectivitySource>(
      std::vector<network::LinkTransport>{network::LinkTransport::wifi});
  std::shared_ptr<HoldableToken> token = std::make_shared<HoldableToken>();
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  std::unique_ptr<state::ProviderContainer> container;
  l10n::LocalizationScope scope;
  // Set by show(); null before the first call, which snackText() and onScreen() answer with an
  // empty result.
  widgets::Navigator* navigator = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

}  // namespace corvanta::account_data::datatest
