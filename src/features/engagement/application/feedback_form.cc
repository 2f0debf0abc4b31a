/*
 * Turns edits of the feedback body into a delayed search query and looks up the roadmap items that
 * resemble it. An edit clears the notice and restarts a timer; when the timer fires, the query is
 * stored and the `changed` callback runs. The lookup ends early for a short query and otherwise
 * waits for a token before it searches.
 */
#include "features/engagement/application/feedback_form.h"

#include <glib.h>

#include "app/appearance/appearance_controller.h"
#include "core/async/clock.h"
#include "core/localization/case_folding.h"
#include "core/localization/unicode_text.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/data/http_engagement_repository.h"

namespace corvanta::engagement {

FeedbackFormModel::FeedbackFormModel(FeedbackKind initialKind, std::function<void()> changed)
    : kind_(initialKind), changed_(std::move(changed)) {}

// A timer callback that runs after destruction finds the flag false or expired and returns before
// it touches `this`.
FeedbackFormModel::~FeedbackFormModel() { *alive_ = false; }

bool FeedbackFormModel::queryPending() const { return pause_ && pause_->active(); }

void FeedbackFormModel::notify() {
  if (changed_) changed_();
}

void FeedbackFormModel::bodyChanged(const std::string& body) {
  // Remembered before the reset, so that an edit notifies at once only when it removed a notice; a
  // changed query notifies later, from the timer.
  const bool hadNotice = notice_.has_value();
  notice_.reset();
  // Dropped before the comparison, so that typing back to the stored query leaves nothing pending:
  // with "dark" stored, "dark m" and then "dark" within the pause keeps the query as it is.
  pause_.reset();
  std::string candidate = queryOf(body);
  if (candidate != query_) {
    std::weak_ptr<bool> alive = alive_;
    pause_ = async::currentClock().startTimer(async::Duration(kQueryPauseMs), [this, alive, candidate] {
      if (auto still = alive.lock(); !still || !*still) return;
      query_ = candidate;
      notify();
    });
  }
  if (hadNotice) notify();
}

// Notifies for the kind first, even when the body is unchanged; bodyChanged may then notify again
// if it clears a notice.
void FeedbackFormModel::chooseKind(FeedbackKind kind, const std::string& body) {
  kind_ = kind;
  notify();
  bodyChanged(body);
}

void FeedbackFormModel::setNotice(std::optional<std::string> notice) {
  notice_ = std::move(notice);
  notify();
}

void FeedbackFormModel::setSending(bool sending) {
  sending_ = sending;
  notify();
}

std::optional<std::string> FeedbackFormModel::sendableBody(const std::string& body) {
  std::string trimmed(localization::trimWhiteSpace(body));
  // Counts code points, not bytes: "é!" takes three bytes but is two characters, so it is refused.
  if (g_utf8_strlen(trimmed.c_str(), static_cast<gssize>(trimmed.size())) < kMinBodyLength) return std::nullopt;
  return trimmed;
}

std::string FeedbackFormModel::queryOf(const std::string& body) {
  // Without a newline, find gives npos and substr takes the whole body.
  return localization::searchQueryOf(std::string_view(body).substr(0, body.find('\n')));
}

std::vector<RoadmapItem> FeedbackFormModel::shownSuggestions(const std::vector<RoadmapItem>& items) {
  std::vector<RoadmapItem> shown;
  for (const auto& item : items)
    if (item.status != FeedbackStatus::released) shown.push_back(item);
  return shown;
}

namespace {

// The strings are taken by value because the coroutine can outlive the provider callback that
// starts it.
async::Task<std::vector<RoadmapItem>> lookUpSuggestions(state::ProviderContainer* container, std::string language,
                                                        std::string query) {
  std::string token = co_await engagementToken(container);
  auto repository = container->read(engagementRepositoryProvider);
  co_return co_await repository->searchRoadmap(std::move(token), std::move(language), std::move(query));
}

async::Task<std::vector<RoadmapItem>> noSuggestions() { co_return std::vector<RoadmapItem>{}; }

}  // namespace

const state::Family<state::FutureProvider<std::vector<RoadmapItem>>, std::string> roadmapSuggestionsProvider(
    [](state::Ref& ref, const std::string& query) -> async::Task<std::vector<RoadmapItem>> {
      // Watched before the length check, so the dependency on the language exists even when the
      // query is too short to search.
      std::string language = ref.watch(appearance::appLanguageCodeProvider);
      std::string trimmed(localization::trimWhiteSpace(query));
      if (g_utf8_strlen(trimmed.c_str(), static_cast<gssize>(trimmed.size())) < 2) return noSuggestions();
      return lookUpSuggestions(&ref.container(), std::move(language), std::move(trimmed));
    });

}  // namespace corvanta::engagement
