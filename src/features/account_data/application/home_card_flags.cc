/*
 * Implements the Home card flags port by forwarding each call to the Home store, and provides it
 * as a long-lived object. The adapter keeps no flag values itself, so each read goes to the store.
 */
#include "features/account_data/application/home_card_flags.h"

#include "features/home/application/home_store.h"

namespace corvanta::account_data {
namespace {

class HomeStoreCardFlags final : public HomeCardFlags {
 public:
  explicit HomeStoreCardFlags(std::shared_ptr<home::HomeStore> store) : store_(std::move(store)) {}
  // Each call holds the store until it ends.
  async::Task<std::optional<std::string>> readReceiptSeen(std::string accountId) override {
    // The coroutine frame holds only a raw this pointer, so the local copy, not the member, keeps
    // the store alive while the call is suspended.
    auto store = store_;
    co_return co_await store->readReceiptSeen(std::move(accountId));
  }
  async::Task<void> writeReceiptSeen(std::string accountId, std::string receiptKey) override {
    auto store = store_;
    co_await store->writeReceiptSeen(std::move(accountId), std::move(receiptKey));
  }
  async::Task<bool> readInviteCodeDismissed(std::string accountId) override {
    auto store = store_;
    co_return co_await store->readInviteCodeDismissed(std::move(accountId));
  }
  async::Task<void> writeInviteCodeDismissed(std::string accountId) override {
    auto store = store_;
    co_await store->writeInviteCodeDismissed(std::move(accountId));
  }

 private:
  std::shared_ptr<home::HomeStore> store_;
};

}  // namespace

// The lambda names its return type so that the concrete adapter converts to the port's pointer
// type.
const state::Provider<std::shared_ptr<HomeCardFlags>> homeCardFlagsProvider(
    [](state::Ref& ref) -> std::shared_ptr<HomeCardFlags> {
      return std::make_shared<HomeStoreCardFlags>(ref.read(home::homeStoreProvider));
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::account_data
