#pragma once

#include <string>

namespace Gtk {
class Box;
class Button;
class Image;
class Label;
}  // namespace Gtk

namespace corvanta::widgets {

// A button showing an icon before a label that wraps, with its parts for callers that restyle them.
struct IconTextButton {
  Gtk::Button* button = nullptr;
  Gtk::Box* box = nullptr;  // icon, then label
  Gtk::Image* icon = nullptr;
  Gtk::Label* label = nullptr;
};

IconTextButton makeIconTextButton(const std::string& iconName, const std::string& text = {});

}  // namespace corvanta::widgets
