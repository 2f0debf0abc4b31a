#include "features/search/presentation/search_media_row.h"

#include <gtkmm.h>

#include "app/widgets/localizations.h"
#include "features/library/domain/media_item.h"
#include "l10n/app_localizations.h"

namespace corvanta::search {

namespace {
std::string isolatedText(const std::string& text) { return "\u2068" + text + "\u2069"; }
}  // namespace

Gtk::Widget* createSearchMediaRow() {
  auto* column = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2);
  column->set_valign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_xalign(0);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  auto* subtitle = Gtk::make_managed<Gtk::Label>();
  subtitle->set_xalign(0);
  subtitle->set_ellipsize(Pango::ELLIPSIZE_END);
  subtitle->get_style_context()->add_class("dim-label");
  column->pack_start(*title, false, false);
  column->pack_start(*subtitle, false, false);
  column->show_all();
  return column;
}

void bindSearchMediaRow(Gtk::Widget& row, const library::MediaItem& item, std::int64_t playlistCount, bool showKind) {
  auto children = static_cast<Gtk::Box&>(row).get_children();
  const auto& texts = widgets::localizationsFor(row);
  static_cast<Gtk::Label*>(children[0])->set_markup("<b>" + Glib::Markup::escape_text(isolatedText(item.title())) + "</b>");
  std::string line = item.artist().empty() ? "" : isolatedText(item.artist());
  auto join = [&line](const std::string& part) { line += (line.empty() ? "" : " · ") + part; };
  if (showKind) join(item.kind() == library::MediaKind::video ? texts.video() : texts.mediaTypeMusic());
  if (item.sourceTitle()) join(isolatedText(*item.sourceTitle()));
  if (playlistCount >= 1) join(texts.mediaInPlaylists(playlistCount));
  static_cast<Gtk::Label*>(children[1])->set_text(line);
}

}  // namespace corvanta::search
