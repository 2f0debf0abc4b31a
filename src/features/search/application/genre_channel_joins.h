#pragma once

// Joins started from the genre's channel row: which listings were joined from it and which are
// being joined. Every join first asks the account's join consent; a failure is silent and the
// listing can be tried again. Nothing is left behind when the row goes: its scope drops replies.

#include <functional>
#include <set>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"

namespace corvanta::search {

struct GenreChannelJoinPorts {
  // True when joining may go ahead (granted, or agreed to now).
  std::function<async::Task<bool>()> ensureConsent;
  std::function<async::Task<std::string>()> accessToken;
  // Joins with the service's default archive (on).
  std::function<async::Task<void>(std::string token, std::string entryId)> join;
};

class GenreChannelJoins {
 public:
  explicit GenreChannelJoins(GenreChannelJoinPorts ports) : ports_(std::move(ports)) {}
  GenreChannelJoins(const GenreChannelJoins&) = delete;
  GenreChannelJoins& operator=(const GenreChannelJoins&) = delete;

  // Called after every change.
  std::function<void()> onChanged;

  // Nothing while the listing is being joined or was joined here.
  void join(const std::string& entryId);
  bool joinedHere(const std::string& entryId) const { return joined_.contains(entryId); }
  bool joining(const std::string& entryId) const { return joining_.contains(entryId); }

 private:
  static async::Task<void> run(GenreChannelJoins* self, std::string entryId);
  void changed() {
    if (onChanged) onChanged();
  }

  GenreChannelJoinPorts ports_;
  std::set<std::string> joined_;
  std::set<std::string> joining_;
  async::TaskScope tasks_;  // last: a join in flight is dropped with the row
};

}  // namespace corvanta::search
