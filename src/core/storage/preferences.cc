/*
 * Keeps the settings in memory as an ordered list of key and value pairs and rewrites the whole
 * JSON file after a change. A change alters the list, raises a version number and appends a write
 * link to the chain; the link takes its snapshot only when it runs, so one write can cover several
 * changes. The outcome travels back through a PendingWrite shared by the returned handle and the
 * link's completion callback. Loading goes the other way and leaves out values the store has no
 * type for.
 */
#include "core/storage/preferences.h"

#include <glib.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/async/clock.h"
#include "core/storage/app_directories.h"
#include "core/storage/atomic_file_writer.h"
#include "core/storage/storage_error.h"

namespace corvanta::storage {
namespace {

using Json = nlohmann::ordered_json;

// Gives nothing for null, an object, a list with a non-text item or an integer beyond int64, and
// load then skips that key. An empty array becomes an empty list.
std::optional<PreferenceValue> fromJson(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return PreferenceValue(value.get<std::string>());
    case Json::value_t::boolean:
      return PreferenceValue(value.get<bool>());
    case Json::value_t::number_integer:
      return PreferenceValue(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      const auto n = value.get<std::uint64_t>();
      // The JSON parser gives non-negative integers as unsigned, so an ordinary 5 comes through
      // here. 9223372036854775807 still fits; 9223372036854775808 would turn negative in the cast
      // and is refused.
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return PreferenceValue(static_cast<std::int64_t>(n));
    }
    case Json::value_t::number_float:
      return PreferenceValue(value.get<double>());
    case Json::value_t::array: {
      std::vector<std::string> list;
      for (const Json& item : value) {
        if (!item.is_string()) return std::nullopt;
        list.push_back(item.get<std::string>());
      }
      return PreferenceValue(std::move(list));
    }
    default:
      return std::nullopt;
  }
}

Json toJson(const PreferenceValue& value) {
  return std::visit([](const auto& v) { return Json(v); }, value);
}

// "20260101T000000Z" from the clock seam, for naming a corrupt file kept aside.
std::string corruptSuffix() {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(async::currentClock().now());
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return std::string(".corrupt-") + text;
}

void moveAside(const std::string& path, const std::string& suffix) {
  std::string target = path + suffix;
  // rename would replace an existing file, so a free name is looked for first: with "x.corrupt-T"
  // taken, "x.corrupt-T-2" is tried, then "x.corrupt-T-3".
  for (int n = 2; g_file_test(target.c_str(), G_FILE_TEST_EXISTS); ++n) {
    target = path + suffix + "-" + std::to_string(n);
  }
  if (std::rename(path.c_str(), target.c_str()) != 0) {
    g_warning("Cannot keep the unreadable preferences file aside as %s", target.c_str());
  } else {
    g_warning("Preferences file was unreadable; kept aside as %s", target.c_str());
  }
}

std::shared_ptr<Preferences>& sharedSlot() {
  // Never destroyed: the process-wide store outlives static destruction.
  static auto* slot = new std::shared_ptr<Preferences>();
  return *slot;
}

}  // namespace

void detail::PendingWrite::finish(std::exception_ptr failure) {
  done = true;
  error = failure;
  // With nobody waiting the failure would go unseen, so it is logged; a later co_await still gets
  // it from `error`.
  if (error && waiters.empty()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      g_warning("Cannot save preferences: %s", e.what());
    }
  }
  std::vector<async::Completion<void>> waiting;
  // A resumed waiter may run further code at once, so the list is emptied into a local before the
  // first one is called.
  waiting.swap(waiters);
  for (const auto& completion : waiting) {
    if (error) completion.reject(error);
    else completion.resolve();
  }
}

async::CallbackAwaiter<void> PreferenceWrite::operator co_await() const {
  auto pending = pending_;
  // The lambda holds the PendingWrite itself, not this handle, so the handle may be a temporary. A
  // write that has ended answers at once; otherwise finish answers later.
  return async::CallbackAwaiter<void>([pending](async::Completion<void> completion) {
    if (!pending->done) {
      pending->waiters.push_back(std::move(completion));
    } else if (pending->error) {
      completion.reject(pending->error);
    } else {
      completion.resolve();
    }
  });
}

Preferences::Preferences(std::string path, Entries entries) : path_(std::move(path)), entries_(std::move(entries)) {}

Preferences::~Preferences() = default;

// Touches no member, so it can run on a pool thread before a store exists. A missing file gives an
// empty store silently; a read error gives one with a warning and leaves the file in place.
Preferences::Entries Preferences::load(const std::string& path, const std::string& asideSuffix) {
  std::optional<std::string> text;
  try {
    text = readFileIfExists(path);
  } catch (const StorageError& e) {
    g_warning("Cannot read preferences: %s", e.what());
    return {};
  }
  if (!text) return {};
  Json root = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  // Text that does not parse, an empty file included, comes back discarded instead of throwing,
  // while "[1]" parses but is no object; both are moved aside.
  if (root.is_discarded() || !root.is_object()) {
    moveAside(path, asideSuffix);
    return {};
  }
  Entries entries;
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (auto value = fromJson(it.value())) entries.emplace_back(it.key(), std::move(*value));
  }
  return entries;
}

async::Task<std::shared_ptr<Preferences>> Preferences::open(std::string path) {
  // The suffix is computed here, before the hop to the pool, so the clock is read on the calling
  // side. `path` is copied because it is needed again after the await.
  auto work = [path, suffix = corruptSuffix()] { return load(path, suffix); };
  Entries entries = co_await async::runInThreadPool(work);
  co_return std::shared_ptr<Preferences>(new Preferences(std::move(path), std::move(entries)));
}

std::shared_ptr<Preferences> Preferences::openSync(const std::string& path) {
  return std::shared_ptr<Preferences>(new Preferences(path, load(path, corruptSuffix())));
}

std::shared_ptr<Preferences> Preferences::shared() {
  auto& slot = sharedSlot();
  // Reads the disk on the calling thread when the slot is empty.
  if (!slot) slot = openSync(AppDirectories::current().supportPath(kFileName));
  return slot;
}

void Preferences::setShared(std::shared_ptr<Preferences> preferences) { sharedSlot() = std::move(preferences); }

// A linear search. The pointer leads into entries_, so use it before the next set, remove or
// clear.
const PreferenceValue* Preferences::get(std::string_view key) const {
  for (const auto& [name, value] : entries_) {
    if (name == key) return &value;
  }
  return nullptr;
}

namespace {
// The held type must match exactly, with no conversion between numbers: a file with "volume": 1
// loads as an int64, so getDouble gives nothing for it.
template <typename T>
std::optional<T> typed(const PreferenceValue* value) {
  if (!value) return std::nullopt;
  if (const T* v = std::get_if<T>(value)) return *v;
  return std::nullopt;
}
}  // namespace

std::optional<std::string> Preferences::getString(std::string_view key) const { return typed<std::string>(get(key)); }
std::optional<bool> Preferences::getBool(std::string_view key) const { return typed<bool>(get(key)); }
std::optional<std::int64_t> Preferences::getInt(std::string_view key) const { return typed<std::int64_t>(get(key)); }
std::optional<double> Preferences::getDouble(std::string_view key) const { return typed<double>(get(key)); }
std::optional<std::vector<std::string>> Preferences::getStringList(std::string_view key) const {
  return typed<std::vector<std::string>>(get(key));
}

std::vector<std::string> Preferences::keys() const {
  std::vector<std::string> result;
  result.reserve(entries_.size());
  for (const auto& entry : entries_) result.push_back(entry.first);
  return result;
}

std::vector<std::string> Preferences::keysWithPrefix(std::string_view prefix) const {
  std::vector<std::string> result;
  for (const auto& entry : entries_) {
    // substr stops at the end of a shorter key, which then compares unequal; an empty prefix
    // matches every key.
    if (std::string_view(entry.first).substr(0, prefix.size()) == prefix) result.push_back(entry.first);
  }
  return result;
}

// A new key goes to the end, and an equal value starts no change of its own. Equality includes the
// type, so replacing the integer 1 by the double 1.0 counts as a change.
PreferenceWrite Preferences::set(std::string key, PreferenceValue value) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&key](const auto& e) { return e.first == key; });
  if (it == entries_.end()) {
    entries_.emplace_back(std::move(key), std::move(value));
  } else if (it->second == value) {
    return PreferenceWrite(scheduleWriteIfPending());
  } else {
    it->second = std::move(value);  // keeps its place
  }
  return scheduleWrite();
}

PreferenceWrite Preferences::remove(std::string_view key) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [key](const auto& e) { return e.first == key; });
  if (it == entries_.end()) return PreferenceWrite(scheduleWriteIfPending());
  entries_.erase(it);
  return scheduleWrite();
}

PreferenceWrite Preferences::clear() {
  if (entries_.empty()) return PreferenceWrite(scheduleWriteIfPending());
  entries_.clear();
  return scheduleWrite();
}

std::shared_ptr<detail::PendingWrite> Preferences::scheduleWriteIfPending() {
  // Nothing changed; still, whoever awaits must not overtake the writes already in flight.
  if (writtenVersion_ >= version_) {
    auto done = std::make_shared<detail::PendingWrite>();
    done->done = true;
    return done;
  }
  // Also reached after a failed write, because writtenVersion_ then stays behind: setting the same
  // value again tries the write anew.
  return scheduleWrite().pending();
}

PreferenceWrite Preferences::scheduleWrite() {
  ++version_;
  auto pending = std::make_shared<detail::PendingWrite>();
  // The link gets its version by value, so it remembers which change it stands for while version_
  // moves on. The callback keeps `pending` alive when the caller drops the handle.
  async::spawn(scope_, chain_.run(writeLink(this, version_)),
               [pending](async::Outcome<void> outcome) { pending->finish(outcome.error); });
  return PreferenceWrite(pending);
}

async::Task<void> Preferences::writeLink(Preferences* self, std::uint64_t version) {
  if (self->writtenVersion_ >= version) co_return;  // an earlier link already wrote this change
  // Taken together with the text below, before the await, so both describe the same state. If
  // changes 2 and 3 arrive while link 1 writes, link 2 snapshots version 3 and link 3 ends without
  // writing.
  const std::uint64_t snapshot = self->version_;
  Json root = Json::object();
  for (const auto& [key, value] : self->entries_) root[key] = toJson(value);
  // Invalid UTF-8 in a text is written as the replacement character; the default handler would
  // throw and fail the whole write.
  std::string text = root.dump(-1, ' ', false, Json::error_handler_t::replace);
  co_await AtomicFileWriter::write(self->path_, std::move(text));
  // Reached only when the write succeeded; an exception skips it and ends up in finish.
  self->writtenVersion_ = std::max(self->writtenVersion_, snapshot);
}

async::Task<void> Preferences::flush() { return chain_.flush(); }

}  // namespace corvanta::storage
