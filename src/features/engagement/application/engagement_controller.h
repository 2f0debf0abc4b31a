#pragma once

// The feedback diagnostics of a locale: a snapshot of the device's and the app's condition, collected
// when the provider is first watched (each source is read once, not watched).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/state/provider.h"
#include "features/engagement/domain/feedback_diagnostics.h"

namespace corvanta::engagement {

// Where the diagnostics come from; tests put a fake in its place.
class DiagnosticsSource {
 public:
  virtual ~DiagnosticsSource() = default;
  virtual std::string screen() = 0;
  virtual PlaybackTrace playbackTrace() = 0;
  virtual bool offline() = 0;
  // Whether the signed-in user's library answers from its local snapshot; none when nobody is
  // signed in or the library has no state yet.
  virtual std::optional<bool> offlineCache() = 0;
  // The operating system's descriptive name; none when it cannot be told.
  virtual std::optional<std::string> deviceDescription() = 0;
};

// The program's own sources: the current screen, the playback trace, the network status, the
// sign-in and library state, and GLib's description of the system.
extern const state::Provider<std::shared_ptr<DiagnosticsSource>> diagnosticsSourceProvider;

// "en_US", "en-US" and "en_US.UTF-8" all give "en-US".
std::string languageTagOf(std::string_view locale);

FeedbackDiagnostics collectFeedbackDiagnostics(DiagnosticsSource& source, std::string_view locale);

// Keyed by the locale of the user interface where it is asked for.
extern const state::Family<state::FutureProvider<FeedbackDiagnostics>, std::string> feedbackDiagnosticsProvider;

}  // namespace corvanta::engagement
