#pragma once

// The content of the desktop queue column: the playing queue bound to the playback controller as the
// full player binds it, with paging through the shell's load-more callback under the pane's own
// flags, and a close that hides the column.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>

#include "core/async/task.h"
#include "features/library/domain/media_item.h"
#include "features/playback/presentation/queue_list.h"

namespace corvanta::playback {

class QueueActions;

struct QueuePaneInputs {
  std::string userId;
  // The shell's favourite toggle, which reports its own failures.
  std::function<async::Task<void>(library::MediaItem item)> onToggleFavorite;
  // Pages more items into the active queue; the number appended (0 when none). Absent while the
  // queue is not paged.
  std::function<async::Task<int>()> onLoadMore;
  std::function<void()> onClose;
};

class QueuePane : public Gtk::Box {
 public:
  QueuePane(state::ProviderContainer& container, QueuePaneInputs inputs);
  ~QueuePane() override;

  const QueuePaging& paging() const { return paging_; }
  PlayerQueueList& list() { return *list_; }
  QueueActions& actions() { return *actions_; }
  void loadMore();

 private:
  void refresh();

  state::ProviderContainer& container_;
  QueuePaneInputs inputs_;
  QueuePaging paging_;
  std::unique_ptr<QueueActions> actions_;
  std::unique_ptr<async::TaskScope> tasks_;
  PlayerQueueList* list_ = nullptr;
};

}  // namespace corvanta::playback
