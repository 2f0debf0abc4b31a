#pragma once

// A multi-line text field for longer messages: a text view whose direction follows its text (as
// AutoDirectionTextField does), a hint shown while it is empty, a height of a few lines that grows to
// a maximum and then scrolls, and a cap on its length enforced by the field itself with the
// character counter under it.

#include <gdk/gdk.h>
#include <glibmm/refptr.h>
#include <gtkmm/box.h>

#include <string>

namespace Gtk {
class Label;
class ScrolledWindow;
class TextBuffer;
class TextView;
}  // namespace Gtk

namespace corvanta::widgets {

class MultilineTextField : public Gtk::Box {
 public:
  // `maxLength` characters at most (0: no cap, no counter); `minLines` to `maxLines` lines high.
  MultilineTextField(int maxLength, int minLines, int maxLines);
  ~MultilineTextField() override;

  Glib::RefPtr<Gtk::TextBuffer> buffer() const;
  std::string text() const;
  void setText(const std::string& text);
  void setHint(const std::string& hint);
  int maxLength() const { return maxLength_; }

  Gtk::TextView& view() { return *view_; }
  // The hint's text and style; the field paints it, the label itself is never shown.
  const Gtk::Label& hint() const { return *hint_; }
  // Whether the hint is painted: while the field is empty.
  bool hintShown() const { return hintShown_; }
  // Null without a cap.
  const Gtk::Label* counter() const { return counter_; }
  // The direction set on the text (NONE while following the ambient one).
  Gtk::TextDirection ownDirection() const { return own_; }

 protected:
  void on_style_updated() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void onChanged();
  void placeEmptyCaret();
  void sizeToLines();
  void paintHint(const Cairo::RefPtr<Cairo::Context>& cr);

  int maxLength_;
  int minLines_;
  int maxLines_;
  Gtk::ScrolledWindow* scroller_;
  Gtk::TextView* view_;
  Gtk::Label* hint_;
  Gtk::Label* counter_ = nullptr;
  Gtk::TextDirection own_ = Gtk::TEXT_DIR_NONE;
  GdkKeymap* keymap_ = nullptr;  // the display's, which outlives the field
  gulong keymapWatch_ = 0;
  bool capping_ = false;
  bool hintShown_ = false;
};

}  // namespace corvanta::widgets
