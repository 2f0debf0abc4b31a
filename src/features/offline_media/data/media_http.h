#pragma once

// The two waits of a media request: the response head and each body chunk, 30 s at most each.
// When a limit passes the request's abort signal fires and MediaTimeoutException is raised.

#include <memory>
#include <string>

#include "core/async/task.h"
#include "core/network/http_client.h"

namespace corvanta::offline_media {

// `request.abort` must be set: it is fired when the head does not come in time.
async::Task<network::HttpResponse> sendMediaRequest(std::shared_ptr<network::HttpClient> client,
                                                    network::HttpRequest request);
// The next chunk of at most 64 KiB (empty at the end).
async::Task<std::string> readMediaChunk(network::ByteStreamPtr body, network::AbortSignalPtr signal);

}  // namespace corvanta::offline_media
