#pragma once

// The Home celebration's moments and its claim store. A moment is celebrated at most once per
// account, and no two celebrations come within 30 days of each other; the record of claims is kept
// per user in the preferences ("released_vote_prompt_v1_<user id>": a JSON object with "last", the
// time of the last claim in UTC ISO 8601, and "seen", the keys claimed in order). Like the other
// per-user data it goes with the local data wipe: it names the user and what they voted for.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/serial_chain.h"
#include "core/async/task.h"
#include "core/state/provider.h"
#include "core/storage/local_user_data.h"
#include "features/engagement/domain/engagement.h"

namespace corvanta::storage {
class Preferences;
}

namespace corvanta::engagement {

class ReleasedVotePromptStore final : public storage::LocalUserData {
 public:
  static constexpr const char* kKeyPrefix = "released_vote_prompt_v1_";
  static constexpr std::chrono::seconds kQuietPeriod{30 * 24 * 3600};

  // Without preferences, the process-wide ones are used.
  explicit ReleasedVotePromptStore(std::shared_ptr<storage::Preferences> preferences = nullptr);

  // True when the celebration of `key` may show now, after recording it; false when the key was
  // claimed before or the last claim is less than 30 days old. Claims run one after another. A
  // stored value that is not a JSON object fails the claim.
  async::Task<bool> claim(std::string userId, std::string key);
  // In the chain of the claims, so that a claim running meanwhile cannot write the key back.
  async::Task<void> eraseExcept(storage::KeptUsers kept) override;

 private:
  static async::Task<bool> claiming(std::shared_ptr<storage::Preferences> preferences, std::string userId,
                                    std::string key);
  std::shared_ptr<storage::Preferences> preferences_;
  async::SerialChain chain_;
};

// One store for the process.
extern const state::Provider<std::shared_ptr<ReleasedVotePromptStore>> releasedVotePromptStoreProvider;

// The item of the newest unread "released" roadmap update whose roadmap item is released and was
// voted for by the user; none when no notification finds one.
std::optional<RoadmapItem> releasedVoteCandidate(const std::vector<AppNotification>& notifications,
                                                 const std::vector<RoadmapItem>& roadmap);

// The released item to celebrate for a user: none while that user is not the one signed in, while
// the inbox loads or failed, or when it holds no unread released update; otherwise read against
// the whole roadmap, whose failure is this provider's error.
extern const state::Family<state::FutureProvider<std::optional<RoadmapItem>>, std::string> releasedVotePromptProvider;

inline constexpr const char* kPartnerJoinedKey = "partner-joined-v1";
inline constexpr const char* kWeeklyListeningKey = "weekly-listening-v1";

struct VoteCandidate {
  std::string key;
  std::optional<RoadmapItem> release;
  friend bool operator==(const VoteCandidate&, const VoteCandidate&) = default;
};

// What the three moments say now, as the celebration card reads them.
struct VoteMoments {
  std::optional<RoadmapItem> released;
  bool releasedLoading = false;
  bool partner = false;
  bool partnerLoading = false;
  bool listening = false;
};

// In order of preference: the released item; the partner moment once the released one has settled;
// the listening moment once both have settled.
std::vector<VoteCandidate> voteCandidatesOf(const VoteMoments& moments);

}  // namespace corvanta::engagement
