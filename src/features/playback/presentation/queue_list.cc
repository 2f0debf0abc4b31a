#include "features/playback/presentation/queue_list.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gdkmm/general.h>
#include <gtkmm/fixed.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/widgetpath.h>
#include <gtkmm/stack.h>
#include <gtkmm/tooltip.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/small_views.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/drawn_text.h"
#include "app/widgets/localizations.h"
#include "app/widgets/reorderable_list.h"
#include "app/widgets/swipe_to_dismiss.h"
#include "app/widgets/widget_life.h"
#include "core/async/task_scope.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "features/library/application/library_formatters.h"
#include "features/library/presentation/media_actions_sheet.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/presentation/queue_suggestion_row.h"
#include "features/playback/presentation/waveform_seek_bar.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

Gtk::Image* queueIcon(const char* name, int pixels = 20) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(pixels);
  return icon;
}

Gtk::Button* queueIconButton(const char* iconName, const std::string& tooltip) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("icon");
  button->set_relief(Gtk::RELIEF_NONE);
  auto* icon = queueIcon(iconName);
  icon->show();  // shown even when the button is kept out of show_all
  button->add(*icon);
  button->set_tooltip_text(tooltip);
  widgets::setAccessibleName(*button, tooltip);
  return button;
}

// One entry of an action sheet: the sheet closes first, then the action runs.
Gtk::Button* queueSheetEntry(widgets::ModalRoute& route, const std::string& name, const char* iconName,
                             const std::string& text, std::function<void()> action) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  row->set_margin_start(8);
  row->set_margin_top(6);
  row->set_margin_bottom(6);
  row->pack_start(*queueIcon(iconName, 24), false, false);
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  row->pack_start(*label, true, true);
  button->add(*row);
  std::weak_ptr<widgets::ModalRoute> weak = route.shared_from_this();
  button->signal_clicked().connect([weak, action = std::move(action)] {
    if (auto open = weak.lock()) open->close();
    if (action) action();
  });
  return button;
}

std::shared_ptr<widgets::ModalRoute> showQueueSheet(Gtk::Widget& context, const std::string& name,
                                                    const std::function<void(widgets::ModalRoute&, Gtk::Box&)>& fill) {
  widgets::AppSheetOptions options;
  options.showDragHandle = true;
  return widgets::showAppSheet(
      context,
      [name, fill](widgets::ModalRoute& route) -> Gtk::Widget* {
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        column->set_name(name);
        column->set_margin_start(12);
        column->set_margin_end(12);
        column->set_margin_bottom(24);
        fill(route, *column);
        column->show_all();
        return column;
      },
      options);
}

std::string fallbackTitle(const l10n::AppLocalizations& texts, const library::MediaItem& item) {
  return item.displayTitle(item.kind() == library::MediaKind::video ? texts.video() : texts.audio());
}

}  // namespace

std::optional<std::string> queueSourceText(const std::optional<std::string>& label,
                                           const l10n::AppLocalizations& texts) {
  if (!label || label->empty() || *label == "home" || *label == texts.home()) return std::nullopt;
  if (*label == "search") return texts.search();
  if (*label == "downloads") return texts.downloads();
  if (*label == "library") return texts.library();
  return *label;
}

double queueItemExtent(double textScale) { return 72.0 * std::clamp(textScale, 1.0, 1.6); }

double queueItemExtent() { return queueItemExtent(theme::textScaleFactor()); }

namespace {

// Whether `text` holds a letter written left to right and nothing that runs the other way or
// steers the order itself: no right-to-left letter, Arabic figure or bidi control. Such texts, and
// the neutral ones between them, lay out the same in a left-to-right paragraph bare as isolated.
bool leftToRightText(std::string_view text, bool& anyLetter) {
  for (std::size_t at = 0; at < text.size();) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, text.size(), c);
    if (c < 0) return false;  // not UTF-8: left as it was
    switch (u_charDirection(c)) {
      case U_LEFT_TO_RIGHT:
        anyLetter = true;
        break;
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
      case U_ARABIC_NUMBER:
      case U_LEFT_TO_RIGHT_EMBEDDING:
      case U_LEFT_TO_RIGHT_OVERRIDE:
      case U_RIGHT_TO_LEFT_EMBEDDING:
      case U_RIGHT_TO_LEFT_OVERRIDE:
      case U_POP_DIRECTIONAL_FORMAT:
      case U_LEFT_TO_RIGHT_ISOLATE:
      case U_RIGHT_TO_LEFT_ISOLATE:
      case U_FIRST_STRONG_ISOLATE:
      case U_POP_DIRECTIONAL_ISOLATE:
        return false;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

// Parts that all read left to right (with a letter among them) draw the same without the isolates,
// which would each make a run of their own to shape: joined bare. A line of several parts reads in
// the interface's direction whatever its first letter is: a mark of that direction leads it,
// unless it is bare in a left-to-right row.
std::string queuePaintedText(const std::vector<std::string>& parts, std::string_view separator, bool rtl) {
  bool anyLetter = false;
  const bool bare = leftToRightText(separator, anyLetter) &&
                    std::all_of(parts.begin(), parts.end(), [&](const std::string& part) { return leftToRightText(part, anyLetter); });
  const bool joined = parts.size() > 1;
  if (joined && (rtl || !bare || !anyLetter)) {
    return std::string(rtl ? "\u200F" : "\u200E") + localization::bidiIsolateJoin(parts, separator);
  }
  if (!bare || !anyLetter) return localization::bidiIsolateJoin(parts, separator);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

// ---- rows ----

namespace {

// The font of a text role for the row number, which needs tabular figures: the family of the
// widget's style, the role's size under the text scale, its weight and its "wght" variation.
Pango::FontDescription queueRowFont(Gtk::Widget& widget, theme::TextRole role) {
  const theme::TextStyle& style = theme::CorvantaTheme::darkFor("en").style(role);
  Pango::FontDescription font = widget.get_style_context()->get_font();
  font.set_absolute_size(style.size * theme::textScaleFactor() * PANGO_SCALE);
  font.set_weight(static_cast<Pango::Weight>(style.weight));
  font.set_variations("wght=" + std::to_string(static_cast<int>(style.wghtVariation)));
  return font;
}

double queueRowLineHeight(theme::TextRole role) {
  const theme::TextStyle& style = theme::CorvantaTheme::darkFor("en").style(role);
  return std::round(style.size * style.height * theme::textScaleFactor());
}

Gdk::RGBA queueRowRgba(theme::Argb color) {
  Gdk::RGBA rgba;
  rgba.set_rgba(theme::redOf(color) / 255.0, theme::greenOf(color) / 255.0, theme::blueOf(color) / 255.0,
                theme::alphaOf(color) / 255.0);
  return rgba;
}

// A symbolic icon in one colour, loaded once per name, size, colour and scale: rows paint their
// icons from these instead of keeping an image widget each. Null when the theme has no such icon.
Cairo::RefPtr<Cairo::Surface> queueRowIcon(Gtk::Widget& widget, const char* name, int pixels, const Gdk::RGBA& color) {
  using IconKey = std::tuple<std::string, int, int, std::string>;
  static std::map<IconKey, Cairo::RefPtr<Cairo::Surface>> loaded;
  const int scale = widget.get_scale_factor();
  IconKey key{name, pixels, scale, color.to_string()};
  if (auto found = loaded.find(key); found != loaded.end()) return found->second;
  Cairo::RefPtr<Cairo::Surface> surface;
  try {
    auto info = Gtk::IconTheme::get_for_screen(widget.get_screen())->lookup_icon(name, pixels, scale, Gtk::ICON_LOOKUP_FORCE_SIZE);
    bool symbolic = false;
    if (auto pixbuf = info ? info.load_symbolic(color, color, color, color, symbolic) : Glib::RefPtr<Gdk::Pixbuf>()) {
      surface = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(gdk_cairo_surface_create_from_pixbuf(pixbuf->gobj(), scale, nullptr), true));
    }
  } catch (const Glib::Error&) {
  }
  // Colours come from a few styles; a theme change starts over.
  if (loaded.size() >= 64) loaded.clear();
  loaded.emplace(std::move(key), surface);
  return surface;
}

// Paints `icon` centred in `box`.
void paintQueueRowIcon(const Cairo::RefPtr<Cairo::Context>& cr, const Cairo::RefPtr<Cairo::Surface>& icon, int pixels,
                       const Gdk::Rectangle& box) {
  if (!icon) return;
  // Made once per icon and display: every row paints its icons each time it shows.
  cr->set_source(widgets::keptOnDisplay(cr, icon), box.get_x() + std::round((box.get_width() - pixels) / 2.0),
                 box.get_y() + std::round((box.get_height() - pixels) / 2.0));
  cr->paint();
}

// The figures of row numbers, each shaped once per font: every bind shows another number, and
// tabular figures line up the same drawn one by one as shaped together.
class QueueRowFigures {
 public:
  struct Figure {
    Glib::RefPtr<Pango::Layout> layout;
    int width = 0, height = 0;
    // The figure as one glyph of one font (the layout holds the font), which a row draws together
    // with the number's other figures in one call; null when it shaped otherwise.
    PangoFont* font = nullptr;
    PangoGlyphInfo glyph{};
    int baseline = 0;  // Pango units from the top
  };

  const Figure& figure(Gtk::Widget& widget, const Pango::FontDescription& font, const std::string& fontKey,
                       std::string_view character) {
    auto inFont = fonts_.find(fontKey);
    if (inFont == fonts_.end()) {
      // A few fonts in use at once (text scale, theme); a change of them starts over. Within a
      // font the figures are few (digits and separators), and kept.
      if (fonts_.size() >= 8) fonts_.clear();
      inFont = fonts_.emplace(fontKey, std::map<std::string, Figure, std::less<>>()).first;
    }
    auto& figures = inFont->second;
    if (auto found = figures.find(character); found != figures.end()) return found->second;
    Figure figure;
    figure.layout = widget.create_pango_layout(std::string(character));
    figure.layout->set_font_description(font);
    Pango::AttrList attrs;
    auto tnum = Pango::Attribute::create_attr_font_features("tnum");
    attrs.insert(tnum);
    figure.layout->set_attributes(attrs);
    figure.layout->get_pixel_size(figure.width, figure.height);
    PangoLayoutLine* line = pango_layout_get_line_readonly(figure.layout->gobj(), 0);
    if (line && line->runs && !line->runs->next) {
      const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
      if (run->glyphs->num_glyphs == 1) {
        figure.font = run->item->analysis.font;
        figure.glyph = run->glyphs->glyphs[0];
        // Figures advance by their whole pixels, as drawn one by one.
        figure.glyph.geometry.width = figure.width * PANGO_SCALE;
        figure.baseline = pango_layout_get_baseline(figure.layout->gobj());
      }
    }
    return figures.emplace(std::string(character), std::move(figure)).first->second;
  }

 private:
  std::map<std::string, std::map<std::string, Figure, std::less<>>, std::less<>> fonts_;
};

// Draws `figures` from (x, y), the top of their line: the runs of one font as one glyph string.
void paintQueueRowFigures(const Cairo::RefPtr<Cairo::Context>& cr, const std::vector<const QueueRowFigures::Figure*>& figures,
                          double x, double y) {
  const bool glyphs = std::all_of(figures.begin(), figures.end(), [](const auto* f) { return f->font != nullptr; });
  if (!glyphs) {
    for (const auto* figure : figures) {
      cr->move_to(x, y);
      figure->layout->show_in_cairo_context(cr);
      x += figure->width;
    }
    return;
  }
  PangoGlyphString* run = pango_glyph_string_new();
  for (std::size_t start = 0; start < figures.size();) {
    std::size_t end = start;
    while (end < figures.size() && figures[end]->font == figures[start]->font) ++end;
    pango_glyph_string_set_size(run, static_cast<int>(end - start));
    int width = 0;
    for (std::size_t i = start; i < end; ++i) {
      run->glyphs[i - start] = figures[i]->glyph;
      run->log_clusters[i - start] = static_cast<int>(i - start);
      width += figures[i]->width;
    }
    cr->move_to(x, y + static_cast<double>(figures[start]->baseline) / PANGO_SCALE);
    pango_cairo_show_glyph_string(cr->cobj(), figures[start]->font, run);
    x += width;
    start = end;
  }
  pango_glyph_string_free(run);
}

QueueRowFigures& queueRowFigures() {
  static QueueRowFigures figures;
  return figures;
}

// Where a pointer lands in a queue row.
enum class QueueRowSpot { none, lead, more, handle };

// A queue row's content as one widget: it paints the lead (the row number in tabular figures, or
// the unplayable mark), the title and artist lines, the more-actions icon and the drag handle
// itself, and keeps only the artwork (and on the current row the bars) as children. Binding
// another entry only repaints it; scrolling a page of rows then measures no text and walks a few
// widgets a row. The row finds the painted parts under the pointer through `spotAt`.
// In a narrow column (the desktop queue pane) the two icons would leave the title a few letters:
// there they show only while the pointer is on the row or the row holds the list's keyboard
// cursor, and never move the title: the handle takes the row number's place and the more icon
// covers the title's end, which fades out before it.
class QueueRowBody final : public Gtk::Fixed {
 public:
  explicit QueueRowBody(state::ProviderContainer& container) {
    set_name("queue-item-body");
    artwork_ = Gtk::make_managed<widgets::ArtworkImage>(container, "", "", false, kArtwork, 8);
    put(*artwork_, 0, 0);
    artwork_->show();
  }

  struct Shown {
    std::string number;      // the lead of an upcoming or past entry
    std::string unplayable;  // the unplayable mark's tooltip; empty while playable
    bool current = false;    // bars instead of the lead, a bold title, no handle
    bool playing = false;
    bool video = false;
    std::string title;     // isolated from the row's direction, as told to assistive technology
    std::string subtitle;
    std::string paintedTitle;  // the same as drawn (see queuePaintedText)
    std::string paintedSubtitle;
  };

  void showEntry(Shown& shown) {
    bool changed = title_.setText(shown.paintedTitle);
    changed = subtitle_.setText(shown.paintedSubtitle) || changed;
    shownTitle_ = std::move(shown.title);
    shownSubtitle_ = std::move(shown.subtitle);
    changed = title_.setWeight(shown.current ? Pango::WEIGHT_BOLD : Pango::WEIGHT_MEDIUM) || changed;
    if (shown.number != number_ || shown.unplayable != unplayable_ || shown.current != current_ || shown.video != video_) {
      number_ = shown.number;
      unplayable_ = shown.unplayable;
      video_ = shown.video;
      changed = true;
    }
    if (shown.current && !bars_) {
      // Only the current row ever shows the bars: made the first time a row is.
      bars_ = Gtk::make_managed<NowPlayingBars>(kBars);
      // Painted into the row's window: a window of their own would add its own bookkeeping to
      // each of their steps.
      gtk_widget_set_has_window(GTK_WIDGET(bars_->gobj()), FALSE);
      put(*bars_, 0, 0);
    }
    if (bars_) {
      bars_->setAnimate(shown.current && shown.playing);
      bars_->set_visible(shown.current);
    }
    if (shown.current != current_) {
      current_ = shown.current;
      hovered_ = pressed_ = QueueRowSpot::none;
    }
    if (changed) queue_draw();
  }

  widgets::ArtworkImage& artwork() { return *artwork_; }
  const std::string& title() const { return shownTitle_; }
  const std::string& subtitle() const { return shownSubtitle_; }
  const std::string& number() const { return number_; }
  const std::string& unplayable() const { return unplayable_; }
  bool current() const { return current_; }

  // The painted part at (x, y) in the body's coordinates.
  QueueRowSpot spotAt(double x, double y) const {
    const auto inside = [x, y](const Gdk::Rectangle& box) {
      return x >= box.get_x() && x < box.get_x() + box.get_width() && y >= box.get_y() && y < box.get_y() + box.get_height();
    };
    if (!current_ && inside(handleBox())) return QueueRowSpot::handle;
    if (inside(moreBox())) return QueueRowSpot::more;
    if (!current_ && !unplayable_.empty() && inside(leadBox())) return QueueRowSpot::lead;
    return QueueRowSpot::none;
  }
  Gdk::Rectangle boxOf(QueueRowSpot spot) const {
    switch (spot) {
      case QueueRowSpot::lead:
        return leadBox();
      case QueueRowSpot::more:
        return moreBox();
      case QueueRowSpot::handle:
        return handleBox();
      case QueueRowSpot::none:
        break;
    }
    return {};
  }

  // The pointer over a part, and a part held down: the more icon and the handle show both as flat
  // icon buttons do.
  void setHovered(QueueRowSpot spot) {
    if (spot == QueueRowSpot::lead) spot = QueueRowSpot::none;
    if (spot == hovered_) return;
    hovered_ = spot;
    queue_draw();
  }
  void setRowHovered(bool value) {
    if (value == rowHovered_) return;
    rowHovered_ = value;
    if (!roomy()) queue_draw();
  }
  // Whether the more icon and the handle are painted now. The list marks the row under its keyboard
  // cursor with the "cursor" class.
  bool partsShown() const {
    if (roomy() || rowHovered_ || pressed_ != QueueRowSpot::none || moreFocused()) return true;
    const Gtk::Widget* row = get_parent();
    return row && const_cast<Gtk::Widget*>(row)->get_style_context()->has_class("cursor");
  }
  // The row's keyboard focus, shown as a flat icon button shows it: the more icon holds it.
  bool moreFocused() const {
    const Gtk::Widget* row = get_parent();
    return row && row->has_visible_focus();
  }
  void setPressed(QueueRowSpot spot) {
    if (spot == pressed_) return;
    pressed_ = spot;
    queue_draw();
  }
  QueueRowSpot pressed() const { return pressed_; }

  // Makes the layouts, the lead's font and the icons before the first paint: rows made ahead of the
  // viewport then cost the frame that shows them no more than recycled ones.
  void prepare() {
    // Shaped at the width they are painted at: a row keeps its width while the list scrolls.
    if (get_allocated_width() > 1) {
      const int width = textBox().get_width();
      title_.shapeAt(*this, width);
      subtitle_.shapeAt(*this, width);
    }
    prepareStyle();
  }

 protected:
  static constexpr int kEdge = 4;  // the row's start and end margins
  static constexpr int kGap = 12;  // between the parts
  static constexpr int kLead = 26;
  static constexpr int kArtwork = 40;
  static constexpr int kTarget = 48;  // the more icon's and the handle's pointer targets
  static constexpr int kIcon = 20;
  static constexpr int kBars = 18;
  static constexpr int kBadge = 12;
  static constexpr double kLineGap = 2;  // between the title and the artist line
  static constexpr int kFade = 24;  // how far before the more icon a covered title fades out
  // Rows at least this wide keep both icons in sight: the title still gets 200 pixels beside them.
  static constexpr int kRoomyWidth = kEdge + kLead + kGap + kArtwork + kGap + 200 + kGap + kTarget + kGap + kTarget + kEdge;

  // The lead's font and the icons, once per style.
  void prepareStyle() {
    if (fontKey_.empty()) {
      font_ = queueRowFont(*this, theme::TextRole::bodyMedium);
      fontKey_ = font_.to_string();
    }
    icons();
  }

  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_CONSTANT_SIZE; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = kEdge + kLead + kGap + kArtwork + kGap + 24 + kGap + kTarget + kGap + kTarget + kEdge;
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    minimum = natural = std::max(kTarget, textHeight());
  }
  void get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_height_vfunc(minimum, natural);
  }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_width_vfunc(minimum, natural);
  }

  void on_size_allocate(Gtk::Allocation& allocation) override {
    set_allocation(allocation);
    place(*artwork_, artworkBox());
    if (bars_ && bars_->get_visible()) place(*bars_, barsBox());
  }
  void on_style_updated() override {
    Gtk::Fixed::on_style_updated();
    title_.reset();
    subtitle_.reset();
    fontKey_.clear();
    colorsKnown_ = false;
    buttonStyle_.reset();
    titleLine_ = subtitleLine_ = 0;
  }
  void on_direction_changed(Gtk::TextDirection previous) override {
    Gtk::Fixed::on_direction_changed(previous);
    title_.reset();
    subtitle_.reset();
    queue_resize();
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // A step of the current row's bars repaints their square alone: the parts it does not touch
    // are not painted again, nor is anything looked up for them (shaping and drawing the texts
    // would cost the most).
    GdkRectangle clip;
    const bool clipped = gdk_cairo_get_clip_rectangle(cr->cobj(), &clip);
    auto touched = [&](const Gdk::Rectangle& box) {
      return !clipped || gdk_rectangle_intersect(&clip, const_cast<Gdk::Rectangle&>(box).gobj(), nullptr);
    };
    // The current row paints neither its number nor its handle: the bars stand in the number's place.
    if (clipped && !touched(textBox()) && !touched(moreBox()) && !touched(artworkBox()) &&
        (current_ || (!touched(leadBox()) && !touched(handleBox())))) {
      Gtk::Fixed::on_draw(cr);
      return true;
    }
    // The texts shape themselves if the bind could not (a row without its width yet).
    prepareStyle();
    const auto& tokens = theme::tokensFor(*this);
    const bool shown = partsShown();
    // In a narrow row the handle stands where the number was.
    if (!current_ && (roomy() || !shown)) paintLead(cr, tokens);
    Gtk::Fixed::on_draw(cr);  // the artwork, and the bars on the current row
    if (video_) {
      const auto art = artworkBox();
      const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
      paintQueueRowIcon(cr, badgeIcon_, kBadge,
                        Gdk::Rectangle(rtl ? art.get_x() : art.get_x() + kArtwork - kBadge, art.get_y() + kArtwork - kBadge, kBadge, kBadge));
    }
    if (shown && !roomy()) {
      // The title's end fades out before the more icon that covers it.
      cr->push_group();
      paintText(cr, tokens);
      auto text = cr->pop_group();
      const auto more = moreBox();
      const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
      const double iconEdge = rtl ? more.get_x() + more.get_width() - (kTarget - kIcon) / 2.0
                                  : more.get_x() + (kTarget - kIcon) / 2.0;
      const double fadeFrom = rtl ? iconEdge + kFade : iconEdge - kFade;
      auto fade = Cairo::LinearGradient::create(fadeFrom, 0, iconEdge, 0);
      fade->add_color_stop_rgba(0, 0, 0, 0, 1);
      fade->add_color_stop_rgba(1, 0, 0, 0, 0);
      cr->set_source(text);
      cr->mask(fade);
    } else {
      paintText(cr, tokens);
    }
    if (shown) {
      paintTarget(cr, QueueRowSpot::more, moreIcon_);
      if (!current_) paintTarget(cr, QueueRowSpot::handle, handleIcon_);
    }
    if (moreFocused()) paintFocus(cr, moreBox());
    return true;
  }

 private:
  // The heights of the title's and the artist's lines under the text scale, looked up once per style.
  double titleLine() const {
    if (titleLine_ == 0) titleLine_ = queueRowLineHeight(theme::TextRole::bodyMedium);
    return titleLine_;
  }
  double subtitleLine() const {
    if (subtitleLine_ == 0) subtitleLine_ = queueRowLineHeight(theme::TextRole::bodySmall);
    return subtitleLine_;
  }
  int textHeight() const { return static_cast<int>(titleLine() + kLineGap + subtitleLine()); }

  // A part `width` × `height` at `start` from the row's start edge, in the middle of its height.
  Gdk::Rectangle partAt(int start, int width, int height) const {
    const int x = get_direction() == Gtk::TEXT_DIR_RTL ? get_allocated_width() - start - width : start;
    return Gdk::Rectangle(x, (get_allocated_height() - height) / 2, width, height);
  }
  Gdk::Rectangle leadBox() const { return partAt(kEdge, kLead, static_cast<int>(titleLine())); }
  Gdk::Rectangle barsBox() const { return partAt(kEdge + (kLead - kBars) / 2, kBars, kBars); }
  Gdk::Rectangle artworkBox() const { return partAt(kEdge + kLead + kGap, kArtwork, kArtwork); }
  int endTargetStart() const { return get_allocated_width() - kEdge - kTarget; }
  int moreStart() const {
    // The current row keeps its more icon in the column of the others' (it has no handle).
    if (!roomy()) return endTargetStart();
    return endTargetStart() - kGap - kTarget;
  }
  // A narrow row's handle is the lead's slot, up to the artwork.
  Gdk::Rectangle handleBox() const {
    if (!roomy()) return partAt(0, kEdge + kLead + kGap, kTarget);
    return partAt(endTargetStart(), kTarget, kTarget);
  }
  Gdk::Rectangle moreBox() const { return partAt(moreStart(), kTarget, kTarget); }
  bool roomy() const { return get_allocated_width() >= kRoomyWidth; }
  // The title's room is the same whether the icons show or not: a narrow row's runs to its end.
  Gdk::Rectangle textBox() const {
    const int start = kEdge + kLead + kGap + kArtwork + kGap;
    const int end = roomy() ? moreStart() - kGap : get_allocated_width() - kEdge;
    return partAt(start, std::max(0, end - start), textHeight());
  }

  void place(Gtk::Widget& child, const Gdk::Rectangle& box) {
    Gtk::Requisition minimum, natural;
    child.get_preferred_size(minimum, natural);
    const auto own = get_allocation();
    Gtk::Allocation at(own.get_x() + box.get_x(), own.get_y() + box.get_y(), box.get_width(), box.get_height());
    child.size_allocate(at);
  }

  // The icons in the colours of the current style: the handle and the badge in the row's text
  // colour, the more icon in that of a flat icon button, the unplayable mark in the danger colour.
  void icons() {
    if (colorsKnown_) return;
    colorsKnown_ = true;
    auto style = get_style_context();
    const Gdk::RGBA color = style->get_color(style->get_state());
    auto& button = buttonStyle();
    button.set_state(style->get_state());
    handleIcon_ = queueRowIcon(*this, "list-drag-handle-symbolic", kIcon, color);
    moreIcon_ = queueRowIcon(*this, "view-more-symbolic", kIcon, button.get_color(button.get_state()));
    badgeIcon_ = queueRowIcon(*this, "camera-video-symbolic", kBadge, color);
    errorIcon_ = queueRowIcon(*this, "dialog-error-symbolic", 18, queueRowRgba(theme::tokensFor(*this).danger));
  }

  // The style a flat icon button would have in the row: the more icon and the handle look like one.
  Gtk::StyleContext& buttonStyle() {
    if (!buttonStyle_) buttonStyle_ = widgets::flatIconButtonStyle(*this);
    return *buttonStyle_.operator->();
  }

  void paintLead(const Cairo::RefPtr<Cairo::Context>& cr, const theme::CorvantaTokens& tokens) {
    const auto box = leadBox();
    if (!unplayable_.empty()) {
      paintQueueRowIcon(cr, errorIcon_, 18, box);
      return;
    }
    std::vector<const QueueRowFigures::Figure*> figures;
    int width = 0, height = 0;
    for (const char* c = number_.c_str(); *c; c = g_utf8_next_char(c)) {
      const std::string_view character(c, static_cast<std::size_t>(g_utf8_next_char(c) - c));
      const auto& figure = queueRowFigures().figure(*this, font_, fontKey_, character);
      figures.push_back(&figure);
      width += figure.width;
      height = std::max(height, figure.height);
    }
    widgets::setSourceArgb(cr, tokens.textSecondary);
    paintQueueRowFigures(cr, figures, box.get_x() + std::round((box.get_width() - width) / 2.0),
                         box.get_y() + std::round((box.get_height() - height) / 2.0));
  }

  void paintText(const Cairo::RefPtr<Cairo::Context>& cr, const theme::CorvantaTokens& tokens) {
    const auto box = textBox();
    const double titleHeight = titleLine();
    widgets::setSourceArgb(cr, tokens.textPrimary);
    if (subtitle_.text().empty()) {
      // Alone, the title sits in the middle.
      title_.paint(cr, *this, box.get_x(), box.get_y() + (box.get_height() - titleHeight) / 2, box.get_width());
      return;
    }
    const double subtitleHeight = subtitleLine();
    const double top = box.get_y() + (box.get_height() - titleHeight - kLineGap - subtitleHeight) / 2;
    title_.paint(cr, *this, box.get_x(), top, box.get_width());
    widgets::setSourceArgb(cr, tokens.textSecondary);
    subtitle_.paint(cr, *this, box.get_x(), top + titleHeight + kLineGap, box.get_width());
  }

  // An icon in its pointer target, on the background of a hovered or held flat icon button.
  void paintTarget(const Cairo::RefPtr<Cairo::Context>& cr, QueueRowSpot spot, const Cairo::RefPtr<Cairo::Surface>& icon) {
    const auto box = boxOf(spot);
    if (pressed_ == spot || hovered_ == spot) {
      auto& button = buttonStyle();
      const auto rest = button.get_state();
      button.set_state(rest | (pressed_ == spot ? Gtk::STATE_FLAG_ACTIVE | Gtk::STATE_FLAG_PRELIGHT : Gtk::STATE_FLAG_PRELIGHT));
      button.render_background(cr, box.get_x(), box.get_y(), box.get_width(), box.get_height());
      button.render_frame(cr, box.get_x(), box.get_y(), box.get_width(), box.get_height());
      button.set_state(rest);
    }
    paintQueueRowIcon(cr, icon, kIcon, box);
  }

  // The focus ring of a flat icon button, drawn inside the target so that neither the row's edge
  // nor the title's fade cuts it.
  void paintFocus(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& box) {
    auto& button = buttonStyle();
    const auto rest = button.get_state();
    button.set_state(rest | Gtk::STATE_FLAG_FOCUSED);
    int width = 0, offset = 0;
    gtk_style_context_get(button.gobj(), static_cast<GtkStateFlags>(button.get_state()), "outline-width", &width,
                          "outline-offset", &offset, nullptr);
    const int inset = std::clamp(width + offset, 0, box.get_width() / 2 - 1);
    button.render_focus(cr, box.get_x() + inset, box.get_y() + inset, box.get_width() - 2 * inset, box.get_height() - 2 * inset);
    button.set_state(rest);
  }

  widgets::ArtworkImage* artwork_ = nullptr;
  NowPlayingBars* bars_ = nullptr;
  widgets::DrawnText title_{theme::TextRole::bodyMedium};
  widgets::DrawnText subtitle_{theme::TextRole::bodySmall};
  std::string shownTitle_, shownSubtitle_;
  std::string number_, unplayable_;
  bool current_ = false;
  bool video_ = false;
  bool rowHovered_ = false;
  QueueRowSpot hovered_ = QueueRowSpot::none;
  QueueRowSpot pressed_ = QueueRowSpot::none;
  Pango::FontDescription font_;
  std::string fontKey_;
  bool colorsKnown_ = false;
  mutable double titleLine_ = 0, subtitleLine_ = 0;
  Cairo::RefPtr<Cairo::Surface> handleIcon_, moreIcon_, badgeIcon_, errorIcon_;
  Glib::RefPtr<Gtk::StyleContext> buttonStyle_;
};

}  // namespace

// One queue entry. Rows are recycled: `bind` sets everything the row shows, and touches only what
// differs from the entry shown before. The row takes the pointer for its painted parts: a click on
// the more icon opens the entry's actions, a press on the handle starts a reorder (through the
// list's ReorderableList), anywhere else a horizontal drag swipes and a click goes on to the list.
// Keyboard users reach the same through the list's cursor: Enter plays, Menu or Shift+F10 opens the
// actions.
class QueueItemRow final : public widgets::SwipeToDismiss {
 public:
  explicit QueueItemRow(QueueRowBody& body) : SwipeToDismiss(body), body_(body) {
    get_style_context()->add_class("queue-item");
    add_events(Gdk::POINTER_MOTION_MASK | Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
    // The row's keyboard focus is its more icon's: the list's cursor stands for the row itself, and
    // Tab from it comes here (the list passes Tab on to the cursor row).
    set_can_focus(true);
    set_has_tooltip(true);
    signal_query_tooltip().connect(sigc::mem_fun(*this, &QueueItemRow::queryTooltip));
    press_ = Gtk::GestureMultiPress::create(*this);
    press_->set_button(GDK_BUTTON_PRIMARY);
    press_->signal_pressed().connect([this](int, double x, double y) {
      if (spotAt(x, y) != QueueRowSpot::more) {
        press_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
        return;
      }
      press_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
      body_.setPressed(QueueRowSpot::more);
    });
    press_->signal_released().connect([this](int, double x, double y) {
      const bool clicked = body_.pressed() == QueueRowSpot::more && spotAt(x, y) == QueueRowSpot::more;
      body_.setPressed(QueueRowSpot::none);
      if (clicked && mediaId_) more_.emit(*mediaId_);
    });
    press_->signal_cancel().connect([this](GdkEventSequence*) {
      if (body_.pressed() == QueueRowSpot::more) body_.setPressed(QueueRowSpot::none);
    });
    show_all();
  }
  void bind(const std::string& userId, const library::MediaItem& item, std::size_t index, bool current, bool playing,
            bool unplayable) {
    const auto& texts = widgets::localizationsFor(*this);
    reset();
    setEnabled(!current);
    setKey("dismiss-" + item.id());
    mediaId_ = item.id();
    if (&texts != textsShown_) {
      textsShown_ = &texts;
      moreText_ = texts.moreActions();
      handleText_ = texts.reorderHandle();
    }
    QueueRowBody::Shown shown;
    shown.current = current;
    shown.playing = playing;
    shown.video = item.kind() == library::MediaKind::video;
    if (unplayable) {
      shown.unplayable = texts.unplayableTrack();
    } else if (!current) {
      shown.number = localization::formatLocalizedNumber(static_cast<std::int64_t>(index) + 1, texts.localeName());
    }
    std::optional<widgets::ArtworkSource> source;
    if (item.sourceTitle()) source = widgets::ArtworkSource{item.chatId(), *item.sourceTitle()};
    body_.artwork().rebind(userId, item.id(), shown.video, source);
    std::vector<std::string> parts;
    if (!item.artist().empty()) parts.push_back(item.artist());
    if (item.durationSeconds() && *item.durationSeconds() > 0) {
      parts.push_back(library::formatMediaDuration(*item.durationSeconds(), texts.localeName()));
    }
    std::vector<std::string> title{fallbackTitle(texts, item)};
    shown.title = localization::bidiIsolate(title.front());
    const std::string_view separator = localization::factsSeparator(texts.localeName());
    shown.subtitle = localization::bidiIsolateJoin(parts, separator);
    const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
    shown.paintedTitle = queuePaintedText(title, "", rtl);
    shown.paintedSubtitle = queuePaintedText(parts, separator, rtl);
    body_.showEntry(shown);
    if (accessible_.made()) describe();
    body_.prepare();
  }
  // The entry is gone from the row (recycled): it reports nothing until bound again.
  void unbind() {
    mediaId_.reset();
    reset();
    body_.setHovered(QueueRowSpot::none);
    body_.setPressed(QueueRowSpot::none);
    body_.setRowHovered(false);
  }

  const std::optional<std::string>& mediaId() const { return mediaId_; }
  // The painted part at (x, y) in the row's coordinates.
  QueueRowSpot spotAt(double x, double y) const { return offset() != 0 ? QueueRowSpot::none : body_.spotAt(x, y); }
  // The handle held for a reorder, or let go.
  void holdHandle(bool held) { body_.setPressed(held ? QueueRowSpot::handle : QueueRowSpot::none); }
  // A click on the more icon (or the accessible action): the entry's id.
  sigc::signal<void(const std::string&)>& signalMore() { return more_; }

 protected:
  // Only the current row (selected) shows a background of the style; the others paint just their
  // content, which spares every row of a page a pass through the style machinery.
  bool drawsBackground() const override {
    return (get_state_flags() & Gtk::STATE_FLAG_SELECTED) != Gtk::StateFlags(0);
  }
  bool on_motion_notify_event(GdkEventMotion* event) override {
    body_.setRowHovered(true);
    body_.setHovered(spotAt(event->x, event->y));
    return SwipeToDismiss::on_motion_notify_event(event);
  }
  bool on_enter_notify_event(GdkEventCrossing* event) override {
    body_.setRowHovered(true);
    body_.setHovered(spotAt(event->x, event->y));
    return SwipeToDismiss::on_enter_notify_event(event);
  }
  bool on_leave_notify_event(GdkEventCrossing* event) override {
    // A pointer held on the handle keeps it lit.
    if (event->mode != GDK_CROSSING_GRAB) {
      body_.setHovered(QueueRowSpot::none);
      // Leaving into a child (the artwork) is still on the row.
      if (event->detail != GDK_NOTIFY_INFERIOR) body_.setRowHovered(false);
    }
    return SwipeToDismiss::on_leave_notify_event(event);
  }
  // With the focus on the more icon, Enter, Space and the context-menu keys open the entry's actions;
  // the other keys (the arrows) go on to the list.
  bool on_key_press_event(GdkEventKey* event) override {
    if (is_focus() && mediaId_) {
      const bool shift = (event->state & GDK_SHIFT_MASK) != 0, control = (event->state & GDK_CONTROL_MASK) != 0;
      switch (event->keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_space:
        case GDK_KEY_KP_Space:
        case GDK_KEY_Menu:
          more_.emit(*mediaId_);
          return true;
        case GDK_KEY_F10:
          if (!shift || control) break;
          more_.emit(*mediaId_);
          return true;
        default:
          break;
      }
    }
    return SwipeToDismiss::on_key_press_event(event);
  }
  bool on_focus_in_event(GdkEventFocus* event) override {
    body_.queue_draw();
    return SwipeToDismiss::on_focus_in_event(event);
  }
  bool on_focus_out_event(GdkEventFocus* event) override {
    body_.queue_draw();
    return SwipeToDismiss::on_focus_out_event(event);
  }
  // The list's keyboard cursor coming or going changes the row's classes.
  void on_style_updated() override {
    SwipeToDismiss::on_style_updated();
    body_.queue_draw();
  }
  bool queryTooltip(int x, int y, bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
    if (keyboard) return false;
    const auto spot = spotAt(x, y);
    const std::string& text = spot == QueueRowSpot::more     ? moreText_
                              : spot == QueueRowSpot::handle ? handleText_
                              : spot == QueueRowSpot::lead   ? body_.unplayable()
                                                             : noText_;
    if (text.empty()) return false;
    tooltip->set_text(text);
    tooltip->set_tip_area(body_.boxOf(spot));
    return true;
  }
  // What the row paints, for assistive technology, with the more icon's action on the row itself.
  // The more icon is also a button of its own in the tree, where a reader finds it beside the row;
  // the row's keyboard focus is the more icon's, so the button is what holds it.
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override {
    const bool first = !accessible_.made();
    auto accessible = accessible_.get([this] {
      widgets::PaintedControl more{[this] { return moreText_; },
                                   [this] {
                                     const Gdk::Rectangle box = body_.boxOf(QueueRowSpot::more);
                                     int x = 0, y = 0;
                                     if (offset() != 0 || !body_.translate_coordinates(*this, box.get_x(), box.get_y(), x, y))
                                       return Gdk::Rectangle();
                                     return Gdk::Rectangle(x, y, box.get_width(), box.get_height());
                                   },
                                   [this] { return openActionsLater(); }, [this] { return has_focus(); }};
      return widgets::createActionAccessible(
          *this, {[this] { return std::vector<std::string>{moreText_}; }, [this](int) { return openActionsLater(); }},
          {std::move(more)});
    });
    if (first) {
      describe();
      // The focus a reader follows is the more icon's whenever the row holds the keyboard: the
      // toolkit reports focus, and its changes, on the object a widget's accessible names so. The
      // row keeps its own name and role.
      g_object_set_data(G_OBJECT(accessible_.made()), "gail-focus-object",
                        widgets::paintedControlAccessible(accessible_.made(), 0));
    }
    return accessible;
  }

 private:
  // The entry's actions, after the toolkit's call has returned: the sheet takes the focus.
  bool openActionsLater() {
    if (!mediaId_) return false;
    Glib::signal_idle().connect_once([this, life = std::weak_ptr<bool>(alive_), id = *mediaId_] {
      if (!life.expired()) more_.emit(id);
    });
    return true;
  }

  // The row's name comes from the list (the title, or "now playing"); the description says all it shows.
  void describe() {
    std::vector<std::string> parts;
    for (const std::string* part : {&body_.number(), &body_.unplayable(), &body_.title(), &body_.subtitle()})
      if (!part->empty()) parts.push_back(*part);
    const std::string text = localization::joinFacts(parts, widgets::localizationsFor(*this).localeName());
    if (text != described_) {
      described_ = text;
      atk_object_set_description(accessible_.made(), text.c_str());
    }
  }

  QueueRowBody& body_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  std::optional<std::string> mediaId_;
  const l10n::AppLocalizations* textsShown_ = nullptr;
  std::string moreText_, handleText_, noText_;
  std::string described_;
  widgets::OwnedAccessible accessible_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  sigc::signal<void(const std::string&)> more_;
};

class PlayerQueueList::Rows final : public widgets::RowFactory {
 public:
  explicit Rows(PlayerQueueList& list) : list_(list) {}

  Gtk::Widget* createRow() override {
    auto* body = Gtk::make_managed<QueueRowBody>(list_.container_);
    auto* row = new QueueItemRow(*body);
    list_.reorder_->attachHandle(
        *row, [row](double x, double y) { return row->spotAt(x, y) == QueueRowSpot::handle; },
        [row](bool held) { row->holdHandle(held); });
    PlayerQueueList* owner = &list_;
    row->signalMore().connect([owner](const std::string& id) {
      if (auto at = owner->indexOf(id)) owner->openRowActions(*at);
    });
    row->signalDismissed().connect([owner, row] {
      if (row->mediaId() && owner->callbacks_.onRemove) owner->callbacks_.onRemove(*row->mediaId());
    });
    return row;
  }

  void bindRow(Gtk::Widget& widget, std::size_t index) override {
    auto& row = static_cast<QueueItemRow&>(widget);
    const auto& state = list_.state_;
    if (index >= state.queue().size()) return;
    const auto& item = state.queue()[index];
    const bool current = static_cast<int>(index) == state.queueIndex();
    row.bind(list_.userId_, item, index, current, current && state.playing(), state.unplayable().count(item.id()) > 0);
  }

  void unbindRow(Gtk::Widget& widget) override { static_cast<QueueItemRow&>(widget).unbind(); }

  std::string accessibleName(std::size_t index) const override {
    const auto& state = list_.state_;
    if (index >= state.queue().size()) return {};
    const auto& texts = widgets::localizationsFor(list_);
    if (static_cast<int>(index) == state.queueIndex()) return texts.nowPlaying();
    return fallbackTitle(texts, state.queue()[index]);
  }

 private:
  PlayerQueueList& list_;
};

// ---- the list ----

PlayerQueueList::PlayerQueueList(state::ProviderContainer& container, std::string userId, PlayerQueueCallbacks callbacks,
                                 const PlaybackState& state, QueuePaging paging, PlayerQueueActions actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      userId_(std::move(userId)),
      callbacks_(std::move(callbacks)),
      state_(state),
      paging_(paging),
      actions_(std::move(actions)),
      rowHeight_(queueItemExtent()),
      tasks_(std::make_unique<async::TaskScope>()) {
  set_name("player-queue-list");
  buildHeader();
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  other_ = Gtk::make_managed<OtherPlaybackQueue>(container_);
  pack_start(*other_, false, false);

  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->set_name("queue-rows");
  widgets::onLocalizationChanged(*list_, [list = list_](const l10n::AppLocalizations& texts) {
    list->setListName(texts.playQueue());
  });
  list_->setRowHeight(static_cast<int>(std::lround(rowHeight_)));
  list_->setPadding(0, 12, 24, 12);
  model_ = std::make_shared<widgets::SnapshotListModel<library::MediaItem>>(state_.queue().shared());
  widgets::ReorderableList::Callbacks reorder;
  reorder.keyAt = [this](std::size_t index) { return index < model_->count() ? model_->itemAt(index).id() : std::string(); };
  reorder.indexOf = [this](const std::string& key) -> std::optional<std::size_t> {
    const auto& items = *model_->snapshot();
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& entry) { return entry.id() == key; });
    if (it == items.end()) return std::nullopt;
    return static_cast<std::size_t>(it - items.begin());
  };
  reorder.onReorder = [this](std::size_t from, std::size_t to) {
    if (callbacks_.onReorder) callbacks_.onReorder(static_cast<int>(from), static_cast<int>(to));
  };
  reorder_ = std::make_unique<widgets::ReorderableList>(*list_, std::move(reorder));
  rows_ = std::make_shared<Rows>(*this);
  list_->setModel(model_);
  list_->setFactory(rows_);
  list_->setSelectionPredicate([this](std::size_t index) { return static_cast<int>(index) == state_.queueIndex(); });
  list_->signalActivated().connect([this](std::size_t index) {
    if (index < state_.queue().size() && callbacks_.onSelect) callbacks_.onSelect(state_.queue()[index]);
  });
  list_->signalLongPressed().connect([this](std::size_t index) { openRowActions(index); });
  list_->signalNearEnd().connect([this] { onNearEnd(); });

  footer_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  footer_->set_name("queue-footer");
  pagingFooter_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  pagingFooter_->set_no_show_all(true);
  footer_->pack_start(*pagingFooter_, false, false);
  list_->setFooter(footer_);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*list_);
  pack_start(*scroller, true, true);
  // The current entry opens as the second visible row; later index changes leave the scroll alone.
  // While the list is still too short to scroll that far (the suggestions under it not yet in, the
  // window taller), the offset is taken again as it grows, until the user scrolls.
  if (state_.queueIndex() > 0) {
    const auto first = static_cast<std::size_t>(state_.queueIndex() - 1);
    list_->scrollToIndex(first, widgets::ScrollAlign::Start, false);
    if (auto adjustment = scroller->get_vadjustment()) {
      struct Opening {
        bool pending = true, applying = false;
        double set = 0;
      };
      auto opening = std::make_shared<Opening>();
      opening->set = adjustment->get_value();
      Gtk::Adjustment* adjust = adjustment.get();
      adjustment->signal_changed().connect(sigc::track_obj(
          [this, first, opening, adjust] {
            if (!opening->pending) return;
            opening->applying = true;
            list_->scrollToIndex(first, widgets::ScrollAlign::Start, false);
            opening->applying = false;
            opening->set = adjust->get_value();
            if (opening->set >= first * rowHeight_ - 0.5) opening->pending = false;
          },
          *this));
      // A move the list did not make itself (the user's) ends the opening.
      adjustment->signal_value_changed().connect([opening, adjust] {
        if (opening->pending && !opening->applying && std::abs(adjust->get_value() - opening->set) > 0.5)
          opening->pending = false;
      });
    }
  }
  list_->signal_size_allocate().connect([this](Gtk::Allocation&) { updateNearEndThreshold(); });

  other_->refresh(state_);
  refreshHeader();
  refreshFooter();
  show_all();
  // Texts follow the language of the tree the list is in (and its later changes).
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    title_->set_text(texts.playQueue());
    more_->set_tooltip_text(texts.moreActions());
    widgets::setAccessibleName(*more_, texts.moreActions());
    if (close_) {
      close_->set_tooltip_text(texts.close());
      widgets::setAccessibleName(*close_, texts.close());
    }
    refreshHeader();
    other_->relabel();
    list_->rebind(0, state_.queue().size());
    suggestionsFor_.reset();
    if (suggestions_) widgets::discardChild(*footer_, *suggestions_);
    suggestions_ = nullptr;
    refreshFooter();
  });
}

PlayerQueueList::~PlayerQueueList() = default;

void PlayerQueueList::buildHeader() {
  const auto& texts = widgets::localizationsFor(*this);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  header->set_name("queue-header");
  header->set_margin_start(16);
  header->set_margin_end(8);
  header->set_margin_top(8);
  header->set_margin_bottom(8);
  header->pack_start(*queueIcon("view-list-symbolic"), false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_valign(Gtk::ALIGN_CENTER);
  title_ = Gtk::make_managed<Gtk::Label>(texts.playQueue());
  title_->set_xalign(0);
  theme::applyTextStyle(*title_, theme::TextRole::titleMedium);
  column->pack_start(*title_, false, false);
  source_ = Gtk::make_managed<Gtk::Label>();
  source_->set_name("queue-source");
  source_->set_xalign(0);
  source_->set_ellipsize(Pango::ELLIPSIZE_END);
  source_->set_lines(1);
  source_->set_no_show_all(true);
  source_->get_style_context()->add_class("fg-textSecondary");
  theme::applyTextStyle(*source_, theme::TextRole::bodySmall);
  column->pack_start(*source_, false, false);
  header->pack_start(*column, true, true);
  position_ = Gtk::make_managed<Gtk::Label>();
  position_->set_name("queue-position");
  position_->get_style_context()->add_class("tabular-figures");
  position_->set_lines(1);
  header->pack_start(*position_, false, false);
  more_ = queueIconButton("view-more-symbolic", texts.moreActions());
  more_->set_name("queue-actions");
  more_->set_no_show_all(true);
  more_->signal_clicked().connect([this] { openQueueActions(); });
  header->pack_start(*more_, false, false);
  if (callbacks_.onClose) {
    auto* close = queueIconButton("go-down-symbolic", texts.close());
    close_ = close;
    close->set_name("queue-close");
    close->signal_clicked().connect([this] {
      if (callbacks_.onClose) callbacks_.onClose();
    });
    header->pack_start(*close, false, false);
  }
  pack_start(*header, false, false);
}

void PlayerQueueList::refreshHeader() {
  const auto& texts = widgets::localizationsFor(*this);
  const std::optional<std::string> source = queueSourceText(state_.sourceLabel(), texts);
  // A label given its own text again still lays itself out and repaints: the header is refreshed
  // with every position.
  const std::string sourceText = source ? localization::bidiIsolate(*source) : "";
  if (source_->get_text() != sourceText) source_->set_text(sourceText);
  source_->set_visible(source.has_value());
  const std::string position =
      texts.queuePosition(state_.queueIndex() + 1, static_cast<std::int64_t>(state_.queue().size()));
  if (position_->get_text() != position) position_->set_text(position);
  more_->set_visible(actions_.any());
}

void PlayerQueueList::refreshFooter() {
  widgets::discardChildren(*pagingFooter_);
  if (paging_.isLoadingMore) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("queue-loading");
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_margin_top(12);
    spinner->set_margin_bottom(12);
    spinner->start();
    pagingFooter_->pack_start(*spinner, false, false);
    spinner->show();
    pagingFooter_->show();
  } else if (paging_.loadMoreFailed) {
    const auto& texts = widgets::localizationsFor(*this);
    auto* retry = Gtk::make_managed<Gtk::Button>();
    retry->set_name("queue-retry");
    retry->get_style_context()->add_class("outlined");
    retry->set_halign(Gtk::ALIGN_CENTER);
    retry->set_margin_top(12);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*queueIcon("view-refresh-symbolic", 18), false, false);
    row->pack_start(*Gtk::make_managed<Gtk::Label>(texts.queueLoadFailed()), false, false);
    retry->add(*row);
    retry->signal_clicked().connect([this] {
      if (callbacks_.onLoadMore) callbacks_.onLoadMore();
    });
    pagingFooter_->pack_start(*retry, false, false);
    retry->show_all();
    pagingFooter_->show();
  } else {
    pagingFooter_->hide();
  }
  // The suggestions follow the current item; rebuilt only when it changes.
  const auto& current = state_.current();
  const std::optional<std::string> id = current ? std::optional<std::string>(current->id()) : std::nullopt;
  if (id != suggestionsFor_ || (!suggestions_ && id)) {
    if (suggestions_) widgets::discardChild(*footer_, *suggestions_);
    suggestions_ = nullptr;
    suggestionsFor_ = id;
    if (current) {
      suggestions_ = buildQueueSuggestions(container_, userId_, *current, *tasks_, widgets::localizationsFor(*this));
      footer_->pack_start(*suggestions_, false, false);
      suggestions_->show();
    }
  }
}

void PlayerQueueList::update(const PlaybackState& state, QueuePaging paging, PlayerQueueActions actions) {
  const bool queueChanged = state.queue().shared() != state_.queue().shared();
  const bool rowsChanged = state.queueIndex() != state_.queueIndex() || state.playing() != state_.playing() ||
                           state.unplayable() != state_.unplayable();
  const bool pagingChanged = paging.isLoadingMore != paging_.isLoadingMore ||
                             paging.loadMoreFailed != paging_.loadMoreFailed || paging.hasMore != paging_.hasMore;
  state_ = state;
  paging_ = paging;
  actions_ = std::move(actions);
  if (queueChanged) {
    model_->replace(state_.queue().shared());
    // A sheet whose entry has left the queue has nothing left to act on.
    if (auto sheet = rowSheet_.lock(); sheet && sheet->isOpen() && !indexOf(rowSheetId_)) sheet->close();
  } else if (rowsChanged) {
    list_->rebind(0, state_.queue().size());
    list_->refreshSelection();
  }
  other_->refresh(state_);
  refreshHeader();
  if (pagingChanged || state_.current().has_value() != suggestionsFor_.has_value() ||
      (state_.current() && state_.current()->id() != *suggestionsFor_)) {
    refreshFooter();
  }
}

void PlayerQueueList::updateNearEndThreshold() {
  if (auto adjustment = list_->get_vadjustment()) list_->setNearEndThreshold(3 * adjustment->get_page_size());
}

void PlayerQueueList::onNearEnd() {
  if (!paging_.hasMore || paging_.isLoadingMore || paging_.loadMoreFailed) return;
  if (callbacks_.onLoadMore) callbacks_.onLoadMore();
}

std::optional<std::pair<int, int>> PlayerQueueList::moveTarget(std::size_t index, library::MediaRowMove move) const {
  const int i = static_cast<int>(index);
  if (index >= state_.queue().size() || i == state_.queueIndex()) return std::nullopt;
  switch (move) {
    case library::MediaRowMove::up:
      return std::pair{i, i - 1};
    case library::MediaRowMove::down:
      return std::pair{i, i + 1};
    case library::MediaRowMove::toTop:
      return std::pair{i, state_.queueIndex() + 1};
  }
  return std::nullopt;
}

std::optional<std::size_t> PlayerQueueList::indexOf(const std::string& mediaId) const {
  const auto& items = state_.queue().items();
  const auto it = std::find_if(items.begin(), items.end(), [&](const auto& entry) { return entry.id() == mediaId; });
  if (it == items.end()) return std::nullopt;
  return static_cast<std::size_t>(it - items.begin());
}

std::shared_ptr<widgets::ModalRoute> PlayerQueueList::openQueueActions() {
  const auto& texts = widgets::localizationsFor(*this);
  const PlayerQueueActions actions = actions_;
  return showQueueSheet(*this, "queue-actions-sheet", [texts = &texts, actions](widgets::ModalRoute& route, Gtk::Box& column) {
    if (actions.onStartRadio) {
      column.pack_start(*queueSheetEntry(route, "queue-radio", "network-wireless-symbolic", texts->queueRadio(), actions.onStartRadio), false, false);
    }
    if (actions.onSaveAsPlaylist) {
      column.pack_start(*queueSheetEntry(route, "queue-save", "view-list-symbolic", texts->queueSaveAsPlaylist(), actions.onSaveAsPlaylist), false, false);
    }
    if (actions.onShuffleUpcoming) {
      column.pack_start(*queueSheetEntry(route, "queue-shuffle", "media-playlist-shuffle-symbolic", texts->queueShuffleUpcoming(), actions.onShuffleUpcoming), false, false);
    }
    if (actions.onClearUpcoming) {
      column.pack_start(*queueSheetEntry(route, "queue-clear", "edit-clear-all-symbolic", texts->queueClearUpcoming(), actions.onClearUpcoming), false, false);
    }
  });
}

std::shared_ptr<widgets::ModalRoute> PlayerQueueList::openRowActions(std::size_t index) {
  if (index >= state_.queue().size()) return nullptr;
  const library::MediaItem item = state_.queue()[index];
  const bool current = static_cast<int>(index) == state_.queueIndex();
  PlayerQueueList* self = this;
  auto life = std::weak_ptr<bool>(alive_);
  library::MediaActionsOptions options;
  options.onToggleFavorite = [self, life, item] {
    if (!life.expired() && self->callbacks_.onToggleFavorite) self->callbacks_.onToggleFavorite(item);
  };
  options.queueActions = !current;
  options.downloadAction = true;
  if (!current) {
    // By the entry's id, not its index: the queue may have changed under the open sheet (an undo, a
    // drag, a page), and the choice is about this entry.
    options.removal = library::MediaRowRemoval::queue;
    options.onRemove = [self, life, id = item.id()] {
      if (!life.expired() && self->callbacks_.onRemove) self->callbacks_.onRemove(id);
    };
    options.onMove = [self, life, id = item.id()](library::MediaRowMove move) {
      if (life.expired() || !self->callbacks_.onReorder) return;
      const auto at = self->indexOf(id);
      if (!at) return;
      if (auto target = self->moveTarget(*at, move)) self->callbacks_.onReorder(target->first, target->second);
    };
  }
  auto route = library::showMediaActionsSheet(*this, container_, item, userId_, std::move(options));
  rowSheet_ = route;
  rowSheetId_ = item.id();
  return route;
}

}  // namespace corvanta::playback

namespace corvanta::playback {

// ---- the other kind's queue ----

namespace {
constexpr int kOtherEntryHeight = 56;
constexpr int kOtherBoxMax = 168;
}  // namespace

class OtherPlaybackQueue::Impl {
 public:
  Gtk::Box* header = nullptr;
  Gtk::Button* toggle = nullptr;
  Gtk::Image* arrow = nullptr;
  Gtk::Label* title = nullptr;
  Gtk::Button* play = nullptr;
  Gtk::ScrolledWindow* box = nullptr;
  Gtk::Box* entries = nullptr;
  bool expanded = false;
  async::TaskScope tasks;
};

OtherPlaybackQueue::OtherPlaybackQueue(state::ProviderContainer& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), impl_(std::make_unique<Impl>()) {
  set_name("other-playback-queue");
  set_no_show_all(true);
  auto& i = *impl_;
  i.header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  i.header->set_margin_start(12);
  i.header->set_margin_end(8);
  i.toggle = Gtk::make_managed<Gtk::Button>();
  i.toggle->set_name("other-queue-toggle");
  i.toggle->set_relief(Gtk::RELIEF_NONE);
  auto* toggleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  i.arrow = queueIcon("pan-end-symbolic", 16);
  i.arrow->set_name("other-queue-arrow");
  // Collapsed, the arrow points along the reading direction.
  i.arrow->signal_direction_changed().connect([this](Gtk::TextDirection) { showArrow(); });
  toggleRow->pack_start(*i.arrow, false, false);
  i.title = Gtk::make_managed<Gtk::Label>();
  i.title->set_xalign(0);
  toggleRow->pack_start(*i.title, true, true);
  i.toggle->add(*toggleRow);
  i.toggle->signal_clicked().connect([this] { setExpanded(!expanded()); });
  i.header->pack_start(*i.toggle, true, true);
  i.play = queueIconButton("media-playback-start-symbolic", "");
  i.play->set_name("other-queue-play");
  i.play->signal_clicked().connect([this] {
    if (kind_) async::spawn(impl_->tasks, container_.controller(playbackControllerProvider).activateQueue(*kind_));
  });
  i.header->pack_start(*i.play, false, false);
  pack_start(*i.header, false, false);
  i.box = Gtk::make_managed<Gtk::ScrolledWindow>();
  i.box->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  i.box->set_no_show_all(true);
  i.entries = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  i.box->add(*i.entries);
  pack_start(*i.box, false, false);
  i.header->show_all();
  showArrow();
}

OtherPlaybackQueue::~OtherPlaybackQueue() = default;

void OtherPlaybackQueue::refresh(const PlaybackState& state) {
  shown_ = state;
  const auto active = state.queueKind().value_or(library::MediaKind::audio);
  const auto other = active == library::MediaKind::video ? library::MediaKind::audio : library::MediaKind::video;
  auto entries = container_.controller(playbackControllerProvider).queueFor(other);
  const bool same = kind_ == other && entries.size() == entries_.size() &&
                    std::equal(entries.begin(), entries.end(), entries_.begin(),
                               [](const auto& a, const auto& b) { return a.id() == b.id() && a.title() == b.title(); });
  if (same) return;
  kind_ = other;
  entries_ = std::move(entries);
  auto& i = *impl_;
  const auto& texts = widgets::localizationsFor(*this);
  if (entries_.empty()) {
    hide();
    return;
  }
  // Keyed by the kind: a new kind starts collapsed.
  i.header->set_name(other == library::MediaKind::video ? "other-queue-video" : "other-queue-audio");
  const std::string title = other == library::MediaKind::video ? texts.videoQueue() : texts.musicQueue();
  i.title->set_text(title);
  const std::string playTip = localization::joinFacts({texts.playPlayback(), title}, texts.localeName());
  i.play->set_tooltip_text(playTip);
  widgets::setAccessibleName(*i.play, playTip);
  widgets::discardChildren(*i.entries);
  for (const auto& item : entries_) {
    auto* entry = Gtk::make_managed<Gtk::Button>();
    entry->set_relief(Gtk::RELIEF_NONE);
    entry->set_size_request(-1, kOtherEntryHeight);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* label = Gtk::make_managed<Gtk::Label>(localization::bidiIsolate(fallbackTitle(texts, item)));
    label->set_xalign(0);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_lines(1);
    row->pack_start(*label, true, true);
    row->pack_start(*queueIcon("media-playback-start-symbolic", 16), false, false);
    entry->add(*row);
    const auto kind = other;
    entry->signal_clicked().connect([this, item, kind] {
      auto& controller = container_.controller(playbackControllerProvider);
      auto run = [](PlaybackController* c, library::MediaKind k, library::MediaItem picked) -> async::Task<void> {
        co_await c->activateQueue(k);
        co_await c->select(std::move(picked));
      };
      async::spawn(impl_->tasks, run(&controller, kind, item));
    });
    i.entries->pack_start(*entry, false, false);
  }
  i.entries->show_all();
  i.box->set_size_request(-1, boxHeight());
  show();
}

void OtherPlaybackQueue::relabel() {
  const auto state = shown_;
  kind_.reset();
  entries_.clear();
  refresh(state);
}

void OtherPlaybackQueue::setExpanded(bool expanded) {
  impl_->expanded = expanded;
  impl_->box->set_visible(expanded && !entries_.empty());
  showArrow();
}

void OtherPlaybackQueue::showArrow() {
  // The theme turns "end" to the left in a right-to-left widget; naming "start" there turned it back.
  const char* icon = impl_->expanded ? "pan-down-symbolic" : "pan-end-symbolic";
  impl_->arrow->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  impl_->arrow->set_pixel_size(16);
}

bool OtherPlaybackQueue::expanded() const { return impl_->expanded; }

std::string OtherPlaybackQueue::arrowIcon() const {
  return impl_->arrow->property_icon_name().get_value();
}

int OtherPlaybackQueue::boxHeight() const {
  return std::min(static_cast<int>(entries_.size()) * kOtherEntryHeight, kOtherBoxMax);
}

}  // namespace corvanta::playback
