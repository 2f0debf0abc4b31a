#include "features/offline_library/domain/storage_id.h"

#include <stdexcept>
#include <string>

namespace corvanta::offline_library {

bool isSafeStorageId(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  for (char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

void requireSafeStorageId(std::string_view id) {
  if (!isSafeStorageId(id)) throw std::invalid_argument("not a usable id");
}

}  // namespace corvanta::offline_library
