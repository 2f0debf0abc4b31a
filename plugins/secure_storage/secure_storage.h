#pragma once

// The secure-storage plug-in: one text value per key in the desktop's credential store. Calls are
// asynchronous and never block the main loop; each callback runs once, on the main context that was
// current when the call was made. Failures carry the platform's code and message.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/plugin_registry.h"

namespace corvanta::plugins {

inline constexpr char kSecureStoragePluginName[] = "corvanta/secure_storage";

struct SecureStorageError {
  int code = 0;
  std::string message;  // may be empty
  // The store did not answer within the call's limit (the call was given up).
  bool timedOut = false;
  // There is no store to ask at all (no key service on the desktop): it holds nothing.
  bool noService = false;
};

// How long a call may wait for the desktop's credential store: long enough for a person to answer a
// keyring prompt. A call still unanswered then is cancelled and fails with `timedOut`.
inline constexpr std::chrono::milliseconds kSecureStorageCallLimit = std::chrono::seconds(30);

class SecureStorage : public engine::Plugin {
 public:
  using ReadCallback = std::function<void(std::optional<std::string> value, std::optional<SecureStorageError> error)>;
  using DoneCallback = std::function<void(std::optional<SecureStorageError> error)>;

  // Gives the value under `key`, or none when there is none.
  virtual void read(const std::string& key, ReadCallback done) = 0;
  // Stores `value` under `key`, replacing an earlier one.
  virtual void write(const std::string& key, const std::string& value, DoneCallback done) = 0;
  // Deletes the value under `key`; deleting a missing value succeeds.
  virtual void remove(const std::string& key, DoneCallback done) = 0;
  // Whether a value written now has somewhere to go, as far as can be told without writing one:
  // false when the store has no default place for it and the desktop cannot prompt for one (a
  // keyring without a default collection, where a write could only make one through a password
  // prompt, and nothing to show that prompt). A store that cannot be asked answers true: its reads
  // and writes say why. By default true.
  virtual void canStore(std::function<void(bool)> done) { done(true); }
};

// The desktop keyring through libsecret (the Secret Service on the session bus); each call is
// given up after `callLimit`, and once one was, later calls fail with `timedOut` at once.
std::shared_ptr<SecureStorage> makeLibsecretSecureStorage(std::chrono::milliseconds callLimit = kSecureStorageCallLimit);

void registerSecureStoragePlugin(engine::PluginRegistry& registry);

// Connects to the Secret Service and opens its encrypted session ahead of the first call, which
// would otherwise wait for both: the start-up's first read of the stored session lies on the way to
// a returning user's first frame. It answers nothing: a missing or silent service is left for the
// first call to find out, within that call's limit.
void openSecretServiceEarly();

}  // namespace corvanta::plugins
