#pragma once

#include <memory>

#include "features/telegram_sources/application/access_token_resolver.h"
#include "features/telegram_sources/data/telegram_sources_repository.h"

namespace corvanta::telegram_sources {

// The media update stream opened with the resolver's token. A 401 to the opening was renewed once by
// the shared client already, and reaches the reader. Refusals keep their status, code and
// retry-after. Nothing is sent before the first next().
std::unique_ptr<MediaUpdateStream> watchMediaUpdatesWithToken(std::shared_ptr<HomeTelegramSourcesRepository> repository,
                                                              std::shared_ptr<AccessTokenResolver> resolver);

}  // namespace corvanta::telegram_sources
