// The stand-in service keeps one state for all its routes: what one route changes the others show,
// each account sees only its own data, only known tokens are served, and the demo records declare
// the lengths of the media they serve.

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/tools/dev_service/dev_service_host.h"
#include "tools/dev_service/demo_media.h"

namespace corvanta::dev {
namespace {

using Json = nlohmann::json;

// GoogleTest builds a new fixture for each test, so each test starts with its own host_ and signs
// in again.
class DevServiceStateTest : public ::testing::Test {
 protected:
  // A status other than 200 is recorded as a failure but does not stop the test. Parsing runs with
  // exceptions off, so a body that is not JSON comes back as a discarded value, and the caller's
  // ["items"] on that value is what throws.
  Json read(const std::string& path, const std::string& token) {
    auto reply = host_.send("GET", path, token);
    EXPECT_EQ(reply.status, 200) << path << ": " << reply.body;
    return Json::parse(reply.body, nullptr, false);
  }
  // Returns the status alone, so that the caller states the code it expects of that route: 204 for
  // a favourite, 201 for something created, 200 for changed settings or consents.
  int write(const std::string& method, const std::string& path, const std::string& token, const Json& body) {
    return host_.send(method, path, token, body.dump()).status;
  }

  test::DevServiceHost host_;
};

TEST_F(DevServiceStateTest, WhatTheMediaRoutesChangeTheLibraryRoutesShowAndTheOtherWayRound) {
  const std::string token = host_.signIn();
  // Taken before any change, because the play count below is compared with this value and not with
  // a number fixed in the test.
  const Json before = read("/telegram/media/m001", token)["items"][0];
  // The record must start out unmarked, otherwise the checks for a favourite below would pass
  // without the PUT having done anything.
  ASSERT_FALSE(before["is_favorite"].get<bool>());

  EXPECT_EQ(write("PUT", "/telegram/media/m001/favorite", token, {{"is_favorite", true}}), 204);
  EXPECT_EQ(write("POST", "/telegram/recent-plays", token, {{"media_id", "m001"}}), 201);

  const Json recent = read("/telegram/recent-plays", token)["items"];
  ASSERT_EQ(recent.size(), 1u);
  // The favourite was set through the media route and is read here through the recent plays, which
  // shows that both routes look at the same state.
  EXPECT_TRUE(recent[0]["is_favorite"].get<bool>());
  const Json after = read("/telegram/media/m001", token)["items"][0];
  // One recorded play must raise the count by exactly one: a record that started at 7 has to show
  // 8 here.
  EXPECT_EQ(after["play_count"], before["play_count"].get<int>() + 1);
  bool listed = false;
  // The large limit keeps m001 from falling on a later page, which would look the same as a
  // missing favourite.
  const Json favourites = read("/telegram/media?favorites_only=true&limit=500", token);
  for (const auto& item : favourites["items"]) {
    listed = listed || item["id"] == "m001";
  }
  EXPECT_TRUE(listed);
}

// Everything is written as the first account, then read back as the second and finally as the
// first. The last part matters: without it, a service that dropped the writes would pass as well.
TEST_F(DevServiceStateTest, TwoAccountsDoNotSeeEachOthersData) {
  const std::string first = host_.signIn("+15550000001", "phone");
  const std::string second = host_.signIn("+15550000002", "desk");
  EXPECT_EQ(write("PUT", "/telegram/media/m001/favorite", first, {{"is_favorite", true}}), 204);
  EXPECT_EQ(write("POST", "/telegram/recent-plays", first, {{"media_id", "m001"}}), 201);
  EXPECT_EQ(write("PATCH", "/account/settings", first, {{"playback_shuffle", true}}), 200);
  EXPECT_EQ(write("POST", "/account/forward-consent?scope=analytics", first, {{"text_version", 1}}), 200);
  EXPECT_EQ(write("POST", "/telegram/source-groups", first, {{"name", "Mine"}}), 201);
  const auto handoff = host_.send(
      "POST", "/account/playback-handoffs", first,
      R"({"destination_id":"phone","media_id":"m001","kind":"audio","position_ms":1,"generation":"g"})",
      {{"x-device-token", "rt-phone"}});
  EXPECT_EQ(handoff.status, 201);
  // Both accounts ask with the same x-device-token, so only the access token can make the two
  // answers differ. An inbox with nothing waiting answers with JSON null.
  const auto inbox = [&](const std::string& token) {
    return Json::parse(host_.send("GET", "/account/playback-handoffs/inbox", token, {}, {{"x-device-token", "rt-desk"}}).body);
  };

  EXPECT_FALSE(read("/telegram/media/m001", second)["items"][0]["is_favorite"].get<bool>());
  EXPECT_TRUE(read("/telegram/recent-plays", second)["items"].empty());
  EXPECT_FALSE(read("/account/settings", second)["playback_shuffle"].get<bool>());
  EXPECT_FALSE(read("/account/forward-consent?scope=analytics", second)["granted"].get<bool>());
  // Two groups are there without the account adding any. The first account, which added "Mine",
  // has three below.
  EXPECT_EQ(read("/telegram/source-groups", second)["items"].size(), 2u);
  // Its own device and the stand-in's fake one.
  EXPECT_EQ(read("/auth/sessions", second)["items"].size(), 2u);
  EXPECT_TRUE(inbox(second).is_null());

  // The first account still has all of it.
  EXPECT_TRUE(read("/telegram/media/m001", first)["items"][0]["is_favorite"].get<bool>());
  EXPECT_TRUE(read("/account/settings", first)["playback_shuffle"].get<bool>());
  EXPECT_EQ(read("/telegram/source-groups", first)["items"].size(), 3u);
  EXPECT_FALSE(inbox(first).is_null());
}

// Sends eleven method and path pairs with three bad tokens each, 33 requests in all, and expects
// the same status and the same body from each of them.
TEST_F(DevServiceStateTest, EveryRouteRefusesAMissingOrUnknownToken) {
  const std::string known = host_.signIn();
  const std::pair<const char*, const char*> routes[] = {
      {"GET", "/telegram/sources"},          {"GET", "/telegram/media"},
      {"PUT", "/telegram/media/m001/favorite"}, {"GET", "/telegram/recent-plays"},
      {"GET", "/telegram/chats/-1001/index"}, {"GET", "/telegram/media/m001/content"},
      {"GET", "/account/settings"},           {"GET", "/account/forward-consent?scope=terms"},
      {"POST", "/crash-reports"},             {"GET", "/auth/sessions"},
      {"GET", "/account/playback-handoffs/inbox"},
  };
  for (const auto& [method, path] : routes) {
    // The last value is a valid token with one character added, so a service that compared only
    // the beginning of a token would fail here.
    for (const std::string& token : {std::string(), std::string("unknown"), known + "x"}) {
      // No body is passed, even for PUT and POST, so the token has to be judged before the content
      // of the request: the answer must be 401 and not a complaint about the body.
      auto reply = host_.send(method, path, token);
      EXPECT_EQ(reply.status, 401) << method << " " << path << " with \"" << token << "\"";
      EXPECT_EQ(Json::parse(reply.body, nullptr, false), (Json{{"detail", "not_authenticated"}})) << path;
    }
  }
  // The control: the unaltered token still works, so the refusals above come from the tokens and
  // not from a service that refuses everything.
  EXPECT_EQ(host_.send("GET", "/telegram/sources", known).status, 200);
}

// The length of a media file by ffprobe, in seconds; negative when it cannot be read.
double probedSeconds(const std::string& bytes) {
  g_autofree char* dir = g_dir_make_tmp("corvanta-dev-media-XXXXXX", nullptr);
  if (!dir) return -1;
  const std::string path = std::string(dir) + "/media";
  // Stays negative unless the file is written, ffprobe runs, and it exits with success. A real
  // length cannot match it, so a failed probe shows up as a mismatch in the caller.
  double seconds = -1;
  if (g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
    // The csv=p=0 format leaves out the section name, so the output is just the number and can be
    // parsed directly.
    const char* argv[] = {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                          path.c_str(), nullptr};
    g_autofree char* out = nullptr;
    gint status = 0;
    // ffprobe is looked up on the PATH. A successful spawn only means that the program ran, so the
    // wait status is checked as well before its output is used.
    if (g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                     nullptr, &status, nullptr) &&
        g_spawn_check_wait_status(status, nullptr) && out) {
      // Reads the number with a decimal point whatever the locale; plain strtod could stop at the
      // point under a locale that uses a comma.
      seconds = g_ascii_strtod(out, nullptr);
    }
    // The file has to go first, because g_rmdir removes only an empty directory.
    g_unlink(path.c_str());
  }
  g_rmdir(dir);
  return seconds;
}

TEST_F(DevServiceStateTest, EveryRecordDeclaresTheLengthOfTheMediaItServes) {
  prepareDemoMedia();  // before any request: ffmpeg outlasts a request's wait
  const std::string token = host_.signIn();
  // Probing starts a process, so it is done once for each type. Later records of that type are
  // compared with the length measured for the first of them.
  std::map<std::string, double> served;  // by MIME type
  const Json listing = read("/telegram/media?limit=500", token);
  for (const auto& item : listing["items"]) {
    const std::string type = item["mime_type"];
    if (!served.count(type)) {
      auto content = host_.send("GET", "/telegram/media/" + item["id"].get<std::string>() + "/content", token);
      ASSERT_EQ(content.status, 200) << type;
      served[type] = probedSeconds(content.body);
    }
    // Records declare whole seconds, so the measured length is rounded to the nearest: 29.6
    // becomes 30 and 30.4 also becomes 30.
    EXPECT_EQ(item["duration_seconds"].get<std::int64_t>(), std::lround(served[type]))
        << item["id"] << " (" << type << ")";
  }
  EXPECT_EQ(served.size(), 3u);  // MP3, Ogg and MP4
}

}  // namespace
}  // namespace corvanta::dev
