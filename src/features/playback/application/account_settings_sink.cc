/*
 * Links playback to the account settings: the provider fetches the sink for its own container and
 * keeps it alive.
 */
#include "features/playback/application/account_settings_sink.h"

#include "features/account_settings/application/account_settings_sinks.h"

namespace corvanta::playback {

const state::Provider<std::shared_ptr<AccountSettingsSink>> accountSettingsSinkProvider(
    [](state::Ref& ref) { return account_settings::accountSettingsSinkFor(ref.container()); },
    state::Lifetime::keepAlive);

}  // namespace corvanta::playback
