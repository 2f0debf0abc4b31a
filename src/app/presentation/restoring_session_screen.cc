/*
 * Shows the splash picture that fits the current theme and keeps it and the accessible name up to
 * date. The constructor lays out the image, subscribes to theme and text changes and then calls
 * refresh(), which both signals call again. refresh() may run any number of times, as it loads a
 * file only when the wanted path differs from the one shown.
 */
#include "app/presentation/restoring_session_screen.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/text_lookup.h"

namespace corvanta::app {

namespace {
constexpr int kMarkSize = 288;
}

RestoringSessionScreen::RestoringSessionScreen(widgets::TextLookup& texts, std::string assetsDir)
    : texts_(texts), assetsDir_(std::move(assetsDir)), image_(Gtk::make_managed<Gtk::Image>()) {
  set_name("restoring-session-screen");
  get_style_context()->add_class("bg-bg");
  set_hexpand(true);
  set_vexpand(true);
  image_->set_size_request(kMarkSize, kMarkSize);
  image_->set_halign(Gtk::ALIGN_CENTER);
  image_->set_valign(Gtk::ALIGN_CENTER);
  // The picture says nothing to a screen reader; the page says the app's name.
  if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(image_->gobj()))) atk_object_set_role(acc, ATK_ROLE_REDUNDANT_OBJECT);
  add(*image_);
  image_->show();
  // Without an applier for the screen there is no theme signal, and the picture is chosen again
  // only on a text change.
  if (auto* applier = theme::ThemeApplier::forScreen(get_screen()))
    themeChanged_ = applier->signalChanged().connect([this] { refresh(); });
  textsChanged_ = texts_.signalChanged().connect([this] { refresh(); });
  refresh();
}

RestoringSessionScreen::~RestoringSessionScreen() {
  // Both handlers capture this, and a sigc::connection does not disconnect when it is destroyed.
  themeChanged_.disconnect();
  textsChanged_.disconnect();
}

void RestoringSessionScreen::refresh() {
  if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(gobj())))
    atk_object_set_name(acc, texts_.text("appName").c_str());
  const theme::CorvantaTheme* t = theme::themeFor(*this);
  // With no theme found, the dark picture is used.
  const bool dark = t ? t->brightness == theme::Brightness::dark : true;
  const std::string path = assetsDir_ + (dark ? "/images/splash_mark_dark.png" : "/images/splash_mark_light.png");
  // The name is set before this return, so a change of language updates it even when the picture
  // stays.
  if (path == imagePath_) return;
  try {
    image_->set(Gdk::Pixbuf::create_from_file(path, kMarkSize, kMarkSize, true));
    imagePath_ = path;
  } catch (const Glib::Error&) {
    // Without the picture the splash is the plain page; nothing to report.
    image_->clear();
    // An empty path never equals a wanted one, so the next refresh tries the file again.
    imagePath_.clear();
  }
}

}  // namespace corvanta::app
