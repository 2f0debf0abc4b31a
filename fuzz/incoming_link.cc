// Deep links and Telegram message links from other processes and pasted text. A link that parses
// is written back in a form that parses to the same link.

#include <cstdlib>

#include "core/navigation/domain/incoming_link.h"
#include "fuzz/fuzz_support.h"

using corvanta::navigation::IncomingLink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = corvanta::fuzz::asText(data, size);
  if (auto link = IncomingLink::parse(text)) {
    if (IncomingLink::parse(link->toUri()) != link) std::abort();
  }
  if (auto message = IncomingLink::messageFromText(text)) {
    auto link = IncomingLink::parse(*message);
    if (!link || link->destination != corvanta::navigation::LinkDestination::message) std::abort();
  }
  return 0;
}
