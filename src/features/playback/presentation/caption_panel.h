#pragma once

// The text of the message that carried the current item, under the player's controls: plain text,
// time-stamped lyrics or a chapter list, then the item's hashtags. The playing line is bold; a tap
// on a timed line seeks there. A new caption builds the rows; a new position only moves the
// highlight.

#include <gtkmm/box.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/playback/domain/caption_timeline.h"

namespace Gtk {
class Label;
}

namespace corvanta::playback {

struct CaptionPanelInputs {
  std::string caption;
  bool isVideo = false;
  std::vector<std::string> hashtags;  // without the leading "#"
  std::chrono::microseconds position{0};
  std::chrono::microseconds duration{0};
  std::function<void(std::chrono::microseconds)> onSeek;
};

// One line: the text alone, or the time in a left-to-right column and the text.
class CaptionRow : public Gtk::Box {
 public:
  CaptionRow(const CaptionLine& line, bool tappable, std::function<void()> onTap);
  void setCurrent(bool current);
  bool current() const { return current_.value_or(false); }
  bool timed() const { return timed_; }
  bool tappable() const { return tappable_; }
  Gtk::Label& text() { return *text_; }
  Gtk::Label* time() { return time_; }
  // What a tap on the row does.
  void tap();

 private:
  Gtk::Label* text_;
  Gtk::Label* time_ = nullptr;
  bool timed_;
  bool tappable_;
  std::optional<bool> current_;
  std::function<void()> onTap_;
};

class CaptionPanel : public Gtk::Box {
 public:
  explicit CaptionPanel(CaptionPanelInputs inputs);
  // Rebuilds the rows when the caption, duration, kind or hashtags changed; otherwise only the
  // highlight follows the position.
  void update(CaptionPanelInputs inputs);
  // Whether the player shows a panel for this caption at all.
  static bool shows(const std::string& caption);

  const std::vector<CaptionRow*>& rows() const { return rows_; }
  std::optional<std::size_t> currentIndex() const { return current_; }
  int builds() const { return builds_; }
  std::vector<std::string> chips() const;

 private:
  void rebuild();
  void highlight();
  CaptionPanelInputs inputs_;
  std::optional<CaptionTimeline> timeline_;
  std::optional<std::size_t> current_;
  Gtk::Label* heading_;
  Gtk::Box* lines_;
  Gtk::Box* chipBox_;
  std::vector<CaptionRow*> rows_;
  int builds_ = 0;
};

}  // namespace corvanta::playback
