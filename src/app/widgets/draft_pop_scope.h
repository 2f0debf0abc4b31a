#pragma once

#include <glibmm/refptr.h>
#include <gtkmm/bin.h>

#include <functional>
#include <memory>
#include <string>

#include "app/widgets/navigator.h"

namespace Gtk {
class Entry;
class TextBuffer;
}  // namespace Gtk

namespace corvanta::widgets {

class TextLookup;
class ModalRoute;

// Keeps a half-written text from being lost by going back. Around a form whose draft is in a text
// buffer or an entry: a back attempt on its route passes when the trimmed draft is empty and nothing
// is being sent, is refused without a word while sending (the busy flag), and otherwise asks
// `feedbackDiscardTitle` with `feedbackKeepWriting` / `feedbackDiscard` on the nearest host; the
// route closes only on discard, and only if this guard is still shown on the current route.
class DraftPopScope : public Gtk::Bin, public PopGuard {
 public:
  DraftPopScope(Glib::RefPtr<Gtk::TextBuffer> draft, Gtk::Widget& child, const TextLookup* texts = nullptr);
  DraftPopScope(Gtk::Entry& draft, Gtk::Widget& child, const TextLookup* texts = nullptr);
  ~DraftPopScope() override;

  void setBusy(bool busy) { busy_ = busy; }
  bool busy() const { return busy_; }
  bool questionShowing() const { return questionShowing_; }

  PopDisposition backAttempt() override;
  void onBlocked() override;

 private:
  DraftPopScope(std::function<std::string()> text, Gtk::Widget& child, const TextLookup* texts);
  void attach();
  void answer(bool discard);

  std::function<std::string()> text_;
  const TextLookup& texts_;
  bool busy_ = false;
  bool questionShowing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::widgets
