#pragma once

// The sign-in screen's contact-support button asks the support client for the staff's Telegram user
// name with the token of the session in the session store (the account may be suspended, so the
// sign-in state has none to give). Without a stored session nothing is asked.

#include <optional>
#include <string>

#include "core/state/provider.h"
#include "features/authentication/presentation/sign_in_ports.h"

namespace corvanta::support {

class StoredSessionSupportUserName final : public authentication::SupportUserNameSource {
 public:
  explicit StoredSessionSupportUserName(state::ProviderContainer& container) : container_(container) {}

  // Failures reach the caller, which opens the site's contact page instead.
  async::Task<std::optional<std::string>> telegramUserName() override;

 private:
  state::ProviderContainer& container_;
};

}  // namespace corvanta::support
