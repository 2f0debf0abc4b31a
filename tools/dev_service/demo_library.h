#pragma once

// The stand-in service's demo library: a few chats and a few dozen media records with Latin,
// Persian and Arabic titles, made the same way on every start.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvanta::dev {

struct DemoChat {
  std::int64_t id;
  std::string title;
  std::string kind;  // "private", "group" or "channel"
  bool selected;
  bool archived = false;
  std::string lastMessageAt = "2026-12-01T10:00:00Z";  // ISO 8601, UTC
  bool scanFailed = false;  // its last scan failed (a selected chat)
};

struct DemoMedia {
  std::string id;
  std::int64_t chatId;
  std::int64_t messageId;
  std::string kind;  // "audio" or "video"
  std::string title;
  std::string artist;
  std::int64_t durationSeconds;
  std::string publishedAt;  // ISO 8601, UTC
  bool isFavorite;
  std::int64_t playCount;
  std::string caption = {};                // the message text, empty for none
  std::vector<std::string> hashtags = {};  // without "#"
  std::string copyGroup = {};              // records sharing one are copies of one track
};


struct DemoGroup {
  std::string id;
  std::string name;
  std::vector<std::int64_t> chatIds;
  std::string content = "chats";
  bool syncs = true;
  nlohmann::json filters;  // null when none
  std::string source = "custom";  // or "telegram_imported"
};

// The chat whose media the service has not indexed yet: listings that name it leave its media out
// until it is prepared, and for a few listings more (the client's waiting loop shows).
inline constexpr std::int64_t kUnindexedChat = -1004;  // "Podcast Club"
inline constexpr int kListingsUntilPrepared = 2;

struct DemoLibrary {
  std::vector<DemoChat> chats;
  std::vector<DemoMedia> media;
  std::vector<DemoGroup> groups;
  int nextGroup = 1;
  // Listings of the unindexed chat still to leave it out; -1 until it is prepared.
  int unindexedListingsLeft = -1;
};

// With an own Telegram id, the account's own chat (Saved Messages) is among the chats.
DemoLibrary makeDemoLibrary(std::int64_t ownTelegramId = 0);

// The other records of the track `media` (same copy group), in library order.
std::vector<const DemoMedia*> demoCopiesOf(const DemoLibrary& library, const DemoMedia& media);
// The media of a message link of a demo chat ("https://t.me/c/<chat>/<message>", the chat as its
// id without sign); none for any other link.
std::vector<const DemoMedia*> demoMediaOfMessageLink(const DemoLibrary& library, const std::string& url);

// What "/telegram/folders/sync" imports: the account's Telegram folders as groups; importing
// again replaces them.
void importDemoFolders(DemoLibrary& library);

// The item `id` of `library`; null when there is none.
DemoMedia* findMedia(DemoLibrary& library, const std::string& id);
const DemoMedia* findMedia(const DemoLibrary& library, const std::string& id);
// The title of the chat `chatId`; empty when there is none.
std::string sourceTitleOf(const DemoLibrary& library, std::int64_t chatId);

nlohmann::json chatJson(const DemoChat& chat);
nlohmann::json mediaJson(const DemoMedia& media, const std::string& sourceTitle);

}  // namespace corvanta::dev
