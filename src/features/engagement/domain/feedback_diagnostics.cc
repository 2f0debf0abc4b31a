/*
 * Builds the ordered list of diagnostics facts and turns a single value into display text. Absent
 * optional facts and an empty build number, commit or trace are skipped, while locale, screen and
 * connection are added even when empty.
 */
#include "features/engagement/domain/feedback_diagnostics.h"

namespace corvanta::engagement {

DiagnosticsEntries FeedbackDiagnostics::entries() const {
  DiagnosticsEntries out;
  if (osVersion) out.emplace_back("os_version", *osVersion);
  if (!buildNumber.empty()) out.emplace_back("build_number", buildNumber);
  if (!gitCommit.empty()) out.emplace_back("git_commit", gitCommit);
  out.emplace_back("locale", locale);
  out.emplace_back("screen", screen);
  out.emplace_back("connection", connection);
  // Tests presence, not the flag itself, so a false value is still listed.
  if (offlineCache) out.emplace_back("offline_cache", *offlineCache);
  if (!playbackTrace.empty()) out.emplace_back("playback_trace", playbackTrace);
  return out;
}

FeedbackDiagnostics FeedbackDiagnostics::withScreen(std::string otherScreen) const {
  FeedbackDiagnostics copy = *this;
  copy.screen = std::move(otherScreen);
  return copy;
}

std::string diagnosticsValueText(const DiagnosticsValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  std::string out = "[";
  for (const auto& event : std::get<PlaybackTrace>(value)) {
    // Only the bracket is present before the first event, so no comma leads the array. Events are
    // JSON already and go in unquoted.
    if (out.size() > 1) out += ",";
    out += event;
  }
  return out + "]";
}

}  // namespace corvanta::engagement
