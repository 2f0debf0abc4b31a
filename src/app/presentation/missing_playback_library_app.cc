/*
 * Builds a fixed screen for a start without the player library, all of it in the constructor. The
 * start-up theme mode and the language choose a theme, which is applied along with the default
 * text direction before the widget tree is made. The tree nests a scroller, a width clamp and a
 * column, and the column takes the icon, the texts, the package rows and an expander holding the
 * error. Texts are looked up once and no change signal is followed.
 */
#include "app/presentation/missing_playback_library_app.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/max_width_bin.h"
#include "app/widgets/text_lookup.h"

namespace corvanta::app {

namespace {

Gtk::Label* label(const std::string& text, theme::TextRole role) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  // GTK mirrors the alignment for right-to-left labels, so 0 means the side where reading starts,
  // not always the left.
  l->set_xalign(0);
  l->set_line_wrap(true);
  theme::applyTextStyle(*l, role);
  return l;
}

// Package names and error texts are Latin: they read left to right in every language.
Gtk::Label* selectableLtr(const std::string& text) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_selectable(true);
  l->set_direction(Gtk::TEXT_DIR_LTR);
  l->set_xalign(0);
  l->set_line_wrap(true);
  // A run longer than the line, such as a file path, is split between characters; breaking at
  // words only would make the label demand the run's full width.
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

}  // namespace

MissingPlaybackLibraryApp::MissingPlaybackLibraryApp(const widgets::AppearanceChoice& startup,
                                                     const std::string& languageCode, const std::string& errorText,
                                                     const widgets::TextLookup& texts, PlatformAppearance* platform)
    : applier_(std::make_unique<theme::ThemeApplier>()) {
  // The platform is needed only in this constructor, so a null pointer is replaced here and
  // nothing is stored.
  PlatformAppearance& p = platform ? *platform : gtkPlatformAppearance();
  // An explicit mode wins and the platform is asked only for the system mode: under the GTK theme
  // "Adwaita-dark", system gives dark while light stays light.
  const bool dark = startup.themeMode == widgets::ThemeMode::dark ||
                    (startup.themeMode == widgets::ThemeMode::system && p.prefersDark());
  // Only the address is kept, so the theme must outlive this object, which hands it out through
  // theme().
  theme_ = dark ? &theme::CorvantaTheme::darkFor(languageCode) : &theme::CorvantaTheme::lightFor(languageCode);
  applier_->apply(*theme_);
  Gtk::Widget::set_default_direction(theme::usesArabicScript(languageCode) ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);

  set_name("missing-playback-library");
  get_style_context()->add_class("corvanta-root");
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The column's border takes 32 on each side, so 584 leaves 520 for the content; the 64 has to
  // change with that border.
  auto* clamp = Gtk::make_managed<widgets::MaxWidthBin>(520 + 64);
  clamp->set_valign(Gtk::ALIGN_CENTER);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_border_width(32);

  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("audio-volume-muted-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(40);
  icon->set_halign(Gtk::ALIGN_START);
  icon->get_style_context()->add_class("fg-error");
  column->pack_start(*icon, Gtk::PACK_SHRINK);

  auto* title = label(texts.text("playbackLibraryMissingTitle"), theme::TextRole::headlineSmall);
  title->set_name("missing-title");
  title->set_margin_top(16);
  column->pack_start(*title, Gtk::PACK_SHRINK);
  auto* body = label(texts.text("playbackLibraryMissingBody"), theme::TextRole::bodyMedium);
  body->set_margin_top(12);
  column->pack_start(*body, Gtk::PACK_SHRINK);

  auto* table = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  table->set_name("distribution-table");
  table->set_margin_top(16);
  for (const Distribution& d : kDistributions) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    auto* names = label(d.names, theme::TextRole::bodyMedium);
    // The shared minimum width lines the package names up as a second column, as long as no
    // distribution text needs more than 160 pixels.
    names->set_size_request(160, -1);
    names->set_line_wrap(false);
    row->pack_start(*names, Gtk::PACK_SHRINK);
    auto* package = selectableLtr(d.package);
    package->get_style_context()->add_class("monospace");
    // Beside its distribution column, whichever side that is.
    row->pack_start(*package, Gtk::PACK_SHRINK);
    table->pack_start(*row, Gtk::PACK_SHRINK);
  }
  column->pack_start(*table, Gtk::PACK_SHRINK);

  auto* expander = Gtk::make_managed<Gtk::Expander>(texts.text("playbackLibraryMissingDetail"));
  expander->set_name("missing-detail");
  expander->set_margin_top(24);
  auto* detail = selectableLtr(errorText);
  detail->set_name("missing-error-text");
  theme::applyTextStyle(*detail, theme::TextRole::bodySmall);
  detail->set_margin_top(8);
  expander->add(*detail);
  column->pack_start(*expander, Gtk::PACK_SHRINK);

  clamp->add(*column);
  scroller->add(*clamp);
  add(*scroller);
  show_all();
  // A selectable label that takes the first focus selects all its text; start on the expander.
  signal_map().connect([expander] { expander->grab_focus(); });
}

// Defined here because the header only forward-declares ThemeApplier, and deleting it through the
// unique_ptr needs the full type.
MissingPlaybackLibraryApp::~MissingPlaybackLibraryApp() = default;

}  // namespace corvanta::app
