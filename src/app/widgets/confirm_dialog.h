#pragma once

// Destructive actions: buttons in the error colours, and a yes/no question in a dialog.

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Box;
class Button;
class Widget;
}  // namespace Gtk

namespace corvanta::widgets {

class ModalRoute;
class OverlayHost;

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
  OverlayHost* host = nullptr;  // where it opens; null: the nearest host of the context
};

// Asks on the question's host, with the keyboard on the yes button, or on the no button when yes is
// in the error colours; `answer` gets true only for the yes button. Dismissing (Escape,
// a tap on the scrim) answers no. Nothing is called when the host goes first. The open dialog, or
// null when there is no host.
std::shared_ptr<ModalRoute> askToConfirm(Gtk::Widget& context, const ConfirmQuestion& question,
                                         std::function<void(bool)> answer);

// The dialogs' frame: a column named `name` with the title and, when given, the body text, in the
// dialogs' margins. The caller adds its own rows and shows it.
Gtk::Box* dialogColumn(const std::string& title, const std::string& body, const std::string& name);

}  // namespace corvanta::widgets
