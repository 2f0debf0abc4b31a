#pragma once

#include <memory>
#include <string>

#include "core/network/conditional_get_client.h"
#include "core/network/connectivity.h"
#include "core/network/http_client.h"
#include "core/network/network_status_controller.h"
#include "core/state/provider.h"

namespace corvanta::network {

// The service base URL (ends in "/api/v1"); tests point it at a loopback server.
extern const state::Provider<std::string> serviceBaseUrlProvider;
// The platform's connectivity reports.
extern const state::Provider<std::shared_ptr<ConnectivitySource>> connectivitySourceProvider;
// The raw client: libsoup, one per process. Crash reports, telemetry and artwork send through it.
extern const state::Provider<std::shared_ptr<HttpClient>> rawHttpClientProvider;
// The ETag memo layer of the shared client (forgotten at a change of account and at the wipe).
extern const state::Provider<std::shared_ptr<ConditionalGetClient>> conditionalGetClientProvider;
extern const state::ControllerProvider<NetworkStatusController> networkStatusControllerProvider;
// The shared client: reachability reporting over the ETag memo over the raw client.
extern const state::Provider<std::shared_ptr<HttpClient>> httpClientProvider;

// The service base URL followed by `path`.
std::string serviceUrl(state::ProviderContainer& container, const std::string& path);

}  // namespace corvanta::network
