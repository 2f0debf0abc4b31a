/*
 * Supplies the function that pushes the language to the account, built from the reading container
 * and kept alive.
 */
#include "app/appearance/appearance_seams.h"

#include "features/account_settings/application/account_settings_sinks.h"

namespace corvanta::appearance {

const state::Provider<AccountLocalePush> accountLocalePushProvider(
    [](state::Ref& ref) { return account_settings::accountLocalePushFor(ref.container()); },
    state::Lifetime::keepAlive);

}  // namespace corvanta::appearance
