/*
 * Draws a translucent rounded panel over a blurred copy of what is already painted beneath it, or
 * settles its fill on a solid surface colour when blur is off. A pane finds the switch that
 * governs it by walking up its ancestors to a pointer stored as widget data. Each change of
 * hierarchy renews its subscriptions to that switch and to the navigator. Their signals only queue
 * a redraw, since drawing works out afresh whether to blur and no such state is kept.
 */
#include "app/widgets/glass_pane.h"

#include <cairomm/surface.h>
#include <gtkmm/settings.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/theme/theme_applier.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/image_blur.h"
#include "app/widgets/navigator.h"
#include "app/widgets/widget_life.h"

namespace corvanta::widgets {

namespace {

// Holds a GlassSurfaces pointer as untyped data; store and read it as exactly that type, since a
// base class pointer may have another address.
constexpr char kSurfacesKey[] = "corvanta-glass-surfaces";

}  // namespace

theme::Argb glassFill(theme::Argb glassFillToken, theme::Argb surface2, std::optional<theme::Argb> tint, bool live) {
  theme::Argb base = tint ? theme::over(glassFillToken, theme::withAlpha(*tint, 0.26)) : glassFillToken;
  return live ? base : theme::over(base, surface2);
}

// ---- GlassSurfaces ----

GlassSurfaces::GlassSurfaces(std::optional<bool> blurAllowed)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), blurAllowed_(blurAllowed) {
  set_data(kSurfacesKey, this);
}

// Destroyed with its GTK object the C++ object may outlive the GObject data it would clear.
GlassSurfaces::~GlassSurfaces() {
  if (gobj()) set_data(kSurfacesKey, nullptr);
}

void GlassSurfaces::setBlurAllowed(std::optional<bool> allowed) {
  // Unset and true count as different here, so going from one to the other still emits, though
  // of() answers true for both.
  if (allowed == blurAllowed_) return;
  blurAllowed_ = allowed;
  changed_.emit();
  queue_draw();
}

// The search starts at the parent, so a widget's own flag is not asked. The nearest one decides
// even when unset: an unset GlassSurfaces inside one set to false gives true.
bool GlassSurfaces::of(const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = widget.get_parent(); w; w = w->get_parent()) {
    if (auto* surfaces = static_cast<GlassSurfaces*>(const_cast<Gtk::Widget*>(w)->get_data(kSurfacesKey))) {
      return surfaces->blurAllowed_.value_or(true);
    }
  }
  return true;
}

// ---- GlassPane ----

GlassPane::GlassPane(GlassPaneOptions options) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), options_(options) {
  set_app_paintable(true);
  if (options_.height) set_size_request(-1, *options_.height);
  signal_hierarchy_changed().connect(sigc::mem_fun(*this, &GlassPane::onHierarchyChanged));
}

GlassPane::~GlassPane() {
  // The connected lambdas hold a bare this, which sigc++ does not track, so they must be cut
  // before the pane goes.
  surfacesChanged_.disconnect();
  navigatorChanged_.disconnect();
}

void GlassPane::setChild(Gtk::Widget& child) {
  if (child_) discardChild(*this, *child_);
  child_ = &child;
  // Padding 12 gives margins of 13, and these replace any margins the child had.
  int inset = options_.padding + 1;  // the 1-pixel edge shows around the fill
  child.set_margin_start(inset);
  child.set_margin_end(inset);
  child.set_margin_top(inset);
  child.set_margin_bottom(inset);
  pack_start(child, true, true);
}

void GlassPane::onHierarchyChanged(Gtk::Widget*) {
  surfacesChanged_.disconnect();
  navigatorChanged_.disconnect();
  // Stops at the nearest GlassSurfaces, the same one that of() asks.
  for (Gtk::Widget* w = get_parent(); w; w = w->get_parent()) {
    if (auto* surfaces = static_cast<GlassSurfaces*>(w->get_data(kSurfacesKey))) {
      surfacesChanged_ = surfaces->signalChanged().connect([this] { queue_draw(); });
      break;
    }
  }
  if (Navigator* navigator = Navigator::of(*this)) {
    navigatorChanged_ = navigator->signalChanged().connect([this] { queue_draw(); });
  }
}

bool GlassPane::isLive() const {
  const theme::CorvantaTheme* theme = theme::themeFor(*this);
  if (theme && theme->highContrast) return false;
  if (!GlassSurfaces::of(*this)) return false;
  auto* self = const_cast<GlassPane*>(this);
  if (Navigator* navigator = Navigator::of(*self)) {
    // A pane outside any page of the navigator counts as uncovered.
    if (Gtk::Widget* page = navigator->pageOf(*self); page && !navigator->isCurrent(*page)) return false;
  }
  return true;
}

theme::Argb GlassPane::fillColor() const {
  const theme::CorvantaTokens& tokens = theme::tokensFor(*this);
  return glassFill(tokens.glassFill, tokens.surface2, options_.tint, isLive());
}

void GlassPane::paintBlurredBackdrop(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
  // What lies below was drawn into the target before us: copy it at a quarter of the size, blur it
  // there (three box passes approximate the Gaussian) and draw it back scaled up.
  constexpr double kScale = 0.25;
  // Rounded up so the copy covers the whole pane: a height of 50 gives 13 rows, drawn back as 52,
  // and the caller's clip cuts the excess. At least 1 keeps the surface from being empty.
  int w = std::max(1, static_cast<int>(std::ceil(width * kScale)));
  int h = std::max(1, static_cast<int>(std::ceil(height * kScale)));
  double dx = 0, dy = 0;
  cr->user_to_device(dx, dy);
  // The target's device offset and scale apply alike when it is read as a source.
  cairo_surface_t* target = cairo_get_group_target(cr->cobj());
  auto small = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  {
    auto copy = Cairo::Context::create(small);
    copy->scale(kScale, kScale);
    // Moves the pane's top left corner to the copy's origin; the offsets are full-size units
    // because the scale is already set.
    cairo_set_source_surface(copy->cobj(), target, -dx, -dy);
    copy->paint();
  }
  small->flush();
  // Sigma shrinks with the picture: 20 at a quarter of the size is 5. Cairo needs the flush before
  // its pixels are touched directly and mark_dirty after.
  gaussianBlur32(small->get_data(), w, h, small->get_stride(), kBlurSigma * kScale);
  small->mark_dirty();
  cr->save();
  cr->scale(1 / kScale, 1 / kScale);
  cr->set_source(small, 0, 0);
  cr->paint();
  cr->restore();
}

bool GlassPane::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  const theme::CorvantaTokens& tokens = theme::tokensFor(*this);
  // Read once, so that the backdrop and the fill agree within a frame.
  const bool live = isLive();
  cr->save();
  roundedRectangle(cr, 0, 0, width, height, options_.radius);
  // Clipping consumes the path, so the outline is built again for the edge.
  cr->clip();
  if (live) paintBlurredBackdrop(cr, width, height);
  // The edge box: the glass border gradient, showing as a 1-pixel ring around the fill.
  roundedRectangle(cr, 0, 0, width, height, options_.radius);
  fillDiagonalGradient(cr, 0, 0, width, height, tokens.glassBorder().from, tokens.glassBorder().to);
  // One pixel in on each side with the radius one less, 16 to 15, keeps the ring even round the
  // corners.
  roundedRectangle(cr, 1, 1, width - 2, height - 2, std::max(0.0, options_.radius - 1));
  setSourceArgb(cr, glassFill(tokens.glassFill, tokens.surface2, options_.tint, live));
  cr->fill();
  // Drawn inside the clip, so children are cut at the rounded corners too.
  Gtk::Box::on_draw(cr);
  cr->restore();
  return true;
}

}  // namespace corvanta::widgets
