#pragma once

// Text that a widget paints itself with Pango, in a role of the type scale: the font, line height
// and "wght" variation that a label styled with theme::applyTextStyle shows, on one line (or a few
// wrapped ones) cut with an ellipsis. Rows of long lists paint their texts this way: a label per text costs a style node, a
// size request and a draw pass of its own, which thousands of recycled rows feel.

#include <cairomm/context.h>
#include <pangomm/layout.h>

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/domain/theme/corvanta_theme.h"

namespace Gtk {
class Widget;
}

namespace corvanta::widgets {

class DrawnText {
 public:
  explicit DrawnText(theme::TextRole role) : role_(role) {}

  // Says whether the text changed.
  bool setText(const std::string& text);
  const std::string& text() const { return text_; }
  // A weight over the role's (none: the role's own); says whether it changed.
  bool setWeight(std::optional<int> weight);
  // Wraps the text over at most `lines` lines of the painted width, the last one cut with an
  // ellipsis (1, the default: one line).
  void setLines(int lines);

  // Sizes in `widget`'s font and scale (the layout is made on first use).
  int naturalWidth(Gtk::Widget& widget);
  int lineHeight(Gtk::Widget& widget);
  // The height of the text painted `width` wide: its line height, or with more lines allowed, the
  // lines it wraps to. Painting at the same width shapes nothing again.
  int heightAt(Gtk::Widget& widget, int width);
  // Shapes a one-line text cut to `width` ahead of painting it that wide: painting then shapes
  // nothing, where measuring first and cutting after shapes a long text twice. For texts whose
  // widget needs no natural size (rows of a fixed height).
  void shapeAt(Gtk::Widget& widget, int width);
  // Paints the text in the context's source at `y`, cut to `width`, against the start edge of
  // [x, x + width) (the right one in right-to-left layouts).
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, double x, double y, int width);
  // Forgets the layout: the widget's style, scale or direction changed.
  void reset();
  // Whether the text is shaped (it was measured or painted since the last reset).
  bool shaped() const { return layout_ || line_; }

  // A one-line text shaped without a layout: its glyph runs in visual order.
  struct Line;
  // The role's font and what texts in it are given, resolved once per widget font.
  struct Font;

 private:
  Pango::Layout& layout(Gtk::Widget& widget);
  const Font& font(Gtk::Widget& widget);
  // The one-line text shaped on its own, when it needs nothing a layout adds (no line breaks,
  // tabs or wraps): null otherwise.
  const Line* line(Gtk::Widget& widget);
  void cutLayout(int width);
  // Whether the text needs the layout to be cut and is, by its length in the font's average
  // letters, far wider than `width`.
  bool plainlyTooLong(Gtk::Widget& widget, int width);
  // The one-line text cut to `width` with an ellipsis, as a layout cuts it, when the text is of
  // the kind that can be cut without one: null otherwise.
  const Line* cutLine(Gtk::Widget& widget, int width);
  void paintLine(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, Line& line, double x, double y, int width);

  theme::TextRole role_;
  std::string text_;
  std::optional<int> weight_;
  int lines_ = 1;
  void measure(Gtk::Widget& widget);
  void wrapAt(Gtk::Widget& widget, int width);
  void alignWrapped();
  // The widget's direction when the layout was made.
  bool rtl_ = false;

  const Font* font_ = nullptr;
  Glib::RefPtr<Pango::Layout> layout_;
  // The width the layout is cut to (-1: none).
  int layoutCut_ = -1;
  std::shared_ptr<Line> line_;
  std::shared_ptr<Line> cutLine_;
  int cutLineWidth_ = -1;
  // Whether the text was tried on its own and needs a layout.
  bool needsLayout_ = false;
  // The text's own size, measured once per text: painting cuts the layout to a width, and
  // switching between the two would shape the text again each time.
  std::optional<std::pair<int, int>> natural_;
  // The width the text is cut to for painting (-1: its own width).
  int cutTo_ = -1;
};

// The letters up to U+017F, by code, that `font` shapes the same alone as next to any others in
// Latin text of `language`: no lookup that text applies looks at the letter, and the font has no
// tables outside GSUB and GPOS that HarfBuzz applies. A text splits at them into pieces that shape
// the same apart.
constexpr std::size_t kLatinLetters = 0x180;
std::bitset<kLatinLetters> lettersShapedAlone(PangoFont* font, PangoLanguage* language);

// The texts of the last few items a recycled row showed, each kept with its shaped layouts: a row
// bound again to one of them shapes nothing.
template <typename Texts, std::size_t N = 4>
class KeptTexts {
 public:
  // Shows the kept texts that `matches`, else refills the ones used longest ago (never the shown
  // ones) through `fill`. Whether the shown texts changed.
  template <typename Matches, typename Fill>
  bool show(Matches&& matches, Fill&& fill) {
    Slot* next = nullptr;
    for (auto& slot : slots_)
      if (matches(slot.texts)) next = &slot;
    if (next == shown_) return false;
    if (!next) {
      for (auto& slot : slots_)
        if (&slot != shown_ && (!next || slot.used < next->used)) next = &slot;
      fill(next->texts);
    }
    next->used = ++uses_;
    shown_ = next;
    return true;
  }
  Texts& shown() { return shown_->texts; }
  const Texts& shown() const { return shown_->texts; }
  template <typename Visit>
  void forEach(Visit&& visit) {
    for (auto& slot : slots_) visit(slot.texts);
  }

 private:
  struct Slot {
    Texts texts;
    std::uint64_t used = 0;
  };
  std::array<Slot, N> slots_;
  Slot* shown_ = &slots_[0];
  std::uint64_t uses_ = 0;
};

}  // namespace corvanta::widgets
