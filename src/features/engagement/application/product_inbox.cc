/*
 * Scans the inbox once in list order: for items that are read, unread, unread, the head is the
 * second item and `more` is 1.
 */
#include "features/engagement/application/product_inbox.h"

namespace corvanta::engagement {

InboxHead inboxHeadOf(const state::AsyncValue<NotificationList>& inbox) {
  InboxHead head;
  const NotificationList* list = inbox.valueOrNull();
  if (!list) return head;
  std::int64_t unread = 0;
  for (const AppNotification& n : list->items) {
    if (!n.isUnread) continue;
    if (!head.first) head.first = n;
    ++unread;
  }
  if (head.first) head.more = unread - 1;
  return head;
}

}  // namespace corvanta::engagement
