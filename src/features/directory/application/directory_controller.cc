/*
 * Connects the directory's HTTP client to the state registry. Each of the two load coroutines
 * first awaits the current access token and then asks the repository, so a failure to get the
 * token ends the load before the repository is called. The families only collect the resolver and
 * the repository and start the matching coroutine; the family key selects what is loaded.
 */
#include "features/directory/application/directory_controller.h"

#include <utility>

#include "core/network/network_providers.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace corvanta::directory {

namespace {

// Parameters are taken by value because the body runs on after a suspension: the frame needs its
// own key, not the reference given to the provider's callback, and its own shares of the resolver
// and repository.
async::Task<DirectoryPage> loadPage(std::shared_ptr<telegram_sources::AccessTokenResolver> tokens,
                                    std::shared_ptr<DirectoryRepository> repository, DirectoryPageKey key) {
  std::string token = co_await tokens->current();
  // Built before the await: GCC 12 destroys an aggregate temporary inside a co_await twice.
  DirectoryPageQuery query{key.topic, key.genre, key.language, key.region, key.offset};
  DirectoryPage page = co_await repository->listEntries(std::move(token), key.locale, std::move(query));
  co_return page;
}

async::Task<OfficialPlaces> loadOfficialPlaces(std::shared_ptr<telegram_sources::AccessTokenResolver> tokens,
                                               std::shared_ptr<DirectoryRepository> repository, std::string locale) {
  std::string token = co_await tokens->current();
  co_return co_await repository->officialPlaces(std::move(token), std::move(locale));
}

}  // namespace

// Both inputs are watched, which is how a new client leads to a new repository.
const state::Provider<std::shared_ptr<DirectoryRepository>> directoryRepositoryProvider(
    [](state::Ref& ref) -> std::shared_ptr<DirectoryRepository> {
      return std::make_shared<HttpDirectoryRepository>(ref.watch(network::serviceBaseUrlProvider),
                                                       ref.watch(network::httpClientProvider));
    },
    state::Lifetime::keepAlive);

const state::Family<state::FutureProvider<DirectoryPage>, DirectoryPageKey> directoryEntriesProvider(
    [](state::Ref& ref, const DirectoryPageKey& key) {
      return loadPage(ref.read(telegram_sources::accessTokenResolverProvider), ref.read(directoryRepositoryProvider),
                      key);
    });

const state::Family<state::FutureProvider<OfficialPlaces>, std::string> officialPlacesProvider(
    [](state::Ref& ref, const std::string& locale) {
      return loadOfficialPlaces(ref.read(telegram_sources::accessTokenResolverProvider),
                                ref.read(directoryRepositoryProvider), locale);
    });

}  // namespace corvanta::directory
