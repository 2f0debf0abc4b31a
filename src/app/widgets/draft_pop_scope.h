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

// Asks `feedbackDiscardTitle` with the text buttons `feedbackKeepWriting` and `feedbackDiscard` on
// the nearest host of `context`, in the language of `context` unless `texts` are given. Keep writing
// has the focus, so that Enter keeps the draft. `answer` gets true only for discard; dismissing
// keeps writing. The open dialog, or null when there is no host.
std::shared_ptr<ModalRoute> askToDiscardDraft(Gtk::Widget& context, std::function<void(bool discard)> answer,
                                              const TextLookup* texts = nullptr);

// Keeps a half-written text from being lost by going back. Around a form whose draft is in a text
// buffer or an entry: a back attempt on its route passes when the trimmed draft is empty (or is the
// text the screen put there) and nothing is being sent, is refused without a word while sending
// (the busy flag), and otherwise asks `askToDiscardDraft`; the route closes only on discard, and only if this guard is still shown on
// the current route. Without `texts`, the question speaks the guard's language.
class DraftPopScope : public Gtk::Bin, public PopGuard {
 public:
  DraftPopScope(Glib::RefPtr<Gtk::TextBuffer> draft, Gtk::Widget& child, const TextLookup* texts = nullptr);
  DraftPopScope(Gtk::Entry& draft, Gtk::Widget& child, const TextLookup* texts = nullptr);
  ~DraftPopScope() override;

  void setBusy(bool busy) { busy_ = busy; }
  // The text the screen itself put in the field: left as it is, it is no draft of the user's and
  // going back does not ask.
  void setPrefilled(std::string text) { prefilled_ = std::move(text); }
  bool busy() const { return busy_; }
  bool questionShowing() const { return questionShowing_; }

  PopDisposition backAttempt() override;
  void onBlocked() override;

 private:
  DraftPopScope(std::function<std::string()> text, Gtk::Widget& child, const TextLookup* texts);
  void attach();
  void answer(bool discard);

  std::function<std::string()> text_;
  const TextLookup* texts_;
  std::string prefilled_;
  bool busy_ = false;
  bool questionShowing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::widgets
