/*
 * Reads the service's record of an indexed media item and the radio pages made of such items.
 * Three small parsers turn enumeration texts into values and fall back instead of failing, so an
 * unfamiliar kind does not cost the whole item. TelegramIndexedMedia::fromJson feeds them through
 * textOf, which extends the same leniency to values that are not text. Other records build on this
 * reader too, so a change in what it requires reaches them as well.
 */
#include "features/telegram_sources/domain/telegram_indexed_media.h"

#include "core/json/json_reader.h"

namespace corvanta::telegram_sources {

// Anything but "video" gives audio, absence included, so a new kind needs its own test here or its
// items will pass as audio.
TelegramIndexedMediaKind parseTelegramIndexedMediaKind(std::optional<std::string_view> text) {
  return text == "video" ? TelegramIndexedMediaKind::video : TelegramIndexedMediaKind::audio;
}

TelegramAudioContentKind parseTelegramAudioContentKind(std::optional<std::string_view> text) {
  if (text == "music") return TelegramAudioContentKind::music;
  if (text == "speech") return TelegramAudioContentKind::speech;
  return TelegramAudioContentKind::unknown;
}

// The snake-case wire forms are first rewritten to the value names, so one chain of comparisons
// serves both spellings. For example, "file_tags" becomes "fileTags" and then gives fileTags, as
// does "fileTags" itself.
TelegramMediaNameOrigin parseTelegramMediaNameOrigin(std::optional<std::string_view> text) {
  if (text == "file_name") text = "fileName";
  else if (text == "file_tags") text = "fileTags";
  if (text == "telegram") return TelegramMediaNameOrigin::telegram;
  if (text == "fileName") return TelegramMediaNameOrigin::fileName;
  if (text == "fileTags") return TelegramMediaNameOrigin::fileTags;
  if (text == "user") return TelegramMediaNameOrigin::user;
  return TelegramMediaNameOrigin::unknown;
}

// The id, chat, message and title are required; the other fields may be missing and then stay
// empty or take a fallback.
TelegramIndexedMedia TelegramIndexedMedia::fromJson(const json::JsonObject& o, bool readCloseMatch) {
  Fields f;
  f.id = o.requiredString("id");
  f.chatId = o.requiredInt("chat_id");
  f.messageId = o.requiredInt("message_id");
  f.kind = parseTelegramIndexedMediaKind(textOf(o.find("kind")));
  f.title = o.requiredString("title");
  f.sourceTitle = o.optionalString("source_title");
  f.sourceKind = o.optionalString("source_kind");
  f.artist = o.optionalString("artist");
  f.fileName = o.optionalString("file_name");
  f.mimeType = o.optionalString("mime_type");
  f.sizeBytes = o.optionalInt("size_bytes");
  f.durationSeconds = o.optionalInt("duration_seconds");
  f.publishedAt = readServiceTime(o, "published_at");
  f.editedAt = readServiceTime(o, "edited_at");
  f.caption = o.optionalString("caption");
  f.isFavorite = o.boolOr("is_favorite", false);
  f.isProtected = o.boolOr("protected", false);
  f.playCount = o.intOr("play_count", 0);
  f.lastPlayedAt = readServiceTime(o, "last_played_at");
  // A missing count means one copy, not zero, in line with the initialiser in Fields.
  f.copies = o.intOr("copies", 1);
  f.hidden = o.boolOr("hidden", false);
  f.album = o.optionalString("album");
  f.year = o.optionalInt("year");
  f.detailsEdited = o.boolOr("details_edited", false);
  f.audioContentKind = parseTelegramAudioContentKind(textOf(o.find("audio_content_kind")));
  f.nameOrigin = parseTelegramMediaNameOrigin(textOf(o.find("name_origin")));
  f.artworkOrigin = o.optionalString("artwork_origin");
  // The artwork sizes go through the truncating reader, unlike the other optional integers of this
  // record.
  f.artworkWidth = o.optionalTruncatedInt("artwork_width");
  f.artworkHeight = o.optionalTruncatedInt("artwork_height");
  f.forwardedFromChatId = o.optionalInt("forwarded_from_chat_id");
  f.forwardedFromMessageId = o.optionalInt("forwarded_from_message_id");
  // Missing hashtags leave an empty list, so readers of the record can't tell them from an empty
  // array.
  if (auto tags = o.optionalArray("hashtags")) f.hashtags = tags->strings();
  f.views = o.optionalInt("views");
  // Without the flag the key is not even looked at, so a "close_match" in the JSON has no effect.
  if (readCloseMatch) f.closeMatch = o.boolOr("close_match", false);
  return TelegramIndexedMedia(std::move(f));
}

ChannelRadioPage ChannelRadioPage::fromJson(const json::JsonObject& o) {
  ChannelRadioPage page;
  // The flag is left at its default, so closeMatch is false for radio items.
  for (json::JsonValue v : o.requiredArray("items")) page.items.push_back(TelegramIndexedMedia::fromJson(v.asObject()));
  page.nextCursor = o.optionalString("next_cursor");
  return page;
}

}  // namespace corvanta::telegram_sources
