/*
 * Fills the share commands' argument from a media item; the kind travels as its name, not as the
 * enum.
 */
#include "features/library/application/media_share.h"

namespace corvanta::library {

telegram::SharedMedia sharedMediaOf(const MediaItem& item) {
  return {.chatId = item.chatId(),
          .messageId = item.messageId(),
          .title = item.title(),
          .artist = item.artist(),
          .kind = std::string(mediaKindName(item.kind()))};
}

}  // namespace corvanta::library
