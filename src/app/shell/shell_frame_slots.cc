// The program's own pieces of the frame: the mini player and the desktop queue pane with the shell's
// favourite toggle, the hand-off inbox around the frame, and the badge's two unread counts.

#include <gtkmm.h>

#include "app/shell/app_shell.h"
#include "app/shell/shell_context.h"
#include "app/shell/shell_library.h"
#include "app/shell/shell_pages.h"
#include "app/shell/shell_slots.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/playback/presentation/mini_player.h"
#include "features/playback/presentation/playback_handoff_screens.h"
#include "features/playback/presentation/queue_pane.h"
#include "features/support/application/support_controller.h"

namespace corvanta::shell {
namespace {

class ProgramMiniPlayer final : public MiniPlayerSlot {
 public:
  Gtk::Widget* build(AppShell& shell, const MiniPlayerArgs& args) override {
    ShellContext& context = shell.context();
    AppShell* owner = &shell;
    playback::MiniPlayerInputs inputs;
    inputs.onOpenPlayer = args.openPlayer;
    inputs.onOpenQueue = args.openQueue;
    inputs.desktop = args.desktop;
    inputs.compact = args.compact;
    inputs.onToggleFavorite = [owner](const library::MediaItem& item) { return owner->library().toggleFavorite(item); };
    inputs.snackBars = [owner] { return owner->context().snackBars(); };
    return Gtk::make_managed<playback::MiniPlayerHost>(context.container(), context.userId(), std::move(inputs));
  }
  double pillHeight() const override { return playback::MiniPlayerHost::pillHeight(); }
  Gtk::Widget* queueButton(Gtk::Widget& built) const override {
    auto* host = dynamic_cast<playback::MiniPlayerHost*>(&built);
    return host ? host->queueButton() : nullptr;
  }
};

class ProgramQueuePane final : public QueuePaneSlot {
 public:
  Gtk::Widget* build(AppShell& shell, const QueuePaneArgs& args) override {
    AppShell* owner = &shell;
    playback::QueuePaneInputs inputs;
    inputs.userId = args.userId;
    inputs.onToggleFavorite = [owner](library::MediaItem item) {
      return owner->library().toggleFavorite(std::move(item));
    };
    inputs.onLoadMore = args.loadMore;
    inputs.onClose = args.close;
    return Gtk::make_managed<playback::QueuePane>(shell.context().container(), std::move(inputs));
  }
};

class HandoffInbox final : public FrameWrapperSlot {
 public:
  Gtk::Widget& wrap(AppShell& shell, Gtk::Widget& frame) override {
    auto& container = shell.context().container();
    return *Gtk::make_managed<playback::PlaybackHandoffInbox>(container, shell.context().userId(), frame,
                                                              playback::playbackHandoffServicesFor(container));
  }
};

// An unread count read from a provider that the source watches for its whole life.
class WatchedUnreadCount final : public UnreadCountSource {
 public:
  template <typename P, typename Read>
  WatchedUnreadCount(state::ProviderContainer& container, const P& provider, Read read) {
    subscription_ = container.listen(
        provider,
        [this, read](const auto& value) {
          const int next = read(value);
          if (next == count_) return;
          count_ = next;
          signalChanged().emit();
        },
        /*fireImmediately=*/true);
  }
  int count() const override { return count_; }

 private:
  int count_ = 0;
  state::Subscription subscription_;
};

std::shared_ptr<UnreadCountSource> unreadNotificationsOf(state::ProviderContainer& container) {
  return std::make_shared<WatchedUnreadCount>(
      container, engagement::notificationsControllerProvider,
      [](const state::AsyncValue<engagement::NotificationList>& value) {
        const engagement::NotificationList* list = value.valueOrNull();
        return list ? static_cast<int>(list->unreadCount) : 0;
      });
}

std::shared_ptr<UnreadCountSource> unreadSupportOf(state::ProviderContainer& container) {
  return std::make_shared<WatchedUnreadCount>(container, support::supportUnreadCountProvider,
                                              [](int count) { return count; });
}

}  // namespace

ShellSlots withProgramSlots(state::ProviderContainer& container, ShellSlots slots) {
  if (!slots.pages) slots.pages = makeProgramPages();
  if (!slots.miniPlayer) slots.miniPlayer = std::make_shared<ProgramMiniPlayer>();
  if (!slots.queuePane) slots.queuePane = std::make_shared<ProgramQueuePane>();
  if (!slots.handoffInbox) slots.handoffInbox = std::make_shared<HandoffInbox>();
  if (!slots.unreadNotifications) slots.unreadNotifications = unreadNotificationsOf(container);
  if (!slots.unreadSupport) slots.unreadSupport = unreadSupportOf(container);
  return slots;
}

}  // namespace corvanta::shell
