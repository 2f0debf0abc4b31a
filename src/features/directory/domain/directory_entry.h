#pragma once

// The directory's listings as the service sends them, the failures of its client and the link of a
// listing on Telegram's public link host.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/network/network_errors.h"

namespace corvanta::directory {

enum class DirectoryKind { channel, group, bot, chatlist };
enum class DirectoryTopic { news, education, entertainment, music, technology, sports, art, business, lifestyle, tools };
enum class DirectoryRelaxed { region, language };
enum class DirectoryJoinFailure { linkBroken, tooManyChats, notAllowed, consentRequired, rateLimited, sessionExpired, connection, unexpected };

inline constexpr DirectoryKind kDirectoryKinds[] = {DirectoryKind::channel, DirectoryKind::group, DirectoryKind::bot,
                                                    DirectoryKind::chatlist};
inline constexpr DirectoryTopic kDirectoryTopics[] = {
    DirectoryTopic::news,       DirectoryTopic::education, DirectoryTopic::entertainment, DirectoryTopic::music,
    DirectoryTopic::technology, DirectoryTopic::sports,    DirectoryTopic::art,           DirectoryTopic::business,
    DirectoryTopic::lifestyle,  DirectoryTopic::tools};

// Wire names, which are also the names the program reports in product events.
std::string_view nameOf(DirectoryKind kind);
std::string_view nameOf(DirectoryTopic topic);
std::string_view nameOf(DirectoryRelaxed relaxed);
std::string_view nameOf(DirectoryJoinFailure failure);
// Any other name gives none.
std::optional<DirectoryTopic> directoryTopicNamed(std::string_view name);

// One listing. For a chatlist (a folder pack) `username` is the pack's link slug.
struct DirectoryEntry {
  std::string id;
  DirectoryKind kind = DirectoryKind::channel;
  std::string username;
  std::optional<std::int64_t> threadId;
  DirectoryTopic topic = DirectoryTopic::tools;
  std::string title;
  std::string description;
  std::vector<std::string> languages;
  std::vector<std::string> regions;
  std::optional<std::int64_t> memberCount;
  std::optional<std::int64_t> listenerCount;
  bool joined = false;

  bool operator==(const DirectoryEntry&) const = default;
};

struct DirectoryPage {
  std::vector<DirectoryEntry> items;
  std::int64_t total = 0;
  std::optional<DirectoryRelaxed> relaxed;

  bool operator==(const DirectoryPage&) const = default;
};

struct OfficialPlaces {
  std::optional<DirectoryEntry> group;
  std::optional<DirectoryEntry> channel;

  bool operator==(const OfficialPlaces&) const = default;
};

struct MembershipResult {
  std::vector<std::int64_t> chatIds;
  bool joinedNow = true;
};

// "https://" + the link host + "/addlist/" + slug for a pack, else "/" + username and the thread id.
// The username is one encoded path segment, so no reply can add segments or a query.
std::string telegramLink(const DirectoryEntry& entry);

// A failure of a page or of the official places; the message is for diagnostics only.
class DirectoryException : public std::runtime_error {
 public:
  explicit DirectoryException(std::string message);
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// A failure of a join or a leave.
class DirectoryJoinException : public std::runtime_error, public network::NetworkFailure {
 public:
  explicit DirectoryJoinException(DirectoryJoinFailure failure);
  DirectoryJoinFailure failure() const { return failure_; }
  bool isNetworkFailure() const override { return failure_ == DirectoryJoinFailure::connection; }

 private:
  DirectoryJoinFailure failure_;
};

}  // namespace corvanta::directory
