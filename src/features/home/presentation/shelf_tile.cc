#include "features/home/presentation/shelf_tile.h"

#include <atk/atk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gdkmm/general.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "core/localization/text_direction.h"
#include "features/home/presentation/shelf_media_actions.h"
#include "features/playback/presentation/now_playing_marker.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {

namespace {

constexpr const char* kShelfCss =
    ".shelf-overlay-button { background-color: rgba(0, 0, 0, 0.45); color: #ffffff; border-radius: 9999px;"
    " background-image: none; box-shadow: none; border: none; padding: 0; }\n"
    ".shelf-overlay-button:hover { background-color: rgba(0, 0, 0, 0.6); }\n"
    ".shelf-more-button { min-width: 32px; min-height: 32px; margin: 4px; }\n"
    ".shelf-play-button { min-width: 48px; min-height: 48px; }\n"
    // The title starts where a title without a chevron starts; the padding is on the chevron's side.
    ".shelf-header-open { border-radius: 12px; padding: 0 4px 0 0; min-height: 48px; }\n"
    ".shelf-header-open:dir(rtl) { padding: 0 0 0 4px; }\n"
    ".shelf-drop-tile { border-radius: 12px; }\n";

// Shows the vertical middle of its square child in a box of the child's width and `height`,
// clipped to rounded corners.
class ShelfCenterCrop : public Gtk::Box {
 public:
  ShelfCenterCrop(Gtk::Widget& child, int width, int height) : width_(width), height_(height) {
    set_size_request(width, height);
    pack_start(child, false, false);
  }

 protected:
  void get_preferred_height_vfunc(int& minimum, int& natural) const override { minimum = natural = height_; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override { minimum = natural = width_; }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    set_allocation(allocation);
    for (Gtk::Widget* child : get_children()) {
      int childMin = 0, childNat = 0;
      child->get_preferred_height(childMin, childNat);
      const int side = std::max(allocation.get_width(), childMin);
      Gtk::Allocation inner(allocation.get_x(), allocation.get_y() + (allocation.get_height() - side) / 2,
                            allocation.get_width(), side);
      child->size_allocate(inner);
    }
    set_clip(allocation);
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    widgets::roundedRectangle(cr, 0, 0, get_allocated_width(), get_allocated_height(), 12);
    cr->clip();
    // Only the image is drawn: the box's own style frame was never given a size, since the box
    // places its child itself, and drawing it would draw a frame of no (or negative) size.
    for (Gtk::Widget* child : get_children()) propagate_draw(*child, cr);
    return false;
  }

 private:
  int width_;
  int height_;
};

// Between the artwork's slot and the title.
constexpr int kTextGap = 8;

std::string titleFallback(const l10n::AppLocalizations& texts, const library::MediaItem& item) {
  return item.kind() == library::MediaKind::video ? texts.video() : texts.audio();
}

}  // namespace

Gtk::Label* shelfTileLabel(theme::TextRole role, int lines, const std::string& name) {
  auto* label = widgets::wrappedLabel(role, name);
  label->set_lines(lines);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_max_width_chars(1);  // as wide as the tile, not as the text
  return label;
}

void applyShelfStyle(Gtk::Widget& widget) {
  static Glib::RefPtr<Gtk::CssProvider> provider;
  if (!provider) {
    provider = Gtk::CssProvider::create();
    provider->load_from_data(kShelfCss);
  }
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// ---- ShelfPressArea ----

ShelfPressArea::ShelfPressArea() {
  set_visible_window(false);
  set_can_focus(true);
  add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK |
             Gdk::KEY_PRESS_MASK);
  press_ = Gtk::GestureMultiPress::create(*this);
  press_->set_button(0);
  press_->signal_pressed().connect([this](int, double, double) {
    longPressFired_ = false;
    if (press_->get_current_button() != GDK_BUTTON_SECONDARY) return;
    press_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    menu();
  });
  press_->signal_released().connect([this](int presses, double, double) {
    if (longPressFired_ || presses != 1 || press_->get_current_button() != GDK_BUTTON_PRIMARY) return;
    if (onActivate) onActivate();
  });
  longPress_ = Gtk::GestureLongPress::create(*this);
  longPress_->signal_pressed().connect([this](double, double) {
    longPressFired_ = true;
    menu();
  });
}

void ShelfPressArea::describe(std::string name, std::string description) {
  accessibleName_ = std::move(name);
  accessibleDescription_ = std::move(description);
  if (accessible_.made()) applyDescription();
}

Glib::RefPtr<Atk::Object> ShelfPressArea::get_accessible_vfunc() {
  auto accessible = Gtk::EventBox::get_accessible_vfunc();
  if (accessible_.firstAsk()) applyDescription();
  return accessible;
}

void ShelfPressArea::applyDescription() {
  widgets::describeAccessible(*this, ATK_ROLE_PUSH_BUTTON, accessibleName_, accessibleDescription_);
}

void ShelfPressArea::menu() {
  if (onMenu) onMenu();
}

bool ShelfPressArea::on_key_press_event(GdkEventKey* event) {
  const bool shift = (event->state & GDK_SHIFT_MASK) != 0;
  const bool control = (event->state & GDK_CONTROL_MASK) != 0;
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      if (!is_focus()) break;  // a focused button inside answers for itself
      if (onActivate) onActivate();
      return true;
    case GDK_KEY_Menu:
      if (!onMenu) break;
      menu();
      return true;
    case GDK_KEY_F10:
      if (!shift || control || !onMenu) break;
      menu();
      return true;
    default: break;
  }
  return Gtk::EventBox::on_key_press_event(event);
}

bool ShelfPressArea::on_enter_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) setHovered(true);
  return false;
}

bool ShelfPressArea::on_leave_notify_event(GdkEventCrossing* event) {
  // The area's input window lies under its children's windows, beside them rather than around
  // them: moving onto the more button is a plain leave, which must not hide the button (its going
  // would put the pointer back on the area, and show it again, without end). Where the pointer is
  // decides.
  if (event->detail != GDK_NOTIFY_INFERIOR) followPointer(event);
  return false;
}

void ShelfPressArea::followPointer(GdkEventCrossing* event) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(gobj()));  // the parent's: the area has none to draw on
  GdkDevice* device = gdk_event_get_device(reinterpret_cast<GdkEvent*>(event));
  if (!window || !device || gdk_device_get_source(device) == GDK_SOURCE_KEYBOARD) {
    setHovered(false);
    return;
  }
  int x = 0, y = 0;
  gdk_window_get_device_position(window, device, &x, &y, nullptr);
  const Gtk::Allocation a = get_allocation();
  setHovered(x >= a.get_x() && y >= a.get_y() && x < a.get_x() + a.get_width() && y < a.get_y() + a.get_height());
}

void ShelfPressArea::setHovered(bool hovered) {
  if (hovered == hovered_) return;
  hovered_ = hovered;
  if (onHover) onHover(hovered);
}

// ---- tileArtwork ----

Gtk::Widget* tileArtwork(state::ProviderContainer& container, const std::string& accountId,
                         const library::MediaItem& item, int size, std::optional<int> artworkHeight) {
  std::optional<widgets::ArtworkSource> source;
  if (item.sourceTitle()) source = widgets::ArtworkSource{item.chatId(), *item.sourceTitle()};
  auto* image = Gtk::make_managed<widgets::ArtworkImage>(container, accountId, item.id(),
                                                         item.kind() == library::MediaKind::video, size, 12, source);
  image->set_size_request(size, size);
  if (!artworkHeight) return image;
  return Gtk::make_managed<ShelfCenterCrop>(*image, size, *artworkHeight);
}

// ---- ShelfTileFace ----

ShelfTileFace::ShelfTileFace(ShelfTileSize size, bool hasCaption)
    : width_(size.width),
      slotHeight_(size.slotHeight),
      artworkHeight_(size.artworkHeight.value_or(size.width)),
      titleLines_(hasCaption ? 1 : 2),
      hasCaption_(hasCaption) {
  set_name("shelf-tile-face");
  title_.setLines(titleLines_);
  title_.setWeight(Pango::WEIGHT_MEDIUM);
}

void ShelfTileFace::setArtwork(Gtk::Widget& artwork) {
  artwork_ = &artwork;
  addMark(artwork);
}

void ShelfTileFace::setMoreButton(Gtk::Widget& button) {
  more_ = &button;
  addMark(button);
}

void ShelfTileFace::setTitle(const std::string& title, bool current) {
  const bool weight = title_.setWeight(current ? Pango::WEIGHT_BOLD : Pango::WEIGHT_MEDIUM);
  const bool text = title_.setText(title);
  if (!weight && !text && current == current_) return;
  current_ = current;
  // A wrapped title may take another number of lines.
  if (titleLines_ > 1 && (text || weight)) {
    queue_resize();
  } else {
    queue_draw();
  }
}

void ShelfTileFace::setCaption(const std::string& caption) {
  if (caption_.setText(caption)) queue_draw();
}

std::optional<std::string> ShelfTileFace::captionText() const {
  if (!hasCaption_) return std::nullopt;
  return caption_.text();
}

int ShelfTileFace::textsHeight() const {
  auto& self = const_cast<ShelfTileFace&>(*this);
  const int title = title_.heightAt(self, width_);
  return title + (hasCaption_ ? caption_.lineHeight(self) : 0);
}

Gtk::SizeRequestMode ShelfTileFace::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_CONSTANT_SIZE; }

void ShelfTileFace::get_preferred_width_vfunc(int& minimum, int& natural) const { minimum = natural = width_; }

void ShelfTileFace::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = slotHeight_ + kTextGap + textsHeight();
}

Gdk::Rectangle ShelfTileFace::placeMark(Gtk::Widget& mark, int width, int height) {
  const int top = std::max(0, slotHeight_ - artworkHeight_);
  const Gdk::Rectangle artwork(0, top, width, std::min(artworkHeight_, std::max(0, height - top)));
  if (&mark == artwork_) return artwork;
  // The button sits in the artwork's top end corner.
  Gdk::Rectangle corner = widgets::ArtworkLayer::placeMark(mark, artwork.get_width(), artwork.get_height());
  corner.set_y(corner.get_y() + top);
  return corner;
}

bool ShelfTileFace::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width();
  const auto& tokens = theme::tokensFor(*this);
  const int top = slotHeight_ + kTextGap;
  cr->save();
  if (current_) {
    widgets::setSourceArgb(cr, tokens.accent);
  } else {
    Gdk::Cairo::set_source_rgba(cr, get_style_context()->get_color(get_state_flags()));
  }
  title_.paint(cr, *this, 0, top, width);
  if (hasCaption_) {
    widgets::setSourceArgb(cr, tokens.textSecondary);
    caption_.paint(cr, *this, 0, top + title_.heightAt(*this, width), width);
  }
  cr->restore();
  drawChildren(cr);
  return false;
}

void ShelfTileFace::forgetLayouts() {
  title_.reset();
  caption_.reset();
  queue_resize();
}

void ShelfTileFace::on_style_updated() {
  widgets::ArtworkLayer::on_style_updated();
  // Styles are recomputed often (a class, a state, the first show): only a new font, or text
  // scale, makes the layouts stale.
  std::string font = get_pango_context()->get_font_description().to_string() + "/" +
                     std::to_string(theme::textScaleFactor());
  if (font == fontSeen_) return;
  const bool first = fontSeen_.empty();
  fontSeen_ = std::move(font);
  if (!first) forgetLayouts();
}

void ShelfTileFace::on_direction_changed(Gtk::TextDirection previous) {
  widgets::ArtworkLayer::on_direction_changed(previous);
  forgetLayouts();
}

// ---- ShelfTile ----

ShelfTile::ShelfTile(state::ProviderContainer& container, std::string accountId, library::MediaItem item,
                     ShelfTileSize size, std::function<void()> onTap)
    : widgets::FocusRing(12),
      container_(container),
      accountId_(std::move(accountId)),
      item_(std::move(item)),
      onTap_(std::move(onTap)) {
  // One name for every tile: siblings that look alike to the style machinery share their computed
  // styles down the whole tile, and a name per item would have each tile's styles computed anew.
  set_name("shelf-tile");
  set_halign(Gtk::ALIGN_START);
  const auto caption = tileCaption(item_);
  face_ = Gtk::make_managed<ShelfTileFace>(size, caption.has_value());
  auto* artwork = tileArtwork(container_, accountId_, item_, size.width, size.artworkHeight);
  face_->setArtwork(*Gtk::make_managed<playback::NowPlayingMarker>(container_, item_.id(), 12, *artwork));
  if (caption) face_->setCaption(localization::bidiIsolate(*caption));

  press_.add(*face_);
  press_.onActivate = [this] {
    if (onTap_) onTap_();
  };
  press_.onMenu = [this] { openActions(); };
  press_.onHover = [this](bool hovered) {
    hoverHighlight_ = hovered;
    updateHighlight();
  };
  setChild(press_);

  // The ring follows the window's focus; read it once the ring has.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    focusWatch_.disconnect();
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      focusWatch_ = window->signal_set_focus().connect([this](Gtk::Widget*) {
        if (focusHighlight_ == ringShown()) return;
        focusHighlight_ = ringShown();
        updateHighlight();
      });
    }
  });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { applyTexts(); });
  playback::watchNowPlaying(*this, container_, item_.id(), [this](bool now) { setCurrent(now); });
}

ShelfTile::~ShelfTile() { focusWatch_.disconnect(); }

bool ShelfTile::showsMoreButton() const { return more_ && more_->get_visible(); }

void ShelfTile::openActions() { container_.read(shelfMediaActionsProvider).open(*this, item_, accountId_); }

void ShelfTile::applyTexts() {
  const auto& texts = widgets::localizationsFor(*this);
  const std::string title = localization::bidiIsolate(item_.displayTitle(titleFallback(texts, item_)));
  face_->setTitle(title, current_);
  // Read as shown: the line under the title, then whether it plays.
  std::vector<std::string> facts;
  if (auto caption = tileCaption(item_)) facts.push_back(*caption);
  if (current_) facts.push_back(texts.nowPlaying());
  press_.describe(title, localization::joinFacts(facts, texts.localeName()));
}

void ShelfTile::setCurrent(bool current) {
  current_ = current;
  applyTexts();
}

void ShelfTile::updateHighlight() {
  const bool shown = focusHighlight_ || hoverHighlight_;
  // Made on first need: most tiles of a page are never hovered or focused.
  if (shown && !more_) {
    more_ = container_.read(shelfMediaActionsProvider).moreButton(item_, accountId_);
    if (!more_) return;
    more_->get_style_context()->add_class("shelf-overlay-button");
    more_->get_style_context()->add_class("shelf-more-button");
    applyShelfStyle(*more_);
    more_->set_halign(Gtk::ALIGN_END);
    more_->set_valign(Gtk::ALIGN_START);
    // Leaving the button may be leaving the tile: the area is not told then.
    more_->add_events(Gdk::LEAVE_NOTIFY_MASK);
    more_->signal_leave_notify_event().connect(
        [this](GdkEventCrossing* event) {
          press_.followPointer(event);
          return false;
        },
        false);
    face_->setMoreButton(*more_);
  }
  if (more_) more_->set_visible(shown);
}

}  // namespace corvanta::home
