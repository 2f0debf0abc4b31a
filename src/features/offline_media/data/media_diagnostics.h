#pragma once

// What the cache and the proxy tell the playback diagnostics: one `response` line per answer of
// the service and one `failed` line per transfer or pass-through error. A small port of this area;
// the playback diagnostics' own recorder takes it over through setMediaDiagnostics.

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace corvanta::offline_media {

enum class MediaDiagnosticsSource { transfer, remote };
enum class MediaFault { timeout, tls, network, storage, other };

struct MediaDiagnosticsEvent {
  enum class Kind { response, failed };
  Kind kind = Kind::response;
  MediaDiagnosticsSource source = MediaDiagnosticsSource::transfer;
  std::string requestId;
  std::optional<int> status;       // response
  std::optional<MediaFault> fault; // failed
};

class MediaDiagnostics {
 public:
  virtual ~MediaDiagnostics() = default;
  virtual void record(const MediaDiagnosticsEvent& event) = 0;
};

// The process-wide recorder: a debug-log line until another is installed.
MediaDiagnostics& mediaDiagnostics();
// Installs `recorder` (null restores the default).
void setMediaDiagnostics(std::shared_ptr<MediaDiagnostics> recorder);

// The fault kind of an error: time-out, TLS, socket/client (network), file system (storage), else other.
MediaFault mediaFaultOf(const std::exception_ptr& error);

const char* mediaFaultName(MediaFault fault);

}  // namespace corvanta::offline_media
