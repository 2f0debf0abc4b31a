#pragma once

// Keeps the download worker working for the signed-in user: it resumes the worker when a user is
// signed in (at start-up with a restored session too), and disposes of it when that user signs out
// or another one signs in, so that no download of one account runs into the next. Each return of the
// application to the front (the lifecycle source resuming) gives waiting downloads another go.

#include <optional>
#include <string>

#include "core/state/provider.h"

namespace corvanta::downloads {

class DownloadWorkerSession {
 public:
  explicit DownloadWorkerSession(state::ProviderContainer& container);
  ~DownloadWorkerSession();
  DownloadWorkerSession(const DownloadWorkerSession&) = delete;
  DownloadWorkerSession& operator=(const DownloadWorkerSession&) = delete;

  // The application came back to the foreground: downloads that waited (for the network, for space,
  // after a stop) get another go for the signed-in user.
  void applicationResumed();

  // The user the worker works for now.
  const std::optional<std::string>& userId() const { return userId_; }

 private:
  void follow();

  state::ProviderContainer& container_;
  state::Subscription subscription_;
  state::Subscription lifecycle_;
  std::optional<std::string> userId_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::downloads
