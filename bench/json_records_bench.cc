// Decoding and encoding a library snapshot of 100,000 media records (about 52 MB of JSON).
//
// Decoding: the strict readers (core/json over simdjson's DOM) into records, against hand-written
// simdjson on-demand code that builds the same records from the same bytes (the cost of the
// wrappers), and against on-demand walking the values without building records (the floor).
// Encoding: records through JsonTextWriter, against nlohmann-json's dump() of the equivalent
// document already built in memory.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <nlohmann/json.hpp>

#include "bench/media_corpus.h"
#include "bench/warm_heap.h"
#include "core/json/json_reader.h"
#include "core/json/json_writer.h"
#include "core/time/date_time.h"

namespace {

using corvanta::bench::CorpusMedia;
using namespace corvanta::json;
using corvanta::time::DateTime;
using corvanta::time::parseIso8601;
using corvanta::time::toIso8601String;

// Number of records in the corpus. The decoding benchmarks check their result against it, and the
// on-demand decoder reserves this many slots.
constexpr std::size_t kRecords = 100'000;

// Writes one record through the common writer interface, so the text writer and the tree writer
// make the same calls in the same order. The byte comparison in nlohmannDocument depends on that.
// A key renamed here must also change in readRecord and decodeOnDemand, which spell the names out
// again.
void writeRecord(JsonWriter& w, const CorpusMedia& m) {
  auto time = [&](std::string_view key, const std::optional<DateTime>& t) {
    w.key(key);
    // An absent time is written as null under its key, not left out, so each record carries the
    // same 22 keys.
    t ? w.string(toIso8601String(*t)) : w.null();
  };
  w.beginObject();
  w.field("id", m.id);
  w.field("chatId", m.chatId);
  w.field("messageId", m.messageId);
  w.field("kind", m.video ? "video" : "audio");
  w.field("title", m.title);
  w.field("artist", m.artist);
  w.field("sourceTitle", m.sourceTitle);
  w.field("sourceKind", m.sourceKind);
  w.field("fileName", m.fileName);
  w.field("mimeType", m.mimeType);
  w.field("sizeBytes", m.sizeBytes);
  w.field("durationSeconds", m.durationSeconds);
  time("publishedAt", m.publishedAt);
  time("editedAt", m.editedAt);
  w.field("caption", m.caption);
  w.field("isFavorite", m.isFavorite);
  w.field("playCount", m.playCount);
  time("lastPlayedAt", m.lastPlayedAt);
  w.field("album", m.album);
  w.field("year", m.year);
  w.field("hashtags", m.hashtags);
  w.field("views", m.views);
  w.endObject();
}

void writeSnapshot(JsonWriter& w, const std::vector<CorpusMedia>& corpus) {
  w.beginObject();
  w.field("savedAt", "2024-03-05T20:45:09.123Z");
  w.key("media");
  w.beginArray();
  for (const auto& m : corpus) writeRecord(w, m);
  w.endArray();
  w.endObject();
}

// Gives no time both for absent text and for text that does not parse. Only the on-demand decoder
// uses it; readRecord does the same steps inline.
std::optional<DateTime> timeOf(std::optional<std::string_view> text) {
  return text ? parseIso8601(*text) : std::nullopt;
}

// Looks each field up by name, so key order does not matter here. The kind of accessor sets the
// rule for each field: required, optional, or replaced by a default such as "" for the artist and
// 0 for the play count.
CorpusMedia readRecord(const JsonObject& o) {
  CorpusMedia m;
  m.id = o.requiredString("id");
  m.chatId = o.requiredInt("chatId");
  m.messageId = o.requiredInt("messageId");
  m.video = o.requiredStringView("kind") == "video";
  m.title = o.requiredString("title");
  m.artist = o.stringOr("artist", "");
  m.sourceTitle = o.requiredString("sourceTitle");
  m.sourceKind = o.requiredString("sourceKind");
  m.fileName = o.optionalString("fileName");
  m.mimeType = o.requiredString("mimeType");
  m.sizeBytes = o.requiredTruncatedInt("sizeBytes");
  m.durationSeconds = o.requiredTruncatedInt("durationSeconds");
  // The only time that must be valid. The line after the check dereferences the result, so this
  // relies on failField not returning. The two optional times below become absent instead when
  // their text does not parse.
  auto published = parseIso8601(o.requiredStringView("publishedAt"));
  if (!published) o.failField("publishedAt", "expected an ISO 8601 date-time");
  m.publishedAt = *published;
  auto edited = o.optionalString("editedAt");
  m.editedAt = edited ? parseIso8601(*edited) : std::nullopt;
  m.caption = o.optionalString("caption");
  m.isFavorite = o.boolOr("isFavorite", false);
  m.playCount = o.intOr("playCount", 0);
  auto lastPlayed = o.optionalString("lastPlayedAt");
  m.lastPlayedAt = lastPlayed ? parseIso8601(*lastPlayed) : std::nullopt;
  m.album = o.optionalString("album");
  m.year = o.optionalInt("year");
  // A record without the array keeps the hashtags it was constructed with.
  if (auto tags = o.optionalArray("hashtags")) m.hashtags = tags->strings();
  m.views = o.optionalInt("views");
  return m;
}

// Parses the whole text into a document first, then reads the records from it. The document stays
// alive until the last record is built, and the array's size allows one reservation up front.
std::vector<CorpusMedia> decodeStrict(const std::string& text) {
  auto doc = JsonDocument::parse(text);
  auto media = doc.root().asObject().requiredArray("media");
  std::vector<CorpusMedia> out;
  out.reserve(media.size());
  for (JsonValue v : media) out.push_back(readRecord(v.asObject()));
  return out;
}

// The same records through simdjson's on-demand API directly.
std::vector<CorpusMedia> decodeOnDemand(simdjson::ondemand::parser& parser, const simdjson::padded_string& text) {
  namespace od = simdjson::ondemand;
  // Null has to be tested first, because get_string on a null value is a type error that the
  // conversion would throw.
  auto optionalText = [](od::value v) -> std::optional<std::string_view> {
    if (v.is_null()) return std::nullopt;
    return std::string_view(v.get_string());
  };
  auto optionalInt = [](od::value v) -> std::optional<std::int64_t> {
    if (v.is_null()) return std::nullopt;
    return std::int64_t(v.get_int64());
  };
  std::vector<CorpusMedia> out;
  // An on-demand array does not know its length before it is walked, so the known record count is
  // used.
  out.reserve(kRecords);
  // The document is a cursor over the text and the parser's buffers. Both must outlive it, and a
  // parser serves one document at a time.
  od::document doc = parser.iterate(text);
  for (od::object o : doc["media"].get_array()) {
    CorpusMedia m;
    // Takes the fields as they come, in a single forward pass. Unlike readRecord it does not
    // notice a missing required key: the member just keeps its initial value.
    for (auto field : o) {
      std::string_view key = field.unescaped_key();
      od::value v = field.value();
      // The tests follow the order in writeRecord, so "id" matches at the first comparison and
      // "views" at the 22nd.
      if (key == "id") m.id = std::string_view(v.get_string());
      else if (key == "chatId") m.chatId = v.get_int64();
      else if (key == "messageId") m.messageId = v.get_int64();
      else if (key == "kind") m.video = std::string_view(v.get_string()) == "video";
      else if (key == "title") m.title = std::string_view(v.get_string());
      else if (key == "artist") m.artist = std::string_view(v.get_string());
      else if (key == "sourceTitle") m.sourceTitle = std::string_view(v.get_string());
      else if (key == "sourceKind") m.sourceKind = std::string_view(v.get_string());
      else if (key == "fileName") m.fileName = optionalText(v);
      else if (key == "mimeType") m.mimeType = std::string_view(v.get_string());
      else if (key == "sizeBytes") m.sizeBytes = v.get_int64();
      else if (key == "durationSeconds") m.durationSeconds = v.get_int64();
      else if (key == "publishedAt") m.publishedAt = *parseIso8601(std::string_view(v.get_string()));
      else if (key == "editedAt") m.editedAt = timeOf(optionalText(v));
      else if (key == "caption") m.caption = optionalText(v);
      else if (key == "isFavorite") m.isFavorite = v.get_bool();
      else if (key == "playCount") m.playCount = v.get_int64();
      else if (key == "lastPlayedAt") m.lastPlayedAt = timeOf(optionalText(v));
      else if (key == "album") m.album = optionalText(v);
      else if (key == "year") m.year = optionalInt(v);
      else if (key == "hashtags") {
        for (std::string_view tag : v.get_array()) m.hashtags.emplace_back(tag);
      } else if (key == "views") m.views = optionalInt(v);
    }
    out.push_back(std::move(m));
  }
  return out;
}

// Input for all the benchmarks here: the records, their JSON text, and a second copy of that text
// with the spare bytes simdjson's on-demand parser needs after the end.
struct JsonRecordsFixture {
  // The comma operator runs keepFreedMemory before makeCorpus allocates anything. This member is
  // declared first, so the corpus is ready when the constructor body encodes it.
  std::vector<CorpusMedia> corpus = (corvanta::bench::keepFreedMemory(), corvanta::bench::makeCorpus(kRecords));
  std::string text;
  simdjson::padded_string padded;

  JsonRecordsFixture() {
    JsonTextWriter w;
    writeSnapshot(w, corpus);
    text = w.take();
    padded = simdjson::padded_string(text);
  }
};

// Built on first use and then shared, because the library may enter a benchmark function several
// times while it settles the iteration count. Callers fetch it before their timed loop.
JsonRecordsFixture& jsonRecordsFixture() {
  static JsonRecordsFixture f;
  return f;
}

// The equivalent nlohmann document, built only for the encoding comparison (its millions of
// small allocations would otherwise weigh on the decoding runs).
const nlohmann::ordered_json& nlohmannDocument() {
  static const nlohmann::ordered_json document = [] {
    JsonTreeWriter tree;
    writeSnapshot(tree, jsonRecordsFixture().corpus);
    auto d = tree.take();
    // Proves that both encoders produce the same bytes before their speeds are compared. It needs
    // ordered_json, which keeps keys in insertion order where the plain json type sorts them.
    if (d.dump() != jsonRecordsFixture().text) throw std::runtime_error("writers disagree");
    return d;
  }();
  return document;
}

void BM_Snapshot_DecodeStrictReaders(benchmark::State& state) {
  auto& f = jsonRecordsFixture();
  benchmark::DoNotOptimize(decodeStrict(f.text).size());  // warm-up, untimed
  for (auto _ : state) {
    // The records are destroyed at the end of each pass, so the time includes freeing them as well
    // as building them.
    auto records = decodeStrict(f.text);
    if (records.size() != kRecords) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(records.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
  // Size of the input in millions of bytes: 52,000,000 bytes show as 52.
  state.counters["MB"] = static_cast<double>(f.text.size()) / 1e6;
}
BENCHMARK(BM_Snapshot_DecodeStrictReaders)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Snapshot_DecodeRawOnDemand(benchmark::State& state) {
  auto& f = jsonRecordsFixture();
  // Kept outside the loop so that its buffers are allocated once and reused by later passes.
  simdjson::ondemand::parser parser;
  benchmark::DoNotOptimize(decodeOnDemand(parser, f.padded).size());  // warm-up, untimed
  for (auto _ : state) {
    auto records = decodeOnDemand(parser, f.padded);
    if (records.size() != kRecords) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(records.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_Snapshot_DecodeRawOnDemand)->Unit(benchmark::kMillisecond)->MinTime(2);

// Floor: on-demand touching every value, building nothing.
void BM_Snapshot_WalkRawOnDemand(benchmark::State& state) {
  auto& f = jsonRecordsFixture();
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    std::size_t count = 0;
    auto doc = parser.iterate(f.padded);
    for (simdjson::ondemand::object o : doc["media"].get_array()) {
      for (auto field : o) {
        // Returns the raw token without unescaping strings or converting numbers. For the hashtags
        // array that is only the opening bracket, and the iteration then skips the elements.
        std::string_view raw = field.value().raw_json_token();
        count += raw.size();
      }
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_Snapshot_WalkRawOnDemand)->Unit(benchmark::kMillisecond)->MinTime(2);

// Context: simdjson's DOM parse alone, which the strict readers stand on.
void BM_Snapshot_ParseDomOnly(benchmark::State& state) {
  auto& f = jsonRecordsFixture();
  for (auto _ : state) {
    // The same call that decodeStrict begins with, so the gap between the two results is the cost
    // of reading fields and building records.
    auto doc = JsonDocument::parse(f.text);
    benchmark::DoNotOptimize(&doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_Snapshot_ParseDomOnly)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Snapshot_EncodeTextWriter(benchmark::State& state) {
  auto& f = jsonRecordsFixture();
  for (auto _ : state) {
    std::string out;
    // Reserving the final size keeps regrowth out of the measurement, though the one allocation
    // and its release are still timed.
    out.reserve(f.text.size());
    JsonTextWriter w(out);
    writeSnapshot(w, f.corpus);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_Snapshot_EncodeTextWriter)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Snapshot_EncodeNlohmannDump(benchmark::State& state) {
  auto& f = jsonRecordsFixture();
  // Fetched before the loop, so building the tree and checking it against the text are not timed.
  const auto& document = nlohmannDocument();
  for (auto _ : state) {
    std::string out = document.dump();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_Snapshot_EncodeNlohmannDump)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
