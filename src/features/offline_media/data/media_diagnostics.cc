/*
 * Holds one replaceable recorder for media events, with a debug-log recorder as the default, and
 * sorts exceptions into the few fault kinds that the recorder names.
 */
#include "features/offline_media/data/media_diagnostics.h"

#include <glib.h>

#include "core/network/network_errors.h"
#include "core/storage/storage_error.h"

namespace corvanta::offline_media {
namespace {

class LogDiagnostics final : public MediaDiagnostics {
 public:
  // A response without a status is logged as 0, and a failure without a fault as "other".
  void record(const MediaDiagnosticsEvent& event) override {
    const char* source = event.source == MediaDiagnosticsSource::transfer ? "transfer" : "remote";
    if (event.kind == MediaDiagnosticsEvent::Kind::response) {
      g_debug("media %s response %d (%s)", source, event.status.value_or(0), event.requestId.c_str());
    } else {
      g_debug("media %s failed: %s (%s)", source, mediaFaultName(event.fault.value_or(MediaFault::other)),
              event.requestId.c_str());
    }
  }
};

// Allocated once and not freed, so the recorder still exists while other static objects are
// destroyed at exit.
std::shared_ptr<MediaDiagnostics>& installed() {
  static auto* recorder = new std::shared_ptr<MediaDiagnostics>(std::make_shared<LogDiagnostics>());
  return *recorder;
}

}  // namespace

MediaDiagnostics& mediaDiagnostics() { return *installed(); }

// Replacing the recorder drops this reference to the old one, so a reference from
// mediaDiagnostics() should not be kept across this call.
void setMediaDiagnostics(std::shared_ptr<MediaDiagnostics> recorder) {
  installed() = recorder ? std::move(recorder) : std::make_shared<LogDiagnostics>();
}

MediaFault mediaFaultOf(const std::exception_ptr& error) {
  // Rethrowing a null exception_ptr is undefined, so null is answered first.
  if (!error) return MediaFault::other;
  try {
    std::rethrow_exception(error);
  } catch (const network::TimeoutException&) {
    return MediaFault::timeout;
  } catch (const network::TlsException&) {
    return MediaFault::tls;
  } catch (const network::HttpClientException&) {
    return MediaFault::network;
  } catch (const storage::StorageError&) {
    return MediaFault::storage;
  } catch (...) {
    return MediaFault::other;
  }
}

const char* mediaFaultName(MediaFault fault) {
  switch (fault) {
    case MediaFault::timeout: return "timeout";
    case MediaFault::tls: return "tls";
    case MediaFault::network: return "network";
    case MediaFault::storage: return "storage";
    case MediaFault::other: return "other";
  }
  // Reached only by a value outside the enumerators.
  return "other";
}

}  // namespace corvanta::offline_media
