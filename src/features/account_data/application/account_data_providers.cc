/*
 * Connects the account-data repository to the providers that screens watch, and redeems invite
 * codes. Each operation first awaits the current access token and then passes it to the
 * repository. A failed load leaves its task as an exception, while redemption turns exceptions
 * into a networkError result.
 */
#include "features/account_data/application/account_data_providers.h"

#include "core/network/network_providers.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::account_data {
namespace {

using Resolver = std::shared_ptr<telegram_sources::AccessTokenResolver>;
using Repository = std::shared_ptr<HttpAccountDataRepository>;

// Each read takes the resolver and the repository as they are now (read, not watched): a new
// client alone does not reload what the screens show.
async::Task<AccountDataSummary> loadSummary(Resolver resolver, Repository repository) {
  // The resolver and repository are by-value parameters, so the coroutine frame owns both across
  // each suspension, even if their providers are rebuilt meanwhile.
  std::string token = co_await resolver->current();
  co_return co_await repository->summary(std::move(token));
}

async::Task<std::vector<OperatorAccess>> loadAccessLog(Resolver resolver, Repository repository) {
  std::string token = co_await resolver->current();
  co_return co_await repository->accessLog(std::move(token));
}

async::Task<Referral> loadReferral(Resolver resolver, Repository repository) {
  std::string token = co_await resolver->current();
  co_return co_await repository->referral(std::move(token));
}

// The awaits sit inside the try, so a failed token lookup and a failed request end in the same
// result, and the caller has no exception from either to handle.
async::Task<ReferralRedemptionResult> redeemWith(Resolver resolver, Repository repository, std::string code) {
  try {
    std::string token = co_await resolver->current();
    co_return co_await repository->redeemReferral(std::move(token), std::move(code));
  } catch (...) {
    co_return ReferralRedemptionResult::networkError;
  }
}

// A coroutine of its own because redeemReferralCode() is a plain function and needs a task to
// return when its reads throw.
async::Task<ReferralRedemptionResult> failedRedemption() { co_return ReferralRedemptionResult::networkError; }

}  // namespace

// Watches the base URL and the client, so a change of either builds a new repository. Loads
// already running keep the one they were given.
const state::Provider<std::shared_ptr<HttpAccountDataRepository>> accountDataRepositoryProvider(
    [](state::Ref& ref) {
      return std::make_shared<HttpAccountDataRepository>(ref.watch(network::serviceBaseUrlProvider),
                                                         ref.watch(network::httpClientProvider));
    },
    state::Lifetime::keepAlive);

const state::FutureProvider<AccountDataSummary> accountDataSummaryProvider([](state::Ref& ref) {
  return loadSummary(ref.read(telegram_sources::accessTokenResolverProvider), ref.read(accountDataRepositoryProvider));
});

const state::FutureProvider<std::vector<OperatorAccess>> accountAccessLogProvider([](state::Ref& ref) {
  return loadAccessLog(ref.read(telegram_sources::accessTokenResolverProvider), ref.read(accountDataRepositoryProvider));
});

const state::FutureProvider<Referral> referralProvider([](state::Ref& ref) {
  return loadReferral(ref.read(telegram_sources::accessTokenResolverProvider), ref.read(accountDataRepositoryProvider));
});

// Not a coroutine: both container reads finish before it returns, so the container reference is
// not carried into the task. Errors from these reads need their own catch, because they happen
// before redeemWith() is entered.
async::Task<ReferralRedemptionResult> redeemReferralCode(state::ProviderContainer& container, std::string code) {
  Resolver resolver;
  Repository repository;
  try {
    resolver = container.read(telegram_sources::accessTokenResolverProvider);
    repository = container.read(accountDataRepositoryProvider);
  } catch (...) {
    return failedRedemption();
  }
  return redeemWith(std::move(resolver), std::move(repository), std::move(code));
}

}  // namespace corvanta::account_data
