// The strict JSON readers of the service's media, chat and page records, and the stored media
// record form. Each reader is given the same document: a record it cannot read is a JSON format
// error (a runtime_error the callers turn into a malformed answer), never anything else.

#include "core/json/json_reader.h"
#include "features/library/domain/media_item.h"
#include "features/library/domain/media_item_json.h"
#include "features/telegram_sources/domain/telegram_chat.h"
#include "features/telegram_sources/domain/telegram_indexed_media.h"
#include "fuzz/fuzz_support.h"

namespace json = corvanta::json;
namespace ts = corvanta::telegram_sources;
using corvanta::fuzz::expectHandled;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<json::JsonDocument> document;
  expectHandled([&] { document.emplace(json::JsonDocument::parse(corvanta::fuzz::asText(data, size))); });
  if (!document) return 0;
  const json::JsonValue root = document->root();
  expectHandled([&] { corvanta::library::MediaItemJson::readList(root); });
  if (!root.isObject()) return 0;
  expectHandled([&] { ts::TelegramIndexedMedia::fromJson(root.asObject()); });
  expectHandled([&] { ts::TelegramIndexedMedia::fromJson(root.asObject(), true); });
  expectHandled([&] { ts::ChannelRadioPage::fromJson(root.asObject()); });
  expectHandled([&] { ts::TelegramChat::fromJson(root.asObject()); });
  expectHandled([&] { ts::TelegramChatPage::fromJson(root.asObject()); });
  expectHandled([&] { corvanta::library::MediaItem::fromJson(root.asObject()); });
  // The media list of the endpoints other than the listing.
  expectHandled([&] {
    for (json::JsonValue v : root.asObject().requiredArray("items")) ts::TelegramIndexedMedia::fromJson(v.asObject());
  });
  return 0;
}
