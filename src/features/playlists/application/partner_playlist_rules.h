#pragma once

// The decisions of the partner playlist flow, free of any view: which chats the partner picker
// offers for a search, and which seed media are ticked, in the order they were ticked.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "features/telegram_sources/domain/telegram_chat.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::playlists {

// A private chat with its title folded once, when the list loads.
struct PartnerChatChoice {
  telegram_sources::TelegramChat chat;
  std::string foldedTitle;
};

// The private chats of `chats`, in their order, each title folded for search. Groups and channels
// never take part.
std::vector<PartnerChatChoice> partnerChatChoices(const std::vector<telegram_sources::TelegramChat>& chats);
// The search text as the picker compares it: trimmed and folded (capitals, Persian and
// Arabic-Indic digits).
std::string foldPartnerSearch(std::string_view typed);
// The indices of the choices whose folded title holds the folded search, in order.
std::vector<std::size_t> matchingPartnerChats(const std::vector<PartnerChatChoice>& choices,
                                              std::string_view foldedSearch);
// The text shown when no chat matches: nobody by that name while searching, else no private chats.
std::string partnerChatsEmptyText(const l10n::AppLocalizations& texts, std::string_view foldedSearch);

// The ticked seed media, in the order they were ticked.
class SeedSelection {
 public:
  void set(const std::string& mediaId, bool ticked);
  bool contains(const std::string& mediaId) const;
  const std::vector<std::string>& ids() const { return ids_; }

 private:
  std::vector<std::string> ids_;
};

}  // namespace corvanta::playlists
