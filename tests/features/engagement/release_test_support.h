#pragma once

// Doubles for the release tests: a token resolver with nobody signed in, and a link launcher that
// records what it was asked to open and answers as told.

#include <string>
#include <vector>

#include "core/telegram/telegram_share.h"
#include "features/authentication/domain/auth_session.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "tests/support/recording_link_launcher.h"

namespace corvanta::engagement::testing_support {

// As before sign-in: every token request fails.
class SignedOutTokens final : public telegram_sources::AccessTokenResolver {
 public:
  async::Task<std::string> current() override { throw authentication::NoAuthenticatedSession(); }
  async::Task<std::string> refresh() override { throw authentication::NoAuthenticatedSession(); }
};

using ReleaseLinkLauncher = corvanta::test::RecordingLinkLauncher;

}  // namespace corvanta::engagement::testing_support
