#include "app/startup/core_wiring.h"

#include "app/appearance/appearance_controller.h"
#include "core/navigation/current_screen.h"
#include "core/config/remote_config_controller.h"
#include "core/diagnostics/crash_reporter.h"
#include "core/navigation/incoming_link_controller.h"
#include "core/navigation/pending_link_store.h"
#include "core/network/access_token_source.h"
#include "core/refresh/stale_refresh.h"
#include "features/account_settings/application/account_settings_controller.h"
#include "features/authentication/data/session_store.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/home/application/home_refresh.h"
#include "features/library/application/library_controller.h"
#include "features/playlists/application/partner_invites_controller.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/support/application/support_controller.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::app {
namespace {

async::Task<std::string> currentToken(std::shared_ptr<telegram_sources::AccessTokenResolver> resolver) {
  co_return co_await resolver->current();
}

}  // namespace

std::vector<state::Override> coreWiring() {
  return {
      // The pending link is tied to the signed-in user.
      navigation::incomingLinkControllerProvider.overrideWith([](state::Ref& ref) {
        return std::make_unique<navigation::IncomingLinkController>(
            ref.watch(navigation::pendingLinkStoreProvider),
            ref.watch(authentication::signedInUserIdResolverProvider));
      }),
      // Artwork, crash reports and telemetry send the token the sign-in hands out.
      network::accessTokenSourceProvider.overrideWith([](state::Ref& ref) -> network::AccessTokenSource {
        std::shared_ptr<telegram_sources::AccessTokenResolver> resolver =
            ref.watch(telegram_sources::accessTokenResolverProvider);
        return [resolver] { return currentToken(resolver); };
      }),
      // A call of any feature that the service answers 401 goes through the sign-in's one refresh.
      telegram_sources::renewRefusedTokensThroughResolver(),
      // Crash reports name the screen the shell shows.
      diagnostics::currentScreenNameProvider.overrideWith(
          [](state::Ref& ref) { return std::optional<std::string>(ref.watch(navigation::currentScreenProvider)); }),
      // The client configuration follows the application's language.
      config::remoteConfigLanguageProvider.overrideWith(
          [](state::Ref& ref) { return ref.watch(appearance::appLanguageCodeProvider); }),
      // What a refresh of stale data discards, in its order: notifications, the support
      // conversation, the account settings, the playlist list, the partner invites.
      refresh::staleRefreshTargetsProvider.overrideWith([](state::Ref&) {
        refresh::StaleRefreshTargets targets;
        targets.everyScope.push_back(engagement::refreshNotifications);
        targets.everyScope.push_back(support::refreshSupportConversation);
        targets.everyScope.push_back(account_settings::refreshAccountSettings);
        targets.everyScope.push_back(playlists::invalidatePlaylists);
        targets.everyScope.push_back(playlists::invalidatePartnerInvites);
        targets.home = home::refreshStaleHome;
        targets.refreshLibrary = [](state::ProviderContainer& container, const std::string& userId) {
          return container.controller(library::libraryControllerProvider(userId)).refresh(false);
        };
        return targets;
      }),
  };
}

}  // namespace corvanta::app
