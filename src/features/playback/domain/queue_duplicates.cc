/*
 * Finds copies of media items in a queue and drops them. Each item is reduced to a key of
 * duration, normalised title and kind, and an index bucketed by seconds limits the costly title
 * comparison to items of about the same length. One path groups a whole list and keeps one member
 * of each group; the other screens new items against an existing list. Both compare an item only
 * with entries indexed before it, so list order decides which item a group forms around.
 */
#include "features/playback/domain/queue_duplicates.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "core/localization/case_folding.h"

namespace corvanta::playback {

using library::MediaItem;
using library::MediaKind;

namespace {

// The bound is inclusive. One changed unit in a seven-unit title gives 1 - 1/7 = 0.857 and passes;
// in a six-unit title it gives 0.833 and fails.
constexpr double kAlike = 0.85;

std::string stripBidiMarks(std::string_view text) {
  // U+200E, U+200F and U+FEFF in UTF-8.
  static constexpr std::array<std::string_view, 3> marks = {"\xE2\x80\x8E", "\xE2\x80\x8F", "\xEF\xBB\xBF"};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool mark = false;
    for (auto m : marks) {
      if (text.substr(i, m.size()) == m) {
        i += m.size();
        mark = true;
        break;
      }
    }
    // Copying single bytes keeps other multi-byte characters whole, because a mark is matched only
    // as its full three-byte sequence.
    if (!mark) out += text[i++];
  }
  return out;
}

std::string stripExtension(std::string text) {
  static const std::set<std::string_view> extensions = {"mp3", "m4a", "m4b", "aac", "flac", "wav",
                                                        "ogg", "oga", "opus", "wma", "mp4", "m4v",
                                                        "mkv", "webm", "mov", "avi", "3gp"};
  const auto dot = text.rfind('.');
  // A dot at the very start or end begins no extension, so ".mp3" stays as it is.
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return text;
  if (extensions.count(std::string_view(text).substr(dot + 1)) > 0) text.resize(dot);
  return text;
}

// Expects a lower-cased token, since the word list and the bitrate pattern are case-sensitive. The
// bitrate suffix is optional, so "320" is noise as well as "320kbps"; a title that is just "1999"
// normalises to nothing and its item is then left out of matching.
bool isNoiseToken(const std::string& token) {
  static const std::set<std::string_view> words = {"official", "officialvideo", "video", "audio", "lyric",
                                                   "lyrics",   "mv",            "hd",    "hq",    "fullhd"};
  static const std::regex bitrate("^[0-9]{2,4}(k|kb|kbps|kbit)?$");
  static const std::regex resolution("^([0-9]{3,4}p|[248]k|uhd|fhd|qhd|sd|x26[45]|h26[45]|hevc|avc|[0-9]{1,2}bit)$",
                                     std::regex::icase);
  if (words.count(token) > 0) return true;
  // Both patterns are ASCII only; a token with other characters matches neither.
  if (std::any_of(token.begin(), token.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return false;
  }
  return std::regex_match(token, bitrate) || std::regex_match(token, resolution);
}

bool isLetterOrNumber(UChar32 c) {
  // U8_NEXT yields a negative value for an ill-formed sequence, which therefore separates words
  // like punctuation does.
  if (c < 0) return false;
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::u16string toUtf16(std::string_view text) {
  const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // getBuffer() does not promise a terminating zero, so the length is passed explicitly.
  return std::u16string(unicode.getBuffer(), static_cast<std::size_t>(unicode.length()));
}

// The views point into the caller's text, which must outlive the set. Repeated words count once:
// "la la land" gives two tokens.
std::set<std::string_view> tokensOf(std::string_view text) {
  std::set<std::string_view> tokens;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto space = text.find(' ', start);
    const auto end = space == std::string_view::npos ? text.size() : space;
    tokens.insert(text.substr(start, end - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return tokens;
}

struct ItemKey {
  std::optional<std::int64_t> seconds;
  std::string title;
  MediaKind kind;

  // match() and add() both test this before they dereference seconds.
  bool comparable() const { return seconds && *seconds > 0 && !title.empty(); }
};

ItemKey keyOf(const MediaItem& item) {
  return {item.durationSeconds(), QueueDuplicates::normalizeTitle(item.title()), item.kind()};
}

// Titles bucketed by whole-second duration so that an item meets only items of about its length.
class DuplicateIndex {
 public:
  // Gives the group of the first entry that is alike enough, not of the most alike one. A
  // 200-second video looks at 200, then 199, then 201, so an equal length is preferred over a
  // neighbouring one.
  std::optional<std::size_t> match(const ItemKey& key) const {
    if (!key.comparable()) return std::nullopt;
    std::vector<std::int64_t> probes = {*key.seconds};
    if (key.kind == MediaKind::video) probes = {*key.seconds, *key.seconds - 1, *key.seconds + 1};
    for (auto seconds : probes) {
      auto bucket = entries_.find(seconds);
      if (bucket == entries_.end()) continue;
      for (const auto& entry : bucket->second) {
        if (entry.kind == key.kind && QueueDuplicates::similarity(entry.title, key.title) >= kAlike) {
          return entry.group;
        }
      }
    }
    return std::nullopt;
  }

  void add(const ItemKey& key, std::size_t group) {
    // An item that cannot be compared leaves no entry here, yet filter() still opens a group for
    // it, so it stays in the queue.
    if (!key.comparable()) return;
    entries_[*key.seconds].push_back({key.title, key.kind, group});
  }

 private:
  struct Entry {
    std::string title;
    MediaKind kind;
    std::size_t group;
  };
  std::map<std::int64_t, std::vector<Entry>> entries_;
};

}  // namespace

// Reads the title character by character, collecting letters and numbers into a token and ending
// it at anything else. "Song (Official Video).mp4" loses its extension, then both noise words, and
// comes out as "song".
std::string QueueDuplicates::normalizeTitle(std::string_view title) {
  // The order matters: a mark after the extension would hide it, and the extension set holds lower
  // case only. The extension must also go before the split into words, which discards the dot.
  const std::string text = stripExtension(localization::localeAwareLowerCase(stripBidiMarks(title)));
  std::string out;
  std::string token;
  // Ends the current token. The space is written only ahead of a second or later word, so the
  // result has none at either end.
  auto flush = [&] {
    if (!token.empty() && !isNoiseToken(token)) {
      if (!out.empty()) out += ' ';
      out += token;
    }
    token.clear();
  };
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (isLetterOrNumber(c)) {
      token.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    } else {
      flush();
    }
  }
  // The last word may have no separator after it, so it needs a flush of its own.
  flush();
  return out;
}

// Keeps two rows of the distance table instead of all of it. At the start of pass i, previous[j]
// is the distance between the first i - 1 units of a and the first j units of b.
std::size_t QueueDuplicates::editDistance(std::u16string_view a, std::u16string_view b) {
  std::vector<std::size_t> previous(b.size() + 1);
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, substitution});
    }
    std::swap(previous, row);
  }
  // The swap has left the finished row in previous. With an empty a no pass runs and the initial
  // row gives b.size().
  return previous[b.size()];
}

double QueueDuplicates::similarity(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return 0;
  if (a == b) return 1;
  const auto tokensA = tokensOf(a);
  const auto tokensB = tokensOf(b);
  const std::size_t smaller = std::min(tokensA.size(), tokensB.size());
  double overlap = 0;
  // One-word titles skip the word overlap; otherwise "hello" would fully match every title
  // containing that word. With two words or more, "love story" against "love story live" scores
  // 2/2 = 1, although the edit likeness is only 1 - 5/15 = 0.67.
  if (smaller >= 2) {
    const std::size_t common = static_cast<std::size_t>(
        std::count_if(tokensA.begin(), tokensA.end(), [&](std::string_view t) { return tokensB.count(t) > 0; }));
    overlap = static_cast<double>(common) / static_cast<double>(smaller);
  }
  const auto unitsA = toUtf16(a);
  const auto unitsB = toUtf16(b);
  // Neither title is empty here, so the divisor is at least 1, and the distance cannot exceed it,
  // which keeps the likeness at 0 or above.
  const double longer = static_cast<double>(std::max(unitsA.size(), unitsB.size()));
  const double likeness = 1.0 - static_cast<double>(editDistance(unitsA, unitsB)) / longer;
  return std::max(overlap, likeness);
}

// Works on the raw title because normalizeTitle() removes the very tags that are scored here.
// Lower-casing with the root locale keeps the score independent of the user's language.
int QueueDuplicates::qualityScore(const MediaItem& item) {
  std::string lower;
  icu::UnicodeString::fromUTF8(item.title()).toLower(icu::Locale::getRoot()).toUTF8String(lower);
  static const std::array<std::pair<std::vector<std::string_view>, int>, 6> tiers = {{
      {{"4k", "2160p", "uhd"}, 6},
      {{"1440p", "2k", "qhd"}, 5},
      {{"1080p", "fhd"}, 4},
      {{"720p", "hd"}, 3},
      {{"480p"}, 2},
      {{"360p"}, 1},
  }};
  // The first hit wins, so the tiers must stay in descending order: "hd" is also a substring of
  // "uhd", "qhd" and "fhd", which have to be tried before it.
  for (const auto& [needles, score] : tiers) {
    for (auto needle : needles) {
      if (lower.find(needle) != std::string::npos) return score;
    }
  }
  return 0;
}

QueueDuplicates::Items QueueDuplicates::filter(Items items, std::string_view keepId) {
  if (items.size() < 2) return items;
  std::vector<std::vector<std::size_t>> groups;
  DuplicateIndex index;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto key = keyOf(items[i]);
    if (const auto group = index.match(key)) {
      groups[*group].push_back(i);
    } else {
      // groups.size() is the number the new group is about to get, so this must precede the
      // push_back. Only the item that opens a group is indexed; later members are compared with
      // it, not with each other.
      index.add(key, groups.size());
      groups.push_back({i});
    }
  }
  if (groups.size() == items.size()) return items;

  Items kept;
  kept.reserve(groups.size());
  for (const auto& group : groups) {
    auto chosen = std::find_if(group.begin(), group.end(), [&](std::size_t i) { return items[i].id() == keepId; });
    std::size_t best = group.front();
    if (chosen != group.end()) {
      best = *chosen;
    } else {
      int bestScore = qualityScore(items[best]);
      for (std::size_t k = 1; k < group.size(); ++k) {
        const int score = qualityScore(items[group[k]]);
        if (score > bestScore) {
          best = group[k];
          bestScore = score;
        }
      }
    }
    // The survivor takes the place of its group's first member: a 360p copy, another song and a
    // 1080p copy become the 1080p copy followed by the other song.
    kept.push_back(items[best]);
  }
  return kept;
}

QueueDuplicates::Items QueueDuplicates::filterAdditions(const Items& existing, Items additions) {
  if (additions.empty()) return additions;
  DuplicateIndex index;
  // The group number is a dummy 0 here, since only whether match() finds anything is used.
  for (const auto& entry : existing) index.add(keyOf(entry), 0);
  std::vector<bool> keep(additions.size(), true);
  bool dropped = false;
  for (std::size_t i = 0; i < additions.size(); ++i) {
    const auto key = keyOf(additions[i]);
    if (index.match(key)) {
      keep[i] = false;
      dropped = true;
    } else {
      index.add(key, 0);
    }
  }
  if (!dropped) return additions;
  Items kept;
  for (std::size_t i = 0; i < additions.size(); ++i) {
    // Items are moved out only after all keys have been compared, so an unchanged list can still
    // be returned whole above.
    if (keep[i]) kept.push_back(std::move(additions[i]));
  }
  return kept;
}

}  // namespace corvanta::playback
