#pragma once

#include <string>
#include <vector>

#include "features/telegram_sources/domain/telegram_indexed_media.h"

namespace corvanta::telegram_sources {

// The media list of the endpoints other than the listing: a JSON object with an "items" list, read
// without "close_match".
std::vector<TelegramIndexedMedia> readMediaItems(const std::string& body);

}  // namespace corvanta::telegram_sources
