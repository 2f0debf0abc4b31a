#pragma once

// A provider registry for the account pages' widget tests: the service is a TestHttpServer, the
// bearer token is fixed, the network status follows a manual connectivity source, and the sign-in
// controller is the real one over a session in memory (user "u1") and the scripted client.

#include <gtkmm.h>

#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/state/provider.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/application/local_data_wipe.h"
#include "features/authentication/data/device_identity_store.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "tests/app/widgets/design_test_support.h"
#include "tests/features/authentication/application/auth_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace corvanta::authentication::pagetest {

class FixedToken final : public telegram_sources::AccessTokenResolver {
 public:
  bool fails = false;
  async::Task<std::string> current() override {
    if (fails) throw std::runtime_error("no session");
    co_return std::string("tok");
  }
  async::Task<std::string> refresh() override { co_return std::string("tok"); }
};

class AccountPagesFixture : public ::testing::Test {
 protected:
  AccountPagesFixture()
      : prefs(storage::Preferences::openSync(dir.file("preferences.json"))),
        deviceIds(std::make_shared<DeviceIdentityStore>(prefs)),
        connectivity(std::make_shared<network::ManualConnectivitySource>(
            std::vector<network::LinkTransport>{network::LinkTransport::wifi})) {
    store->session = authtest::sessionFor("u1");
    services.store = store;
    services.repository = scripted;
    services.coordinator = std::make_shared<SessionRefreshCoordinator>();
    services.deviceIds = deviceIds;
    services.wipe = std::make_shared<LocalDataWipe>(std::vector<LocalDataWipe::Entry>{});
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        network::serviceBaseUrlProvider.overrideWithValue(server.url("/api/v1")),
        telegram_sources::accessTokenResolverProvider.overrideWithValue(token),
        deviceIdentityStoreProvider.overrideWithValue(deviceIds),
        network::connectivitySourceProvider.overrideWithValue(connectivity),
        network::networkStatusControllerProvider.overrideWith([this](state::Ref&) {
          return std::make_unique<network::NetworkStatusController>(
              connectivity, [](network::AbortSignalPtr) -> async::Task<void> { co_return; });
        }),
        authControllerProvider.overrideWith(
            [this](state::Ref&) { return std::make_unique<AuthController>(services); }),
    });
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
    // The restored session: the controller reaches step authenticated for u1.
    container->read(authControllerProvider);
    corvanta::test::runUntil([this] {
      const auto* s = container->read(authControllerProvider).valueOrNull();
      return s && s->step == AuthStep::authenticated;
    });
  }
  ~AccountPagesFixture() override {
    window.reset();
    Gtk::Widget::set_default_direction(Gtk::TEXT_DIR_LTR);
  }

  // Shows `page` in a window under an overlay host (for dialogs, sheets and snack bars).
  void show(Gtk::Widget& page, int width = 800, int height = 900) {
    host = Gtk::make_managed<widgets::OverlayHost>();
    host->get_style_context()->add_class("corvanta-root");
    host->add(page);
    window = corvanta::test::showInWindow(*host, width, height);
  }
  void goOffline() { container->controller(network::networkStatusControllerProvider).reportUnreachable(std::nullopt); }

  // The text of the snack bar on screen, or empty.
  std::string snackText() {
    Gtk::Widget* view = host ? host->messenger().currentView() : nullptr;
    if (!view) return {};
    for (auto* w : corvanta::test::descendants(*view))
      if (auto* label = dynamic_cast<Gtk::Label*>(w); label && !label->get_text().empty()) return label->get_text();
    return {};
  }
  // Presses a button of the open dialog named `dialog` ("confirm-yes" or "confirm-no"). What the
  // answer starts has begun but not gone further than its first wait.
  bool answer(const std::string& dialog, const std::string& button) {
    Gtk::Widget* d = corvanta::test::findByName(*host, dialog);
    if (!d) return false;
    auto* b = dynamic_cast<Gtk::Button*>(corvanta::test::findByName(*d, button));
    if (!b) return false;
    b->clicked();
    return true;
  }
  template <typename W = Gtk::Widget>
  W* named(Gtk::Widget& root, const std::string& name) {
    return dynamic_cast<W*>(corvanta::test::findByName(root, name));
  }
  bool runUntil(const std::function<bool()>& done) { return corvanta::test::runUntil(done); }

  corvanta::test::TempDir dir;
  corvanta::test::TestHttpServer server;
  std::shared_ptr<storage::Preferences> prefs;
  std::shared_ptr<DeviceIdentityStore> deviceIds;
  std::shared_ptr<FixedToken> token = std::make_shared<FixedToken>();
  std::shared_ptr<network::ManualConnectivitySource> connectivity;
  std::shared_ptr<authtest::MemoryStore> store = std::make_shared<authtest::MemoryStore>();
  std::shared_ptr<authtest::ScriptedRepository> scripted = std::make_shared<authtest::ScriptedRepository>();
  AuthServices services;
  std::unique_ptr<state::ProviderContainer> container;
  widgets::OverlayHost* host = nullptr;
  std::unique_ptr<Gtk::Window> window;
};

}  // namespace corvanta::authentication::pagetest
