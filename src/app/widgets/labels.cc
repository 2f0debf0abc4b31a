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

void setTextInOwnDirection(Gtk::Label& label, const std::string& text, std::optional<localization::TextDirection> own) {
  // The toolkit aligns a paragraph by the direction of its first strong letter. A mark of the
  // label's direction opens each paragraph, and the text follows in an isolate of its own direction
  // (U+2066, U+2067 or U+2068 ... U+2069), which keeps its words' order and does not count for
  // alignment.
  const std::string_view mark = label.get_direction() == Gtk::TEXT_DIR_RTL ? "\u200F" : "\u200E";
  const std::string_view open = !own                                  ? "\u2068"
                                : *own == localization::TextDirection::rtl ? "\u2067"
                                                                           : "\u2066";
  std::string out;
  std::string_view rest = text;
  while (true) {
    const auto end = rest.find('\n');
    const std::string_view paragraph = rest.substr(0, end);
    if (!paragraph.empty()) {
      out.append(mark).append(open).append(paragraph).append("\u2069");
    }
    if (end == std::string_view::npos) break;
    out.push_back('\n');
    rest.remove_prefix(end + 1);
  }
  label.set_text(out);
}

}  // namespace corvanta::widgets
