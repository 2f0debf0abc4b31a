/*
 * Builds the pieces the playlist screens share: text lines, sheet options, action rows, the named
 * pages of a stack, and the layer that floats a button over a body. showPlaylistBlock replaces a
 * page by its name, so a screen can call it again with a fresh widget, while the skeleton is made
 * only when the stack has none. modalResult turns a route's close callback into something a
 * coroutine can await.
 */
#include "features/playlists/presentation/playlist_view_parts.h"

#include <gtkmm/box.h>

#include <algorithm>
#include <vector>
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
    // A host 1000 high allows 800. With no host above `context` the options keep their default
    // height.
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
  // The old page goes first, because names in a stack must be unique.
  if (Gtk::Widget* old = body.get_child_by_name(name)) widgets::discardChild(body, *old);
  // A stack does not switch to a hidden child, so the block is shown before it is chosen.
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

bool PlaylistFloatingLayers::on_get_child_position(Gtk::Widget* child, Gdk::Rectangle& place) {
  if (!child || child == get_child()) return false;
  int minimum = 0, width = 0, height = 0;
  child->get_preferred_width(minimum, width);
  child->get_preferred_height_for_width(width, minimum, height);
  const int room = get_allocated_width(), tall = get_allocated_height();
  // In an overlay 400 wide, a button 150 wide starts at x 234 left to right and at 16 right to
  // left; its width is capped at 368.
  width = std::min(width, std::max(0, room - 2 * kInset));
  const int x = get_direction() == Gtk::TEXT_DIR_RTL ? kInset : room - width - kInset;
  place = Gdk::Rectangle(std::max(0, x), std::max(0, tall - height - kInset), width, height);
  return true;
}

bool PlaylistFloatingLayers::on_focus(Gtk::DirectionType direction) {
  // Arrow keys keep the toolkit's own order; only Tab is handled here.
  if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD) return Gtk::Overlay::on_focus(direction);
  // The body first, then what floats over it, in the order they were added.
  std::vector<Gtk::Widget*> children = get_children();
  if (direction == Gtk::DIR_TAB_BACKWARD) std::reverse(children.begin(), children.end());
  auto next = children.begin();
  if (Gtk::Widget* inside = get_focus_child()) {
    next = std::find(children.begin(), children.end(), inside);
    if (next == children.end()) return Gtk::Overlay::on_focus(direction);
    // The child that has the focus may still move it within itself; only when it cannot does the
    // next child get its turn.
    if ((*next)->child_focus(direction)) return true;
    ++next;
  }
  for (; next != children.end(); ++next)
    if ((*next)->get_child_visible() && (*next)->child_focus(direction)) return true;
  // False lets the focus leave the overlay.
  return false;
}

}  // namespace corvanta::playlists
