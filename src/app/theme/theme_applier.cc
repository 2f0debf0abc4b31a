/*
 * Turns the current theme into a style sheet on a screen, fades the palette when the theme
 * changes, and gives paint code its tokens, text scale and font attributes. apply records the new
 * theme, then either loads its sheet at once or starts a tick callback whose frames pass through
 * onTick to load. An applier registers itself on its screen object, which is how themeFor and
 * tokensFor reach it from a widget.
 */
#include "app/theme/theme_applier.h"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>

#include "app/theme/theme_css.h"

namespace corvanta::theme {

namespace {

constexpr double kAnimationMs = 200.0;
// Shared by all appliers, so a change on one screen also moves the number for the others.
unsigned long styleGeneration = 0;
const char* const kScreenDataKey = "corvanta-theme-applier";

Glib::RefPtr<Gdk::Screen> orDefault(Glib::RefPtr<Gdk::Screen> screen) {
  return screen ? screen : Gdk::Screen::get_default();
}

// Read by every paint that asks for tokens before a theme is applied: kept on the settings object,
// and read again only when the setting changes.
bool platformPrefersDark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  static const GQuark key = g_quark_from_static_string("corvanta-prefers-dark");
  auto* dark = static_cast<bool*>(g_object_get_qdata(G_OBJECT(settings), key));
  if (!dark) {
    dark = new bool(false);
    // The settings object owns the flag and frees it when it is finalized, so the pointer handed
    // to the notify handler lives as long as the object that emits the signal.
    g_object_set_qdata_full(G_OBJECT(settings), key, dark, [](gpointer kept) { delete static_cast<bool*>(kept); });
    const auto read = +[](GtkSettings* from, GParamSpec*, gpointer into) {
      gboolean value = FALSE;
      g_object_get(from, "gtk-application-prefer-dark-theme", &value, nullptr);
      *static_cast<bool*>(into) = value;
    };
    // The notify signal reports only later changes, so the first value is read by hand.
    read(settings, nullptr, dark);
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(read), dark);
  }
  return *dark;
}

}  // namespace

struct ThemeApplier::Animation {
  Gtk::Widget* widget = nullptr;
  guint tickId = 0;
  // Negative until the first tick, which sets it to that frame's time.
  gint64 start = -1;
  CorvantaTokens from = CorvantaTokens::dark();
  sigc::connection unmapped;
};

ThemeApplier::ThemeApplier(Glib::RefPtr<Gdk::Screen> screen)
    : screen_(orDefault(std::move(screen))), provider_(Gtk::CssProvider::create()) {
  Gtk::StyleContext::add_provider_for_screen(screen_, provider_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_set_data(G_OBJECT(screen_->gobj()), kScreenDataKey, this);
  ++styleGeneration;
}

ThemeApplier::~ThemeApplier() {
  if (animation_ && animation_->tickId) animation_->widget->remove_tick_callback(animation_->tickId);
  // A later applier on the same screen takes over the slot; only the one registered now may clear
  // it.
  if (g_object_get_data(G_OBJECT(screen_->gobj()), kScreenDataKey) == this)
    g_object_set_data(G_OBJECT(screen_->gobj()), kScreenDataKey, nullptr);
  Gtk::StyleContext::remove_provider_for_screen(screen_, provider_);
  ++styleGeneration;
}

ThemeApplier* ThemeApplier::forScreen(const Glib::RefPtr<Gdk::Screen>& screen) {
  return forScreen(screen ? screen->gobj() : nullptr);
}

ThemeApplier* ThemeApplier::forScreen(GdkScreen* screen) {
  if (!screen) screen = gdk_screen_get_default();
  return screen ? static_cast<ThemeApplier*>(g_object_get_data(G_OBJECT(screen), kScreenDataKey)) : nullptr;
}

// Every sheet goes through here, which keeps loadedCss_ and the generation in step with the
// provider.
void ThemeApplier::load(const std::string& css) {
  loadedCss_ = css;
  provider_->load_from_data(css);
  ++styleGeneration;
}

void ThemeApplier::apply(const CorvantaTheme& theme, Gtk::Widget* animateOn) {
  if (current_ == &theme) return;
  const CorvantaTheme* previous = current_;
  current_ = &theme;
  // Unstyled corners of stock widgets follow the brightness too. Written only when it changes: every
  // write makes the toolkit parse its whole theme again (20-40 ms before the first frame).
  if (auto settings = Gtk::Settings::get_for_screen(screen_)) {
    const bool dark = theme.brightness == Brightness::dark;
    if (settings->property_gtk_application_prefer_dark_theme().get_value() != dark)
      settings->property_gtk_application_prefer_dark_theme() = dark;
  }

  // A theme change in mid-fade drops the running callback, but shown_ keeps the last blended
  // palette, so the next fade starts from what is on screen. A zero id means the run has ended and
  // onTick has already disconnected the unmap handler.
  if (animation_ && animation_->tickId) {
    animation_->widget->remove_tick_callback(animation_->tickId);
    animation_->unmapped.disconnect();
  }
  animation_.reset();
  // The first theme has no predecessor and appears at once. Equal palettes have nothing to blend,
  // but the sheet is still loaded, as the themes may differ in fonts.
  const bool animate = previous && animateOn && animateOn->get_mapped() && animationsEnabled() && !(shown_ == theme.tokens);
  if (!animate) {
    shown_ = theme.tokens;
    load(themeCss(theme));
    changed_.emit();
    return;
  }
  animation_ = std::make_unique<Animation>();
  animation_->widget = animateOn;
  animation_->from = shown_;
  animation_->tickId = animateOn->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (animation_->start < 0) animation_->start = now;
    // Frame times are in microseconds: 50000 after the start is 50 ms, so t = 0.25.
    const double t = std::clamp((now - animation_->start) / 1000.0 / kAnimationMs, 0.0, 1.0);
    return onTick(t);
  });
  // A widget that leaves the screen stops ticking: finish at once.
  animation_->unmapped = animateOn->signal_unmap().connect([this] {
    if (animation_) {
      // The id must be used before onTick, which only zeroes it.
      animation_->widget->remove_tick_callback(animation_->tickId);
      animation_->tickId = 0;
      onTick(1.0);
    }
  });
  // Emitted once, as the fade starts: listeners see the new current() while the old sheet is still
  // loaded.
  changed_.emit();
}

bool ThemeApplier::onTick(double t) {
  // Ease in and out, as the toolkit's theme animation does.
  const double eased = t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
  if (t >= 1.0) {
    shown_ = current_->tokens;
    load(themeCss(*current_));
    if (animation_) {
      animation_->unmapped.disconnect();
      // Returning false removes the callback, so the id is cleared to keep apply and the
      // destructor from removing it again.
      animation_->tickId = 0;
    }
    return false;
  }
  // Blends from the fixed starting palette, not from the last frame, so that the easing does not
  // compound.
  shown_ = animation_->from.lerp(&current_->tokens, eased);
  load(themeCss(*current_, shown_));
  return true;
}

const CorvantaTheme* themeFor(const Gtk::Widget& widget) {
  auto* applier = ThemeApplier::forScreen(gtk_widget_get_screen(const_cast<GtkWidget*>(widget.gobj())));
  return applier ? applier->current() : nullptr;
}

// During a fade these are already the target theme's tokens, not the blended ones in the sheet.
const CorvantaTokens& tokensFor(const Gtk::Widget& widget) {
  if (const CorvantaTheme* theme = themeFor(widget)) return theme->tokens;
  return platformPrefersDark() ? CorvantaTokens::dark() : CorvantaTokens::light();
}

double textScaleFactor() {
  auto settings = Gtk::Settings::get_default();
  // The setting holds 1024 times the dpi: 147456 is 144 dpi, a factor of 1.5.
  const int dpi = settings ? settings->property_gtk_xft_dpi().get_value() : -1;
  // -1 means the default resolution.
  return dpi > 0 ? dpi / 1024.0 / 96.0 : 1.0;
}

sigc::signal<void()>& textScaleChanged() {
  static sigc::signal<void()> changed;
  static bool watching = false;
  if (!watching) {
    if (auto settings = Gtk::Settings::get_default()) {
      // Set only once settings exist, so a call made before then leaves the next one to try again.
      watching = true;
      settings->property_gtk_xft_dpi().signal_changed().connect([] { changed.emit(); });
    }
  }
  return changed;
}

double scale(double n) { return n * textScaleFactor(); }

unsigned long themeStyleGeneration() { return styleGeneration; }

bool animationsEnabled() {
  auto settings = Gtk::Settings::get_default();
  return !settings || settings->property_gtk_enable_animations().get_value();
}

PangoAttrList* textAttributes(TextRole role) {
  // Line height and weight variation do not depend on brightness or language: any cached theme has them.
  const TextStyle& style = CorvantaTheme::darkFor("en").style(role);
  PangoAttrList* attrs = pango_attr_list_new();
  // The height is a multiple of the font size (Pango's own factor would multiply the font's
  // natural line height instead), so the line is given in absolute units.
  const double linePx = style.size * style.height * textScaleFactor();
  // Pango counts in 1/1024 of a pixel: size 16, height 1.5 and scale 1.25 give 30 px, passed as
  // 30720. The text scale is fixed at this call, so the list must be built again when it changes.
  pango_attr_list_insert(attrs, pango_attr_line_height_new_absolute(static_cast<int>(std::lround(linePx * PANGO_SCALE))));
  PangoFontDescription* desc = pango_font_description_new();
  const std::string variation = "wght=" + std::to_string(static_cast<int>(style.wghtVariation));
  pango_font_description_set_variations(desc, variation.c_str());
  // The attribute copies the description, which can then be freed. Only variations are set in it,
  // so family and size still come from elsewhere.
  pango_attr_list_insert(attrs, pango_attr_font_desc_new(desc));
  pango_font_description_free(desc);
  return attrs;
}

void applyTextStyle(Gtk::Label& label, TextRole role) {
  // Clears the class of every role first, so a label given a new role does not match two size
  // rules.
  for (int i = 0; i < kTextRoleCount; ++i)
    label.get_style_context()->remove_class(std::string("text-") + textRoleName(static_cast<TextRole>(i)));
  label.get_style_context()->add_class(std::string("text-") + textRoleName(role));
  PangoAttrList* attrs = textAttributes(role);
  gtk_label_set_attributes(label.gobj(), attrs);
  // The label holds its own reference, so the one from textAttributes is dropped here.
  pango_attr_list_unref(attrs);
}

}  // namespace corvanta::theme
