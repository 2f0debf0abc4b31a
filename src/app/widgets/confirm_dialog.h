#pragma once

// Destructive actions: buttons in the error colours, and a yes/no question in a dialog.

#include <functional>
#include <string>

namespace Gtk {
class Button;
class Widget;
}  // namespace Gtk

namespace corvanta::widgets {

enum class DangerStyle { filled, outlined, text };

// Draws `button` in the theme's error colours (filled: error on onError), following theme changes.
void applyDangerStyle(Gtk::Button& button, DangerStyle style);

struct ConfirmQuestion {
  std::string title;
  std::string body;
  std::string noLabel;
  std::string yesLabel;
  bool yesInErrorColours = false;
  std::string name;  // the dialog's widget name
};

// Asks on the nearest overlay host; `answer` gets true only for the yes button. Dismissing (Escape,
// a tap on the scrim) answers no. Nothing is called when the host goes first.
void askToConfirm(Gtk::Widget& context, const ConfirmQuestion& question, std::function<void(bool)> answer);

}  // namespace corvanta::widgets
