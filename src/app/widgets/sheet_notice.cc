#include "app/widgets/sheet_notice.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"

namespace corvanta::widgets {

SheetNotice::SheetNotice(const std::string& message) {
  get_style_context()->add_class("sheet-notice");
  theme::applyTextStyle(*this, theme::TextRole::bodySmall);
  set_xalign(0);
  set_line_wrap(true);
  set_margin_top(8);
  // A status line is what screen readers treat as a live region.
  if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(gobj()))) atk_object_set_role(acc, ATK_ROLE_STATUSBAR);
  setMessage(message);
}

void SheetNotice::setMessage(const std::string& message) {
  if (get_text() == message) return;
  // The label's accessible reports the new text itself (visible-data-changed).
  set_text(message);
}

}  // namespace corvanta::widgets
