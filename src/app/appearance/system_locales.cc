/*
 * Builds the ordered list of preferred locales from environment variables. The parsing takes its
 * values through `lookup`, so it runs on any source of variables; systemPreferredLocales() plugs
 * in the process environment.
 */
#include "app/appearance/system_locales.h"

#include <algorithm>
#include <cstdlib>

namespace corvanta::appearance {

std::vector<Locale> preferredLocalesFrom(const std::function<std::optional<std::string>(std::string_view)>& lookup) {
  std::vector<Locale> result;
  auto add = [&result](std::string_view name) {
    auto locale = Locale::parse(name);
    // Repeats are judged after parsing: "fa_IR.UTF-8" and "fa-IR" count as one, while "fa" and
    // "fa_IR" both stay.
    if (locale && std::find(result.begin(), result.end(), *locale) == result.end()) result.push_back(*locale);
  };
  if (auto list = lookup("LANGUAGE")) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      add(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (std::string_view variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = lookup(variable);
    if (value && !value->empty()) {
      add(*value);
      // The first non-empty variable ends the search even when it adds nothing, so LC_ALL=C hides
      // LANG=fa_IR.
      break;
    }
  }
  return result;
}

std::vector<Locale> systemPreferredLocales() {
  return preferredLocalesFrom([](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace corvanta::appearance
