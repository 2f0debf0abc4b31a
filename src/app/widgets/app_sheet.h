#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/widgets/overlay_host.h"

namespace corvanta::widgets {

struct AppSheetOptions {
  std::optional<int> maxWidth;   // default 640
  std::optional<int> maxHeight;  // default: the full height of the host
  std::optional<double> maxHeightShare;  // a share of the host's height, following resizes
  bool enableDrag = true;
  bool isDismissible = true;
  bool showDragHandle = false;
};

// The application's one bottom sheet: a modal on the nearest host with a scrim, the theme's sheet
// look (.app-sheet), an optional drag handle, dismissal by a tap on the scrim, Escape or dragging it
// down (past half its height or flung), and a slide in and out unless animations are off.
// `build` makes the content (a managed widget) and may keep the route to close it with a result.
std::shared_ptr<ModalRoute> showAppSheet(Gtk::Widget& context, const std::function<Gtk::Widget*(ModalRoute&)>& build,
                                         const AppSheetOptions& options = {});

}  // namespace corvanta::widgets
