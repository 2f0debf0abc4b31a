/*
 * Flattens a media list into one string, in list order, so two answers can be compared as text; a
 * changed order counts as a change too.
 */
#include "features/home/domain/home_shelf_snapshot.h"

namespace corvanta::home {

std::string shelfFingerprint(const std::vector<library::MediaItem>& items) {
  std::string out;
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += '|';
    first = false;
    out += item.id();
    out += ':';
    out += item.title();
    out += ':';
    out += item.artist();
    out += item.isFavorite() ? ":true" : ":false";
    out += item.hidden() ? ":true:" : ":false:";
    const auto& published = item.publishedAt();
    // "null" keeps an undated item distinct from one dated 0.
    out += published ? std::to_string(published->microsecondsSinceEpoch()) : "null";
  }
  return out;
}

}  // namespace corvanta::home
