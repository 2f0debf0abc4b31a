#include "app/widgets/character_counter.h"

#include <gtkmm.h>
#include <sigc++/adaptors/track_obj.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/localizations.h"
#include "core/localization/localized_format.h"
#include "l10n/app_localizations.h"

namespace corvanta::widgets {

namespace {

Gtk::Label* makeCounterLabel() {
  auto* counter = Gtk::make_managed<Gtk::Label>();
  counter->set_name("character-counter");
  counter->set_xalign(1);
  theme::applyTextStyle(*counter, theme::TextRole::bodySmall);
  counter->get_style_context()->add_class("fg-textSecondary");
  return counter;
}

// Plain numbers (no grouping) in the digits of the counter's language.
void showCount(Gtk::Label& counter, int count, int limit) {
  const std::string text = std::to_string(count);
  counter.set_text(localization::localizeDigits(limit > 0 ? text + "/" + std::to_string(limit) : text,
                                                localizationsFor(counter).localeName()));
}

}  // namespace

Gtk::Label* makeCharacterCounter(Gtk::Entry& entry) {
  auto* counter = makeCounterLabel();
  auto update = [counter, &entry] { showCount(*counter, entry.get_text_length(), entry.get_max_length()); };
  // The connection ends when the label goes.
  entry.signal_changed().connect(sigc::track_obj(update, *counter));
  // Also when placed in the window and when the language changes: its digits follow the language.
  onLocalizationChanged(*counter, [update](const l10n::AppLocalizations&) { update(); });
  return counter;
}

Gtk::Label* makeCharacterCounter(const Glib::RefPtr<Gtk::TextBuffer>& buffer, int limit) {
  auto* counter = makeCounterLabel();
  auto update = [counter, raw = buffer.get(), limit] { showCount(*counter, raw->get_char_count(), limit); };
  buffer->signal_changed().connect(sigc::track_obj(update, *counter));
  onLocalizationChanged(*counter, [update](const l10n::AppLocalizations&) { update(); });
  return counter;
}

}  // namespace corvanta::widgets
