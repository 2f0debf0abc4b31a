/*
 * Joins two sources of service notices into one: known issues pass through from the wrapped
 * source, and banners are picked from the inbox state at each call. A change in either re-emits
 * signalChanged().
 */
#include "features/engagement/presentation/inbox_service_notices.h"

#include "core/async/task_scope.h"
#include "features/engagement/application/engagement_controller.h"

namespace corvanta::engagement {

InboxServiceNotices::InboxServiceNotices(state::ProviderContainer& container, async::TaskScope& tasks,
                                         widgets::ServiceNoticesSource& issues)
    : container_(container), tasks_(tasks), issues_(issues) {
  // The callback holds this, and a sigc::connection does not disconnect when it is destroyed, so
  // the destructor has to do it.
  issuesChanged_ = issues_.signalChanged().connect([this] { signalChanged().emit(); });
  inbox_ = container_.listen(notificationsControllerProvider, [this](const auto&) { signalChanged().emit(); });
}

std::vector<widgets::ServiceBannerNotice> InboxServiceNotices::banners() const {
  std::vector<widgets::ServiceBannerNotice> notices;
  const NotificationList* list = container_.read(notificationsControllerProvider).valueOrNull();
  // An inbox without a value yet gives no banners.
  if (!list) return notices;
  for (const AppNotification& item : list->items) {
    if (!item.isBanner || !item.isUnread) continue;
    notices.push_back({item.id, item.broadcastId(), item.title, item.body});
  }
  return notices;
}

void InboxServiceNotices::dismissBroadcast(const std::string& broadcastId) {
  async::spawn(tasks_, container_.controller(notificationsControllerProvider).dismissBroadcast(broadcastId),
               [](const auto&) {});
}

}  // namespace corvanta::engagement
