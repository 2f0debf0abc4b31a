#pragma once

// Sending a media item (or, with another send function, a playlist) to chats of the user's own
// Telegram account: the rules of the forward sheet that need no widgets.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/library/domain/media_item.h"
#include "features/telegram_sources/data/telegram_sources_exception.h"
#include "features/telegram_sources/domain/telegram_chat.h"
#include "features/telegram_sources/domain/telegram_records.h"

namespace corvanta::l10n {
class AppLocalizations;
}
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::library {

// What one send gave: a text that closes the sheet, or (without one) the refusals to show by chat.
struct ForwardSendResult {
  std::optional<std::string> done{};
  std::map<std::int64_t, telegram_sources::MediaForwardRefusal> refusals{};
};

// Sends to the chats (in selection order) with the trimmed note, possibly empty.
using ForwardSendFunction = std::function<async::Task<ForwardSendResult>(
    state::ProviderContainer& container, const l10n::AppLocalizations& texts, std::string token,
    std::vector<std::int64_t> chatIds, std::string note)>;

// The media item's limit of target chats.
inline constexpr int kMediaForwardChatLimit = 5;
// The note's cap, in user-perceived characters.
inline constexpr std::size_t kForwardNoteMaxLength = 1000;

std::string forwardRefusalReason(const l10n::AppLocalizations& texts, telegram_sources::MediaForwardRefusal refusal);

// The outcome of a forward the service answered: partly refused keeps the sheet open with the
// refusals; otherwise a text (with none delivered, the reason of the first refused chat of
// `sentTo`). A result naming no chat at all is unexpected.
ForwardSendResult forwardOutcome(const l10n::AppLocalizations& texts, const telegram_sources::MediaForwardResult& result,
                                 const std::vector<std::int64_t>& sentTo);

// The text of a failed forward call.
std::string forwardFailureMessage(const l10n::AppLocalizations& texts, telegram_sources::TelegramSourcesFailure failure);

// The send function of one media item: the Telegram sources client's forward.
ForwardSendFunction mediaForwardSend(std::string mediaId);

// "title — artist", each isolated; the title alone when the artist is empty.
std::string mediaForwardSubtitle(const MediaItem& item, const l10n::AppLocalizations& texts);

// The chats one can forward to: private chats and groups, in the service's order.
std::vector<telegram_sources::TelegramChat> forwardTargets(const std::vector<telegram_sources::TelegramChat>& chats);

// Applies a tick or untick to the selection (insertion-ordered). False when the limit refused it:
// the selection is then unchanged and the sheet tells the limit.
bool pickForwardChat(std::vector<std::int64_t>& selected, std::int64_t chatId, bool ticked, int limit);

// The rows to show, as indexes into `chats`: those whose folded title contains the folded query,
// the selected ones first, each group in the service's order.
std::vector<std::size_t> visibleForwardChats(const std::vector<std::string>& foldedTitles,
                                             const std::vector<std::int64_t>& chatIds,
                                             const std::vector<std::int64_t>& selected, const std::string& query);

enum class ForwardConsentRead { granted, notGranted, unavailable };

struct ForwardConsentAnswer {
  ForwardConsentRead read = ForwardConsentRead::unavailable;
  int currentTextVersion = 1;  // the version a grant agrees to
};

// Reads the account's consent to forward media (waiting for a load in progress; a failed load is
// tried once more).
async::Task<ForwardConsentAnswer> readMediaForwardConsent(state::ProviderContainer& container);
// Grants it; false when the grant failed.
async::Task<bool> grantMediaForwardConsent(state::ProviderContainer& container, int textVersion);

}  // namespace corvanta::library
