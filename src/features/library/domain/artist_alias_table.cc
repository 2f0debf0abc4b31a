// Data only: the built-in artist alias table. Canonical names are written as each performer is
// best known; aliases are lower-case Latin transliterations, spellings in other scripts, short
// forms and civil names. Order matters when two entries share an alias: the first one wins.

#include <array>
#include <string_view>

#include "features/library/domain/artist_cluster_client.h"

namespace corvanta::library {

namespace {

using namespace std::string_view_literals;

// The canonical spelling stands only in the kTable row and is not repeated among the aliases, so a
// lookup over the aliases alone would miss it. The array length is deduced, so adding an alias
// needs no count changed.
constexpr std::array kGoogoosh{"googoosh"sv, "gugush"sv, "googosh"sv, "faegheh atashin"sv, "فائقه آتشین"sv, "Гугуш"sv};
constexpr std::array kEbi{"ebi"sv, "ebrahim hamedi"sv, "ابراهیم حامدی"sv, "Эби"sv};
constexpr std::array kDariush{"dariush"sv, "daryush"sv, "dariush eghbali"sv, "داریوش اقبالی"sv, "Дариуш"sv};
constexpr std::array kMoein{"moein"sv, "moin"sv, "naser zeinali"sv, "ناصر زینلی"sv};
constexpr std::array kHayedeh{"hayedeh"sv, "haydeh"sv, "hayede"sv, "masoumeh dadehbala"sv};
constexpr std::array kMahasti{"mahasti"sv, "mahasty"sv, "ehteram-sadat dadehbala"sv};
constexpr std::array kVigen{"vigen"sv, "viguen"sv, "vigen derderian"sv, "ویگن دردریان"sv};
// The last alias differs from the canonical name only by a space inside the first name. The bare
// surname is left out because the next entry shares it; listed here, it would claim both
// performers.
constexpr std::array kMRShajarian{"mohammad reza shajarian"sv, "mohammadreza shajarian"sv, "ostad shajarian"sv,
                                  "محمد رضا شجریان"sv};
// Full names only: the surname is shared with the entry above, and the first name is also the
// surname in kHamedHomayoun.
constexpr std::array kHShajarian{"homayoun shajarian"sv, "homayoon shajarian"sv, "homayun shajarian"sv};
constexpr std::array kEftekhari{"alireza eftekhari"sv, "alireza eftekhary"sv};
constexpr std::array kShadmehr{"shadmehr aghili"sv, "shadmehr"sv, "شادمهر"sv, "Шадмехр Агили"sv};
constexpr std::array kYeganeh{"mohsen yeganeh"sv, "mohsen yegane"sv, "yeganeh"sv};
// The Persian alias doubles a letter that the canonical spelling writes once; as strings the two
// are different.
constexpr std::array kChavoshi{"mohsen chavoshi"sv, "mohsen chavooshi"sv, "chavoshi"sv, "محسن چاووشی"sv};
constexpr std::array kSirvan{"sirvan khosravi"sv, "sirvan khosravy"sv, "sirvan"sv};
constexpr std::array kSadeghi{"reza sadeghi"sv, "reza sadeqi"sv};
constexpr std::array kBenyamin{"benyamin bahadori"sv, "benyamin"sv, "bnyamin bahadori"sv, "بنیامین"sv};
constexpr std::array kHamedHomayoun{"hamed homayoun"sv, "hamed homayoon"sv};
constexpr std::array kSattar{"sattar"sv, "abdolhassan sattarpour"sv, "عبدالحسن ستارپور"sv};
// The full Cyrillic alias uses е where the canonical name has ё. These are separate code points,
// so both spellings have to be present.
constexpr std::array kPugacheva{"alla pugacheva"sv, "alla pugachova"sv, "pugacheva"sv, "Алла Пугачева"sv,
                                "Пугачёва"sv, "آلا پوگاچوا"sv};
constexpr std::array kTsoi{"viktor tsoi"sv, "victor tsoi"sv, "viktor tsoy"sv, "tsoi"sv, "Цой"sv, "ویکتور تسوی"sv};
constexpr std::array kZemfira{"zemfira"sv, "zemfira ramazanova"sv, "Земфира Рамазанова"sv, "زمفیرا"sv};
constexpr std::array kKirkorov{"philipp kirkorov"sv, "filipp kirkorov"sv, "kirkorov"sv, "Киркоров"sv};
constexpr std::array kVysotsky{"vladimir vysotsky"sv, "vladimir vysotskiy"sv, "vysotsky"sv, "Высоцкий"sv};
constexpr std::array kBasta{"basta"sv, "vasily vakulenko"sv, "Василий Вакуленко"sv, "Noggano"sv};
// "adel" covers the spelling without the final e.
constexpr std::array kAdele{"adele adkins"sv, "adel"sv, "ادل"sv, "Адель"sv};
constexpr std::array kSheeran{"ed sheeran"sv, "edward sheeran"sv, "اد شیران"sv, "Эд Ширан"sv};
constexpr std::array kEminem{"eminem"sv, "marshall mathers"sv, "slim shady"sv, "امینم"sv, "Эминем"sv};
constexpr std::array kJackson{"michael jackson"sv, "mj"sv, "مایکل جکسون"sv, "Майкл Джексон"sv};
// "the weekend" is the ordinary English spelling, listed because the canonical name drops a
// letter.
constexpr std::array kWeeknd{"the weeknd"sv, "the weekend"sv, "weeknd"sv, "abel tesfaye"sv, "د ویکند"sv};
constexpr std::array kColdplay{"coldplay"sv, "cold play"sv, "کلدپلی"sv, "Колдплей"sv};
constexpr std::array kTupac{"2pac"sv, "tupac"sv, "tupac shakur"sv, "2 pac"sv, "توپاک"sv, "Тупак"sv};
// The Persian alias uses Persian digits, which are different characters from the ASCII 50 in the
// Cyrillic one.
constexpr std::array k50Cent{"50cent"sv, "fifty cent"sv, "curtis jackson"sv, "۵۰ سنت"sv, "50 Сент"sv};
constexpr std::array kShakira{"shakira"sv, "shakira mebarak"sv, "شکیرا"sv, "Шакира"sv};

// Row order here, not the order of the arrays above, settles a shared alias: kShakira is declared
// last, yet its row comes before those of kTupac and k50Cent. A new performer needs both an array
// and a row, since only this table is handed out. When an alias is added that another row already
// lists, the earlier row keeps it.
constexpr ArtistAliasEntry kTable[] = {
    {"گوگوش", kGoogoosh},
    {"ابی", kEbi},
    {"داریوش", kDariush},
    {"معین", kMoein},
    {"هایده", kHayedeh},
    {"مهستی", kMahasti},
    {"ویگن", kVigen},
    {"محمدرضا شجریان", kMRShajarian},
    {"همایون شجریان", kHShajarian},
    {"علیرضا افتخاری", kEftekhari},
    {"شادمهر عقیلی", kShadmehr},
    {"محسن یگانه", kYeganeh},
    {"محسن چاوشی", kChavoshi},
    {"سیروان خسروی", kSirvan},
    {"رضا صادقی", kSadeghi},
    {"بنیامین بهادری", kBenyamin},
    {"حامد همایون", kHamedHomayoun},
    {"ستار", kSattar},
    {"Алла Пугачёва", kPugacheva},
    {"Виктор Цой", kTsoi},
    {"Земфира", kZemfira},
    {"Филипп Киркоров", kKirkorov},
    {"Владимир Высоцкий", kVysotsky},
    {"Баста", kBasta},
    {"Adele", kAdele},
    {"Ed Sheeran", kSheeran},
    {"Eminem", kEminem},
    {"Michael Jackson", kJackson},
    {"The Weeknd", kWeeknd},
    {"Coldplay", kColdplay},
    {"Shakira", kShakira},
    {"2Pac", kTupac},
    {"50 Cent", k50Cent},
};

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run, nothing is
// copied, and it can be used even during the start-up of other globals.
std::span<const ArtistAliasEntry> artistAliasTable() { return kTable; }

}  // namespace corvanta::library
