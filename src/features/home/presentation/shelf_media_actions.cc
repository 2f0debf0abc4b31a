/*
 * Binds the library's actions sheet and its more button to one provider container, so that callers
 * pass just an item, a user id and, for the sheet, a context widget.
 */
#include "features/home/presentation/shelf_media_actions.h"

#include "features/library/presentation/media_actions_sheet.h"
#include "features/library/presentation/media_tile.h"

namespace corvanta::home {

namespace {

void openLibraryActionsSheet(state::ProviderContainer& container, Gtk::Widget& context, const library::MediaItem& item,
                             const std::string& userId) {
  library::showMediaActionsSheet(context, container, item, userId);
}

// The library's compact more button: it opens the same sheet as `open`.
Gtk::Widget* compactMoreButton(state::ProviderContainer& container, const library::MediaItem& item,
                               const std::string& userId) {
  // The button is managed, so the caller has to place it in a container, which then owns it.
  auto* button = Gtk::make_managed<library::MediaMoreButton>(container, true);
  button->setItem(item, userId);
  return button;
}

}  // namespace

const state::Provider<ShelfMediaActions> shelfMediaActionsProvider(
    [](state::Ref& ref) {
      // Both functions outlive this builder call, so they keep the container's address instead of
      // ref; the container must in turn outlive them.
      state::ProviderContainer* container = &ref.container();
      return ShelfMediaActions{
          .open = [container](Gtk::Widget& context, const library::MediaItem& item,
                              const std::string& userId) { openLibraryActionsSheet(*container, context, item, userId); },
          .moreButton = [container](const library::MediaItem& item,
                                    const std::string& userId) { return compactMoreButton(*container, item, userId); },
      };
    },
    state::Lifetime::keepAlive);

}  // namespace corvanta::home
