#pragma once

// Percent-encoding for text placed into URLs: ids in paths, values in queries and fragments.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanta::network {

// Every byte outside the unreserved set (ALPHA, DIGIT, "-", ".", "_", "~") becomes "%XX".
std::string percentEncode(std::string_view text);

// One path segment: percentEncode, and "." or ".." fully encoded so that they are not read as dot
// segments that climb the path.
std::string encodePathSegment(std::string_view text);

// Name-value pairs of a query, in their order.
using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// "a=1&b=2", each name and value percent-encoded; empty for no pairs.
std::string encodeQuery(const QueryPairs& query);

// `url` with the query appended after "?" (nothing for no pairs).
std::string withQuery(std::string url, const QueryPairs& query);

}  // namespace corvanta::network
