/*
 * Checks how appearance choices are stored, read back and changed at run time. The first fixture
 * keeps a preferences store in a temporary folder, where "appearance.theme.42" belongs to user 42
 * and "appearance.theme" is the global choice. The second puts a provider container over such a
 * store, swaps the account push for a recorder and sends commands through the controller. Tasks go
 * through runTask, whose outcome holds either the result or the failure.
 */
#include "app/appearance/appearance_controller.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/storage/preferences.h"
#include "core/storage/storage_error.h"
#include "tests/core/async/run_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace corvanta::appearance {
namespace {

using Strings = std::vector<std::string>;

async::Task<std::optional<std::string>> userIs(std::optional<std::string> user) { co_return user; }
// The unreachable co_return makes this a coroutine. Without it the exception would leave the call
// itself instead of travelling through the task.
async::Task<std::optional<std::string>> sessionUnreadable() {
  throw std::runtime_error("keyring locked");
  co_return std::nullopt;
}

storage::UserIdResolver resolverFor(std::optional<std::string> user) {
  // The user is captured by value, so the resolver can be called repeatedly and after this
  // function has returned.
  return [user] { return userIs(user); };
}

class AppearanceTest : public ::testing::Test {
 protected:
  std::shared_ptr<storage::Preferences> store() {
    // Opened on first use and then shared, so a value the test sets directly is seen by the
    // preferences objects built over it.
    if (!store_) store_ = storage::Preferences::openSync(dir_.file("support/preferences.json"));
    return store_;
  }
  std::shared_ptr<SharedAppearancePreferences> prefsFor(std::optional<std::string> user) {
    return std::make_shared<SharedAppearancePreferences>(resolverFor(user), store());
  }
  // Builds a new preferences object per read, so the answer comes from the store and not from
  // anything an earlier object remembers.
  AppearanceState read(std::optional<std::string> user) { return corvanta::test::runTask(readAppearance(prefsFor(user))).get(); }

  // Declared before store_, so on teardown the fixture lets go of the store before the folder
  // object is destroyed.
  corvanta::test::TempDir dir_;
  std::shared_ptr<storage::Preferences> store_;
};

TEST_F(AppearanceTest, PerUserChoicesFallBackToTheGlobalOnes) {
  auto prefs = store();
  prefs->setString("appearance.locale", "tr");
  prefs->setString("appearance.theme", "light");
  prefs->setBool("appearance.high_contrast", true);
  // Signed in as a user without a stored language: the global one applies.
  EXPECT_EQ(read("42"), (AppearanceState{.locale = Locale{"tr", ""}, .themeMode = ThemeMode::light, .highContrast = true}));

  // Setting while signed in writes only the user's keys.
  ASSERT_TRUE(corvanta::test::runTask(prefsFor("42")->writeLocale("fa")).ok());
  ASSERT_TRUE(corvanta::test::runTask(prefsFor("42")->writeTheme("dark")).ok());
  EXPECT_EQ(read("42").locale, (Locale{"fa", ""}));
  EXPECT_EQ(read("42").themeMode, ThemeMode::dark);
  // User 7 has no keys of their own and still sees the global "tr": the writes for user 42 touched
  // neither the global keys nor another user.
  EXPECT_EQ(read("7").locale, (Locale{"tr", ""}));
  EXPECT_EQ(read(std::nullopt).locale, (Locale{"tr", ""}));

  // Following the system while signed in removes only the user's key; the global one applies again.
  ASSERT_TRUE(corvanta::test::runTask(prefsFor("42")->writeLocale(std::nullopt)).ok());
  EXPECT_FALSE(prefs->contains("appearance.locale.42"));
  EXPECT_EQ(read("42").locale, (Locale{"tr", ""}));
  // High contrast and pure black are global whoever is signed in.
  ASSERT_TRUE(corvanta::test::runTask(prefsFor("42")->writePureBlack(true)).ok());
  EXPECT_TRUE(read(std::nullopt).pureBlack);
  ASSERT_TRUE(corvanta::test::runTask(prefs->flush()).ok());
  // Reopening the path checks the file rather than memory. The keys come in the order they were
  // first set, so user 42's theme precedes pure black, and the removed "appearance.locale.42" is
  // gone.
  EXPECT_EQ(storage::Preferences::openSync(prefs->path())->keys(),
            (Strings{"appearance.locale", "appearance.theme", "appearance.high_contrast", "appearance.theme.42",
                     "appearance.pure_black"}));
}

TEST_F(AppearanceTest, UnknownStoredValuesReadAsTheDefaults) {
  auto prefs = store();
  prefs->setString("appearance.locale", "de");
  prefs->setString("appearance.theme", "sepia");
  prefs->setString("appearance.high_contrast", "yes");  // wrong type
  // Comparing the whole state shows that one unusable value neither fails the read nor affects its
  // neighbours.
  EXPECT_EQ(read(std::nullopt), AppearanceState{});
}

TEST_F(AppearanceTest, ErasingKeepsKeptUsersAndTheGlobalKeysUnlessNobodyIsKept) {
  auto prefs = store();
  // The value "x" means nothing for any of these keys, which shows that erasing goes by key name
  // alone.
  for (const char* key : {"appearance.locale", "appearance.theme", "appearance.high_contrast", "appearance.pure_black",
                          "appearance.locale.1", "appearance.locale.2", "appearance.theme.1", "appearance.theme.2"}) {
    prefs->setString(key, "x");
  }
  // Keeping user 2 removes just the two keys that end in ".1", so six of the eight remain.
  ASSERT_TRUE(corvanta::test::runTask(prefsFor(std::nullopt)->eraseExcept({"2"})).ok());
  EXPECT_EQ(prefs->keys(), (Strings{"appearance.locale", "appearance.theme", "appearance.high_contrast",
                                    "appearance.pure_black", "appearance.locale.2", "appearance.theme.2"}));
  // With an empty keep list the global keys go as well, leaving nothing.
  ASSERT_TRUE(corvanta::test::runTask(prefsFor(std::nullopt)->eraseExcept({})).ok());
  EXPECT_TRUE(prefs->keys().empty());
  // There is no flush before this reopening, so the erase must already have reached the file when
  // its task completes.
  EXPECT_TRUE(storage::Preferences::openSync(prefs->path())->keys().empty());
}

TEST_F(AppearanceTest, StartupAppearanceIsTheStoredUsersElseTheGlobalOne) {
  auto prefs = store();
  prefs->setString("appearance.locale", "ru");
  prefs->setString("appearance.locale.42", "ar");
  EXPECT_EQ(corvanta::test::runTask(readStartupAppearance(prefs, resolverFor("42"))).get().locale, (Locale{"ar", ""}));
  EXPECT_EQ(corvanta::test::runTask(readStartupAppearance(prefs, resolverFor(std::nullopt))).get().locale, (Locale{"ru", ""}));
  // A session that cannot be read counts as nobody signed in.
  EXPECT_EQ(corvanta::test::runTask(readStartupAppearance(prefs, sessionUnreadable)).get().locale, (Locale{"ru", ""}));
}

TEST_F(AppearanceTest, StartupAppearanceReadsNoSessionWhenNoKeyIsPerUser) {
  auto prefs = store();
  prefs->setString("appearance.locale", "ru");
  prefs->setString("appearance.theme", "dark");
  int sessionReads = 0;
  storage::UserIdResolver counting = [&sessionReads] {
    ++sessionReads;
    // The temporary resolver is gone after this line, but the task is not affected: userIs takes
    // the user by value and keeps it in the coroutine frame.
    return resolverFor("42")();
  };
  AppearanceState state = corvanta::test::runTask(readStartupAppearance(prefs, counting)).get();
  EXPECT_EQ(state.locale, (Locale{"ru", ""}));
  EXPECT_EQ(state.themeMode, ThemeMode::dark);
  // With global keys alone the user cannot alter the result, so startup must not touch the session
  // at all.
  EXPECT_EQ(sessionReads, 0);
  // A per-user theme alone makes the session count again.
  prefs->setString("appearance.theme.42", "light");
  EXPECT_EQ(corvanta::test::runTask(readStartupAppearance(prefs, counting)).get().themeMode, ThemeMode::light);
  EXPECT_EQ(sessionReads, 1);
}

// ---- the controller ------------------------------------------------------------------------------

struct Pushes {
  // Codes in the order they were pushed; a nullopt entry is a push that clears the language, not a
  // missing one.
  std::vector<std::optional<std::string>> codes;
  bool fail = false;
};

async::Task<void> recordPush(Pushes* pushes, std::optional<std::string> code) {
  // Recorded before the failure is raised, so a push that fails still shows up in the list.
  pushes->codes.push_back(code);
  if (pushes->fail) throw std::runtime_error("offline");
  co_return;
}

class AppearanceControllerTest : public AppearanceTest {
 protected:
  std::unique_ptr<state::ProviderContainer> containerFor(std::optional<std::string> user,
                                                          std::shared_ptr<storage::Preferences> prefs) {
    // The recorder reads the fixture's Pushes through this pointer at call time, so a test can set
    // fail after the container is built. The container must not outlive the fixture.
    Pushes* pushes = &pushes_;
    return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        appearancePreferencesProvider.overrideWith([user, prefs](state::Ref&) -> std::shared_ptr<AppearancePreferences> {
          return std::make_shared<SharedAppearancePreferences>(resolverFor(user), prefs);
        }),
        accountLocalePushProvider.overrideWithValue(
            [pushes](std::optional<std::string> code) { return recordPush(pushes, std::move(code)); }),
    });
  }
  static const AppearanceState* loaded(state::ProviderContainer& container) {
    // Runs the main loop until the controller has left its loading state. The result is null if
    // that ended without a value, which is why tests assert on it before the first dereference.
    corvanta::test::runUntil([&container] { return !container.read(appearanceControllerProvider).isLoading(); });
    return container.read(appearanceControllerProvider).valueOrNull();
  }

  Pushes pushes_;
};

TEST_F(AppearanceControllerTest, CommandsPublishStoreAndPushOnlyTheLanguage) {
  store()->setString("appearance.theme.42", "dark");
  auto container = containerFor("42", store());
  ASSERT_NE(loaded(*container), nullptr);
  EXPECT_EQ(loaded(*container)->themeMode, ThemeMode::dark);
  // No language is stored yet, so just the length is checked: the supported codes have two letters
  // each.
  EXPECT_EQ(container->read(appLanguageCodeProvider).size(), 2u);

  auto& controller = container->controller(appearanceControllerProvider);
  ASSERT_TRUE(corvanta::test::runTask(controller.setLocale(Locale{"fa", ""})).ok());
  EXPECT_EQ(container->read(appLanguageCodeProvider), "fa");
  ASSERT_TRUE(corvanta::test::runTask(controller.setLocale(Locale{"ru", ""}, /*sync=*/false)).ok());
  ASSERT_TRUE(corvanta::test::runTask(controller.setLocale(std::nullopt)).ok());
  ASSERT_TRUE(corvanta::test::runTask(controller.setHighContrast(true)).ok());
  ASSERT_TRUE(corvanta::test::runTask(controller.setThemeMode(ThemeMode::light)).ok());
  // Two of the five commands push: "fa" and the return to the system language. "ru" is held back
  // by sync=false, and contrast and theme are not pushed.
  EXPECT_EQ(pushes_.codes, (std::vector<std::optional<std::string>>{"fa", std::nullopt}));
  EXPECT_EQ(*loaded(*container), (AppearanceState{.themeMode = ThemeMode::light, .highContrast = true}));
  // Choosing the system language removed the user's key. The theme went to user 42's key and left
  // the global one unset.
  EXPECT_FALSE(store()->contains("appearance.locale.42"));
  EXPECT_EQ(store()->getString("appearance.theme.42"), "light");
  EXPECT_FALSE(store()->contains("appearance.theme"));

  // A failed push reaches the caller; the new language stays.
  pushes_.fail = true;
  // The push comes after the state is published and the key written, so its failure undoes
  // neither: "tr" is both shown and stored.
  auto outcome = corvanta::test::runTask(controller.setLocale(Locale{"tr", ""}));
  EXPECT_FALSE(outcome.ok());
  EXPECT_EQ(loaded(*container)->locale, (Locale{"tr", ""}));
  EXPECT_EQ(store()->getString("appearance.locale.42"), "tr");
}

TEST_F(AppearanceControllerTest, AFailedWritePutsTheOldStateBackAndPushesNothing) {
  // A plain file takes the place of the parent folder, so the store opens empty but cannot be
  // saved.
  dir_.write("blocker", "a file where the store's folder should be");
  auto broken = storage::Preferences::openSync(dir_.file("blocker/preferences.json"));
  auto container = containerFor(std::nullopt, broken);
  ASSERT_NE(loaded(*container), nullptr);
  std::vector<std::optional<Locale>> seen;
  auto subscription = container->listen(appearanceControllerProvider, [&seen](const state::AsyncValue<AppearanceState>& v) {
    // Here nullopt stands both for a state without a chosen language and for no state at all.
    seen.push_back(v.valueOrNull() ? v.valueOrNull()->locale : std::nullopt);
  });
  auto outcome = corvanta::test::runTask(container->controller(appearanceControllerProvider).setLocale(Locale{"ar", ""}));
  ASSERT_FALSE(outcome.ok());
  EXPECT_THROW(outcome.get(), storage::StorageError);
  // Two notifications are expected: the new language is published before the write, then the old
  // state returns when the write fails.
  EXPECT_EQ(seen, (std::vector<std::optional<Locale>>{Locale{"ar", ""}, std::nullopt}));
  // The push waits for a successful write, so the account never hears of a language that was
  // rolled back.
  EXPECT_TRUE(pushes_.codes.empty());
}

TEST_F(AppearanceControllerTest, AResolverThatFailsMakesTheWriteFail) {
  auto prefs = store();
  // The push provider keeps its normal value here, since the test changes the theme and a theme
  // change does not push.
  auto container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      appearancePreferencesProvider.overrideWith([prefs](state::Ref&) -> std::shared_ptr<AppearancePreferences> {
        return std::make_shared<SharedAppearancePreferences>(storage::UserIdResolver(sessionUnreadable), prefs);
      }),
  });
  // Reading fails too, which gives the default state as a value.
  ASSERT_NE(loaded(*container), nullptr);
  EXPECT_EQ(*loaded(*container), AppearanceState{});
  // The write needs the user to know which key to set. When the session cannot be read it fails
  // and the theme returns to system, rather than landing in the global key, as the empty store
  // confirms.
  auto outcome = corvanta::test::runTask(container->controller(appearanceControllerProvider).setThemeMode(ThemeMode::dark));
  EXPECT_FALSE(outcome.ok());
  EXPECT_EQ(loaded(*container)->themeMode, ThemeMode::system);
  EXPECT_TRUE(prefs->keys().empty());
}

}  // namespace
}  // namespace corvanta::appearance
