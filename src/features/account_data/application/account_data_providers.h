#pragma once

// How screens reach the account-data client. The three reads ask the service when first watched and
// again after an invalidation; a failed read stays failed until something invalidates it:
//   - the account data screen's retry (summary and access log),
//   - every successful consent grant or withdrawal (summary: the receipt and its Home card follow),
//   - the invite sheet's retry and a final result of the invite-code dialog (referral).

#include <memory>
#include <vector>

#include "core/state/provider.h"
#include "features/account_data/data/account_data_repository.h"
#include "features/account_data/domain/account_data_records.h"

namespace corvanta::account_data {

// Over the shared service client; a new client gives a new repository. Kept alive.
extern const state::Provider<std::shared_ptr<HttpAccountDataRepository>> accountDataRepositoryProvider;

extern const state::FutureProvider<AccountDataSummary> accountDataSummaryProvider;
extern const state::FutureProvider<std::vector<OperatorAccess>> accountAccessLogProvider;
extern const state::FutureProvider<Referral> referralProvider;

// The signed-in session's token, then the code redeemed; a failure of either step is networkError.
async::Task<ReferralRedemptionResult> redeemReferralCode(state::ProviderContainer& container, std::string code);

}  // namespace corvanta::account_data
