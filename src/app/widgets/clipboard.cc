#include "app/widgets/clipboard.h"

#include <gtkmm.h>

namespace corvanta::widgets {

void copyToClipboard(Gtk::Widget& context, const std::string& text, std::function<void(bool copied)> done) {
  auto clipboard = Gtk::Clipboard::get_for_display(context.get_display(), GDK_SELECTION_CLIPBOARD);
  clipboard->set_text(text);
  // Asking for the text back ends once the selection is really held (or could not be).
  clipboard->request_text([text, done = std::move(done)](const Glib::ustring& held) {
    if (done) done(held.raw() == text);
  });
}

}  // namespace corvanta::widgets
