#pragma once

// The shell's restoration data, kept in memory for the run under the shell's restoration id
// ("shell-" and the user id): a shell rebuilt for the same user (the terms gate rebuilds it) gets
// its tab, library collection, tab routes and content stack back. Nothing is written to disk, and
// it is forgotten with the session that left it.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/state/provider.h"

namespace corvanta::shell {

struct ShellRestorationData {
  int tab = 0;                                          // "tab"
  std::string libraryCollection;                        // "library-collection"
  std::string searchQuery;                              // "query": the Search tab's field
  std::array<std::optional<std::string>, 4> tabRoutes;  // "tab-route-0" … "tab-route-3"
  std::vector<std::string> contentStack;                // the scope "content": route maps, bottom first
};

class ShellRestorationStore {
 public:
  std::optional<ShellRestorationData> read(const std::string& restorationId) const;
  void write(const std::string& restorationId, ShellRestorationData data);

 private:
  std::map<std::string, ShellRestorationData> buckets_;
};

// One store for the process.
extern const state::Provider<std::shared_ptr<ShellRestorationStore>> shellRestorationStoreProvider;

}  // namespace corvanta::shell
