/*
 * Finds a released roadmap item the user voted for, ranks it with the other moments to celebrate,
 * and records the claims. The provider filters the inbox first and fetches the roadmap only when
 * an unread release notification exists. voteCandidatesOf turns the settled moments into keys, and
 * the store grants or refuses a key from the user's stored record. Claims and erasures of one
 * store share a serial chain, so the read and the write of one claim are not interleaved with
 * another's.
 */
#include "features/engagement/application/released_vote_prompt.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "core/async/clock.h"
#include "core/storage/preferences.h"
#include "core/time/date_time.h"
#include "features/engagement/application/engagement_controller.h"
#include "features/engagement/application/weekly_listening.h"

namespace corvanta::engagement {

ReleasedVotePromptStore::ReleasedVotePromptStore(std::shared_ptr<storage::Preferences> preferences)
    : preferences_(std::move(preferences)) {}

async::Task<bool> ReleasedVotePromptStore::claim(std::string userId, std::string key) {
  // Resolved on each call rather than in the constructor, so that creating a store does not touch
  // the shared preferences.
  auto preferences = preferences_ ? preferences_ : storage::Preferences::shared();
  return chain_.run(claiming(std::move(preferences), std::move(userId), std::move(key)));
}

async::Task<void> ReleasedVotePromptStore::eraseExcept(storage::KeptUsers kept) {
  auto preferences = preferences_ ? preferences_ : storage::Preferences::shared();
  return chain_.run(storage::erasePrefixedKeys(kKeyPrefix, std::move(kept), std::move(preferences)));
}

async::Task<bool> ReleasedVotePromptStore::claiming(std::shared_ptr<storage::Preferences> preferences,
                                                    std::string userId, std::string key) {
  const std::string prefKey = kKeyPrefix + userId;
  // Stays an empty object when nothing is stored, so a first claim finds neither seen keys nor a
  // last time.
  nlohmann::json record = nlohmann::json::object();
  if (const auto stored = preferences->getString(prefKey)) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // reaches the throw below.
    record = nlohmann::json::parse(*stored, nullptr, /*allow_exceptions=*/false);
  } else if (preferences->contains(prefKey)) {
    record = nlohmann::json();  // a value of another type
  }
  // Thrown before the write, so an unreadable record is left as it is.
  if (!record.is_object()) throw std::runtime_error("Released vote prompt record is not an object");

  std::vector<std::string> seen;
  // Entries that are not strings are skipped, and so are absent from the record written back.
  if (auto it = record.find("seen"); it != record.end() && it->is_array())
    for (const auto& entry : *it)
      if (entry.is_string()) seen.push_back(entry.get<std::string>());
  std::optional<time::DateTime> last;
  if (auto it = record.find("last"); it != record.end() && it->is_string()) last = time::parseIso8601(it->get<std::string>());

  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(async::currentClock().now());
  if (std::find(seen.begin(), seen.end(), key) != seen.end()) co_return false;
  // The end of the period is already free: after a claim on 1 March at 10:00 UTC, the next can
  // succeed from 31 March at 10:00.
  if (last && now < last->instant() + kQuietPeriod) co_return false;

  // The record has one `last` for all keys, so claiming one moment also holds back the others.
  seen.push_back(key);
  const nlohmann::json updated = {{"last", time::toIso8601String(time::DateTime::utc(now))}, {"seen", seen}};
  // A claim that could not be saved is refused, because a later call would not find it and could
  // grant it again.
  try {
    co_await preferences->setString(prefKey, updated.dump());
  } catch (const std::exception&) {
    co_return false;
  }
  co_return true;
}

const state::Provider<std::shared_ptr<ReleasedVotePromptStore>> releasedVotePromptStoreProvider(
    [](state::Ref&) { return std::make_shared<ReleasedVotePromptStore>(); }, state::Lifetime::keepAlive);

std::optional<RoadmapItem> releasedVoteCandidate(const std::vector<AppNotification>& notifications,
                                                 const std::vector<RoadmapItem>& roadmap) {
  std::vector<const AppNotification*> released;
  for (const AppNotification& n : notifications)
    if (n.kind == AppNotificationKind::roadmapUpdate && n.status == FeedbackStatus::released && n.isUnread)
      released.push_back(&n);
  // Newest first; the stable sort keeps the inbox order between equal times.
  std::stable_sort(released.begin(), released.end(), [](const AppNotification* a, const AppNotification* b) {
    return a->createdAt.instant() > b->createdAt.instant();
  });
  for (const AppNotification* n : released) {
    if (!n->feedbackId) continue;
    // A notification without a matching item does not end the search: if the newest one names an
    // item the user did not vote for, the next older one is tried.
    for (const RoadmapItem& item : roadmap)
      if (item.id == *n->feedbackId && item.status == FeedbackStatus::released && item.hasVoted) return item;
  }
  return std::nullopt;
}

namespace {

async::Task<std::optional<RoadmapItem>> noReleasedItem() { co_return std::nullopt; }

async::Task<std::optional<RoadmapItem>> releasedItemAgainstRoadmap(state::ProviderContainer* container,
                                                                   std::vector<AppNotification> items) {
  auto repository = container->read(engagementRepositoryProvider);
  std::string token = co_await engagementToken(container);
  const auto roadmap = co_await repository->listRoadmap(std::move(token), RoadmapSort::updated);
  co_return releasedVoteCandidate(items, roadmap);
}

}  // namespace

const state::Family<state::FutureProvider<std::optional<RoadmapItem>>, std::string> releasedVotePromptProvider(
    [](state::Ref& ref, const std::string& userId) -> async::Task<std::optional<RoadmapItem>> {
      if (ref.watch(weeklyListeningAccountProvider) != userId) return noReleasedItem();
      const auto& inbox = ref.watch(notificationsControllerProvider);
      if (inbox.isLoading() || inbox.hasError()) return noReleasedItem();
      const NotificationList* list = inbox.valueOrNull();
      if (!list) return noReleasedItem();
      // Uses the same conditions as releasedVoteCandidate, to spare the token and roadmap requests
      // when that function could find nothing. Change both together, or a stricter test here would
      // hide valid items.
      const bool any = std::any_of(list->items.begin(), list->items.end(), [](const AppNotification& n) {
        return n.isUnread && n.kind == AppNotificationKind::roadmapUpdate && n.status == FeedbackStatus::released;
      });
      if (!any) return noReleasedItem();
      return releasedItemAgainstRoadmap(&ref.container(), list->items);
    });

std::vector<VoteCandidate> voteCandidatesOf(const VoteMoments& moments) {
  std::vector<VoteCandidate> candidates;
  if (moments.released) candidates.push_back({moments.released->id, moments.released});
  // A lower moment waits for the higher ones, since claiming it early would start the quiet period
  // and block the release. With `partner` true and `releasedLoading` true the list is empty; once
  // loading ends without an item, the partner key comes first.
  if (moments.partner && !moments.releasedLoading) candidates.push_back({kPartnerJoinedKey, std::nullopt});
  if (moments.listening && !moments.releasedLoading && !moments.partnerLoading)
    candidates.push_back({kWeeklyListeningKey, std::nullopt});
  return candidates;
}

}  // namespace corvanta::engagement
