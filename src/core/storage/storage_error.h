#pragma once

#include <stdexcept>
#include <string>

namespace corvanta::storage {

// A local file could not be read, written, renamed or created.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace corvanta::storage
