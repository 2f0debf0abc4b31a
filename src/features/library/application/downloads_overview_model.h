#pragma once

// What the downloads overview shows of one loaded record, as plain values: the usage line, whether
// the storage is over its limit, and the list of the kind shown split into the kept section (the
// pinned items) and the cached section (the others), each under its heading.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "features/library/domain/media_item.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::library {

// One load of the overview.
struct DownloadsRecord {
  // Eviction removed downloads and the notice was not dismissed yet.
  bool evicted = false;
  // The stored items of both kinds, in the store's order.
  std::vector<MediaItem> items;
  // The storage limit; 0: none.
  std::int64_t maxBytes = 0;
  std::set<std::string> pinned;
  std::int64_t usedBytes = 0;
  // Per item, marked once by markDownloads: its kind and whether it is in `pinned`. The items are
  // large records spread over memory; a switch of the kind shown reads these marks instead.
  // Empty: each split reads the items and looks up the pins.
  struct Mark {
    MediaKind kind = MediaKind::audio;
    bool kept = false;
  };
  std::vector<Mark> marks;
};

// Fills `marks` from `items` and `pinned`.
void markDownloads(DownloadsRecord& record);

// The limits the limit sheet offers, in its order (0: no limit).
inline constexpr std::array<std::int64_t, 4> kDownloadLimitChoices = {2147483648LL, 5368709120LL, 10737418240LL, 0};

// One entry of the list: a section heading or a stored item (an index into the record's items).
struct DownloadsEntry {
  enum class Kind { heading, item };
  Kind kind = Kind::item;
  bool kept = false;
  std::size_t item = 0;
};

// The sections name the record's items by index, so a build copies no item.
struct DownloadsSections {
  std::vector<DownloadsEntry> entries;
  // The items of the kind shown, in the store's order; the two sections' items (play lists).
  std::vector<std::size_t> shown;
  std::vector<std::size_t> kept;
  std::vector<std::size_t> cached;
};

// The items of `kind`: the kept section first (when any is pinned), then the cached section (when
// any is not), each after its heading.
DownloadsSections splitDownloads(const DownloadsRecord& record, MediaKind kind);
// The same into `out`, whose lists keep their room: a view splitting again on each switch of the
// kind reuses it.
void splitDownloadsInto(const DownloadsRecord& record, MediaKind kind, DownloadsSections& out);
// The record's items at `indices`, in their order.
std::vector<MediaItem> downloadsItemsAt(const DownloadsRecord& record, const std::vector<std::size_t>& indices);

// "N items · used of limit" (or the unlimited form), each part isolated.
std::string downloadsUsageLine(const DownloadsRecord& record, const l10n::AppLocalizations& texts);
// A limit is set and the used bytes pass it.
bool downloadsOverLimit(const DownloadsRecord& record);

}  // namespace corvanta::library
