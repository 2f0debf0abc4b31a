/*
 * Builds the library's own media record from one indexed by Telegram, in a single pass over its
 * fields. Values are assigned as they stand except for the artist, which gets a default, and three
 * enumerations, which are translated by name because each side declares its own types. The result
 * is assembled in a MediaItem::Fields and then moved into the finished item.
 */
#include "features/library/domain/media_mapping.h"

namespace corvanta::library {

namespace ts = telegram_sources;

MediaItem mediaItemFromTelegram(const ts::TelegramIndexedMedia& media) {
  const auto& m = media.fields();
  MediaItem::Fields f;
  f.id = m.id;
  f.chatId = m.chatId;
  f.title = m.title;
  f.artist = m.artist.value_or("");
  // Anything other than audio becomes video, so a further kind on the Telegram side would arrive
  // here as video too.
  f.kind = m.kind == ts::TelegramIndexedMediaKind::audio ? MediaKind::audio : MediaKind::video;
  f.messageId = m.messageId;
  f.sourceTitle = m.sourceTitle;
  f.sourceKind = m.sourceKind;
  f.fileName = m.fileName;
  f.mimeType = m.mimeType;
  f.sizeBytes = m.sizeBytes;
  f.durationSeconds = m.durationSeconds;
  f.publishedAt = m.publishedAt;
  f.editedAt = m.editedAt;
  f.caption = m.caption;
  f.isFavorite = m.isFavorite;
  f.isProtected = m.isProtected;
  f.playCount = m.playCount;
  f.lastPlayedAt = m.lastPlayedAt;
  f.copies = m.copies;
  f.hidden = m.hidden;
  f.album = m.album;
  f.year = m.year;
  f.detailsEdited = m.detailsEdited;
  // The two enumerations are declared with the same values in the same order.
  switch (m.audioContentKind) {
    case ts::TelegramAudioContentKind::music: f.audioContentKind = AudioContentKind::music; break;
    case ts::TelegramAudioContentKind::speech: f.audioContentKind = AudioContentKind::speech; break;
    case ts::TelegramAudioContentKind::unknown: f.audioContentKind = AudioContentKind::unknown; break;
  }
  // There is no default case, so a value not listed would leave nameOrigin as Fields initialises
  // it.
  switch (m.nameOrigin) {
    case ts::TelegramMediaNameOrigin::telegram: f.nameOrigin = MediaNameOrigin::telegram; break;
    case ts::TelegramMediaNameOrigin::fileName: f.nameOrigin = MediaNameOrigin::fileName; break;
    case ts::TelegramMediaNameOrigin::fileTags: f.nameOrigin = MediaNameOrigin::fileTags; break;
    case ts::TelegramMediaNameOrigin::user: f.nameOrigin = MediaNameOrigin::user; break;
    case ts::TelegramMediaNameOrigin::unknown: f.nameOrigin = MediaNameOrigin::unknown; break;
  }
  f.artworkOrigin = m.artworkOrigin;
  f.artworkWidth = m.artworkWidth;
  f.artworkHeight = m.artworkHeight;
  f.forwardedFromChatId = m.forwardedFromChatId;
  f.forwardedFromMessageId = m.forwardedFromMessageId;
  f.hashtags = m.hashtags;
  f.views = m.views;
  f.closeMatch = m.closeMatch;
  // f is moved from here, so nothing may read it afterwards.
  return MediaItem(std::move(f));
}

}  // namespace corvanta::library
