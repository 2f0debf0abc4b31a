/*
 * Loads and changes the signed-in user's feedback, notifications, notification preferences and
 * announcements through the engagement repository. Each request takes the repository from the
 * container, waits for an access token and then calls the service. The controllers hand a loader
 * to LoadedController and make their changes in coroutines that carry a shared alive flag, tested
 * after the waits before the controller is touched again. Saved preferences invalidate the
 * notifications, and the pending announcement follows from the preferences and the announcement
 * list. Feedback diagnostics are gathered from the program's own state.
 */
#include "features/engagement/application/engagement_controller.h"

#include <glib.h>

#include "app/appearance/appearance_controller.h"
#include "core/navigation/current_screen.h"
#include "core/config/build_constants.h"
#include "core/diagnostics/playback_diagnostics.h"
#include "core/network/network_providers.h"
#include "core/state/controller_future.h"
#include "core/telemetry/telemetry_service.h"
#include "features/authentication/application/auth_controller.h"
#include "features/library/application/library_controller.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::engagement {

namespace {

// Answers from the program's state at the moment of the call and keeps nothing but the container
// pointer. It does not own the container, which must outlive it.
class ProgramDiagnosticsSource final : public DiagnosticsSource {
 public:
  explicit ProgramDiagnosticsSource(state::ProviderContainer* container) : container_(container) {}

  std::string screen() override { return container_->read(navigation::currentScreenProvider); }
  PlaybackTrace playbackTrace() override { return diagnostics::playbackDiagnostics().snapshot(); }
  bool offline() override {
    return container_->read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
  }
  // Has three answers: none while nobody is signed in or the library has no value yet, true when
  // the library's connection is unavailable, false otherwise. The library is looked up by user id,
  // so the session has to be found first.
  std::optional<bool> offlineCache() override {
    const auto* auth = container_->read(authentication::authControllerProvider).valueOrNull();
    if (!auth || !auth->session) return std::nullopt;
    const auto* library = container_->read(library::libraryControllerProvider(auth->session->userId)).valueOrNull();
    if (!library) return std::nullopt;
    return library->connectionState() == library::LibraryConnectionState::unavailable;
  }
  std::optional<std::string> deviceDescription() override {
    gchar* name = g_get_os_info(G_OS_INFO_KEY_PRETTY_NAME);
    if (!name) return std::nullopt;
    std::string text = name;
    g_free(name);
    return text;
  }

 private:
  state::ProviderContainer* container_;
};

// Wraps a finished value in a task for feedbackDiagnosticsProvider; the diagnostics themselves are
// gathered before this is called.
async::Task<FeedbackDiagnostics> ready(FeedbackDiagnostics diagnostics) { co_return diagnostics; }

}  // namespace

const state::Provider<std::shared_ptr<DiagnosticsSource>> diagnosticsSourceProvider(
    [](state::Ref& ref) -> std::shared_ptr<DiagnosticsSource> {
      return std::make_shared<ProgramDiagnosticsSource>(&ref.container());
    });

std::string languageTagOf(std::string_view locale) {
  std::string tag = l10n::canonicalLocaleName(locale);
  for (char& c : tag) {
    // A canonical name "pt_BR" becomes the tag "pt-BR".
    if (c == '_') c = '-';
  }
  return tag;
}

FeedbackDiagnostics collectFeedbackDiagnostics(DiagnosticsSource& source, std::string_view locale) {
  FeedbackDiagnostics d;
  d.screen = source.screen();
  d.playbackTrace = source.playbackTrace();
  d.connection = source.offline() ? "offline" : "online";
  d.offlineCache = source.offlineCache();
  d.osVersion = source.deviceDescription();
  d.buildNumber = std::string(config::BuildConstants::buildNumber());
  d.gitCommit = std::string(config::BuildConstants::commit());
  d.locale = languageTagOf(locale);
  return d;
}

const state::Family<state::FutureProvider<FeedbackDiagnostics>, std::string> feedbackDiagnosticsProvider(
    [](state::Ref& ref, const std::string& locale) {
      auto source = ref.read(diagnosticsSourceProvider);
      return ready(collectFeedbackDiagnostics(*source, locale));
    });


const state::Provider<EngagementEvents> engagementEventsProvider([](state::Ref& ref) -> EngagementEvents {
  std::shared_ptr<telemetry::TelemetryService> telemetry = ref.watch(telemetry::telemetryProvider);
  // The closure holds its own reference to the service, so it can be called after this callback
  // has returned; without a service it does nothing.
  return [telemetry](const std::string& name) {
    try {
      if (telemetry) telemetry->track(name);
    } catch (...) {
      // A product event never gets in the way of the action it reports.
    }
  };
});

void countEvent(state::ProviderContainer& container, const std::string& name) {
  // The closure already swallows tracking failures; this guard also covers reading the provider,
  // so counting cannot make the caller's action fail.
  try {
    const EngagementEvents& events = container.read(engagementEventsProvider);
    if (events) events(name);
  } catch (...) {
  }
}

// A failure to obtain a token passes to the caller, so the functions that wait on it stop before
// they send their request. The local pointer keeps the resolver alive during the wait.
async::Task<std::string> engagementToken(state::ProviderContainer* container) {
  std::shared_ptr<telegram_sources::AccessTokenResolver> resolver =
      container->read(telegram_sources::accessTokenResolverProvider);
  co_return co_await resolver->current();
}

namespace {

std::shared_ptr<EngagementRepository> repositoryOf(state::ProviderContainer* container) {
  return container->read(engagementRepositoryProvider);
}

async::Task<FeedbackList> loadFeedback(state::ProviderContainer* container) {
  auto repository = repositoryOf(container);
  std::string token = co_await engagementToken(container);
  co_return co_await repository->listMyFeedback(std::move(token));
}

async::Task<NotificationList> loadNotifications(state::ProviderContainer* container) {
  // The language and the repository are taken before the token wait, and the container is not used
  // after it, so the list comes in the language set when the load began.
  std::string language = container->read(appearance::appLanguageCodeProvider);
  auto repository = repositoryOf(container);
  std::string token = co_await engagementToken(container);
  co_return co_await repository->listNotifications(std::move(token), std::move(language));
}

async::Task<NotificationPreferences> loadPreferences(state::ProviderContainer* container) {
  auto repository = repositoryOf(container);
  std::string token = co_await engagementToken(container);
  co_return co_await repository->preferences(std::move(token));
}

async::Task<void> nothing() { co_return; }

}  // namespace

// The loader captures the address of the argument, not the member, because the base is constructed
// before container_ is set. The container must outlive the controller, since both keep only a
// pointer to it.
MyFeedbackController::MyFeedbackController(state::ProviderContainer& container)
    : LoadedController([c = &container] { return loadFeedback(c); }), container_(&container) {}

async::Task<FeedbackItem> MyFeedbackController::submit(std::string body, std::string context,
                                                       std::optional<FeedbackDiagnostics> diagnostics,
                                                       FeedbackKind kind) {
  // The alive flag is taken while the controller still exists and handed on as a shared pointer,
  // so submitting can read it after the controller is gone.
  return submitting(this, alive(), container_, std::move(body), std::move(context), std::move(diagnostics), kind);
}

async::Task<FeedbackItem> MyFeedbackController::submitting(MyFeedbackController* self, std::shared_ptr<bool> alive,
                                                           state::ProviderContainer* container, std::string body,
                                                           std::string context,
                                                           std::optional<FeedbackDiagnostics> diagnostics,
                                                           FeedbackKind kind) {
  auto repository = repositoryOf(container);
  std::string token = co_await engagementToken(container);
  FeedbackItem created =
      co_await repository->submitFeedback(std::move(token), std::move(body), std::move(context), std::move(diagnostics), kind);
  // The waits above may outlast the controller. The feedback has been sent by then, so created is
  // returned either way; only the event and the refresh depend on the flag.
  if (*alive) {
    countEvent(*container, "feedback_submitted");
    co_await self->refresh();
  }
  co_return created;
}

NotificationsController::NotificationsController(state::ProviderContainer& container)
    : LoadedController([c = &container] { return loadNotifications(c); }), container_(&container) {}

async::Task<void> NotificationsController::markRead() {
  const NotificationList* shown = current();
  if (!shown || shown->unreadCount == 0) return nothing();
  // Passes a copy of the list, so what gets marked is the list that was current at the call, even
  // if a refresh replaces it during the token wait.
  return marking(this, alive(), container_, *shown);
}

async::Task<void> NotificationsController::marking(NotificationsController* self, std::shared_ptr<bool> alive,
                                                   state::ProviderContainer* container, NotificationList shown) {
  // The fetch time goes with the request as its boundary. Without it the exception is raised
  // before a token is asked for, and nothing is sent.
  if (!shown.fetchedAt) throw EngagementException("Notification boundary unavailable", EngagementFailure::unexpected);
  auto repository = repositoryOf(container);
  std::string token = co_await engagementToken(container);
  std::vector<std::string> broadcasts;
  for (const auto& n : shown.items) {
    // Only items that carry a broadcast id are named one by one; if there are none, the request
    // still goes out with the fetch time.
    if (auto id = n.broadcastId()) broadcasts.push_back(*id);
  }
  co_await repository->markNotificationsRead(std::move(token), std::move(broadcasts), *shown.fetchedAt);
  if (*alive) co_await self->refresh();
}

async::Task<void> NotificationsController::dismissBroadcast(std::string broadcastId) {
  return dismissing(this, alive(), container_, std::move(broadcastId));
}

async::Task<void> NotificationsController::dismissing(NotificationsController* self, std::shared_ptr<bool> alive,
                                                      state::ProviderContainer* container, std::string broadcastId) {
  auto repository = repositoryOf(container);
  std::string token = co_await engagementToken(container);
  co_await repository->markBroadcastRead(std::move(token), std::move(broadcastId));
  if (*alive) co_await self->refresh();
}

NotificationPreferencesController::NotificationPreferencesController(state::ProviderContainer& container)
    : LoadedController([c = &container] { return loadPreferences(c); }), container_(&container) {}

async::Task<void> NotificationPreferencesController::setPreferences(PreferencesUpdate update) {
  // The counter goes up at the call, before any wait, so the order of the calls decides which
  // change is the latest.
  return setting(this, alive(), container_, std::move(update), ++generation_);
}

async::Task<void> NotificationPreferencesController::setting(NotificationPreferencesController* self,
                                                             std::shared_ptr<bool> alive,
                                                             state::ProviderContainer* container,
                                                             PreferencesUpdate update, std::uint64_t generation) {
  auto repository = repositoryOf(container);
  std::string token = co_await engagementToken(container);
  async::Outcome<NotificationPreferences> outcome;
  try {
    outcome.value = co_await repository->updatePreferences(std::move(token), std::move(update));
  } catch (...) {
    outcome.error = std::current_exception();
  }
  // The result, failure included, is dropped if the controller is gone or a later change was
  // started. With changes 1 and 2 pending, the answer to 1 finds generation_ at 2 and returns
  // quietly. The flag is tested first because self may no longer be valid.
  if (!*alive || self->generation_ != generation) co_return;
  // With preferences already loaded, the failure goes to the caller and they stay as they are;
  // with none loaded, it is published as the controller's outcome instead.
  if (outcome.error && self->current()) std::rethrow_exception(outcome.error);
  self->publish(std::move(outcome));
  container->invalidate(notificationsControllerProvider);
}

const state::ControllerProvider<MyFeedbackController> myFeedbackControllerProvider(
    [](state::Ref& ref) { return std::make_unique<MyFeedbackController>(ref.container()); });
const state::ControllerProvider<NotificationsController> notificationsControllerProvider(
    [](state::Ref& ref) { return std::make_unique<NotificationsController>(ref.container()); });
const state::ControllerProvider<NotificationPreferencesController> notificationPreferencesControllerProvider(
    [](state::Ref& ref) { return std::make_unique<NotificationPreferencesController>(ref.container()); });

void refreshNotifications(state::ProviderContainer& container) { container.invalidate(notificationsControllerProvider); }

namespace {

async::Task<std::vector<Announcement>> loadAnnouncements(state::ProviderContainer* container, std::string language) {
  auto repository = repositoryOf(container);
  std::string token = co_await engagementToken(container);
  co_return co_await repository->listAnnouncements(std::move(token), std::move(language));
}

async::Task<std::optional<Announcement>> findPendingWhatsNew(state::ProviderContainer* container) {
  try {
    const NotificationPreferences preferences =
        co_await state::controllerFutureOf(container, &notificationPreferencesControllerProvider);
    const std::vector<Announcement> announcements = co_await state::futureOf(container, &announcementsProvider);
    co_return pendingWhatsNewOf(announcements, preferences.whatsNewSeenId);
  } catch (...) {
    // Nothing to present when either cannot be read.
  }
  co_return std::nullopt;
}

}  // namespace

const state::FutureProvider<std::vector<Announcement>> announcementsProvider([](state::Ref& ref) {
  // Watched, so a change of language loads the announcements again in the new one.
  std::string language = ref.watch(appearance::appLanguageCodeProvider);
  return loadAnnouncements(&ref.container(), std::move(language));
});

std::optional<Announcement> pendingWhatsNewOf(const std::vector<Announcement>& announcements,
                                              const std::optional<std::string>& seenId) {
  // Only the first announcement counts. For the list c, b, a, a seen id of b gives c, a seen id of
  // c gives none, and no seen id gives c; b and a are not considered.
  if (announcements.empty() || announcements.front().id == seenId) return std::nullopt;
  return announcements.front();
}

// Rebuilt whenever the preferences or the list change, so a stored seen mark clears it.
const state::FutureProvider<std::optional<Announcement>> pendingWhatsNewProvider([](state::Ref& ref) {
  // The watched values are dropped: these calls only register the dependencies, and
  // findPendingWhatsNew obtains both itself through the container.
  ref.watch(notificationPreferencesControllerProvider);
  ref.watch(announcementsProvider);
  return findPendingWhatsNew(&ref.container());
});

}  // namespace corvanta::engagement
