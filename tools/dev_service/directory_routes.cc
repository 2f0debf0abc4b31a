// The directory of the stand-in service: about forty-five listings of every kind, filtered by topic,
// genre, language and region and paged with "total"; a language or region filter that matches
// nothing is set aside and reported as "relaxed". Joins and leaves are remembered per account for
// the process; joining needs the account's "directory_join" consent (the consent registry of
// diagnostics_routes.cc).

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/dev_service/dev_service_state.h"
#include "tools/dev_service/route_helpers.h"

namespace corvanta::dev {
namespace {

// One entry of the demo directory. directoryPage() filters on kind, topic, genre, languages and
// regions, while directoryMembership() uses id, kind and chatIds.
struct DirectoryDemoListing {
  std::string id;
  std::string kind;
  std::string username;
  std::string topic;
  std::string genre;  // music listings only
  std::string title;
  std::string description;
  std::vector<std::string> languages;
  // An empty list does not mean "everywhere": containsCode() finds nothing in it, so such a
  // listing drops out as soon as a region filter is set.
  std::vector<std::string> regions;
  // 0 stands for "no count": directoryListingJson() then leaves member_count out, and it treats
  // listeners the same way.
  std::int64_t members = 0;
  std::int64_t listeners = 0;
  // One id for an ordinary listing, several for a chatlist. Table entries have at least one, which
  // directoryMembership() relies on when it takes front().
  std::vector<std::int64_t> chatIds;
};

// Ids come from the position in the table, "dir-1" for the first add(). Inserting or moving a call
// shifts the ids after it, and directoryJoinedOf() names two of them: "dir-2" is pop_farsi, and
// "dir-17" is world_news_now, after 14 genre channels, the music pack and the music group. Append
// new listings at the end to keep those stable.
std::vector<DirectoryDemoListing> makeDirectoryListings() {
  std::vector<DirectoryDemoListing> all;
  std::int64_t nextChat = -1001900000000;
  auto add = [&](std::string kind, std::string username, std::string topic, std::string genre, std::string title,
                 std::string description, std::vector<std::string> languages, std::vector<std::string> regions,
                 std::int64_t members, std::int64_t listeners, int chats = 1) {
    DirectoryDemoListing l{"dir-" + std::to_string(all.size() + 1), std::move(kind), std::move(username), std::move(topic),
                  std::move(genre), std::move(title), std::move(description), std::move(languages),
                  std::move(regions), members, listeners, {}};
    // Chat ids count downwards and are not reused across listings. pop_daily gets -1001900000000
    // and pop_farsi -1001900000001; the music pack, with 14 ids used before it, takes the 25 from
    // -1001900000014 to -1001900000038.
    for (int i = 0; i < chats; ++i) l.chatIds.push_back(nextChat--);
    all.push_back(std::move(l));
  };
  // Music: two channels for each genre of the search screen, one in English and one in Persian.
  const char* genres[][3] = {{"pop", "Pop", "پاپ"},
                             {"hiphop", "Hip-Hop", "رپ فارسی"},
                             {"rock", "Rock", "راک"},
                             {"electronic", "Electronic", "الکترونیک"},
                             {"chill", "Chill", "بی‌کلام"},
                             {"workout", "Workout", "ورزشی"},
                             {"traditional", "Traditional", "سنتی"}};
  for (const auto& g : genres) {
    // all.size() is read before add() appends, so it is the number of listings so far and gives
    // each channel its own count. For pop it is 0, hence 12000 members and 40 listeners; for
    // hiphop it is 2, hence 13462 and 42.
    add("channel", std::string(g[0]) + "_daily", "music", g[0], std::string(g[1]) + " Daily",
        std::string("New ") + g[1] + " releases every day, full tracks with covers.", {"en"}, {"US", "GB"},
        12000 + 731 * static_cast<std::int64_t>(all.size()), 40 + static_cast<std::int64_t>(all.size()));
    add("channel", std::string(g[0]) + "_farsi", "music", g[0], std::string("موسیقی ") + g[2],
        "بهترین آهنگ‌های " + std::string(g[2]) + " با کیفیت بالا.", {"fa"}, {"IR"},
        54000 + 977 * static_cast<std::int64_t>(all.size()), 120);
  }
  add("chatlist", "corvanta_music_pack", "music", "", "Music starter pack",
      "Twenty-five music channels in one Telegram folder.", {"en", "fa"}, {}, 0, 0, 25);
  add("group", "music_lovers_chat", "music", "", "Music lovers", "Talk about what you are listening to.", {"en"},
      {}, 3400, 0);
  add("channel", "world_news_now", "news", "", "World News Now", "Short news every hour.", {"en"}, {"GB"}, 250000, 0);
  add("channel", "akhbar_rooz", "news", "", "اخبار روز", "خبرهای مهم روز، کوتاه و دقیق.", {"fa"}, {"IR"}, 98000, 0);
  add("channel", "haber_tr", "news", "", "Günün Haberleri", "Türkiye ve dünyadan haberler.", {"tr"}, {"TR"}, 67000,
      0);
  add("channel", "akhbar_arab", "news", "", "أخبار اليوم", "آخر الأخبار من العالم العربي.", {"ar"}, {"EG", "SA"},
      45000, 0);
  add("channel", "novosti_ru", "news", "", "Новости", "Главные новости дня.", {"ru"}, {"RU"}, 88000, 0);
  add("channel", "learn_english_daily", "education", "", "Learn English Daily", "One lesson a day.", {"en"}, {},
      150000, 0);
  add("group", "farsi_learners", "education", "", "یادگیری زبان", "گروه تمرین مکالمه.", {"fa"}, {"IR"}, 5200, 0);
  add("channel", "math_explained", "education", "", "Math Explained", "", {"en"}, {"US"}, 31000, 0);
  add("channel", "movie_nights", "entertainment", "", "Movie Nights", "Trailers, reviews and watch parties.", {"en"},
      {}, 76000, 0);
  add("group", "memes_tr", "entertainment", "", "Caps Grubu", "", {"tr"}, {"TR"}, 9100, 0);
  add("channel", "podcast_fa", "entertainment", "", "پادکست فارسی", "پادکست‌های شنیدنی هر هفته.", {"fa"}, {"IR"},
      22000, 75);
  add("channel", "linux_today", "technology", "", "Linux Today", "News from the free desktop.", {"en"}, {}, 41000, 0);
  add("group", "cpp_help", "technology", "", "C++ Help", "Ask questions, share snippets.", {"en"}, {}, 12000, 0);
  add("bot", "corvanta_helper_bot", "tools", "", "Helper bot", "Finds music links and posts them for you.", {"en"},
      {}, 0, 0);
  add("bot", "sticker_maker_bot", "tools", "", "Sticker maker", "Turns pictures into stickers.", {"en", "fa"}, {},
      0, 0);
  add("channel", "dev_tools_fa", "technology", "", "ابزار برنامه‌نویسی", "", {"fa"}, {"IR"}, 8300, 0);
  add("channel", "football_live", "sports", "", "Football Live", "Scores and goals as they happen.", {"en"}, {"GB"},
      310000, 0);
  add("channel", "varzesh3", "sports", "", "ورزش سه", "اخبار فوتبال ایران و جهان.", {"fa"}, {"IR"}, 420000, 0);
  add("group", "running_club", "sports", "", "Running club", "", {"en"}, {}, 2100, 0);
  add("channel", "art_daily", "art", "", "Art Daily", "One painting a day, with its story.", {"en"}, {}, 19000, 0);
  add("channel", "khat_nastaliq", "art", "", "خوشنویسی", "نمونه‌های خط نستعلیق.", {"fa"}, {"IR"}, 7600, 0);
  add("channel", "startup_notes", "business", "", "Startup Notes", "", {"en"}, {"US"}, 14000, 0);
  add("group", "freelancers_ar", "business", "", "مستقلون", "مجتمع للعمل الحر.", {"ar"}, {"AE"}, 6100, 0);
  add("channel", "daily_recipes", "lifestyle", "", "Daily Recipes", "Dinner ideas every evening.", {"en"}, {}, 52000,
      0);
  add("channel", "travel_tr", "lifestyle", "", "Gezi Rehberi", "Türkiye'de gezilecek yerler.", {"tr"}, {"TR"},
      23000, 0);
  add("chatlist", "lifestyle_pack", "lifestyle", "", "Everyday starter pack", "Cooking, travel and home in one folder.",
      {"en"}, {}, 0, 0, 4);
  add("channel", "zhizn_ru", "lifestyle", "", "Жизнь", "", {"ru"}, {"RU"}, 11000, 0);
  return all;
}

// The vector is const and lives until the process ends, so the pointers that directoryPage() and
// directoryMembership() take into it stay valid.
const std::vector<DirectoryDemoListing>& directoryListings() {
  static const std::vector<DirectoryDemoListing> all = makeDirectoryListings();
  return all;
}

// The joined listings of each account, for the process; some are joined from the start.
std::set<std::string>& directoryJoinedOf(const std::string& userId) {
  static std::map<std::string, std::set<std::string>> joined;
  // try_emplace reports fresh only for the first request of a user. The starting joins are
  // therefore filled in once, and a listing the user has left is not joined again by the next
  // call. References into a std::map survive later inserts, so the returned set stays valid when
  // other accounts are added.
  auto [it, fresh] = joined.try_emplace(userId);
  if (fresh) it->second = {"dir-2", "dir-17"};
  return it->second;
}

// Exact, case-sensitive comparison: "EN" does not match "en".
bool containsCode(const std::vector<std::string>& values, const std::string& value) {
  for (const auto& v : values) {
    if (v == value) return true;
  }
  return false;
}

nlohmann::json directoryListingJson(const DirectoryDemoListing& l, bool joined) {
  nlohmann::json o = {{"id", l.id},       {"kind", l.kind},   {"username", l.username},       {"topic", l.topic},
                      {"title", l.title}, {"description", l.description}, {"languages", l.languages},
                      {"regions", l.regions}, {"joined", joined}, {"featured", false}};
  // genre is sent even when there is none, as null, while the two counts below are omitted when
  // they are 0.
  o["genre"] = l.genre.empty() ? nlohmann::json() : nlohmann::json(l.genre);
  if (l.members > 0) o["member_count"] = l.members;
  if (l.listeners > 0) o["listener_count"] = l.listeners;
  return o;
}

// Answers one page of the filtered directory. Filtering runs up to three times: with language and
// region, then without the region, then without both. Topic and genre apply in every attempt, so
// an unknown topic still ends with an empty page.
DevResponse directoryPage(const DevRequest& request, DevUserData& account) {
  const std::string topic = queryOr(request, "topic");
  const std::string genre = queryOr(request, "genre");
  std::string language = queryOr(request, "language");
  std::string region = queryOr(request, "region");
  // Chatlists stay hidden, and are not counted in the total, unless the caller sends exactly
  // "true".
  const bool chatlists = queryOr(request, "chatlists") == "true";
  // Language and region are parameters, not captures, so that the retries below can pass an empty
  // text, which switches that filter off.
  auto select = [&](const std::string& lang, const std::string& reg) {
    std::vector<const DirectoryDemoListing*> out;
    for (const auto& l : directoryListings()) {
      if (!chatlists && l.kind == "chatlist") continue;
      if (!topic.empty() && l.topic != topic) continue;
      if (!genre.empty() && l.genre != genre) continue;
      if (!lang.empty() && !containsCode(l.languages, lang)) continue;
      if (!reg.empty() && !containsCode(l.regions, reg)) continue;
      out.push_back(&l);
    }
    return out;
  };
  auto matched = select(language, region);
  // Starts as JSON null, which means that no filter was set aside; the key is then left out of the
  // answer.
  nlohmann::json relaxed;
  // The region goes first because the language matters more to the result. With language=fa and
  // region=US nothing matches, so the Persian listings of other regions are returned with relaxed
  // "region".
  if (matched.empty() && !region.empty()) {
    matched = select(language, "");
    relaxed = "region";
  }
  if (matched.empty() && !language.empty()) {
    // If a region was given, the step above has already dropped it, so this attempt runs with
    // neither filter. With language=de and region=IR both earlier attempts are empty, and the
    // answer holds listings of any language and region with relaxed "language", which replaces
    // "region".
    matched = select("", relaxed.is_null() ? region : "");
    relaxed = "language";
  }
  // The limit is held to 1..50: 0 becomes 1, 200 becomes 50, and an absent value gives 30. A
  // negative offset becomes 0, which keeps the index into matched valid.
  const std::int64_t limit = std::max<std::int64_t>(1, std::min<std::int64_t>(intOr(request, "limit", 30), 50));
  const std::int64_t offset = std::max<std::int64_t>(0, intOr(request, "offset", 0));
  const auto& joined = directoryJoinedOf(account.user.id);
  nlohmann::json items = nlohmann::json::array();
  // The last page may be short: with 38 matches, offset 30 and limit 30 the loop ends after index
  // 37. An offset past the end gives no items, while total still tells the full number.
  for (std::int64_t i = offset; i < offset + limit && i < static_cast<std::int64_t>(matched.size()); ++i) {
    items.push_back(directoryListingJson(*matched[i], joined.count(matched[i]->id) > 0));
  }
  nlohmann::json body = {{"items", items}, {"total", matched.size()}};
  if (!relaxed.is_null()) body["relaxed"] = relaxed;
  return jsonAnswer(200, body);
}

// Joins on POST and leaves on DELETE. Bots are refused for both methods, and the consent check
// comes after the DELETE branch, so a user who has withdrawn consent can still leave.
DevResponse directoryMembership(const DevRequest& request, DevUserData& account) {
  // "/directory/<id>/membership"
  const std::string prefix = "/directory/";
  const std::string suffix = "/membership";
  const std::string& path = request.path;
  if (path.size() <= prefix.size() + suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix))
    return refusal(404, "Not found");
  const std::string id = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  const DirectoryDemoListing* listing = nullptr;
  for (const auto& l : directoryListings()) {
    if (l.id == id) listing = &l;
  }
  if (!listing) return refusal(404, "Not found");
  if (listing->kind == "bot") return refusal(409, "not_joinable");
  auto& joined = directoryJoinedOf(account.user.id);
  if (request.method == "DELETE") {
    // Erasing an id that is not in the set does nothing, so leaving twice gets the same 200.
    joined.erase(id);
    return jsonAnswer(200, nlohmann::json::object());
  }
  // Looked up with find() so that asking does not create a consent record. No record and a
  // withdrawn consent get the same refusal.
  auto consent = account.consents.find("directory_join");
  if (consent == account.consents.end() || !consent->second.granted) return refusal(409, "consent_required");
  // Must be read before the insert, after which the id is always present. Joining again is not an
  // error; it answers with already_member true.
  const bool already = joined.count(id) > 0;
  joined.insert(id);
  nlohmann::json body = {{"already_member", already}};
  // The key differs by kind: a chatlist answers with the array chat_ids, other listings with the
  // single value chat_id.
  if (listing->kind == "chatlist") {
    body["chat_ids"] = listing->chatIds;
  } else {
    body["chat_id"] = listing->chatIds.front();
  }
  return jsonAnswer(200, body);
}

}  // namespace

void registerDirectoryRoutes(DevService& service, DevServiceState& state) {
  service.route("GET", "/directory", state.forUser(directoryPage));
  // These two entries are built for each request and are not part of directoryListings(), so they
  // do not appear in the pages or totals of "/directory".
  service.route("GET", "/directory/official", state.forUser([](const DevRequest&, DevUserData& account) {
    const auto& joined = directoryJoinedOf(account.user.id);
    auto place = [&](std::string id, std::string kind, std::string username, std::string title) {
      // Positional initialisation in the field order of the struct. Both counts are 0 and the
      // genre is empty, so the answer carries no counts and a null genre.
      DirectoryDemoListing l{std::move(id), std::move(kind), std::move(username), "tools", "", std::move(title), "", {}, {}, 0,
                    0, {}};
      return directoryListingJson(l, joined.count(l.id) > 0);
    };
    return jsonAnswer(200, {{"group", place("official-group", "group", "corvanta_chat", "Corvanta group")},
                            {"channel", place("official-channel", "channel", "corvanta_news", "Corvanta news")}});
  }));
  for (const char* method : {"POST", "DELETE"}) service.route(method, "/directory/*", state.forUser(directoryMembership));
}

}  // namespace corvanta::dev
