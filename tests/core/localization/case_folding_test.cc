#include "core/localization/case_folding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvanta::localization {
namespace {

struct FoldCase {
  const char* input;
  const char* folded;
};

TEST(LocaleAwareLowerCase, FoldsEveryScriptTheSameWayInEveryProcessLocale) {
  const FoldCase cases[] = {
      {"", ""},
      {"Hello World", "hello world"},
      // Lower-cased before folding: capital IO becomes io, then e.
      {"\u0401\u041B\u041A\u0410", "\u0435\u043B\u043A\u0430"},
      // No Turkish rules: I is i, dotted capital I loses its dot, dotless i folds to i.
      {"ISTANBUL \u0130stanbul \u0131s\u0131k", "istanbul istanbul isik"},
      {"Beyonc\u00E9 \u2013 Ni\u00F1o Stra\u00DFe", "beyonce \u2013 nino stra\u00DFe"},
      {"e\u0301 o\u0308", "e o"},  // decomposed accents: the marks go
      {"\u0390 \u0386\u03B8\u03AE\u03BD\u03B1", "\u03B9 \u03B1\u03B8\u03B7\u03BD\u03B1"},
      {"\u03D0\u03F2", "\u03B2\u03C2"},  // Greek symbol forms
      {"\u01E3 \u01FF \u01EF \u017F", "\u00E6 \u00F8 \u0292 s"},
      {"\u0374\u037E\u0387", "\u02B9;\u00B7"},  // the three signs
      // Persian and Arabic-Indic digits.
      {"\u06F1\u06F2\u06F3 \u0661\u0662\u0663", "123 123"},
      // Arabic letter variants to their Persian forms.
      {"\u064A\u0649\u0626 \u0643 \u0629\u06C0\u06D5 \u0623\u0625\u0622\u0671 \u0624",
       "\u06CC\u06CC\u06CC \u06A9 \u0647\u0647\u0647 \u0627\u0627\u0627\u0627 \u0648"},
      // Short vowels, superscript alef and tatweel disappear.
      {"\u0645\u064F\u062D\u064E\u0645\u0651\u064E\u062F \u0640\u0639\u0644\u0640\u06CC\u0670",
       "\u0645\u062D\u0645\u062F \u0639\u0644\u06CC"},
      // A zero-width non-joiner becomes a space.
      {"\u0645\u06CC\u200C\u0631\u0648\u0645", "\u0645\u06CC \u0631\u0648\u0645"},
      // White space of any kind: runs shrink to one space, both ends trimmed.
      {"  a\t\n b\u00A0\u2003c\u3000 ", "a b c"},
      {"\uFEFFtitle", "title"},
      {" \u200C x \u0301 y \u200C", "x y"},
      // Cyrillic and Greek capitals.
      {"\u0419\u041E\u0416 \u03A3\u039F\u03A6\u0399\u0391", "\u0438\u043E\u0436 \u03C3\u03BF\u03C6\u03B9\u03B1"},
      // Ill-formed UTF-8 does not stop the fold.
      {"A\xFF" "B", "a\uFFFDb"},
  };
  for (const auto& c : cases) EXPECT_EQ(localeAwareLowerCase(c.input), c.folded) << c.input;
}

TEST(LocaleAwareLowerCase, FoldsTheWholeLetterTable) {
  // Every letter of the table, with its capital where one exists, meets its base letter.
  const FoldCase cases[] = {
      {"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00E0\u00E5\u0101\u0103\u0105\u01CE\u01DF\u01E1\u01FB\u0201\u0203\u0227",
       "aaaaaaaaaaaaaaaaaa"},
      {"\u00C7\u0107\u0109\u010B\u010D", "ccccc"},
      {"\u011F\u011E\u0121\u0123\u01E7\u01F5\u011D", "ggggggg"},
      {"\u015F\u015E\u0219\u0161\u015B\u015D", "ssssss"},
      {"\u021B\u0163\u0165", "ttt"},
      {"\u00D6\u00F6\u0151\u01A1\u022B\u022D\u022F\u0231", "oooooooo"},
      {"\u00DC\u00FC\u01B0\u01D6\u01D8\u01DA\u01DC\u016F\u0171", "uuuuuuuuu"},
      {"\u0451\u0450\u0457\u0453\u045C\u045D\u045E\u0439", "\u0435\u0435\u0456\u0433\u043A\u0438\u0443\u0438"},
      {"\u04D3\u04D1\u04E7\u04F9", "\u0430\u0430\u043E\u044B"},
      {"\u03AC\u03AD\u03AE\u03AF\u03CC\u03CD\u03CE\u03CA\u03CB\u03B0", "\u03B1\u03B5\u03B7\u03B9\u03BF\u03C5\u03C9\u03B9\u03C5\u03C5"},
  };
  for (const auto& c : cases) EXPECT_EQ(localeAwareLowerCase(c.input), c.folded) << c.input;
}

TEST(SearchQueryOf, KeepsDistinctLongWordsWithinTheLimits) {
  const std::string word60(60, 'a');
  const std::string word65(65, 'b');
  const FoldCase cases[] = {
      {"a bb Song Word song", "song word"},
      {"alpha bravo charl delta echoo foxtr golfy", "alpha bravo charl delta echoo foxtr"},
      {"", ""},
      {"ab cd", ""},
      // Three Persian letters count as three units; folding applies first.
      {"\u0643\u062A\u0627\u0628 \u06A9\u062A\u0627\u0628", "\u06A9\u062A\u0627\u0628"},
  };
  for (const auto& c : cases) EXPECT_EQ(searchQueryOf(c.input), c.folded) << c.input;

  // 60 + 1 + 4 = 65 passes 64: the query stops and does not look at later words.
  EXPECT_EQ(searchQueryOf(word60 + " abcd xy z efg"), word60);
  EXPECT_EQ(searchQueryOf(word65 + " abcd"), "");
  // Exactly 64 units fits.
  std::string exactly64(59, 'c');
  exactly64.append(" abcd");
  EXPECT_EQ(searchQueryOf(exactly64), exactly64);
}

TEST(AlphabeticalSortKey, PutsPersianLettersInAlphabetOrder) {
  auto sorted = [](std::vector<std::string> words) {
    std::sort(words.begin(), words.end(),
              [](const auto& a, const auto& b) { return alphabeticalSortKey(a) < alphabeticalSortKey(b); });
    return words;
  };
  // ب U+0628 < پ U+067E < ت U+062A by alphabet, though پ has the highest code point.
  EXPECT_EQ(sorted({"\u062A", "\u067E", "\u0628"}), (std::vector<std::string>{"\u0628", "\u067E", "\u062A"}));
  // ی U+06CC after ه U+0647; گ U+06AF after ک U+06A9 and before ل U+0644.
  EXPECT_EQ(sorted({"\u06CC", "\u0647", "\u0644", "\u06AF", "\u06A9"}),
            (std::vector<std::string>{"\u06A9", "\u06AF", "\u0644", "\u0647", "\u06CC"}));
  // Latin and Cyrillic come before Persian letters.
  EXPECT_EQ(sorted({"\u0627", "z", "\u044F"}), (std::vector<std::string>{"z", "\u044F", "\u0627"}));

  // Same length in UTF-16 units, other characters untouched.
  const std::u16string key = alphabeticalSortKey("a\u0628\U0001F3B5");
  EXPECT_EQ(key, std::u16string(u"a\uE001\U0001F3B5"));
}

}  // namespace
}  // namespace corvanta::localization
