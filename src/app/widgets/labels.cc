#include "app/widgets/labels.h"

#include <gtkmm.h>
#include <unicode/ubidi.h>
#include <unicode/unistr.h>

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
  // The toolkit aligns a paragraph by the direction of its first strong letter. A paragraph that
  // would be aligned or ordered otherwise than asked is opened with a mark of the label's direction
  // and held in an isolate of its own direction (U+2066 or U+2067 ... U+2069), which keeps its
  // words' order and does not count for alignment. Others stay as they are.
  const bool rtlPage = label.get_direction() == Gtk::TEXT_DIR_RTL;
  std::string out;
  std::string_view rest = text;
  while (true) {
    const auto end = rest.find('\n');
    const std::string_view paragraph = rest.substr(0, end);
    const icu::UnicodeString utf16 =
        icu::UnicodeString::fromUTF8(icu::StringPiece(paragraph.data(), static_cast<int32_t>(paragraph.size())));
    const UBiDiDirection first = ubidi_getBaseDirection(utf16.getBuffer(), utf16.length());
    const bool firstRtl = first == UBIDI_NEUTRAL ? rtlPage : first == UBIDI_RTL;
    const bool rtl = own ? *own == localization::TextDirection::rtl : firstRtl;
    if (paragraph.empty() || (rtl == rtlPage && firstRtl == rtlPage)) {
      out.append(paragraph);
    } else {
      out.append(rtlPage ? "\u200F" : "\u200E").append(rtl ? "\u2067" : "\u2066").append(paragraph).append("\u2069");
    }
    if (end == std::string_view::npos) break;
    out.push_back('\n');
    rest.remove_prefix(end + 1);
  }
  label.set_text(out);
}

}  // namespace corvanta::widgets
