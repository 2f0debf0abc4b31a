/*
 * Keeps at most one link as a JSON text under a single preferences key. Saves go through a serial
 * chain, and read flushes that chain before looking, so it sees the saves queued before it.
 * Reading also tidies up: whatever can't be turned into an unexpired link is removed, and the
 * caller gets nothing. The per-user erasure is built from the same read and save.
 */
#include "core/navigation/pending_link_store.h"

#include <nlohmann/json.hpp>

#include "core/async/clock.h"
#include "core/storage/preferences.h"

namespace corvanta::navigation {
namespace {

// Rounds down, also before the epoch: -0.5 ms becomes -1, where a plain duration cast would give
// 0. Writing and reading both use it, so the expiry and the clock are compared in the same whole
// milliseconds.
std::int64_t floorMillis(std::chrono::system_clock::time_point at) {
  return std::chrono::floor<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

}  // namespace

PendingLinkStore::PendingLinkStore(std::shared_ptr<storage::Preferences> preferences)
    : preferences_(std::move(preferences)) {}

storage::Preferences& PendingLinkStore::preferences() {
  // The shared preferences are looked up on first use and then kept, so constructing a store
  // without any does not reach for them yet.
  if (!preferences_) preferences_ = storage::Preferences::shared();
  return *preferences_;
}

async::Task<void> PendingLinkStore::save(std::optional<std::string> uri, std::optional<std::string> userId,
                                         std::optional<std::chrono::system_clock::time_point> expiresAt) {
  return chain_.run(write(std::move(uri), std::move(userId), expiresAt));
}

async::Task<void> PendingLinkStore::write(std::optional<std::string> uri, std::optional<std::string> userId,
                                          std::optional<std::chrono::system_clock::time_point> expiresAt) {
  if (!uri) {
    co_await preferences().remove(kKey);
    co_return;
  }
  nlohmann::json entry = {{"uri", *uri}, {"user", userId ? nlohmann::json(*userId) : nlohmann::json()}};
  entry["expires"] = floorMillis(expiresAt.value_or(async::currentClock().now() + kLifetime));
  // Invalid UTF-8 in the link or the user id is replaced; with dump's default handler it would
  // throw and nothing would be stored.
  co_await preferences().setString(kKey, entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

async::Task<std::optional<StoredPendingLink>> PendingLinkStore::read() {
  co_await chain_.flush();
  co_return co_await readNow();
}

async::Task<std::optional<StoredPendingLink>> PendingLinkStore::readNow() {
  auto text = preferences().getString(kKey);
  if (!text) {
    if (preferences().contains(kKey)) co_await preferences().remove(kKey);  // not a text: broken
    co_return std::nullopt;
  }
  std::optional<StoredPendingLink> link;
  bool expired = false;
  // With exceptions turned off, broken text gives a discarded value. That is not an object, so the
  // checks below skip it and the entry is removed.
  auto entry = nlohmann::json::parse(*text, nullptr, false);
  if (entry.is_object() && entry.contains("expires") && entry["expires"].is_number_integer()) {
    const auto expires = entry["expires"].get<std::int64_t>();
    // An expiry equal to the current millisecond has already passed: with expires 5000, a read at
    // 4999 returns the link and one at 5000 removes it.
    if (floorMillis(async::currentClock().now()) >= expires) {
      expired = true;
    } else if (entry.contains("uri") && entry["uri"].is_string() &&
               (!entry.contains("user") || entry["user"].is_null() || entry["user"].is_string())) {
      // A missing "user" reads as no user, like null.
      link = StoredPendingLink{std::chrono::system_clock::time_point(std::chrono::milliseconds(expires)),
                               entry["uri"].get<std::string>(), std::nullopt};
      if (entry.contains("user") && entry["user"].is_string()) link->userId = entry["user"].get<std::string>();
    }
  }
  if (!link || expired) {
    co_await preferences().remove(kKey);
    co_return std::nullopt;
  }
  co_return link;
}

async::Task<void> PendingLinkStore::eraseExcept(storage::KeptUsers kept) {
  auto link = co_await read();
  if (!link) co_return;
  // With nobody kept, even a link without an owner goes. With only user "a" kept, a link of "a" or
  // of nobody stays and a link of "b" is removed.
  const bool keep = !kept.empty() && (!link->userId || kept.count(*link->userId) > 0);
  if (!keep) co_await save(std::nullopt, std::nullopt);
}

const state::Provider<std::shared_ptr<PendingLinkStore>> pendingLinkStoreProvider(
    [](state::Ref&) { return std::make_shared<PendingLinkStore>(); }, state::Lifetime::keepAlive);

}  // namespace corvanta::navigation
