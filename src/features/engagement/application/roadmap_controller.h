#pragma once

// The roadmap lists, one per filter, with votes and follows shown at once and rolled back when the
// service refuses them; and the comment lists of roadmap items and release notes.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/engagement/application/loaded_controller.h"
#include "features/engagement/domain/engagement.h"

namespace corvanta::engagement {

struct RoadmapKey {
  std::optional<FeedbackCategory> category;
  RoadmapSort sort = RoadmapSort::updated;
  friend auto operator<=>(const RoadmapKey&, const RoadmapKey&) = default;
};

class RoadmapController : public LoadedController<std::vector<RoadmapItem>> {
 public:
  RoadmapController(state::ProviderContainer& container, RoadmapKey key, std::string language);

  // Flip the vote or the follow the given item shows; the list shows the change at once. A refusal
  // restores the list shown when the toggle began (unless the language changed meanwhile) and is
  // raised.
  async::Task<void> toggleVote(RoadmapItem item);
  async::Task<void> toggleFollow(RoadmapItem item);

 private:
  // Shows the vote (`vote`) or the follow set to `on` on the item's entries at once, then sends it.
  async::Task<void> run(const RoadmapItem& item, bool vote, bool on, std::optional<std::string> event);
  static async::Task<void> sending(RoadmapController* self, std::shared_ptr<bool> alive,
                                   state::ProviderContainer* container, std::vector<RoadmapItem> before,
                                   std::string language, std::string itemId, bool vote, bool on,
                                   std::optional<std::string> event);

  state::ProviderContainer* container_;
};

// The comments of one roadmap item (target roadmap) or one release note (target releaseNote).
class CommentsController : public LoadedController<std::vector<RoadmapComment>> {
 public:
  CommentsController(state::ProviderContainer& container, std::string parentId, CommentTarget target);

  // Sends the text trimmed, then reloads; failures are raised and the list stays.
  async::Task<void> add(std::string text);
  async::Task<void> remove(RoadmapComment comment);

 private:
  static async::Task<void> adding(CommentsController* self, std::shared_ptr<bool> alive,
                                  state::ProviderContainer* container, std::string parentId, CommentTarget target,
                                  std::string text);
  static async::Task<void> removing(CommentsController* self, std::shared_ptr<bool> alive,
                                    state::ProviderContainer* container, std::string parentId, CommentTarget target,
                                    std::string commentId);

  state::ProviderContainer* container_;
  std::string parentId_;
  CommentTarget target_;
};

class RoadmapComments final : public CommentsController {
 public:
  RoadmapComments(state::ProviderContainer& container, std::string itemId)
      : CommentsController(container, std::move(itemId), CommentTarget::roadmap) {}
};

class ReleaseNoteComments final : public CommentsController {
 public:
  ReleaseNoteComments(state::ProviderContainer& container, std::string announcementId)
      : CommentsController(container, std::move(announcementId), CommentTarget::releaseNote) {}
};

// Reloaded when the app language changes.
extern const state::Family<state::ControllerProvider<RoadmapController>, RoadmapKey> roadmapControllerProvider;
extern const state::Family<state::ControllerProvider<RoadmapComments>, std::string> roadmapCommentsProvider;
extern const state::Family<state::ControllerProvider<ReleaseNoteComments>, std::string> releaseNoteCommentsProvider;

}  // namespace corvanta::engagement
