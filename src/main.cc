// The application library's entry point, called by the engine inside the runner.

#include <gtkmm.h>

#include "app/presentation/placeholder_page.h"
#include "engine/app_entry.h"

extern "C" __attribute__((visibility("default"))) int corvanta_app_main(const CorvantaAppHost* host) {
  if (!host || host->abi_version != CORVANTA_APP_ABI_VERSION || !host->view) return 2;
  // GTK is running already; gtkmm's wrappers need their own start.
  Gtk::Main::init_gtkmm_internals();
  Gtk::Widget* page = corvanta::app::createPlaceholderPage();
  gtk_container_add(host->view, page->gobj());
  return 0;
}
