#pragma once

// Key-value preferences: texts, booleans, integers, doubles and lists of texts, kept as one JSON
// object in "<support dir>/preferences.json". Reads are synchronous, from memory. A change is seen by
// readers at once; its write to disk runs in the background, one write at a time, through the atomic
// file writer; awaiting the returned write gives its storage error. Keys keep the order in which they
// were first set (per-user erasure walks them by prefix). A file that cannot be read as preferences
// is moved aside ("preferences.json.corrupt-<UTC time>") and the store starts empty. Main loop only.
//
//   auto prefs = storage::Preferences::shared();
//   auto theme = prefs->getString("appearance.theme");
//   co_await prefs->setString("appearance.theme", "dark");   // or just prefs->setString(...) and go on

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/async/awaiters.h"
#include "core/async/serial_chain.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/storage/store_places.h"

namespace corvanta::storage {

using PreferenceValue = std::variant<std::string, bool, std::int64_t, double, std::vector<std::string>>;

namespace detail {
struct PendingWrite {
  bool done = false;
  std::exception_ptr error;
  std::vector<async::Completion<void>> waiters;
  void finish(std::exception_ptr failure);
};
}  // namespace detail

// The write started by a change. Awaiting it (in a Task) waits until the file holds the change and
// rethrows its StorageError; dropping it is fine, the write goes on.
class PreferenceWrite {
 public:
  explicit PreferenceWrite(std::shared_ptr<detail::PendingWrite> pending) : pending_(std::move(pending)) {}
  bool done() const { return pending_->done; }
  const std::shared_ptr<detail::PendingWrite>& pending() const { return pending_; }
  async::CallbackAwaiter<void> operator co_await() const;

 private:
  std::shared_ptr<detail::PendingWrite> pending_;
};

class Preferences {
 public:
  static constexpr std::string_view kFileName = places::kPreferencesFile;

  // Loads the file at `path` on the thread pool.
  static async::Task<std::shared_ptr<Preferences>> open(std::string path);
  // Loads it at once (start-up and tests).
  static std::shared_ptr<Preferences> openSync(const std::string& path);
  // The process-wide store in AppDirectories::current(), loaded on first use.
  static std::shared_ptr<Preferences> shared();
  // Replaces the process-wide store (null: load again on next use).
  static void setShared(std::shared_ptr<Preferences> preferences);

  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // Nothing when the key is missing or holds another type.
  std::optional<std::string> getString(std::string_view key) const;
  std::optional<bool> getBool(std::string_view key) const;
  std::optional<std::int64_t> getInt(std::string_view key) const;
  std::optional<double> getDouble(std::string_view key) const;
  std::optional<std::vector<std::string>> getStringList(std::string_view key) const;
  const PreferenceValue* get(std::string_view key) const;
  bool contains(std::string_view key) const { return get(key) != nullptr; }

  // Every key, in order.
  std::vector<std::string> keys() const;
  // The keys that start with `prefix` (exact, case-sensitive), in order.
  std::vector<std::string> keysWithPrefix(std::string_view prefix) const;

  PreferenceWrite set(std::string key, PreferenceValue value);
  PreferenceWrite setString(std::string key, std::string value) { return set(std::move(key), std::move(value)); }
  PreferenceWrite setBool(std::string key, bool value) { return set(std::move(key), value); }
  PreferenceWrite setInt(std::string key, std::int64_t value) { return set(std::move(key), value); }
  PreferenceWrite setDouble(std::string key, double value) { return set(std::move(key), value); }
  PreferenceWrite setStringList(std::string key, std::vector<std::string> value) {
    return set(std::move(key), std::move(value));
  }
  PreferenceWrite remove(std::string_view key);
  PreferenceWrite clear();

  // Ends when every write started so far has ended (whatever their outcome).
  async::Task<void> flush();

  const std::string& path() const { return path_; }

 private:
  using Entries = std::vector<std::pair<std::string, PreferenceValue>>;

  Preferences(std::string path, Entries entries);
  static Entries load(const std::string& path, const std::string& asideSuffix);
  PreferenceWrite scheduleWrite();
  std::shared_ptr<detail::PendingWrite> scheduleWriteIfPending();
  static async::Task<void> writeLink(Preferences* self, std::uint64_t version);

  std::string path_;
  Entries entries_;
  std::uint64_t version_ = 0;           // bumped by every change
  std::uint64_t writtenVersion_ = 0;    // the last version on disk
  async::SerialChain chain_;
  async::TaskScope scope_;  // last: writes in flight are cancelled first
};

}  // namespace corvanta::storage
