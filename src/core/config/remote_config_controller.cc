/*
 * Fetches the client configuration and puts it in force as the controller's state. The constructor
 * and the language listener both spawn refresh, which takes a ticket and starts fetch; fetch
 * downloads, decodes and finally calls setState. Since the controller may be destroyed or a newer
 * refresh begun during a wait, fetch tests the shared alive flag and its ticket after each
 * co_await.
 */
#include "core/config/remote_config_controller.h"

#include <chrono>
#include <string>

#include "core/json/json_reader.h"
#include "core/network/decode_json.h"
#include "core/network/network_providers.h"
#include "core/network/request_timeout.h"

namespace corvanta::config {

namespace {

constexpr auto kTimeout = std::chrono::seconds(5);

struct Answer {
  int status = 0;
  std::string body;
};

// The parameters are taken by value so that the coroutine's frame owns them across its
// suspensions.
async::Task<Answer> getConfig(std::shared_ptr<network::HttpClient> client, std::string url,
                              network::HttpRequestScopePtr scope) {
  network::HttpRequest request;
  request.url = std::move(url);
  request.scope = std::move(scope);
  network::HttpResponse response = co_await client->send(std::move(request));
  std::string body = co_await network::readAll(response.body);
  co_return Answer{response.status, std::move(body)};
}

}  // namespace

RemoteConfigController::RemoteConfigController(state::Ref& ref) : Controller(RemoteConfig{}), ref_(ref) {
  ref.listen(remoteConfigLanguageProvider, [this](const std::string&) { async::spawn(tasks_, refresh()); });
  async::spawn(tasks_, refresh());
}

// The ticket is drawn here, at the call, and not when the task first runs, so the order of calls
// decides which refresh is the newest.
async::Task<void> RemoteConfigController::refresh() { return fetch(this, alive_, generation_.next()); }

async::Task<void> RemoteConfigController::fetch(RemoteConfigController* self, std::shared_ptr<bool> alive,
                                                async::Generation::Ticket ticket) {
  // The flag is shared with the destructor and has to be read before self is touched, because self
  // may be gone by the time the task runs.
  if (!*alive) co_return;
  try {
    auto& container = self->ref_.container();
    auto client = container.read(network::httpClientProvider);
    const std::string url = network::serviceUrl(container, "/client-config");
    std::function<async::Task<Answer>(network::HttpRequestScopePtr)> call =
        [client, url](network::HttpRequestScopePtr scope) { return getConfig(client, url, std::move(scope)); };
    Answer answer = co_await network::withRequestTimeout<Answer>(call, kTimeout);
    if (answer.status != 200 || !*alive || !ticket.isCurrent()) co_return;
    json::JsonDocument document = co_await network::decodeJson(std::move(answer.body));
    if (!*alive || !ticket.isCurrent()) co_return;
    // The language is read after the download, just before the texts are chosen.
    const std::string language = self->ref_.read(remoteConfigLanguageProvider);
    // Decoding finishes before setState, so an answer that throws halfway leaves no partly filled
    // configuration behind.
    RemoteConfig next = RemoteConfig::fromJson(document.root().asObject(), language);
    self->setState(std::move(next));
  } catch (const std::exception&) {
    // Whatever went wrong, the configuration in force stays.
  }
}

const state::Provider<std::string> remoteConfigLanguageProvider([](state::Ref&) { return std::string("en"); },
                                                                state::Lifetime::keepAlive);

const state::ControllerProvider<RemoteConfigController> remoteConfigControllerProvider(
    [](state::Ref& ref) { return std::make_unique<RemoteConfigController>(ref); }, state::Lifetime::keepAlive);

}  // namespace corvanta::config
