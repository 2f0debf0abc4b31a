#pragma once

#include <chrono>
#include <exception>
#include <string>

#include "core/network/http_client.h"

typedef struct _SoupSession SoupSession;
typedef struct _GError GError;

namespace corvanta::network {

// The platform HTTP client: libsoup on the main loop. Redirects are followed here (GET and HEAD
// only, up to the request's limit) so that the limit is ours rather than libsoup's. A connection
// that stays silent for the I/O time-out fails its request, except for requests made without one,
// which run on a session of their own.
class SoupHttpClient final : public HttpClient {
 public:
  static constexpr std::chrono::seconds kDefaultIoTimeout{60};

  explicit SoupHttpClient(std::chrono::seconds ioTimeout = kDefaultIoTimeout);
  ~SoupHttpClient() override;
  SoupHttpClient(const SoupHttpClient&) = delete;
  SoupHttpClient& operator=(const SoupHttpClient&) = delete;

  async::Task<HttpResponse> send(HttpRequest request) override;
  void close() override;
  // Opens a connection to `url`'s host now and keeps it idle for this client's next request to that
  // host; nothing is sent on it. Does nothing when an idle one is there already or the client is
  // closed; a failure to connect only leaves the next request to connect itself.
  void preconnect(const std::string& url);

 private:
  SoupSession* untimedSession();

  SoupSession* session_;
  SoupSession* untimedSession_ = nullptr;  // made at the first request without an I/O time-out
};

// The exception for a failed transfer: aborted, socket, TLS or another client error.
std::exception_ptr httpErrorFromGError(const GError* error, const std::string& url);

}  // namespace corvanta::network
