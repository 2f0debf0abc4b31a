/*
 * Turns tracked product events into JSON, queues them in memory with a copy in the preferences,
 * and posts them in batches. An event goes from track through loadPending and savePending to
 * flush, whose drains run one after another and hand each batch to send. The drain, the timer and
 * the consent calls share one queue object. Dropping the queue installs a new object, so a drain
 * that was waiting notices the swap by comparing pointers. Failures on the sending path end the
 * drain and leave the events queued for a later flush.
 */
#include "core/telemetry/telemetry_service.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "core/config/build_constants.h"
#include "core/diagnostics/crash_reporter.h"
#include "core/network/access_token_source.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/storage/preferences.h"
#include "core/time/date_time.h"
#include "core/time/secure_random.h"

namespace corvanta::telemetry {

using Json = nlohmann::ordered_json;

// Each event keeps a number of its own, so that a send can tell whether its batch still leads the queue.
struct TelemetryService::Queue {
  struct Entry {
    // Numbers are not stored with the events, and they restart at 0 in each new Queue. A number
    // therefore identifies an event only together with the Queue object it belongs to.
    std::uint64_t number;
    Json event;
  };
  std::vector<Entry> events;
  std::uint64_t nextNumber = 0;
  void add(Json event) { events.push_back({nextNumber++, std::move(event)}); }
};

namespace {

// Names listed here are thinned out by track, which keeps such an event only when a random number
// is divisible by ten.
bool isSampled(const std::string& name) { return name == "screen_view"; }

std::string isoUtc(std::chrono::system_clock::time_point at) {
  auto micros = std::chrono::time_point_cast<std::chrono::microseconds>(at);
  return time::toIso8601String(time::DateTime::utc(time::Instant(micros.time_since_epoch())));
}

// Compact output. Invalid UTF-8 in a property is written as the replacement character, where the
// default handler would throw and lose the whole save or batch.
std::string dumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

TelemetryService::TelemetryService(TelemetryEnvironment environment) : env_(std::move(environment)) {
  if (!env_.random) env_.random = time::secureRandomUint32;
}

TelemetryService::~TelemetryService() = default;

void TelemetryService::track(const std::string& name, const Properties& props) {
  if (disposed_ || !granted_) return;
  if (isSampled(name) && env_.random() % 10 != 0) return;
  try {
    auto& queue = loadPending();
    const auto now = async::currentClock().now();
    Json event;
    event["client_event_id"] = diagnostics::newClientEventId(now, env_.random());
    event["name"] = name;
    event["occurred_at"] = isoUtc(now);
    event["platform"] = "linux";
    event["app_version"] = config::BuildConstants::clientVersion();
    if (!props.empty()) {
      Json object = Json::object();
      // The visit keeps the JSON type of the value held: a bool stays true or false and a number
      // is not turned into text.
      for (const auto& [key, value] : props) object[key] = std::visit([](const auto& v) { return Json(v); }, value);
      event["props"] = std::move(object);
    }
    queue.add(std::move(event));
    // With 501 events the oldest one goes. The remaining entries keep their numbers, so a send
    // still waiting for its token sees that the front has changed.
    if (queue.events.size() > kMaxQueued)
      queue.events.erase(queue.events.begin(), queue.events.end() - static_cast<std::ptrdiff_t>(kMaxQueued));
    savePending();
    // The comparison is >= because failed sends can leave more than 20 events behind; each further
    // event then tries again at once.
    if (queue.events.size() >= kFlushAt) {
      async::spawn(scope_, flush(), [](async::Outcome<void>) {});
    } else if (!timer_) {
      // The service owns the timer, so a strong reference in the callback would form a cycle and
      // keep the service alive until the timer fires.
      std::weak_ptr<TelemetryService> weak = weak_from_this();
      timer_ = async::currentClock().startTimer(kFlushDelay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->timer_.reset();  // forgets itself; nothing of the timer is touched afterwards
        async::spawn(self->scope_, self->flush(), [](async::Outcome<void>) {});
      });
    }
  } catch (...) {
    // A failed load or save drops or delays the event; the caller never sees it.
  }
}

// Repeating the current decision changes nothing. Only a switch from granted to refused drops the
// queue.
void TelemetryService::setAllowed(bool granted) {
  if (granted == granted_) return;
  ++generation_;
  granted_ = granted;
  if (!granted) dropQueue();
}

// The service must be owned by a shared_ptr, or shared_from_this throws. Without the chain, two
// drains could read the same front batch and send it twice.
async::Task<void> TelemetryService::flush() { return flushChain_.run(drainOnce(shared_from_this())); }

async::Task<void> TelemetryService::eraseExcept(storage::KeptUsers) {
  ++generation_;
  granted_ = false;
  dropQueue();
  co_return;
}

// The stored events stay in the preferences, where a later service can load them.
void TelemetryService::dispose() {
  disposed_ = true;
  timer_.reset();
}

std::size_t TelemetryService::queuedCount() { return loadPending().events.size(); }

TelemetryService::Queue& TelemetryService::loadPending() {
  if (pending_) return *pending_;
  auto queue = std::make_shared<Queue>();
  try {
    if (env_.preferences) {
      if (auto text = env_.preferences->getString(kPendingKey)) {
        Json stored = Json::parse(*text);
        if (stored.is_array())
          for (auto& element : stored)
            if (element.is_object()) queue->add(std::move(element));
      }
    }
  } catch (...) {
    // Unreadable stored text counts as an empty queue, and the next save overwrites it.
    queue->events.clear();
  }
  pending_ = std::move(queue);
  return *pending_;
}

void TelemetryService::savePending() {
  if (!env_.preferences) return;
  Json array = Json::array();
  if (pending_)
    for (const auto& entry : pending_->events) array.push_back(entry.event);
  env_.preferences->setString(kPendingKey, dumpJson(array));
}

void TelemetryService::dropQueue() {
  timer_.reset();
  // A new object rather than a cleared one: a drain holding the old queue must be able to tell
  // that it was replaced.
  pending_ = std::make_shared<Queue>();
  if (env_.preferences) {
    try {
      env_.preferences->remove(kPendingKey);
    } catch (...) {
    }
  }
}

async::Task<void> TelemetryService::drainOnce(std::shared_ptr<TelemetryService> self) {
  try {
    if (self->disposed_) co_return;
    self->loadPending();
    // Holds its own reference, because dropQueue may replace pending_ while the send is awaited.
    auto queue = self->pending_;
    while (!queue->events.empty()) {
      // A queue of 250 events goes out as 100, 100 and 50.
      const std::size_t count = std::min(kBatchSize, queue->events.size());
      Json body;
      body["events"] = Json::array();
      for (std::size_t i = 0; i < count; ++i) body["events"].push_back(queue->events[i].event);
      const std::uint64_t first = queue->events.front().number;
      const bool delivered = co_await send(self, queue, first, dumpJson(body));
      if (!delivered || !self->granted_ || self->pending_ != queue) co_return;
      queue->events.erase(queue->events.begin(), queue->events.begin() + static_cast<std::ptrdiff_t>(count));
      self->savePending();
    }
  } catch (...) {
  }
}

// Reports every failure as false, exceptions included, so that the drain stops and the batch stays
// queued.
async::Task<bool> TelemetryService::send(std::shared_ptr<TelemetryService> self, std::shared_ptr<Queue> queue,
                                         std::uint64_t first, std::string body) {
  try {
    if (!self->env_.client || !self->env_.accessToken || !self->env_.baseUrl) co_return false;
    const std::string token = co_await self->env_.accessToken();
    // Consent withdrawn, the service gone or the queue replaced while the token came: send nothing.
    if (!self->granted_ || self->disposed_ || self->pending_ != queue || queue->events.empty() ||
        queue->events.front().number != first)
      co_return false;
    auto client = self->env_.client();
    if (!client) co_return false;
    network::HttpRequest request;
    request.method = "POST";
    request.url = self->env_.baseUrl() + "/telemetry/events";
    request.headers.set("authorization", "Bearer " + token);
    request.headers.set("content-type", "application/json");
    request.body = std::move(body);
    auto response = co_await client->send(std::move(request));
    // Any other status, even 200, leaves the batch in the queue.
    co_return response.status == 202;
  } catch (...) {
    co_return false;
  }
}

namespace {

std::shared_ptr<TelemetryService> buildService(state::Ref& ref) {
  // The lambdas look up the client, base URL and token source on each call, so they follow
  // provider changes. The container must outlive the service's use of them.
  auto* container = &ref.container();
  TelemetryEnvironment env;
  env.client = [container] { return container->read(network::rawHttpClientProvider); };
  env.baseUrl = [container] { return container->read(network::serviceBaseUrlProvider); };
  env.accessToken = [container] { return container->read(network::accessTokenSourceProvider)(); };
  env.preferences = storage::Preferences::shared();
  auto service = std::make_shared<TelemetryService>(std::move(env));
  std::weak_ptr<TelemetryService> weak = service;
  ref.onDispose([weak] {
    if (auto s = weak.lock()) s->dispose();
  });
  return service;
}

}  // namespace

const state::Provider<std::shared_ptr<TelemetryService>> telemetryProvider(buildService, state::Lifetime::keepAlive);

}  // namespace corvanta::telemetry
