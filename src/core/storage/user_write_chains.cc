/*
 * Counts a user's running and waiting changes through Entry objects, so the user's chain stays in
 * the map only while some are left.
 */
#include "core/storage/user_write_chains.h"

namespace corvanta::storage {

UserWriteChains::Entry::Entry(UserWriteChains* owner, const std::string& userId) : owner_(owner), userId_(userId) {
  auto& slot = owner_->chains_[userId_];
  if (!slot) slot = std::make_shared<Chain>();
  chain_ = slot;
  ++chain_->pending;
}

UserWriteChains::Entry::~Entry() {
  if (--chain_->pending > 0) return;
  auto it = owner_->chains_.find(userId_);
  // The pointer is compared too, so only this entry's own chain is erased.
  if (it != owner_->chains_.end() && it->second == chain_) owner_->chains_.erase(it);
}

async::Task<void> UserWriteChains::flush(std::string userId) {
  auto it = chains_.find(userId);
  if (it == chains_.end()) co_return;
  // Keeps the chain alive across the await, since the last Entry may erase it from the map
  // meanwhile.
  std::shared_ptr<Chain> chain = it->second;
  co_await chain->chain.flush();
}

std::vector<std::string> UserWriteChains::busyUsers() const {
  std::vector<std::string> users;
  for (const auto& [userId, chain] : chains_) users.push_back(userId);
  return users;
}

}  // namespace corvanta::storage
