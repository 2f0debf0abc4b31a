#pragma once

// The client of the service's engagement API (the paths below "/engagement/"). Each call takes the
// caller's access token, runs with a 15 s time-out and turns every refusal and transport failure into
// an EngagementException; replies are read by the strict readers of engagement_wire.h, whose type
// errors reach the caller unchanged. The client keeps no state between calls and retries nothing.

#include <chrono>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/async/task.h"
#include "core/network/network_errors.h"
#include "core/state/provider.h"
#include "core/time/date_time.h"
#include "features/engagement/domain/app_release.h"
#include "features/engagement/domain/engagement.h"
#include "features/engagement/domain/feedback_diagnostics.h"

namespace corvanta::network {
class HttpClient;
}

namespace corvanta::engagement {

enum class EngagementFailure { rateLimited, openLimit, commentsFull, termsNotAccepted, invalid, notFound, connection, unexpected };

std::string_view nameOf(EngagementFailure failure);

// The diagnostics as the JSON object a request carries (the trace's events as objects).
std::shared_ptr<const nlohmann::ordered_json> diagnosticsObject(const DiagnosticsEntries& entries);

// The one error of the engagement client. A refusal carries the fixed message "The request was
// refused", never the service's own text.
class EngagementException : public std::runtime_error, public network::NetworkFailure {
 public:
  EngagementException(std::string message, EngagementFailure failure,
                      std::optional<std::int64_t> retryAfterSeconds = std::nullopt);
  const std::string& message() const { return message_; }
  EngagementFailure failure() const { return failure_; }
  // The refusal's "retry-after" header when it is a decimal integer.
  std::optional<std::int64_t> retryAfterSeconds() const { return retryAfterSeconds_; }
  bool isNetworkFailure() const override { return failure_ == EngagementFailure::connection; }
  // "EngagementException(EngagementFailure.rateLimited): The request was refused"
  std::string toString() const { return what(); }

 private:
  std::string message_;
  EngagementFailure failure_;
  std::optional<std::int64_t> retryAfterSeconds_;
};

// The changes of one preferences update; only the values given are sent.
struct PreferencesUpdate {
  std::optional<bool> productUpdates{};
  std::optional<bool> requestUpdates{};
  std::optional<bool> telegramMessages{};
  std::optional<std::string> whatsNewSeenId{};
};

class EngagementRepository {
 public:
  virtual ~EngagementRepository() = default;

  virtual async::Task<FeedbackList> listMyFeedback(std::string token) = 0;
  // Diagnostics are sent only when given and not empty.
  virtual async::Task<FeedbackItem> submitFeedback(std::string token, std::string body, std::string context,
                                                   std::optional<FeedbackDiagnostics> diagnostics,
                                                   FeedbackKind kind) = 0;
  // Without the items of kind newMedia; the unread count as the service gives it.
  virtual async::Task<NotificationList> listNotifications(std::string token, std::string locale) = 0;
  virtual async::Task<void> markNotificationsRead(std::string token, std::vector<std::string> broadcastIds,
                                                  time::DateTime readThrough) = 0;
  virtual async::Task<void> markBroadcastRead(std::string token, std::string broadcastId) = 0;
  virtual async::Task<std::vector<RoadmapItem>> listRoadmap(std::string token, RoadmapSort sort = RoadmapSort::updated,
                                                            std::optional<std::string> locale = std::nullopt,
                                                            std::optional<FeedbackCategory> category = std::nullopt) = 0;
  virtual async::Task<std::vector<RoadmapItem>> searchRoadmap(std::string token, std::string locale,
                                                              std::string query) = 0;
  virtual async::Task<void> setRoadmapVote(std::string token, std::string itemId, bool voted) = 0;
  virtual async::Task<void> setRoadmapFollow(std::string token, bool following, std::string itemId) = 0;
  // The parent is the roadmap item for target roadmap, the announcement for releaseNote.
  virtual async::Task<std::vector<RoadmapComment>> listComments(std::string token, std::string parentId,
                                                                CommentTarget target = CommentTarget::roadmap) = 0;
  virtual async::Task<RoadmapComment> addComment(std::string token, std::string body, std::string parentId,
                                                 CommentTarget target = CommentTarget::roadmap) = 0;
  virtual async::Task<void> deleteComment(std::string token, std::string commentId, std::string parentId,
                                          CommentTarget target = CommentTarget::roadmap) = 0;
  virtual async::Task<NotificationPreferences> preferences(std::string token) = 0;
  virtual async::Task<NotificationPreferences> updatePreferences(std::string token, PreferencesUpdate update) = 0;
  virtual async::Task<std::vector<Announcement>> listAnnouncements(std::string token, std::string locale) = 0;
  // None withdraws the reaction.
  virtual async::Task<void> setAnnouncementReaction(std::string token, std::string announcementId,
                                                    std::optional<AnnouncementReaction> reaction) = 0;
  // Without a token no authorization is sent; a reply that is not an object (JSON null) gives none.
  virtual async::Task<std::optional<AppRelease>> latestRelease(std::optional<std::string> token, std::string locale,
                                                               std::string platform) = 0;
};

class HttpEngagementRepository final : public EngagementRepository {
 public:
  static constexpr std::chrono::seconds kTimeout{15};

  // `baseUrl` loses one trailing "/". Without a client, a client of its own is used.
  explicit HttpEngagementRepository(std::string baseUrl, std::shared_ptr<network::HttpClient> client = nullptr);

  async::Task<FeedbackList> listMyFeedback(std::string token) override;
  async::Task<FeedbackItem> submitFeedback(std::string token, std::string body, std::string context,
                                           std::optional<FeedbackDiagnostics> diagnostics, FeedbackKind kind) override;
  async::Task<NotificationList> listNotifications(std::string token, std::string locale) override;
  async::Task<void> markNotificationsRead(std::string token, std::vector<std::string> broadcastIds,
                                          time::DateTime readThrough) override;
  async::Task<void> markBroadcastRead(std::string token, std::string broadcastId) override;
  async::Task<std::vector<RoadmapItem>> listRoadmap(std::string token, RoadmapSort sort = RoadmapSort::updated,
                                                    std::optional<std::string> locale = std::nullopt,
                                                    std::optional<FeedbackCategory> category = std::nullopt) override;
  async::Task<std::vector<RoadmapItem>> searchRoadmap(std::string token, std::string locale, std::string query) override;
  async::Task<void> setRoadmapVote(std::string token, std::string itemId, bool voted) override;
  async::Task<void> setRoadmapFollow(std::string token, bool following, std::string itemId) override;
  async::Task<std::vector<RoadmapComment>> listComments(std::string token, std::string parentId,
                                                        CommentTarget target = CommentTarget::roadmap) override;
  async::Task<RoadmapComment> addComment(std::string token, std::string body, std::string parentId,
                                         CommentTarget target = CommentTarget::roadmap) override;
  async::Task<void> deleteComment(std::string token, std::string commentId, std::string parentId,
                                  CommentTarget target = CommentTarget::roadmap) override;
  async::Task<NotificationPreferences> preferences(std::string token) override;
  async::Task<NotificationPreferences> updatePreferences(std::string token, PreferencesUpdate update) override;
  async::Task<std::vector<Announcement>> listAnnouncements(std::string token, std::string locale) override;
  async::Task<void> setAnnouncementReaction(std::string token, std::string announcementId,
                                            std::optional<AnnouncementReaction> reaction) override;
  async::Task<std::optional<AppRelease>> latestRelease(std::optional<std::string> token, std::string locale,
                                                       std::string platform) override;


 private:
  std::string baseUrl_;
  std::shared_ptr<network::HttpClient> client_;
};

// The repository over the shared client and the service base URL; a new client gives a new one.
extern const state::Provider<std::shared_ptr<EngagementRepository>> engagementRepositoryProvider;

}  // namespace corvanta::engagement
