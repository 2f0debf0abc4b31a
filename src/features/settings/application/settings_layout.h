#pragma once

// The settings screen's two layouts, chosen from the width it is given and the text scale.

namespace corvanta::settings {

struct SettingsLayout {
  // Two panes: the category list beside the detail pane.
  bool wide = false;
  // Start and end padding of a category page in the one-pane layout.
  double contentPadding = 0;
  // Maximum width of a category page in the one-pane layout; infinite below 600.
  double contentMaxWidth = 0;
  // Width of the category list in the two-pane layout.
  double categoryListWidth = 0;

  // `textScale` is the factor applied to the body text (large from 1.5 on).
  static SettingsLayout resolve(double textScale, double width);

  bool operator==(const SettingsLayout&) const = default;
};

}  // namespace corvanta::settings
