#pragma once

// Where the appearance choices are kept. The language and the theme mode are per user once a user is
// signed in ("appearance.locale.<id>", "appearance.theme.<id>") and global before
// ("appearance.locale", "appearance.theme"); high contrast and pure black are always global.

#include <memory>
#include <optional>
#include <string>

#include "app/appearance/appearance_seams.h"
#include "core/async/task.h"
#include "core/storage/local_user_data.h"
#include "core/storage/user_id_resolver.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::appearance {

class AppearancePreferences : public storage::LocalUserData {
 public:
  virtual async::Task<std::optional<std::string>> readLocale() = 0;
  virtual async::Task<std::optional<std::string>> readTheme() = 0;
  virtual async::Task<std::optional<bool>> readHighContrast() = 0;
  virtual async::Task<std::optional<bool>> readPureBlack() = 0;
  // Nothing removes the stored language (follow the system).
  virtual async::Task<void> writeLocale(std::optional<std::string> languageCode) = 0;
  virtual async::Task<void> writeTheme(std::string modeName) = 0;
  virtual async::Task<void> writeHighContrast(bool on) = 0;
  virtual async::Task<void> writePureBlack(bool on) = 0;
};

class SharedAppearancePreferences : public AppearancePreferences {
 public:
  static constexpr const char* kLocaleKey = "appearance.locale";
  static constexpr const char* kThemeKey = "appearance.theme";
  static constexpr const char* kLocalePrefix = "appearance.locale.";
  static constexpr const char* kThemePrefix = "appearance.theme.";
  static constexpr const char* kHighContrastKey = "appearance.high_contrast";
  static constexpr const char* kPureBlackKey = "appearance.pure_black";

  // No resolver: nobody is signed in. No store: the process-wide preferences, opened on first use.
  explicit SharedAppearancePreferences(storage::UserIdResolver resolver = {}, std::shared_ptr<storage::Preferences> store = nullptr);

  async::Task<std::optional<std::string>> readLocale() override;
  async::Task<std::optional<std::string>> readTheme() override;
  async::Task<std::optional<bool>> readHighContrast() override;
  async::Task<std::optional<bool>> readPureBlack() override;
  async::Task<void> writeLocale(std::optional<std::string> languageCode) override;
  async::Task<void> writeTheme(std::string modeName) override;
  async::Task<void> writeHighContrast(bool on) override;
  async::Task<void> writePureBlack(bool on) override;
  // Per-user keys of users not kept; with nobody kept, the global keys too.
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

 private:
  async::Task<std::optional<std::string>> read(std::string globalKey, std::string prefix);
  async::Task<std::string> writeKey(std::string globalKey, std::string prefix);
  async::Task<std::optional<std::string>> userId();
  std::shared_ptr<storage::Preferences> store();

  storage::UserIdResolver resolver_;
  std::shared_ptr<storage::Preferences> store_;
};

}  // namespace corvanta::appearance
