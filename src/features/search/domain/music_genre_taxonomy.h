#pragma once

// The built-in genre table behind the Search tab's mood cards and genre filter.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::search {

struct MusicGenre {
  std::string id;
  std::string titleEn;
  std::string titleFa;
  // Each with its leading "#".
  std::vector<std::string> hashtags;

  // The Persian title for "fa" (any case), else the English one.
  const std::string& localizedTitle(std::string_view languageCode) const;
  // The English title and the first two hashtags, joined by single blanks.
  std::string toExpandedQuery() const;

  friend bool operator==(const MusicGenre&, const MusicGenre&) = default;
};

class MusicGenreTaxonomy {
 public:
  // The seven rows, in table order.
  static const std::vector<MusicGenre>& genres();
  // The row whose id equals the trimmed, lower-cased text.
  static std::optional<MusicGenre> findById(std::string_view text);
  // The first row the trimmed, lower-cased text names: its id, a title, or a hashtag with or
  // without its "#".
  static std::optional<MusicGenre> matchGenre(std::string_view text);
};

enum class MoodIcon { musicNote, microphone, lightningBolt, headphones, spaLeaf, dumbbell };

struct MoodCardItem {
  std::string labelEn;
  std::string labelFa;
  std::string genreId;
  MoodIcon icon;
  // Index into the mood palette (two colours per card).
  int paletteIndex;

  const std::string& label(std::string_view languageCode) const;
};

// The six mood cards, in display order.
const std::vector<MoodCardItem>& moodCards();

// Built into the screen rather than the catalogue.
std::string genresAndMoodsTitle(std::string_view languageCode);
std::string genreChannelsHeading(const MusicGenre& genre, std::string_view languageCode);
std::string genreJoinLabel(bool joined, std::string_view languageCode);

bool isPersianLanguage(std::string_view languageCode);

}  // namespace corvanta::search
