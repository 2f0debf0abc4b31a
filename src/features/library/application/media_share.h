#pragma once

// A media item as the share commands of core/telegram take it.

#include "core/telegram/telegram_share.h"
#include "features/library/domain/media_item.h"

namespace corvanta::library {

telegram::SharedMedia sharedMediaOf(const MediaItem& item);

}  // namespace corvanta::library
