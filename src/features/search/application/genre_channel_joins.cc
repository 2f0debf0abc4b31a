/*
 * Runs channel joins as background tasks and tracks each listing in one of two sets, in flight or
 * joined. join() marks the listing and notifies before the work starts; run() settles the mark and
 * notifies again.
 */
#include "features/search/application/genre_channel_joins.h"

namespace corvanta::search {

void GenreChannelJoins::join(const std::string& entryId) {
  if (joining(entryId) || joinedHere(entryId)) return;
  // Marked before the task is spawned, so a second call for the same listing stops at the guard
  // above.
  joining_.insert(entryId);
  changed();
  async::spawn(tasks_, run(this, entryId));
}

async::Task<void> GenreChannelJoins::run(GenreChannelJoins* self, std::string entryId) {
  bool joined = false;
  try {
    // Joining acts on the user's Telegram account: never without the consent every join needs.
    bool allowed = false;
    if (self->ports_.ensureConsent) {
      async::Task<bool> consent = self->ports_.ensureConsent();
      allowed = co_await std::move(consent);
    }
    if (allowed && self->ports_.join) {
      std::string token;
      if (self->ports_.accessToken) {
        async::Task<std::string> reading = self->ports_.accessToken();
        token = co_await std::move(reading);
      }
      async::Task<void> joining = self->ports_.join(token, entryId);
      co_await std::move(joining);
      joined = true;
    }
  } catch (...) {
  }
  // Cleared on success, refusal and failure alike; only a completed join enters joined_.
  self->joining_.erase(entryId);
  if (joined) self->joined_.insert(entryId);
  self->changed();
}

}  // namespace corvanta::search
