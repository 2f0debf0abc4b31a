/*
 * Picks the layout by testing the width from the widest breakpoint down, so at width 1000 a text
 * scale of 1.0 gives two panes, while 1.5 gives one pane capped at 640.
 */
#include "features/settings/application/settings_layout.h"

#include <limits>

namespace corvanta::settings {

SettingsLayout SettingsLayout::resolve(double textScale, double width) {
  const bool largeText = textScale >= 1.5;
  const double wideFrom = largeText ? 1200 : 960;
  if (width >= wideFrom) return {true, 0, 720, largeText ? 280.0 : 256.0};
  if (width >= 600) return {false, 24, 640, largeText ? 280.0 : 256.0};
  return {false, 16, std::numeric_limits<double>::infinity(), largeText ? 280.0 : 256.0};
}

}  // namespace corvanta::settings
