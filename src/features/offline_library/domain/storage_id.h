#pragma once

// Ids that end up in file paths or URL paths (user ids, media ids) come from the service or from
// files on disk. One that is not a single plain name is refused before any path is built from it.

#include <string_view>

namespace corvanta::offline_library {

// False for "", ".", "..", and for ids holding "/", "\", NUL or another control character.
bool isSafeStorageId(std::string_view id);
// Throws std::invalid_argument unless isSafeStorageId.
void requireSafeStorageId(std::string_view id);

}  // namespace corvanta::offline_library
