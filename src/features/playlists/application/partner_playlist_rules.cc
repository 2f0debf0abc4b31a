/*
 * Narrows a chat list to the private chats for a picker and searches them by title, and keeps the
 * ids of ticked media in order. Titles are folded once when the choices are built, so a search
 * must be folded the same way, by foldPartnerSearch, before it is matched. Matches are indices
 * into the choices, valid only for that same list.
 */
#include "features/playlists/application/partner_playlist_rules.h"

#include <algorithm>

#include "core/localization/case_folding.h"
#include "core/localization/unicode_text.h"
#include "l10n/app_localizations.h"

namespace corvanta::playlists {

std::vector<PartnerChatChoice> partnerChatChoices(const std::vector<telegram_sources::TelegramChat>& chats) {
  std::vector<PartnerChatChoice> choices;
  for (const auto& chat : chats) {
    if (chat.kind() != telegram_sources::TelegramChatKind::private_) continue;
    choices.push_back({chat, localization::localeAwareLowerCase(chat.title())});
  }
  return choices;
}

std::string foldPartnerSearch(std::string_view typed) {
  return localization::localeAwareLowerCase(localization::trimWhiteSpace(typed));
}

std::vector<std::size_t> matchingPartnerChats(const std::vector<PartnerChatChoice>& choices,
                                              std::string_view foldedSearch) {
  std::vector<std::size_t> matches;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].foldedTitle.find(foldedSearch) != std::string::npos) matches.push_back(i);
  }
  return matches;
}

std::string partnerChatsEmptyText(const l10n::AppLocalizations& texts, std::string_view foldedSearch) {
  return foldedSearch.empty() ? texts.partnerNoPrivateChats() : texts.partnerNoMatchingPeople();
}

// Ticking an id twice keeps its first place; unticking and ticking again moves it to the end.
// Unticking an absent id changes nothing.
void SeedSelection::set(const std::string& mediaId, bool ticked) {
  const auto at = std::find(ids_.begin(), ids_.end(), mediaId);
  if (ticked && at == ids_.end()) ids_.push_back(mediaId);
  if (!ticked && at != ids_.end()) ids_.erase(at);
}

bool SeedSelection::contains(const std::string& mediaId) const {
  return std::find(ids_.begin(), ids_.end(), mediaId) != ids_.end();
}

}  // namespace corvanta::playlists
