#pragma once

// The update the service announces for this build: the newest release, whether it forces or offers
// an update, the 7-day snooze of an offered version, where the update button may send the user, and
// the store review service (which never asks for a review on this platform).

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/engagement/domain/app_release.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::engagement {

// Remembers, for the whole installation (not per user, kept across sign-outs), one offered version
// the user put aside and until when.
class UpdateSnoozeStore {
 public:
  static constexpr std::string_view kVersionKey = "update_snoozed_version_v1";
  static constexpr std::string_view kUntilKey = "update_snoozed_until_v1";
  static constexpr std::chrono::seconds kSnooze{604800};

  // Without preferences, the process-wide ones.
  explicit UpdateSnoozeStore(std::shared_ptr<storage::Preferences> preferences = nullptr);

  // True only for exactly the stored version, before its stored end, and while that end lies at
  // most 7 days ahead (an end further out means the clock was turned back, and does not count).
  async::Task<bool> isSnoozed(std::string version);
  // Puts `version` aside for 7 days from now; a failed write is raised.
  async::Task<void> snooze(std::string version);

 private:
  std::shared_ptr<storage::Preferences> preferences() const;
  std::shared_ptr<storage::Preferences> preferences_;
};

extern const state::Provider<std::shared_ptr<UpdateSnoozeStore>> updateSnoozeStoreProvider;

// The update pending for the running version, or none: forced when the release leaves it behind
// (a snooze never hides that), offered when the release should be offered and its version is not
// snoozed. Asked without a token when there is none (before sign-in); every failure gives none.
extern const state::FutureProvider<std::optional<PendingUpdate>> pendingUpdateProvider;

// The links the update button may open: the release's download link when it is an absolute https
// link, else none. The service's text never chooses another kind of application, and a malformed
// one is simply no destination.
std::vector<std::string> updateDestinations(const AppRelease& release);

// The store review of platforms that have an app store. This build configures no store link, and
// the desktop has no in-app review, so a request does nothing.
class StoreReviewService {
 public:
  // The store's host and path of an app's details page.
  static constexpr std::string_view kStoreHost = "play.google.com";
  static constexpr std::string_view kDetailsPath = "/store/apps/details";

  StoreReviewService(std::string configuredLink, std::string storeId, std::string platform);

  // `link` when it is an https link to the store's details page of `storeId`: no fragment, no user
  // information, no port but 443, and the query parameter "id" equal to `storeId`; else none.
  static std::optional<std::string> validPlayLink(std::string_view link, std::string_view storeId);

  const std::optional<std::string>& storeLink() const { return storeLink_; }
  const std::string& platform() const { return platform_; }
  // Completes at once; nothing is asked on this platform.
  async::Task<void> requestAtMoment();

 private:
  std::optional<std::string> storeLink_;
  std::string platform_;
};

extern const state::Provider<std::shared_ptr<StoreReviewService>> storeReviewServiceProvider;

}  // namespace corvanta::engagement
