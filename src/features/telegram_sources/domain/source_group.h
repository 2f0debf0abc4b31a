/*
 * Defines two value types without setters: TelegramSourceGroup describes one group of chats and
 * can carry a ShelfQuery in its filters. Each wraps a plain Fields struct that is filled first and
 * then moved in whole, either by a caller or through fromJson. Code that needs a changed record
 * builds a new one, from a copy of fields() or, for a group, through copyWith. The constructors
 * store what they are given without checking how the fields fit together.
 */
#pragma once

// Folders and shelves of chats and the saved search of a query shelf. Records follow the
// convention described in features/library/domain/media_item.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "features/telegram_sources/domain/telegram_chat.h"

namespace corvanta::json {
// A forward declaration is enough because the writer is only taken by reference here.
class JsonWriter;
}  // namespace corvanta::json

namespace corvanta::telegram_sources {

enum class TelegramSourceGroupSource { custom, telegramImported };
enum class ShelfContent { chats, playlists, query };
// Finer than TelegramChatKind, which has no value of its own for bots.
enum class TelegramDefaultGroupKind { channels, groups, privateChats, bots };

std::string_view shelfContentName(ShelfContent content);
std::string_view telegramSourceGroupSourceName(TelegramSourceGroupSource source);
std::string_view telegramDefaultGroupKindName(TelegramDefaultGroupKind kind);

// The saved search of a query shelf.
class ShelfQuery {
 public:
  // An empty optional means the condition was not given, which stays distinct from a given empty
  // text or a given 0.
  struct Fields {
    std::optional<std::string> query{};
    // A MediaKind name.
    std::optional<std::string> kind{};
    std::vector<std::int64_t> chatIds{};
    std::optional<std::string> artist{};
    std::optional<std::string> category{};
    std::optional<std::int64_t> minDurationSeconds{};
    bool favoritesOnly = false;
    // A media sort's wire name.
    std::string sort = "recent";
  };
  ShelfQuery() = default;
  explicit ShelfQuery(Fields fields) : f_(std::move(fields)) {}
  const Fields& fields() const { return f_; }

  // The accessors that return references point into this object, so a result must not outlive the
  // query it came from.
  const std::optional<std::string>& query() const { return f_.query; }
  const std::optional<std::string>& kind() const { return f_.kind; }
  const std::vector<std::int64_t>& chatIds() const { return f_.chatIds; }
  const std::optional<std::string>& artist() const { return f_.artist; }
  const std::optional<std::string>& category() const { return f_.category; }
  const std::optional<std::int64_t>& minDurationSeconds() const { return f_.minDurationSeconds; }
  bool favoritesOnly() const { return f_.favoritesOnly; }
  const std::string& sort() const { return f_.sort; }

  static ShelfQuery fromJson(const json::JsonObject& object);
  // Absent texts and an empty chat list are left out; "favorites_only" and "sort" always written.
  void writeJson(json::JsonWriter& writer) const;
  // Only the forward header of nlohmann is included above, so code that calls this must include
  // the full json.hpp for the result type to be complete. An ordered_json keeps its keys in
  // insertion order.
  nlohmann::ordered_json toJson() const;

 private:
  Fields f_;
};

// A folder or shelf of chats.
class TelegramSourceGroup {
 public:
  struct Fields {
    std::string id{};
    std::string name{};
    std::vector<std::int64_t> chatIds{};
    std::int64_t position = 0;
    TelegramSourceGroupSource source = TelegramSourceGroupSource::custom;
    ShelfContent content = ShelfContent::chats;
    // The service keeps the group's chats fresh.
    bool syncs = true;
    // Stored as given whatever the content is, so test it before reading, even for a query shelf.
    std::optional<ShelfQuery> filters{};
    std::optional<TelegramDefaultGroupKind> defaultKind{};
  };
  // The optionals tell "leave as it is" apart from a real change to an empty list or to false.
  // Other fields, such as the name or position, can only be changed by rebuilding from fields().
  struct Changes {
    std::optional<std::vector<std::int64_t>> chatIds{};
    std::optional<bool> syncs{};
  };

  explicit TelegramSourceGroup(Fields fields) : f_(std::move(fields)) {}
  const Fields& fields() const { return f_; }
  TelegramSourceGroup copyWith(const Changes& changes) const;

  const std::string& id() const { return f_.id; }
  const std::string& name() const { return f_.name; }
  const std::vector<std::int64_t>& chatIds() const { return f_.chatIds; }
  std::int64_t position() const { return f_.position; }
  TelegramSourceGroupSource source() const { return f_.source; }
  ShelfContent content() const { return f_.content; }
  bool syncs() const { return f_.syncs; }
  const std::optional<ShelfQuery>& filters() const { return f_.filters; }
  const std::optional<TelegramDefaultGroupKind>& defaultKind() const { return f_.defaultKind; }

  static TelegramSourceGroup fromJson(const json::JsonObject& object);

 private:
  Fields f_;
};

}  // namespace corvanta::telegram_sources
