#include "features/library/presentation/media_tile.h"

#include <atk/atk.h>
#include <gtk/gtk-a11y.h>
#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "app/domain/theme/favorite_icons.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/banners.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/small_views.h"
#include "core/artwork/artwork_providers.h"
#include "core/localization/text_direction.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/widgets/virtual_list.h"
#include "core/widgets/watch_binding.h"
#include "features/library/application/library_formatters.h"
#include "features/library/application/media_tile_model.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/library/presentation/media_selection_scope.h"
#include "features/library/presentation/selection_check.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/playback/application/playback_preference_controllers.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {
namespace {

MediaGlyph* mediaTileIcon(const char* name, int pixels) { return Gtk::make_managed<MediaGlyph>(name, pixels); }

// One rendering per icon, size, scale, colour and direction, kept as a cairo surface: painting a
// pixbuf converts its pixels again at every draw, which rows repeat per frame. Bounded, because a
// colour transition of the theme asks for a rendering in every colour it passes through.
Cairo::RefPtr<Cairo::Surface> mediaGlyphSurface(const std::string& icon, int pixels, const Gdk::RGBA& color, bool rtl) {
  const auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  const std::uint32_t packed = channel(color.get_alpha()) << 24 | channel(color.get_red()) << 16 |
                               channel(color.get_green()) << 8 | channel(color.get_blue());
  using GlyphKey = std::tuple<std::string, int, std::uint32_t, bool>;
  // A missing icon is kept too, as an empty surface, so it is not looked up at every paint.
  static widgets::RecentPictures<GlyphKey, std::optional<Cairo::RefPtr<Cairo::Surface>>> rendered(256);
  GlyphKey key{icon, pixels, packed, rtl};
  if (auto found = rendered.find(key)) return *found;
  Cairo::RefPtr<Cairo::Surface> surface;
  try {
    // A right-to-left variant ("-rtl") is taken when the theme has one, as an image would.
    auto info = Gtk::IconTheme::get_default()->lookup_icon(
        icon, pixels, Gtk::ICON_LOOKUP_FORCE_SIZE | (rtl ? Gtk::ICON_LOOKUP_DIR_RTL : Gtk::ICON_LOOKUP_DIR_LTR));
    bool symbolic = false;
    Glib::RefPtr<Gdk::Pixbuf> pixbuf;
    if (info) pixbuf = info.load_symbolic(color, color, color, color, symbolic);
    if (pixbuf) surface = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(gdk_cairo_surface_create_from_pixbuf(pixbuf->gobj(), 1, nullptr), true));
  } catch (const Glib::Error&) {
    // A missing icon draws nothing.
  }
  rendered.put(key, surface);
  return surface;
}

// Paints `icon` at `pixels` with its corner at (x, y), in `color`.
void paintMediaGlyph(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, const std::string& icon, int pixels,
                     const Gdk::RGBA& color, double x, double y) {
  const int scale = std::max(1, widget.get_scale_factor());
  auto glyph = mediaGlyphSurface(icon, pixels * scale, color, widget.get_direction() == Gtk::TEXT_DIR_RTL);
  if (!glyph) return;
  cr->save();
  cr->translate(x, y);
  cr->scale(1.0 / scale, 1.0 / scale);
  // Kept on the display: rows paint their glyphs at every draw, and an image goes to X each time.
  cr->set_source(widgets::keptOnDisplay(cr, glyph), 0, 0);
  cr->paint();
  cr->restore();
}

Gdk::RGBA mediaTileRgba(theme::Argb argb) {
  Gdk::RGBA color;
  color.set_rgba(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                 ((argb >> 24) & 0xFF) / 255.0);
  return color;
}

// The colour of a token named as in the "fg-<token>" classes; none when no token has the name.
std::optional<theme::Argb> mediaTileToken(const Gtk::Widget& widget, const std::string& name) {
  const char* const* names = theme::CorvantaTokens::fieldNames();
  for (int i = 0; i < theme::CorvantaTokens::kFieldCount; ++i) {
    if (name == names[i]) return theme::tokensFor(widget).fields()[i];
  }
  return std::nullopt;
}

const char* mediaTileTintToken(MediaTileTint tint) {
  switch (tint) {
    case MediaTileTint::success:
      return "success";
    case MediaTileTint::danger:
      return "danger";
    case MediaTileTint::textMuted:
      break;
  }
  return "textMuted";
}

}  // namespace

// ---- MediaGlyph ----

MediaGlyph::MediaGlyph(std::string icon, int pixels) : icon_(std::move(icon)), pixels_(pixels) {
  set_has_window(false);
  set_name("media-glyph");
}

void MediaGlyph::setIcon(const std::string& icon) {
  if (icon == icon_) return;
  icon_ = icon;
  queue_draw();
}

void DeferredAccessibleName::set(Gtk::Widget& widget, const std::string& name) {
  if (name == name_) return;
  name_ = name;
  if (accessible_.made()) widgets::setAccessibleName(widget, name_);
}

void DeferredAccessibleName::asked(Gtk::Widget& widget) {
  if (accessible_.firstAsk() && !name_.empty()) widgets::setAccessibleName(widget, name_);
}

void MediaGlyph::setAccessibleName(const std::string& name) { accessibleName_.set(*this, name); }

Glib::RefPtr<Atk::Object> MediaGlyph::get_accessible_vfunc() {
  auto accessible = Gtk::Widget::get_accessible_vfunc();
  accessibleName_.asked(*this);
  return accessible;
}

// ---- MediaTileButton ----

MediaTileButton::MediaTileButton(const char* icon, int pixels) : icon_(icon), pixels_(pixels) {
  get_style_context()->add_class("icon");
  set_relief(Gtk::RELIEF_NONE);
  set_valign(Gtk::ALIGN_CENTER);
  set_size_request(48, 48);
}

void MediaTileButton::setIcon(const std::string& icon) {
  if (icon == icon_) return;
  icon_ = icon;
  queue_draw();
}

void MediaTileButton::setTint(std::optional<std::string> token) {
  if (token == tint_) return;
  tint_ = std::move(token);
  queue_draw();
}

bool MediaTileButton::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gtk::Button::on_draw(cr);
  std::optional<theme::Argb> tinted = tint_ ? mediaTileToken(*this, *tint_) : std::nullopt;
  const Gdk::RGBA color = tinted ? mediaTileRgba(*tinted) : get_style_context()->get_color(get_state_flags());
  paintMediaGlyph(cr, *this, icon_, pixels_, color, (get_allocated_width() - pixels_) / 2.0,
                  (get_allocated_height() - pixels_) / 2.0);
  return true;
}

void MediaTileButton::setAccessibleName(const std::string& name) { accessibleName_.set(*this, name); }

Glib::RefPtr<Atk::Object> MediaTileButton::get_accessible_vfunc() {
  auto accessible = Gtk::Button::get_accessible_vfunc();
  accessibleName_.asked(*this);
  return accessible;
}

void MediaGlyph::get_preferred_width_vfunc(int& minimum, int& natural) const { minimum = natural = pixels_; }
void MediaGlyph::get_preferred_height_vfunc(int& minimum, int& natural) const { minimum = natural = pixels_; }

bool MediaGlyph::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintMediaGlyph(cr, *this, icon_, pixels_, get_style_context()->get_color(get_state_flags()),
                  (get_allocated_width() - pixels_) / 2.0, (get_allocated_height() - pixels_) / 2.0);
  return true;
}

// ---- MediaMoreButton ----

MediaMoreButton::MediaMoreButton(state::ProviderContainer& container, bool compact,
                                 std::optional<std::string> colorClass)
    : MediaTileButton("view-more-symbolic", compact ? 20 : 24), container_(container) {
  set_name("media-more-button");
  if (colorClass && colorClass->starts_with("fg-")) setTint(colorClass->substr(3));
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    set_tooltip_text(texts.moreActions());
    setAccessibleName(texts.moreActions());
  });
  signal_clicked().connect([this] { open(); });
}

void MediaMoreButton::setItem(const MediaItem& item, std::string userId, MediaActionsOptions options) {
  item_ = item;
  userId_ = std::move(userId);
  options_ = std::move(options);
}

void MediaMoreButton::open() { open(*this); }

void MediaMoreButton::open(Gtk::Widget& context) {
  if (!item_) return;
  showMediaActionsSheet(context, container_, *item_, userId_, options_);
}

// ---- MediaKindSelector ----

namespace {

constexpr int kKindIcon = 20;
constexpr int kKindIconGap = 8;

// A segment of the selector: a toggle button that paints its text, and its icon before the text,
// itself. Every node under a button restyles with each change of its state and with each frame of
// the state's transition; a segment is one node. It is laid out as a label of the text would be,
// with the icon's room before the text and at least the icon's height: the size is asked for as
// the button's size request, which the button's own measure, without a child, never exceeds.
class MediaKindSegment : public Gtk::ToggleButton {
 public:
  explicit MediaKindSegment(const char* icon) : icon_(icon) {}

  void setText(const Glib::ustring& text) {
    if (text == text_) return;
    text_ = text;
    if (layout_) layout_->set_text(text_);
    refit();
    queue_draw();
  }

 protected:
  void on_style_updated() override {
    Gtk::ToggleButton::on_style_updated();
    refit();
  }
  void on_direction_changed(Gtk::TextDirection previous) override {
    Gtk::ToggleButton::on_direction_changed(previous);
    if (layout_) layout_->set_alignment(alignment());
    refit();
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    Gtk::ToggleButton::on_draw(cr);
    const auto context = get_style_context();
    const Gdk::Rectangle box = textBox(get_allocated_width(), get_allocated_height());
    const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
    // Where a label in that box puts its text: at its start, centred in its height.
    Pango::Rectangle ink, logical;
    layout().get_pixel_extents(ink, logical);
    const double x = std::floor(box.get_x() + (rtl ? 1.0 : 0.0) * (box.get_width() - logical.get_width()) - logical.get_x());
    const double y = std::floor(box.get_y() + (box.get_height() - logical.get_height()) * 0.5);
    context->render_layout(cr, x, y, layout_);
    // In the text's height, before it (after it right to left), in the text's colour.
    const double iconX = rtl ? box.get_x() + box.get_width() + kKindIconGap : box.get_x() - kKindIconGap - kKindIcon;
    paintMediaGlyph(cr, *this, icon_, kKindIcon, context->get_color(get_state_flags()), iconX,
                    box.get_y() + (box.get_height() - kKindIcon) / 2.0);
    return true;
  }

 private:
  Pango::Alignment alignment() const {
    return get_direction() == Gtk::TEXT_DIR_RTL ? Pango::ALIGN_RIGHT : Pango::ALIGN_LEFT;
  }
  Pango::Layout& layout() {
    if (!layout_) {
      // The widget's context follows its font: the layout measures again after a change of it.
      layout_ = create_pango_layout(text_);
      layout_->set_alignment(alignment());
    }
    return *layout_.operator->();
  }
  // The text's width and height as a label measures them.
  std::pair<int, int> textSize() {
    Pango::Rectangle ink, logical;
    layout().get_extents(ink, logical);
    return {PANGO_PIXELS_CEIL(logical.get_width()), PANGO_PIXELS_CEIL(logical.get_height())};
  }
  Gtk::Border cssBox() const {
    const auto context = get_style_context();
    const auto state = context->get_state();
    Gtk::Border box;
    for (const Gtk::Border& part : {context->get_margin(state), context->get_border(state), context->get_padding(state)}) {
      box.set_left(box.get_left() + part.get_left());
      box.set_right(box.get_right() + part.get_right());
      box.set_top(box.get_top() + part.get_top());
      box.set_bottom(box.get_bottom() + part.get_bottom());
    }
    return box;
  }
  // The text's place in a segment of that size: the button's content less the icon's room.
  Gdk::Rectangle textBox(int width, int height) const {
    const Gtk::Border box = cssBox();
    const int contentWidth = width - box.get_left() - box.get_right();
    const int room = kKindIcon + kKindIconGap;
    const int x = box.get_left() + (get_direction() == Gtk::TEXT_DIR_RTL ? 0 : room);
    return Gdk::Rectangle(x, box.get_top(), std::max(0, contentWidth - room), height - box.get_top() - box.get_bottom());
  }
  void refit() {
    const auto [textWidth, textHeight] = textSize();
    const Gtk::Border box = cssBox();
    // The button's measure without a child is its CSS minimum and box; the text's room adds to
    // the box only where it goes past the minimum.
    int minimum = 0, natural = 0;
    Gtk::ToggleButton::get_preferred_width_vfunc(minimum, natural);
    const int width = std::max(natural, kKindIcon + kKindIconGap + textWidth + box.get_left() + box.get_right());
    Gtk::ToggleButton::get_preferred_height_vfunc(minimum, natural);
    const int height = std::max(natural, std::max(kKindIcon, textHeight) + box.get_top() + box.get_bottom());
    int requestedWidth = 0, requestedHeight = 0;
    get_size_request(requestedWidth, requestedHeight);
    if (requestedWidth != width || requestedHeight != height) set_size_request(width, height);
  }

  std::string icon_;
  Glib::ustring text_;
  Glib::RefPtr<Pango::Layout> layout_;
};

}  // namespace

MediaKindSelector::MediaKindSelector(MediaKind value, std::function<void(MediaKind)> onChanged)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), value_(value), onChanged_(std::move(onChanged)) {
  set_name("media-kind-selector");
  set_halign(Gtk::ALIGN_START);
  get_style_context()->add_class("linked");
  get_style_context()->add_class("segmented");
  // The segments cast no shadow: the app's look gives its buttons none, and the stock theme's
  // blurred drop shadow would be blurred again around both segments at every switch.
  static const Glib::RefPtr<Gtk::CssProvider> shadowless = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data("button { box-shadow: none; }");
    return provider;
  }();
  auto segment = [this](MediaKind kind, const char* icon, const char* name) {
    auto* button = Gtk::make_managed<MediaKindSegment>(icon);
    button->set_name(name);
    button->get_style_context()->add_provider(shadowless, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    button->signal_toggled().connect([this, kind] { onToggled(kind); });
    pack_start(*button, false, false);
    return button;
  };
  audio_ = segment(MediaKind::audio, "audio-x-generic-symbolic", "media-kind-audio");
  video_ = segment(MediaKind::video, "video-x-generic-symbolic", "media-kind-video");
  show_all();
  sync();
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    for (auto [button, text] : {std::pair{audio_, texts.mediaTypeMusic()}, std::pair{video_, texts.video()}}) {
      static_cast<MediaKindSegment*>(button)->setText(text);
      widgets::setAccessibleName(*button, text);
    }
  });
}

Gtk::ToggleButton& MediaKindSelector::segment(MediaKind kind) { return kind == MediaKind::video ? *video_ : *audio_; }

void MediaKindSelector::setValue(MediaKind value) {
  value_ = value;
  sync();
}

void MediaKindSelector::choose(MediaKind kind) { segment(kind).set_active(true); }

void MediaKindSelector::sync() {
  syncing_ = true;
  for (auto [button, active] : {std::pair{audio_, value_ == MediaKind::audio}, std::pair{video_, value_ == MediaKind::video}}) {
    if (button->get_active() == active) continue;
    button->set_active(active);
    // Painted in the frame that shows the switch: the restyle a state change waits for comes
    // later, and the list under the selector no longer paints the selector with its rows.
    button->queue_draw();
  }
  syncing_ = false;
}

void MediaKindSelector::onToggled(MediaKind kind) {
  if (syncing_) return;
  if (kind == value_) {
    // A click on the active segment would switch it off: one segment stays active.
    sync();
    return;
  }
  if (!segment(kind).get_active()) return;
  value_ = kind;
  sync();
  if (onChanged_) onChanged_(kind);
}

// ---- MediaTileText ----

namespace {

// The facts line's parts, as the row's boxes placed them: a badge of a 16-pixel icon and its text
// (margins 6 and 8) with 8 after it; the chip 8 after the facts, a 16-pixel photo, 4, its title.
constexpr int kTextRowGap = 2;
constexpr int kBadgeIcon = 16;
constexpr int kBadgeHeight = kBadgeIcon + 4;
constexpr int kBadgeStart = 6;
// Between the badge's icon and its text.
constexpr int kBadgeIconGap = 3;
constexpr int kBadgeEnd = 8;
constexpr int kBadgeGap = 8;
constexpr int kChipGap = 8;
constexpr int kChipPhoto = 16;
constexpr int kChipSpacing = 4;
constexpr const char* kChipPlaceholder = "corvanta-forum-symbolic";
constexpr int kChipPlaceholderPixels = 12;
constexpr int kResumeGap = 4;
constexpr int kResumeHeight = 2;

}  // namespace

// Rectangles in left-to-right coordinates within the widget; painting mirrors them in right to left.
struct MediaTileText::Geometry {
  int titleHeight = 0;
  int rowTop = 0;
  int rowHeight = 0;
  Gdk::Rectangle badge;
  Gdk::Rectangle facts;
  Gdk::Rectangle chip;  // the photo and the title
  int resumeTop = 0;
};

MediaTileText::MediaTileText() {
  set_name("media-tile-text");
  set_valign(Gtk::ALIGN_CENTER);
}

// A recycled row rebinds often: only a change of height asks the list for a new layout; a change of
// width within the line places the chip's photo again; the rest is painted over.
void MediaTileText::changed(Change change) {
  if (accessible_.made()) describe();
  if (readingChanged_) readingChanged_();
  switch (change) {
    case Change::paint:
      queue_draw();
      break;
    case Change::place:
      queue_allocate();
      queue_draw();
      break;
    case Change::height:
      queue_resize();
      break;
  }
}

void MediaTileText::setTitle(const std::string& title, bool current) {
  const bool weight = title_.setWeight(current ? std::optional<int>(700) : std::nullopt);
  const bool text = title_.setText(title);
  if (!weight && !text && current == current_) return;
  current_ = current;
  changed(Change::paint);
}

void MediaTileText::setFacts(const std::string& facts) {
  const bool wasEmpty = facts_.text().empty();
  if (!facts_.setText(facts)) return;
  if (wasEmpty != facts.empty()) {
    changed(Change::height);
  } else {
    changed(source_ ? Change::place : Change::paint);
  }
}

void MediaTileText::setBadge(std::optional<std::string> text, MediaKind kind) {
  if (text == badge_ && (!text || kind == badgeKind_)) return;
  const bool shown = badge_.has_value();
  badge_ = std::move(text);
  badgeKind_ = kind;
  if (badge_) badgeText_.setText(*badge_);
  changed(shown != badge_.has_value() ? Change::height : Change::place);
}

void MediaTileText::setSource(std::optional<std::string> title, std::string description) {
  if (title == source_ && description == sourceDescription_) return;
  const bool shown = source_.has_value();
  source_ = std::move(title);
  sourceDescription_ = std::move(description);
  if (source_) showSourceText(*source_);
  if (photo_) photo_->set_visible(source_.has_value());
  changed(shown != source_.has_value() ? Change::height : Change::place);
}

void MediaTileText::showSourceText(const std::string& title) {
  sourceTexts_.show([&](const SourceText& kept) { return kept.text.text() == title; },
                    [&](SourceText& kept) { kept.text.setText(title); });
}

void MediaTileText::setResume(std::optional<double> fraction) {
  if (fraction == resume_) return;
  const bool shown = resume_.has_value();
  resume_ = fraction;
  changed(shown != resume_.has_value() ? Change::height : Change::paint);
}

void MediaTileText::setOfflineNote(std::string note) {
  if (note == offlineNote_) return;
  offlineNote_ = std::move(note);
  if (accessible_.made()) describe();
  if (readingChanged_) readingChanged_();
}

void MediaTileText::setSourcePhoto(std::optional<std::string> file) {
  if (!photo_) {
    if (!file) return;
    auto* placeholder = mediaTileIcon(kChipPlaceholder, kChipPlaceholderPixels);
    placeholder->get_style_context()->add_class("fg-textSecondary");
    photo_ = Gtk::make_managed<widgets::ArtworkFrame>(kChipPhoto, 8, *placeholder, false);
    photo_->show_all();
    photo_->set_visible(source_.has_value());
    addMark(*photo_);
  }
  photo_->setFile(std::move(file));
}

std::string MediaTileText::accessibleDescription() const {
  std::vector<std::string> parts;
  for (const std::string* part : {badge_ ? &*badge_ : nullptr, &facts_.text(),
                                  source_ ? &sourceDescription_ : nullptr, &offlineNote_})
    if (part && !part->empty()) parts.push_back(*part);
  return localization::joinFacts(parts, widgets::localizationsFor(*this).localeName());
}

Glib::RefPtr<Atk::Object> MediaTileText::get_accessible_vfunc() {
  auto accessible = widgets::ArtworkLayer::get_accessible_vfunc();
  if (accessible_.firstAsk()) describe();
  return accessible;
}

void MediaTileText::describe() {
  widgets::describeAccessible(*this, ATK_ROLE_LABEL, title_.text(), accessibleDescription());
}

int MediaTileText::contentHeight() const {
  return geometry(0).resumeTop + (resume_ ? kResumeGap + kResumeHeight : 0);
}

MediaTileText::Geometry MediaTileText::geometry(int width) const {
  auto& self = const_cast<MediaTileText&>(*this);
  Geometry g;
  g.titleHeight = title_.lineHeight(self);
  const bool factsShown = !facts_.text().empty();
  int row = 0;
  if (factsShown) row = std::max(row, facts_.lineHeight(self));
  if (badge_) row = std::max(row, kBadgeHeight);
  if (source_) row = std::max({row, kChipPhoto, sourceTexts_.shown().text.lineHeight(self)});
  g.rowHeight = row;
  g.rowTop = row > 0 ? g.titleHeight + kTextRowGap : g.titleHeight;
  int x = 0;
  if (badge_) {
    const int w = kBadgeStart + kBadgeIcon + kBadgeIconGap + badgeText_.naturalWidth(self) + kBadgeEnd;
    g.badge = Gdk::Rectangle(0, g.rowTop + (row - kBadgeHeight) / 2, w, kBadgeHeight);
    x = w + kBadgeGap;
  }
  const int room = std::max(0, width - x);
  int chipWidth = 0;
  if (source_) {
    const int natural = kChipGap + kChipPhoto + kChipSpacing + sourceTexts_.shown().text.naturalWidth(self);
    const int factsNatural = factsShown ? facts_.naturalWidth(self) : 0;
    // Both shrink when short of room; the chip keeps at least two fifths.
    chipWidth = std::min(natural, std::max(room - factsNatural, room * 2 / 5));
  }
  if (factsShown) g.facts = Gdk::Rectangle(x, g.rowTop, std::max(0, room - chipWidth), row);
  if (source_) {
    // The facts take the room between; without them the chip follows the badge.
    const int chipX = factsShown ? width - chipWidth : x;
    g.chip = Gdk::Rectangle(chipX + kChipGap, g.rowTop, std::max(0, chipWidth - kChipGap), row);
  }
  g.resumeTop = g.rowTop + row;
  return g;
}

void MediaTileText::get_preferred_width_vfunc(int& minimum, int& natural) const {
  auto& self = const_cast<MediaTileText&>(*this);
  int line = 0;
  if (badge_) line += kBadgeStart + kBadgeIcon + kBadgeIconGap + badgeText_.naturalWidth(self) + kBadgeEnd + kBadgeGap;
  if (!facts_.text().empty()) line += facts_.naturalWidth(self);
  if (source_) line += kChipGap + kChipPhoto + kChipSpacing + sourceTexts_.shown().text.naturalWidth(self);
  minimum = 0;
  natural = std::max(title_.naturalWidth(self), line);
}

void MediaTileText::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = contentHeight();
}

void MediaTileText::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = contentHeight();
}

Gdk::Rectangle MediaTileText::placeMark(Gtk::Widget& mark, int width, int height) {
  // The photo's place; asked with the layer itself while the chip paints its placeholder.
  if (&mark != photo_ && &mark != this) return widgets::ArtworkLayer::placeMark(mark, width, height);
  const Geometry g = geometry(width);
  Gdk::Rectangle r(g.chip.get_x(), g.chip.get_y() + (g.chip.get_height() - kChipPhoto) / 2, kChipPhoto, kChipPhoto);
  if (get_direction() == Gtk::TEXT_DIR_RTL) r.set_x(width - r.get_x() - r.get_width());
  return r;
}

bool MediaTileText::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width();
  const Geometry g = geometry(width);
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  const auto mirrored = [&](int x, int w) { return rtl ? width - x - w : x; };
  const auto& tokens = theme::tokensFor(*this);
  auto style = get_style_context();

  cr->save();
  if (current_) {
    widgets::setSourceArgb(cr, tokens.accent);
  } else {
    Gdk::Cairo::set_source_rgba(cr, style->get_color(get_state_flags()));
  }
  title_.paint(cr, *this, 0, 0, width);

  widgets::setSourceArgb(cr, tokens.textSecondary);
  if (g.facts.get_width() > 0) {
    facts_.paint(cr, *this, mirrored(g.facts.get_x(), g.facts.get_width()),
                 g.rowTop + (g.rowHeight - facts_.lineHeight(*this)) / 2, g.facts.get_width());
  }
  if (source_) {
    const int textX = g.chip.get_x() + kChipPhoto + kChipSpacing;
    const int textW = std::max(0, g.chip.get_width() - kChipPhoto - kChipSpacing);
    sourceTexts_.shown().text.paint(cr, *this, mirrored(textX, textW), g.rowTop + (g.rowHeight - sourceTexts_.shown().text.lineHeight(*this)) / 2,
                      textW);
    if (!photo_) {
      // The placeholder the photo widget would show, centred where the photo goes.
      const Gdk::Rectangle at = placeMark(*this, width, get_allocated_height());
      paintMediaGlyph(cr, *this, kChipPlaceholder, kChipPlaceholderPixels, mediaTileRgba(tokens.textSecondary),
                      at.get_x() + (kChipPhoto - kChipPlaceholderPixels) / 2.0,
                      at.get_y() + (kChipPhoto - kChipPlaceholderPixels) / 2.0);
    }
  }
  if (badge_) {
    const int bx = mirrored(g.badge.get_x(), g.badge.get_width());
    widgets::roundedRectangle(cr, bx, g.badge.get_y(), g.badge.get_width(), g.badge.get_height(), 8);
    widgets::setSourceArgb(cr, tokens.surface3);
    cr->fill();
    const theme::Argb secondary = tokens.textSecondary;
    paintMediaGlyph(cr, *this, badgeKind_ == MediaKind::video ? "video-x-generic-symbolic" : "audio-x-generic-symbolic",
                    kBadgeIcon, mediaTileRgba(secondary), mirrored(g.badge.get_x() + kBadgeStart, kBadgeIcon),
                    g.badge.get_y() + 2);
    const int textX = g.badge.get_x() + kBadgeStart + kBadgeIcon + kBadgeIconGap;
    const int textW = g.badge.get_width() - kBadgeStart - kBadgeIcon - kBadgeIconGap - kBadgeEnd;
    widgets::setSourceArgb(cr, secondary);
    badgeText_.paint(cr, *this, mirrored(textX, textW), g.badge.get_y() + (kBadgeHeight - badgeText_.lineHeight(*this)) / 2,
                     textW);
  }
  if (resume_) {
    const double top = g.resumeTop + kResumeGap;
    widgets::roundedRectangle(cr, 0, top, width, kResumeHeight, 1);
    widgets::setSourceArgb(cr, tokens.surface3);
    cr->fill();
    const double filled = width * std::clamp(*resume_, 0.0, 1.0);
    if (filled > 0) {
      widgets::roundedRectangle(cr, rtl ? width - filled : 0, top, filled, kResumeHeight, 1);
      widgets::setSourceArgb(cr, tokens.accent);
      cr->fill();
    }
  }
  cr->restore();
  drawChildren(cr);
  return false;
}

void MediaTileText::on_style_updated() {
  // A new row restyles at its first frame, and rows restyle with the window's focus: the texts keep
  // their shaping unless their Pango context changed (font, resolution, font options).
  bool shaped = title_.shaped() || facts_.shaped() || badgeText_.shaped();
  sourceTexts_.forEach([&shaped](const SourceText& kept) { shaped = shaped || kept.text.shaped(); });
  const Glib::RefPtr<Pango::Context> context = shaped ? get_pango_context() : Glib::RefPtr<Pango::Context>();
  const guint serial = context ? pango_context_get_serial(context->gobj()) : 0;
  widgets::ArtworkLayer::on_style_updated();
  if (!shaped || (get_pango_context() == context && pango_context_get_serial(context->gobj()) == serial)) return;
  resetTexts();
  queue_resize();
}

void MediaTileText::resetTexts() {
  for (auto* text : {&title_, &facts_, &badgeText_}) text->reset();
  sourceTexts_.forEach([](SourceText& kept) { kept.text.reset(); });
}

void MediaTileText::on_direction_changed(Gtk::TextDirection previous) {
  widgets::ArtworkLayer::on_direction_changed(previous);
  resetTexts();
  queue_resize();
}

// ---- MediaTile ----

namespace {

// The row's line: 8 before the artwork, 12 between the artwork, the texts and the trailing
// controls, 4 after them; the offline mark is 16 with 4 either side.
constexpr int kTileStart = 8;
constexpr int kTileEnd = 4;
constexpr int kTileGap = 12;
constexpr int kOfflineIcon = 16;
constexpr int kOfflineMargin = 4;
constexpr int kTileButton = 48;

int naturalWidthOf(const Gtk::Widget& widget) {
  int minimum = 0, natural = 0;
  widget.get_preferred_width(minimum, natural);
  return natural;
}

int naturalHeightOf(const Gtk::Widget& widget) {
  int minimum = 0, natural = 0;
  widget.get_preferred_height(minimum, natural);
  return natural;
}

}  // namespace

// Spans along the line in left-to-right coordinates; placing mirrors them in right to left.
struct MediaTile::Layout {
  int leadingX = 0, leadingWidth = 0;
  int textX = 0, textWidth = 0;
  int trailingX = 0, offlineX = 0, favoriteX = 0, moreX = 0;
};

MediaTile::Layout MediaTile::layout(int width) const {
  Layout l;
  l.leadingX = kTileStart;
  l.leadingWidth = naturalWidthOf(leading());
  l.textX = l.leadingX + l.leadingWidth + kTileGap;
  int end = width - kTileEnd;
  if (trailingShown()) {
    // From the end: more, favourite, the offline mark, the trailing button.
    l.moreX = end - kTileButton;
    int x = l.moreX;
    if (favoriteGiven_) x -= kTileButton;
    l.favoriteX = x;
    if (offlineMark_) x -= kOfflineIcon + 2 * kOfflineMargin;
    l.offlineX = x + kOfflineMargin;
    if (trailingGiven_) x -= kTileButton;
    l.trailingX = x;
    end = x - kTileGap;
  }
  l.textWidth = std::max(0, end - l.textX);
  return l;
}

// The row's accessible object: every row has one (the list gives it its role), but only
// assistive technology asks for its children, and the row makes its buttons for that. It reads as
// the row shows: named by the title, described by the line under it.
namespace {

gint (*mediaTileBaseChildCount)(AtkObject*) = nullptr;
AtkObject* (*mediaTileBaseChild)(AtkObject*, gint) = nullptr;
const gchar* (*mediaTileBaseName)(AtkObject*) = nullptr;
const gchar* (*mediaTileBaseDescription)(AtkObject*) = nullptr;

// What the row's callbacks read, while the row lives.
std::function<std::string()> readingOf(AtkObject* object, std::function<std::string()> widgets::WidgetCallbacks::*which) {
  return widgets::whileWidgetLives(object, [which](widgets::WidgetCallbacks& c) { return c.*which; });
}

void mediaTileAccessibleMakeButtons(AtkObject* object) {
  if (const auto make = widgets::whileWidgetLives(object, [](widgets::WidgetCallbacks& c) { return c.beforeChildren; }))
    make();
}

// The text read now, held by the accessible until the next ask, as its answers are.
const gchar* heldText(AtkObject* object, const char* key, const std::string& text) {
  gchar* held = g_strdup(text.c_str());
  g_object_set_data_full(G_OBJECT(object), key, held, g_free);
  return held;
}

const gchar* mediaTileAccessibleName(AtkObject* object) {
  const auto name = object->name ? nullptr : readingOf(object, &widgets::WidgetCallbacks::name);
  if (!name) return mediaTileBaseName(object);
  return heldText(object, "corvanta-media-tile-name", name());
}

const gchar* mediaTileAccessibleDescription(AtkObject* object) {
  const auto description = object->description ? nullptr : readingOf(object, &widgets::WidgetCallbacks::description);
  if (!description) return mediaTileBaseDescription(object);
  return heldText(object, "corvanta-media-tile-description", description());
}

gint mediaTileAccessibleChildCount(AtkObject* object) {
  mediaTileAccessibleMakeButtons(object);
  return mediaTileBaseChildCount(object);
}

AtkObject* mediaTileAccessibleChild(AtkObject* object, gint index) {
  mediaTileAccessibleMakeButtons(object);
  return mediaTileBaseChild(object, index);
}

GType mediaTileAccessibleType() {
  static const GType type = [] {
    GTypeQuery base;
    g_type_query(GTK_TYPE_CONTAINER_ACCESSIBLE, &base);
    return g_type_register_static_simple(
        GTK_TYPE_CONTAINER_ACCESSIBLE, "CorvantaMediaTileAccessible", base.class_size,
        [](gpointer klass, gpointer) {
          auto* atk = ATK_OBJECT_CLASS(klass);
          mediaTileBaseChildCount = atk->get_n_children;
          mediaTileBaseChild = atk->ref_child;
          mediaTileBaseName = atk->get_name;
          mediaTileBaseDescription = atk->get_description;
          atk->get_n_children = mediaTileAccessibleChildCount;
          atk->ref_child = mediaTileAccessibleChild;
          atk->get_name = mediaTileAccessibleName;
          atk->get_description = mediaTileAccessibleDescription;
        },
        base.instance_size, nullptr, GTypeFlags(0));
  }();
  return type;
}

}  // namespace

MediaTile::MediaTile(state::ProviderContainer& container)
    : Glib::ObjectBase("CorvantaMediaTile"), container_(container), offlineIndex_(container.read(mediaOfflineIndexProvider)) {
  static const bool accessibleTypeSet = [this] {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()), mediaTileAccessibleType());
    return true;
  }();
  (void)accessibleTypeSet;
  set_name("media-tile");
  artwork_ = Gtk::make_managed<widgets::ArtworkImage>(container, "", "", false, 44, 8);
  addMark(*artwork_);
  text_ = Gtk::make_managed<MediaTileText>();
  text_->setOnReadingChanged([this] {
    if (!rowReadingAsked_) return;
    // A change of what the row paints (a resume bar, a badge's place) is news to a reader only when
    // the words it reads changed.
    std::string name = text_->title(), description = text_->accessibleDescription();
    const bool nameChanged = name != saidName_, descriptionChanged = description != saidDescription_;
    if (!nameChanged && !descriptionChanged) return;
    saidName_ = std::move(name);
    saidDescription_ = std::move(description);
    if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(gobj()))) {
      if (nameChanged) g_object_notify(G_OBJECT(accessible), "accessible-name");
      if (descriptionChanged) g_object_notify(G_OBJECT(accessible), "accessible-description");
    }
  });
  addMark(*text_);
  show_all();

  signal_query_tooltip().connect(sigc::mem_fun(*this, &MediaTile::queryTooltip), false);
  nowPlaying_ = &playback::watchNowPlaying(*this, container, "", [this](bool current) { applyCurrent(current); });
  widgets::bindWatch(*this, container, network::networkStatusControllerProvider,
                     [this](const network::NetworkStatus&) { applyFavorite(); });
  MediaSelectionScope::watch(*this, [this] { applySelection(); });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { applyTexts(); });
  widgets::OverlayHost::setUnmadeControls(*this, [this] { return unmadeButtonPlaces(); });
}

MediaTile::~MediaTile() {
  // Its accessible's callbacks read the row: they go before any of it does.
  accessibleCallbacks_.forget();
}

Glib::RefPtr<Atk::Object> MediaTile::get_accessible_vfunc() {
  auto accessible = widgets::ArtworkLayer::get_accessible_vfunc();
  if (widgets::WidgetCallbacks* callbacks =
          accessibleCallbacks_.bindOnce(accessible ? accessible->gobj() : nullptr, GTK_WIDGET(gobj()))) {
    callbacks->name = [this] {
      rowReadingAsked();
      return text().title();
    };
    callbacks->description = [this] {
      rowReadingAsked();
      return text().accessibleDescription();
    };
    callbacks->beforeChildren = [this] { moreButton(); };
  }
  return accessible;
}

void MediaTile::rowReadingAsked() {
  if (std::exchange(rowReadingAsked_, true)) return;
  saidName_ = text_->title();
  saidDescription_ = text_->accessibleDescription();
}

// Two real buttons per row are much of what a long list pays to show: they come when something may
// use them, and the row paints their icons until then.
void MediaTile::ensureButtons() {
  if (more_) return;
  hostEvents_.disconnect();
  favorite_ = Gtk::make_managed<MediaTileButton>(theme::favoriteIcon(false), 20);
  favorite_->set_name("media-tile-favorite");
  favorite_->set_no_show_all(true);
  favorite_->signal_clicked().connect([this] {
    if (inputs_ && inputs_->onToggleFavorite && !offline()) inputs_->onToggleFavorite();
  });
  addMark(*favorite_);
  favorite_->set_visible(favoriteGiven_);
  more_ = Gtk::make_managed<MediaMoreButton>(container_);
  addMark(*more_);
  more_->show();
  applyMoreItem();
  applyTrailing();
  applyFavorite();
  for (Gtk::Widget* control : {static_cast<Gtk::Widget*>(trailing_), static_cast<Gtk::Widget*>(favorite_),
                               static_cast<Gtk::Widget*>(more_)}) {
    if (!control) continue;
    control->set_child_visible(!selectionActive_);
    // Placed at once: the focus moves by the controls' places, and callers read them.
    int minimum = 0, natural = 0;
    control->get_preferred_width(minimum, natural);
    control->get_preferred_height(minimum, natural);
  }
  if (get_realized()) {
    Gtk::Allocation allocation = get_allocation();
    size_allocate(allocation);
  }
  queue_draw();
}

MediaTileButton* MediaTile::trailingButton() {
  ensureButtons();
  return trailing_;
}

MediaTileButton& MediaTile::favoriteButton() {
  ensureButtons();
  return *favorite_;
}

MediaMoreButton& MediaTile::moreButton() {
  ensureButtons();
  return *more_;
}

void MediaTile::makeTrailing() {
  trailing_ = Gtk::make_managed<MediaTileButton>("bookmark-new-symbolic", 20);
  trailing_->set_no_show_all(true);
  trailing_->signal_clicked().connect([this] {
    if (inputs_ && inputs_->trailing && inputs_->trailing->action) inputs_->trailing->action();
  });
  addMark(*trailing_);
  trailing_->set_child_visible(!selectionActive_);
}

// Made for the first item that asks for it: most lists never do.
void MediaTile::applyTrailing() {
  if (!more_) return;
  if (trailingGiven_ && !trailing_) makeTrailing();
  if (!trailing_) return;
  trailing_->set_visible(trailingGiven_);
  if (!trailingGiven_ || !inputs_ || !inputs_->trailing) return;
  trailing_->set_name(inputs_->trailing->name.empty() ? "media-tile-trailing-button" : inputs_->trailing->name);
  trailing_->setIcon(inputs_->trailing->icon);
  if (trailing_->get_tooltip_text() != inputs_->trailing->tooltip) trailing_->set_tooltip_text(inputs_->trailing->tooltip);
  trailing_->setAccessibleName(inputs_->trailing->tooltip);
}

void MediaTile::applyMoreItem() {
  if (!more_) return;
  if (!inputs_) {
    more_->setItem(MediaItem(MediaItem::Fields{}), "", {});
    return;
  }
  MediaActionsOptions options;
  options.getAccessToken = inputs_->getAccessToken;
  options.onToggleFavorite = inputs_->onToggleFavorite;
  more_->setItem(inputs_->item, inputs_->userId, std::move(options));
}

void MediaTile::on_realize() {
  widgets::ArtworkLayer::on_realize();
  if (more_ || !get_window()) return;
  // The row has no window: the pointer's events go to the widget owning the one it draws on.
  gpointer owner = nullptr;
  gdk_window_get_user_data(get_window()->gobj(), &owner);
  if (!owner || owner == gobj()) return;
  hostEvents_ = Glib::wrap(GTK_WIDGET(owner))->signal_event().connect(sigc::mem_fun(*this, &MediaTile::onHostEvent), false);
}

void MediaTile::on_unrealize() {
  hostEvents_.disconnect();
  widgets::ArtworkLayer::on_unrealize();
}

bool MediaTile::onHostEvent(GdkEvent* event) {
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
    case GDK_ENTER_NOTIFY:
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
      break;
    default:
      return false;
  }
  double x = 0, y = 0;
  if (!get_mapped() || !get_window() || event->any.window != get_window()->gobj() || !gdk_event_get_coords(event, &x, &y)) {
    return false;
  }
  const Gtk::Allocation area = get_allocation();
  if (x < area.get_x() || x >= area.get_x() + area.get_width() || y < area.get_y() ||
      y >= area.get_y() + area.get_height()) {
    return false;
  }
  const bool press = event->type == GDK_TOUCH_BEGIN || (event->type == GDK_BUTTON_PRESS && event->button.button == 1);
  ensureButtons();
  if (!press || !trailingShown()) return false;
  // A touch comes with no pointer before it: a press on a painted button is that button's click,
  // taken before the list's own gestures see it.
  for (Gtk::Button* button : {static_cast<Gtk::Button*>(trailing_), static_cast<Gtk::Button*>(favorite_),
                              static_cast<Gtk::Button*>(more_)}) {
    if (!button || !button->get_visible()) continue;
    const Gtk::Allocation place = button->get_allocation();
    if (x >= place.get_x() && x < place.get_x() + place.get_width() && y >= place.get_y() &&
        y < place.get_y() + place.get_height()) {
      if (button->is_sensitive()) button->clicked();
      return true;
    }
  }
  return false;
}

bool MediaTile::on_focus(Gtk::DirectionType direction) {
  ensureButtons();
  return widgets::ArtworkLayer::on_focus(direction);
}


Gtk::Widget& MediaTile::leading() const {
  if (check_) return *check_;
  if (marker_) return *marker_;
  return *artwork_;
}

// Most rows never show the current item: the marker wraps the artwork only once one does.
void MediaTile::ensureMarker() {
  if (marker_) return;
  Gtk::Container* holder = artwork_->get_parent();
  holder->remove(*artwork_);
  marker_ = Gtk::make_managed<playback::NowPlayingMarker>(container_, inputs_ ? inputs_->item.id() : "", 8, *artwork_);
  static_cast<Gtk::Widget*>(marker_)->show();
  if (check_) {
    check_->setChild(*marker_);
  } else {
    addMark(*marker_);
  }
  queue_resize();
}

SelectionCheck& MediaTile::selectionCheck() {
  if (!check_) {
    Gtk::Widget& inner = leading();
    remove(inner);
    check_ = Gtk::make_managed<SelectionCheck>();
    check_->setChild(inner);
    check_->show();
    addMark(*check_);
    queue_resize();
  }
  return *check_;
}

void MediaTile::get_preferred_width_vfunc(int& minimum, int& natural) const {
  const Layout l = layout(0);
  // At no width the trailing controls start left of the row by the room they take.
  minimum = l.textX + (trailingShown() ? kTileGap - l.trailingX : kTileEnd);
  natural = minimum + naturalWidthOf(*text_);
}

void MediaTile::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = std::max({naturalHeightOf(leading()), naturalHeightOf(*text_), kTileButton});
}

void MediaTile::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

Gdk::Rectangle MediaTile::placeMark(Gtk::Widget& mark, int width, int height) {
  const Layout l = layout(width);
  int x = 0, w = 0, h = 0;
  if (&mark == &leading()) {
    x = l.leadingX;
    w = l.leadingWidth;
    h = std::min(height, naturalHeightOf(mark));
  } else if (&mark == text_) {
    x = l.textX;
    w = l.textWidth;
    int minimum = 0;
    text_->get_preferred_height_for_width(w, minimum, h);
    h = std::min(height, h);
  } else if (&mark == favorite_ || &mark == more_ || &mark == trailing_) {
    x = &mark == favorite_ ? l.favoriteX : &mark == more_ ? l.moreX : l.trailingX;
    w = kTileButton;
    h = std::min(height, kTileButton);
  } else {
    return widgets::ArtworkLayer::placeMark(mark, width, height);
  }
  if (get_direction() == Gtk::TEXT_DIR_RTL) x = width - x - w;
  return Gdk::Rectangle(x, (height - h) / 2, w, h);
}

std::vector<Gdk::Rectangle> MediaTile::unmadeButtonPlaces() const {
  std::vector<Gdk::Rectangle> places;
  if (more_ || !inputs_ || !trailingShown()) return places;
  const int width = get_allocated_width(), height = get_allocated_height();
  const Layout l = layout(width);
  const int h = std::min(height, kTileButton);
  const auto add = [&](int x) {
    if (get_direction() == Gtk::TEXT_DIR_RTL) x = width - x - kTileButton;
    places.emplace_back(x, (height - h) / 2, kTileButton, h);
  };
  if (trailingGiven_ && inputs_->trailing) add(l.trailingX);
  if (favoriteGiven_) add(l.favoriteX);
  add(l.moreX);
  return places;
}

Gdk::Rectangle MediaTile::offlineMarkArea() const {
  if (!offlineMark_ || !trailingShown()) return {};
  const int width = get_allocated_width();
  int x = layout(width).offlineX;
  if (get_direction() == Gtk::TEXT_DIR_RTL) x = width - x - kOfflineIcon;
  return Gdk::Rectangle(x, (get_allocated_height() - kOfflineIcon) / 2, kOfflineIcon, kOfflineIcon);
}

bool MediaTile::isDense(const Gtk::Widget& widget) { return mediaTileIsDense(widget); }

bool MediaTile::offline() const {
  return container_.read(network::networkStatusControllerProvider) == network::NetworkStatus::offline;
}

void MediaTile::bind(MediaTileInputs inputs) {
  const bool sameItem = inputs_ && inputs_->item.id() == inputs.item.id() && inputs_->userId == inputs.userId;
  const bool sameSource = sameItem && inputs_->item.chatId() == inputs.item.chatId();
  inputs_ = std::move(inputs);
  const auto& item = inputs_->item;
  const bool video = item.kind() == MediaKind::video;

  std::optional<widgets::ArtworkSource> source;
  if (item.sourceTitle()) source = widgets::ArtworkSource{item.chatId(), *item.sourceTitle()};
  artwork_->rebind(inputs_->userId, item.id(), video, source);
  if (marker_) marker_->setMediaId(item.id());
  nowPlaying_->setMediaId(item.id());

  applyMoreItem();

  if (!sameItem) {
    // Until the new item's answers come, it reads as not downloaded and without a resume entry.
    offline_ = {};
    resumeMs_.reset();
    offlineWatch_ = offlineIndex_->watch(
        {inputs_->userId, item.id()}, [this](const offline_media::OfflineMediaStatusInfo& info) { applyOffline(info); });
    resumeWatch_ = container_.listen(
        playback::resumePositionsControllerProvider,
        [this](const std::map<std::string, std::int64_t>& positions) {
          if (!inputs_) return;
          const auto found = positions.find(inputs_->item.id());
          const auto entry = found == positions.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
          // Only this row's entry matters: another item's position leaves the row alone.
          if (entry != resumeMs_) applyResume(entry);
        },
        true);
  }
  if (!sameSource) {
    sourceWatch_ = {};
    text_->setSourcePhoto(std::nullopt);
  }
  if (inputs_->showSource && item.sourceTitle() && !sameSource) {
    sourceWatch_ = container_.listen(
        artwork::chatPhotoFileProvider({item.chatId(), inputs_->userId}),
        [this](const state::AsyncValue<artwork::ArtworkFile>& value) {
          std::optional<std::string> file;
          if (!value.isLoading() && !value.hasError() && value.hasValue()) file = value.requireValue();
          text_->setSourcePhoto(file);
        },
        true);
  }
  const bool trailingBefore = trailingGiven_, favoriteBefore = favoriteGiven_;
  trailingGiven_ = inputs_->trailing.has_value();
  favoriteGiven_ = static_cast<bool>(inputs_->onToggleFavorite);
  applyTrailing();
  if (favorite_) favorite_->set_visible(favoriteGiven_);
  if (trailingBefore != trailingGiven_ || favoriteBefore != favoriteGiven_) queue_allocate();
  applyTexts();
  applyFavorite();
  applySelection();
  applyResume(resumeMs_);
  applyOffline(offline_);
}

void MediaTile::unbind() {
  offlineWatch_.reset();
  resumeWatch_ = {};
  sourceWatch_ = {};
  if (inputs_) {
    inputs_->onTap = nullptr;
    inputs_->onToggleFavorite = nullptr;
    if (inputs_->trailing) inputs_->trailing->action = nullptr;
  }
  // A later bind of the same item watches again.
  inputs_.reset();
  applyMoreItem();
}

void MediaTile::tap() {
  if (!inputs_) return;
  auto selection = MediaSelectionScope::maybeOf(*this);
  if (selection && selection->isActive()) {
    selection->toggle(inputs_->item);
    return;
  }
  if (inputs_->onTap) inputs_->onTap();
}

void MediaTile::longPress() {
  if (!inputs_) return;
  if (auto selection = MediaSelectionScope::maybeOf(*this)) selection->toggle(inputs_->item);
}

void MediaTile::applyTexts() {
  if (!inputs_) return;
  const auto& texts = widgets::localizationsFor(*this);
  const auto& item = inputs_->item;
  text_->setTitle(mediaTileTitle(item, texts), current_);
  text_->setFacts(mediaTileSubtitle(item, resumeMs_, inputs_->playlistCount, texts));
  if (inputs_->showKind) {
    text_->setBadge(item.kind() == MediaKind::video ? texts.video() : texts.mediaTypeMusic(), item.kind());
  } else {
    text_->setBadge(std::nullopt, item.kind());
  }
  if (inputs_->showSource && item.sourceTitle()) {
    text_->setSource(localization::bidiIsolate(*item.sourceTitle()), sourceDescription(texts, item));
  } else {
    text_->setSource(std::nullopt);
  }
  applyOffline(offline_);
  applyFavorite();
}

void MediaTile::applySelection() {
  auto selection = MediaSelectionScope::maybeOf(*this);
  const bool active = selection && selection->isActive();
  const bool selected = active && inputs_ && selection->contains(inputs_->item.id());
  if (active != selectionActive_ || selected != selected_) {
    const bool wasActive = selectionActive_;
    selectionActive_ = active;
    selected_ = selected;
    if (wasActive != active) applyTrailingVisibility();
    queue_draw();
  }
  if (selected_ || check_) selectionCheck().setSelected(selected_);
}

// Outside a selection the trailing controls show; the widgets keep their own visibility.
void MediaTile::applyTrailingVisibility() {
  for (Gtk::Widget* control : {static_cast<Gtk::Widget*>(trailing_), static_cast<Gtk::Widget*>(favorite_),
                               static_cast<Gtk::Widget*>(more_)}) {
    if (control) control->set_child_visible(!selectionActive_);
  }
  queue_allocate();
  queue_draw();
}

void MediaTile::applyOffline(const offline_media::OfflineMediaStatusInfo& info) {
  offline_ = info;
  auto mark = mediaTileOfflineMark(info, widgets::localizationsFor(*this));
  const bool shown = offlineMark_.has_value();
  if (mark.has_value() == shown && (!mark || (mark->icon == offlineMark_->icon && mark->tint == offlineMark_->tint &&
                                              mark->text == offlineMark_->text))) {
    return;
  }
  offlineMark_ = std::move(mark);
  text_->setOfflineNote(offlineMark_ ? offlineMark_->text : std::string());
  set_has_tooltip(offlineMark_.has_value());
  if (shown != offlineMark_.has_value()) {
    queue_allocate();
  } else {
    queue_draw();
  }
}

void MediaTile::applyResume(std::optional<std::int64_t> resumeMs) {
  const bool changed = resumeMs != resumeMs_;
  resumeMs_ = resumeMs;
  resumeFraction_ = inputs_ ? mediaTileResumeFraction(inputs_->item, resumeMs_) : std::nullopt;
  text_->setResume(resumeFraction_);
  if (changed && inputs_) {
    text_->setFacts(mediaTileSubtitle(inputs_->item, resumeMs_, inputs_->playlistCount,
                                      widgets::localizationsFor(*this)));
  }
}

void MediaTile::applyCurrent(bool current) {
  current_ = current;
  if (current) ensureMarker();
  text_->setTitle(text_->title(), current);
}

void MediaTile::applyFavorite() {
  if (!inputs_ || !favoriteGiven_) return;
  if (!favorite_) {
    queue_draw();
    return;
  }
  const bool favorite = inputs_->item.isFavorite();
  favorite_->setIcon(theme::favoriteIcon(favorite));
  favorite_->setTint(favorite ? "accent" : "textMuted");
  const bool isOffline = offline();
  favorite_->set_sensitive(!isOffline);
  const auto& texts = widgets::localizationsFor(*this);
  std::string tip;
  if (auto hint = isOffline ? widgets::offlineActionHint(container_, *favorite_) : std::nullopt) {
    tip = *hint;
  } else {
    tip = favorite ? texts.removeFromFavorites() : texts.addToFavorites();
  }
  // A recycled row asks this at every bind: only a new text touches the tooltip and the name.
  if (tip == favoriteTip_) return;
  favoriteTip_ = tip;
  favorite_->set_tooltip_text(tip);
  favorite_->setAccessibleName(tip);
}

bool MediaTile::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width(), height = get_allocated_height();
  const auto& tokens = theme::tokensFor(*this);
  if (selected_) {
    widgets::roundedRectangle(cr, 0, 0, width, height, 12);
    widgets::setSourceArgb(cr, tokens.surface2);
    cr->fill();
  }
  drawChildren(cr);
  if (!more_ && trailingShown()) paintUnmadeButtons(cr);
  if (const Gdk::Rectangle area = offlineMarkArea(); area.get_width() > 0) {
    const auto color = mediaTileToken(*this, mediaTileTintToken(offlineMark_->tint));
    paintMediaGlyph(cr, *this, offlineMark_->icon, kOfflineIcon, mediaTileRgba(color.value_or(tokens.textMuted)),
                    area.get_x(), area.get_y());
  }
  if (focusInside_) {
    cr->save();
    widgets::setSourceArgb(cr, tokens.accent);
    cr->set_line_width(2);
    widgets::roundedRectangle(cr, 1, 1, width - 2, height - 2, 12);
    cr->stroke();
    cr->restore();
  }
  return false;
}

// The icons the buttons paint, where they will go; no widget is made before one is needed.
void MediaTile::paintUnmadeButtons(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!inputs_) return;
  const int width = get_allocated_width(), height = get_allocated_height();
  const Layout l = layout(width);
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  const Gdk::RGBA plain = flatButtonColor();
  const auto paint = [&](const std::string& icon, int pixels, const Gdk::RGBA& color, int x) {
    if (rtl) x = width - x - kTileButton;
    paintMediaGlyph(cr, *this, icon, pixels, color, x + (kTileButton - pixels) / 2.0, (height - pixels) / 2.0);
  };
  if (trailingGiven_ && inputs_->trailing) paint(inputs_->trailing->icon, 20, plain, l.trailingX);
  if (favoriteGiven_) {
    const auto tint = mediaTileToken(*this, inputs_->item.isFavorite() ? "accent" : "textMuted");
    paint(theme::favoriteIcon(inputs_->item.isFavorite()), 20, tint ? mediaTileRgba(*tint) : plain, l.favoriteX);
  }
  paint("view-more-symbolic", 24, plain, l.moreX);
}

namespace {

// The colour of a flat icon button by the style path and state of the row it would be in. The rows
// of a list share path and state, and a style of its own per row costs a style lookup per row.
using FlatButtonColors = std::map<std::pair<std::string, Gtk::StateFlags>, Gdk::RGBA>;

FlatButtonColors& flatButtonColors() {
  static FlatButtonColors colors;
  return colors;
}

}  // namespace

const Gdk::RGBA& MediaTile::flatButtonColor() {
  const Gtk::StateFlags state = get_style_context()->get_state();
  if (buttonColor_ && buttonColorState_ == state) return *buttonColor_;
  gchar* path = gtk_widget_path_to_string(gtk_widget_get_path(Gtk::Widget::gobj()));
  auto key = std::make_pair(std::string(path), state);
  g_free(path);
  auto& colors = flatButtonColors();
  auto found = colors.find(key);
  if (found == colors.end()) {
    auto style = widgets::flatIconButtonStyle(*this);
    style->set_state(state);
    // A handful of lists and states are in use; a change of style starts over.
    if (colors.size() >= 64) colors.clear();
    found = colors.emplace(std::move(key), style->get_color(state)).first;
  }
  buttonColor_ = found->second;
  buttonColorState_ = state;
  return *buttonColor_;
}

void MediaTile::on_style_updated() {
  widgets::ArtworkLayer::on_style_updated();
  // The row's style changed, perhaps with the style sheet: the colours are worked out again.
  buttonColor_.reset();
  flatButtonColors().clear();
}

// The ring shows while the focus is on one of the row's controls.
void MediaTile::on_set_focus_child(Gtk::Widget* child) {
  widgets::ArtworkLayer::on_set_focus_child(child);
  if ((child != nullptr) == focusInside_) return;
  focusInside_ = child != nullptr;
  queue_draw();
}

bool MediaTile::queryTooltip(int x, int y, bool keyboardTooltip, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
  const Gdk::Rectangle area = offlineMarkArea();
  if (keyboardTooltip || area.get_width() == 0) return false;
  if (x < area.get_x() || x >= area.get_x() + area.get_width() || y < area.get_y() ||
      y >= area.get_y() + area.get_height()) {
    return false;
  }
  tooltip->set_text(offlineMark_->text);
  return true;
}

// ---- useMediaTiles ----

namespace {

class MediaTileRows final : public widgets::RowFactory {
 public:
  MediaTileRows(state::ProviderContainer& container, std::function<MediaTileInputs(std::size_t)> inputsAt)
      : container_(container), inputsAt_(std::move(inputsAt)) {}
  Gtk::Widget* createRow() override { return new MediaTile(container_); }
  void bindRow(Gtk::Widget& row, std::size_t index) override { static_cast<MediaTile&>(row).bind(inputsAt_(index)); }
  void unbindRow(Gtk::Widget& row) override { static_cast<MediaTile&>(row).unbind(); }

 private:
  state::ProviderContainer& container_;
  std::function<MediaTileInputs(std::size_t)> inputsAt_;
};

}  // namespace

void useMediaTiles(widgets::VirtualList& list, state::ProviderContainer& container,
                   std::function<MediaTileInputs(std::size_t)> inputsAt) {
  list.setFactory(std::make_shared<MediaTileRows>(container, std::move(inputsAt)));
  list.setRowHeight(MediaTile::heightFor(MediaTile::isDense(list)));
  followWindowWidth(list, [&list](int width) { list.setRowHeight(MediaTile::heightFor(width >= 600)); });
  list.signalActivated().connect([&list](std::size_t index) {
    if (auto* tile = dynamic_cast<MediaTile*>(list.rowForIndex(index))) tile->tap();
  });
}

}  // namespace corvanta::library
