#pragma once

#include "features/library/domain/media_item.h"
#include "features/telegram_sources/domain/telegram_indexed_media.h"

namespace corvanta::library {

// The application's record of a media item the service indexed; every field carried over, the
// artist empty when the service has none.
MediaItem mediaItemFromTelegram(const telegram_sources::TelegramIndexedMedia& media);

}  // namespace corvanta::library
