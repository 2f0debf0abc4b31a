#pragma once

// What a chat row of the chats list says, and what its actions sheet offers, decided from the
// library's records alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/localization/localized_format.h"
#include "features/library/domain/library_state.h"
#include "features/telegram_sources/domain/source_group.h"
#include "features/telegram_sources/domain/sync_summary.h"

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::library {

// A shelf takes at most this many chats.
inline constexpr int kShelfChatLimit = 20;

// The row's title: the chat's title, or "unnamedChat" when it is blank.
std::string chatRowTitle(const l10n::AppLocalizations& texts, const telegram_sources::TelegramChatSummary& chat);

// The facts line, its parts joined with " · ".
std::string chatRowFacts(const l10n::AppLocalizations& texts, std::string_view locale,
                         const telegram_sources::TelegramChatSummary& chat, bool ownChat, bool archived,
                         localization::TimePoint now);

// The line under the facts: a failed scan's error, else when the chat was last scanned, else none.
struct ChatRowScanLine {
  bool failed = false;
  std::string text{};
};
std::optional<ChatRowScanLine> chatRowScanLine(const l10n::AppLocalizations& texts, std::string_view locale,
                                               const telegram_sources::TelegramChatSummary& chat,
                                               localization::TimePoint now);

// The label of a source group: the word of its default kind, else its name.
std::string sourceGroupName(const l10n::AppLocalizations& texts, const telegram_sources::TelegramSourceGroup& group);

// What the chat actions sheet closes with.
struct ToggleSourceGroupChatMembership {
  std::string groupId;
  bool include = false;
  friend bool operator==(const ToggleSourceGroupChatMembership&, const ToggleSourceGroupChatMembership&) = default;
};
struct SetHiddenFromHome {
  bool hidden = false;
  friend bool operator==(const SetHiddenFromHome&, const SetHiddenFromHome&) = default;
};
struct CreateFolderWithChat {
  friend bool operator==(const CreateFolderWithChat&, const CreateFolderWithChat&) = default;
};
using ChatMembershipAction = std::variant<ToggleSourceGroupChatMembership, SetHiddenFromHome, CreateFolderWithChat>;

struct ChatActionEntry {
  std::string icon;  // icon name
  std::string title;
  std::optional<std::string> subtitle{};
  bool enabled = true;
  ChatMembershipAction action;
};

// The sheet's rows for one chat, in order: the user's own shelves of chats, a new shelf, and
// hiding from Home or showing again.
std::vector<ChatActionEntry> chatActionEntries(const l10n::AppLocalizations& texts, std::int64_t chatId,
                                               const LibraryState& state);

}  // namespace corvanta::library
