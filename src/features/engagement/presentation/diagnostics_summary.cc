#include "features/engagement/presentation/diagnostics_summary.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/localization/text_direction.h"
#include "features/engagement/application/engagement_controller.h"
#include "l10n/app_localizations.h"

namespace corvanta::engagement {

DiagnosticsSummary::DiagnosticsSummary(state::ProviderContainer& container, std::optional<DiagnosticsEntries> entries)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container) {
  set_name("diagnostics-summary");
  set_no_show_all(true);
  expander_ = Gtk::make_managed<Gtk::Expander>();
  expander_->set_name("diagnostics-summary-tile");
  auto* title = widgets::wrappedLabel(theme::TextRole::titleSmall);
  // The toolkit lays a short title and its arrow out from the left edge in either direction; at its
  // own width, standing at the start side, the tile keeps them at the right in a right-to-left page.
  // The lines sit under the tile rather than in it, so that opening it does not widen it.
  expander_->set_halign(Gtk::ALIGN_START);
  expander_->set_label_widget(*title);
  expander_->show_all();
  pack_start(*expander_, Gtk::PACK_SHRINK);
  list_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  list_->set_margin_top(8);
  list_->set_no_show_all(true);
  pack_start(*list_, Gtk::PACK_SHRINK);
  expander_->property_expanded().signal_changed().connect([this] { list_->set_visible(expander_->get_expanded()); });

  widgets::onLocalizationChanged(*this, [this, title, given = entries.has_value()](const l10n::AppLocalizations& t) {
    title->set_text(t.feedbackWhatIsSent());
    if (!given) watchLocale(t.localeName());
  });
  if (entries) showEntries(*entries);
}

void DiagnosticsSummary::watchLocale(const std::string& locale) {
  if (watchedLocale_ == locale) return;
  watchedLocale_ = locale;
  subscription_ = container_.listen(
      feedbackDiagnosticsProvider(locale),
      [this](const state::AsyncValue<FeedbackDiagnostics>& value) {
        const FeedbackDiagnostics* loaded = value.isLoading() || value.hasError() ? nullptr : value.valueOrNull();
        showEntries(loaded ? loaded->entries() : DiagnosticsEntries{});
      },
      /*fireImmediately=*/true);
}

void DiagnosticsSummary::showEntries(const DiagnosticsEntries& entries) {
  widgets::discardChildren(*list_);
  for (const auto& [key, value] : entries) {
    auto* line = widgets::noteLabel(localization::bidiIsolate(key + ": " + diagnosticsValueText(value)));
    line->show();
    list_->pack_start(*line, Gtk::PACK_SHRINK);
  }
  if (entries.empty()) {
    hide();
  } else {
    Gtk::Box::show();
  }
}

std::vector<std::string> DiagnosticsSummary::lines() const {
  std::vector<std::string> out;
  for (const Gtk::Widget* child : list_->get_children()) {
    if (const auto* label = dynamic_cast<const Gtk::Label*>(child)) out.push_back(label->get_text());
  }
  return out;
}

}  // namespace corvanta::engagement
