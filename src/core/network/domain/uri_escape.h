#pragma once

// Percent-encoding for text placed into URLs: ids in paths, values in queries and fragments.

#include <string>
#include <string_view>

namespace corvanta::network {

// Every byte outside the unreserved set (ALPHA, DIGIT, "-", ".", "_", "~") becomes "%XX".
std::string percentEncode(std::string_view text);

// One path segment: percentEncode, and "." or ".." fully encoded so that they are not read as dot
// segments that climb the path.
std::string encodePathSegment(std::string_view text);

}  // namespace corvanta::network
