/*
 * Keeps per-account values in a preferences store: the methods join a fixed key prefix with the
 * account id, and a missing value is read as none or as a default. The seen mark needs more than a
 * plain set, since its write depends on what is stored, so writeSeen queues writeSeenNow in a
 * chain per account. homeStoreProvider supplies the store that the two other providers read
 * through, and adopt writes a mark before making homeNewSeenProvider run again.
 */
#include "features/home/application/home_store.h"

#include <chrono>

#include "core/async/clock.h"
#include "core/storage/preferences.h"

namespace corvanta::home {

namespace {

// Text that does not parse counts as no mark, so writeSeenNow replaces it instead of failing on
// it.
std::optional<time::DateTime> seenIn(const storage::Preferences& store, const std::string& accountId) {
  auto text = store.getString(HomeStore::kSeenPrefix + accountId);
  if (!text) return std::nullopt;
  auto parsed = time::parseIso8601(*text);
  if (!parsed) return std::nullopt;
  return parsed->toUtc();
}

time::DateTime nowUtc() {
  return time::DateTime::utc(std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now()));
}

async::Task<void> finish(storage::PreferenceWrite write) { co_await write; }

}  // namespace

HomeStore::HomeStore(std::shared_ptr<storage::Preferences> store, state::ProviderContainer* container)
    : store_(std::move(store)), container_(container) {}

std::shared_ptr<storage::Preferences> HomeStore::store() {
  if (!store_) store_ = storage::Preferences::shared();
  return store_;
}

async::Task<std::optional<time::DateTime>> HomeStore::readSeen(std::string accountId) {
  co_return seenIn(*store(), accountId);
}

async::Task<void> HomeStore::writeSeen(std::string accountId, time::DateTime seenAt) {
  auto writing = writeSeenNow(store(), accountId, seenAt);
  co_await seenWrites_.run(std::move(accountId), std::move(writing));
}

async::Task<void> HomeStore::writeSeenNow(std::shared_ptr<storage::Preferences> store, std::string accountId,
                                          time::DateTime seenAt) {
  const time::DateTime utc = seenAt.toUtc();
  auto stored = seenIn(*store, accountId);
  // Compared as instants, so offsets do not matter: with 10:00Z stored, 12:00+03:00 is 09:00Z and
  // is dropped. An equal time returns too, which spares a write. Nothing is awaited between
  // reading the mark and calling setString.
  if (stored && utc.instant() <= stored->instant()) co_return;
  co_await finish(store->setString(kSeenPrefix + accountId, time::toIso8601String(utc)));
}

async::Task<bool> HomeStore::readShowUnknownAudio(std::string accountId) {
  try {
    // The preferences are opened inside the try as well, so a failure there also ends in true.
    co_return store()->getBool(kUnknownAudioPrefix + accountId).value_or(true);
  } catch (const std::exception&) {
  }
  co_return true;
}

async::Task<void> HomeStore::writeShowUnknownAudio(std::string accountId, bool show) {
  co_await finish(store()->setBool(kUnknownAudioPrefix + accountId, show));
}

async::Task<std::optional<std::string>> HomeStore::readReceiptSeen(std::string accountId) {
  co_return store()->getString(kReceiptPrefix + accountId);
}

async::Task<void> HomeStore::writeReceiptSeen(std::string accountId, std::string receipt) {
  co_await finish(store()->setString(kReceiptPrefix + accountId, std::move(receipt)));
}

async::Task<bool> HomeStore::readInviteCodeDismissed(std::string accountId) {
  co_return store()->getBool(kInviteCodeDismissedPrefix + accountId).value_or(false);
}

async::Task<void> HomeStore::writeInviteCodeDismissed(std::string accountId) {
  co_await finish(store()->setBool(kInviteCodeDismissedPrefix + accountId, true));
}

async::Task<bool> HomeStore::readPickerShown(std::string accountId) {
  co_return store()->getBool(kPickerShownPrefix + accountId).value_or(false);
}

async::Task<void> HomeStore::writePickerShown(std::string accountId) {
  co_await finish(store()->setBool(kPickerShownPrefix + accountId, true));
}

async::Task<void> HomeStore::eraseExcept(storage::KeptUsers kept) {
  // Lists each key prefix this class writes. A new prefix has to be added here too, or its values
  // are left out of the erasure.
  storage::UserDataLayout layout{.keyPrefixes = {kInviteCodeDismissedPrefix, kReceiptPrefix, kSeenPrefix,
                                                 kPickerShownPrefix, kUnknownAudioPrefix},
                                  .folders = {}};
  co_await storage::eraseUserData(std::move(layout), std::move(kept), store());
}

async::Task<std::optional<time::DateTime>> HomeStore::read(std::string userId) { return readSeen(std::move(userId)); }

async::Task<void> HomeStore::adopt(std::string userId, time::DateTime seenAt) {
  return adoptNow(this, std::move(userId), seenAt);
}

// Works on a raw pointer, so the HomeStore must live until the task ends. The write is awaited
// before the invalidation, or the provider could run again on the old mark; a write that throws
// skips the invalidation.
async::Task<void> HomeStore::adoptNow(HomeStore* self, std::string userId, time::DateTime seenAt) {
  co_await self->writeSeen(userId, seenAt);
  if (self->container_) self->container_->invalidate(homeNewSeenProvider(userId));
}

namespace {

async::Task<time::DateTime> newSeenOf(std::shared_ptr<HomeStore> store, std::string accountId) {
  if (auto seen = co_await store->readSeen(accountId)) co_return *seen;
  const time::DateTime now = nowUtc();
  // If now is 10:00 and a mark of 10:05 is adopted before this write runs, writeSeenNow keeps
  // 10:05 and the read below returns it.
  co_await store->writeSeen(accountId, now);
  // A later mark adopted meanwhile is the one kept.
  co_return (co_await store->readSeen(accountId)).value_or(now);
}

async::Task<bool> showUnknownAudioOf(std::shared_ptr<HomeStore> store, std::string accountId) {
  co_return co_await store->readShowUnknownAudio(std::move(accountId));
}

}  // namespace

// Kept alive so that callers share one HomeStore: the write chains live in the object, and writes
// of two stores would not queue behind each other.
const state::Provider<std::shared_ptr<HomeStore>> homeStoreProvider(
    [](state::Ref& ref) { return std::make_shared<HomeStore>(nullptr, &ref.container()); },
    state::Lifetime::keepAlive);

const state::Family<state::FutureProvider<time::DateTime>, std::string> homeNewSeenProvider(
    [](state::Ref& ref, const std::string& accountId) {
      return newSeenOf(ref.watch(homeStoreProvider), accountId);
    },
    state::Lifetime::keepAlive);

const state::Family<state::FutureProvider<bool>, std::string> showUnknownHomeAudioProvider(
    [](state::Ref& ref, const std::string& accountId) {
      return showUnknownAudioOf(ref.watch(homeStoreProvider), accountId);
    });

}  // namespace corvanta::home
