/*
 * Delegates the id check to the storage module's path rule and turns a refusal into an exception
 * without quoting the id.
 */
#include "features/offline_library/domain/storage_id.h"

#include <stdexcept>
#include <string>

#include "core/storage/domain/safe_id.h"

namespace corvanta::offline_library {

bool isSafeStorageId(std::string_view id) { return storage::isSafePathId(id); }

void requireSafeStorageId(std::string_view id) {
  if (!isSafeStorageId(id)) throw std::invalid_argument("not a usable id");
}

}  // namespace corvanta::offline_library
