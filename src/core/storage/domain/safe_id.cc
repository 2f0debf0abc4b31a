/*
 * Checks an id byte by byte, changing nothing.
 */
#include "core/storage/domain/safe_id.h"

#include <algorithm>

namespace corvanta::storage {

bool isSafePathId(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  return std::none_of(id.begin(), id.end(), [](char c) {
    // Without the cast, UTF-8 bytes could be negative and count as control characters.
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
  });
}

}  // namespace corvanta::storage
