#pragma once

// Small pieces the playlist sheets and dialogs share.

#include <any>
#include <memory>
#include <string>

#include <gtkmm/overlay.h>

#include "app/domain/theme/corvanta_theme.h"
#include "app/widgets/app_sheet.h"
#include "core/async/task.h"

namespace Gtk {
class Box;
class Label;
class Stack;
class Widget;
}  // namespace Gtk
namespace corvanta::widgets {
class ModalRoute;
}
namespace corvanta::library {
enum class SkeletonLeading;
}

namespace corvanta::playlists {

// A label aligned to the leading edge in `role`, on one line with an ellipsis.
Gtk::Label* playlistLineLabel(const std::string& text, theme::TextRole role);
// The playlists' sheets: a drag handle, at most `maxWidth` wide and 80 % of the host's height.
widgets::AppSheetOptions playlistSheetOptions(Gtk::Widget& context, int maxWidth);
// A dialog's action row: the buttons at the end, 24 from the dialog's edges.
Gtk::Box* playlistDialogActions();
// A list screen's body: shows `block` (managed) as the child `name`, in place of the one it had.
void showPlaylistBlock(Gtk::Stack& body, Gtk::Widget& block, const char* name);
// The body's skeleton while a first load runs ("loading"), made once.
void showPlaylistSkeleton(Gtk::Stack& body, library::SkeletonLeading leading);
// Waits until a sheet or dialog closes and gives its result (empty when dismissed).
async::Task<std::any> modalResult(std::shared_ptr<widgets::ModalRoute> route);

// A list screen's body with its floating button over it (an overlay child): the button sits 16 from
// the body's end and bottom, and Tab reaches it after the body. It is placed here, not by its own
// margins: right to left, an overlay shifts a child by its end margin inside the window made to the
// child's size, which then cuts the child's far end and its ring. And the toolkit would order Tab
// by places, where the button's own window makes it read as the topmost.
class PlaylistFloatingLayers : public Gtk::Overlay {
 public:
  static constexpr int kInset = 16;

 protected:
  bool on_get_child_position(Gtk::Widget* child, Gdk::Rectangle& place) override;
  bool on_focus(Gtk::DirectionType direction) override;
};

}  // namespace corvanta::playlists
