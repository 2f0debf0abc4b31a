/*
 * Splits a downloads record by media kind into pinned and other items, and words its storage use.
 * Everything passes indices into the record's items, so results hold only while that list keeps
 * its order and length. Marking the record first spares each split the pin look-ups, but is
 * optional.
 */
#include "features/library/application/downloads_overview_model.h"

#include "core/localization/text_direction.h"
#include "features/library/application/library_formatters.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {

// Run again after a change to the items or pins: a split compares only the number of marks with
// the number of items, so a pin changed without re-marking goes unnoticed.
void markDownloads(DownloadsRecord& record) {
  record.marks.clear();
  record.marks.reserve(record.items.size());
  for (const auto& item : record.items) record.marks.push_back({item.kind(), record.pinned.contains(item.id())});
}

DownloadsSections splitDownloads(const DownloadsRecord& record, MediaKind kind) {
  DownloadsSections out;
  splitDownloadsInto(record, kind, out);
  return out;
}

void splitDownloadsInto(const DownloadsRecord& record, MediaKind kind, DownloadsSections& out) {
  const std::size_t n = record.items.size();
  std::vector<DownloadsRecord::Mark> looked;
  if (record.marks.size() != n) {
    looked.reserve(n);
    for (const auto& item : record.items) looked.push_back({item.kind(), record.pinned.contains(item.id())});
  }
  // Freshly read marks win when there are any; they stay local because the record is const.
  const auto& marks = looked.empty() ? record.marks : looked;
  // Counted first, so each list is sized once.
  std::size_t kept = 0, cached = 0;
  for (const auto& mark : marks) {
    if (mark.kind == kind) ++(mark.kept ? kept : cached);
  }
  for (auto* list : {&out.shown, &out.kept, &out.cached}) list->clear();
  out.entries.clear();
  out.shown.reserve(kept + cached);
  out.kept.reserve(kept);
  out.cached.reserve(cached);
  for (std::size_t i = 0; i < n; ++i) {
    if (marks[i].kind != kind) continue;
    out.shown.push_back(i);
    (marks[i].kept ? out.kept : out.cached).push_back(i);
  }
  // The two extra places are for the headings, at most one per section. Two pinned items and one
  // other give five entries: heading, item, item, heading, item.
  out.entries.reserve(out.shown.size() + 2);
  for (const auto* section : {&out.kept, &out.cached}) {
    if (section->empty()) continue;
    const bool isKept = section == &out.kept;
    out.entries.push_back({DownloadsEntry::Kind::heading, isKept, 0});
    for (std::size_t i : *section) out.entries.push_back({DownloadsEntry::Kind::item, isKept, i});
  }
}

std::vector<MediaItem> downloadsItemsAt(const DownloadsRecord& record, const std::vector<std::size_t>& indices) {
  std::vector<MediaItem> items;
  items.reserve(indices.size());
  // The checked access throws std::out_of_range for an index past the end of the record.
  for (std::size_t i : indices) items.push_back(record.items.at(i));
  return items;
}

std::string downloadsUsageLine(const DownloadsRecord& record, const l10n::AppLocalizations& texts) {
  const std::string& locale = texts.localeName();
  // A negative byte count is shown as zero.
  const std::string used = formatStorageSize(std::max<std::int64_t>(record.usedBytes, 0), texts, locale);
  std::vector<std::string> parts{texts.mediaItemCount(static_cast<std::int64_t>(record.items.size()))};
  if (record.maxBytes == 0) {
    parts.push_back(texts.downloadsUsageUnlimited(used));
  } else {
    parts.push_back(texts.downloadsUsage(used, formatStorageSize(std::max<std::int64_t>(record.maxBytes, 0), texts, locale)));
  }
  return localization::joinFacts(parts, locale);
}

// Use exactly equal to the limit is not over it, and a limit of 0 is never exceeded.
bool downloadsOverLimit(const DownloadsRecord& record) {
  return record.maxBytes != 0 && record.usedBytes > record.maxBytes;
}

}  // namespace corvanta::library
