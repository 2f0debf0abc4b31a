#pragma once

// What the details entry of the media actions sheet shows of one item, and the edit-details
// dialog's result, without widgets.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "features/library/domain/media_item.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::library {

inline constexpr std::size_t kMediaTitleMaxLength = 512;
inline constexpr std::size_t kMediaArtistMaxLength = 255;

// Whether the item has anything for the details entry; without, the sheet shows none.
bool hasMediaDetails(const MediaItem& item);

struct MediaDetailsText {
  std::string caption;         // trimmed; empty when none
  std::string technical;       // format · size · bit rate · views, each isolated; empty when none
  std::string technicalLabel;  // its accessible label
  std::vector<std::string> dates;  // uploaded, edited, played: those known
  bool empty() const { return caption.empty() && technical.empty() && dates.empty(); }
};

MediaDetailsText mediaDetailsText(const MediaItem& item, const l10n::AppLocalizations& texts);

// The dialog's result: empty texts mean "back to what Telegram says".
struct EditedMediaDetails {
  std::string artist;
  std::string title;
  friend bool operator==(const EditedMediaDetails&, const EditedMediaDetails&) = default;
};

// Save: both texts trimmed.
EditedMediaDetails savedMediaDetails(std::string_view title, std::string_view artist);

}  // namespace corvanta::library
