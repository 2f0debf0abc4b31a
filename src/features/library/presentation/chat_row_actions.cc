/*
 * Builds the sheet of a chat's actions and the dialog for a new shelf's name, and turns what they
 * close with into calls of the shell's callbacks. The sheet's route closes with a membership
 * action, `carryOut` picks the callback for it, and `run` starts the returned task and shows a
 * message if it fails. A new shelf takes one more step, since `askForFolderName` must answer
 * before there is anything to run. Answers arrive later than the calls that asked for them, so
 * each follow-up tests the screen's life flag before it touches this component or the screen.
 */
#include "features/library/presentation/chat_row_actions.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/small_views.h"
#include "app/widgets/widget_life.h"
#include "core/async/task_scope.h"
#include "core/localization/unicode_text.h"
#include "features/library/presentation/library_view_helpers.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {
namespace {

// The shell's work goes on when the overview goes; only its outcome is then dropped.
async::TaskScope& chatShelfActionScope() {
  // Held by a pointer that is not deleted, so no destructor of the scope runs at exit.
  static auto* scope = new async::TaskScope();  // lives as long as the process
  return *scope;
}

// Two ways of being gone are covered: the flag was freed (the lock yields null), or it was set to
// false while another holder still keeps it.
bool screenStillShown(const std::weak_ptr<bool>& alive) {
  const auto life = alive.lock();
  return life && *life;
}

// The result is a Gtk::Button behind a Widget pointer, and `showChatActions` casts it back to
// connect the click. It is returned unshown and without a handler.
Gtk::Widget* chatActionRow(const ChatActionEntry& entry) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_name("chat-action-row");
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  line->set_margin_top(8);
  line->set_margin_bottom(8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(entry.icon, Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(24);
  line->pack_start(*icon, false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<Gtk::Label>(entry.title);
  title->set_xalign(0);
  title->set_line_wrap(true);
  theme::applyTextStyle(*title, theme::TextRole::bodyLarge);
  texts->pack_start(*title, false, false);
  if (entry.subtitle) {
    auto* subtitle = Gtk::make_managed<Gtk::Label>(*entry.subtitle);
    subtitle->set_xalign(0);
    subtitle->set_line_wrap(true);
    theme::applyTextStyle(*subtitle, theme::TextRole::bodySmall);
    subtitle->get_style_context()->add_class("fg-textSecondary");
    texts->pack_start(*subtitle, false, false);
  }
  line->pack_start(*texts, true, true);
  button->add(*line);
  // A disabled entry stays in the sheet with its texts, but it cannot be clicked and so cannot
  // close the sheet with its action.
  button->set_sensitive(entry.enabled);
  widgets::setAccessibleName(*button, entry.title);
  return button;
}

}  // namespace

// The screen and the container are kept by reference and must outlive this object. The life flag
// is held weakly, so it does not prolong anything.
ChatRowActions::ChatRowActions(Gtk::Widget& screen, state::ProviderContainer& container, ChatShelfCallbacks callbacks)
    : screen_(screen), container_(container), callbacks_(std::move(callbacks)), screenAlive_(widgets::lifeOf(screen)) {}

std::string ChatRowActions::groupName(const telegram_sources::TelegramSourceGroup& group) const {
  return sourceGroupName(widgets::localizationsFor(screen_), group);
}

// The entries are worked out once, from the state given here; a later library state does not
// change an open sheet. The chat's id is copied for the handler, so `chat` and `state` need to
// last only for this call.
std::shared_ptr<widgets::ModalRoute> ChatRowActions::showChatActions(const telegram_sources::TelegramChatSummary& chat,
                                                                     const LibraryState& state) {
  const auto entries = chatActionEntries(widgets::localizationsFor(screen_), chat.id(), state);
  widgets::AppSheetOptions options;
  options.showDragHandle = true;
  // The builder borrows `entries` from this frame, so it has to run before `showAppSheet` returns.
  auto route = widgets::showAppSheet(
      screen_,
      [&entries](widgets::ModalRoute& route) -> Gtk::Widget* {
        auto* scroller = Gtk::make_managed<widgets::FittingScroller>();
        scroller->set_name("chat-actions-sheet");
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        // Room around the rows for the focus ring, drawn outside a button.
        column->set_margin_start(8);
        column->set_margin_end(8);
        column->set_margin_top(6);
        column->set_margin_bottom(16);
        // The buttons hold the route weakly: a strong pointer in a handler would let the sheet's
        // own content keep its route alive.
        std::weak_ptr<widgets::ModalRoute> weak = route.shared_from_this();
        for (const auto& entry : entries) {
          auto* row = chatActionRow(entry);
          // Copied out of the entry, because the click comes long after `entries` has gone.
          const ChatMembershipAction action = entry.action;
          static_cast<Gtk::Button*>(row)->signal_clicked().connect([weak, action] {
            if (auto r = weak.lock()) r->close(action);
          });
          column->pack_start(*row, false, false);
        }
        scroller->add(*column);
        scroller->show_all();
        return scroller;
      },
      options);
  // Without a route there is nothing to listen to, and the caller gets the null.
  if (!route) return route;
  const std::int64_t chatId = chat.id();
  route->onClosed([this, chatId, alive = screenAlive_](const std::any& result) {
    if (!screenStillShown(alive)) return;
    // The pointer form of any_cast gives null instead of throwing when the sheet closed without a
    // choice; `carryOut` then receives none and does nothing.
    const auto* action = std::any_cast<ChatMembershipAction>(&result);
    carryOut(chatId, action ? std::optional<ChatMembershipAction>(*action) : std::nullopt);
  });
  return route;
}

// Two kinds of action are recognised by type and every other one falls to the last branch, which
// makes a new shelf. A kind added to the variant therefore needs its own branch here. A callback
// that was not given makes its action do nothing.
void ChatRowActions::carryOut(std::int64_t chatId, const std::optional<ChatMembershipAction>& action) {
  if (!action) return;
  if (const auto* toggle = std::get_if<ToggleSourceGroupChatMembership>(&*action)) {
    if (callbacks_.includeInShelf) run(callbacks_.includeInShelf(chatId, toggle->groupId, toggle->include));
  } else if (const auto* hide = std::get_if<SetHiddenFromHome>(&*action)) {
    if (callbacks_.hideFromHome) run(callbacks_.hideFromHome(chatId, hide->hidden));
  } else {
    askForFolderName([this, chatId, alive = screenAlive_](std::optional<std::string> name) {
      // The order matters: `callbacks_` belongs to this object, so it is read only after the
      // screen has proved to be there.
      if (!name || !screenStillShown(alive) || !callbacks_.createShelfWithChat) return;
      run(callbacks_.createShelfWithChat(*name, chatId));
    });
  }
}

// Success is silent; only an error on a screen that still exists brings up a message.
void ChatRowActions::run(async::Task<void> work) {
  // The outcome may come after this component has gone: it needs only the screen, checked alive.
  Gtk::Widget* screen = &screen_;
  state::ProviderContainer* container = &container_;
  async::spawn(chatShelfActionScope(), std::move(work),
               [screen, container, alive = screenAlive_](async::Outcome<void> outcome) {
                 if (outcome.error && screenStillShown(alive))
                   widgets::MessengerRef::of(*screen).show(libraryErrorMessage(*screen, *container, outcome.error));
               });
}

// Unlike `run`, this does not test the screen's life, so the caller has to do it first.
void ChatRowActions::showError(const std::exception_ptr& error) {
  widgets::MessengerRef::of(screen_).show(libraryErrorMessage(screen_, container_, error));
}

// `answer` is called before this returns when there is no screen or host to show the dialog in,
// and otherwise when the dialog's route closes.
void ChatRowActions::askForFolderName(std::function<void(std::optional<std::string>)> answer) {
  widgets::OverlayHost* host = screenStillShown(screenAlive_) ? widgets::OverlayHost::of(screen_) : nullptr;
  if (!host) {
    answer(std::nullopt);
    return;
  }
  const l10n::AppLocalizations& texts = widgets::localizationsFor(screen_);
  auto* dialog = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  dialog->get_style_context()->add_class("app-dialog");
  dialog->set_name("folder-name-dialog");
  dialog->set_size_request(300, -1);
  widgets::setAccessibleRole(*dialog, ATK_ROLE_DIALOG);
  widgets::setAccessibleName(*dialog, texts.createSourceGroup());
  auto* title = Gtk::make_managed<Gtk::Label>(texts.createSourceGroup());
  title->set_xalign(0);
  title->set_margin_start(24);
  title->set_margin_end(24);
  title->set_margin_top(24);
  theme::applyTextStyle(*title, theme::TextRole::headlineSmall);
  dialog->pack_start(*title, false, false);
  auto* field = Gtk::make_managed<widgets::AutoDirectionTextField>();
  field->set_name("folder-name-field");
  field->set_placeholder_text(texts.groupName());
  widgets::setAccessibleName(*field, texts.groupName());
  // The placeholder goes once the field has the focus, so the label stands above it as well.
  auto* fieldLabel = Gtk::make_managed<Gtk::Label>(texts.groupName());
  fieldLabel->set_xalign(0);
  theme::applyTextStyle(*fieldLabel, theme::TextRole::labelMedium);
  fieldLabel->get_style_context()->add_class("fg-textSecondary");
  auto* fieldColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  fieldColumn->set_margin_start(24);
  fieldColumn->set_margin_end(24);
  fieldColumn->pack_start(*fieldLabel, false, false);
  fieldColumn->pack_start(*field, false, false);
  dialog->pack_start(*fieldColumn, false, false);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_margin_start(24);
  actions->set_margin_end(24);
  actions->set_margin_bottom(24);
  auto* close = Gtk::make_managed<Gtk::Button>(texts.close());
  close->set_name("folder-name-close");
  close->get_style_context()->add_class("text");
  auto* save = Gtk::make_managed<Gtk::Button>(texts.save());
  save->set_name("folder-name-save");
  save->get_style_context()->add_class("filled");
  actions->pack_start(*close, false, false);
  actions->pack_start(*save, false, false);
  dialog->pack_start(*actions, false, false);
  dialog->show_all();

  auto route = host->pushModal(*dialog, {});
  std::weak_ptr<widgets::ModalRoute> weak = route;
  // Shared by the save button and Enter. Typing "  Jazz " closes the route with "Jazz", and spaces
  // alone close it with an empty string. The explicit std::string matters, since the closing
  // handler's any_cast matches that exact type only.
  auto submit = [weak, field] {
    if (auto r = weak.lock()) r->close(std::string(localization::trimWhiteSpace(field->get_text().raw())));
  };
  close->signal_clicked().connect([weak] {
    // Closing without a value leaves no string in the result, which the handler below reports as
    // none.
    if (auto r = weak.lock()) r->close();
  });
  save->signal_clicked().connect(submit);
  field->signal_activate().connect(submit);
  route->onClosed([answer = std::move(answer)](const std::any& result) {
    const auto* text = std::any_cast<std::string>(&result);
    // A blank name counts as no answer.
    answer(text && !text->empty() ? std::optional<std::string>(*text) : std::nullopt);
  });
  // Comes last because a widget can take the focus only once it sits in a window, which
  // `pushModal` sees to.
  field->grab_focus();
}

}  // namespace corvanta::library
