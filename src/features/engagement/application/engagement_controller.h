#pragma once

// The engagement state holders: the feedback diagnostics of a locale (a snapshot of the device's and
// the app's condition, collected when the provider is first watched, each source read once), the
// user's own requests, the notification inbox and the notification preferences.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/engagement/application/loaded_controller.h"
#include "features/engagement/data/http_engagement_repository.h"
#include "features/engagement/domain/feedback_diagnostics.h"

namespace corvanta::engagement {

// Where the diagnostics come from; tests put a fake in its place.
class DiagnosticsSource {
 public:
  virtual ~DiagnosticsSource() = default;
  virtual std::string screen() = 0;
  virtual PlaybackTrace playbackTrace() = 0;
  virtual bool offline() = 0;
  // Whether the signed-in user's library answers from its local snapshot; none when nobody is
  // signed in or the library has no state yet.
  virtual std::optional<bool> offlineCache() = 0;
  // The operating system's descriptive name; none when it cannot be told.
  virtual std::optional<std::string> deviceDescription() = 0;
};

// The program's own sources: the current screen, the playback trace, the network status, the
// sign-in and library state, and GLib's description of the system.
extern const state::Provider<std::shared_ptr<DiagnosticsSource>> diagnosticsSourceProvider;

// "en_US", "en-US" and "en_US.UTF-8" all give "en-US".
std::string languageTagOf(std::string_view locale);

FeedbackDiagnostics collectFeedbackDiagnostics(DiagnosticsSource& source, std::string_view locale);

// Keyed by the locale of the user interface where it is asked for.
extern const state::Family<state::FutureProvider<FeedbackDiagnostics>, std::string> feedbackDiagnosticsProvider;

}  // namespace corvanta::engagement

// ---- the user's requests, the inbox and the notification preferences ----

namespace corvanta::engagement {

// Reports one product event of an engagement action; never fails, never waited for.
using EngagementEvents = std::function<void(const std::string& name)>;
extern const state::Provider<EngagementEvents> engagementEventsProvider;
void countEvent(state::ProviderContainer& container, const std::string& name);

// The access token of the signed-in user, from the resolver read now.
async::Task<std::string> engagementToken(state::ProviderContainer* container);

class MyFeedbackController : public LoadedController<FeedbackList> {
 public:
  explicit MyFeedbackController(state::ProviderContainer& container);

  // Raises the submission's failure unchanged; on success counts "feedback_submitted" and reloads.
  async::Task<FeedbackItem> submit(std::string body, std::string context,
                                   std::optional<FeedbackDiagnostics> diagnostics, FeedbackKind kind);

 private:
  static async::Task<FeedbackItem> submitting(MyFeedbackController* self, std::shared_ptr<bool> alive,
                                              state::ProviderContainer* container, std::string body,
                                              std::string context, std::optional<FeedbackDiagnostics> diagnostics,
                                              FeedbackKind kind);
  state::ProviderContainer* container_;
};

class NotificationsController : public LoadedController<NotificationList> {
 public:
  explicit NotificationsController(state::ProviderContainer& container);

  // Marks the whole inbox read up to the service's own time of the list shown, then reloads.
  // Nothing unread: nothing. A list without its fetch time raises "Notification boundary
  // unavailable". A refusal is raised and the state stays.
  async::Task<void> markRead();
  // Marks one broadcast read (the service banner's dismissal), then reloads. Failures are raised.
  async::Task<void> dismissBroadcast(std::string broadcastId);

 private:
  static async::Task<void> marking(NotificationsController* self, std::shared_ptr<bool> alive,
                                   state::ProviderContainer* container, NotificationList shown);
  static async::Task<void> dismissing(NotificationsController* self, std::shared_ptr<bool> alive,
                                      state::ProviderContainer* container, std::string broadcastId);
  state::ProviderContainer* container_;
};

class NotificationPreferencesController : public LoadedController<NotificationPreferences> {
 public:
  explicit NotificationPreferencesController(state::ProviderContainer& container);

  // Sends only the values given. Of overlapping calls only the last one started publishes; a failure
  // while preferences are shown is raised and leaves them; otherwise the outcome becomes the state
  // and the inbox reloads.
  async::Task<void> setPreferences(PreferencesUpdate update);

 private:
  static async::Task<void> setting(NotificationPreferencesController* self, std::shared_ptr<bool> alive,
                                   state::ProviderContainer* container, PreferencesUpdate update,
                                   std::uint64_t generation);
  state::ProviderContainer* container_;
  std::uint64_t generation_ = 0;
};

extern const state::ControllerProvider<MyFeedbackController> myFeedbackControllerProvider;
extern const state::ControllerProvider<NotificationsController> notificationsControllerProvider;
extern const state::ControllerProvider<NotificationPreferencesController> notificationPreferencesControllerProvider;

// The stale-data refresh's target: the inbox loads again.
void refreshNotifications(state::ProviderContainer& container);

// ---- announcements and what's new ----

// The announcements in the service's order (newest first), in the app's language; a change of
// language loads them again. A failure stays until the provider is invalidated or recreated.
extern const state::FutureProvider<std::vector<Announcement>> announcementsProvider;

// The announcement to present as what's new: the head of the list unless it is the one the account
// last saw; none when the list is empty or either the list or the preferences fail. An older
// announcement is never presented once a newer one heads the list.
std::optional<Announcement> pendingWhatsNewOf(const std::vector<Announcement>& announcements,
                                              const std::optional<std::string>& seenId);
extern const state::FutureProvider<std::optional<Announcement>> pendingWhatsNewProvider;

}  // namespace corvanta::engagement
