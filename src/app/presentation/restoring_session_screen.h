#pragma once

#include <gtkmm/eventbox.h>

#include <string>

namespace Gtk {
class Image;
}
namespace corvanta::widgets {
class TextLookup;
}

namespace corvanta::app {

// The splash while the stored session is restored: the page background and, centred, the splash
// mark at 288 x 288 for the theme's brightness; labelled `appName` for assistive technology.
class RestoringSessionScreen : public Gtk::EventBox {
 public:
  RestoringSessionScreen(widgets::TextLookup& texts, std::string assetsDir);
  ~RestoringSessionScreen() override;
  // The image file shown now (empty when it could not be loaded).
  const std::string& imagePath() const { return imagePath_; }

 private:
  void refresh();
  widgets::TextLookup& texts_;
  std::string assetsDir_;
  std::string imagePath_;
  Gtk::Image* image_;
  sigc::connection themeChanged_, textsChanged_;
};

}  // namespace corvanta::app
