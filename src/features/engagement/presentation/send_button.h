#pragma once

// The send button of the engagement forms: a send icon before its label, the icon replaced by a
// small spinner and the button disabled while sending.

#include "app/widgets/icon_text_button.h"

namespace Gtk {
class Spinner;
}

namespace corvanta::engagement {

struct SendButton {
  widgets::IconTextButton parts;
  Gtk::Spinner* spinner = nullptr;
};

SendButton makeSendButton();
void showSending(SendButton& button, bool sending);

}  // namespace corvanta::engagement
