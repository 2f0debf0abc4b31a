#include "core/network/decode_json.h"

#include "core/async/awaiters.h"

namespace corvanta::network {

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a character
    if (c >= 0xF0) ++units;           // characters past U+FFFF take a surrogate pair
  }
  return units;
}

async::Task<json::JsonDocument> decodeJson(std::string text) {
  if (!decodesOffLoop(text)) co_return json::JsonDocument::parseOwned(std::move(text));
  auto work = [text = std::move(text)]() mutable { return json::JsonDocument::parseOwned(std::move(text)); };
  co_return co_await async::runInThreadPool(work);
}

}  // namespace corvanta::network
