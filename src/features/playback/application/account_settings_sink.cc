#include "features/playback/application/account_settings_sink.h"

namespace corvanta::playback {
namespace {

class DroppingSink final : public AccountSettingsSink {
 public:
  async::Task<void> push(AccountSettingsChange) override { co_return; }
};

}  // namespace

const state::Provider<std::shared_ptr<AccountSettingsSink>> accountSettingsSinkProvider(
    [](state::Ref&) -> std::shared_ptr<AccountSettingsSink> { return std::make_shared<DroppingSink>(); },
    state::Lifetime::keepAlive);

}  // namespace corvanta::playback
