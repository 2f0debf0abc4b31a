#pragma once

// Home's media tile and the pieces every shelf tile shares: the pressable area (tap, Enter,
// long press, right click, the Menu key), the artwork of a media tile, and the tile itself with
// its title, caption and, while hovered or focused, the item's "more" button on the artwork.

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/gesturemultipress.h>

#include <functional>
#include <optional>
#include <string>

#include "app/domain/theme/corvanta_theme.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_layer.h"
#include "app/widgets/drawn_text.h"
#include "app/widgets/small_views.h"
#include "features/home/domain/shelf_grammar.h"
#include "features/library/domain/media_item.h"

namespace Gtk {
class Label;
}
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::home {

// A focusable area that fills its tile: a click, Enter or Space activates it; a long press, a
// right click, the Menu key or Shift+F10 ask for its menu. Tells when the pointer enters or leaves.
class ShelfPressArea : public Gtk::EventBox {
 public:
  ShelfPressArea();

  std::function<void()> onActivate;
  std::function<void()> onMenu;
  std::function<void(bool)> onHover;
  bool hovered() const { return hovered_; }
  // After the pointer left a part of the tile (the area, or a button over it): hovered while the
  // pointer is still over the area.
  void followPointer(GdkEventCrossing* event);

  // What assistive technology is told of the area: a button with `name` and `description`. Kept
  // until an assistive technology asks, so a page of tiles creates no accessible objects of its own.
  void describe(std::string name, std::string description);

 protected:
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;

 private:
  void setHovered(bool hovered);
  void menu();

  void applyDescription();

  Glib::RefPtr<Gtk::GestureMultiPress> press_;  // any button
  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
  bool longPressFired_ = false;
  bool hovered_ = false;
  widgets::DeferredAccessible accessible_;
  std::string accessibleName_;
  std::string accessibleDescription_;
};

// A media item's cover at the tile's width with corner radius 12; with an artwork height, the
// middle band of that height of the square cover.
Gtk::Widget* tileArtwork(state::ProviderContainer& container, const std::string& accountId,
                         const library::MediaItem& item, int size, std::optional<int> artworkHeight);

// What a media tile shows, as one windowless widget: the artwork (and the "more" button over its
// top end corner) at the foot of the slot, and under it the title and caption it paints itself. A
// label each would cost a style node and a size request that a page of 240 tiles feels, and a
// wrapped label is shaped again for every width it is asked about.
class ShelfTileFace : public widgets::ArtworkLayer {
 public:
  // At most 1 title line with a caption, 2 without.
  ShelfTileFace(ShelfTileSize size, bool hasCaption);

  // Takes `artwork` (the tile's slot) and the button shown over it.
  void setArtwork(Gtk::Widget& artwork);
  void setMoreButton(Gtk::Widget& button);
  void setTitle(const std::string& title, bool current);
  void setCaption(const std::string& caption);

  const std::string& titleText() const { return title_.text(); }
  int titleLines() const { return titleLines_; }
  bool titleAccented() const { return current_; }
  // None without a caption.
  std::optional<std::string> captionText() const;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  Gdk::Rectangle placeMark(Gtk::Widget& mark, int width, int height) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;
  void on_direction_changed(Gtk::TextDirection previous) override;

 private:
  int textsHeight() const;
  void forgetLayouts();

  int width_;
  int slotHeight_;
  int artworkHeight_;
  int titleLines_;
  bool hasCaption_;
  bool current_ = false;
  Gtk::Widget* artwork_ = nullptr;
  Gtk::Widget* more_ = nullptr;
  // Painting needs mutable layouts in the const size queries.
  mutable widgets::DrawnText title_{theme::TextRole::bodySmall};
  mutable widgets::DrawnText caption_{theme::TextRole::labelSmall};
  // The style the layouts were made under: the first style of a new widget changes nothing.
  std::string fontSeen_;
};

class ShelfTile : public widgets::FocusRing {
 public:
  ShelfTile(state::ProviderContainer& container, std::string accountId, library::MediaItem item, ShelfTileSize size,
            std::function<void()> onTap);
  ~ShelfTile() override;

  const library::MediaItem& item() const { return item_; }
  bool focusHighlight() const { return focusHighlight_; }
  bool hoverHighlight() const { return hoverHighlight_; }
  bool showsMoreButton() const;
  bool current() const { return current_; }
  ShelfPressArea& pressArea() { return press_; }
  ShelfTileFace& face() { return *face_; }
  // Opens the item's actions sheet, as a long press does.
  void openActions();

 private:
  void applyTexts();
  void setCurrent(bool current);
  void updateHighlight();

  state::ProviderContainer& container_;
  std::string accountId_;
  library::MediaItem item_;
  std::function<void()> onTap_;
  ShelfPressArea press_;
  ShelfTileFace* face_ = nullptr;
  Gtk::Widget* more_ = nullptr;
  bool focusHighlight_ = false;
  bool hoverHighlight_ = false;
  bool current_ = false;
  sigc::connection focusWatch_;
};

// Loads the blocks' style sheet for `widget` (once per widget).
void applyShelfStyle(Gtk::Widget& widget);

// A tile's text: at most `lines` lines of the tile's width, cut with an ellipsis.
Gtk::Label* shelfTileLabel(theme::TextRole role, int lines, const std::string& name = {});

}  // namespace corvanta::home
