#include "app/shell/shell_app_bar.h"

#include <gtkmm.h>

#include "app/shell/app_shell.h"
#include "app/shell/shell_navigation.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/banners.h"
#include "app/widgets/chat_avatar_image.h"
#include "app/widgets/localizations.h"
#include "app/widgets/small_views.h"
#include "app/widgets/widget_life.h"
#include "core/localization/localized_format.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/widgets/watch_binding.h"
#include "l10n/app_localizations.h"

namespace corvanta::shell {
namespace {

Gtk::Button* iconButton(const std::string& name, const std::string& icon) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->get_style_context()->add_class("icon");
  button->set_valign(Gtk::ALIGN_CENTER);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  image->set_pixel_size(24);
  button->add(*image);
  return button;
}

void nameFor(Gtk::Widget& widget, const std::string& text) {
  widget.set_tooltip_text(text);
  widgets::setAccessibleName(widget, text);
}

int unread(const std::shared_ptr<UnreadCountSource>& source) { return source ? source->count() : 0; }

}  // namespace

ShellAppBar::ShellAppBar(AppShell& shell)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4),
      shell_(shell),
      titleSlot_(Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0)),
      actions_(Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0)) {
  set_name("shell-app-bar");
  get_style_context()->add_class("app-bar");
  set_size_request(-1, 64);
  titleSlot_->set_margin_start(16);
  pack_start(*titleSlot_, true, true);
  actions_->set_margin_end(8);
  pack_end(*actions_, false, false);
  auto& container = shell_.context().container();
  widgets::bindWatch(*this, container, network::networkStatusControllerProvider,
                     [this](const network::NetworkStatus&) { updateRefresh(); });
  for (const auto& source : {shell_.slots().unreadNotifications, shell_.slots().unreadSupport}) {
    if (source) source->signalChanged().connect(sigc::mem_fun(*this, &ShellAppBar::updateBadge));
  }
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { rebuild(); });
}

void ShellAppBar::update(int tab, bool wide) {
  if (tab == tab_ && wide == wide_ && title_) return;
  tab_ = tab;
  wide_ = wide;
  rebuild();
}

void ShellAppBar::rebuild() {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  widgets::discardChildren(*titleSlot_);
  widgets::discardChildren(*actions_);
  tune_ = refresh_ = notifications_ = settings_ = nullptr;
  badge_ = nullptr;

  if (tab_ == 0) {
    auto* mark = Gtk::make_managed<widgets::BrandMark>(28);
    mark->set_name("home-brand-mark");
    title_ = mark;
  } else {
    const std::string text = tab_ == 1 ? texts.chats() : tab_ == 2 ? texts.search() : texts.library();
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_name("shell-app-bar-title");
    label->get_style_context()->add_class("title");
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    widgets::setAccessibleRole(*label, ATK_ROLE_HEADING);
    title_ = label;
  }
  title_->set_halign(Gtk::ALIGN_START);
  title_->set_valign(Gtk::ALIGN_CENTER);
  titleSlot_->pack_start(*title_, false, false);

  if (tab_ == 0) {
    tune_ = iconButton("shell-customize-home", "corvanta-tune-symbolic");
    nameFor(*tune_, texts.customizeHome());
    tune_->signal_clicked().connect([this] { shell_.openShelfManager(); });
    actions_->pack_start(*tune_, false, false);
  }
  const bool showRefresh = tab_ == 1 || ((tab_ == 0 || tab_ == 3) && wide_);
  if (showRefresh) {
    refresh_ = iconButton("shell-refresh", "view-refresh-symbolic");
    refresh_->signal_clicked().connect([this] {
      auto& container = shell_.context().container();
      auto action = widgets::whenOnline(container, [this] {
        async::spawn(shell_.context().mounted(), shell_.navigation().refreshCurrentTab());
      });
      if (action) action();
    });
    actions_->pack_start(*refresh_, false, false);
  }

  notifications_ = Gtk::make_managed<Gtk::Button>();
  notifications_->set_name("shell-notifications");
  notifications_->get_style_context()->add_class("icon");
  notifications_->set_valign(Gtk::ALIGN_CENTER);
  auto* bell = Gtk::make_managed<Gtk::Image>();
  bell->set_from_icon_name("preferences-system-notifications-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  bell->set_pixel_size(24);
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  overlay->add(*bell);
  badge_ = Gtk::make_managed<Gtk::Label>();
  badge_->set_name("shell-notifications-badge");
  badge_->get_style_context()->add_class("badge");
  badge_->set_halign(Gtk::ALIGN_END);
  badge_->set_valign(Gtk::ALIGN_START);
  badge_->set_no_show_all(true);
  overlay->add_overlay(*badge_);
  overlay->set_overlay_pass_through(*badge_, true);
  notifications_->add(*overlay);
  notifications_->signal_clicked().connect([this] { shell_.openNotifications(); });
  actions_->pack_start(*notifications_, false, false);

  // The account's avatar with a small settings glyph over its bottom end corner.
  settings_ = Gtk::make_managed<Gtk::Button>();
  settings_->set_name("shell-settings");
  settings_->get_style_context()->add_class("icon");
  settings_->set_size_request(48, 48);
  settings_->set_valign(Gtk::ALIGN_CENTER);
  const auto& session = shell_.context().session();
  auto* avatarStack = Gtk::make_managed<Gtk::Overlay>();
  avatarStack->set_halign(Gtk::ALIGN_CENTER);
  avatarStack->set_valign(Gtk::ALIGN_CENTER);
  auto* avatar = Gtk::make_managed<widgets::ChatAvatarImage>(shell_.context().container(), session.userId,
                                                             session.telegramId, 36, "avatar-default-symbolic",
                                                             session.firstName);
  // The glyph sits on the overlay's bottom end corner, 2 px beyond the avatar's.
  avatar->set_margin_end(2);
  avatar->set_margin_bottom(2);
  avatarStack->add(*avatar);
  auto* glyph = Gtk::make_managed<Gtk::Image>();
  glyph->set_from_icon_name("emblem-system-symbolic", Gtk::ICON_SIZE_MENU);
  glyph->set_pixel_size(14);
  glyph->set_name("shell-settings-glyph");
  glyph->set_halign(Gtk::ALIGN_END);
  glyph->set_valign(Gtk::ALIGN_END);
  if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(glyph->gobj()))) atk_object_set_role(acc, ATK_ROLE_REDUNDANT_OBJECT);
  avatarStack->add_overlay(*glyph);
  avatarStack->set_overlay_pass_through(*glyph, true);
  settings_->add(*avatarStack);
  nameFor(*settings_, texts.settings());
  settings_->signal_clicked().connect([this] { shell_.openSettings(); });
  actions_->pack_start(*settings_, false, false);

  // Only the contents: whether the bar itself shows is the layout's decision.
  titleSlot_->show_all();
  actions_->show_all();
  updateRefresh();
  updateBadge();
}

void ShellAppBar::updateRefresh() {
  if (!refresh_) return;
  auto& container = shell_.context().container();
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  auto hint = widgets::offlineActionHint(container, *this);
  refresh_->set_sensitive(!hint);
  nameFor(*refresh_, hint ? *hint : tab_ == 1 ? texts.refreshChats() : tab_ == 3 ? texts.refreshLibrary() : texts.refresh());
}

int ShellAppBar::badgeCount() const {
  return unread(shell_.slots().unreadNotifications) + unread(shell_.slots().unreadSupport);
}

std::string ShellAppBar::badgeText() const { return badge_ && badge_->get_visible() ? badge_->get_text() : ""; }

void ShellAppBar::updateBadge() {
  if (!notifications_ || !badge_) return;
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  const int count = badgeCount();
  badge_->set_text(localization::formatLocalizedNumber(count, texts.localeName()));
  badge_->set_visible(count > 0);
  nameFor(*notifications_,
          count > 0 ? texts.notifications() + " \u2014 " + texts.unreadMessages(count) : texts.notifications());
}

}  // namespace corvanta::shell
