#pragma once

// Small pieces the account pages share (devices screen, deletion sheet, terms page): buttons in the
// error colours, a yes/no question in a dialog, the page's app bar and snack bars.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Box;
class Button;
class Label;
class Widget;
}  // namespace Gtk
namespace corvanta::widgets {
class SnackBarMessenger;
}

namespace corvanta::authentication {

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

// The window's snack-bar messenger (that of the outermost overlay host), taken before an action so
// that its outcome can be shown after the view that began it has gone. Showing does nothing once the
// messenger's host is destroyed.
class MessengerRef {
 public:
  MessengerRef() = default;
  static MessengerRef of(Gtk::Widget& widget);
  void show(const std::string& text, std::chrono::milliseconds duration = std::chrono::seconds(4)) const;
  widgets::SnackBarMessenger* get() const;

 private:
  widgets::SnackBarMessenger* messenger_ = nullptr;
  std::weak_ptr<bool> alive_;
};

// A flag that is true while `widget` exists (kept on the widget itself).
std::weak_ptr<bool> lifeOf(Gtk::Widget& widget);

// A row with a back button (shown when the page sits above another on its navigator) and a title.
Gtk::Box* makeAppBar(Gtk::Label*& title);

// A label in the small secondary text style that wraps.
Gtk::Label* noteLabel(const std::string& text = {});

// Gives `widget` an accessible role / name.
void setAccessibleRole(Gtk::Widget& widget, int atkRole);
void setAccessibleName(Gtk::Widget& widget, const std::string& name);

}  // namespace corvanta::authentication
