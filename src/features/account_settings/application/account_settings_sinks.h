#pragma once

// The owners' ways into the account settings: the playback and download preferences push through
// `playback::accountSettingsSinkProvider`, the appearance through `appearance::AccountLocalePush`.

#include <memory>

#include "app/appearance/appearance_seams.h"
#include "features/playback/application/account_settings_sink.h"

namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::account_settings {

// Pushes each change to the container's account settings controller.
std::shared_ptr<playback::AccountSettingsSink> accountSettingsSinkFor(state::ProviderContainer& container);
// Pushes the language as the account's "locale" (nothing: follow the system's languages).
appearance::AccountLocalePush accountLocalePushFor(state::ProviderContainer& container);

}  // namespace corvanta::account_settings
