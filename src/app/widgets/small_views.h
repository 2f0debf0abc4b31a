#pragma once

// Small views many screens share: a scrolling rail of chips, a scroller that fits its content, a row
// that Tab walks in its order, a focus ring, a pulsing loading
// block, a column that reports its own width as the window's, a text field that follows the
// direction of its text, the drawn illustrations and the brand mark.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>

#include <memory>
#include <optional>
#include <string>

namespace corvanta::widgets {

// Chips in a row 8 apart that scrolls horizontally.
class ChipRail : public Gtk::ScrolledWindow {
 public:
  ChipRail();
  void addChip(Gtk::Widget& chip);

 private:
  Gtk::Box row_;
};

// A vertical scroller as tall as its content at the width it is given, up to the height it gets
// (and up to its max content height, when one is set).
// The toolkit's own asks the content for its height without a width, which for wrapping content
// (labels, flow boxes) is its height at its narrowest: a sheet around it would end in a blank band.
class FittingScroller : public Gtk::ScrolledWindow {
 public:
  FittingScroller();

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
};

// A horizontal box whose children Tab and Shift+Tab visit in the order they are packed, which is
// the reading order in either direction. The toolkit sorts them by the height of their middles
// first, so a side column that starts a few pixels lower than the content beside it came after it.
class TabOrderRow : public Gtk::Box {
 public:
  explicit TabOrderRow(int spacing = 0);

 protected:
  bool on_focus(Gtk::DirectionType direction) override;
};

// Draws an accent border of width 2 in front of its child while anything inside has focus. The
// ring itself never takes focus.
class FocusRing : public Gtk::Overlay {
 public:
  explicit FocusRing(double radius = 12);
  ~FocusRing() override;
  void setChild(Gtk::Widget& child);
  bool ringShown() const { return focused_; }

 private:
  void update();
  // Painted over the child by the ring itself: an overlay child would cost every ring a drawing
  // area and a window of its own, which lists of hundreds of tiles feel.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

  double radius_;
  bool focused_ = false;
  Gtk::Widget* child_ = nullptr;
  sigc::connection focusWatch_;
};

// A box of surface3 whose opacity pulses 0.45 → 1 → 0.45 (900 ms each way); static at full opacity
// when animations are off. Every placeholder on screen follows one shared pulse of 20 steps a
// second, so a page of skeletons repaints together in one frame per step, and none steps while its
// window is minimised or it is not mapped.
class PulsePlaceholder : public Gtk::DrawingArea {
 public:
  PulsePlaceholder(std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt,
                   double radius = 8);
  ~PulsePlaceholder() override;
  double opacityNow() const { return opacity_; }
  // Repaints asked for so far, one per step of the pulse while it shows.
  int stepsAsked() const { return stepsAsked_; }
  // Whether it follows the shared pulse now.
  bool pulsing() const { return pulsing_; }

  // The shared pulse's step: the opacity at `elapsedMs` of the pulse; repaints only when it changed.
  void step(double elapsedMs);
  // Whether its pixels can reach the screen: mapped, in a window that is not minimised.
  bool onScreen() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void follow();
  double radius_;
  double opacity_ = 1.0;
  bool pulsing_ = false;
  bool minimised_ = false;
  int stepsAsked_ = 0;
  sigc::connection windowState_;
};

// Lets width breakpoints inside a narrow column respond to the column: `effectiveWindowWidth` is
// the width offered to the scope when it is less than the window's, else the window's.
class WidthScope : public Gtk::Box {
 public:
  WidthScope();
  void setChild(Gtk::Widget& child);
  // The width the content should treat as the window's.
  int effectiveWindowWidth() const;
  // The effective window width for `widget`: that of its nearest WidthScope, else its toplevel's.
  static int windowWidthFor(const Gtk::Widget& widget);
};

// A single-line entry whose text takes its own direction: the ambient one while empty, else the
// direction of the text's first strong character. The field itself (its icons, its hint) keeps the
// interface's direction, and its hint stays while it is empty, focused or not.
class AutoDirectionTextField : public Gtk::Entry {
 public:
  AutoDirectionTextField();
  // The direction the text is laid out in (NONE while following the ambient one).
  Gtk::TextDirection ownDirection() const { return own_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void onChanged();
  Gtk::TextDirection own_ = Gtk::TEXT_DIR_NONE;
};

enum class CorvantaScene { emptyShelf, firstScan, offline };

// The drawn pictures of empty, first-scan and offline states; hidden from assistive technology.
// Windowless, so that inside a button a press on it reaches the button.
class CorvantaIllustration : public Gtk::Widget {
 public:
  CorvantaIllustration(CorvantaScene scene, int edge);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  CorvantaScene scene_;
};

// Where the application's images are ("<assets>/images/..."), set once at start-up by the root.
void setAssetsDirectory(std::string directory);
const std::string& assetsDirectory();

// The app mark image and the app's name on one line; titleLarge above 40 pixels.
class BrandMark : public Gtk::Box {
 public:
  // The mark from the application's assets.
  explicit BrandMark(int edge);
  BrandMark(int edge, const std::string& assetsDir);
  bool usesTitleStyle() const { return edge_ > 40; }

 private:
  int edge_;
};

// The style a flat icon button would have inside `host`, for rows that paint such a button's icon
// instead of making the button. Make it again when the host's style changes.
Glib::RefPtr<Gtk::StyleContext> flatIconButtonStyle(Gtk::Widget& host);

}  // namespace corvanta::widgets
