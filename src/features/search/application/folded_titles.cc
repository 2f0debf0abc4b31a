/*
 * Keeps folded titles in one buffer with a start offset for each, so a hit found anywhere in the
 * buffer is turned back into a title's index by binary search over the offsets.
 */
#include "features/search/application/folded_titles.h"

#include <algorithm>

namespace corvanta::search {

void FoldedTitles::clear() {
  buffer_.clear();
  starts_.clear();
}

void FoldedTitles::add(std::string_view folded) {
  starts_.push_back(buffer_.size());
  buffer_.append(folded);
  buffer_.push_back('\0');
}

std::string_view FoldedTitles::at(std::size_t index) const {
  const std::size_t start = starts_.at(index);
  // The closing NUL is cut off: "ab" and "c" give starts 0 and 3, so title 0 has length 3 - 0 - 1
  // = 2.
  const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : buffer_.size();
  return std::string_view(buffer_).substr(start, end - start - 1);
}

std::size_t FoldedTitles::firstContaining(std::string_view needle, std::size_t from) const {
  // `from` must be below size(), as starts_ is read unchecked here.
  const std::size_t offset = std::string_view(buffer_).find(needle, starts_[from]);
  if (offset == std::string_view::npos) return npos;
  // The title whose start is the last one at or before the hit.
  auto it = std::upper_bound(starts_.begin() + static_cast<std::ptrdiff_t>(from), starts_.end(), offset);
  return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

}  // namespace corvanta::search
