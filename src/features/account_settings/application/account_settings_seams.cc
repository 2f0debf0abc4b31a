#include "features/account_settings/application/account_settings_seams.h"

namespace corvanta::account_settings {

namespace {

class NoHomeMark final : public HomeNewSeenMark {
 public:
  async::Task<std::optional<time::DateTime>> read(std::string) override { co_return std::nullopt; }
  async::Task<void> adopt(std::string, time::DateTime) override { co_return; }
};

}  // namespace

const state::Provider<std::shared_ptr<HomeNewSeenMark>> homeNewSeenMarkProvider(
    [](state::Ref&) -> std::shared_ptr<HomeNewSeenMark> { return std::make_shared<NoHomeMark>(); },
    state::Lifetime::keepAlive);

}  // namespace corvanta::account_settings
