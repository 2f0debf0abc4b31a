/*
 * Gathers the known facts of one item into display texts, and trims what the edit dialog returns.
 * hasMediaDetails decides whether the sheet gets a details entry, and mediaDetailsText builds its
 * content from the same fields, so a fact added to one belongs in the other too.
 */
#include "features/library/application/media_details.h"

#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/localization/unicode_text.h"
#include "features/library/application/library_formatters.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {
namespace {

// A missing caption and one of white space alone both come back empty, so callers need a single
// test.
std::string trimmedCaption(const MediaItem& item) {
  return item.caption() ? std::string(localization::trimWhiteSpace(*item.caption())) : std::string();
}

localization::TimePoint timeOf(const time::DateTime& when) {
  return std::chrono::time_point_cast<localization::TimePoint::duration>(when.instant());
}

}  // namespace

// A size or view count of 0 counts as unknown, and a last play time counts only together with a
// play count above 0.
bool hasMediaDetails(const MediaItem& item) {
  const auto& f = item.fields();
  return !trimmedCaption(item).empty() || f.publishedAt || f.editedAt || (f.lastPlayedAt && f.playCount > 0) ||
         mediaFormatLabel(item) || (f.sizeBytes && *f.sizeBytes >= 1) || mediaBitrateKbps(item) ||
         (f.views && *f.views >= 1);
}

MediaDetailsText mediaDetailsText(const MediaItem& item, const l10n::AppLocalizations& texts) {
  const auto& f = item.fields();
  const std::string& locale = texts.localeName();
  MediaDetailsText out;
  out.caption = trimmedCaption(item);

  std::vector<std::string> facts;
  if (auto format = mediaFormatLabel(item)) facts.push_back(*format);
  if (f.sizeBytes && *f.sizeBytes > 0) facts.push_back(formatStorageSize(*f.sizeBytes, texts, locale, true));
  if (auto kbps = mediaBitrateKbps(item); kbps && *kbps > 0) facts.push_back(texts.mediaBitrate(*kbps));
  if (f.views && *f.views > 0) facts.push_back(texts.mediaViews(localization::formatLocalizedNumber(*f.views, locale)));
  // Without facts both technical texts stay empty. The file name is part of the label only, so an
  // item with a name but no facts does not show it.
  if (!facts.empty()) {
    out.technical = localization::joinFacts(facts, locale);
    out.technicalLabel = texts.fileSize();
    if (f.fileName && !f.fileName->empty())
      out.technicalLabel = localization::joinFacts({out.technicalLabel, texts.fileName() + ": " + *f.fileName}, locale);
  }

  if (f.publishedAt) out.dates.push_back(texts.mediaUploadedAt(localization::formatLocalizedDateTime(timeOf(*f.publishedAt), locale)));
  if (f.editedAt) out.dates.push_back(texts.mediaEditedAt(localization::formatLocalizedDateTime(timeOf(*f.editedAt), locale)));
  // The line names the last play: without its time it would end in "last" and nothing.
  if (f.playCount > 0 && f.lastPlayedAt) {
    out.dates.push_back(texts.mediaPlayCount(f.playCount, localization::formatLocalizedDateTime(timeOf(*f.lastPlayedAt), locale)));
  }
  return out;
}

// The parameters come title first but the struct holds artist first. Both are strings, so swapping
// them would still compile.
EditedMediaDetails savedMediaDetails(std::string_view title, std::string_view artist) {
  return EditedMediaDetails{std::string(localization::trimWhiteSpace(artist)),
                            std::string(localization::trimWhiteSpace(title))};
}

}  // namespace corvanta::library
