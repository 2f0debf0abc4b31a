#pragma once

// The row of one media item in every list of media, and its companions:
//
//   MediaTile          artwork with the now-playing mark, title, facts line, resume bar, offline
//                      mark, favourite and more buttons. A recycled row: build it once per list slot
//                      (`MediaTile(container)`), then `bind(inputs)` for each item it shows; a bind
//                      swaps the row's watches (offline state, resume entry, now playing, artwork)
//                      and creates no widget. Inside a MediaSelectionScope it selects instead of
//                      playing. In a VirtualList, `useMediaTiles` does the whole wiring.
//   MediaMoreButton    the three-dot button that opens the media actions sheet (`open`).
//   MediaKindSelector  two linked toggle buttons, music and video, exactly one active.
//
//   auto inputsAt = [this](std::size_t i) {
//     return library::MediaTileInputs{.item = items_[i], .userId = userId_, .onTap = [this, i] { play(i); }};
//   };
//   library::useMediaTiles(*list, container, inputsAt);

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/tooltip.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_layer.h"
#include "app/widgets/drawn_text.h"
#include "core/async/task.h"
#include "core/state/provider.h"
#include "features/library/application/media_tile_model.h"
#include "features/library/domain/media_item.h"
#include "features/library/presentation/media_actions_sheet.h"
#include "features/library/presentation/media_offline_index.h"
#include "features/offline_media/domain/offline_media_types.h"
#include "features/playback/presentation/now_playing_marker.h"

namespace Gtk {
class DrawingArea;
class Image;
class Label;
class ToggleButton;
}  // namespace Gtk
namespace corvanta::widgets {
class ArtworkFrame;
class ArtworkImage;
class VirtualList;
}  // namespace corvanta::widgets

namespace corvanta::library {

class SelectionCheck;

// ---- MediaGlyph ----

// The name assistive technology reads for a recycled row's part, given at every bind: it reaches an
// accessible object only once one was asked for, so rows that nothing reads make none.
class DeferredAccessibleName {
 public:
  void set(Gtk::Widget& widget, const std::string& name);
  // Called from the widget's get_accessible_vfunc, after the base class's.
  void asked(Gtk::Widget& widget);

 private:
  std::string name_;
  widgets::DeferredAccessible accessible_;
};

// A symbolic icon drawn in the widget's CSS colour from one rendering per icon, size and colour
// that every row shares: rows show many icons, and an image widget renders its own copy.
class MediaGlyph : public Gtk::Widget {
 public:
  MediaGlyph(std::string icon, int pixels);
  void setIcon(const std::string& icon);
  const std::string& icon() const { return icon_; }
  // What assistive technology reads; the accessible object is made only when it asks.
  void setAccessibleName(const std::string& name);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;

 private:
  std::string icon_;
  int pixels_;
  DeferredAccessibleName accessibleName_;
};

// ---- MediaTileButton ----

// A row's icon button, painting its icon itself: a child widget per button is what long lists of
// rows feel. Rows are recycled by the page: the accessible object, with the name given, is made
// only when assistive technology asks for it.
class MediaTileButton : public Gtk::Button {
 public:
  MediaTileButton(const char* icon, int pixels);
  void setIcon(const std::string& icon);
  const std::string& icon() const { return icon_; }
  // The colour token ("accent", "textMuted"…) the icon is painted in; none takes the button's
  // CSS colour.
  void setTint(std::optional<std::string> token);
  const std::optional<std::string>& tint() const { return tint_; }
  void setAccessibleName(const std::string& name);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;

 private:
  std::string icon_;
  int pixels_;
  std::optional<std::string> tint_;
  DeferredAccessibleName accessibleName_;
};

// ---- MediaMoreButton ----

class MediaMoreButton : public MediaTileButton {
 public:
  // `compact`: a 20-pixel icon. `colorClass`: a "fg-<token>" class naming the icon's colour; none
  // keeps the theme's icon colour.
  explicit MediaMoreButton(state::ProviderContainer& container, bool compact = false,
                           std::optional<std::string> colorClass = std::nullopt);

  // What the sheet is opened for; a recycled row calls it at every bind.
  void setItem(const MediaItem& item, std::string userId, MediaActionsOptions options = {});
  // Opens the media actions sheet for the item with the button's options (also for a long press
  // elsewhere). Nothing without an item.
  void open();
  void open(Gtk::Widget& context);
  const std::optional<MediaItem>& item() const { return item_; }
  const MediaActionsOptions& options() const { return options_; }

 private:
  state::ProviderContainer& container_;
  std::optional<MediaItem> item_;
  std::string userId_;
  MediaActionsOptions options_;
};

// ---- MediaKindSelector ----

class MediaKindSelector : public Gtk::Box {
 public:
  // `onChanged` hears a choice only when it differs from the value.
  MediaKindSelector(MediaKind value, std::function<void(MediaKind)> onChanged);

  MediaKind value() const { return value_; }
  // Shows another value without reporting it.
  void setValue(MediaKind value);
  // Chooses a segment as a click does.
  void choose(MediaKind kind);
  Gtk::ToggleButton& segment(MediaKind kind);

 private:
  void onToggled(MediaKind kind);
  void sync();

  MediaKind value_;
  std::function<void(MediaKind)> onChanged_;
  Gtk::ToggleButton* audio_;
  Gtk::ToggleButton* video_;
  bool syncing_ = false;
};

// ---- MediaTileText ----

// A row's texts painted by one windowless widget: the title; the facts line with the kind badge
// before it and the source chat's chip (photo and title) at its end; the resume bar under them.
// Assistive technology reads it as one label: the title, described by the badge, facts and chip.
class MediaTileText : public widgets::ArtworkLayer {
 public:
  MediaTileText();

  void setTitle(const std::string& title, bool current);
  void setFacts(const std::string& facts);
  // The badge's text and kind; none hides it.
  void setBadge(std::optional<std::string> text, MediaKind kind);
  // The chip's text and what it reads as; none hides it.
  void setSource(std::optional<std::string> title, std::string description = {});
  // The resume bar's fill (0..1); none hides it.
  void setResume(std::optional<double> fraction);
  // The chip's photo file; until one comes, the chip paints the placeholder itself and makes no
  // photo widget.
  void setSourcePhoto(std::optional<std::string> file);
  // The chip's photo widget, made with the first file (null before).
  widgets::ArtworkFrame* sourcePhoto() { return photo_; }

  const std::string& title() const { return title_.text(); }
  bool titleAccented() const { return current_; }
  const std::string& facts() const { return facts_.text(); }
  bool showsBadge() const { return badge_.has_value(); }
  bool showsSource() const { return source_.has_value(); }
  bool showsResume() const { return resume_.has_value(); }
  std::optional<double> resumeFraction() const { return resume_; }
  // The row's offline state, read after the other facts (the row paints its mark).
  void setOfflineNote(std::string note);
  std::string accessibleDescription() const;
  // Told after each change of what the texts read (the title or the description).
  void setOnReadingChanged(std::function<void()> changed) { readingChanged_ = std::move(changed); }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  Gdk::Rectangle placeMark(Gtk::Widget& mark, int width, int height) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;
  void on_direction_changed(Gtk::TextDirection previous) override;
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;

 private:
  struct Geometry;
  Geometry geometry(int width) const;
  int contentHeight() const;
  enum class Change { paint, place, height };
  void changed(Change change);
  void describe();

  // Painting needs mutable layouts in the const size queries.
  mutable widgets::DrawnText title_{theme::TextRole::bodyLarge};
  mutable widgets::DrawnText facts_{theme::TextRole::bodySmall};
  mutable widgets::DrawnText badgeText_{theme::TextRole::labelSmall};
  // The chip texts of the last few chats the row showed: a row bound again to a chat it showed
  // (the other kind shown, then this one again) shapes nothing.
  void showSourceText(const std::string& title);
  void resetTexts();
  struct SourceText {
    widgets::DrawnText text{theme::TextRole::labelSmall};
  };
  mutable widgets::KeptTexts<SourceText> sourceTexts_;
  bool current_ = false;
  std::optional<std::string> badge_;
  MediaKind badgeKind_ = MediaKind::audio;
  std::optional<std::string> source_;
  std::string sourceDescription_;
  std::string offlineNote_;
  std::optional<double> resume_;
  widgets::ArtworkFrame* photo_ = nullptr;
  widgets::DeferredAccessible accessible_;
  std::function<void()> readingChanged_;
};

// ---- MediaTile ----

// An icon button placed first among the trailing controls (the downloads list's keep button).
struct MediaTileTrailing {
  std::string icon;
  std::string tooltip;
  std::function<void()> action{};
  std::string name{};  // the button's widget name
};

// What one bind shows; the fields of the row of the same names.
struct MediaTileInputs {
  MediaItem item{MediaItem::Fields{}};
  std::string userId{};
  std::function<async::Task<std::string>()> getAccessToken{};
  // Outside a selection, what a tap does (as a rule: play the item within its list).
  std::function<void()> onTap{};
  // Given: the row shows the favourite button and the sheet offers the favourite action.
  std::function<void()> onToggleFavorite{};
  std::optional<MediaTileTrailing> trailing{};
  // A kind badge leads the facts line.
  bool showKind = false;
  // The facts line ends with the source chat's chip.
  bool showSource = false;
  std::optional<std::int64_t> playlistCount{};
};

// One container lays the row out and paints what needs no widget of its own: the offline mark,
// the selected background and the focus ring. Its widgets are the leading artwork (wrapped in a
// NowPlayingMarker once its item is current, and in a SelectionCheck once a selection starts), the
// texts, and the buttons. The buttons are made only when the pointer or the keyboard focus comes
// to the row, assistive technology reads it, or a caller asks for them: until then the row paints
// their icons where they go.
class MediaTile : public widgets::ArtworkLayer {
 public:
  explicit MediaTile(state::ProviderContainer& container);
  ~MediaTile() override;

  void bind(MediaTileInputs inputs);
  // Drops the watches and callbacks of the item bound last.
  void unbind();

  // A tap: toggles the item in the selection while one is active, else calls `onTap`.
  void tap();
  // A long press: toggles the item in the selection when a selection scope exists.
  void longPress();

  // The window that `widget` sees is at least 600 wide: rows of 56, else 64.
  static bool isDense(const Gtk::Widget& widget);
  static int heightFor(bool dense) { return dense ? 56 : 64; }

  const std::optional<MediaTileInputs>& inputs() const { return inputs_; }
  bool selectionActive() const { return selectionActive_; }
  bool selected() const { return selected_; }
  bool current() const { return current_; }
  std::optional<std::int64_t> resumeMs() const { return resumeMs_; }

  // The parts, for tests and galleries.
  MediaTileText& text() { return *text_; }
  std::optional<double> resumeFraction() const { return resumeFraction_; }
  // The offline mark, its tooltip and the colour token it is painted in (none: no mark).
  const std::optional<MediaTileOfflineMark>& offlineMark() const { return offlineMark_; }
  // Where the offline mark is painted, in the row's coordinates (empty without a mark).
  Gdk::Rectangle offlineMarkArea() const;
  // The trailing controls (trailing, favourite and more buttons, the offline mark) show outside a
  // selection.
  bool trailingShown() const { return !selectionActive_; }
  // The buttons, made on the first call. The trailing button exists while a bind gives one or
  // since one did (null otherwise).
  MediaTileButton* trailingButton();
  MediaTileButton& favoriteButton();
  MediaMoreButton& moreButton();
  bool buttonsMade() const { return more_ != nullptr; }
  // Where the buttons go while the row only paints them (none once they are made), in its coordinates.
  std::vector<Gdk::Rectangle> unmadeButtonPlaces() const;
  widgets::ArtworkImage& artwork() { return *artwork_; }
  // Made when a selection first shows on the row.
  SelectionCheck& selectionCheck();
  bool ringShown() const { return focusInside_; }
  // The row's accessible read its name or description: it tells a reader when they change.
  void rowReadingAsked();

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  Gdk::Rectangle placeMark(Gtk::Widget& mark, int width, int height) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_set_focus_child(Gtk::Widget* child) override;
  bool on_focus(Gtk::DirectionType direction) override;
  void on_realize() override;
  void on_unrealize() override;
  void on_style_updated() override;
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;

 private:
  widgets::WidgetCallbacksBinding accessibleCallbacks_;
  bool queryTooltip(int x, int y, bool keyboardTooltip, const Glib::RefPtr<Gtk::Tooltip>& tooltip);
  struct Layout;
  Layout layout(int width) const;
  Gtk::Widget& leading() const;
  void ensureMarker();
  void applyTexts();
  void applySelection();
  void applyTrailingVisibility();
  void applyOffline(const offline_media::OfflineMediaStatusInfo& info);
  void applyResume(std::optional<std::int64_t> resumeMs);
  void applyCurrent(bool current);
  void applyFavorite();
  void ensureButtons();
  void makeTrailing();
  void applyTrailing();
  void applyMoreItem();
  bool onHostEvent(GdkEvent* event);
  void paintUnmadeButtons(const Cairo::RefPtr<Cairo::Context>& cr);
  const Gdk::RGBA& flatButtonColor();
  bool offline() const;

  state::ProviderContainer& container_;
  std::optional<MediaTileInputs> inputs_;
  bool selectionActive_ = false;
  bool selected_ = false;
  bool current_ = false;
  bool focusInside_ = false;
  std::optional<std::int64_t> resumeMs_;
  // The colour a made button's icon would take, for the icons painted before it is made, and the
  // row's state it is for.
  std::optional<Gdk::RGBA> buttonColor_;
  Gtk::StateFlags buttonColorState_{};
  std::optional<double> resumeFraction_;
  offline_media::OfflineMediaStatusInfo offline_;
  std::optional<MediaTileOfflineMark> offlineMark_;
  // The watches of the item bound now; replaced at each bind.
  std::shared_ptr<MediaOfflineIndex> offlineIndex_;
  std::unique_ptr<MediaOfflineIndex::Watch> offlineWatch_;
  state::Subscription resumeWatch_;
  state::Subscription sourceWatch_;

  SelectionCheck* check_ = nullptr;
  playback::NowPlayingMarker* marker_ = nullptr;
  widgets::ArtworkImage* artwork_ = nullptr;
  MediaTileText* text_ = nullptr;
  MediaTileButton* trailing_ = nullptr;
  MediaTileButton* favorite_ = nullptr;
  MediaMoreButton* more_ = nullptr;
  playback::NowPlayingIndex::Watch* nowPlaying_ = nullptr;  // owned by the widget
  std::string favoriteTip_;
  // What the last bind shows of the buttons, made or not.
  bool favoriteGiven_ = false;
  bool trailingGiven_ = false;
  bool rowReadingAsked_ = false;
  // The texts a reader was last given (read or told of), once it asked.
  std::string saidName_, saidDescription_;
  // Pointer events reach the widget that owns the row's window: it tells the row when to make its
  // buttons.
  sigc::connection hostEvents_;
};

// Makes `list` a list of media rows: MediaTiles bound from `inputsAt`, the row height of
// MediaTile::isDense following the window width, and the list's activation (a click, Enter) going
// to the row's tap. A long press belongs to the MediaSelectionHost over the list (attachList).
void useMediaTiles(widgets::VirtualList& list, state::ProviderContainer& container,
                   std::function<MediaTileInputs(std::size_t)> inputsAt);

}  // namespace corvanta::library
