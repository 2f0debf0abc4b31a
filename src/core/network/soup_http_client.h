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

  // Where the reads of a response body stand among the main loop's other work.
  enum class BodyReads {
    withOtherWork,  // at the loop's default priority
    // Just below it: when more of the body and other work, such as a socket to the player, are both
    // ready, the other work goes first. For media bodies, which a fast link brings in faster than
    // the player takes them: the reads still run whenever nothing else of default priority is ready.
    afterReadyWork,
  };

  explicit SoupHttpClient(std::chrono::seconds ioTimeout = kDefaultIoTimeout,
                          BodyReads bodyReads = BodyReads::withOtherWork);
  ~SoupHttpClient() override;
  SoupHttpClient(const SoupHttpClient&) = delete;
  SoupHttpClient& operator=(const SoupHttpClient&) = delete;

  async::Task<HttpResponse> send(HttpRequest request) override;
  void close() override;

 private:
  SoupSession* untimedSession();

  SoupSession* session_;
  int bodyReadPriority_;
  SoupSession* untimedSession_ = nullptr;  // made at the first request without an I/O time-out
};

// The exception for a failed transfer: aborted, socket, TLS or another client error.
std::exception_ptr httpErrorFromGError(const GError* error, const std::string& url);

}  // namespace corvanta::network
