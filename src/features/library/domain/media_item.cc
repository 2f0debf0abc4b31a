/*
 * Decides which title to show for a media record and converts the record to and from its stored
 * JSON form. displayTitle first asks hasUnclearTitle, which judges the stored title by its origin
 * and then by its shape; only an unclear title sends it on to the caption, file name, artist and
 * chat title. Both rest on trimWhiteSpace, which works on UTF-8 bytes and returns a view into the
 * caller's text. fromJson and writeJson must agree on every key, since one reads what the other
 * wrote.
 */
#include "features/library/domain/media_item.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/json/json_reader.h"
#include "core/json/json_writer.h"

namespace corvanta::library {

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isHexDigit(char c) { return isAsciiDigit(c) || isHexLetter(c); }

// Length of the white-space character that ends at `end` (exclusive), or 0.
std::size_t trailingSpaceLength(std::string_view s, std::size_t end);
// Length of the white-space character starting at `pos`, or 0.
std::size_t leadingSpaceLength(std::string_view s, std::size_t pos) {
  // Read as unsigned, because where char is signed a byte such as 0xE2 is negative and would never
  // equal the constants below. `pos` must lie inside the text.
  unsigned char c = static_cast<unsigned char>(s[pos]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  auto rest = s.substr(pos);
  // Each literal holds the bytes of one whole character, and its size is returned so that callers
  // step over the character without splitting it.
  for (std::string_view space : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                 "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF"}) {
    if (rest.starts_with(space)) return space.size();
  }
  // U+2000 .. U+200A
  if (rest.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(rest[1]) == 0x80 &&
      static_cast<unsigned char>(rest[2]) >= 0x80 && static_cast<unsigned char>(rest[2]) <= 0x8A) {
    return 3;
  }
  return 0;
}

std::size_t trailingSpaceLength(std::string_view s, std::size_t end) {
  // Tries each start 1 to 3 bytes before `end` and accepts it only if the space found there fills
  // the distance exactly; 3 is the longest length leadingSpaceLength returns. The test n <= end
  // keeps end - n from wrapping around.
  for (std::size_t n = 1; n <= 3 && n <= end; ++n) {
    if (leadingSpaceLength(s, end - n) == n) return n;
  }
  return 0;
}

std::optional<time::DateTime> storedTime(const json::JsonObject& o, std::string_view key) {
  auto text = o.optional(key);
  if (!text) return std::nullopt;
  return time::parseIso8601(text->asStringView());
}

void writeTime(json::JsonWriter& w, std::string_view key, const std::optional<time::DateTime>& t) {
  w.key(key);
  t ? w.string(time::toIso8601String(*t)) : w.null();
}

}  // namespace

std::string_view trimWhiteSpace(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end) {
    std::size_t n = leadingSpaceLength(text, begin);
    if (n == 0) break;
    begin += n;
  }
  // For a text of only white space the loop above has already moved begin to end, so this one does
  // not run and the result is empty.
  while (end > begin) {
    std::size_t n = trailingSpaceLength(text.substr(0, end), end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::string_view mediaKindName(MediaKind kind) { return kind == MediaKind::video ? "video" : "audio"; }

std::string_view audioContentKindName(AudioContentKind kind) {
  switch (kind) {
    case AudioContentKind::music: return "music";
    case AudioContentKind::speech: return "speech";
    case AudioContentKind::unknown: break;
  }
  return "unknown";
}

std::string_view mediaNameOriginName(MediaNameOrigin origin) {
  switch (origin) {
    case MediaNameOrigin::telegram: return "telegram";
    case MediaNameOrigin::fileName: return "fileName";
    case MediaNameOrigin::fileTags: return "fileTags";
    case MediaNameOrigin::user: return "user";
    case MediaNameOrigin::unknown: break;
  }
  return "unknown";
}

// An empty optional compares unequal to any text, so an absent value needs no test of its own.
MediaKind parseMediaKind(std::optional<std::string_view> text) {
  return text == "video" ? MediaKind::video : MediaKind::audio;
}

AudioContentKind parseAudioContentKind(std::optional<std::string_view> text) {
  if (text == "music") return AudioContentKind::music;
  if (text == "speech") return AudioContentKind::speech;
  return AudioContentKind::unknown;
}

MediaNameOrigin parseMediaNameOrigin(std::optional<std::string_view> text) {
  if (text == "telegram") return MediaNameOrigin::telegram;
  if (text == "fileName") return MediaNameOrigin::fileName;
  if (text == "fileTags") return MediaNameOrigin::fileTags;
  if (text == "user") return MediaNameOrigin::user;
  return MediaNameOrigin::unknown;
}

MediaItem MediaItem::copyWith(const Changes& changes) const {
  Fields f = f_;
  if (changes.isFavorite) f.isFavorite = *changes.isFavorite;
  return MediaItem(std::move(f));
}

// Walks back over the final run of ASCII letters and digits and cuts it, with the point, if a
// point stands right before it. Only one extension goes: "a.tar.gz" gives "a.tar". "song." stays
// whole because its run is empty, and ".mp3" gives an empty text.
std::string MediaItem::fileStem(std::string_view text) {
  std::string_view t = trimWhiteSpace(text);
  std::size_t n = t.size();
  std::size_t i = n;
  while (i > 0 && (isAsciiLetter(t[i - 1]) || isAsciiDigit(t[i - 1]))) --i;
  if (i < n && i > 0 && t[i - 1] == '.') return std::string(t.substr(0, i - 1));
  return std::string(t);
}

bool MediaItem::isOpaqueHash(std::string_view trimmed) {
  // One final extension goes; the stem of an already trimmed text needs no further trimming.
  std::string stem = fileStem(trimmed);
  std::string_view s = stem;
  std::size_t n = s.size();
  // First shape: nothing but hexadecimal digits in one of these three lengths, in either case.
  if ((n == 32 || n == 40 || n == 64) && std::all_of(s.begin(), s.end(), isHexDigit)) return true;
  // Second shape: 24 or more characters, all letters, digits or one of + / = _ -. Any other byte,
  // a space included, rules it out in the loop.
  if (n < 24) return false;
  bool upper = false, lower = false, digit = false;
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') upper = true;
    else if (c >= 'a' && c <= 'z') lower = true;
    else if (isAsciiDigit(c)) digit = true;
    else if (c != '+' && c != '/' && c != '=' && c != '_' && c != '-') return false;
  }
  // All three classes must occur, which spares long names: "Symphony_Orchestra_Finale" has 25
  // allowed characters but no digit, so it is not a hash.
  return upper && lower && digit;
}

// Accepts 6 to 19 digits, or 12 to 31 hexadecimal digits that mix letters and digits. "123456" and
// "a1b2c3d4e5f6" pass; "2024" is too short, "deadbeefcafe" has no digit, and a run of 20 digits
// has no letter.
bool MediaItem::isShortFileIdentifier(std::string_view stem) {
  std::size_t n = stem.size();
  if (n >= 6 && n <= 19 && std::all_of(stem.begin(), stem.end(), isAsciiDigit)) return true;
  if (n >= 12 && n <= 31 && std::all_of(stem.begin(), stem.end(), isHexDigit)) {
    return std::any_of(stem.begin(), stem.end(), isHexLetter) && std::any_of(stem.begin(), stem.end(), isAsciiDigit);
  }
  return false;
}

bool MediaItem::hasUnclearTitle() const {
  std::string_view t = trimWhiteSpace(f_.title);
  if (t.empty()) return true;
  // An edited record, or one named by the user, the file tags or Telegram, keeps any title that is
  // not blank, even one shaped like a hash. The shape tests below thus reach only the origins
  // fileName and unknown.
  if (f_.detailsEdited) return false;
  if (f_.nameOrigin == MediaNameOrigin::user || f_.nameOrigin == MediaNameOrigin::fileTags ||
      f_.nameOrigin == MediaNameOrigin::telegram) {
    return false;
  }
  if (isOpaqueHash(t)) return true;
  // fileStem returns its own string, so the result does not depend on the temporary that value_or
  // creates.
  std::string fileStemText = fileStem(f_.fileName.value_or(""));
  std::string titleStem = fileStem(t);
  // A short identifier counts only when the title merely repeats the file name: "123456" is
  // unclear beside "123456.mp3" but stands beside "song.mp3".
  if (fileStemText == titleStem) return isShortFileIdentifier(fileStemText);
  return false;
}

std::string MediaItem::displayTitle(std::string_view fallback) const {
  if (!hasUnclearTitle()) return std::string(trimWhiteSpace(f_.title));
  std::string stem = fileStem(f_.fileName.value_or(""));
  bool nameFromFile = f_.nameOrigin == MediaNameOrigin::fileName || f_.nameOrigin == MediaNameOrigin::unknown;
  // Views into f_ and stem, which both outlive the list. The order of insertion is the order of
  // preference.
  std::vector<std::string_view> candidates;
  if (f_.caption) candidates.push_back(*f_.caption);
  // A title taken from the file name was already refused, so a stem shaped like an identifier is
  // not offered again. Other origins get here only with a blank title, and for them even such a
  // stem is a candidate.
  if (!nameFromFile || !isShortFileIdentifier(stem)) candidates.push_back(stem);
  candidates.push_back(f_.artist);
  if (f_.sourceTitle) candidates.push_back(*f_.sourceTitle);
  for (std::string_view candidate : candidates) {
    std::string_view t = trimWhiteSpace(candidate);
    // Candidates face the same hash test as the title, so a caption that is itself a hash is
    // passed over.
    if (!t.empty() && !isOpaqueHash(t)) return std::string(t);
  }
  return std::string(fallback);
}

std::optional<std::int64_t> mediaBitrateKbps(const MediaItem& item) {
  const auto& size = item.sizeBytes();
  const auto& duration = item.durationSeconds();
  if (!size || !duration || *size <= 0 || *duration <= 0) return std::nullopt;
  // Converted to double before multiplying, so a huge size cannot overflow. 9,600,000 bytes over
  // 240 seconds give 320.
  double kbps = static_cast<double>(*size) * 8.0 / static_cast<double>(*duration) / 1000.0;
  return static_cast<std::int64_t>(std::round(kbps));  // std::round: halves away from zero
}

// The id, chatId and title are read as required; the rest may be missing. detailsEdited and
// playCount are among the fields that the form lacks, so a record read back has false and 0 there.
MediaItem MediaItem::fromJson(const json::JsonObject& o) {
  Fields f;
  f.id = o.requiredString("id");
  f.chatId = o.requiredTruncatedInt("chatId");
  f.title = o.requiredString("title");
  f.artist = o.stringOr("artist", "");
  // A value that is not a string is treated like a missing one and becomes audio rather than an
  // error; audioContentKind and nameOrigin below become unknown in the same way.
  auto kind = o.find("kind");
  f.kind = parseMediaKind(kind && kind->isString() ? std::optional(kind->asStringView()) : std::nullopt);
  f.messageId = o.optionalTruncatedInt("messageId");
  f.sourceTitle = o.optionalString("sourceTitle");
  f.sourceKind = o.optionalString("sourceKind");
  f.fileName = o.optionalString("fileName");
  f.mimeType = o.optionalString("mimeType");
  f.sizeBytes = o.optionalTruncatedInt("sizeBytes");
  f.durationSeconds = o.optionalTruncatedInt("durationSeconds");
  f.publishedAt = storedTime(o, "publishedAt");
  f.editedAt = storedTime(o, "editedAt");
  f.caption = o.optionalString("caption");
  f.album = o.optionalString("album");
  f.year = o.optionalInt("year");
  f.isFavorite = o.boolOr("isFavorite", false);
  // The key differs from the field's name; writeJson uses the same one.
  f.isProtected = o.boolOr("protected", false);
  auto contentKind = o.find("audioContentKind");
  f.audioContentKind = parseAudioContentKind(contentKind && contentKind->isString()
                                                 ? std::optional(contentKind->asStringView())
                                                 : std::nullopt);
  auto origin = o.find("nameOrigin");
  f.nameOrigin =
      parseMediaNameOrigin(origin && origin->isString() ? std::optional(origin->asStringView()) : std::nullopt);
  f.artworkOrigin = o.optionalString("artworkOrigin");
  f.artworkWidth = o.optionalTruncatedInt("artworkWidth");
  f.artworkHeight = o.optionalTruncatedInt("artworkHeight");
  return MediaItem(std::move(f));
}

// The order of these calls is the key order of the form. Enumerations go out under the names that
// the parse functions map back to the same values, so they survive a round trip.
void MediaItem::writeJson(json::JsonWriter& w) const {
  w.beginObject();
  w.field("id", f_.id);
  w.field("chatId", f_.chatId);
  w.field("title", f_.title);
  w.field("artist", f_.artist);
  w.field("kind", mediaKindName(f_.kind));
  w.field("messageId", f_.messageId);
  w.field("sourceTitle", f_.sourceTitle);
  w.field("sourceKind", f_.sourceKind);
  w.field("fileName", f_.fileName);
  w.field("mimeType", f_.mimeType);
  w.field("sizeBytes", f_.sizeBytes);
  w.field("durationSeconds", f_.durationSeconds);
  writeTime(w, "publishedAt", f_.publishedAt);
  writeTime(w, "editedAt", f_.editedAt);
  w.field("caption", f_.caption);
  w.field("album", f_.album);
  w.field("year", f_.year);
  w.field("isFavorite", f_.isFavorite);
  w.field("protected", f_.isProtected);
  w.field("audioContentKind", audioContentKindName(f_.audioContentKind));
  w.field("nameOrigin", mediaNameOriginName(f_.nameOrigin));
  w.field("artworkOrigin", f_.artworkOrigin);
  w.field("artworkWidth", f_.artworkWidth);
  w.field("artworkHeight", f_.artworkHeight);
  w.endObject();
}

// Goes through writeJson, so the tree and the written text cannot come to hold different keys.
nlohmann::ordered_json MediaItem::toJson() const {
  json::JsonTreeWriter w;
  writeJson(w);
  return w.take();
}

}  // namespace corvanta::library
