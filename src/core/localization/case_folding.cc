/*
 * Folds text so that search and comparison ignore case, accents, Arabic letter variants, digit
 * script and spacing, and builds search queries and sort keys. Pure ASCII takes a short path;
 * other text is lower-cased by ICU and then mapped one character at a time, mainly through a flat
 * table. Both paths write through FoldedWriter, which settles the spaces. searchQueryOf folds its
 * input itself, while alphabeticalSortKey takes text as it comes and relies on the caller to have
 * folded it. The tables and the ICU case map are built on first use and only read afterwards.
 */
#include "core/localization/case_folding.h"

#include <unicode/ucasemap.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <vector>

#include "core/localization/unicode_text.h"

namespace corvanta::localization {
namespace {

// Lower-case letters with diacritics, Greek letters with tonos or dialytika and symbol forms, and
// three signs: each character of the first text folds to the character at the same place in the
// second.
constexpr std::string_view kFoldFrom =
    "àáâãäåçèéêëìíîïñòóôõöùúûüýÿāăąćĉċčďēĕėęěĝğġģĥ"
    "ĩīĭįıĵķĺļľńņňōŏőŕŗřśŝşšţťũūŭůűųŵŷźżžſơưǎǐǒǔǖǘ"
    "ǚǜǟǡǣǧǩǫǭǯǰǵǹǻǽǿȁȃȅȇȉȋȍȏȑȓȕȗșțȟȧȩȫȭȯȱȳʹ;ά·έήί"
    "όύώΐϊϋΰϐϑϒϓϔϕϖϰϱϲϵѐёѓїќѝўйѷӂӑӓӗӛӝӟӣӥӧӫӭӯӱӳӵӹ";
// foldTable pairs the two texts by position, so a character added to just one of them shifts every
// later pair. Each accented letter must be a single code point, since a decomposed one would count
// as two.
constexpr std::string_view kFoldTo =
    "aaaaaaceeeeiiiinooooouuuuyyaaaccccdeeeeeggggh"
    "iiiiijklllnnnooorrrssssttuuuuuuwyzzzsouaiouuu"
    "uuaaægkooʒjgnaæøaaeeiioorruusthaeooooyʹ;α·εηι"
    "ουωιιυυβθυυυφπκρςεеегікиуиѵжааеәжзииоөэууучы";
// Arabic letter variants folded to the Persian letters that users type in their place.
constexpr std::pair<char16_t, char16_t> kArabicToPersian[] = {
    {0x064A, 0x06CC}, {0x0649, 0x06CC}, {0x0626, 0x06CC}, {0x0643, 0x06A9},
    {0x0629, 0x0647}, {0x06C0, 0x0647}, {0x06D5, 0x0647}, {0x0623, 0x0627},
    {0x0625, 0x0627}, {0x0622, 0x0627}, {0x0671, 0x0627}, {0x0624, 0x0648},
};

// Every folded character lies below U+0700, so one flat table indexed by code point suffices.
constexpr char32_t kFoldTableSize = 0x0700;
using FoldTable = std::array<char16_t, kFoldTableSize>;

std::vector<char32_t> codePoints(std::string_view utf8) {
  std::vector<char32_t> result;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    // U8_NEXT advances i past the whole character. It yields a negative value for malformed bytes,
    // which would make a wild table index, so this is used only on the two literals above.
    U8_NEXT(s, i, length, c);
    result.push_back(static_cast<char32_t>(c));
  }
  return result;
}

const FoldTable& foldTable() {
  static const FoldTable table = [] {
    // Zero means that a character has no folding, so U+0000 cannot be a target.
    FoldTable t{};
    const auto from = codePoints(kFoldFrom);
    const auto to = codePoints(kFoldTo);
    for (size_t i = 0; i < from.size() && i < to.size(); ++i) t[from[i]] = static_cast<char16_t>(to[i]);
    for (auto [arabic, persian] : kArabicToPersian) t[arabic] = persian;
    return t;
  }();
  return table;
}

// Covers combining diacritics, Arabic vowel signs, the superscript alef U+0670, Quranic signs and
// the stretching character U+0640. Decomposed e + U+0301 thus folds to plain e, just as the single
// é does through the table.
bool isRemovedMark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
         (c >= 0x06D6 && c <= 0x06ED) || c == 0x0640;
}

// Full lower-casing without language rules (no Turkish dotless i), on UTF-8 directly.
std::string lowerCase(std::string_view text) {
  static const UCaseMap* const rootCaseMap = [] {
    UErrorCode status = U_ZERO_ERROR;
    return ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
  }();
  // Lower-casing can lengthen UTF-8: U+0130 takes two bytes and becomes i + U+0307, three bytes.
  // The extra half and the 8 bytes let the first attempt succeed for ordinary text.
  std::string out(text.size() + text.size() / 2 + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucasemap_utf8ToLower(rootCaseMap, out.data(), static_cast<int32_t>(out.size()), text.data(),
                             static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU returns the length it needs, so the second attempt has enough room.
      out.resize(static_cast<size_t>(length));
      continue;
    }
    // On any other failure the text goes on with its case unchanged, and the caller still applies
    // the remaining folding.
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<size_t>(length));
    return out;
  }
  return std::string(text);
}

// Appends a character to the folded text, turning every run of white space into one pending
// space that is written only before the next kept character (so both ends come out trimmed).
class FoldedWriter {
 public:
  explicit FoldedWriter(size_t capacity) { out_.reserve(capacity); }

  // Stays false while nothing has been written, which drops leading space; trailing space is
  // dropped because take() never flushes it. " a  b " gives "a b".
  void space() { pendingSpace_ = !out_.empty(); }

  void ascii(char c) {
    flushSpace();
    out_.push_back(c);
  }

  void character(char32_t c) {
    flushSpace();
    appendUtf8(out_, c);
  }

  std::string take() { return std::move(out_); }

 private:
  void flushSpace() {
    if (pendingSpace_) out_.push_back(' ');
    pendingSpace_ = false;
  }

  std::string out_;
  bool pendingSpace_ = false;
};

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Gives the same result as the general path would for ASCII, without the case map or the table.
std::string foldAscii(std::string_view text) {
  FoldedWriter writer(text.size());
  for (char c : text) {
    if (c == ' ' || (c >= '\t' && c <= '\r'))
      writer.space();
    else
      writer.ascii(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return writer.take();
}

}  // namespace

std::string localeAwareLowerCase(std::string_view text) {
  if (isAscii(text)) return foldAscii(text);
  const std::string lower = lowerCase(text);
  const FoldTable& table = foldTable();
  FoldedWriter writer(lower.size());
  const auto* s = reinterpret_cast<const uint8_t*>(lower.data());
  const auto length = static_cast<int32_t>(lower.size());
  for (int32_t i = 0; i < length;) {
    UChar32 raw;
    U8_NEXT(s, i, length, raw);
    // Malformed bytes come back negative and are kept as U+FFFD.
    char32_t c = raw < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(raw);
    if (c < 0x80) {
      if (c == ' ' || (c >= '\t' && c <= '\r'))
        writer.space();
      else
        writer.ascii(static_cast<char>(c));
      continue;
    }
    if (c >= 0x06F0 && c <= 0x06F9) {
      // Both digit ranges run in order from zero, so U+06F5 gives '0' + 5 = '5'.
      writer.ascii(static_cast<char>('0' + (c - 0x06F0)));
    } else if (c >= 0x0660 && c <= 0x0669) {
      writer.ascii(static_cast<char>('0' + (c - 0x0660)));
    } else if (c < kFoldTableSize && table[c] != 0) {
      // The looked-up character is not folded again, so a table target must already be in its
      // final form.
      writer.character(table[c]);
    } else if (c == 0x200C || isWhiteSpace(c)) {
      // Persian compounds may be typed with U+200C or with a space between their parts; both
      // spellings fold alike.
      writer.space();
    } else if (!isRemovedMark(c)) {
      writer.character(c);
    }
  }
  return writer.take();
}

std::string searchQueryOf(std::string_view text) {
  constexpr size_t kMinWordUnits = 3;
  constexpr size_t kMaxQueryUnits = 64;
  constexpr size_t kMaxWords = 6;
  const std::string folded = localeAwareLowerCase(text);
  // Views into `folded`, which must stay unchanged until the query is assembled.
  std::vector<std::string_view> chosen;
  size_t runningUnits = 0;
  std::string_view rest = folded;
  while (!rest.empty()) {
    const size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);

    // Length in UTF-16 units, counted from the UTF-8 bytes: a two-byte é counts 1, a four-byte
    // emoji counts 2.
    size_t units = 0;
    for (unsigned char byte : word) {
      if ((byte & 0xC0) != 0x80) ++units;  // one unit per code point ...
      if (byte >= 0xF0) ++units;           // ... and two for those beyond the BMP
    }
    if (units < kMinWordUnits) continue;
    bool repeated = false;
    for (auto w : chosen) repeated = repeated || w == word;
    if (repeated) continue;
    // The added 1 is the joining space. After 40 units a word of 23 makes 64 and is kept; one of
    // 24 makes 65 and ends the search.
    const size_t withWord = chosen.empty() ? units : runningUnits + 1 + units;
    // Stops instead of trying later, shorter words. A qualifying first word of more than 64 units
    // therefore leaves the query empty.
    if (withWord > kMaxQueryUnits) break;
    chosen.push_back(word);
    runningUnits = withWord;
    if (chosen.size() == kMaxWords) break;
  }
  std::string query;
  for (auto w : chosen) {
    if (!query.empty()) query.push_back(' ');
    query.append(w);
  }
  return query;
}

std::u16string alphabeticalSortKey(std::string_view text) {
  static constexpr std::u16string_view kPersianAlphabet =
      u"ابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی";
  // Code point order would misplace the letters added for Persian: peh (U+067E) would follow nun
  // (U+0646). Ranks follow the position in the alphabet instead, from U+E000 for alef to U+E01F
  // for the last of the 32 letters.
  static const FoldTable ranks = [] {
    FoldTable t{};
    for (size_t i = 0; i < kPersianAlphabet.size(); ++i)
      t[kPersianAlphabet[i]] = static_cast<char16_t>(0xE000 + i);
    return t;
  }();
  std::u16string key;
  // UTF-16 never needs more units than UTF-8 needs bytes, so this avoids regrowth.
  key.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 raw;
    U8_NEXT(s, i, length, raw);
    const char32_t c = raw < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(raw);
    if (c < kFoldTableSize && ranks[c] != 0) {
      key.push_back(ranks[c]);
    } else if (c <= 0xFFFF) {
      key.push_back(static_cast<char16_t>(c));
    } else {
      // Surrogates lie in U+D800 to U+DFFF, so these characters too sort before the Persian
      // letters.
      key.push_back(static_cast<char16_t>(U16_LEAD(c)));
      key.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return key;
}

}  // namespace corvanta::localization
