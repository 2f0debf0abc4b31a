/*
 * Builds the page for a missing player library as a plain widget tree and keeps no state of its
 * own. Two helpers make the labels, one for running text and one for package names and errors, and
 * the page function stacks them in a centred column inside a scroller. Wording, error text and
 * direction come from the options, while the packages are a table here. Styling uses style
 * classes, a small CSS provider and Pango attributes, so it needs no theme object.
 */
#include "app/presentation/missing_playback_library_page.h"

#include <gtkmm.h>

#include <array>
#include <utility>

namespace corvanta::app {
namespace {

// Each pair holds the distributions that share a package name, then that name. The size must match
// the rows: a fourth row does not compile with 3, and a size above the row count leaves null
// pointers that cannot become label texts.
constexpr std::array<std::pair<const char*, const char*>, 3> kPackages = {{
    {"Debian, Ubuntu", "libmpv2"},
    {"Fedora", "mpv-libs"},
    {"Arch, Manjaro", "mpv"},
}};

constexpr int kMaxTextChars = 60;  // about 520 px of body text

Gtk::Label* textLabel(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  // Caps the natural width. The column is centred and so gets no more than its natural width,
  // which without this cap would grow with the longest text.
  label->set_max_width_chars(kMaxTextChars);
  label->set_xalign(0);
  label->set_halign(Gtk::ALIGN_START);
  return label;
}

// Package names and error texts are read left to right whatever the page's direction.
Gtk::Label* codeLabel(const std::string& text) {
  // Wrapping stays off here, which suits short package names; the error label turns it on for
  // itself.
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_selectable(true);
  label->set_direction(Gtk::TEXT_DIR_LTR);
  label->set_xalign(0);
  label->set_halign(Gtk::ALIGN_START);
  return label;
}

}  // namespace

Gtk::Widget* createMissingPlaybackLibraryPage(const MissingPlaybackLibraryPageOptions& options) {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_hexpand(true);
  scroller->set_vexpand(true);
  scroller->set_name("missing-playback-library");
  // The page paints the theme's own background, whatever the host view paints behind it.
  scroller->get_style_context()->add_class("background");

  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content->set_border_width(32);
  content->set_halign(Gtk::ALIGN_CENTER);
  content->set_valign(Gtk::ALIGN_CENTER);

  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("audio-volume-muted-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(40);
  icon->set_halign(Gtk::ALIGN_START);
  // A provider added to a widget's own style context styles that widget alone, so the broad
  // "image" selector does not recolour other icons. The colour name is resolved by the GTK theme
  // in use.
  auto iconStyle = Gtk::CssProvider::create();
  iconStyle->load_from_data("image { color: @error_color; }");
  icon->get_style_context()->add_provider(iconStyle, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  content->pack_start(*icon, Gtk::PACK_SHRINK);

  auto* title = textLabel(options.texts.title);
  title->set_margin_top(16);
  auto attributes = Pango::AttrList();
  // The scale is relative to the label's font, so the title follows the user's font size: a 10
  // point font gives 15 points.
  auto size = Pango::Attribute::create_attr_scale(1.5);
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  attributes.insert(size);
  attributes.insert(weight);
  title->set_attributes(attributes);
  content->pack_start(*title, Gtk::PACK_SHRINK);

  auto* body = textLabel(options.texts.body);
  body->set_margin_top(12);
  content->pack_start(*body, Gtk::PACK_SHRINK);

  auto* packages = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  packages->set_margin_top(16);
  for (const auto& [distributions, package] : kPackages) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    auto* name = textLabel(distributions);
    name->set_size_request(160, -1);
    auto* code = codeLabel(package);
    code->get_style_context()->add_class("monospace");
    row->pack_start(*name, Gtk::PACK_SHRINK);
    row->pack_start(*code, Gtk::PACK_SHRINK);
    packages->pack_start(*row, Gtk::PACK_SHRINK);
  }
  content->pack_start(*packages, Gtk::PACK_SHRINK);

  auto* expander = Gtk::make_managed<Gtk::Expander>(options.texts.detail);
  expander->set_margin_top(24);
  auto* error = codeLabel(options.errorText);
  error->set_line_wrap(true);
  // Splits a long path or symbol between characters where no word break fits, since the scroller
  // cannot move sideways.
  error->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  error->set_max_width_chars(kMaxTextChars);
  error->set_name("missing-playback-library-error");
  auto small = Pango::AttrList();
  auto scale = Pango::Attribute::create_attr_scale(0.85);
  small.insert(scale);
  error->set_attributes(small);
  error->set_margin_top(8);
  expander->add(*error);
  content->pack_start(*expander, Gtk::PACK_SHRINK);

  // A box cannot scroll by itself, so GTK puts a viewport between it and the scroller.
  scroller->add(*content);
  // The page follows the language's direction; the code labels stay left to right.
  const auto direction = options.rightToLeft ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR;
  scroller->set_direction(direction);
  content->set_direction(direction);
  // GTK children do not inherit a direction from their parent, so it is set on these widgets one
  // by one. With a right-to-left direction their start alignment then means the right edge.
  for (auto* widget : std::initializer_list<Gtk::Widget*>{icon, title, body, packages, expander}) {
    widget->set_direction(direction);
  }
  scroller->show_all();
  return scroller;
}

}  // namespace corvanta::app
