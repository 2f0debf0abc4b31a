#pragma once

// The one pending incoming link: received from the command line, the links channel or a pasted
// message link, kept for an hour (in memory and in PendingLinkStore) and tied to the user it was
// opened for. The signed-in shell opens it when `belongsTo` its user and clears it afterwards.
//
//   auto& links = container.controller(navigation::incomingLinkControllerProvider);
//   links.receive("corvanta://open/library");

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/async/generation.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/navigation/domain/incoming_link.h"
#include "core/state/controller.h"
#include "core/state/provider.h"
#include "core/storage/user_id_resolver.h"

namespace corvanta::navigation {

class PendingLinkStore;

class IncomingLinkController : public state::Controller<std::optional<IncomingLink>> {
 public:
  // Publishes nothing and restores a stored link in the background. `signedInUser` tells whom a
  // link is for (empty: nobody is signed in).
  IncomingLinkController(std::shared_ptr<PendingLinkStore> store, storage::UserIdResolver signedInUser);

  // Takes `uri` as the pending link (unbound, one hour) when it is a link; false leaves everything as it was.
  bool receive(std::string_view uri);
  // The shell opens the link for `userId`: the link is stored again as that user's.
  void bind(std::string userId);
  // False when the link is bound to another user or has expired.
  bool belongsTo(const std::string& userId) const;
  void clear();

  const std::optional<std::string>& boundUser() const { return boundUser_; }
  // Moves on whenever a link is received or cleared: work begun for one link checks it is still the one.
  std::uint64_t generation() const { return generation_.current().value(); }
  std::optional<std::chrono::system_clock::time_point> expiresAt() const { return expiresAt_; }

 private:
  static async::Task<void> restore(IncomingLinkController* self, async::Generation::Ticket ticket);
  static async::Task<void> persist(IncomingLinkController* self, std::string uri, async::Generation::Ticket ticket);
  void saveInBackground(std::optional<std::string> uri, std::optional<std::string> userId,
                        std::optional<std::chrono::system_clock::time_point> expiresAt);

  std::shared_ptr<PendingLinkStore> store_;
  storage::UserIdResolver signedInUser_;
  async::Generation generation_;
  std::optional<std::string> boundUser_;
  std::optional<std::chrono::system_clock::time_point> expiresAt_;
  async::TaskScope tasks_;  // last: work in flight is cancelled first
};

// Lives for the process. Built here without anyone signed in; the start-up's wiring builds it with
// the sign-in feature's answer (app/startup/core_wiring.h).
extern const state::ControllerProvider<IncomingLinkController> incomingLinkControllerProvider;

}  // namespace corvanta::navigation
