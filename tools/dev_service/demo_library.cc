/*
 * Builds a sample library in memory and turns its chats and media into JSON. makeDemoLibrary
 * writes a few chats by hand, runs twice through a seed table to make the media, then adds folders
 * and a few hundred generated chats. Ids and dates come from loop counters, not from chance, so
 * other lines can name chats and items by number. The media lookups return pointers into the
 * library they are given, which must outlive them.
 */
#include "tools/dev_service/demo_library.h"

#include <cstdio>

#include "tools/dev_service/demo_media.h"

namespace corvanta::dev {

namespace {

// A few hundred more chats of every kind, some archived, with last messages spread over the year.
void addManyChats(DemoLibrary& library) {
  const std::vector<const char*> first = {"Jazz", "Morning", "Tehran", "Night", "Folk", "Radio", "Study", "Poetry",
                                          "Cinema", "Indie", "Piano", "Oud"};
  const std::vector<const char*> second = {"Lounge", "Friends", "Archive", "Club", "Notes", "Corner", "Room", "Circle"};
  const std::vector<const char*> persian = {"موسیقی", "شعر", "رادیو", "کتاب", "سه‌تار", "آواز"};
  const std::vector<const char*> arabic = {"طرب", "أصوات", "ليالي", "عود"};
  const char* kinds[] = {"private", "group", "channel"};
  for (int i = 0; i < 300; ++i) {
    // Kinds rotate by i % 3: 1 is the group -2001, 2 the channel -2002, and private chats get
    // another id below. The folders name some of these ids, so they depend on this formula.
    DemoChat chat{-2000 - i, "", kinds[i % 3], false};
    if (i % 10 == 3) {
      chat.title = std::string(persian[i % persian.size()]) + " " + std::to_string(i);
    } else if (i % 10 == 7) {
      chat.title = std::string(arabic[i % arabic.size()]) + " " + std::to_string(i);
    } else {
      // The second word moves on after twelve titles: 0 gives "Jazz Lounge 0" and 12 gives "Jazz
      // Friends 12".
      chat.title = std::string(first[i % first.size()]) + " " + second[(i / first.size()) % second.size()] + " " +
                   std::to_string(i);
    }
    if (i % 3 == 0) chat.id = 5000 + i;  // private chats have positive ids
    chat.archived = i % 9 == 4;
    char when[32];
    // Days stop at 27, so each date exists in its month. For i = 5 this gives
    // 2026-03-12T05:25:00Z.
    std::snprintf(when, sizeof when, "2026-%02d-%02dT%02d:%02d:00Z", 1 + (i * 7) % 11, 1 + (i * 13) % 27, i % 24,
                  (i * 17) % 60);
    chat.lastMessageAt = when;
    library.chats.push_back(chat);
  }
  // One chosen chat whose scan failed, and one that is also archived.
  DemoChat failed{-1006, "Broken Uploads", "channel", true};
  failed.scanFailed = true;
  library.chats.push_back(failed);
  DemoChat archivedFailed{-1007, "Old Mixtapes", "group", true};
  archivedFailed.scanFailed = true;
  archivedFailed.archived = true;
  library.chats.push_back(archivedFailed);
}

}  // namespace

// Drops the folders of an earlier import first, so a repeated call replaces them instead of
// doubling them; groups from another source stay. The chat ids are fixed and must match those
// makeDemoLibrary creates, such as 5003 for i = 3.
void importDemoFolders(DemoLibrary& library) {
  std::erase_if(library.groups, [](const DemoGroup& g) { return g.source == "telegram_imported"; });
  DemoGroup music{"tf1", "Music", {-1001, -1002, -1003, -1005}, "chats", false, nullptr, "telegram_imported"};
  DemoGroup friends{"tf2", "Friends", {42, 5000, 5003, 5006}, "chats", false, nullptr, "telegram_imported"};
  DemoGroup talks{"tf3", "گفتگوها", {-1004, -2001, -2004, -2007}, "chats", false, nullptr, "telegram_imported"};
  library.groups.push_back(music);
  library.groups.push_back(friends);
  library.groups.push_back(talks);
}

DemoLibrary makeDemoLibrary(std::int64_t ownTelegramId) {
  DemoLibrary library;
  library.chats = {
      {-1001, "Classic Persian Music", "channel", true},
      {-1002, "موسیقی سنتی", "channel", true},
      {-1003, "أغاني عربية", "channel", true},
      {-1004, "Podcast Club", "group", true},
      {-1005, "Live Sessions", "channel", false},
      {42, "Sara", "private", false},
  };
  struct Seed {
    const char* title;
    const char* artist;
    // The second round's item, when it is another recording: one performer's name as different
    // uploaders tag it (cases, transliterations, scripts), for the artists the app joins into one.
    const char* secondTitle = nullptr;
    // Must be set whenever secondTitle is, since only secondTitle is tested before both are
    // assigned.
    const char* secondArtist = nullptr;
  };
  // Order and count matter: the captions and the copy pair below address items by position, and
  // with eighteen seeds media[18] is the first item of the second round.
  const std::vector<Seed> seeds = {
      {"Morning Light", "Anna Reed"},
      {"نوای شب", "همایون"},
      {"يا ليل", "فيروز"},
      {"River Song", "The Long Roads"},
      {"بهار دلکش", "محمدرضا شجریان", "Bahar-e Delkash", "Mohammad Reza Shajarian"},
      {"زهرة المدائن", "فيروز"},
      {"Quiet Harbor", "Anna Reed", "Man Amadeh Am", "Googoosh"},
      {"چهارگاه", "حسین علیزاده", "Pol", "googoosh"},
      {"أنا لحبيبي", "فيروز"},
      {"Northbound", "Kite Theory"},
      {"مرغ سحر", "محمدرضا شجریان"},
      {"ليلة حب", "أم كلثوم", "دو پنجره", "گوگوش"},
      {"Paper Boats", "Kite Theory", "Gharibeh Ashena", "Ebi"},
      {"تو ای پری کجایی", "قوامی", "Hamsafar", "Gugush"},
      {"سهرت الليل", "فيروز", "Kavir", "GOOGOOSH"},
      {"Episode 12: Cities", ""},
      {"Episode 13: Rivers", ""},
      {"Live at the Hall", "The Long Roads", "Live in Concert", "ebrahim hamedi"},
  };
  const std::int64_t chatOf[] = {-1001, -1002, -1003, -1004, -1005};
  int n = 0;
  for (int round = 0; round < 2; ++round) {
    for (const auto& seed : seeds) {
      // Counts on from 1 through both rounds, so the 36 items get m001 to m036 and messages 101 to
      // 136 with no repeats.
      ++n;
      DemoMedia m;
      char id[16];
      std::snprintf(id, sizeof id, "m%03d", n);
      m.id = id;
      std::string title = seed.title;
      if (round == 1) title += " (II)";
      m.title = title;
      m.artist = seed.artist;
      if (round == 1 && seed.secondTitle) {
        m.title = seed.secondTitle;
        m.artist = seed.secondArtist;
      }
      // Searching from position 0 matches only a prefix. Testing the seed's title sends episodes
      // to -1004 in both rounds; by the rotation, n = 16 would land in -1002.
      m.chatId = (std::string(seed.title).rfind("Episode", 0) == 0) ? -1004 : chatOf[n % 5];
      m.messageId = 100 + n;
      // Makes items 9, 18, 27 and 36 videos; the kind must be set before the duration, which
      // depends on it.
      m.kind = (n % 9 == 0) ? "video" : "audio";
      m.durationSeconds = m.kind == "video" ? kDemoVideoSeconds : kDemoAudioSeconds;
      char when[32];
      std::snprintf(when, sizeof when, "2026-%02d-%02dT%02d:00:00Z", 1 + n % 11, 1 + n % 27, n % 24);
      m.publishedAt = when;
      m.isFavorite = n % 7 == 0;
      m.playCount = (n * 13) % 11;
      library.media.push_back(m);
    }
  }
  // Captions for the player's caption panel: plain lines, time-stamped lyrics with a Persian line,
  // and a chapter list, all inside the demo audio's three minutes.
  library.media[0].caption = "Recorded at dawn on the river bank.\nOne take, no overdubs.";
  library.media[0].hashtags = {"acoustic", "morning"};
  library.media[1].caption =
      "[00:05.00] The night is long\n[00:20.00] شب است و ماه پیداست\n(instrumental)\n[00:45.00] Until the morning "
      "light\n[01:30.00] شب بخیر";
  library.media[1].hashtags = {"lyrics", "شب"};
  library.media[3].caption = "0:00 - Intro\n0:40 - The river\n1:25 - Bridge\n2:30 - Outro";
  library.media[3].hashtags = {"chapters"};
  // "Morning Light" is also posted in a second chat: the copies page has something to show.
  library.media[0].copyGroup = library.media[18].copyGroup = "morning-light";
  // Only the first folder holds channels: the channel sheet shows them locked and the rest free.
  library.groups = {{"g1", "Persian", {-1001, -1002}, "chats", true, nullptr}, {"g2", "عربي", {-2007}, "chats", true, nullptr}};
  library.nextGroup = 3;
  addManyChats(library);
  // An id of 0 adds no such chat.
  if (ownTelegramId != 0) library.chats.push_back({ownTelegramId, "", "private", false});
  return library;
}

// Scans in order and returns null for an unknown id. The pointer refers to the stored item, so
// edits through it change the library, and adding media may invalidate it.
DemoMedia* findMedia(DemoLibrary& library, const std::string& id) {
  for (auto& m : library.media)
    if (m.id == id) return &m;
  return nullptr;
}

const DemoMedia* findMedia(const DemoLibrary& library, const std::string& id) {
  // The cast picks the overload above, which only reads; without it this function would call
  // itself endlessly.
  return findMedia(const_cast<DemoLibrary&>(library), id);
}

std::string sourceTitleOf(const DemoLibrary& library, std::int64_t chatId) {
  for (const auto& c : library.chats)
    if (c.id == chatId) return c.title;
  return "";
}

nlohmann::json chatJson(const DemoChat& chat) {
  return {{"id", chat.id},
          {"title", chat.title},
          {"kind", chat.kind},
          {"selected", chat.selected},
          {"directly_selected", chat.selected},
          {"has_app", false},
          {"is_archived", chat.archived},
          {"last_message_at", chat.lastMessageAt}};
}

// The caller supplies the chat's title because an item holds just the chat id. Optional keys are
// left out, not set to null.
nlohmann::json mediaJson(const DemoMedia& m, const std::string& sourceTitle) {
  nlohmann::json item = {{"id", m.id},
                         {"chat_id", m.chatId},
                         {"message_id", m.messageId},
                         {"kind", m.kind},
                         {"title", m.title},
                         {"source_title", sourceTitle},
                         {"file_name", m.id + "." + demoMediaFormat(m)},
                         {"mime_type", demoMediaMimeType(m)},
                         {"duration_seconds", m.durationSeconds},
                         {"published_at", m.publishedAt},
                         {"is_favorite", m.isFavorite},
                         {"play_count", m.playCount}};
  if (!m.artist.empty()) item["artist"] = m.artist;
  // Falls after the publishing dates makeDemoLibrary generates, which end in November.
  if (m.playCount > 0) item["last_played_at"] = "2026-12-10T18:30:00Z";
  if (!m.caption.empty()) item["caption"] = m.caption;
  if (!m.hashtags.empty()) item["hashtags"] = m.hashtags;
  if (auto size = demoMediaSizeIfReady(m)) item["size_bytes"] = *size;
  // Counts the item itself too, for the one pair that makeDemoLibrary builds; demoCopiesOf lists
  // just the other.
  if (!m.copyGroup.empty()) item["copies"] = 2;
  return item;
}

std::vector<const DemoMedia*> demoCopiesOf(const DemoLibrary& library, const DemoMedia& media) {
  std::vector<const DemoMedia*> out;
  // Without this return, items with no group would all count as copies of each other.
  if (media.copyGroup.empty()) return out;
  for (const auto& m : library.media)
    if (m.copyGroup == media.copyGroup && m.id != media.id) out.push_back(&m);
  return out;
}

// Reads the chat and message numbers after the marker; a further path segment or a query after
// them gives an empty result. In a fresh library, chat 1002 with message 101 finds m001.
std::vector<const DemoMedia*> demoMediaOfMessageLink(const DemoLibrary& library, const std::string& url) {
  std::vector<const DemoMedia*> out;
  const std::string marker = "t.me/c/";
  const auto at = url.find(marker);
  if (at == std::string::npos) return out;
  const std::string rest = url.substr(at + marker.size());
  const auto slash = rest.find('/');
  if (slash == std::string::npos) return out;
  const std::string chat = rest.substr(0, slash);
  const std::string message = rest.substr(slash + 1);
  // Emptiness needs its own test because find_first_not_of finds nothing wrong in an empty text.
  // At most fifteen digits keep stoll within 64 bits, so it can't throw.
  if (chat.empty() || message.empty() || chat.find_first_not_of("0123456789") != std::string::npos ||
      message.find_first_not_of("0123456789") != std::string::npos || chat.size() > 15 || message.size() > 15)
    return out;
  const std::int64_t chatId = std::stoll(chat);
  const std::int64_t messageId = std::stoll(message);
  // The digits carry no sign, while group and channel ids here are negative, so both signs are
  // tried.
  for (const auto& m : library.media)
    if ((m.chatId == chatId || m.chatId == -chatId) && m.messageId == messageId) out.push_back(&m);
  return out;
}

}  // namespace corvanta::dev
