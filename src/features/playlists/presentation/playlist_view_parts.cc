#include "features/playlists/presentation/playlist_view_parts.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/widget_life.h"
#include "core/async/awaiters.h"
#include "features/library/presentation/library_states.h"

namespace corvanta::playlists {

Gtk::Label* playlistLineLabel(const std::string& text, theme::TextRole role) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_single_line_mode(true);
  theme::applyTextStyle(*label, role);
  return label;
}

widgets::AppSheetOptions playlistSheetOptions(Gtk::Widget& context, int maxWidth) {
  widgets::AppSheetOptions options;
  options.maxWidth = maxWidth;
  options.showDragHandle = true;
  if (auto* host = widgets::OverlayHost::of(context)) {
    options.maxHeight = static_cast<int>(host->get_allocated_height() * 0.8);
  }
  return options;
}

Gtk::Box* playlistDialogActions() {
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_margin_start(24);
  actions->set_margin_end(24);
  actions->set_margin_top(24);
  actions->set_margin_bottom(24);
  return actions;
}

void showPlaylistBlock(Gtk::Stack& body, Gtk::Widget& block, const char* name) {
  if (Gtk::Widget* old = body.get_child_by_name(name)) widgets::discardChild(body, *old);
  block.show_all();
  body.add(block, name);
  body.set_visible_child(name);
}

void showPlaylistSkeleton(Gtk::Stack& body, library::SkeletonLeading leading) {
  if (!body.get_child_by_name("loading")) {
    showPlaylistBlock(body, *Gtk::make_managed<library::ChatsLoadingState>(true, leading), "loading");
  }
  body.set_visible_child("loading");
}

async::Task<std::any> modalResult(std::shared_ptr<widgets::ModalRoute> route) {
  auto start = [route](async::Completion<std::any> done) {
    route->onClosed([done](const std::any& result) { done.resolve(result); });
  };
  co_return co_await async::fromCallback<std::any>(start);
}

}  // namespace corvanta::playlists
