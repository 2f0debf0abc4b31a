/*
 * Shared helpers for the repository tests: a fixture that joins a real HTTP client and repository
 * to a local scripted server, and functions that take recorded requests and failed outcomes apart.
 * Requests go through the actual network code, so tests judge what was sent from the server's
 * records.
 */
#pragma once

#include <glib.h>

#include <map>
#include <optional>
#include <memory>
#include <string>

#include "core/async/task_scope.h"
#include "core/json/json_format_error.h"
#include "core/network/soup_http_client.h"
#include "features/telegram_sources/data/http_telegram_sources_repository.h"
#include "features/telegram_sources/data/telegram_sources_exception.h"
#include "tests/core/network/network_test_support.h"
#include "tests/support/test_http_server.h"

namespace corvanta::telegram_sources::test {

using corvanta::test::RecordedRequest;
using corvanta::test::ScriptedResponse;
using corvanta::test::TestHttpServer;
using network::test::runTask;

// The decoded query of a recorded request.
inline std::map<std::string, std::string> queryOf(const RecordedRequest& request) {
  std::map<std::string, std::string> out;
  if (request.query.empty()) return out;
  // Splits at "&" and decodes percent escapes; a "+" stays a plus. For a repeated name the last
  // value wins.
  GHashTable* table = g_uri_parse_params(request.query.c_str(), -1, "&", G_URI_PARAMS_NONE, nullptr);
  // A malformed query gives an empty map, the same as no query.
  if (!table) return out;
  GHashTableIter it;
  gpointer key, value;
  g_hash_table_iter_init(&it, table);
  while (g_hash_table_iter_next(&it, &key, &value)) out[static_cast<char*>(key)] = static_cast<char*>(value);
  // The map holds copies by now; the table owns the original strings and frees them here.
  g_hash_table_unref(table);
  return out;
}

// The exception of a failed outcome, or none.
template <typename T>
std::optional<TelegramSourcesException> sourcesError(const async::Outcome<T>& outcome) {
  if (!outcome.error) return std::nullopt;
  try {
    std::rethrow_exception(outcome.error);
  } catch (const TelegramSourcesException& e) {
    return e;
  } catch (...) {
    // Some other exception also gives none, so an empty result does not mean success.
    return std::nullopt;
  }
}

template <typename T>
std::string errorText(const async::Outcome<T>& outcome) {
  if (!outcome.error) return "";
  try {
    std::rethrow_exception(outcome.error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

class RepositoryFixture {
 protected:
  RepositoryFixture()
      : repository_(std::make_shared<HttpTelegramSourcesRepository>(server_.url("/api/v1/"),
                                                                    std::make_shared<network::SoupHttpClient>())) {}

  // The prefix matches the base URL given to the repository; path must start with a slash.
  static std::string api(const std::string& path) { return "/api/v1" + path; }

  template <typename T>
  async::Outcome<T> run(async::Task<T> task) {
    return runTask(std::move(task));
  }

  // Declared before repository_, whose construction needs this server's URL.
  TestHttpServer server_;
  std::shared_ptr<HttpTelegramSourcesRepository> repository_;
  // Declared last and so destroyed first, while the repository and server still exist.
  async::TaskScope tasks_;
};

// A minimal valid media item of the service.
inline std::string mediaJson(const std::string& id, bool closeMatch = false) {
  // The id is pasted in unescaped, so it must not contain quotes or backslashes.
  return R"({"id":")" + id + R"(","chat_id":5,"message_id":7,"kind":"audio","title":"T )" + id + R"(")" +
         (closeMatch ? R"(,"close_match":true)" : "") + "}";
}

}  // namespace corvanta::telegram_sources::test
