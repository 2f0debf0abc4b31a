#pragma once

#include <gdk/gdk.h>
#include <glibmm/refptr.h>
#include <pango/pango.h>
#include <sigc++/signal.h>

#include <memory>
#include <string>

#include "app/domain/theme/corvanta_theme.h"

namespace Gdk {
class Screen;
}
namespace Gtk {
class CssProvider;
class Label;
class Widget;
}  // namespace Gtk

namespace corvanta::theme {

// Installs a theme on a screen: one CSS provider at application priority, regenerated from the
// theme record, so every shown widget restyles when the theme changes. A change animates the
// palette over 200 ms on the widget given to `apply`, unless animations are off.
class ThemeApplier {
 public:
  explicit ThemeApplier(Glib::RefPtr<Gdk::Screen> screen = {});
  ~ThemeApplier();
  ThemeApplier(const ThemeApplier&) = delete;
  ThemeApplier& operator=(const ThemeApplier&) = delete;

  // Applies `theme` (a cached theme: only its address is kept). `animateOn` drives the palette
  // transition with its frame clock; without it, or while it is not mapped, the change is immediate.
  void apply(const CorvantaTheme& theme, Gtk::Widget* animateOn = nullptr);

  const CorvantaTheme* current() const { return current_; }
  // The style sheet loaded now (an interpolated one while animating).
  const std::string& loadedCss() const { return loadedCss_; }
  sigc::signal<void()>& signalChanged() { return changed_; }

  // The applier of a screen, if one is installed.
  static ThemeApplier* forScreen(const Glib::RefPtr<Gdk::Screen>& screen);
  // The same without wrapping the screen: for paints, many times a second.
  static ThemeApplier* forScreen(GdkScreen* screen);

 private:
  void load(const std::string& css);
  bool onTick(double t);

  struct Animation;
  Glib::RefPtr<Gdk::Screen> screen_;
  Glib::RefPtr<Gtk::CssProvider> provider_;
  const CorvantaTheme* current_ = nullptr;
  CorvantaTokens shown_ = CorvantaTokens::dark();
  std::string loadedCss_;
  std::unique_ptr<Animation> animation_;
  sigc::signal<void()> changed_;
};

// The token set of the theme in force on the widget's screen; without one, the built-in set that
// matches the platform's dark preference.
const CorvantaTokens& tokensFor(const Gtk::Widget& widget);
// The theme in force on the widget's screen, or null.
const CorvantaTheme* themeFor(const Gtk::Widget& widget);

// The user's text scale (1.0 at 96 dpi), from gtk-xft-dpi; for chipStripHeight and the like.
double textScaleFactor();
// Fired when the text scale changes (gtk-xft-dpi); sizes that follow the text are computed again.
sigc::signal<void()>& textScaleChanged();
// A text size in logical pixels under the user's text scale: n × textScaleFactor().
double scale(double n);

// Counts the changes of the theme's style sheets (one put on a screen, loaded or taken off): a
// font resolved from the style before a change may not be the style's after it.
unsigned long themeStyleGeneration();

// Whether animations should run (the platform's reduced-motion request is gtk-enable-animations).
bool animationsEnabled();

// Gives a label a style of the type scale: the .text-<role> class for size and weight, and Pango
// attributes for what GTK 3 CSS lacks (line height, the "wght" variation).
void applyTextStyle(Gtk::Label& label, TextRole role);
// The Pango attributes applyTextStyle gives a label (line height and weight of `role`), for text
// painted with a layout of its own; the caller unrefs them.
PangoAttrList* textAttributes(TextRole role);

}  // namespace corvanta::theme
