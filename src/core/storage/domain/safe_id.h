#pragma once

// Ids from the service or from files on disk (user ids, media ids, picture keys) become file names
// and URL path segments. One that is not a single plain name is refused before any path is built.

#include <string_view>

namespace corvanta::storage {

// False for "", ".", "..", and for ids holding "/", "\", NUL or another control character.
bool isSafePathId(std::string_view id);

}  // namespace corvanta::storage
