/*
 * Splits a caption into trimmed, non-blank rows and tries to read them as lyrics, then as
 * chapters, and falls back to plain text. Each reading covers the whole caption, and one test of
 * the collected times decides whether it holds, so a single stamped row does not make a caption
 * timed. The line readers work on UTF-8 text through small scanners that pass a byte offset along.
 * The finished timeline owns copies of its texts and finds the line for a playback position.
 */
#include "features/playback/domain/caption_timeline.h"

#include <unicode/utf8.h>

#include <array>

#include "features/library/domain/media_item.h"

namespace corvanta::playback {

namespace {

using std::chrono::microseconds;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The white space of regular expressions: ASCII space and controls, no-break and other Unicode
// spaces, the line and paragraph separators and U+FEFF.
bool isPatternSpace(UChar32 c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool isLineTerminator(UChar32 c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }

// Decodes one code point and sets `next` to the offset after it. `at` must lie before the end of
// the text. Ill-formed bytes give a negative value, which matches neither white space nor a line
// terminator, and still move the offset on, so the loops that call this always finish.
UChar32 codePointAt(std::string_view text, std::size_t at, std::size_t& next) {
  auto i = static_cast<int32_t>(at);
  UChar32 c;
  U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
  next = static_cast<std::size_t>(i);
  return c;
}

// Where the run of white space starting at `at` ends.
std::size_t skipSpace(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    std::size_t next;
    if (!isPatternSpace(codePointAt(text, at, next))) break;
    at = next;
  }
  return at;
}

// The rest of a line may hold no line terminator (a lone carriage return, U+2028, U+2029).
bool isSingleLine(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next;
    if (isLineTerminator(codePointAt(text, at, next))) return false;
    at = next;
  }
  return true;
}

// Reads a run of `min` to `max` ASCII digits at `at` that is not followed by another digit.
std::optional<int> readNumber(std::string_view text, std::size_t& at, std::size_t min, std::size_t max) {
  std::size_t end = at;
  while (end < text.size() && isDigit(text[end])) ++end;
  const std::size_t count = end - at;
  // The whole run is measured before the limit is applied, so "123" with a maximum of 2 is refused
  // rather than read as 12. The small maximum also keeps the value below from overflowing.
  if (count < min || count > max) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < end; ++i) value = value * 10 + (text[i] - '0');
  at = end;
  return value;
}

// After a chapter time: optional white space, an optional separator, at least one white-space
// character and a text of at least one character.
std::optional<std::string> chapterText(std::string_view rest) {
  // The en dash and em dash are three UTF-8 bytes each, which is why the code below steps by the
  // separator's size and not by one.
  static constexpr std::array<std::string_view, 7> separators = {"-", "\xE2\x80\x93", "\xE2\x80\x94", ".", ")", "|", ":"};
  if (!isSingleLine(rest)) return std::nullopt;
  const std::size_t afterSpace = skipSpace(rest, 0);
  for (auto separator : separators) {
    if (rest.substr(afterSpace, separator.size()) != separator) continue;
    const std::size_t start = afterSpace + separator.size();
    const std::size_t text = skipSpace(rest, start);
    // For " - Part two" the separator ends at 2 and the text starts at 3, giving "Part two". In "
    // -5 degrees" no space follows the dash, so the loop finds nothing and the dash stays part of
    // the text returned below.
    if (text > start && text < rest.size()) return std::string(rest.substr(text));
  }
  // Without a separator, white space must part the time from the text: " Intro" is accepted,
  // "Intro" directly after the time is not.
  if (afterSpace > 0 && afterSpace < rest.size()) return std::string(rest.substr(afterSpace));
  return std::nullopt;
}

bool isTimed(const std::vector<CaptionLine>& lines, microseconds duration) {
  std::size_t timed = 0;
  std::optional<microseconds> previous;
  for (const auto& line : lines) {
    if (!line.time) continue;
    // An equal time fails as well as an earlier one. Lines without a time are skipped and do not
    // break the order.
    if (previous && *line.time <= *previous) return false;
    previous = line.time;
    ++timed;
  }
  // Doubling avoids rounding: of 5 lines, 2 timed ones fail (4 < 5) and 3 pass (6 >= 5). Requiring
  // two also guarantees that `previous` is set when it is read below.
  if (timed < 2 || timed * 2 < lines.size()) return false;
  // The times rise, so comparing the last one with the duration covers the others too.
  return duration == microseconds::zero() || *previous < duration;
}

}  // namespace

// Reads the stamp from left to right, with `at` as the cursor. A mismatch at any step returns the
// whole line untimed, stamp included. "[01:02.50] words" gives "words" at 62.5 s; a stamp with
// nothing after it gives an empty text that still has its time.
CaptionLine CaptionTimeline::lrcLine(std::string_view line) {
  const CaptionLine plain{std::string(line)};
  std::size_t at = 0;
  if (line.empty() || line[at++] != '[') return plain;
  const auto minutes = readNumber(line, at, 1, 2);
  if (!minutes || at >= line.size() || line[at++] != ':') return plain;
  const auto seconds = readNumber(line, at, 2, 2);
  // A character must remain here, because the next step reads line[at] unchecked.
  if (!seconds || at >= line.size()) return plain;
  int milliseconds = 0;
  if (line[at] == '.' || line[at] == ':') {
    const std::size_t start = ++at;
    if (!readNumber(line, at, 1, 3)) return plain;
    std::string fraction(line.substr(start, at - start));
    // Padding on the right makes the digits a decimal fraction: "5" becomes "500" and "05" becomes
    // "050", so 500 ms and 50 ms.
    fraction.resize(3, '0');
    milliseconds = std::stoi(fraction);
  }
  if (at >= line.size() || line[at++] != ']') return plain;
  const std::size_t text = skipSpace(line, at);
  if (!isSingleLine(line.substr(text))) return plain;
  const auto time = std::chrono::minutes(*minutes) + std::chrono::seconds(*seconds) +
                    std::chrono::milliseconds(milliseconds);
  return CaptionLine{std::string(line.substr(text)), time};
}

// "1:02:03 - Part two" matches with hours and gives 3723 s. "04:30) Intro" fails that pass, as ")"
// stands where the second colon should be, and the second pass reads 4 minutes and 30 seconds, so
// 270 s.
CaptionLine CaptionTimeline::chapterLine(std::string_view line) {
  // With hours first ("1:02:03 …"), then without ("04:30) …"), as the longer form is tried first.
  for (bool withHours : {true, false}) {
    // Each pass starts again from the front, since a failed one may already have moved the cursor.
    std::size_t at = 0;
    int hours = 0;
    if (withHours) {
      const auto h = readNumber(line, at, 1, 2);
      if (!h || at >= line.size() || line[at++] != ':') continue;
      hours = *h;
    }
    const auto minutes = readNumber(line, at, 1, 2);
    if (!minutes || at >= line.size() || line[at++] != ':') continue;
    // Exactly two digits; a third one cannot start the text, which needs white space before it.
    if (at + 2 > line.size() || !isDigit(line[at]) || !isDigit(line[at + 1])) continue;
    const int seconds = (line[at] - '0') * 10 + (line[at + 1] - '0');
    at += 2;
    auto text = chapterText(line.substr(at));
    if (!text) continue;
    const auto time = std::chrono::hours(hours) + std::chrono::minutes(*minutes) + std::chrono::seconds(seconds);
    return CaptionLine{std::move(*text), time};
  }
  return CaptionLine{std::string(line)};
}

// The rows are views into `caption`, which must stay valid during the call; the lines copy their
// text, so the result does not depend on it afterwards. An empty caption gives a plain text
// timeline without lines.
CaptionTimeline CaptionTimeline::parse(std::string_view caption, microseconds duration) {
  std::vector<std::string_view> rows;
  std::size_t start = 0;
  while (true) {
    const auto newline = caption.find('\n', start);
    auto row = caption.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    if (newline != std::string_view::npos && !row.empty() && row.back() == '\r') row.remove_suffix(1);
    row = library::trimWhiteSpace(row);
    // Blank rows are dropped here, so they neither count towards the timed share nor take up an
    // index in lines().
    if (!row.empty()) rows.push_back(row);
    // The row after the last newline has been handled by now, so a caption need not end with one.
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }

  std::vector<CaptionLine> lines;
  lines.reserve(rows.size());
  for (auto row : rows) lines.push_back(lrcLine(row));
  if (isTimed(lines, duration)) return CaptionTimeline(CaptionKind::lyrics, std::move(lines));

  lines.clear();
  for (auto row : rows) lines.push_back(chapterLine(row));
  if (isTimed(lines, duration)) return CaptionTimeline(CaptionKind::chapters, std::move(lines));

  // Rebuilt from the rows because the readers above strip the stamps they recognise; plain text
  // shows them as written.
  lines.clear();
  for (auto row : rows) lines.push_back(CaptionLine{std::string(row)});
  return CaptionTimeline(CaptionKind::text, std::move(lines));
}

std::optional<std::size_t> CaptionTimeline::currentIndex(microseconds position) const {
  if (kind_ == CaptionKind::text) return std::nullopt;
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    // The scan goes on after a match so that the latest one wins. With times 10 s, none and 20 s,
    // position 15 s gives index 0; the untimed line is never current.
    if (lines_[i].time && *lines_[i].time <= position) found = i;
  }
  return found;
}

}  // namespace corvanta::playback
