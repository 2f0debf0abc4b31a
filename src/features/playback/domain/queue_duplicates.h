#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "features/library/domain/media_item.h"

namespace corvanta::playback {

// Tells copies of one song or clip apart from different ones: same media kind, same whole-second
// duration (a second apart allowed for video) and titles at least 85 % alike once normalised.
// Items without a positive duration or without a title left after normalising are never copies.
class QueueDuplicates {
 public:
  using Items = std::vector<library::MediaItem>;

  // Folded title without direction marks, a known media file extension, punctuation and noise
  // words (official, video, lyrics, quality tags, bare numbers of two to four digits), its words
  // joined by single spaces.
  static std::string normalizeTitle(std::string_view title);

  // The items with each group of copies reduced to one member: the one with `keepId` when the
  // group holds it, else the one of the best video quality (the first on ties). Gives back the
  // list it was given (moved, not copied) when nothing is dropped.
  static Items filter(Items items, std::string_view keepId);

  // The additions without those that copy an existing entry or an earlier kept addition (the first
  // of alike additions stays). Gives back the additions it was given when nothing is dropped.
  static Items filterAdditions(const Items& existing, Items additions);

  // Likeness of two normalised titles from 0 to 1: the larger of the shared share of words (of the
  // smaller word set, when it has two or more) and the edit likeness over UTF-16 code units.
  static double similarity(std::string_view a, std::string_view b);
  // Levenshtein distance over UTF-16 code units.
  static std::size_t editDistance(std::u16string_view a, std::u16string_view b);
  // Quality tag of the title: 6 for 4K down to 1 for 360p, 0 without one.
  static int qualityScore(const library::MediaItem& item);
};

}  // namespace corvanta::playback
