/*
 * Supplies Home's store as the new-since mark, so the account settings reach it through the
 * HomeNewSeenMark interface alone.
 */
#include "features/account_settings/application/account_settings_seams.h"

#include "features/home/application/home_store.h"

namespace corvanta::account_settings {

const state::Provider<std::shared_ptr<HomeNewSeenMark>> homeNewSeenMarkProvider(
    [](state::Ref& ref) -> std::shared_ptr<HomeNewSeenMark> { return ref.read(home::homeStoreProvider); },
    state::Lifetime::keepAlive);

}  // namespace corvanta::account_settings
