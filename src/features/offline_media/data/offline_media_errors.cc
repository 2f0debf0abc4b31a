/*
 * Maps a media response's status and headers to an exception pointer, returned rather than thrown.
 */
#include "features/offline_media/data/offline_media_errors.h"

#include "features/offline_media/domain/offline_media_types.h"

namespace corvanta::offline_media {

std::exception_ptr mediaResponseFailure(int status, const network::HttpHeaders& headers) {
  if (status == 401) return std::make_exception_ptr(MediaUnauthorizedException());
  if (status == 404 || status == 410) return std::make_exception_ptr(OfflineMediaGoneException());
  auto retryAfter = headers.get("retry-after");
  // A 503 counts as rate limiting only with a Retry-After header; a 429 does even without one.
  if (status == 429 || (status == 503 && retryAfter)) {
    std::optional<std::string_view> text;
    if (retryAfter) text = *retryAfter;
    return std::make_exception_ptr(MediaRateLimitedException(parseRetryAfter(text)));
  }
  // Null does not mean success: a 500 or a 503 without Retry-After also ends here.
  return nullptr;
}

}  // namespace corvanta::offline_media
