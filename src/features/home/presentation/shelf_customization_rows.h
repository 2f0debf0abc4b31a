#pragma once

// The pieces the Home customisation list is drawn with: the list header (title, explanation, the
// enabled summary, the capacity note and the uncertain-audio toggle), one row per shelf, the
// loading skeleton and the frame that centres an empty or error block. Every piece is drawn from
// values and callbacks the list passes in; none reads or changes the layout itself.

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/scrolledwindow.h>
#include <atkmm/object.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/accessibility.h"
#include "features/home/domain/home_layout.h"

namespace Gtk {
class Button;
class Label;
class Overlay;
class ProgressBar;
class Switch;
}  // namespace Gtk

namespace corvanta::widgets {
class Tween;
}  // namespace corvanta::widgets

namespace corvanta::home {

// Rows are compact below 640 wide, or when 16-pixel text grows above 21 pixels.
bool shelfRowsCompact(int listWidth, double textScale);

// "n of max shelves enabled" over a bar filled to n ÷ max (empty when max is 0); read as one
// element labelled with the text.
class EnabledShelfSummary : public Gtk::Box {
 public:
  EnabledShelfSummary(std::int64_t enabled, std::int64_t maximum);
  ~EnabledShelfSummary() override;
  // A new count cross-fades the text and moves the bar over 220 ms (at once without animations).
  void update(std::int64_t enabled, std::int64_t maximum);

  Gtk::Label& text() { return *text_; }
  // The text a count change fades out; hidden once the change has played.
  Gtk::Label& outgoingText() { return *outgoing_; }
  Gtk::ProgressBar& bar() { return *bar_; }
  double fraction() const;

 private:
  void applyTexts();

  std::int64_t enabled_;
  std::int64_t maximum_;
  Gtk::Label* text_ = nullptr;
  Gtk::Label* outgoing_ = nullptr;
  Gtk::ProgressBar* bar_ = nullptr;
  std::unique_ptr<widgets::Tween> change_;
};

// The panel that chooses whether audio of uncertain kind shows on Home: tapping anywhere on it
// flips the value; the switch ("show-unknown-audio-switch") reports its own new value.
class UnknownAudioToggle : public Gtk::EventBox {
 public:
  UnknownAudioToggle(bool value, std::function<void(bool)> onChanged);

  Gtk::Switch& toggle() { return *switch_; }
  bool stacked() const { return stacked_; }
  void activate();

 private:
  void applyTexts();
  void layOut(bool stacked);

  bool value_;
  std::function<void(bool)> onChanged_;
  bool stacked_ = false;
  Gtk::Box* line_ = nullptr;
  Gtk::Widget* icon_ = nullptr;
  Gtk::Box* copy_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* description_ = nullptr;
  Gtk::Switch* switch_ = nullptr;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
};

class ShelfListHeader : public Gtk::Box {
 public:
  ShelfListHeader(std::int64_t enabled, std::int64_t maximum, bool showUnknownAudio,
                  std::function<void(bool)> onToggle);

  EnabledShelfSummary& summary() { return *summary_; }
  Gtk::Label& capacityNote() { return *note_; }
  UnknownAudioToggle& unknownAudio() { return *toggle_; }

 private:
  void applyTexts();

  std::int64_t enabled_;
  std::int64_t maximum_;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* subtitle_ = nullptr;
  EnabledShelfSummary* summary_ = nullptr;
  Gtk::Label* note_ = nullptr;
  UnknownAudioToggle* toggle_ = nullptr;
};

// One shelf of the customisation list: drag handle, title and subtitle, the edit and move buttons
// and the visibility switch ("home-shelf-" + key + "-switch"). The accent bar along the start edge
// marks an enabled shelf. The move buttons are the keyboard's way to reorder.
class ShelfCustomizationRow : public Gtk::EventBox {
 public:
  struct Values {
    std::int64_t index = 0;
    std::string title;
    std::optional<std::string> subtitle;
    HomeShelf shelf;
    bool compact = false;
    bool first = false;
    bool last = false;
    std::function<void(bool enabled)> onVisibility;
    std::function<void(bool up)> onMove;
    std::function<void()> onEdit;  // none: no edit button
  };

  explicit ShelfCustomizationRow(Values values);

  const Values& values() const { return values_; }
  bool hovered() const { return hovered_; }
  Gtk::EventBox& dragHandle() { return *handle_; }
  Gtk::Button* editButton() { return edit_; }
  Gtk::Button& upButton() { return *up_; }
  Gtk::Button& downButton() { return *down_; }
  Gtk::Switch& visibility() { return *switch_; }
  Gtk::Label* subtitleLabel() { return subtitle_; }
  // The row's accessible actions, by name ("Move up", "Move down" in English), in order.
  std::vector<std::string> accessibleActionNames() const;
  // Runs the accessible action of that index, as assistive technology does.
  bool runAccessibleAction(int index);

 protected:
  // A container accessible that also carries the row's actions.
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;

 private:
  void applyTexts();
  void setHovered(bool hovered);

  widgets::OwnedAccessible accessible_;

  Values values_;
  bool hovered_ = false;
  Gtk::EventBox* handle_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* subtitle_ = nullptr;
  Gtk::Button* edit_ = nullptr;
  Gtk::Button* up_ = nullptr;
  Gtk::Button* down_ = nullptr;
  Gtk::Switch* switch_ = nullptr;
};

// The pulsing page shape shown while the layout loads, announced as "Loading".
class ShelfCustomizationLoading : public Gtk::ScrolledWindow {
 public:
  ShelfCustomizationLoading();
};

// An empty or error block centred in a scrolling area at least as tall as the available height
// less 48.
class CenteredState : public Gtk::ScrolledWindow {
 public:
  explicit CenteredState(Gtk::Widget& block);

 private:
  Gtk::Box frame_;
};

}  // namespace corvanta::home
