#include "features/search/application/genre_channel_joins.h"

namespace corvanta::search {

void GenreChannelJoins::join(const std::string& entryId) {
  if (joining(entryId) || joinedHere(entryId)) return;
  joining_.insert(entryId);
  changed();
  async::spawn(tasks_, run(this, entryId));
}

async::Task<void> GenreChannelJoins::run(GenreChannelJoins* self, std::string entryId) {
  bool joined = false;
  try {
    // Joining acts on the user's Telegram account: never without the consent every join needs.
    if (self->ports_.ensureConsent && co_await self->ports_.ensureConsent()) {
      std::string token = self->ports_.accessToken ? co_await self->ports_.accessToken() : std::string();
      if (self->ports_.join) {
        co_await self->ports_.join(std::move(token), entryId);
        joined = true;
      }
    }
  } catch (...) {
  }
  self->joining_.erase(entryId);
  if (joined) self->joined_.insert(entryId);
  self->changed();
}

}  // namespace corvanta::search
