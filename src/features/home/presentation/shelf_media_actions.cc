#include "features/home/presentation/shelf_media_actions.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>

#include "app/widgets/accessibility.h"
#include "app/widgets/localizations.h"
#include "features/library/presentation/media_actions_sheet.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {

namespace {

void openLibraryActionsSheet(state::ProviderContainer& container, Gtk::Widget& context, const library::MediaItem& item,
                             const std::string& userId) {
  library::showMediaActionsSheet(context, container, item, userId);
}

Gtk::Widget* plainMoreButton(state::ProviderContainer& container, const library::MediaItem& item,
                             const std::string& userId) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
  button->get_style_context()->add_class("icon");
  button->set_name("media-more-button");
  widgets::onLocalizationChanged(*button, [button](const l10n::AppLocalizations& texts) {
    button->set_tooltip_text(texts.moreActions());
    widgets::setAccessibleName(*button, texts.moreActions());
  });
  state::ProviderContainer* owner = &container;
  button->signal_clicked().connect([owner, button, item, userId] {
    owner->read(shelfMediaActionsProvider).open(*button, item, userId);
  });
  return button;
}

}  // namespace

const state::Provider<ShelfMediaActions> shelfMediaActionsProvider(
    [](state::Ref& ref) {
      state::ProviderContainer* container = &ref.container();
      return ShelfMediaActions{
          .open = [container](Gtk::Widget& context, const library::MediaItem& item,
                              const std::string& userId) { openLibraryActionsSheet(*container, context, item, userId); },
          .moreButton = [container](const library::MediaItem& item,
                                    const std::string& userId) { return plainMoreButton(*container, item, userId); },
      };
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::home
