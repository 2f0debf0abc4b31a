#pragma once

// What the application keeps of a user, part by part. Each part names its erase on disk (the store
// whose eraseExcept the local data wipe calls) and its forgetting in memory (what the process drops
// when a session ends or a new one begins); a part that keeps nothing in one of the two says so.
// Sign-out, account deletion and every sign-in go through this one list, so no part can be erased
// on disk and left in memory, or the other way round.
//
// A part of the screens' layer registers itself beside its own provider:
//   const authentication::UserPartRegistration kRestoration({"ShellRestorationStore", authentication::nothingOnDisk(),
//       [](state::ProviderContainer& c, const storage::KeptUsers&) { c.invalidate(shellRestorationStoreProvider); }});

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/state/provider.h"
#include "core/storage/local_user_data.h"

namespace corvanta::authentication {

struct UserPart {
  // The store that erases the part's data on disk; nullptr: the part keeps nothing on disk.
  using Erase = std::function<std::shared_ptr<storage::LocalUserData>(state::Ref&)>;
  // Drops what the process holds in memory for every user not in the kept set (a session that ends
  // keeps nobody; a sign-in keeps its user, whose in-memory state is still built afresh where the
  // part says so).
  using Forget = std::function<void(state::ProviderContainer&, const storage::KeptUsers&)>;

  std::string name;
  Erase erase;
  Forget forget;
};

// A part's explicit "nothing here".
UserPart::Erase nothingOnDisk();
UserPart::Forget nothingInMemory();

class UserParts {
 public:
  // Adds `part` after the others. std::logic_error when its name is taken or its erase or its
  // forgetting is missing.
  void add(UserPart part);
  // The part called `name`; std::logic_error naming it when there is none.
  const UserPart& named(const std::string& name) const;
  const std::vector<UserPart>& all() const { return parts_; }
  // Every part's forgetting, in order; one that throws is logged and the others still run, then
  // the first failure is passed on.
  void forget(state::ProviderContainer& container, const storage::KeptUsers& kept) const;

 private:
  std::vector<UserPart> parts_;
};

// The application's parts: the stores in the local data wipe's order and the in-memory state of the
// account in a fixed order, then the parts of the screens, which register as they are linked in.
UserParts& userParts();

// Registers a part at start (a static object beside the part's provider).
struct UserPartRegistration {
  explicit UserPartRegistration(UserPart part) { userParts().add(std::move(part)); }
};

}  // namespace corvanta::authentication
