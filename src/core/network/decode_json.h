#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/async/task.h"
#include "core/json/json_reader.h"

namespace corvanta::network {

// Texts of at least this many UTF-16 code units are decoded off the main loop.
inline constexpr std::size_t kOffLoopJsonUnits = 65536;

// The length of a UTF-8 text in UTF-16 code units.
std::size_t utf16Length(std::string_view utf8);

// Decodes a JSON text: small texts at once on the main loop, large ones on the thread pool.
// A text that is not JSON raises JsonFormatError.
async::Task<json::JsonDocument> decodeJson(std::string text);

// Whether decodeJson would move this text off the main loop.
inline bool decodesOffLoop(std::string_view text) { return utf16Length(text) >= kOffLoopJsonUnits; }

}  // namespace corvanta::network
