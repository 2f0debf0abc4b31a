#pragma once

// Titles folded once and kept end to end in one buffer, so that a keystroke finds every title
// holding a text with one pass of a fast substring search instead of one search per title.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::search {

class FoldedTitles {
 public:
  void clear();
  // Adds a title that is already folded.
  void add(std::string_view folded);
  std::size_t size() const { return starts_.size(); }
  std::string_view at(std::size_t index) const;

  // Calls `visit(index)` for each title holding `needle`, in order, while it returns true.
  template <typename Visit>
  void forEachContaining(std::string_view needle, Visit&& visit) const {
    if (needle.find('\0') != std::string_view::npos) return;
    std::size_t from = 0;
    while (from < size()) {
      std::size_t index = needle.empty() ? from : firstContaining(needle, from);
      if (index == npos || !visit(index)) return;
      from = index + 1;
    }
  }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // The first title at or after `from` that holds `needle`, or npos.
  std::size_t firstContaining(std::string_view needle, std::size_t from) const;

  // Each title is followed by a NUL, which no typed text holds, so no hit spans two titles.
  std::string buffer_;
  std::vector<std::size_t> starts_;
};

}  // namespace corvanta::search
