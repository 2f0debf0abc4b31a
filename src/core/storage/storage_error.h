#pragma once

#include <stdexcept>
#include <string>

namespace corvanta::storage {

// A local file could not be read, written, renamed or created.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws a StorageError that reads "<what> <path>: <strerror(error)>".
[[noreturn]] void throwStorageError(const std::string& what, const std::string& path, int error);

}  // namespace corvanta::storage
