#include "features/library/application/downloads_overview_model.h"

#include "core/localization/text_direction.h"
#include "features/library/application/library_formatters.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {

DownloadsSections splitDownloads(const DownloadsRecord& record, MediaKind kind) {
  DownloadsSections out;
  std::vector<std::size_t> kept, cached;
  // Sized first: a growing vector of items copies every item it holds (their moves may throw).
  for (std::size_t i = 0; i < record.items.size(); ++i) {
    const auto& item = record.items[i];
    if (item.kind() != kind) continue;
    (record.pinned.contains(item.id()) ? kept : cached).push_back(i);
  }
  out.shown.reserve(kept.size() + cached.size());
  out.kept.reserve(kept.size());
  out.cached.reserve(cached.size());
  kept.clear();
  cached.clear();
  for (std::size_t i = 0; i < record.items.size(); ++i) {
    const auto& item = record.items[i];
    if (item.kind() != kind) continue;
    out.shown.push_back(item);
    if (record.pinned.contains(item.id())) {
      kept.push_back(i);
      out.kept.push_back(item);
    } else {
      cached.push_back(i);
      out.cached.push_back(item);
    }
  }
  out.entries.reserve(kept.size() + cached.size() + 2);
  for (const auto* section : {&kept, &cached}) {
    if (section->empty()) continue;
    const bool isKept = section == &kept;
    out.entries.push_back({DownloadsEntry::Kind::heading, isKept, 0});
    for (std::size_t i : *section) out.entries.push_back({DownloadsEntry::Kind::item, isKept, i});
  }
  return out;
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
