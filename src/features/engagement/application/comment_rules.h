#pragma once

// The comment thread's rules without a screen: the shortest comment, the name comments are posted
// under, and the address that reports someone else's comment.

#include <optional>
#include <string>
#include <string_view>

#include "core/state/provider.h"

namespace corvanta::engagement {

inline constexpr int kCommentMaxLength = 600;
inline constexpr int kCommentMinLength = 2;

// The comment to post: trimmed, or none when fewer than kCommentMinLength characters remain.
std::optional<std::string> sendableComment(std::string_view text);

// The first name and, when present, the last name, empty parts left out, joined by one space.
std::string commentAuthorName(std::string_view firstName, const std::optional<std::string>& lastName);

// The site's report page in the language, with "reason"="comment" and "entry"=the comment id added
// (each value encoded) to the parameters the page address already has.
std::string commentReportUri(std::string_view languageCode, std::string_view commentId);

// The signed-in account's name for the public notice; empty when nobody is signed in.
extern const state::Provider<std::string> commentAuthorNameProvider;

}  // namespace corvanta::engagement
