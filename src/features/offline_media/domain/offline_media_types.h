#pragma once

// The records of the offline media cache: the key of one user's media file, its status as the
// screens see it, and the broadcast of a status change. Also the checks that keep outside ids out
// of file paths and URLs, and the small text rules the cache and the proxy share.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvanta::offline_media {

// One media file of one user.
struct OfflineMediaKey {
  std::string userId;
  std::string mediaId;

  friend bool operator==(const OfflineMediaKey&, const OfflineMediaKey&) = default;
  friend auto operator<=>(const OfflineMediaKey&, const OfflineMediaKey&) = default;
};

enum class OfflineMediaStatus { notDownloaded, waitingForWifi, downloading, downloaded, failed, gone };

// "OfflineMediaStatus." followed by the value's name.
std::string offlineMediaStatusText(OfflineMediaStatus status);

struct OfflineMediaStatusInfo {
  OfflineMediaStatus status = OfflineMediaStatus::notDownloaded;
  std::int64_t receivedBytes = 0;
  std::optional<std::int64_t> totalBytes;

  friend bool operator==(const OfflineMediaStatusInfo&, const OfflineMediaStatusInfo&) = default;
};

struct OfflineMediaEvent {
  OfflineMediaKey key;
  OfflineMediaStatusInfo info;
};

// User and media ids come from outside (the session, the service): before an id names a file or
// a URL segment it must be one plain name. Throws InvalidMediaIdException unless
// storage::isSafePathId.
void requireSafeId(std::string_view id);
void requireSafeKey(const OfflineMediaKey& key);

class InvalidMediaIdException : public std::invalid_argument {
 public:
  InvalidMediaIdException() : std::invalid_argument("Invalid media or user id") {}
};

// "<base>/telegram/media/<encoded id>/content"; the id is checked first.
std::string mediaContentUrl(std::string_view baseUrl, std::string_view mediaId);

// 32 lower-case hexadecimal characters from the secure random source.
std::string newMediaRequestId();

// The "retry-after" header as a wait: whole seconds only; absent, not an integer, zero or
// negative gives 60 s, above 900 gives 900 s.
std::chrono::seconds parseRetryAfter(std::optional<std::string_view> header);

// A decimal integer with white space around it; none for anything else.
std::optional<std::int64_t> parseTrimmedInteger(std::string_view text);

// "bytes <start>-<end>/<total or *>", letters in any case.
struct ContentRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::optional<std::int64_t> total;
};
std::optional<ContentRange> parseContentRange(std::string_view header);
// "bytes */<total>", letters in any case: the total.
std::optional<std::int64_t> parseUnsatisfiedRangeTotal(std::string_view header);

// What a player's "range" header asks of an item of `size` bytes.
struct ByteRange {
  std::int64_t first = 0;
  std::optional<std::int64_t> last;  // none: to the end
  bool partial = false;              // answered with 206
};
// None: unsatisfiable (416). No header or no size (or a negative one) gives the whole item; anything but one
// "bytes=F-L" / "bytes=F-" / "bytes=-N" range gives the whole item.
std::optional<ByteRange> parseRangeHeader(std::optional<std::string_view> header, std::optional<std::int64_t> size);

}  // namespace corvanta::offline_media
