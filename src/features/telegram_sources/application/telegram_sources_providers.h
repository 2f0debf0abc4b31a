#pragma once

#include <memory>

#include "core/state/provider.h"
#include "features/telegram_sources/data/telegram_sources_repository.h"

namespace corvanta::telegram_sources {

// The Telegram sources client over the shared service client; rebuilt when that client changes.
extern const state::Provider<std::shared_ptr<TelegramSourcesRepository>> telegramSourcesRepositoryProvider;
// The same object through the narrower interface of the Home page and the shell.
extern const state::Provider<std::shared_ptr<HomeTelegramSourcesRepository>> homeTelegramSourcesRepositoryProvider;

}  // namespace corvanta::telegram_sources
