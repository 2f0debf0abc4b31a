#pragma once

// What is sent with a feedback request or a support message: a collapsed expandable tile listing the
// diagnostics' entries, one "key: value" line each. Without entries of its own it shows the feedback
// diagnostics of its locale (nothing while they load or after a failure); with nothing to show it
// takes no space.

#include <gtkmm/box.h>

#include <optional>
#include <string>
#include <vector>

#include "core/state/provider.h"
#include "features/engagement/domain/feedback_diagnostics.h"

namespace Gtk {
class Expander;
}

namespace corvanta::engagement {

class DiagnosticsSummary : public Gtk::Box {
 public:
  explicit DiagnosticsSummary(state::ProviderContainer& container,
                              std::optional<DiagnosticsEntries> entries = std::nullopt);

  // The lines shown when expanded, in order.
  std::vector<std::string> lines() const;
  Gtk::Expander& expander() { return *expander_; }

 private:
  void watchLocale(const std::string& locale);
  void showEntries(const DiagnosticsEntries& entries);

  state::ProviderContainer& container_;
  Gtk::Expander* expander_;
  Gtk::Box* list_;
  std::optional<std::string> watchedLocale_;
  state::Subscription subscription_;
};

}  // namespace corvanta::engagement
