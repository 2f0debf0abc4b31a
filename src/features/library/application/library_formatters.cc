/*
 * Builds the short texts that list rows share, and their layout numbers, from the arguments alone.
 * Sizes and durations clamp negative input to zero, choose a unit or shape, and then put the
 * digits in the locale's script. Format labels try the file name before the MIME type, and source
 * labels join a catalogue word with an isolated title.
 */
#include "features/library/application/library_formatters.h"

#include <algorithm>

#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "features/library/domain/media_item.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {
namespace {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;
constexpr std::int64_t kGiB = 1024 * kMiB;

// ASCII only, whatever the process locale (a Turkish one would turn "i" into a dotted capital).
std::string withAsciiCase(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    // Bytes above 0x7F match neither range, so multi-byte UTF-8 characters pass through unchanged.
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}
std::string upperAscii(std::string_view text) { return withAsciiCase(text, true); }
std::string lowerAscii(std::string_view text) { return withAsciiCase(text, false); }

// Code points, not bytes: an extension is judged by its characters.
std::size_t codePoints(std::string_view text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are left out: "é" is C3 A9, of which only
  // C3 counts, giving 1.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string twoDigits(std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

std::string formatStorageSize(std::int64_t bytes, const l10n::AppLocalizations& texts, std::string_view locale,
                              bool precise) {
  using localization::formatLocalizedNumber;
  using localization::formatLocalizedOneDecimal;
  const std::int64_t b = std::max<std::int64_t>(bytes, 0);
  std::string text;
  // Kilobytes round up, so a single byte reads as 1; 1,048,575 bytes is 1023 full units and a
  // remainder, which reads as 1024.
  if (b < kMiB) {
    text = texts.fileSizeKilobytes(formatLocalizedNumber(b / kKiB + (b % kKiB != 0 ? 1 : 0), locale));
  } else if (b < kGiB && precise) {
    text = texts.fileSizeMegabytes(formatLocalizedOneDecimal(static_cast<double>(b) / kMiB, locale));
  } else {
    // Whole megabytes, halves up; integer arithmetic keeps the boundary exact.
    const std::int64_t megabytes = b / kMiB + (b % kMiB >= kMiB / 2 ? 1 : 0);
    // A size under 1 GiB can still round to 1024 megabytes: 1023.5 MiB does, and moves on to the
    // gigabyte branch. A precise request gets here only from 1 GiB up.
    if (b < kGiB && megabytes < 1024) {
      text = texts.fileSizeMegabytes(formatLocalizedNumber(megabytes, locale));
    } else {
      text = texts.fileSizeGigabytes(formatLocalizedOneDecimal(static_cast<double>(b) / kGiB, locale));
    }
  }
  return localization::localizeDigits(text, locale);
}

std::string formatMediaDuration(std::int64_t seconds, std::string_view locale) {
  const std::int64_t s = std::max<std::int64_t>(seconds, 0);
  const std::int64_t hours = s / 3600;
  const std::int64_t minutes = (s % 3600) / 60;
  const std::int64_t rest = s % 60;
  const std::string text = hours >= 1
                               ? std::to_string(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(rest)
                               : std::to_string(minutes) + ":" + twoDigits(rest);
  // The mark keeps the parts of the time in order inside right-to-left text. 3725 seconds is 1
  // hour, 125 / 60 = 2 minutes and 5 seconds, so 1:02:05.
  return "\u200E" + localization::localizeDigits(text, locale);
}

std::optional<std::string> mediaFormatLabel(const MediaItem& item) {
  if (const auto& name = item.fileName(); name && name->find('.') != std::string::npos) {
    // The last dot decides, so "a.tar.gz" reads GZ. A name ending in a dot gives an empty
    // extension; that, or one over 5 characters, leaves the choice to the MIME type.
    const std::string_view extension = trimWhiteSpace(std::string_view(*name).substr(name->rfind('.') + 1));
    const std::size_t length = codePoints(extension);
    if (length >= 1 && length <= 5) return upperAscii(extension);
  }
  if (const auto& mime = item.mimeType(); mime && mime->find('/') != std::string::npos) {
    std::string_view subtype = std::string_view(*mime).substr(mime->rfind('/') + 1);
    // Parameters are cut before trimming: "audio/ogg ; codecs=opus" leaves "ogg". Without a
    // semicolon find gives npos and substr keeps the whole subtype.
    subtype = trimWhiteSpace(subtype.substr(0, subtype.find(';')));
    if (!subtype.empty()) {
      const std::string lower = lowerAscii(subtype);
      if (lower == "mpeg") return item.kind() == MediaKind::video ? "MPEG" : "MP3";
      if (lower == "x-m4a" || lower == "mp4a-latm") return "M4A";
      if (lower == "x-matroska") return "MKV";
      return upperAscii(subtype);
    }
  }
  return std::nullopt;
}

std::string sourceLabel(const l10n::AppLocalizations& texts, std::optional<std::string_view> kind,
                        std::optional<std::string_view> title) {
  // An empty optional equals no text, so a missing kind, like an unlisted one, reads as a chat.
  std::string word = kind == "channel" ? texts.channel() : kind == "group" ? texts.group() : texts.chat();
  if (!title) return word;
  return word + std::string(localization::factsSeparator(texts.localeName())) + localization::bidiIsolate(*title);
}

std::string sourceDescription(const l10n::AppLocalizations& texts, const MediaItem& item) {
  const auto& kind = item.sourceKind();
  const auto& title = item.sourceTitle();
  return sourceLabel(texts, kind ? std::optional<std::string_view>(*kind) : std::nullopt,
                     title ? std::optional<std::string_view>(*title) : std::nullopt);
}

ListInsets chatListPadding(int windowWidth) {
  constexpr int kMaxContentWidth = 840;
  int margin = windowWidth >= 600 ? 24 : 16;
  // At 1000 wide the margin starts at 24, which would leave 952 for the content, so it becomes
  // (1000 - 840) / 2 = 80.
  if (windowWidth - 2 * margin > kMaxContentWidth) margin = (windowWidth - kMaxContentWidth) / 2;
  return {.start = margin, .top = 0, .end = margin, .bottom = 0};
}

// Uses the same 600 as chatListPadding, so dense rows come with the wider margins; the number is
// written in both places.
bool mediaTileIsDense(int windowWidth) { return windowWidth >= 600; }

}  // namespace corvanta::library
