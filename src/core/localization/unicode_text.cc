/*
 * Works on UTF-8 text by code point and by grapheme cluster, returning views into the caller's
 * bytes rather than copies. Trimming walks inwards from both ends with the ICU macros. The three
 * grapheme functions share one walker over ICU's character break iterator and differ only in when
 * their callback stops it.
 */
#include "core/localization/unicode_text.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace corvanta::localization {

bool isWhiteSpace(char32_t c) {
  // The control characters U+000E to U+001F are not white space.
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trimWhiteSpace(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !isWhiteSpace(static_cast<char32_t>(c))) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    // Stepping back is bounded by begin, so a text of white space alone, already consumed by the
    // first loop, ends as an empty view.
    U8_PREV(s, begin, previous, c);
    if (c < 0 || !isWhiteSpace(static_cast<char32_t>(c))) break;
    end = previous;
  }
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

void appendUtf8(std::string& out, char32_t c) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
  if (error) {
    // A surrogate or a value above U+10FFFF has no UTF-8 form; U+FFFD is written in its place.
    out += "\xEF\xBF\xBD";
    return;
  }
  out.append(buffer, static_cast<size_t>(length));
}

namespace {

struct BreakIteratorClose {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
struct TextClose {
  void operator()(UText* text) const { utext_close(text); }
};

// Calls `boundary` with each grapheme boundary after the start (byte offsets) until it returns false.
template <typename F>
void forEachGraphemeBoundary(std::string_view text, F boundary) {
  // The callback is not called for an empty text, so the callers' starting values stand: a count
  // of 0 and a size of 0.
  if (text.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, TextClose> utext(
      utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
  std::unique_ptr<UBreakIterator, BreakIteratorClose> it(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
  // ICU functions do nothing when handed a failed status, so one check covers both opens.
  if (U_FAILURE(status)) {
    boundary(text.size());  // no ICU data: the whole text as one
    return;
  }
  ubrk_setUText(it.get(), utext.get(), &status);
  if (U_FAILURE(status)) {
    boundary(text.size());
    return;
  }
  // Positions in a UTF-8 UText are byte offsets, which lets callers pass them straight to substr.
  // Starting with the boundary following 0 skips the one at 0 itself.
  for (int32_t end = ubrk_following(it.get(), 0); end != UBRK_DONE; end = ubrk_next(it.get())) {
    if (!boundary(static_cast<std::size_t>(end))) return;
  }
}

}  // namespace

std::string_view firstGrapheme(std::string_view text) {
  std::size_t first = text.size();
  forEachGraphemeBoundary(text, [&](std::size_t end) {
    first = end;
    return false;
  });
  return text.substr(0, first);
}

std::size_t graphemeCount(std::string_view text) {
  std::size_t count = 0;
  forEachGraphemeBoundary(text, [&](std::size_t) {
    ++count;
    return true;
  });
  return count;
}

std::string_view firstGraphemes(std::string_view text, std::size_t count) {
  // Without this exit the callback would stop at the first boundary and keep one character.
  if (count == 0) return text.substr(0, 0);
  std::size_t end = text.size();
  std::size_t seen = 0;
  forEachGraphemeBoundary(text, [&](std::size_t boundary) {
    // With a count of 2, the first boundary gives 1 < 2 and goes on, and the second sets the cut.
    // If the text runs out earlier, end keeps the full size.
    if (++seen < count) return true;
    end = boundary;
    return false;
  });
  return text.substr(0, end);
}

}  // namespace corvanta::localization
