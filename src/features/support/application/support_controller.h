#pragma once

// The one place where the signed-in user's support conversation is loaded, cached, written to and
// counted. Its state is the SupportView: the conversation (from the service, or the cache when
// offline or unreachable), the outbox and the unread count that the shell's badge, the settings and
// Home's inbox card show.
//
// The outbox: a message is stored before it is posted, keeps its client message id across retries,
// is marked failed when a delivery fails and leaves the outbox only when a conversation read from
// the service shows it. A message restored after a restart that was still posting is marked failed
// by the first load that does not find it, so the user can send it again (its id lets the service
// recognise a copy that did arrive).
//
//   auto& support = container.controller(supportConversationControllerProvider);
//   co_await support.send("  Where are my files?  ", std::nullopt);
//   int unread = container.read(supportUnreadCountProvider);

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/async_value.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "features/support/data/http_support_repository.h"
#include "features/support/domain/support_records.h"

namespace corvanta::support {

struct SupportView {
  // None when the account has none or none could be read. Shared by the views published after it: a
  // new count or outbox does not copy a long conversation.
  std::shared_ptr<const SupportConversation> conversation;
  std::vector<PendingSupportMessage> pending;   // the outbox, in the order the messages were written
  int unreadCount = 0;                          // support's visible messages after the seen mark
  std::optional<std::string> telegramUsername;  // once the service has given it

  SupportView withPending(std::vector<PendingSupportMessage> nextPending, int nextUnreadCount) const {
    SupportView copy = *this;
    copy.pending = std::move(nextPending);
    copy.unreadCount = nextUnreadCount;
    return copy;
  }

  // Compares the conversations' contents: a load that read the same conversation again is no change.
  friend bool operator==(const SupportView& a, const SupportView& b) {
    const bool sameConversation = a.conversation == b.conversation ||
                                  (a.conversation && b.conversation && *a.conversation == *b.conversation);
    return sameConversation && a.pending == b.pending && a.unreadCount == b.unreadCount &&
           a.telegramUsername == b.telegramUsername;
  }
};

// Support's visible inbound messages created after `seenAt` (all of them without a mark).
int unreadSupportMessages(const std::optional<SupportConversation>& conversation,
                          const std::optional<time::DateTime>& seenAt);

class SupportConversationController : public state::Controller<state::AsyncValue<SupportView>> {
 public:
  explicit SupportConversationController(state::Ref& ref);
  ~SupportConversationController() override;

  // Loads again in place: the previous view stays readable while it runs, and a failure keeps it
  // beside the error. A change of the network status and the refresh of stale data do this.
  void reload();
  // Loads again without passing through loading; true when the load succeeded. A network failure
  // keeps the previous view (with the current outbox). Only the newest of overlapping refreshes
  // publishes. Never fails.
  async::Task<bool> refresh();
  // Adds the trimmed message to the outbox and delivers it; an empty message does nothing. A failed
  // delivery marks the entry failed and reaches the caller.
  async::Task<void> send(std::string body, std::optional<SupportDiagnostics> diagnostics);
  // Delivers an entry again with the same client message id.
  async::Task<void> retry(PendingSupportMessage entry);
  // Moves the seen mark to the newest message and sets the unread count to 0. Never fails.
  async::Task<void> markSeen();
  // Each calls the service, then refreshes; failures reach the caller.
  async::Task<void> rate(std::string satisfaction);
  async::Task<void> close();
  async::Task<void> reopen();

  const std::vector<PendingSupportMessage>& outbox() const;

 private:
  struct Inner;
  using InnerPtr = std::shared_ptr<Inner>;

  struct Loaded {
    std::optional<SupportView> view;
    std::exception_ptr error;
  };
  static async::Task<SupportView> load(InnerPtr in);
  static async::Task<Loaded> loadCatching(InnerPtr in);
  static async::Task<std::optional<SupportConversation>> conversationStep(InnerPtr in, std::optional<std::string> user,
                                                                          bool offline);
  static void settle(Inner& in, const std::optional<std::string>& user, const std::optional<SupportConversation>& conversation);
  static void failRestored(Inner& in, const std::optional<std::string>& user);
  static async::Task<void> reloadRun(InnerPtr in);
  static async::Task<bool> refreshRun(InnerPtr in);
  static async::Task<void> sendRun(InnerPtr in, std::string body, std::optional<SupportDiagnostics> diagnostics);
  static async::Task<void> retryRun(InnerPtr in, PendingSupportMessage entry);
  static async::Task<void> deliver(InnerPtr in, PendingSupportMessage entry);
  static async::Task<void> markSeenRun(InnerPtr in);
  enum class Command { rate, close, reopen };
  static async::Task<void> commandRun(InnerPtr in, Command command, std::string satisfaction);
  static void setPending(Inner& in, std::vector<PendingSupportMessage> list, const std::optional<std::string>& user);

  // The signed-in user's id; a change of user drops what belonged to the previous one.
  std::optional<std::string> userId();
  void publishView(SupportView view);

  state::Ref& ref_;
  InnerPtr inner_;
  async::TaskScope tasks_;  // last: the load and the outbox writes in flight are cancelled first
};

// The support client over the shared client and the service base URL; never disposed for being unwatched.
extern const state::Provider<std::shared_ptr<SupportRepository>> supportRepositoryProvider;
// The service's Telegram connection, asked with the signed-in user's token; unknown on any failure.
extern const state::FutureProvider<TelegramConnectionStatus> telegramConnectionStatusProvider;
// Built when first watched, disposed when nobody watches; a failed load is not retried by itself.
extern const state::ControllerProvider<SupportConversationController> supportConversationControllerProvider;
// The published view's unread count, 0 while none was published; a reload keeps the previous count.
extern const state::Provider<int> supportUnreadCountProvider;

// The refresh of stale data: loads the conversation again when its controller is alive, keeping the
// current view readable meanwhile.
void refreshSupportConversation(state::ProviderContainer& container);

}  // namespace corvanta::support
