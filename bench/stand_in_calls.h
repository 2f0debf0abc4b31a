#pragma once

// Calls to the stand-in service that the benchmarks which start the real program make to seed its
// profile: a JSON request answered synchronously, and the service's time stamps.

#include <glib.h>
#include <libsoup/soup.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace bench_stand_in {

// A request with a JSON body (with the bearer token when given); the answer's body, or empty.
inline std::string call(SoupSession* session, const char* method, const std::string& url, const std::string& body,
                        const std::string& token = {}) {
  SoupMessage* message = soup_message_new(method, url.c_str());
  if (!message) return {};
  if (!token.empty())
    soup_message_headers_append(soup_message_get_request_headers(message), "authorization", ("Bearer " + token).c_str());
  if (!body.empty()) {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(message, "application/json", bytes);
    g_bytes_unref(bytes);
  }
  GBytes* answer = soup_session_send_and_read(session, message, nullptr, nullptr);
  std::string out;
  if (answer && soup_message_get_status(message) == SOUP_STATUS_OK) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
    out.assign(data, size);
  }
  if (answer) g_bytes_unref(answer);
  g_object_unref(message);
  return out;
}

// Now plus `seconds`, as the service writes times ("2026-01-02T03:04:05Z").
inline std::string isoAfter(std::int64_t seconds) {
  GDateTime* now = g_date_time_new_now_utc();
  GDateTime* later = g_date_time_add_seconds(now, static_cast<gdouble>(seconds));
  gchar* text = g_date_time_format(later, "%Y-%m-%dT%H:%M:%SZ");
  std::string out = text;
  g_free(text);
  g_date_time_unref(later);
  g_date_time_unref(now);
  return out;
}

// Writes the session of a sign-in's answer (`user`, tokens, their lifetimes) where the program reads it
// in a profile's data folder, owner-only as the program keeps it.
inline void storeSession(const std::filesystem::path& dataDir, const nlohmann::json& signedIn) {
  const auto& user = signedIn["user"];
  const nlohmann::json stored = {{"user_id", user["id"]},
                                 {"telegram_id", user["telegram_id"]},
                                 {"first_name", user["first_name"]},
                                 {"last_name", user["last_name"]},
                                 {"username", user["username"]},
                                 {"access_token", signedIn["access_token"]},
                                 {"expires_at", isoAfter(signedIn.value("expires_in_seconds", 900))},
                                 {"refresh_token", signedIn["refresh_token"]},
                                 {"refresh_expires_at", isoAfter(signedIn.value("refresh_expires_in_seconds", 86400))}};
  const std::filesystem::path dir = dataDir / "session";
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  std::ofstream(dir / "session.json") << stored.dump();
  std::filesystem::permissions(dir / "session.json",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace bench_stand_in
