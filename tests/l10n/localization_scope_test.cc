#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "l10n/localization_scope.h"

namespace corvanta::l10n {
namespace {

TEST(LocalizationScopeTest, OfFailsWithoutACatalogue) {
  LocalizationScope scope;
  EXPECT_THROW(AppLocalizations::of(nullptr), std::logic_error);
  EXPECT_THROW(AppLocalizations::of(&scope), std::logic_error);
  scope.setLocale("tr_TR");
  EXPECT_EQ(AppLocalizations::of(&scope).localeName(), "tr");
}

TEST(LocalizationScopeTest, ChangingTheLanguageTellsWatchersAndLeavesOldCataloguesIntact) {
  LocalizationScope scope;
  std::vector<std::string> heard;
  scope.addListener([&](const std::shared_ptr<const AppLocalizations>& catalogue) {
    heard.push_back(catalogue->localeName());
  });

  scope.setLocale("en_US");
  // A handler takes the catalogue before it waits...
  const std::shared_ptr<const AppLocalizations> taken = scope.current();
  scope.setLocale("fa_IR");
  // ...and finishes in the old language.
  EXPECT_EQ(taken->cancel(), "Cancel");
  EXPECT_EQ(scope.current()->localeName(), "fa");
  EXPECT_EQ(heard, (std::vector<std::string>{"en", "fa"}));

  // The same language in another region changes nothing.
  scope.setLocale("fa_AF");
  EXPECT_EQ(heard.size(), 2u);

  // An unsupported locale fails and keeps the current catalogue.
  EXPECT_THROW(scope.setLocale("de_DE"), UnsupportedLocaleError);
  EXPECT_EQ(scope.current()->localeName(), "fa");
  EXPECT_EQ(heard.size(), 2u);
}

TEST(LocalizationScopeTest, WatchersMayUnsubscribeWhileBeingTold) {
  LocalizationScope scope;
  int firstCalls = 0;
  int secondCalls = 0;
  LocalizationScope::ListenerId second = 0;
  const LocalizationScope::ListenerId first = scope.addListener([&](const auto&) {
    ++firstCalls;
    scope.removeListener(second);  // the next watcher is dropped before its turn
  });
  second = scope.addListener([&](const auto&) { ++secondCalls; });
  scope.setLocale("ru");
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);

  scope.removeListener(first);
  scope.setLocale("ar");
  EXPECT_EQ(firstCalls, 1);
}

}  // namespace
}  // namespace corvanta::l10n
