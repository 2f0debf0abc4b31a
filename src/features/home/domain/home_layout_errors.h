#pragma once

#include <exception>
#include <string>

namespace corvanta::home {

// An edit named a shelf key the layout no longer holds.
class UnknownShelfException : public std::exception {
 public:
  const char* what() const noexcept override { return "The shelf is no longer in the layout"; }
};

// Switching a shelf on was refused: `limit` shelves are on already.
class EnabledShelfLimitException : public std::exception {
 public:
  explicit EnabledShelfLimitException(int limit)
      : limit(limit), message_("At most " + std::to_string(limit) + " shelves can be on") {}
  const char* what() const noexcept override { return message_.c_str(); }

  int limit;

 private:
  std::string message_;
};

}  // namespace corvanta::home
