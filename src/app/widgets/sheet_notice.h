#pragma once

#include <gtkmm/label.h>

#include <string>

namespace corvanta::widgets {

// A notice line for errors inside sheets: bodySmall in the error colour, 8 below the content above
// it, announced by assistive technology whenever its text changes.
class SheetNotice : public Gtk::Label {
 public:
  explicit SheetNotice(const std::string& message = {});
  void setMessage(const std::string& message);
};

}  // namespace corvanta::widgets
