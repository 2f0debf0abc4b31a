/*
 * Feeds the roadmap and comment lists from the engagement repository and sends the user's changes
 * back to it. Loads and sends alike read the repository from the container and await an engagement
 * token before calling it. A toggle publishes the changed list first and sends afterwards, while
 * adding or removing a comment sends first and then refreshes. The sending runs in static
 * coroutines that hold copies of what they need and a shared alive flag, because the controller
 * can be destroyed while they wait; the flag is tested before the controller is touched.
 */
#include "features/engagement/application/roadmap_controller.h"

#include "app/appearance/appearance_controller.h"
#include "features/engagement/application/engagement_controller.h"

namespace corvanta::engagement {

namespace {

// Key and language are taken by value so that they live in the coroutine's own frame while the
// token is awaited. The container is a bare pointer and has to outlive the load.
async::Task<std::vector<RoadmapItem>> loadRoadmap(state::ProviderContainer* container, RoadmapKey key,
                                                  std::string language) {
  auto repository = container->read(engagementRepositoryProvider);
  std::string token = co_await engagementToken(container);
  co_return co_await repository->listRoadmap(std::move(token), key.sort, std::move(language), key.category);
}

async::Task<std::vector<RoadmapComment>> loadComments(state::ProviderContainer* container, std::string parentId,
                                                      CommentTarget target) {
  auto repository = container->read(engagementRepositoryProvider);
  std::string token = co_await engagementToken(container);
  co_return co_await repository->listComments(std::move(token), std::move(parentId), target);
}

// Gives run(), which is a plain function and not a coroutine, a task to return when there is
// nothing to do.
async::Task<void> nothingToToggle() { co_return; }

// Text made of blanks alone gives an empty string. For " hi \n" the first kept index is 1 and the
// last is 2, so two characters from index 1 remain.
std::string trimmed(const std::string& text) {
  const char* blanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

// The loader keeps its own key and language, so it asks for the same list at each load. A new
// language arrives through a new controller, built by the provider below.
RoadmapController::RoadmapController(state::ProviderContainer& container, RoadmapKey key, std::string language)
    : LoadedController([c = &container, key, language] { return loadRoadmap(c, key, language); }),
      container_(&container) {}

async::Task<void> RoadmapController::toggleVote(RoadmapItem item) {
  // The target is the opposite of the caller's copy, not of the entry in the list. If that copy
  // says not voted while the list already shows a vote, the vote is set again and not withdrawn.
  const bool on = !item.hasVoted;
  return run(item, /*vote=*/true, on, on ? "roadmap_voted" : "roadmap_vote_withdrawn");
}

async::Task<void> RoadmapController::toggleFollow(RoadmapItem item) {
  const bool on = !item.isFollowing;
  // Unfollowing is not reported.
  return run(item, /*vote=*/false, on, on ? std::optional<std::string>("roadmap_followed") : std::nullopt);
}

// Being no coroutine, this runs up to sending() within the call itself, so the list changes before
// the returned task is awaited. The item reference is not needed after that, since its id is
// copied into sending().
async::Task<void> RoadmapController::run(const RoadmapItem& item, bool vote, bool on,
                                         std::optional<std::string> event) {
  const std::vector<RoadmapItem>* shown = current();
  if (!shown) return nothingToToggle();
  std::vector<RoadmapItem> before = *shown;
  std::vector<RoadmapItem> after = before;
  // The loop goes on after a match, so duplicates of an id change together. An id that is not in
  // the list leaves it as it was, and the change is still sent.
  for (auto& entry : after) {
    if (entry.id != item.id) continue;
    // The change as it applies to the entry shown, which may differ from the caller's copy.
    entry = vote ? entry.withVote(on) : entry.copyWith(on);
  }
  // Remembered so that a failure can tell whether the saved list is still in the language being
  // shown.
  std::string language = container_->read(appearance::appLanguageCodeProvider);
  publishValue(after);
  return sending(this, alive(), container_, std::move(before), std::move(language), item.id, vote, on,
                 std::move(event));
}

async::Task<void> RoadmapController::sending(RoadmapController* self, std::shared_ptr<bool> alive,
                                             state::ProviderContainer* container, std::vector<RoadmapItem> before,
                                             std::string language, std::string itemId, bool vote, bool on,
                                             std::optional<std::string> event) {
  // Holds the exception until the list has been put back; it is then raised to the caller
  // unchanged.
  std::exception_ptr failure;
  try {
    auto repository = container->read(engagementRepositoryProvider);
    std::string token = co_await engagementToken(container);
    if (vote) {
      co_await repository->setRoadmapVote(std::move(token), itemId, on);
    } else {
      co_await repository->setRoadmapFollow(std::move(token), on, itemId);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The flag comes first because self may no longer exist. The language is compared because the
    // saved list carries texts in the earlier language, which must not replace a list in the new
    // one.
    if (*alive && container->read(appearance::appLanguageCodeProvider) == language) self->publishValue(std::move(before));
    std::rethrow_exception(failure);
  }
  // Reached after a successful send, so a refused change is not counted.
  if (event && *alive) countEvent(*container, *event);
}

CommentsController::CommentsController(state::ProviderContainer& container, std::string parentId,
                                       CommentTarget target)
    : LoadedController([c = &container, parentId, target] { return loadComments(c, parentId, target); }),
      container_(&container),
      parentId_(std::move(parentId)),
      target_(target) {}

async::Task<void> CommentsController::add(std::string text) {
  return adding(this, alive(), container_, parentId_, target_, std::move(text));
}

async::Task<void> CommentsController::adding(CommentsController* self, std::shared_ptr<bool> alive,
                                             state::ProviderContainer* container, std::string parentId,
                                             CommentTarget target, std::string text) {
  auto repository = container->read(engagementRepositoryProvider);
  std::string token = co_await engagementToken(container);
  co_await repository->addComment(std::move(token), trimmed(text), std::move(parentId), target);
  // The comment is already stored by now. Without the controller there is no list to reload, and
  // the event is not counted either.
  if (!*alive) co_return;
  if (target == CommentTarget::roadmap) countEvent(*container, "roadmap_commented");
  co_await self->refresh();
}

async::Task<void> CommentsController::remove(RoadmapComment comment) {
  return removing(this, alive(), container_, parentId_, target_, std::move(comment.id));
}

async::Task<void> CommentsController::removing(CommentsController* self, std::shared_ptr<bool> alive,
                                               state::ProviderContainer* container, std::string parentId,
                                               CommentTarget target, std::string commentId) {
  auto repository = container->read(engagementRepositoryProvider);
  std::string token = co_await engagementToken(container);
  co_await repository->deleteComment(std::move(token), std::move(commentId), std::move(parentId), target);
  if (*alive) co_await self->refresh();
}

// Watching the language makes a change of it build a new controller, which loads the list in that
// language.
const state::Family<state::ControllerProvider<RoadmapController>, RoadmapKey> roadmapControllerProvider(
    [](state::Ref& ref, const RoadmapKey& key) {
      std::string language = ref.watch(appearance::appLanguageCodeProvider);
      return std::make_unique<RoadmapController>(ref.container(), key, std::move(language));
    });

const state::Family<state::ControllerProvider<RoadmapComments>, std::string> roadmapCommentsProvider(
    [](state::Ref& ref, const std::string& itemId) { return std::make_unique<RoadmapComments>(ref.container(), itemId); });

const state::Family<state::ControllerProvider<ReleaseNoteComments>, std::string> releaseNoteCommentsProvider(
    [](state::Ref& ref, const std::string& announcementId) {
      return std::make_unique<ReleaseNoteComments>(ref.container(), announcementId);
    });

}  // namespace corvanta::engagement
