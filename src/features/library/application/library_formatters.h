#pragma once

// The words and numbers every library list shows the same way: sizes, durations, file formats,
// where an item came from, and the side margins of list pages. They take the catalogue and plain
// values, so they work without a display.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::library {

class MediaItem;

// A byte count as KB, MB or GB: whole kilobytes (rounded up) under 1 MiB; then whole megabytes
// (halves away from zero), or one fraction digit when `precise`; from 1024 MB on, gigabytes with
// one fraction digit. Digits in the locale's script.
std::string formatStorageSize(std::int64_t bytes, const l10n::AppLocalizations& texts, std::string_view locale,
                              bool precise = false);

// "4:07", "1:02:05": hours only when there are any, seconds always two digits, the whole text
// after a left-to-right mark and in the locale's digits.
std::string formatMediaDuration(std::int64_t seconds, std::string_view locale);

// The file's format in capitals: the extension of the file name (1 to 5 characters), else the
// MIME subtype ("audio/mpeg" reads MP3 on audio, MPEG on video); none when neither tells.
std::optional<std::string> mediaFormatLabel(const MediaItem& item);

// "Channel", "Group" or "Chat" by the source's kind text, then the facts separator and the isolated title when
// there is one.
std::string sourceLabel(const l10n::AppLocalizations& texts, std::optional<std::string_view> kind,
                        std::optional<std::string_view> title);
std::string sourceDescription(const l10n::AppLocalizations& texts, const MediaItem& item);

// Directional insets in logical pixels.
struct ListInsets {
  int start = 0;
  int top = 0;
  int end = 0;
  int bottom = 0;
  bool operator==(const ListInsets&) const = default;
};

// Side margins of list pages for a window `windowWidth` wide: 16 below 600, else 24, widened so
// that the content is never wider than 840 and stays centred.
ListInsets chatListPadding(int windowWidth);

// The one dense-row test: windows at least 600 wide.
bool mediaTileIsDense(int windowWidth);

}  // namespace corvanta::library
