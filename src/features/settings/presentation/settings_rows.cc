/*
 * Builds the rows, cards and small routines that the settings category pages are assembled from. A
 * page adds a headed card with addSection, makes rows with navRow or externalRow, and puts them in
 * the card through addTarget, so that a search can find them later. The row makers hand back
 * managed widgets, which belong to GTK once packed. Opening a site page and saving a setting run
 * as spawned tasks, so the caller goes on without waiting for them.
 */
#include "features/settings/presentation/settings_rows.h"

#include <atk/atk.h>
#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/appearance_tiles.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "core/config/legal_uri.h"
#include "core/localization/localized_format.h"
#include "core/telegram/telegram_share.h"
#include "l10n/app_localizations.h"

namespace corvanta::settings {
namespace {

// The row's horizontal box: icon, texts, then the trailing mark.
Gtk::Box* rowBox(widgets::SettingsRow& row) { return dynamic_cast<Gtk::Box*>(row.get_child()); }

// Both parameters are taken by value, so the coroutine's frame owns them and they outlast the
// caller's local variables while it is suspended.
async::Task<void> openLink(std::shared_ptr<telegram::ExternalLinkLauncher> launcher, std::string uri) {
  // Whether something opened is not checked: nothing is shown either way.
  (void)co_await telegram::TelegramShare::open(std::move(launcher), std::move(uri));
}

}  // namespace

// The heading and the card are siblings in `page`; `name` goes to the card, not to the heading.
Gtk::Box& addSection(Gtk::Box& page, const std::string& heading, const std::string& name) {
  auto* label = Gtk::make_managed<Gtk::Label>(heading);
  label->set_xalign(0);
  label->set_margin_top(24);
  label->set_margin_bottom(8);
  label->get_style_context()->add_class("fg-textSecondary");
  theme::applyTextStyle(*label, theme::TextRole::labelLarge);
  widgets::setAccessibleRole(*label, ATK_ROLE_HEADING);
  page.pack_start(*label, false, false);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  card->set_name(name);
  card->get_style_context()->add_class("card");
  page.pack_start(*card, false, false);
  return *card;
}

// What goes into the card is the widget that `targetRow` returns, not `row` itself: the settings
// screen wraps the row in a holder that it can scroll to and highlight.
void addTarget(Gtk::Box& card, const SectionContext& context, const std::string& entryId, Gtk::Widget& row) {
  card.pack_start(*context.targetRow(entryId, row), false, false);
}

widgets::SettingsRow& navRow(const char* icon, const std::string& title, const std::string& subtitle,
                             std::function<void()> action) {
  auto* row = Gtk::make_managed<widgets::SettingsRow>(icon, false);
  row->setTexts(title, subtitle);
  if (action) {
    row->signal_clicked().connect(std::move(action));
  } else {
    // A row that only informs leads nowhere: no chevron, no stop of the keyboard, and read as the
    // text it is rather than as a button that does nothing.
    if (Gtk::Box* box = rowBox(*row); box && !box->get_children().empty()) {
      // Hiding alone would not last: the page is shown with show_all later, which would bring the
      // chevron back.
      box->get_children().back()->set_no_show_all(true);
      box->get_children().back()->hide();
    }
    row->set_can_focus(false);
    widgets::setAccessibleRole(*row, ATK_ROLE_LABEL);
  }
  return *row;
}

void setRowBadge(widgets::SettingsRow& row, int count, const l10n::AppLocalizations& texts, const std::string& name) {
  Gtk::Box* box = rowBox(row);
  if (!box) return;
  // An earlier badge of this name goes first, so calling again replaces the count instead of
  // adding a second badge. With a count of 0 the row is simply left without one.
  for (Gtk::Widget* child : box->get_children())
    if (child->get_name() == name) widgets::discardChild(*box, *child);
  if (count <= 0) return;
  auto* badge = Gtk::make_managed<Gtk::Label>(localization::localizeDigits(std::to_string(count), texts.localeName()));
  badge->set_name(name);
  badge->set_valign(Gtk::ALIGN_CENTER);
  badge->get_style_context()->add_class("badge");
  widgets::setAccessibleName(*badge, texts.unreadSupportMessages(count));
  box->pack_end(*badge, false, false);
  // Shown here, since the row may already be on screen with no further show_all to come.
  badge->show();
}

// Starts as a navRow and then changes its mark, role and spoken texts. The name is the title
// alone, and the description joins the rest: a subtitle "A" is read as "A. " followed by the text
// for opening outside.
widgets::SettingsRow& externalRow(const l10n::AppLocalizations& texts, const char* icon, const std::string& title,
                                  const std::string& subtitle, std::function<void()> action) {
  widgets::SettingsRow& row = navRow(icon, title, subtitle, std::move(action));
  if (Gtk::Box* box = rowBox(row); box && !box->get_children().empty()) {
    // The kit row's chevron is its last child: an outside page shows where it leads instead.
    if (auto* mark = dynamic_cast<Gtk::Image*>(box->get_children().back()))
      mark->set_from_icon_name("web-browser-symbolic", Gtk::ICON_SIZE_BUTTON);
  }
  widgets::setAccessibleRole(row, ATK_ROLE_PUSH_BUTTON);
  widgets::setAccessibleName(row, title);
  // ATK has no hint: the subtitle and where the row leads go in the description.
  if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(row.gobj())))
    atk_object_set_description(accessible, (subtitle + ". " + texts.opensExternal()).c_str());
  return row;
}

// The address is worked out before the task starts, so the task holds only the launcher and the
// string and never touches `host`.
void openSitePage(Gtk::Widget& host, state::ProviderContainer& container, async::TaskScope& tasks,
                  std::string_view path) {
  const std::string uri = config::legalUri(config::sitePage(path), widgets::localizationsFor(host).localeName());
  async::spawn(tasks, openLink(container.read(telegram::externalLinkLauncherProvider), uri));
}

void saveSetting(Gtk::Widget& host, async::TaskScope& tasks, async::Task<void> action,
                 std::optional<std::string> message) {
  Gtk::Widget* owner = &host;
  // The text is fetched now, while `host` is known to exist, and copied into the callback.
  const std::string text = message ? *message : widgets::localizationsFor(host).settingsChangeNotSaved();
  // `owner` is a bare pointer that the action may outlive, so `life` has to be tested before it is
  // used.
  async::spawn(tasks, std::move(action), [owner, life = widgets::lifeOf(host), text](async::Outcome<void> outcome) {
    if (outcome.ok() || life.expired()) return;
    widgets::MessengerRef::of(*owner).show(text);
  });
}

}  // namespace corvanta::settings
