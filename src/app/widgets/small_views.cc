#include "app/widgets/small_views.h"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "app/theme/theme_applier.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/async/clock.h"
#include "core/localization/text_direction.h"
#include "l10n/app_localizations.h"

namespace corvanta::widgets {

namespace {

constexpr char kWidthScopeKey[] = "corvanta-width-scope";

void hideFromAccessibility(Gtk::Widget& widget) {
  if (AtkObject* acc = gtk_widget_get_accessible(widget.gobj())) atk_object_set_role(acc, ATK_ROLE_REDUNDANT_OBJECT);
}

}  // namespace

// ---- ChipRail ----

ChipRail::ChipRail() : row_(Gtk::ORIENTATION_HORIZONTAL, 8) {
  // Scrolled sideways by wheel, touchpad or focus, with no bar: the toolkit's overlay indicator
  // reacts to a position moved while the rail is laid out off the screen (a right-to-left rail
  // scrolled to its end, in a layout being rebuilt) with no window to show itself in.
  set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
  set_overlay_scrolling(false);
  set_propagate_natural_height(true);
  add(row_);
  row_.show();
}

void ChipRail::addChip(Gtk::Widget& chip) {
  row_.pack_start(chip, false, false);
  chip.show();
}

// ---- FittingScroller ----

FittingScroller::FittingScroller() {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_propagate_natural_height(true);
}

Gtk::SizeRequestMode FittingScroller::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void FittingScroller::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  Gtk::ScrolledWindow::get_preferred_height_for_width_vfunc(width, minimum, natural);
  const Gtk::Widget* content = get_child();
  if (!content || !content->get_visible()) return;
  int contentMinimum = 0, contentNatural = 0;
  content->get_preferred_height_for_width(width, contentMinimum, contentNatural);
  // Up to the scroller's own cap, when it has one: beyond it the content scrolls.
  const int cap = get_max_content_height();
  if (cap >= 0) contentNatural = std::min(contentNatural, cap);
  natural = std::max(minimum, contentNatural);
}

// ---- TabOrderRow ----

TabOrderRow::TabOrderRow(int spacing) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, spacing) {}

bool TabOrderRow::on_focus(Gtk::DirectionType direction) {
  if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD) return Gtk::Box::on_focus(direction);
  std::vector<Gtk::Widget*> children = get_children();
  if (direction == Gtk::DIR_TAB_BACKWARD) std::reverse(children.begin(), children.end());
  auto next = children.begin();
  if (Gtk::Widget* inside = get_focus_child()) {
    next = std::find(children.begin(), children.end(), inside);
    if (next == children.end()) return Gtk::Box::on_focus(direction);
    if ((*next)->child_focus(direction)) return true;
    ++next;
  }
  for (; next != children.end(); ++next) {
    if ((*next)->child_focus(direction)) return true;
  }
  return false;
}

// ---- FocusRing ----

FocusRing::FocusRing(double radius) : radius_(radius) {
  // Focus moves anywhere in the window; only a change of "inside or not" redraws.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    focusWatch_.disconnect();
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      focusWatch_ = window->signal_set_focus().connect([this](Gtk::Widget*) { update(); });
    }
  });
}

// The window outlives a ring taken off it; its focus signal must not call a ring that is gone.
FocusRing::~FocusRing() { focusWatch_.disconnect(); }

void FocusRing::setChild(Gtk::Widget& child) {
  if (child_) discardChild(*this);
  child_ = &child;
  add(child);
}

void FocusRing::update() {
  bool inside = false;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    for (Gtk::Widget* w = window->get_focus(); w; w = w->get_parent()) {
      if (w == this) {
        inside = true;
        break;
      }
    }
  }
  if (inside == focused_) return;
  focused_ = inside;
  queue_draw();
}

bool FocusRing::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const bool handled = Gtk::Overlay::on_draw(cr);
  if (!focused_) return handled;
  const double w = get_allocated_width(), h = get_allocated_height();
  cr->save();
  setSourceArgb(cr, theme::tokensFor(*this).accent);
  cr->set_line_width(2);
  roundedRectangle(cr, 1, 1, w - 2, h - 2, radius_);
  cr->stroke();
  cr->restore();
  return handled;
}

// ---- PulsePlaceholder ----

namespace {

// 900 ms each way in 20 steps a second: smooth enough for a loading block, where the display's rate
// would repaint every placeholder of a page sixty times a second.
constexpr std::chrono::milliseconds kPulseStep{50};
constexpr double kPulseHalfMs = 900;

double pulseOpacity(double elapsedMs) {
  const double phase = std::fmod(elapsedMs / kPulseHalfMs, 2.0);
  const double t = phase < 1 ? phase : 2 - phase;
  const double eased = t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;  // ease in-out
  return 0.45 + (1 - 0.45) * eased;
}

// One timer for every pulsing placeholder. It runs while one of them is on screen.
class SkeletonPulse {
 public:
  static SkeletonPulse& instance() {
    static SkeletonPulse* pulse = new SkeletonPulse();  // outlives every widget
    return *pulse;
  }

  void join(PulsePlaceholder* placeholder) {
    if (std::find(members_.begin(), members_.end(), placeholder) == members_.end()) members_.push_back(placeholder);
    sync();
  }

  void leave(PulsePlaceholder* placeholder) {
    std::erase(members_, placeholder);
    sync();
  }

  // Starts or stops the timer as placeholders come on screen or leave it.
  void sync() {
    const bool run = std::any_of(members_.begin(), members_.end(), [](PulsePlaceholder* p) { return p->onScreen(); });
    if (!run) {
      timer_.reset();
      return;
    }
    if (!timer_ || clock_ != &async::currentClock()) {
      clock_ = &async::currentClock();
      if (startMs_ < 0) startMs_ = nowMs();
      timer_ = clock_->startRepeatingTimer(kPulseStep, [this] { step(); });
    }
  }

  double elapsedMs() const { return startMs_ < 0 ? 0 : nowMs() - startMs_; }

 private:
  static double nowMs() {
    return std::chrono::duration<double, std::milli>(async::currentClock().monotonicNow().time_since_epoch()).count();
  }

  void step() {
    const double elapsed = elapsedMs();
    bool any = false;
    const std::vector<PulsePlaceholder*> due = members_;
    for (PulsePlaceholder* p : due) {
      if (std::find(members_.begin(), members_.end(), p) == members_.end() || !p->onScreen()) continue;
      any = true;
      p->step(elapsed);
    }
    if (!any) timer_.reset();
  }

  std::vector<PulsePlaceholder*> members_;
  std::unique_ptr<async::Timer> timer_;
  async::Clock* clock_ = nullptr;
  double startMs_ = -1;
};

}  // namespace

PulsePlaceholder::PulsePlaceholder(std::optional<int> width, std::optional<int> height, double radius)
    : radius_(radius) {
  set_size_request(width.value_or(-1), height.value_or(-1));
}

PulsePlaceholder::~PulsePlaceholder() {
  windowState_.disconnect();
  if (pulsing_) SkeletonPulse::instance().leave(this);
}

bool PulsePlaceholder::onScreen() const { return get_mapped() && !minimised_; }

void PulsePlaceholder::on_map() {
  Gtk::DrawingArea::on_map();
  follow();
}

void PulsePlaceholder::on_unmap() {
  Gtk::DrawingArea::on_unmap();
  follow();
}

void PulsePlaceholder::follow() {
  windowState_.disconnect();
  minimised_ = false;
  const bool run = get_mapped() && theme::animationsEnabled();
  if (run) {
    // Minimised and brought back, the window's placeholders stop and start the pulse.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      if (auto gdk = window->get_window()) minimised_ = (gdk->get_state() & Gdk::WINDOW_STATE_ICONIFIED) != 0;
      windowState_ = window->signal_window_state_event().connect(
          [this](GdkEventWindowState* event) {
            minimised_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
            SkeletonPulse::instance().sync();
            return false;
          },
          false);
    }
  }
  if (run == pulsing_) return;
  pulsing_ = run;
  if (run) {
    SkeletonPulse::instance().join(this);
    step(SkeletonPulse::instance().elapsedMs());
  } else {
    SkeletonPulse::instance().leave(this);
    if (opacity_ != 1.0) {
      opacity_ = 1.0;
      queue_draw();
    }
  }
}

void PulsePlaceholder::step(double elapsedMs) {
  if (!theme::animationsEnabled()) {
    follow();
    return;
  }
  // What the paint can show: the alpha of surface3 in 256 levels.
  const double next = pulseOpacity(elapsedMs);
  if (std::lround(next * 255) == std::lround(opacity_ * 255)) return;
  opacity_ = next;
  ++stepsAsked_;
  queue_draw();
}

bool PulsePlaceholder::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  setSourceArgb(cr, theme::withAlpha(theme::tokensFor(*this).surface3,
                                     theme::alphaOf(theme::tokensFor(*this).surface3) / 255.0 * opacity_));
  roundedRectangle(cr, 0, 0, get_allocated_width(), get_allocated_height(), radius_);
  cr->fill();
  return true;
}

// ---- WidthScope ----

WidthScope::WidthScope() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) { set_data(kWidthScopeKey, this); }

void WidthScope::setChild(Gtk::Widget& child) { pack_start(child, true, true); }

int WidthScope::effectiveWindowWidth() const {
  int offered = get_allocated_width();
  int window = 0;
  if (auto* top = dynamic_cast<const Gtk::Window*>(get_toplevel())) window = top->get_allocated_width();
  return offered > 0 && offered < window ? offered : window;
}

int WidthScope::windowWidthFor(const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = widget.get_parent(); w; w = w->get_parent()) {
    if (auto* scope = static_cast<const WidthScope*>(const_cast<Gtk::Widget*>(w)->get_data(kWidthScopeKey))) return scope->effectiveWindowWidth();
  }
  if (auto* top = dynamic_cast<const Gtk::Window*>(widget.get_toplevel())) return top->get_allocated_width();
  return widget.get_allocated_width();
}

// ---- AutoDirectionTextField ----

AutoDirectionTextField::AutoDirectionTextField() {
  signal_changed().connect(sigc::mem_fun(*this, &AutoDirectionTextField::onChanged));
}

void AutoDirectionTextField::onChanged() {
  const Glib::ustring text = get_text();
  Gtk::TextDirection next = Gtk::TEXT_DIR_NONE;
  if (!text.empty()) {
    next = localization::detectTextDirection(text.raw()) == localization::TextDirection::rtl ? Gtk::TEXT_DIR_RTL
                                                                                               : Gtk::TEXT_DIR_LTR;
  }
  // The entry lays its text out in the direction of the text's first strong character by itself;
  // turning the whole field would move its icons to the other side as well.
  own_ = next;
}

bool AutoDirectionTextField::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const bool handled = Gtk::Entry::on_draw(cr);
  // The toolkit drops the hint as soon as the field has the focus; it stays until something is typed.
  const Glib::ustring hint = get_placeholder_text();
  if (!has_focus() || get_text_length() > 0 || hint.empty()) return handled;
  GdkRectangle area{};
  gtk_entry_get_text_area(gobj(), &area);
  auto layout = create_pango_layout(hint);
  int width = 0, height = 0;
  layout->get_pixel_size(width, height);
  // At the field's start side (the layout would swap a given alignment for a right-to-left hint).
  double x = get_direction() == Gtk::TEXT_DIR_RTL ? area.x + area.width - width : area.x;
  if (width > area.width) {
    layout->set_width(area.width * Pango::SCALE);
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
    x = area.x;
  }
  auto style = get_style_context();
  Gdk::RGBA color = style->get_color(style->get_state());
  // As the toolkit draws the hint of an unfocused field.
  color.set_alpha(color.get_alpha() * 0.5);
  cr->save();
  cr->rectangle(area.x, area.y, area.width, area.height);
  cr->clip();
  Gdk::Cairo::set_source_rgba(cr, color);
  cr->move_to(x, area.y + (area.height - height) / 2.0);
  layout->show_in_cairo_context(cr);
  cr->restore();
  return handled;
}

// ---- CorvantaIllustration ----

CorvantaIllustration::CorvantaIllustration(CorvantaScene scene, int edge)
    : Glib::ObjectBase("CorvantaIllustration"), scene_(scene) {
  set_has_window(false);
  set_size_request(edge, edge);
  hideFromAccessibility(*this);
}

bool CorvantaIllustration::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const double side = std::min(w, h);
  const double u = side / 120.0;
  const double cx = w / 2, cy = h / 2;
  constexpr double pi = std::numbers::pi;
  const theme::CorvantaTokens& t = theme::tokensFor(*this);
  const theme::Argb faint = theme::withAlpha(t.telegram, 0.22);

  setSourceArgb(cr, t.surface2);
  cr->arc(cx, cy, 56 * u, 0, 2 * pi);
  cr->fill();

  switch (scene_) {
    case CorvantaScene::emptyShelf:
      for (int i = 0; i < 3; ++i) {
        roundedRectangle(cr, cx - 44 * u + 31 * u * i, cy - 16 * u, 26 * u, 32 * u, 6 * u);
        if (i < 2) {
          setSourceArgb(cr, faint);
          cr->fill();
        } else {
          setSourceArgb(cr, t.accent);
          cr->set_line_width(2.5 * u);
          cr->stroke();
        }
      }
      break;
    case CorvantaScene::firstScan:
      setSourceArgb(cr, faint);
      cr->arc(cx, cy, 30 * u, 0, 2 * pi);
      cr->fill();
      setSourceArgb(cr, t.accent);
      cr->arc(cx, cy, 7 * u, 0, 2 * pi);
      cr->fill();
      cr->set_line_width(4 * u);
      cr->set_line_cap(Cairo::LINE_CAP_ROUND);
      cr->arc(cx, cy, 40 * u, -pi / 2, -pi / 2 + 1.1 * pi);
      cr->stroke();
      break;
    case CorvantaScene::offline:
      setSourceArgb(cr, faint);
      cr->arc(cx - 14 * u, cy - 6 * u, 16 * u, 0, 2 * pi);
      cr->fill();
      cr->arc(cx + 10 * u, cy - 10 * u, 20 * u, 0, 2 * pi);
      cr->fill();
      roundedRectangle(cr, cx - 30 * u, cy - 4 * u, 60 * u, 18 * u, 9 * u);
      cr->fill();
      setSourceArgb(cr, t.accent);
      cr->set_line_width(4 * u);
      cr->set_line_cap(Cairo::LINE_CAP_ROUND);
      cr->move_to(cx - 22 * u, cy + 26 * u);
      cr->line_to(cx - 6 * u, cy + 26 * u);
      cr->move_to(cx + 6 * u, cy + 26 * u);
      cr->line_to(cx + 22 * u, cy + 26 * u);
      cr->stroke();
      break;
  }
  return true;
}

// ---- BrandMark ----

namespace {
std::string& assetsDirectoryValue() {
  static std::string directory;
  return directory;
}
}  // namespace

void setAssetsDirectory(std::string directory) { assetsDirectoryValue() = std::move(directory); }

const std::string& assetsDirectory() { return assetsDirectoryValue(); }

BrandMark::BrandMark(int edge) : BrandMark(edge, assetsDirectory()) {}

namespace {

// The mark at each size, decoded once: the sign-in screen and the shell show it more than once, and
// decoding and scaling it again each time lies on the way to their first frames.
Glib::RefPtr<Gdk::Pixbuf> brandMarkPicture(const std::string& assetsDir, int edge) {
  static std::map<std::pair<std::string, int>, Glib::RefPtr<Gdk::Pixbuf>> decoded;
  auto& picture = decoded[{assetsDir, edge}];
  if (!picture) picture = Gdk::Pixbuf::create_from_file(assetsDir + "/images/app_mark.png", edge, edge, true);
  return picture;
}

}  // namespace

BrandMark::BrandMark(int edge, const std::string& assetsDir)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, static_cast<int>(std::lround(edge / 4.0))), edge_(edge) {
  set_halign(Gtk::ALIGN_START);
  auto* image = Gtk::make_managed<Gtk::Image>();
  try {
    image->set(brandMarkPicture(assetsDir, edge));
  } catch (const Glib::Error&) {
    image->set_size_request(edge, edge);  // keep the layout when the asset is missing
  }
  auto* name = Gtk::make_managed<Gtk::Label>();
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_single_line_mode(true);
  if (usesTitleStyle()) theme::applyTextStyle(*name, theme::TextRole::titleLarge);
  onLocalizationChanged(*name, [name](const l10n::AppLocalizations& texts) { name->set_text(texts.appName()); });
  pack_start(*image, false, false);
  pack_start(*name, false, false);
  show_all();
}

Glib::RefPtr<Gtk::StyleContext> flatIconButtonStyle(Gtk::Widget& host) {
  Gtk::WidgetPath path = host.get_style_context()->get_path();
  path.path_append_type(GTK_TYPE_BUTTON);
  gtk_widget_path_iter_set_object_name(path.gobj(), -1, "button");
  path.iter_add_class(-1, "icon");
  path.iter_add_class(-1, "flat");
  auto style = Gtk::StyleContext::create();
  style->set_path(path);
  style->set_parent(host.get_style_context());
  style->set_screen(host.get_screen());
  return style;
}

}  // namespace corvanta::widgets
