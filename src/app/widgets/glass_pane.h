#pragma once

// The frosted panel: a translucent fill with a 1-pixel gradient edge over a blurred copy of what
// lies below. It is drawn opaque instead (no blur) under high contrast, below a GlassSurfaces that
// switches blur off, or when the route that holds it is covered by another route.

#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include <optional>

#include "app/domain/theme/argb.h"

namespace corvanta::widgets {

// Switches blur on or off for the panes below it. Without a flag, blur is allowed.
class GlassSurfaces : public Gtk::Box {
 public:
  explicit GlassSurfaces(std::optional<bool> blurAllowed = std::nullopt);
  ~GlassSurfaces() override;

  void setBlurAllowed(std::optional<bool> allowed);
  std::optional<bool> blurAllowed() const { return blurAllowed_; }
  // Fired only when the flag changed.
  sigc::signal<void()>& signalChanged() { return changed_; }

  // The flag of the nearest GlassSurfaces above `widget`: true when there is none or it is unset.
  static bool of(const Gtk::Widget& widget);

 private:
  std::optional<bool> blurAllowed_;
  sigc::signal<void()> changed_;
};

struct GlassPaneOptions {
  double radius = 16;
  std::optional<int> height;
  std::optional<theme::Argb> tint;
  int padding = 0;
};

class GlassPane : public Gtk::Box {
 public:
  explicit GlassPane(GlassPaneOptions options = {});
  ~GlassPane() override;

  void setChild(Gtk::Widget& child);
  // Whether the pane blurs now (see the class comment).
  bool isLive() const;
  // The fill colour of the pane in its present form.
  theme::Argb fillColor() const;

  // Blur radius of the backdrop (Gaussian sigma, logical pixels).
  static constexpr double kBlurSigma = 20;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void onHierarchyChanged(Gtk::Widget* previousTop);
  void paintBlurredBackdrop(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

  GlassPaneOptions options_;
  Gtk::Widget* child_ = nullptr;
  sigc::connection surfacesChanged_;
  sigc::connection navigatorChanged_;
};

// The fill of a pane: glassFill (over the tint at alpha 0.26 when tinted), then over surface2 when
// it is not live. Exposed for tests.
theme::Argb glassFill(theme::Argb glassFillToken, theme::Argb surface2, std::optional<theme::Argb> tint, bool live);

}  // namespace corvanta::widgets
