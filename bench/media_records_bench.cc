// Reading 100,000 media records from the service's JSON into MediaItem records (through
// TelegramIndexedMedia and the media mapping), and the stored media form both ways.

#include <benchmark/benchmark.h>

#include "bench/media_corpus.h"
#include "bench/warm_heap.h"
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "features/library/domain/media_mapping.h"

namespace {

using corvanta::bench::CorpusMedia;
using corvanta::library::MediaItem;
using corvanta::library::mediaItemFromTelegram;
using corvanta::telegram_sources::TelegramIndexedMedia;
using namespace corvanta::json;

// Also the count the read benchmarks expect back from each pass.
constexpr std::size_t kMediaRecords = 100'000;

// The service's form: every key present, nulls included, times in UTC.
void writeServiceMedia(JsonWriter& w, const CorpusMedia& m) {
  // Corpus times are local, so they go back to UTC before formatting. Either branch writes one
  // value after the key, which keeps the object well formed when the time is missing.
  auto time = [&](std::string_view key, const std::optional<corvanta::time::DateTime>& t) {
    w.key(key);
    t ? w.string(corvanta::time::toIso8601String(t->toUtc())) : w.null();
  };
  w.beginObject();
  w.field("id", m.id);
  w.field("chat_id", m.chatId);
  w.field("message_id", m.messageId);
  w.field("kind", m.video ? "video" : "audio");
  w.field("title", m.title);
  w.field("source_title", m.sourceTitle);
  w.field("source_kind", m.sourceKind);
  // The corpus marks a missing artist with an empty string, whereas the service form uses null.
  m.artist.empty() ? w.nullField("artist") : w.field("artist", m.artist);
  w.field("file_name", m.fileName);
  w.field("mime_type", m.mimeType);
  w.field("size_bytes", m.sizeBytes);
  w.field("duration_seconds", m.durationSeconds);
  time("published_at", m.publishedAt);
  time("edited_at", m.editedAt);
  w.field("caption", m.caption);
  w.field("is_favorite", m.isFavorite);
  // The corpus has no counterpart for this field or for several below. They get fixed values so
  // that the text has the full set of keys to parse.
  w.field("protected", false);
  w.field("play_count", m.playCount);
  time("last_played_at", m.lastPlayedAt);
  // The explicit type selects the 64-bit integer overload instead of leaving a plain int to
  // overload resolution.
  w.field("copies", std::int64_t{1});
  w.field("hidden", false);
  w.field("album", m.album);
  w.field("year", m.year);
  w.field("details_edited", false);
  w.field("audio_content_kind", m.video ? "unknown" : "music");
  // Follows the presence of a file name, so both values occur, at about three to one.
  w.field("name_origin", m.fileName ? "file_tags" : "telegram");
  w.nullField("artwork_origin");
  w.nullField("artwork_width");
  w.nullField("artwork_height");
  w.nullField("forwarded_from_chat_id");
  w.nullField("forwarded_from_message_id");
  w.field("hashtags", m.hashtags);
  w.field("views", m.views);
  w.field("close_match", false);
  w.endObject();
}

// Each form is derived from the one before: the corpus becomes serviceText, that is read into
// items, and items are written as storedText. The stored text thus holds records that went through
// the service mapping, and the order of the steps in the constructor matters.
struct MediaRecordsFixture {
  std::string serviceText;
  std::vector<MediaItem> items;
  std::string storedText;

  MediaRecordsFixture() {
    corvanta::bench::keepFreedMemory();
    auto corpus = corvanta::bench::makeCorpus(kMediaRecords);
    JsonTextWriter w;
    w.beginObject();
    w.key("items");
    w.beginArray();
    for (const auto& m : corpus) writeServiceMedia(w, m);
    w.endArray();
    // Completes the page object around the records; readService looks only at "items".
    w.nullField("next_cursor");
    w.endObject();
    serviceText = w.take();
    items = readService(serviceText);
    storedText = writeStored(items);
  }

  // Parses the whole text first, then maps record by record through a temporary
  // TelegramIndexedMedia. doc must outlive the loop because the values are read from it.
  static std::vector<MediaItem> readService(const std::string& text) {
    auto doc = JsonDocument::parse(text);
    auto array = doc.root().asObject().requiredArray("items");
    std::vector<MediaItem> out;
    out.reserve(array.size());
    for (JsonValue v : array) out.push_back(mediaItemFromTelegram(TelegramIndexedMedia::fromJson(v.asObject(), true)));
    return out;
  }

  // Starts with a new writer on each call, so in the write benchmark the growth of the output
  // buffer is part of the time.
  static std::string writeStored(const std::vector<MediaItem>& items) {
    JsonTextWriter w;
    w.beginArray();
    for (const auto& item : items) item.writeJson(w);
    w.endArray();
    return w.take();
  }

  // The stored form is a bare array, unlike the service page, which wraps its records in an
  // object.
  static std::vector<MediaItem> readStored(const std::string& text) {
    auto doc = JsonDocument::parse(text);
    auto array = doc.root().asArray();
    std::vector<MediaItem> out;
    out.reserve(array.size());
    for (JsonValue v : array) out.push_back(MediaItem::fromJson(v.asObject()));
    return out;
  }
};

// Built once, by whichever benchmark asks first, and then shared. The builder itself uses the read
// and write functions that are measured later.
MediaRecordsFixture& mediaRecordsFixture() {
  static MediaRecordsFixture f;
  return f;
}

void BM_ServiceMedia_ReadIntoMediaItems(benchmark::State& state) {
  auto& f = mediaRecordsFixture();
  benchmark::DoNotOptimize(MediaRecordsFixture::readService(f.serviceText).size());  // warm-up, untimed
  for (auto _ : state) {
    auto items = MediaRecordsFixture::readService(f.serviceText);
    // A reader that dropped records would look faster, so a wrong count marks the run as failed
    // instead of letting its time stand.
    if (items.size() != kMediaRecords) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(items.data());
  }
  // Total bytes are the passes times the text size, from which the library reports throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.serviceText.size()));
  // Decimal megabytes: a text of 85,000,000 bytes shows as 85.
  state.counters["MB"] = static_cast<double>(f.serviceText.size()) / 1e6;
}
BENCHMARK(BM_ServiceMedia_ReadIntoMediaItems)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_StoredMedia_Read(benchmark::State& state) {
  auto& f = mediaRecordsFixture();
  // An untimed first pass, so that the loop does not pay for first-touch memory and cold caches.
  benchmark::DoNotOptimize(MediaRecordsFixture::readStored(f.storedText).size());
  for (auto _ : state) {
    auto items = MediaRecordsFixture::readStored(f.storedText);
    if (items.size() != kMediaRecords) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(items.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.storedText.size()));
  state.counters["MB"] = static_cast<double>(f.storedText.size()) / 1e6;
}
BENCHMARK(BM_StoredMedia_Read)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_StoredMedia_Write(benchmark::State& state) {
  auto& f = mediaRecordsFixture();
  for (auto _ : state) {
    auto text = MediaRecordsFixture::writeStored(f.items);
    benchmark::DoNotOptimize(text.data());
  }
  // Each pass writes the same items that produced storedText, so its size stands for the output of
  // one pass.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.storedText.size()));
}
BENCHMARK(BM_StoredMedia_Write)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
