/*
 * Lays out the sleep-timer choices as a header over a scrolling list. The header is packed outside
 * the scroller, so the title and the close button stay put while the rows move. The member
 * pointers refer to managed children owned by their containers, and hold as long as those children
 * stay in place.
 */
#include "features/playback/presentation/sleep_timer_sheet.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "features/playback/presentation/mini_player.h"

namespace corvanta::playback {

SleepTimerSheet::SleepTimerSheet(const std::string& title, const std::string& closeTooltip,
                                 const std::vector<Gtk::Widget*>& options, std::function<void()> onClose)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("sleep-timer-sheet");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->set_name("sleep-timer-sheet-header");
  header->set_margin_start(16);
  header->set_margin_end(8);
  auto* heading = Gtk::make_managed<Gtk::Label>();
  // The title is plain text: an ampersand or angle bracket in it shows as written and is not
  // parsed as markup.
  heading->set_use_markup(false);
  heading->set_text(title);
  heading->set_xalign(0);
  heading->set_ellipsize(Pango::ELLIPSIZE_END);
  theme::applyTextStyle(*heading, theme::TextRole::titleMedium);
  header->pack_start(*heading, true, true);
  close_ = playerIconButton("sleep-timer-sheet-close", "window-close-symbolic", 16, std::move(onClose));
  setPlayerTooltip(*close_, closeTooltip);
  header->pack_start(*close_, false, false);
  header_ = header;
  pack_start(*header, false, false);

  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  list->set_name("sleep-timer-sheet-rows");
  // One box in display order: Tab and the arrow keys walk the rows in that order.
  for (Gtk::Widget* option : options) list->pack_start(*option, false, false);
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Makes the scroller ask for the full height of the rows, so scrolling starts when the sheet
  // grants less than that.
  scroller_->set_propagate_natural_height(true);
  scroller_->add(*list);
  pack_start(*scroller_, true, true);
  show_all();
}

}  // namespace corvanta::playback
