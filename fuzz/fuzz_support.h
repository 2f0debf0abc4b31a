#pragma once

// What every fuzz target shares: the input as text, and the rule for exceptions. A reader of
// outside input may answer with an error the caller handles (a runtime_error of its own); a
// logic_error or anything else escaping is a fault, so it is left to reach libFuzzer, which
// reports it as a crash.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace corvanta::fuzz {

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

template <typename F>
void expectHandled(F&& read) {
  try {
    read();
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::runtime_error&) {
  }
}

}  // namespace corvanta::fuzz
