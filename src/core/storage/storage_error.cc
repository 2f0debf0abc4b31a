/*
 * Turns an errno value into a thrown StorageError that names the operation and the path.
 */
#include "core/storage/storage_error.h"

#include <cstring>

namespace corvanta::storage {

void throwStorageError(const std::string& what, const std::string& path, int error) {
  throw StorageError(what + " " + path + ": " + std::strerror(error));
}

}  // namespace corvanta::storage
