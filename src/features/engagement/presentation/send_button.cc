/*
 * Builds the engagement forms' send button and switches it between idle and sending by swapping
 * icon and spinner.
 */
#include "features/engagement/presentation/send_button.h"

#include <gtkmm.h>

namespace corvanta::engagement {

SendButton makeSendButton() {
  SendButton send{widgets::makeIconTextButton("corvanta-send-symbolic"), Gtk::make_managed<Gtk::Spinner>()};
  // Keeps a form's show_all() from revealing the spinner before showSending() does.
  send.spinner->set_no_show_all(true);
  send.parts.box->pack_start(*send.spinner, Gtk::PACK_SHRINK);
  send.parts.box->reorder_child(*send.spinner, 0);
  return send;
}

void showSending(SendButton& button, bool sending) {
  button.parts.button->set_sensitive(!sending);
  button.parts.icon->set_visible(!sending);
  button.spinner->set_visible(sending);
  button.spinner->property_active() = sending;
}

}  // namespace corvanta::engagement
