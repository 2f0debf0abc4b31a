/*
 * Finds a map entry by a linear scan that skips non-string keys; among duplicate keys the first
 * wins.
 */
#include "engine/encodable_value.h"

namespace corvanta::engine {

const EncodableValue* EncodableValue::find(std::string_view key) const {
  const auto* map = getIf<Map>();
  if (!map) return nullptr;
  for (const auto& [k, v] : *map) {
    if (const auto* s = k.getIf<std::string>(); s && *s == key) return &v;
  }
  return nullptr;
}

}  // namespace corvanta::engine
