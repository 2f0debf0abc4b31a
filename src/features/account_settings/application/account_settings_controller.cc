/*
 * Keeps the account's settings and the local stores in step, as coroutines over one Shared block
 * ordered by two serial chains. push() turns a change into a body, counts its keys, finds the user
 * and queues a step that records the keys, sends them and forgets them. build() goes through the
 * same chains: flush() resends pending keys with their present local values, then a GET is read
 * and adopt() writes it to the stores, minus the skipped keys. The controller or the user can go
 * during a wait, so steps check both again before they act for a user.
 */
#include "features/account_settings/application/account_settings_controller.h"

#include <glib.h>

#include <algorithm>

#include "app/appearance/appearance_controller.h"
#include "app/appearance/domain/supported_language.h"
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "features/account_settings/application/account_settings_seams.h"
#include "features/account_settings/data/account_settings_request.h"
#include "features/account_settings/data/pending_settings_store.h"
#include "features/authentication/data/session_store.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "features/playback/data/download_settings.h"
#include "features/playback/data/playback_preferences.h"

namespace corvanta::account_settings {

struct AccountSettingsController::Shared {
  state::ProviderContainer* container = nullptr;
  // False once the controller is discarded; queued steps then do nothing.
  bool alive = true;
  // The flush of a build and every push, one after another. Shared with queued pushes so that they
  // can still end (doing nothing) after the controller went.
  async::SerialChain chain;
  // How many changes of each key this controller has pushed.
  std::map<std::string, std::uint64_t> counters;
  // The build and every push ask who is signed in through this chain, so that they join `chain` in
  // the order they were started even when the answers come back in another order.
  async::SerialChain asking;

  // Who is signed in now (the sign-in feature's answer), asked at every step. A session that cannot
  // be read counts as nobody: the step then does nothing.
  static async::Task<std::optional<std::string>> currentUser(std::shared_ptr<Shared> shared);
  static async::Task<bool> stillFor(std::shared_ptr<Shared> shared, std::string userId);
};

// `shared` is taken by value, as in the other static coroutines, so the block outlives the
// controller while a step is suspended.
async::Task<std::optional<std::string>> AccountSettingsController::Shared::currentUser(std::shared_ptr<Shared> shared) {
  if (!shared->alive) co_return std::nullopt;
  storage::UserIdResolver resolve = shared->container->read(authentication::signedInUserIdResolverProvider);
  if (!resolve) co_return std::nullopt;
  try {
    co_return co_await resolve();
  } catch (const std::exception& e) {
    g_warning("Cannot tell who is signed in; the account settings do nothing: %s", e.what());
  }
  co_return std::nullopt;
}

// `alive` is tested after the answer arrives, since the controller may go during that wait. Nobody
// signed in compares unequal to every user id, so a sign-out gives false too.
async::Task<bool> AccountSettingsController::Shared::stillFor(std::shared_ptr<Shared> shared, std::string userId) {
  auto user = co_await currentUser(shared);
  co_return shared->alive && user == userId;
}

// The pairs become one flat object: shuffle true and locale std::monostate give playback_shuffle
// true and locale null. An empty body gives an empty object.
std::string encodeSettings(const SettingsBody& body) {
  std::string out;
  json::JsonTextWriter writer(out);
  writer.beginObject();
  for (const auto& [key, value] : body) {
    writer.key(key);
    std::visit(
        [&writer](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::monostate>) {
            writer.null();
          } else if constexpr (std::is_same_v<V, bool>) {
            writer.boolean(v);
          } else if constexpr (std::is_same_v<V, std::int64_t>) {
            writer.integer(v);
          } else {
            // The last branch takes whatever the tests above did not match, which today is only
            // the string; a new alternative in SettingValue needs its own branch.
            writer.string(v);
          }
        },
        value);
  }
  writer.endObject();
  return out;
}

namespace {

// Missing text becomes an explicit null, so the key still travels and can clear the account's
// value.
SettingValue textOrNull(const std::optional<std::string>& text) {
  return text ? SettingValue(*text) : SettingValue(std::monostate{});
}

// Nothing and 0 both become null, while 90 stays 90.
SettingValue secondsOrNull(const std::optional<std::int64_t>& seconds) {
  return seconds && *seconds != 0 ? SettingValue(*seconds) : SettingValue(std::monostate{});
}

// The outer optional decides whether a key is in the body, the inner one whether it carries a
// value or null. A locale left out adds nothing; a locale set to an inner nothing adds locale with
// null.
SettingsBody bodyOf(const AccountSettingsPush& change) {
  SettingsBody body;
  if (change.locale) body.emplace_back(kLocaleKey, textOrNull(*change.locale));
  if (change.skipDuplicates) body.emplace_back(kSkipDuplicatesKey, *change.skipDuplicates);
  if (change.minimumDurationSeconds) body.emplace_back(kMinimumDurationKey, secondsOrNull(*change.minimumDurationSeconds));
  if (change.shuffle) body.emplace_back(kShuffleKey, *change.shuffle);
  if (change.repeatMode) body.emplace_back(kRepeatKey, *change.repeatMode);
  if (change.homeNewSeenAt) body.emplace_back(kHomeNewSeenAtKey, *change.homeNewSeenAt);
  if (change.downloadsWifiOnly) body.emplace_back(kWifiOnlyKey, *change.downloadsWifiOnly);
  return body;
}

std::vector<std::string> keysOf(const SettingsBody& body) {
  std::vector<std::string> keys;
  for (const auto& entry : body) keys.push_back(entry.first);
  return keys;
}

bool contains(const std::vector<std::string>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// push() is not a coroutine, so it needs a finished task to return for an empty change.
async::Task<void> nothingToDo() { co_return; }

// Sends `body`; when the service accepted it, forgets its keys. Failures leave them pending.
async::Task<void> sendAndForget(state::ProviderContainer* container, std::shared_ptr<PendingSettingsStore> store,
                                std::string userId, SettingsBody body) {
  bool sent = false;
  try {
    std::optional<std::string> text = encodeSettings(body);
    auto request = requestAccountSettings(container, "PATCH", std::move(text));
    co_await std::move(request);
    sent = true;
  } catch (const std::exception& e) {
    g_debug("Account settings stay pending: %s", e.what());
  }
  if (!sent) co_return;
  // Tried apart from the request, because the service already has the values by now. If the
  // removal fails, the keys stay pending and a later flush sends them once more.
  try {
    auto removal = store->remove(std::move(userId), keysOf(body));
    co_await std::move(removal);
  } catch (const std::exception& e) {
    g_warning("Cannot forget the sent account settings: %s", e.what());
  }
}

// Converted to UTC first, so 14:00 at +02:00 travels as 12:00 UTC.
std::string isoUtc(const time::DateTime& time) { return time::toIso8601String(time.toUtc()); }

}  // namespace

AccountSettingsController::AccountSettingsController(state::Ref& ref)
    : Controller(state::AsyncValue<std::monostate>::loading()), shared_(std::make_shared<Shared>()) {
  shared_->container = &ref.container();
  // The state tells only how the build ended. A GET that fails with a std::exception still gives
  // data, because build() catches it; an error comes from what it lets through, such as a failing
  // read of the pending store.
  async::spawn(tasks_, build(shared_), [this](async::Outcome<void> outcome) {
    setState(outcome.ok() ? state::AsyncValue<std::monostate>::data(std::monostate{})
                          : state::AsyncValue<std::monostate>::error(outcome.error));
  });
}

// Pushes are not held by tasks_, so this flag is what makes those still queued end without
// sending.
AccountSettingsController::~AccountSettingsController() { shared_->alive = false; }

async::Task<void> AccountSettingsController::push(AccountSettingsPush change) {
  SettingsBody body = bodyOf(change);
  if (body.empty()) return nothingToDo();
  // Counted at once, before any wait, so that a build whose GET is under way sees the key as
  // changed and does not overwrite it.
  for (const auto& entry : body) ++shared_->counters[entry.first];
  return pushForCurrentUser(shared_, std::move(body));
}

async::Task<void> AccountSettingsController::pushForCurrentUser(std::shared_ptr<Shared> shared, SettingsBody body) {
  // The change belongs to whoever is signed in when it is made; nobody: nothing happens.
  auto asking = Shared::currentUser(shared);
  auto user = co_await shared->asking.run(std::move(asking));
  if (!user) co_return;
  co_await pushInTurn(shared, std::move(*user), std::move(body));
}

// Queues a push for a user who is already known, behind whatever the chain holds. Both
// pushForCurrentUser() and adoptHomeWatermark() come through here.
async::Task<void> AccountSettingsController::pushInTurn(std::shared_ptr<Shared> shared, std::string userId,
                                                        SettingsBody body) {
  auto step = sendPush(shared, std::move(userId), std::move(body));
  co_await shared->chain.run(std::move(step));
}

async::Task<void> AccountSettingsController::sendPush(std::shared_ptr<Shared> shared, std::string userId,
                                                      SettingsBody body) {
  // The wait for a turn may have outlasted the session; a change made by one user must not be
  // recorded or sent under another.
  if (!co_await Shared::stillFor(shared, userId)) co_return;
  auto store = shared->container->read(pendingSettingsStoreProvider);
  // Recorded before the request, so a failed send leaves the keys for the next flush. Only the key
  // names are kept, not the values. An add that throws ends the push before anything is sent.
  for (const auto& entry : body) {
    auto adding = store->add(userId, entry.first);
    co_await std::move(adding);
  }
  co_await sendAndForget(shared->container, store, std::move(userId), std::move(body));
}

// This key is neither counted nor chained, and flush() has no branch for it, so after a failure a
// new attempt is up to the caller.
async::Task<void> AccountSettingsController::pushDiscoverable(bool value) {
  SettingsBody body{{kDiscoverableKey, value}};
  auto request = requestAccountSettings(shared_->container, "PATCH", encodeSettings(body));
  co_await std::move(request);
}

// Hands over the answer as it is; nothing is adopted into the local stores.
async::Task<json::JsonDocument> AccountSettingsController::read() {
  return requestAccountSettings(shared_->container, "GET");
}

// The pending list holds names only, so each value is read from its owner now. Shuffle switched on
// and then off while offline is therefore sent once, as off.
async::Task<void> AccountSettingsController::flush(std::shared_ptr<Shared> shared, std::string userId) {
  auto* container = shared->container;
  auto store = container->read(pendingSettingsStoreProvider);
  const std::vector<std::string> pending = co_await store->read(userId);
  if (pending.empty()) co_return;

  auto playback = container->read(playback::playbackPreferencesProvider);
  auto minimum = co_await playback->readMinimumDurationSeconds();
  SettingsBody body;
  for (const auto& key : pending) {
    std::optional<SettingValue> value;
    if (key == kLocaleKey) {
      auto appearance = container->read(appearance::appearancePreferencesProvider);
      // No stored language is itself a value here, so this key is always sent, as null if need be.
      value = textOrNull(co_await appearance->readLocale());
    } else if (key == kSkipDuplicatesKey) {
      // The condition tests whether a value is stored, not the value itself: a stored false is
      // sent as false.
      if (auto on = co_await playback->readSkipDuplicates()) value = *on;
    } else if (key == kShuffleKey) {
      if (auto on = co_await playback->readShuffle()) value = *on;
    } else if (key == kRepeatKey) {
      if (auto mode = co_await playback->readRepeatMode()) value = *mode;
    } else if (key == kMinimumDurationKey) {
      // As with the language, having no minimum is a value: nothing or 0 is sent as null and the
      // key does not stay behind unsent.
      value = secondsOrNull(minimum);
    } else if (key == kHomeNewSeenAtKey) {
      auto mark = container->read(homeNewSeenMarkProvider);
      if (auto seenAt = co_await mark->read(userId)) value = isoUtc(*seenAt);
    } else if (key == kWifiOnlyKey) {
      auto downloads = container->read(playback::downloadSettingsProvider);
      if (auto on = co_await downloads->readWifiOnly()) value = *on;
    }
    // A key with no local value (or one this version does not know) stays pending, unsent.
    if (value) body.emplace_back(key, std::move(*value));
  }
  // Every pending key may have lacked a local value; then there is nothing to send.
  if (body.empty()) co_return;
  co_await sendAndForget(container, store, std::move(userId), std::move(body));
}

async::Task<void> AccountSettingsController::build(std::shared_ptr<Shared> shared) {
  // Asked in turn with the pushes: the flush joins the chain before any push made after the start.
  auto asking = Shared::currentUser(shared);
  auto user = co_await shared->asking.run(std::move(asking));
  if (!user) co_return;
  // Sending comes before reading, or the GET would bring back the older values of changes not yet
  // sent.
  auto flushing = flush(shared, *user);
  co_await shared->chain.run(std::move(flushing));
  if (!co_await Shared::stillFor(shared, *user)) co_return;
  // A copy from before the GET, to be compared with the live counters once the answer is in.
  const auto countersBefore = shared->counters;

  std::optional<json::JsonDocument> answer;
  try {
    auto reading = requestAccountSettings(shared->container, "GET");
    answer.emplace(co_await std::move(reading));
  } catch (const std::exception& e) {
    g_debug("Account settings not read; the local values stay: %s", e.what());
  }
  if (!answer || !co_await Shared::stillFor(shared, *user)) co_return;
  auto store = shared->container->read(pendingSettingsStoreProvider);
  // Read after the GET, so it covers keys the flush could not send as well as keys recorded since.
  std::vector<std::string> skipped = co_await store->read(*user);
  if (!co_await Shared::stillFor(shared, *user)) co_return;
  // Keys changed here while the read ran keep their local value.
  for (const auto& [key, count] : shared->counters) {
    // A shuffle count of 1 before and 2 now, or a key with no count before, means a push came in
    // during the GET, so the key is skipped. Equal counts let the account's value in.
    auto before = countersBefore.find(key);
    if ((before == countersBefore.end() || before->second != count) && !contains(skipped, key)) skipped.push_back(key);
  }
  co_await adopt(shared, std::move(*answer), std::move(skipped));
}

// Every key takes the same path: skip check, type check, write to its owner, then a look at
// `alive` before going on. A value of an unexpected type is passed over and the local one stays.
async::Task<void> AccountSettingsController::adopt(std::shared_ptr<Shared> shared, json::JsonDocument document,
                                                   std::vector<std::string> skipped) {
  auto* container = shared->container;
  const json::JsonObject answer = document.root().asObject();
  // A skipped key and an absent one look alike to the blocks below. A JSON null is not absent: it
  // is returned as a value, and each block's type check decides on it.
  auto valueOf = [&](const char* key) -> std::optional<json::JsonValue> {
    if (contains(skipped, key)) return std::nullopt;
    return answer.find(key);
  };
  auto playback = container->read(playback::playbackPreferencesProvider);

  // Each write on its own: a store that refuses one keeps its local value until the next build.
  std::exception_ptr failure;
  // Logs and clears a caught failure and tells whether there was one. Clearing matters because the
  // next key shares the variable and would otherwise be reported as failed too.
  auto warnIfFailed = [&failure](const char* key) {
    if (!failure) return false;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      g_warning("Cannot adopt the account's %s: %s", key, e.what());
    }
    failure = nullptr;
    return true;
  };

  if (auto value = valueOf(kSkipDuplicatesKey); value && value->isBool()) {
    try {
      co_await playback->writeSkipDuplicates(value->asBool());
    } catch (...) {
      failure = std::current_exception();
    }
    // warnIfFailed() stands first so that a failure is logged and cleared even after the
    // controller went. Only a successful write invalidates the provider, which makes its
    // controller start again from the new value.
    if (!warnIfFailed(kSkipDuplicatesKey) && shared->alive) container->invalidate(playback::skipDuplicatesControllerProvider);
    if (!shared->alive) co_return;
  }
  // Null counts as a value here: it writes "no minimum", a number such as 90 writes 90, and a
  // string is ignored.
  if (auto value = valueOf(kMinimumDurationKey); value && (value->isNull() || value->isNumber())) {
    std::optional<std::int64_t> seconds;
    try {
      if (!value->isNull()) seconds = value->asTruncatedInt();
      co_await playback->writeMinimumDurationSeconds(seconds);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!warnIfFailed(kMinimumDurationKey) && shared->alive)
      container->invalidate(playback::minimumDurationControllerProvider);
    if (!shared->alive) co_return;
  }
  if (auto value = valueOf(kShuffleKey); value && value->isBool()) {
    try {
      co_await playback->writeShuffle(value->asBool());
    } catch (...) {
      failure = std::current_exception();
    }
    // Shuffle and repeat only change the store; no controller is invalidated for them.
    warnIfFailed(kShuffleKey);
    if (!shared->alive) co_return;
  }
  if (auto value = valueOf(kRepeatKey); value && value->isString()) {
    try {
      co_await playback->writeRepeatMode(value->asString());
    } catch (...) {
      failure = std::current_exception();
    }
    warnIfFailed(kRepeatKey);
    if (!shared->alive) co_return;
  }
  if (auto value = valueOf(kWifiOnlyKey); value && value->isBool()) {
    auto downloads = container->read(playback::downloadSettingsProvider);
    try {
      co_await downloads->writeWifiOnly(value->asBool());
    } catch (...) {
      failure = std::current_exception();
    }
    if (!warnIfFailed(kWifiOnlyKey) && shared->alive)
      container->invalidate(playback::downloadsWifiOnlyControllerProvider);
    if (!shared->alive) co_return;
  }
  if (auto value = valueOf(kLocaleKey); value && value->isString()) {
    // Only one of the five languages replaces the local one; null and other codes are ignored.
    if (auto language = appearance::supportedLanguageFromCode(value->asStringView())) {
      // The language is set through the live appearance controller instead of a store, and no
      // provider is invalidated afterwards.
      auto& appearanceController = container->controller(appearance::appearanceControllerProvider);
      try {
        auto setting = appearanceController.setLocale(appearance::plainLocale(*language), false);
        co_await std::move(setting);
      } catch (...) {
        failure = std::current_exception();
      }
      warnIfFailed(kLocaleKey);
      if (!shared->alive) co_return;
    }
  }
  if (!shared->alive) co_return;
  // `answer` and `skipped` go by reference and live in this coroutine's frame, so the call must be
  // awaited here and not spawned or queued.
  co_await adoptHomeWatermark(shared, answer, skipped);
}

// Works in either direction: a mark on the account goes to the local store, and without one the
// device's mark goes up to the account.
async::Task<void> AccountSettingsController::adoptHomeWatermark(std::shared_ptr<Shared> shared,
                                                                const json::JsonObject& answer,
                                                                const std::vector<std::string>& skipped) {
  auto user = co_await Shared::currentUser(shared);
  if (!user) co_return;
  auto mark = shared->container->read(homeNewSeenMarkProvider);
  std::optional<json::JsonValue> value;
  // A skipped key leaves `value` empty, so it takes the same path as an account without a mark and
  // the device's mark is sent.
  if (!contains(skipped, kHomeNewSeenAtKey)) value = answer.find(kHomeNewSeenAtKey);
  if (value && value->isString()) {
    // The store keeps the later time, so the mark only moves forward.
    if (auto seenAt = time::parseIso8601(value->asStringView())) {
      auto adopting = mark->adopt(*user, seenAt->toUtc());
      co_await std::move(adopting);
    }
    // Text that is not a time ends here too, so the device's mark is not sent over it.
    co_return;
  }
  // An account without a mark receives the device's.
  auto local = co_await mark->read(*user);
  if (!local) co_return;
  if (!co_await Shared::stillFor(shared, *user)) co_return;
  SettingsBody body;
  body.emplace_back(kHomeNewSeenAtKey, isoUtc(*local));
  // push() is bypassed because the user is already known, so the count it would have made is made
  // here.
  ++shared->counters[kHomeNewSeenAtKey];
  // build() awaits adopt() outside `chain`. From inside a step of that chain, this wait for a turn
  // would be waiting for itself.
  auto pushing = pushInTurn(shared, *user, std::move(body));
  co_await std::move(pushing);
}

// The constructor starts build(), so whoever first asks for this controller also starts the sync.
const state::ControllerProvider<AccountSettingsController> accountSettingsControllerProvider(
    [](state::Ref& ref) { return std::make_unique<AccountSettingsController>(ref); }, state::Lifetime::keepAlive);

void refreshAccountSettings(state::ProviderContainer& container) {
  container.invalidate(accountSettingsControllerProvider);
}

}  // namespace corvanta::account_settings
