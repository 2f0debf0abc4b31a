#pragma once

// What the shell's banners show: the stored library of the user for the offline strip, and the
// known issues of the client configuration for the service strip (the inbox's banner notifications
// join them later).

#include <string>

#include "app/widgets/banners.h"
#include "core/state/provider.h"

namespace corvanta::shell {

// When the user's library was last saved and whether it was cut. The library is read only when the
// banner asks (offline), and followed from then on.
class LibraryOfflineSnapshot final : public widgets::OfflineSnapshotSource {
 public:
  explicit LibraryOfflineSnapshot(state::ProviderContainer& container) : container_(container) {}
  widgets::OfflineSnapshotInfo snapshotInfo(const std::string& userId) const override;

 private:
  state::ProviderContainer& container_;
  mutable state::Subscription subscription_;
  mutable widgets::OfflineSnapshotInfo last_;
};

class RemoteConfigNotices final : public widgets::ServiceNoticesSource {
 public:
  explicit RemoteConfigNotices(state::ProviderContainer& container);
  std::vector<std::string> knownIssues() const override;
  std::vector<widgets::ServiceBannerNotice> banners() const override { return {}; }
  void dismissBroadcast(const std::string&) override {}

 private:
  state::ProviderContainer& container_;
  state::Subscription subscription_;
};

}  // namespace corvanta::shell
