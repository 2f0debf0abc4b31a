#pragma once

#include <sigc++/signal.h>

#include <string>
#include <string_view>

namespace corvanta::widgets {

// The catalogue texts these widgets show, looked up by message key ("undo", "close", ...). The
// message catalogue implements it; `builtInEnglishTexts` stands in until it is wired.
// `signalChanged` fires when the language changes so shown labels can be set again.
class TextLookup {
 public:
  virtual ~TextLookup() = default;
  virtual std::string text(std::string_view key) const = 0;
  // Listening does not change the texts, so const holders may connect.
  sigc::signal<void()>& signalChanged() const { return changed_; }

 private:
  mutable sigc::signal<void()> changed_;
};

// English texts of the keys this kit uses; an unknown key gives the key itself.
TextLookup& builtInEnglishTexts();

}  // namespace corvanta::widgets
