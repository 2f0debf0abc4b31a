/*
 * Turns library records into the words of one chat row and the entries of its actions sheet. The
 * functions keep no state: each reads the records and the localised texts it is given, and the
 * caller passes in the current time, so equal input gives equal output. Sheet entries carry an
 * action value describing the change wanted, and nothing here applies it. Folder entries take
 * their label from the same naming function that other callers can use.
 */
#include "features/library/application/chat_row_model.h"

#include <algorithm>

#include "core/localization/relative_time.h"
#include "core/localization/unicode_text.h"
#include "features/library/application/sync_banner_model.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue_texts.h"
#include "core/localization/text_direction.h"

namespace corvanta::library {

using telegram_sources::ShelfContent;
using telegram_sources::SyncStatus;
using telegram_sources::TelegramChatKind;
using telegram_sources::TelegramDefaultGroupKind;
using telegram_sources::TelegramSourceGroupSource;

// Whitespace only decides whether the title counts as blank; a title with visible text is returned
// untrimmed.
std::string chatRowTitle(const l10n::AppLocalizations& texts, const telegram_sources::TelegramChatSummary& chat) {
  if (localization::trimWhiteSpace(chat.title()).empty()) return texts.unnamedChat();
  return chat.title();
}

std::string chatRowFacts(const l10n::AppLocalizations& texts, std::string_view locale,
                         const telegram_sources::TelegramChatSummary& chat, bool ownChat, bool archived,
                         localization::TimePoint now) {
  // Parts are collected before joining because each one is optional. An archived group with no
  // media, no sync record and no latest date yields three: group, not scanned yet, archived.
  std::vector<std::string> parts;
  if (chat.mediaCount() > 0) parts.push_back(texts.mediaItemCount(chat.mediaCount()));
  if (!ownChat) {
    switch (chat.kind()) {
      case TelegramChatKind::private_:
        parts.push_back(texts.chat());
        break;
      case TelegramChatKind::group:
        parts.push_back(texts.group());
        break;
      case TelegramChatKind::channel:
        parts.push_back(texts.channel());
        break;
    }
  }
  // Both conditions are needed: a chat with media but no sync record already shows its count, and
  // one scanned without finding media has a sync record.
  if (!chat.sync() && chat.mediaCount() == 0) parts.push_back(texts.chatNotScannedYet());
  if (archived) parts.push_back(texts.archivedChat());
  if (chat.latestMediaAt())
    parts.push_back(
        localization::formatChatListTimestamp(toTimePoint(*chat.latestMediaAt()), locale, texts.yesterday(), now));
  std::string out;
  const std::string separator(localization::factsSeparator(locale));
  for (const auto& part : parts) out += (out.empty() ? std::string() : separator) + part;
  return out;
}

std::optional<ChatRowScanLine> chatRowScanLine(const l10n::AppLocalizations& texts, std::string_view locale,
                                               const telegram_sources::TelegramChatSummary& chat,
                                               localization::TimePoint now) {
  if (!chat.sync()) return std::nullopt;
  const auto& sync = *chat.sync();
  // Tested before the last success, so a failed scan shows its error even when an earlier scan
  // succeeded.
  if (sync.status() == SyncStatus::failed) return ChatRowScanLine{true, syncErrorMessage(texts, sync.lastError())};
  // A sync record that has neither failed nor ever succeeded gives no line.
  if (!sync.lastSuccessAt()) return std::nullopt;
  l10n::CatalogueTexts relative(texts);
  return ChatRowScanLine{
      false, texts.chatIndexUpdated(
                 localization::formatRelativeTimestamp(relative, locale, toTimePoint(*sync.lastSuccessAt()), now))};
}

std::string sourceGroupName(const l10n::AppLocalizations& texts, const telegram_sources::TelegramSourceGroup& group) {
  if (!group.defaultKind()) return group.name();
  switch (*group.defaultKind()) {
    case TelegramDefaultGroupKind::channels:
      return texts.defaultChannels();
    case TelegramDefaultGroupKind::groups:
      return texts.defaultGroups();
    case TelegramDefaultGroupKind::privateChats:
      return texts.defaultPrivateChats();
    case TelegramDefaultGroupKind::bots:
      return texts.defaultBots();
  }
  // Reached only when the kind matches none of the cases above; the stored name then serves as the
  // label.
  return group.name();
}

std::vector<ChatActionEntry> chatActionEntries(const l10n::AppLocalizations& texts, std::int64_t chatId,
                                               const LibraryState& state) {
  std::vector<ChatActionEntry> out;
  for (const auto& group : state.sourceGroups()) {
    if (group.source() != TelegramSourceGroupSource::custom || group.content() == ShelfContent::playlists) continue;
    const std::string name = sourceGroupName(texts, group);
    const auto& ids = group.chatIds();
    // Membership is settled before the limit is looked at, so a chat can still be taken out of a
    // full folder.
    const bool holds = std::find(ids.begin(), ids.end(), chatId) != ids.end();
    if (holds) {
      out.push_back({"list-remove-symbolic", texts.removeChatFromFolder(name), std::nullopt, true,
                     ToggleSourceGroupChatMembership{group.id(), false}});
      continue;
    }
    // With 19 chats the entry is enabled; with 20 it stays listed but disabled, and its subtitle
    // gives the limit.
    const bool full = static_cast<std::int64_t>(ids.size()) >= kShelfChatLimit;
    out.push_back({"folder-open-symbolic", texts.addChatToFolder(name),
                   full ? std::optional<std::string>(texts.folderChatLimit(kShelfChatLimit)) : std::nullopt, !full,
                   ToggleSourceGroupChatMembership{group.id(), true}});
  }
  out.push_back({"folder-new-symbolic", texts.createFolderWithChat(), std::nullopt, true, CreateFolderWithChat{}});
  const auto& summaries = state.chatSummaries();
  const auto summary = std::find_if(summaries.begin(), summaries.end(), [&](const auto& s) { return s.id() == chatId; });
  // A chat without a summary counts as not hidden and is offered hiding. The action holds the
  // state to set, not the current one.
  if (summary != summaries.end() && summary->hiddenFromHome())
    out.push_back({"view-reveal-symbolic", texts.showChatOnHome(), std::nullopt, true, SetHiddenFromHome{false}});
  else
    out.push_back({"view-conceal-symbolic", texts.hideChatFromHome(), texts.hideChatFromHomeSubtitle(), true,
                   SetHiddenFromHome{true}});
  return out;
}

}  // namespace corvanta::library
