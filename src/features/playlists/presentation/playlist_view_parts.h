#pragma once

// Small pieces the playlist sheets and dialogs share.

#include <any>
#include <memory>
#include <string>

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

}  // namespace corvanta::playlists
