#include "features/library/application/downloads_overview_model.h"

#include "core/localization/text_direction.h"
#include "features/library/application/library_formatters.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {

void markKept(DownloadsRecord& record) {
  record.keptAt.assign(record.items.size(), false);
  for (std::size_t i = 0; i < record.items.size(); ++i) record.keptAt[i] = record.pinned.contains(record.items[i].id());
}

DownloadsSections splitDownloads(const DownloadsRecord& record, MediaKind kind) {
  DownloadsSections out;
  out.shown.reserve(record.items.size());
  const bool marked = record.keptAt.size() == record.items.size();
  for (std::size_t i = 0; i < record.items.size(); ++i) {
    const auto& item = record.items[i];
    if (item.kind() != kind) continue;
    out.shown.push_back(i);
    const bool kept = marked ? record.keptAt[i] : record.pinned.contains(item.id());
    (kept ? out.kept : out.cached).push_back(i);
  }
  out.entries.reserve(out.shown.size() + 2);
  for (const auto* section : {&out.kept, &out.cached}) {
    if (section->empty()) continue;
    const bool isKept = section == &out.kept;
    out.entries.push_back({DownloadsEntry::Kind::heading, isKept, 0});
    for (std::size_t i : *section) out.entries.push_back({DownloadsEntry::Kind::item, isKept, i});
  }
  return out;
}

std::vector<MediaItem> downloadsItemsAt(const DownloadsRecord& record, const std::vector<std::size_t>& indices) {
  std::vector<MediaItem> items;
  items.reserve(indices.size());
  for (std::size_t i : indices) items.push_back(record.items.at(i));
  return items;
}

std::string downloadsUsageLine(const DownloadsRecord& record, const l10n::AppLocalizations& texts) {
  const std::string& locale = texts.localeName();
  const std::string used = formatStorageSize(std::max<std::int64_t>(record.usedBytes, 0), texts, locale);
  std::vector<std::string> parts{texts.mediaItemCount(static_cast<std::int64_t>(record.items.size()))};
  if (record.maxBytes == 0) {
    parts.push_back(texts.downloadsUsageUnlimited(used));
  } else {
    parts.push_back(texts.downloadsUsage(used, formatStorageSize(std::max<std::int64_t>(record.maxBytes, 0), texts, locale)));
  }
  return localization::bidiIsolateJoin(parts, " · ");
}

bool downloadsOverLimit(const DownloadsRecord& record) {
  return record.maxBytes != 0 && record.usedBytes > record.maxBytes;
}

}  // namespace corvanta::library
