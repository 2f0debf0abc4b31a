#pragma once

// The facts attached to a feedback request, a support message or a crash report, and the ordered map
// that is both sent and shown to the user before sending.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace corvanta::engagement {

// The playback trace's events as JSON object texts, oldest first.
using PlaybackTrace = std::vector<std::string>;
using DiagnosticsValue = std::variant<std::string, bool, PlaybackTrace>;
// In the order they are sent and shown.
using DiagnosticsEntries = std::vector<std::pair<std::string, DiagnosticsValue>>;

struct FeedbackDiagnostics {
  std::optional<std::string> osVersion;
  std::string buildNumber;
  std::string gitCommit;
  std::string locale;  // a language tag, e.g. en-US
  std::string screen;
  std::string connection;  // "online" or "offline"
  std::optional<bool> offlineCache;
  PlaybackTrace playbackTrace;

  // "os_version", "build_number", "git_commit", "locale", "screen", "connection", "offline_cache",
  // "playback_trace", each only when it has a value (the trace when it is not empty).
  DiagnosticsEntries entries() const;
  // The same facts, seen from another screen (a reported problem names its own).
  FeedbackDiagnostics withScreen(std::string otherScreen) const;
  friend bool operator==(const FeedbackDiagnostics&, const FeedbackDiagnostics&) = default;
};

// A value as the summary shows it: the text, "true"/"false", or the trace as a JSON array.
std::string diagnosticsValueText(const DiagnosticsValue& value);

}  // namespace corvanta::engagement
