#include "features/downloads/application/download_worker_session.h"

#include "core/async/main_context.h"
#include "core/platform/app_lifecycle.h"
#include "features/authentication/application/auth_controller.h"
#include "features/downloads/application/download_worker.h"

namespace corvanta::downloads {

DownloadWorkerSession::DownloadWorkerSession(state::ProviderContainer& container) : container_(container) {
  std::weak_ptr<bool> alive = alive_;
  // Acts on the next main-loop turn: the worker is not built or disposed inside a notification.
  subscription_ = container_.listen(authentication::authControllerProvider, [this, alive](const auto&) {
    async::postToMain([this, alive] {
      if (!alive.expired()) follow();
    });
  });
  lifecycle_ = container_.listen(platform::appLifecycleProvider, [this](platform::AppLifecycleState state) {
    if (state == platform::AppLifecycleState::resumed) applicationResumed();
  });
  follow();
}

DownloadWorkerSession::~DownloadWorkerSession() { *alive_ = false; }

void DownloadWorkerSession::applicationResumed() {
  if (userId_) container_.controller(downloadWorkerProvider).resumeInBackground(*userId_);
}

void DownloadWorkerSession::follow() {
  const auto& value = container_.read(authentication::authControllerProvider);
  const authentication::AuthState* state = value.valueOrNull();
  if (!state) return;  // still loading, or failed: nothing is known about the user yet
  std::optional<std::string> signedIn;
  if (state->step == authentication::AuthStep::authenticated && state->session) signedIn = state->session->userId;
  if (signedIn == userId_) return;
  // The disposal interrupts the transfers of the user that left.
  if (userId_) container_.invalidate(downloadWorkerProvider);
  userId_ = signedIn;
  if (userId_) container_.controller(downloadWorkerProvider).resumeInBackground(*userId_);
}

}  // namespace corvanta::downloads
