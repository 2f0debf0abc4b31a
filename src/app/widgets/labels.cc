#include "app/widgets/labels.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"

namespace corvanta::widgets {

Gtk::Label* wrappedLabel(theme::TextRole role, const std::string& name) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  theme::applyTextStyle(*label, role);
  if (!name.empty()) label->set_name(name);
  return label;
}

Gtk::Label* noteLabel(const std::string& text) {
  auto* label = wrappedLabel(theme::TextRole::bodySmall);
  label->set_text(text);
  label->get_style_context()->add_class("fg-textSecondary");
  return label;
}

}  // namespace corvanta::widgets
