#pragma once

// Two ways to load data that is also kept locally:
// - cacheFirst gives the stored value at once and refreshes it from the service in the background,
//   sending the stored version tag so that the service can answer "not modified";
// - networkFirst asks the service first and falls back to the stored value when the network fails
//   or the application is offline.
// Local reads and writes never fail these helpers: a failing read counts as nothing stored, a
// failing store is ignored.
//
//   CacheFirstSources<Layout> sources{.read = ..., .fetch = ..., .store = ..., .canRefresh = ...,
//                                     .onRefreshed = ...};
//   Cached<Layout> shown = co_await cacheFirst(&scope_, sources);

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/network/network_errors.h"

namespace corvanta::refresh {

enum class RefreshOutcome {
  updated,    // a new value was fetched and stored
  unchanged,  // the service reported no change
  failed,     // the background refresh failed
};

// A stored value with the version tag the fetch compares; stale when the service has not confirmed it.
template <typename T>
struct Cached {
  T value;
  std::optional<std::string> tag;
  bool stale = false;

  Cached asStale() const { return Cached{value, tag, true}; }
  bool operator==(const Cached&) const = default;
};

// The answer of a fetch: a new value with its tag, or "not modified".
template <typename T>
class Fetched {
 public:
  Fetched(T value, std::optional<std::string> tag) : value_(std::move(value)), tag_(std::move(tag)) {}
  static Fetched notModified() { return Fetched(); }

  bool isNotModified() const { return !value_.has_value(); }
  const std::optional<T>& value() const { return value_; }
  const std::optional<std::string>& tag() const { return tag_; }

 private:
  Fetched() = default;
  std::optional<T> value_;
  std::optional<std::string> tag_;
};

// A not-modified answer when nothing was stored: the service answered a question nobody asked.
class UnaskedNotModified : public std::logic_error {
 public:
  UnaskedNotModified() : std::logic_error("The server reported no change without being asked") {}
};

template <typename T>
struct CacheFirstSources {
  std::function<async::Task<std::optional<Cached<T>>>()> read;
  // Given the stored tag (or none) asks the service.
  std::function<async::Task<Fetched<T>>(std::optional<std::string> tag)> fetch;
  std::function<async::Task<void>(T value, std::optional<std::string> tag)> store;
  // Whether a network refresh may start now.
  std::function<bool()> canRefresh;
  // How the background refresh ended. It must drop a result that comes after its owner moved on.
  std::function<void(Cached<T> value, RefreshOutcome outcome)> onRefreshed;
};

template <typename T>
struct NetworkFirstSources {
  std::function<async::Task<T>()> fetch;
  bool offline = false;
  std::function<async::Task<std::optional<T>>()> read;
  std::function<async::Task<void>(T value)> store;
};

namespace detail {

// Its result, or none when it fails in any way.
template <typename T>
async::Task<std::optional<T>> orNull(std::function<async::Task<std::optional<T>>()> work) {
  try {
    co_return co_await work();
  } catch (...) {
  }
  co_return std::nullopt;
}

inline async::Task<void> ignoringFailure(async::Task<void> work) {
  try {
    co_await std::move(work);
  } catch (...) {
  }
}

template <typename T>
struct FetchResult {
  Cached<T> cached;
  bool unchanged = false;
};

template <typename T>
async::Task<FetchResult<T>> fetchAndStore(CacheFirstSources<T> sources, std::optional<Cached<T>> stored) {
  std::optional<std::string> tag = stored ? stored->tag : std::nullopt;
  Fetched<T> answer = co_await sources.fetch(tag);
  if (answer.isNotModified()) {
    if (!stored) throw UnaskedNotModified();
    co_return FetchResult<T>{*stored, true};
  }
  auto storing = sources.store(*answer.value(), answer.tag());
  co_await ignoringFailure(std::move(storing));
  co_return FetchResult<T>{Cached<T>{*answer.value(), answer.tag(), false}, false};
}

template <typename T>
void tellRefreshed(const CacheFirstSources<T>& sources, Cached<T> value, RefreshOutcome outcome) {
  try {
    sources.onRefreshed(std::move(value), outcome);
  } catch (...) {
  }
}

template <typename T>
async::Task<void> refreshInBackground(CacheFirstSources<T> sources, Cached<T> stored) {
  std::optional<FetchResult<T>> result;
  try {
    std::optional<Cached<T>> had(stored);
    result = co_await fetchAndStore(sources, had);
  } catch (...) {
  }
  if (!result) {
    tellRefreshed(sources, stored.asStale(), RefreshOutcome::failed);
    co_return;
  }
  bool told = false;
  try {
    sources.onRefreshed(result->cached, result->unchanged ? RefreshOutcome::unchanged : RefreshOutcome::updated);
    told = true;
  } catch (...) {
  }
  if (!told) tellRefreshed(sources, stored.asStale(), RefreshOutcome::failed);
}

}  // namespace detail

// The stored value at once (refreshed in the background, as work of `background`), or, with nothing
// stored, the fetched one. Fails only when nothing is stored and the fetch fails or answers not
// modified. With `canRefresh` false the stored value comes back stale and nothing is fetched.
template <typename T>
async::Task<Cached<T>> cacheFirst(async::TaskScope* background, CacheFirstSources<T> sources) {
  std::optional<Cached<T>> stored = co_await detail::orNull<Cached<T>>(sources.read);
  if (!stored) {
    std::optional<Cached<T>> nothing;
    auto fetched = co_await detail::fetchAndStore(sources, nothing);
    co_return fetched.cached;
  }
  if (!sources.canRefresh()) co_return stored->asStale();
  async::spawn(*background, detail::refreshInBackground(sources, *stored));
  co_return *stored;
}

// The service's value (stored on the way), else, after a network failure or while offline, the
// stored one. Other errors, and a network failure with nothing stored, reach the caller.
template <typename T>
async::Task<T> networkFirst(NetworkFirstSources<T> sources) {
  if (sources.offline) {
    std::optional<T> stored = co_await detail::orNull<T>(sources.read);
    if (stored) co_return std::move(*stored);
  }
  std::exception_ptr failure;
  std::optional<T> fresh;
  try {
    fresh = co_await sources.fetch();
  } catch (...) {
    failure = std::current_exception();
  }
  if (fresh) {
    auto storing = sources.store(*fresh);
    co_await detail::ignoringFailure(std::move(storing));
    co_return std::move(*fresh);
  }
  if (!network::isNetworkFailure(failure)) std::rethrow_exception(failure);
  std::optional<T> stored = co_await detail::orNull<T>(sources.read);
  if (stored) co_return std::move(*stored);
  std::rethrow_exception(failure);
}

}  // namespace corvanta::refresh
