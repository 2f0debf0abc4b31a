/*
 * The JSON builders splice their arguments in as raw text, so a caller can plant a value of
 * another type. Both reads of the store pass one gate, which parks them while holdReads is set
 * until releaseReads wakes them. The lookup comes after the gate, so a held read answers with what
 * the maps contain when it wakes. Writes skip the gate and either throw or change the maps.
 */
#pragma once

// What the account data tests share: the service's answers as JSON, and a Home flags store in
// memory whose reads and writes can be held or made to fail.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/awaiters.h"
#include "features/account_data/application/home_card_flags.h"

namespace corvanta::account_data::datatest {

// A summary with the granted scopes and consent history given (JSON arrays).
inline std::string summaryJson(const std::string& grantedScopes = "[]", const std::string& history = "[]",
                               const std::string& authorizedAt = R"("2026-10-01T12:00:00Z")") {
  // authorizedAt brings its own quotes: passing the bare word null gives a JSON null, not a text.
  return R"({"chats":12,"indexed_chats":5,"media_items":340,"playlists":3,"telemetry_events":88,"crash_reports":1,
    "feedback_submissions":2,"abuse_reports":0,"support_open":true,"invited_accounts":4,"entered_invite_code":false,
    "granted_scopes":)" + grantedScopes + R"(,"consent_history":)" + history +
         R"(,"telegram_authorized_at":)" + authorizedAt +
         R"(,"retention_days":{"crash_reports":90,"feedback_text":365,"play_counts":400,"support_messages":180,"telemetry_events":30}})";
}

inline std::string referralJson(bool canEnterCode = true, long long invitedCount = 3) {
  return R"({"code":"AB12CD","invite_url":"https://corvanta.example/i/AB12CD","invited_count":)" +
         std::to_string(invitedCount) + R"(,"can_enter_code":)" + (canEnterCode ? "true" : "false") + "}";
}

class MemoryHomeCardFlags final : public HomeCardFlags {
 public:
  async::Task<std::optional<std::string>> readReceiptSeen(std::string accountId) override {
    co_await hold();
    auto it = receipts.find(accountId);
    co_return it == receipts.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  async::Task<void> writeReceiptSeen(std::string accountId, std::string key) override {
    // Thrown before the map is touched, so a failed write leaves the earlier key in place.
    if (failWrites) throw std::runtime_error("disk full");
    receipts[accountId] = key;
    co_return;
  }
  async::Task<bool> readInviteCodeDismissed(std::string accountId) override {
    co_await hold();
    // The presence of the account decides, not the stored bool: an entry holding false reads as
    // dismissed too.
    co_return dismissed.count(accountId) > 0;
  }
  async::Task<void> writeInviteCodeDismissed(std::string accountId) override {
    if (failWrites) throw std::runtime_error("disk full");
    dismissed[accountId] = true;
    co_return;
  }
  void releaseReads() {
    holdReads = false;
    // The list is emptied before the first resolve, so a read that wakes and parks again cannot
    // disturb this loop.
    for (auto& c : std::exchange(held, {})) c.resolve();
  }

  std::map<std::string, std::string> receipts;
  std::map<std::string, bool> dismissed;
  bool failWrites = false;
  bool holdReads = false;

 private:
  async::Task<void> hold() {
    if (!holdReads) co_return;
    auto start = [this](async::Completion<void> c) { held.push_back(std::move(c)); };
    co_await async::fromCallback<void>(start);
  }
  std::vector<async::Completion<void>> held;
};

}  // namespace corvanta::account_data::datatest
