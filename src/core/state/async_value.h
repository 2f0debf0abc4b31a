#pragma once

// The state of an asynchronous value: loading, data or error. A reload keeps the previous value
// (loading with a value) and so does a failed reload (error with a value), so screens can keep
// showing what they had.

#include <concepts>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace corvanta::state {

template <typename T>
class AsyncValue {
 public:
  enum class Kind { loading, data, error };

  // Loading, with nothing to show yet.
  AsyncValue() = default;
  static AsyncValue loading() { return AsyncValue(); }
  static AsyncValue data(T value) {
    AsyncValue result;
    result.kind_ = Kind::data;
    result.value_.emplace(std::move(value));
    return result;
  }
  static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt) {
    AsyncValue result;
    result.kind_ = Kind::error;
    result.error_ = std::move(error);
    result.value_ = std::move(previous);
    return result;
  }

  // The same value, now loading again (keeps the value, drops the error).
  AsyncValue reloading() const {
    AsyncValue result;
    result.value_ = value_;
    return result;
  }
  // The same value, now failed (keeps the value).
  AsyncValue withError(std::exception_ptr error) const { return AsyncValue::error(std::move(error), value_); }

  Kind kind() const { return kind_; }
  bool isLoading() const { return kind_ == Kind::loading; }
  bool hasError() const { return kind_ == Kind::error; }
  bool hasValue() const { return value_.has_value(); }
  // Loading or failed while a previous value is kept.
  bool isRefreshing() const { return kind_ == Kind::loading && value_.has_value(); }

  // The value (current or kept), or null.
  const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }
  // The value; rethrows the error when failed; throws std::logic_error while loading without one.
  const T& requireValue() const {
    if (kind_ == Kind::error) std::rethrow_exception(error_);
    if (!value_) throw std::logic_error("AsyncValue has no value yet");
    return *value_;
  }
  std::exception_ptr errorOrNull() const { return error_; }

  friend bool operator==(const AsyncValue& a, const AsyncValue& b)
    requires std::equality_comparable<T>
  {
    return a.kind_ == b.kind_ && a.value_ == b.value_ && a.error_ == b.error_;
  }

 private:
  Kind kind_ = Kind::loading;
  std::optional<T> value_;
  std::exception_ptr error_;
};

}  // namespace corvanta::state
