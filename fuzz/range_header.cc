// The stream proxy's header parsers: a player's "range" against an item size, and the service's
// "content-range", its unsatisfied form and "retry-after". The first 8 bytes (when present) give
// the item size; the rest is the header text.

#include <cstdlib>
#include <cstring>

#include "features/offline_media/domain/offline_media_types.h"
#include "fuzz/fuzz_support.h"

namespace om = corvanta::offline_media;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<std::int64_t> itemSize;
  if (size >= 8) {
    std::int64_t n;
    std::memcpy(&n, data, 8);
    itemSize = n;
  }
  const std::string_view header = corvanta::fuzz::asText(data, size);
  const std::string_view rest = size >= 8 ? header.substr(8) : header;

  for (auto sizeArg : {itemSize, std::optional<std::int64_t>{}, std::optional<std::int64_t>{1000}}) {
    auto range = om::parseRangeHeader(rest, sizeArg);
    // An answer with 206 names bytes inside the item, first to last.
    if (range && range->partial) {
      if (!sizeArg || range->first < 0 || range->first >= *sizeArg) std::abort();
      if (range->last && (*range->last < range->first || *range->last >= *sizeArg)) std::abort();
    }
  }
  // An end before the start is the cache's to refuse; the numbers themselves are never negative.
  if (auto content = om::parseContentRange(rest)) {
    if (content->start < 0 || content->end < 0 || (content->total && *content->total < 0)) std::abort();
  }
  om::parseUnsatisfiedRangeTotal(rest);
  om::parseTrimmedInteger(rest);
  auto wait = om::parseRetryAfter(rest);
  if (wait.count() < 1 || wait.count() > 900) std::abort();
  return 0;
}
