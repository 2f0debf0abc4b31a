/*
 * Holds the genre table and the mood cards, and picks Persian or English wording for them. Free
 * text becomes a genre by folding it and comparing it with the table in row order, so the earliest
 * matching row wins. Mood cards refer to genres by id, which findById can resolve. Every choice of
 * language goes through isPersianLanguage, with English for any code it does not accept.
 */
#include "features/search/domain/music_genre_taxonomy.h"

#include "core/localization/case_folding.h"

namespace corvanta::search {

namespace {

// "\u200c" is the zero-width non-joiner Persian spelling needs inside these words.
const std::vector<MusicGenre> kGenres = {
    {"pop", "Pop", "پاپ", {"#pop", "#پاپ", "#music_pop"}},
    {"hiphop", "Hip-Hop & Rap", "هیپ\u200cهاپ و رپ", {"#hiphop", "#rap", "#رپ", "#هیپ_هاپ", "#rapfarsi"}},
    {"rock", "Rock", "راک", {"#rock", "#راک", "#metal", "#راک_فارسی"}},
    {"electronic", "Electronic", "الکترونیک", {"#electronic", "#remix", "#الکترونیک", "#ریمیکس", "#edm"}},
    {"chill", "Chill & Relax", "آرامش\u200cبخش", {"#chill", "#relax", "#آرامش", "#بیکلام", "#lofi"}},
    {"workout", "Workout & Focus", "ورزش و تمرکز", {"#workout", "#fitness", "#ورزش", "#انگیزشی", "#gym"}},
    {"traditional", "Traditional", "سنتی", {"#traditional", "#سنتی", "#موسیقی_سنتی", "#classic"}},
};

}  // namespace

// Setting bit 0x20 turns an ASCII capital into its small letter, so "FA" and "Fa" pass. The length
// must be exactly two, so "fa-IR" counts as not Persian.
bool isPersianLanguage(std::string_view languageCode) {
  return languageCode.size() == 2 && (languageCode[0] | 0x20) == 'f' && (languageCode[1] | 0x20) == 'a';
}

// Returns a reference into this genre, so the genre must outlive the use of the title.
const std::string& MusicGenre::localizedTitle(std::string_view languageCode) const {
  return isPersianLanguage(languageCode) ? titleFa : titleEn;
}

// The hiphop row gives "Hip-Hop & Rap #hiphop #rap"; its later hashtags are left out. A genre with
// fewer than two hashtags adds those it has.
std::string MusicGenre::toExpandedQuery() const {
  std::string query = titleEn;
  for (std::size_t i = 0; i < hashtags.size() && i < 2; ++i) query += " " + hashtags[i];
  return query;
}

const std::vector<MusicGenre>& MusicGenreTaxonomy::genres() { return kGenres; }

// Compares ids alone, so "metal" finds nothing here while matchGenre resolves it to rock through a
// hashtag.
std::optional<MusicGenre> MusicGenreTaxonomy::findById(std::string_view text) {
  std::string folded = localization::localeAwareLowerCase(text);
  for (const auto& genre : kGenres) {
    if (genre.id == folded) return genre;
  }
  return std::nullopt;
}

std::optional<MusicGenre> MusicGenreTaxonomy::matchGenre(std::string_view text) {
  // Both sides fold the same way, so the joiner inside Persian titles matches either spelling.
  std::string folded = localization::localeAwareLowerCase(text);
  if (folded.empty()) return std::nullopt;
  for (const auto& genre : kGenres) {
    if (folded == genre.id || folded == localization::localeAwareLowerCase(genre.titleEn) ||
        folded == localization::localeAwareLowerCase(genre.titleFa))
      return genre;
    for (const auto& tag : genre.hashtags) {
      std::string foldedTag = localization::localeAwareLowerCase(tag);
      // substr(1) drops the one-byte "#", which is why every hashtag in the table must begin with
      // it. Both "#edm" and "edm" give the electronic row.
      if (folded == foldedTag || folded == foldedTag.substr(1)) return genre;
    }
  }
  return std::nullopt;
}

const std::string& MoodCardItem::label(std::string_view languageCode) const {
  return isPersianLanguage(languageCode) ? labelFa : labelEn;
}

// Each genreId has to equal an id in kGenres, or a tap on the card names no genre. The traditional
// row has no card.
const std::vector<MoodCardItem>& moodCards() {
  static const std::vector<MoodCardItem> kCards = {
      {"Pop", "پاپ", "pop", MoodIcon::musicNote, 0},
      {"Hip-Hop & Rap", "هیپ\u200cهاپ و رپ", "hiphop", MoodIcon::microphone, 1},
      {"Rock", "راک", "rock", MoodIcon::lightningBolt, 2},
      {"Electronic", "الکترونیک", "electronic", MoodIcon::headphones, 3},
      {"Chill & Relax", "آرامش\u200cبخش", "chill", MoodIcon::spaLeaf, 4},
      {"Workout & Focus", "ورزش و تمرکز", "workout", MoodIcon::dumbbell, 5},
  };
  return kCards;
}

std::string genresAndMoodsTitle(std::string_view languageCode) {
  return isPersianLanguage(languageCode) ? "سبک\u200cها و حالت\u200cها" : "Genres & Moods";
}

// The word order differs: Persian puts the word for channels before the title, English puts it
// after.
std::string genreChannelsHeading(const MusicGenre& genre, std::string_view languageCode) {
  return isPersianLanguage(languageCode) ? "کانال\u200cهای " + genre.titleFa : genre.titleEn + " Channels";
}

std::string genreJoinLabel(bool joined, std::string_view languageCode) {
  if (isPersianLanguage(languageCode)) return joined ? "عضو شدی" : "عضویت";
  return joined ? "Joined" : "Join";
}

}  // namespace corvanta::search
