#pragma once

// The app bar the four tab roots share (content pages bring their own): the brand mark on Home or
// the tab's title, then the tune button (Home), refresh (Chats; Home and Library only when wide),
// the notifications bell with its badge and the settings button with the account's avatar.

#include <gtkmm/box.h>

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk

namespace corvanta::shell {

class AppShell;

class ShellAppBar : public Gtk::Box {
 public:
  explicit ShellAppBar(AppShell& shell);

  // Rebuilds the title and actions for the tab and arrangement.
  void update(int tab, bool wide);

  Gtk::Widget* title() const { return title_; }
  Gtk::Button* tuneButton() const { return tune_; }
  Gtk::Button* refreshButton() const { return refresh_; }
  Gtk::Button* notificationsButton() const { return notifications_; }
  Gtk::Button* settingsButton() const { return settings_; }
  // The badge's text ("" when hidden).
  std::string badgeText() const;
  int badgeCount() const;

 private:
  void rebuild();
  void updateRefresh();
  void updateBadge();

  AppShell& shell_;
  int tab_ = 0;
  bool wide_ = false;
  Gtk::Box* titleSlot_;
  Gtk::Box* actions_;
  Gtk::Widget* title_ = nullptr;
  Gtk::Button* tune_ = nullptr;
  Gtk::Button* refresh_ = nullptr;
  Gtk::Button* notifications_ = nullptr;
  Gtk::Label* badge_ = nullptr;
  Gtk::Button* settings_ = nullptr;
};

}  // namespace corvanta::shell
