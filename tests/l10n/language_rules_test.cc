/*
 * Checks, for five languages, how a count is sorted into a plural category, how a number is
 * written, and how a message is built from both. The tests go from the lowest step up:
 * pluralCategory names the category, choosePluralForm uses it to pick one of six strings, and
 * fillText formats arguments and puts them at their marks. The tests share only constants, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "l10n/language.h"
#include "l10n/message_table.h"

namespace corvanta::l10n {
namespace {

using C = PluralCategory;

struct CategoryCase {
  Language language;
  std::int64_t count;
  PluralCategory expected;
};

TEST(PluralCategoryTest, FollowsEachLanguagesRules) {
  // Rows sit where a rule changes. Arabic few and many go by the last two digits: 103 is few like
  // 3, and 111 is many like 11, but 101 and 102 are other, not one and two. Russian goes by the
  // last digit except in the teens: 21 is one, while 11 and 111 are many.
  const std::vector<CategoryCase> cases = {
      {Language::ar, 0, C::zero},    {Language::ar, 1, C::one},     {Language::ar, 2, C::two},
      {Language::ar, 3, C::few},     {Language::ar, 10, C::few},    {Language::ar, 11, C::many},
      {Language::ar, 99, C::many},   {Language::ar, 100, C::other}, {Language::ar, 101, C::other},
      {Language::ar, 102, C::other}, {Language::ar, 103, C::few},   {Language::ar, 111, C::many},
      {Language::ar, 200, C::other},

      {Language::ru, 0, C::many},    {Language::ru, 1, C::one},     {Language::ru, 2, C::few},
      {Language::ru, 5, C::many},    {Language::ru, 11, C::many},   {Language::ru, 12, C::many},
      {Language::ru, 21, C::one},    {Language::ru, 22, C::few},    {Language::ru, 25, C::many},
      {Language::ru, 111, C::many},  {Language::ru, 112, C::many},

      {Language::fa, 0, C::one},     {Language::fa, 1, C::one},     {Language::fa, 2, C::other},
      {Language::en, 0, C::other},   {Language::en, 1, C::one},     {Language::en, 2, C::other},
      {Language::tr, 0, C::other},   {Language::tr, 1, C::one},     {Language::tr, 2, C::other},
  };
  for (const CategoryCase& c : cases) {
    // EXPECT_EQ carries on after a failure, so one run reports all wrong rows, and the streamed
    // code and count tell them apart.
    EXPECT_EQ(pluralCategory(c.language, c.count), c.expected)
        << languageCode(c.language) << " " << c.count;
  }
}

struct NumberCase {
  Language language;
  std::string integer1234567;
  std::string real1_5;
  std::string real1_25;
  std::string zero;
};

TEST(FormatDecimalTest, UsesEachLanguagesSeparatorsAndDigits) {
  // The comparison is by bytes: U+066C groups Persian digits, U+066B is the Persian decimal mark,
  // and U+00A0 is the no-break space in Russian, where a plain space would fail. Seven digits give
  // two separators, so a format that groups only once fails too.
  const std::vector<NumberCase> cases = {
      // Arabic keeps Western digits.
      {Language::ar, "1,234,567", "1.5", "1.25", "0"},
      {Language::en, "1,234,567", "1.5", "1.25", "0"},
      {Language::fa, "\u06F1\u066C\u06F2\u06F3\u06F4\u066C\u06F5\u06F6\u06F7", "\u06F1\u066B\u06F5",
       "\u06F1\u066B\u06F2\u06F5", "\u06F0"},
      {Language::ru, "1\u00A0234\u00A0567", "1,5", "1,25", "0"},
      {Language::tr, "1.234.567", "1,5", "1,25", "0"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string(languageCode(c.language)));
    // The explicit type keeps this argument a 64-bit integer, unlike the double arguments below.
    EXPECT_EQ(formatDecimal(c.language, std::int64_t{1234567}), c.integer1234567);
    EXPECT_EQ(formatDecimal(c.language, 1.5), c.real1_5);
    EXPECT_EQ(formatDecimal(c.language, 1.25), c.real1_25);
    EXPECT_EQ(formatDecimal(c.language, std::int64_t{0}), c.zero);
  }
}

TEST(FormatDecimalTest, RealsKeepAtMostThreeFractionDigitsAndDropTrailingZeros) {
  EXPECT_EQ(formatDecimal(Language::en, 1.0), "1");
  EXPECT_EQ(formatDecimal(Language::en, 2.0), "2");
  EXPECT_EQ(formatDecimal(Language::en, 0.125), "0.125");
  // The fourth digit is rounded, not cut: 1.23456 gives 1.235, where cutting would give 1.234.
  EXPECT_EQ(formatDecimal(Language::en, 1.23456), "1.235");
  EXPECT_EQ(formatDecimal(Language::en, 1234.5), "1,234.5");
}

// One message with every form, and messages that lack some, to show the order of choice.
const detail::PluralForms kAllForms{{"zero", "one", "two", "few", "many", "other"}};
// A null slot means that the message has no such form. The slots run zero, one, two, few, many,
// other, and all six tables fill other, the last fallback.
const detail::PluralForms kOneOther{{nullptr, "one", nullptr, nullptr, nullptr, "other"}};
const detail::PluralForms kZeroOneOther{{"zero", "one", nullptr, nullptr, nullptr, "other"}};
const detail::PluralForms kNoTwo{{nullptr, "one", nullptr, "few", "many", "other"}};
const detail::PluralForms kTwoOnly{{nullptr, nullptr, "two", nullptr, nullptr, "other"}};
const detail::PluralForms kNoMany{{nullptr, "one", nullptr, "few", nullptr, "other"}};

struct ChoiceCase {
  Language language;
  const detail::PluralForms* forms;
  std::int64_t count;
  std::string expected;
};

TEST(PluralChoiceTest, ExactFormsFirstThenCategoryThenFallbacks) {
  const std::vector<ChoiceCase> cases = {
      // An exact zero form wins whatever the category of 0.
      {Language::en, &kZeroOneOther, 0, "zero"},
      {Language::fa, &kZeroOneOther, 0, "zero"},
      {Language::ru, &kZeroOneOther, 0, "zero"},
      {Language::tr, &kZeroOneOther, 0, "zero"},
      // Without one, Persian puts 0 in one, Arabic falls back to other.
      {Language::fa, &kOneOther, 0, "one"},
      {Language::ar, &kOneOther, 0, "other"},
      {Language::en, &kOneOther, 0, "other"},
      // An exact two form is used even where 2 is not in the two category.
      {Language::en, &kTwoOnly, 2, "two"},
      // Arabic 2 without a two form takes few, then other.
      {Language::ar, &kNoTwo, 2, "few"},
      {Language::ar, &kOneOther, 2, "other"},
      {Language::ar, &kAllForms, 3, "few"},
      {Language::ar, &kAllForms, 11, "many"},
      {Language::ar, &kAllForms, 100, "other"},
      {Language::ar, &kAllForms, 103, "few"},
      // Russian 21 is in one; many missing falls back to other.
      {Language::ru, &kNoMany, 21, "one"},
      {Language::ru, &kNoMany, 22, "few"},
      {Language::ru, &kNoMany, 5, "other"},
      {Language::ru, &kNoMany, 11, "other"},
      {Language::ru, &kNoMany, 100, "other"},
  };
  for (const ChoiceCase& c : cases) {
    EXPECT_EQ(detail::choosePluralForm(c.language, *c.forms, c.count), c.expected)
        << languageCode(c.language) << " " << c.count;
  }
}

// An octal escape ends after three digits, so the letter after \037 stays a letter. The same
// 1234567 goes in as integer and as decimal to show that only the second is grouped.
TEST(FillTextTest, FormatsEachArgumentByItsKind) {
  // Placeholder i is stored as the mark 037 and the letter 'A' + i.
  const char* text = "a=\037A b=\037B c=\037C d=\037D e=\037E";
  const detail::Arg args[] = {detail::Arg::ofText("\u2068x\u2069"), detail::Arg::ofInteger(1234567),
                              detail::Arg::ofDecimal(1234567), detail::Arg::ofReal(1.5),
                              detail::Arg::ofPlural(1000)};
  // The bare integer kind keeps Western digits without grouping, even in Persian.
  EXPECT_EQ(detail::fillText(Language::fa, text, args),
            "a=\u2068x\u2069 b=1234567 c=\u06F1\u066C\u06F2\u06F3\u06F4\u066C\u06F5\u06F6\u06F7 d=\u06F1\u066B\u06F5 "
            "e=\u06F1\u066C\u06F0\u06F0\u06F0");
  EXPECT_EQ(detail::fillText(Language::en, text, args), "a=\u2068x\u2069 b=1234567 c=1,234,567 d=1.5 e=1,000");
}

}  // namespace
}  // namespace corvanta::l10n
