#include "app/shell/shell_banner_sources.h"

#include "core/config/remote_config_controller.h"
#include "features/library/application/library_controller.h"

namespace corvanta::shell {
namespace {

widgets::OfflineSnapshotInfo infoOf(const state::AsyncValue<library::LibraryState>& value) {
  widgets::OfflineSnapshotInfo info;
  if (const library::LibraryState* state = value.valueOrNull()) {
    info.cachedAt = state->cachedAt();
    info.cacheTruncated = state->cacheTruncated();
  }
  return info;
}

}  // namespace

widgets::OfflineSnapshotInfo LibraryOfflineSnapshot::snapshotInfo(const std::string& userId) const {
  const auto& provider = library::libraryControllerProvider(userId);
  if (!subscription_.active()) {
    auto* self = const_cast<LibraryOfflineSnapshot*>(this);
    subscription_ = container_.listen(provider, [self](const state::AsyncValue<library::LibraryState>& value) {
      const auto info = infoOf(value);
      if (info == self->last_) return;
      self->last_ = info;
      self->signalChanged().emit();
    });
  }
  last_ = infoOf(container_.read(provider));
  return last_;
}

RemoteConfigNotices::RemoteConfigNotices(state::ProviderContainer& container) : container_(container) {
  subscription_ = container_.listen(config::remoteConfigControllerProvider, [this](const auto&) { signalChanged().emit(); });
}

std::vector<std::string> RemoteConfigNotices::knownIssues() const {
  std::vector<std::string> messages;
  for (const auto& issue : container_.read(config::remoteConfigControllerProvider).issuesFor())
    messages.push_back(issue.message);
  return messages;
}

}  // namespace corvanta::shell
