#pragma once

// A position or length that changes every second, painted by its own widget: a label would lay the
// whole row out again with every new text, where this repaints its own box alone. Its digits are
// tabular, and it keeps room for the widest text it is told of (the length, which the position
// never outgrows), so a new second changes neither its size nor anything around it.

#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <memory>
#include <optional>
#include <string>

#include "app/domain/theme/corvanta_theme.h"

namespace corvanta::playback {

class TimeTextView : public Gtk::Widget {
 public:
  explicit TimeTextView(theme::TextRole role);
  ~TimeTextView() override;

  void setText(const std::string& text);
  const std::string& text() const { return text_; }
  // A text the box keeps room for, whatever it shows.
  void setRoomFor(const std::string& text);
  // Where a text narrower than the box stands in it: 0 at the left, 0.5 (the default) centred, 1 at
  // the right.
  void setXAlign(double xalign);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;
  void on_direction_changed(Gtk::TextDirection previous) override;

 private:
  void paint(const Cairo::RefPtr<Cairo::Context>& cr);
  Glib::RefPtr<Pango::Layout> layoutOf(const std::string& text) const;
  int widthOf(const std::string& text) const;
  // The width asked for: the wider of the text and the room.
  int wantedWidth() const;

  theme::TextRole role_;
  std::string text_;
  std::string room_;
  double xalign_ = 0.5;
  mutable int askedWidth_ = -1;  // what the last size request answered
  // The widths last measured: the text's, for its digit pattern, and the room's (-1: unknown).
  mutable std::optional<std::string> textPattern_;
  mutable int textWidth_ = 0;
  mutable int roomWidth_ = -1;
  Glib::RefPtr<Pango::Layout> layout_;  // the text's, as painted
};

}  // namespace corvanta::playback
