/*
 * Stores playback choices in the preferences under keys that join a fixed prefix and a user id.
 * The public methods mostly pass their prefix to a few typed helpers, which ask the resolver for
 * the user, build the key and then touch the store. Saving and forgetting the queue also go
 * through one serial chain, while the other writes go straight to the store. Removing the data of
 * other users works by prefix and needs no signed-in user.
 */
#include "features/playback/data/playback_preferences.h"

#include "core/storage/preferences.h"
#include "features/authentication/data/session_store.h"

namespace corvanta::playback {

SharedPlaybackPreferences::SharedPlaybackPreferences(storage::UserIdResolver resolver, std::shared_ptr<storage::Preferences> store)
    : resolver_(std::move(resolver)), store_(std::move(store)) {}

std::shared_ptr<storage::Preferences> SharedPlaybackPreferences::store() {
  // Opened late and then kept; the read and write helpers ask for it only once they have a key, so
  // a call without a user does not open it.
  if (!store_) store_ = storage::Preferences::shared();
  return store_;
}

// The user is looked up again on each call, so one object serves successive users. For user "42"
// the shuffle prefix gives "playback.shuffle.42". An empty result means that there is no user, and
// callers must then leave the store alone.
async::Task<std::optional<std::string>> SharedPlaybackPreferences::keyFor(std::string prefix) {
  if (!resolver_) co_return std::nullopt;
  auto user = co_await resolver_();
  if (!user) co_return std::nullopt;
  co_return prefix + *user;
}

async::Task<std::optional<bool>> SharedPlaybackPreferences::readBool(std::string prefix) {
  auto key = co_await keyFor(std::move(prefix));
  if (!key) co_return std::nullopt;
  co_return store()->getBool(*key);
}

async::Task<std::optional<std::string>> SharedPlaybackPreferences::readString(std::string prefix) {
  auto key = co_await keyFor(std::move(prefix));
  if (!key) co_return std::nullopt;
  co_return store()->getString(*key);
}

async::Task<void> SharedPlaybackPreferences::writeBool(std::string prefix, bool value) {
  auto key = co_await keyFor(std::move(prefix));
  if (!key) co_return;
  auto write = store()->setBool(std::move(*key), value);
  co_await write;
}

// Static and with parameters held by value, so a task waiting in the queue chain owns its store,
// key and text. No value means that the key is removed, not that an empty text is stored.
async::Task<void> SharedPlaybackPreferences::storeText(std::shared_ptr<storage::Preferences> store, std::string key,
                                                       std::optional<std::string> value) {
  auto write = value ? store->setString(std::move(key), std::move(*value)) : store->remove(key);
  co_await write;
}

async::Task<void> SharedPlaybackPreferences::writeString(std::string prefix, std::optional<std::string> value) {
  auto key = co_await keyFor(std::move(prefix));
  if (!key) co_return;
  co_await storeText(store(), std::move(*key), std::move(value));
}

async::Task<std::optional<bool>> SharedPlaybackPreferences::readSkipDuplicates() { return readBool(kSkipDuplicatesPrefix); }

async::Task<void> SharedPlaybackPreferences::writeSkipDuplicates(bool on) { return writeBool(kSkipDuplicatesPrefix, on); }

async::Task<std::optional<std::int64_t>> SharedPlaybackPreferences::readMinimumDurationSeconds() {
  auto key = co_await keyFor(kMinimumDurationPrefix);
  if (!key) co_return std::nullopt;
  co_return store()->getInt(*key);
}

async::Task<void> SharedPlaybackPreferences::writeMinimumDurationSeconds(std::optional<std::int64_t> seconds) {
  auto key = co_await keyFor(kMinimumDurationPrefix);
  if (!key) co_return;
  // Clearing the minimum writes 0, so a later read gives 0, while an empty read means that nothing
  // was stored or nobody is signed in.
  auto write = store()->setInt(std::move(*key), seconds.value_or(0));
  co_await write;
}

async::Task<std::optional<bool>> SharedPlaybackPreferences::readShuffle() { return readBool(kShufflePrefix); }

async::Task<void> SharedPlaybackPreferences::writeShuffle(bool on) { return writeBool(kShufflePrefix, on); }

async::Task<std::optional<std::string>> SharedPlaybackPreferences::readRepeatMode() { return readString(kRepeatPrefix); }

async::Task<void> SharedPlaybackPreferences::writeRepeatMode(std::string modeName) {
  return writeString(kRepeatPrefix, std::move(modeName));
}

async::Task<std::optional<std::string>> SharedPlaybackPreferences::readQueue() { return readString(kQueuePrefix); }

async::Task<void> SharedPlaybackPreferences::writeQueue(std::optional<std::string> json) {
  // The key is fixed before the write joins the chain, so a write that waits its turn still goes
  // to the user it was made for, even if another signs in meanwhile.
  auto key = co_await keyFor(kQueuePrefix);
  if (!key) co_return;
  // The chain runs each write after the previous one ended, failed or not; the failure reaches only
  // the caller of its own write.
  auto write = storeText(store(), std::move(*key), std::move(json));
  co_await queueChain_.run(std::move(write));
}

async::Task<void> SharedPlaybackPreferences::forgetQueueOf(std::string userId) {
  // The key comes from the given id and not from the resolver, because the user concerned need not
  // be the one signed in.
  auto remove = storeText(store(), kQueuePrefix + userId, std::nullopt);
  co_await queueChain_.run(std::move(remove));
}

async::Task<std::optional<std::string>> SharedPlaybackPreferences::readPositions() { return readString(kPositionsPrefix); }

async::Task<void> SharedPlaybackPreferences::writePositions(std::optional<std::string> json) {
  return writeString(kPositionsPrefix, std::move(json));
}

async::Task<std::optional<bool>> SharedPlaybackPreferences::readLoudnessNormalization() {
  return readBool(kLoudnessPrefix);
}

async::Task<void> SharedPlaybackPreferences::writeLoudnessNormalization(bool on) { return writeBool(kLoudnessPrefix, on); }

async::Task<std::optional<std::string>> SharedPlaybackPreferences::readEqualiser() { return readString(kEqualiserPrefix); }

async::Task<void> SharedPlaybackPreferences::writeEqualiser(std::string presetName) {
  return writeString(kEqualiserPrefix, std::move(presetName));
}

async::Task<void> SharedPlaybackPreferences::eraseExcept(storage::KeptUsers kept) {
  // A new prefix must be added to this list too, or its values would stay behind for users who are
  // not kept. The prefixes are handled one after another, and an exception from one leaves those
  // after it untouched.
  for (const char* prefix : {kSkipDuplicatesPrefix, kMinimumDurationPrefix, kShufflePrefix, kRepeatPrefix, kQueuePrefix,
                             kPositionsPrefix, kLoudnessPrefix, kEqualiserPrefix}) {
    co_await storage::erasePrefixedKeys(prefix, kept, store());
  }
}

const state::Provider<std::shared_ptr<PlaybackPreferences>> playbackPreferencesProvider(
    [](state::Ref& ref) -> std::shared_ptr<PlaybackPreferences> {
      return std::make_shared<SharedPlaybackPreferences>(ref.watch(authentication::signedInUserIdResolverProvider));
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::playback
