#pragma once

// The service banner's notices: the known issues of another source (the client configuration's)
// and the unread banner broadcasts of the inbox, dismissed by marking the broadcast read.

#include <string>
#include <vector>

#include "app/widgets/banners.h"
#include "core/state/provider.h"

namespace corvanta::async {
class TaskScope;
}

namespace corvanta::engagement {

class InboxServiceNotices final : public widgets::ServiceNoticesSource {
 public:
  // `issues` gives the known issues and must outlive this source; `tasks` runs the dismissals.
  InboxServiceNotices(state::ProviderContainer& container, async::TaskScope& tasks,
                      widgets::ServiceNoticesSource& issues);
  ~InboxServiceNotices() override { issuesChanged_.disconnect(); }

  std::vector<std::string> knownIssues() const override { return issues_.knownIssues(); }
  std::vector<widgets::ServiceBannerNotice> banners() const override;
  // The strip goes once the inbox has reloaded without it; a refused dismissal leaves it shown.
  void dismissBroadcast(const std::string& broadcastId) override;

 private:
  state::ProviderContainer& container_;
  async::TaskScope& tasks_;
  widgets::ServiceNoticesSource& issues_;
  sigc::connection issuesChanged_;
  state::Subscription inbox_;
};

}  // namespace corvanta::engagement
