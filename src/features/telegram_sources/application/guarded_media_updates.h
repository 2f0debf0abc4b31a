#pragma once

#include <memory>

#include "features/telegram_sources/application/access_token_resolver.h"
#include "features/telegram_sources/data/telegram_sources_repository.h"

namespace corvanta::telegram_sources {

// The media update stream opened with the resolver's token; when the service refuses the opening
// with 401, it is opened once more with a force-refreshed token. Refusals keep their status, code
// and retry-after. Nothing is sent before the first next().
std::unique_ptr<MediaUpdateStream> watchMediaUpdatesWithToken(std::shared_ptr<HomeTelegramSourcesRepository> repository,
                                                              std::shared_ptr<AccessTokenResolver> resolver);

}  // namespace corvanta::telegram_sources
