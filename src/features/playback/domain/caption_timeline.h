#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::playback {

enum class CaptionKind { text, lyrics, chapters };

struct CaptionLine {
  std::string text;
  // From the start of the item; absent on plain lines and on timed captions' lines without a stamp.
  std::optional<std::chrono::microseconds> time{};
};

// A media caption read as timed lyrics ("[01:02.50] words"), timed chapters ("1:02:03 - Part two")
// or plain text, with the line that belongs to a playback position.
class CaptionTimeline {
 public:
  CaptionTimeline(CaptionKind kind, std::vector<CaptionLine> lines) : kind_(kind), lines_(std::move(lines)) {}

  // `duration` is zero when the item has none. The caption counts as timed only when at least two
  // and at least half of its non-blank lines carry strictly increasing times, all before the end.
  static CaptionTimeline parse(std::string_view caption, std::chrono::microseconds duration);

  CaptionKind kind() const { return kind_; }
  const std::vector<CaptionLine>& lines() const { return lines_; }

  // The last line timed at or before the position; none for plain text and before the first time.
  std::optional<std::size_t> currentIndex(std::chrono::microseconds position) const;

  // One line read as LRC or as a chapter; a line that is not of that form comes back without a time.
  static CaptionLine lrcLine(std::string_view line);
  static CaptionLine chapterLine(std::string_view line);

 private:
  CaptionKind kind_;
  std::vector<CaptionLine> lines_;
};

}  // namespace corvanta::playback
