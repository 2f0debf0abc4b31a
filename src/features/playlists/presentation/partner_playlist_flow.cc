/*
 * Leads the user from the choice between a private and a partner playlist to the created partner
 * playlist, one modal step after another: chat, name and kind, seed media, and whether to tell the
 * partner. Each step is awaited, and its result comes back as a std::any; a result of another type
 * than the step's own ends the flow with nothing created. The context widget may go away during a
 * wait, so its life is checked before it is used again. The chat picker loads its chats once, and
 * typing then only changes which positions of that list are shown.
 */
#include "features/playlists/presentation/partner_playlist_flow.h"

#include <gtkmm.h>

#include <algorithm>
#include <any>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/artwork_layer.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/chat_avatar_image.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/small_views.h"
#include "app/widgets/widget_life.h"
#include "core/async/awaiters.h"
#include "core/config/remote_config_controller.h"
#include "core/localization/localized_format.h"
#include "core/network/domain/offline_action_exception.h"
#include "core/localization/text_direction.h"
#include "core/widgets/virtual_list.h"
#include "features/authentication/application/auth_controller.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/library_states.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/presentation/playlist_creation.h"
#include "features/playlists/presentation/playlist_dialogs.h"
#include "features/playlists/presentation/playlist_view_parts.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

namespace corvanta::playlists {
namespace {

// The chooser closes its route with this type, and newPlaylistFlow casts the result back to it.
// The trailing underscore is needed because private is a keyword.
enum class NewPlaylistChoice { private_, partner };

// The fixed row height given to the virtual list; the 44 pixel avatar leaves 16 pixels of it free.
constexpr int kChatRowHeight = 60;

// Gives nothing both while the authentication state has no value and when it has one without a
// session, so callers need a single check.
std::optional<std::string> signedInUser(state::ProviderContainer& container) {
  const auto* auth = container.read(authentication::authControllerProvider).valueOrNull();
  if (!auth || !auth->session) return std::nullopt;
  return auth->session->userId;
}

// One line of the chat picker, rebound as the list scrolls.
class PartnerChatRows : public widgets::RowFactory {
 public:
  // Holds the picker by reference and asks it for the chats at each binding, so the factory needs
  // no update when the filter changes.
  PartnerChatRows(PartnerChatPicker& picker, state::ProviderContainer& container, std::string userId)
      : picker_(picker), container_(container), userId_(std::move(userId)) {}
  Gtk::Widget* createRow() override {
    // The row itself is returned unmanaged, while its children are managed and go with it.
    auto* line = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12);
    line->set_margin_start(4);
    line->set_margin_end(4);
    auto* slot = Gtk::make_managed<Gtk::Box>();
    slot->set_size_request(44, 44);
    slot->set_valign(Gtk::ALIGN_CENTER);
    line->pack_start(*slot, Gtk::PACK_SHRINK);
    // bindRow finds the parts by position: 0 is the avatar slot, 1 the title, 2 the chip. A widget
    // packed between them would break its casts.
    line->pack_start(*playlistLineLabel({}, theme::TextRole::bodyLarge), Gtk::PACK_EXPAND_WIDGET);
    auto* chip = playlistLineLabel({}, theme::TextRole::labelSmall);
    chip->get_style_context()->add_class("fg-telegram");
    chip->set_valign(Gtk::ALIGN_CENTER);
    line->pack_start(*chip, Gtk::PACK_SHRINK);
    line->show_all();
    return line;
  }
  void bindRow(Gtk::Widget& row, std::size_t index) override {
    // shownChats returns a fresh vector; keeping it in a local keeps the chat reference below
    // valid.
    const auto chats = picker_.shownChats();
    // An index past the filtered list leaves the row as it was.
    if (index >= chats.size()) return;
    const auto& chat = chats[index];
    auto children = static_cast<Gtk::Box&>(row).get_children();
    auto* slot = static_cast<Gtk::Box*>(children[0]);
    // A reused row still holds the avatar of its former chat, and a second one would be packed
    // beside it. get_children gives a copy of the list, so deleting while going through it is
    // fine.
    for (auto* old : slot->get_children()) delete old;
    auto* avatar = Gtk::make_managed<widgets::ChatAvatarImage>(container_, userId_, chat.id(), 44,
                                                               "avatar-default-symbolic", chat.title());
    avatar->show_all();
    slot->pack_start(*avatar, Gtk::PACK_SHRINK);
    // Isolated so that a title in the other writing direction does not reorder the text around it.
    static_cast<Gtk::Label*>(children[1])->set_text(localization::bidiIsolate(chat.title()));
    auto* chip = static_cast<Gtk::Label*>(children[2]);
    chip->set_text(chat.hasApp() ? widgets::localizationsFor(row).partnerOnCorvanta() : std::string());
    // Set both ways at each binding, because a reused row keeps the visibility its former chat
    // left.
    chip->set_visible(chat.hasApp());
  }
  std::string accessibleName(std::size_t index) const override {
    const auto chats = picker_.shownChats();
    return index < chats.size() ? chats[index].title() : std::string();
  }

 private:
  PartnerChatPicker& picker_;
  state::ProviderContainer& container_;
  std::string userId_;
};

// The seed picker: the chat's media of the playlist's kind, ticked in order; answers the ticked
// ids, or an empty list for "Start empty".
Gtk::Widget* buildSeedPicker(widgets::ModalRoute& route, const l10n::AppLocalizations& texts,
                             const std::string& chatTitle, PlaylistKind kind,
                             std::shared_ptr<async::Task<std::vector<library::MediaItem>>> pending,
                             async::TaskScope& tasks) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->set_name("partner-seed-picker");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  header->set_margin_start(16);
  header->set_margin_end(16);
  header->pack_start(*playlistLineLabel(texts.partnerQuestionWhich(), theme::TextRole::titleLarge), Gtk::PACK_SHRINK);
  header->pack_start(*widgets::noteLabel(texts.partnerPickFromChat(localization::bidiIsolate(chatTitle))),
                     Gtk::PACK_SHRINK);
  box->pack_start(*header, Gtk::PACK_SHRINK);
  // Starts with the loading page alone; show adds the content page when the media or the failure
  // arrives.
  auto* stack = Gtk::make_managed<Gtk::Stack>();
  stack->set_margin_top(8);
  stack->add(*Gtk::make_managed<library::ChatsLoadingState>(true, library::SkeletonLeading::avatar), "loading");
  box->pack_start(*stack, Gtk::PACK_EXPAND_WIDGET);

  // Shared by the tick handlers, the button label and the add button, which all run after this
  // function has returned.
  auto seeds = std::make_shared<SeedSelection>();
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bar->set_margin_start(16);
  bar->set_margin_end(16);
  bar->set_margin_top(8);
  bar->set_margin_bottom(16);
  auto* skip = Gtk::make_managed<Gtk::Button>(texts.partnerSeedSkip());
  skip->set_name("partner-seed-skip");
  skip->get_style_context()->add_class("text");
  auto* add = Gtk::make_managed<Gtk::Button>();
  add->set_name("partner-seed-add");
  add->get_style_context()->add_class("filled");
  // Ticks and the media's arrival come later: the texts are read from the picker each time.
  auto addLabel = [add, seeds] {
    const auto& t = widgets::localizationsFor(*add);
    const auto count = static_cast<std::int64_t>(seeds->ids().size());
    // The number is formatted for the locale before it goes into the text, so two ticks show as 2
    // in that locale's own digits.
    add->set_label(t.partnerSeedAdd(localization::formatLocalizedNumber(count, t.localeName())));
    // With no tick the button is disabled, which leaves the skip button as the one way to answer
    // an empty list.
    add->set_sensitive(!seeds->ids().empty());
  };
  // Also once the picker is placed under the window's catalogue.
  widgets::onLocalizationChanged(*add, [addLabel](const l10n::AppLocalizations&) { addLabel(); });
  bar->pack_start(*skip, Gtk::PACK_SHRINK);
  bar->pack_end(*add, Gtk::PACK_SHRINK);
  box->pack_start(*bar, Gtk::PACK_SHRINK);
  // The buttons hold the route weakly, so their handlers do not keep it alive and a late click
  // finds nothing to close.
  std::weak_ptr<widgets::ModalRoute> weak = route.weak_from_this();
  skip->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close(std::vector<std::string>{});
  });
  // The ids are read at the click, not when the handler is connected, so the answer carries the
  // ticks as they stand then.
  add->signal_clicked().connect([weak, seeds] {
    if (auto r = weak.lock()) r->close(seeds->ids());
  });

  auto show = [stack, seeds, addLabel, chatTitle, kind](const std::vector<library::MediaItem>& media,
                                                        std::exception_ptr failure) {
    const auto& texts = widgets::localizationsFor(*stack);
    Gtk::Widget* content = nullptr;
    // The failure is tested first: a failed load also arrives here with empty media and would
    // otherwise read as a chat without any.
    if (failure || media.empty()) {
      auto* text = widgets::wrappedLabel(theme::TextRole::bodyMedium, "partner-seed-message");
      const std::string title = localization::bidiIsolate(chatTitle);
      text->set_text(failure ? playlistErrorMessage(texts, failure)
                             : kind == PlaylistKind::video ? texts.partnerChatHasNoVideo(title)
                                                           : texts.partnerChatHasNoAudio(title));
      text->set_margin_start(16);
      text->set_margin_end(16);
      content = text;
    } else {
      auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
      scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      // Without this a scrolled window asks for little height of its own, whatever the length of
      // its list.
      scroller->set_propagate_natural_height(true);
      auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      for (const auto& item : media) {
        auto* check = Gtk::make_managed<Gtk::CheckButton>();
        check->set_name("partner-seed-" + item.id());
        check->set_margin_start(16);
        check->set_margin_end(16);
        auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        words->pack_start(*playlistLineLabel(localization::bidiIsolate(item.title()), theme::TextRole::bodyLarge),
                          Gtk::PACK_SHRINK);
        if (!item.artist().empty()) {
          auto* artist = playlistLineLabel(localization::bidiIsolate(item.artist()), theme::TextRole::bodySmall);
          artist->get_style_context()->add_class("fg-textSecondary");
          words->pack_start(*artist, Gtk::PACK_SHRINK);
        }
        check->add(*words);
        // Copied because the media list belongs to the caller of show and is gone by the time a
        // box is ticked.
        const std::string id = item.id();
        // The selection is changed before the label is refreshed, since addLabel counts the ids in
        // it.
        check->signal_toggled().connect([check, id, seeds, addLabel] {
          seeds->set(id, check->get_active());
          addLabel();
        });
        list->pack_start(*check, Gtk::PACK_SHRINK);
      }
      scroller->add(*list);
      content = scroller;
    }
    // A stack switches only to a child that is itself visible, so the content is shown before it
    // is added and selected.
    content->show_all();
    stack->add(*content, "content");
    stack->set_visible_child("content");
  };
  // Moves the task out of its shared holder, so a pending load can serve one picker only. The
  // callback uses raw pointers to the picker's widgets; the scope passed in has to be cancelled
  // once those are gone.
  async::spawn(tasks, std::move(*pending), [show](async::Outcome<std::vector<library::MediaItem>> outcome) {
    // The library's own failures read as unexpected here.
    std::exception_ptr failure = outcome.error;
    if (failure) {
      try {
        // The exception is rethrown only to learn its type. An offline failure passes through the
        // empty handler unchanged and keeps its own message; any other is replaced by a plain
        // runtime error.
        std::rethrow_exception(failure);
      } catch (const network::OfflineActionException&) {
      } catch (...) {
        failure = std::make_exception_ptr(std::runtime_error("library"));
      }
    }
    show(outcome.value.value_or(std::vector<library::MediaItem>{}), failure);
  });
  box->show_all();
  return box;
}

}  // namespace

// Builds the search field and the four pages of the body, loading, failed, empty and list, and
// starts the load last, since that switches between pages which must exist by then.
PartnerChatPicker::PartnerChatPicker(state::ProviderContainer& container, std::string userId, ChatLoader loader,
                                     std::function<void(telegram_sources::TelegramChat)> onChosen)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), userId_(std::move(userId)),
      loader_(std::move(loader)), onChosen_(std::move(onChosen)) {
  set_name("partner-chat-picker");
  set_margin_start(20);
  set_margin_end(20);
  set_margin_top(4);
  set_margin_bottom(16);
  auto* title = playlistLineLabel({}, theme::TextRole::titleLarge);
  pack_start(*title, Gtk::PACK_SHRINK);
  auto* who = playlistLineLabel({}, theme::TextRole::bodyLarge);
  who->set_margin_top(8);
  pack_start(*who, Gtk::PACK_SHRINK);
  auto* needs = widgets::noteLabel();
  needs->set_margin_top(4);
  pack_start(*needs, Gtk::PACK_SHRINK);
  search_ = Gtk::make_managed<widgets::AutoDirectionTextField>();
  search_->set_name("partner-search");
  search_->set_margin_top(12);
  search_->set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  search_->signal_changed().connect([this] {
    // The folded text is kept as a member because the filter, the empty page's text and the
    // language callback all use it.
    folded_ = foldPartnerSearch(search_->get_text().raw());
    applyFilter();
  });
  pack_start(*search_, Gtk::PACK_SHRINK);

  body_ = Gtk::make_managed<Gtk::Stack>();
  body_->set_margin_top(8);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->start();
  body_->add(*spinner, "loading");
  auto* retry = Gtk::make_managed<Gtk::Button>();
  retry->set_name("partner-retry");
  retry->get_style_context()->add_class("outlined");
  retry->set_halign(Gtk::ALIGN_CENTER);
  retry->set_valign(Gtk::ALIGN_CENTER);
  retry->set_image_from_icon_name("view-refresh-symbolic");
  retry->set_always_show_image(true);
  // Goes through the same load as the first try and keeps the search text, which is applied again
  // when the chats arrive.
  retry->signal_clicked().connect([this] { load(); });
  body_->add(*retry, "failed");
  empty_ = widgets::wrappedLabel(theme::TextRole::bodyMedium, "partner-empty");
  empty_->set_halign(Gtk::ALIGN_CENTER);
  empty_->set_justify(Gtk::JUSTIFY_CENTER);
  body_->add(*empty_, "empty");
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_size_request(-1, 320);
  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->setRowHeight(kChatRowHeight);
  // The model holds positions in choices_, not chats. If the search matches the chats at positions
  // 1 and 4 it holds {1, 4}, and row 0 shows choices_[1].
  model_ = std::make_shared<widgets::VectorListModel<std::size_t>>(std::vector<std::size_t>{});
  list_->setModel(model_);
  list_->setFactory(std::make_shared<PartnerChatRows>(*this, container_, userId_));
  // The index counts the shown rows, so choose has to translate it before it can look into
  // choices_.
  list_->signalActivated().connect([this](std::size_t index) { choose(index); });
  scroller->add(*list_);
  body_->add(*scroller, "list");
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
  widgets::onLocalizationChanged(*this, [=, this](const l10n::AppLocalizations& t) {
    title->set_text(t.partnerPlaylistTitle());
    who->set_text(t.partnerQuestionWho());
    needs->set_text(t.partnerNeedsApp());
    search_->set_placeholder_text(t.partnerSearchPeople());
    // The placeholder goes once something is typed: the field keeps it as its name.
    widgets::setAccessibleName(*search_, t.partnerSearchPeople());
    retry->set_label(t.retry());
    // The empty text depends on the search as well as on the language, so applyFilter sets it too.
    empty_->set_text(partnerChatsEmptyText(t, folded_));
  });
  show_all();
  // Comes after the pages, the model and the language callback, all of which the load's outcome
  // relies on.
  load();
}

PartnerChatPicker::~PartnerChatPicker() = default;

void PartnerChatPicker::load() {
  // Cleared before a retry as well, so that typing during the load cannot replace the spinner with
  // the former chats.
  loaded_ = false;
  body_->set_visible_child("loading");
  auto task = loader_();
  // The callback works on the picker's members, so the load runs in the picker's own scope.
  async::spawn(tasks_, std::move(task), [this](async::Outcome<std::vector<telegram_sources::TelegramChat>> outcome) {
    // loaded_ stays false here, which keeps the retry button in view even if the user goes on
    // typing.
    if (!outcome.ok()) {
      body_->set_visible_child("failed");
      return;
    }
    // The positions in the model still refer to the former list until applyFilter resets them, so
    // nothing may read the rows between these lines.
    choices_ = partnerChatChoices(*outcome.value);
    loaded_ = true;
    applyFilter();
  });
}

void PartnerChatPicker::applyFilter() {
  // Recomputed from the full list each time, so deleting a letter brings chats back without
  // another load.
  model_->reset(matchingPartnerChats(choices_, folded_));
  empty_->set_text(partnerChatsEmptyText(widgets::localizationsFor(*this), folded_));
  if (!loaded_) return;  // the filter shows once the chats are there
  body_->set_visible_child(model_->count() == 0 ? "empty" : "list");
}

std::vector<telegram_sources::TelegramChat> PartnerChatPicker::shownChats() const {
  std::vector<telegram_sources::TelegramChat> chats;
  // The positions are valid because each change of choices_ is followed by applyFilter, which
  // builds the model anew from it.
  for (std::size_t i : model_->items()) chats.push_back(choices_[i].chat);
  return chats;
}

std::string PartnerChatPicker::shownState() const { return body_->get_visible_child_name(); }

void PartnerChatPicker::choose(std::size_t shownIndex) {
  if (shownIndex >= model_->count()) return;
  // Row 1 of a model {1, 4} gives position 4, so choices_[4] is handed on. The check above covers
  // an index the filter has since removed.
  if (onChosen_) onChosen_(choices_[model_->itemAt(shownIndex)].chat);
}

// Has three outcomes: true to send the message, false for not now, and no value when there is no
// host or the dialog closes without an answer. The caller creates the playlist on false but not on
// a missing value.
async::Task<std::optional<bool>> askToTellThePartner(Gtk::Widget& context, telegram_sources::TelegramChat chat,
                                                     std::string playlistName) {
  widgets::OverlayHost* host = widgets::OverlayHost::of(context);
  if (!host) co_return std::nullopt;
  const auto& texts = widgets::localizationsFor(context);
  const auto& tokens = theme::tokensFor(context);
  auto* dialog = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  dialog->get_style_context()->add_class("app-dialog");
  dialog->set_name("partner-tell-dialog");
  dialog->set_size_request(380, -1);
  widgets::setAccessibleRole(*dialog, ATK_ROLE_DIALOG);
  widgets::setAccessibleName(*dialog, texts.partnerNotifyTitle());
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  content->set_margin_start(24);
  content->set_margin_end(24);
  content->set_margin_top(24);
  auto* title = widgets::wrappedLabel(theme::TextRole::headlineSmall);
  title->set_text(texts.partnerNotifyTitle());
  content->pack_start(*title, Gtk::PACK_SHRINK);
  auto* body = widgets::wrappedLabel(theme::TextRole::bodyMedium);
  body->set_text(texts.partnerNotifyBody(localization::bidiIsolate(chat.title())));
  content->pack_start(*body, Gtk::PACK_SHRINK);
  auto* preview = widgets::wrappedLabel(theme::TextRole::bodyMedium, "partner-tell-preview");
  preview->set_text(texts.partnerInviteMessagePreview(playlistName));
  auto* previewBox = Gtk::make_managed<Gtk::EventBox>();
  // Without a window of its own the event box draws onto its parent's, so the corners outside the
  // rounded fill show the dialog behind.
  previewBox->set_visible_window(false);
  previewBox->add(*preview);
  preview->set_margin_start(12);
  preview->set_margin_end(12);
  preview->set_margin_top(12);
  preview->set_margin_bottom(12);
  // One step above the dialog's own surface (surface2), so that the box shows.
  const theme::Argb fill = tokens.surface3;
  // Connected to run before the default drawing, so that the fill lies under the text.
  previewBox->signal_draw().connect(
      [previewBox, fill](const Cairo::RefPtr<Cairo::Context>& cr) {
        widgets::roundedRectangle(cr, 0, 0, previewBox->get_allocated_width(), previewBox->get_allocated_height(), 12);
        widgets::setSourceArgb(cr, fill);
        cr->fill();
        // False lets the drawing go on to the preview label; true would leave an empty box.
        return false;
      },
      false);
  content->pack_start(*previewBox, Gtk::PACK_SHRINK);
  content->pack_start(*widgets::noteLabel(texts.partnerNotifyFooter()), Gtk::PACK_SHRINK);
  // As tall as the text at the dialog's width, scrolling beyond 480.
  auto* scroller = Gtk::make_managed<widgets::FittingScroller>();
  scroller->set_max_content_height(480);
  scroller->add(*content);
  dialog->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  auto* actions = playlistDialogActions();
  auto* notNow = Gtk::make_managed<Gtk::Button>(texts.forwardConsentNotNow());
  notNow->set_name("partner-tell-not-now");
  notNow->get_style_context()->add_class("text");
  auto* send = Gtk::make_managed<Gtk::Button>(texts.partnerNotifySend());
  send->set_name("partner-tell-send");
  send->get_style_context()->add_class("filled");
  actions->pack_start(*notNow, Gtk::PACK_SHRINK);
  actions->pack_start(*send, Gtk::PACK_SHRINK);
  dialog->pack_start(*actions, Gtk::PACK_SHRINK);
  dialog->show_all();
  widgets::ModalOptions centred;
  centred.placement = widgets::ModalPlacement::centered;
  auto route = host->pushModal(*dialog, centred);
  // The handlers need the route, which exists only once the dialog is pushed. No wait lies between
  // the push and the connections, so no click can fall in between.
  std::weak_ptr<widgets::ModalRoute> weak = route;
  notNow->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close(false);
  });
  send->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close(true);
  });
  // The focused button answers to the keyboard, so Enter sends at once.
  send->grab_focus();
  const std::any result = co_await modalResult(route);
  // The cast gives null for a result that is not a bool, which keeps a closed dialog apart from
  // the answer false.
  if (const bool* said = std::any_cast<bool>(&result)) co_return *said;
  co_return std::nullopt;
}

async::Task<void> createPartnerPlaylistFlow(Gtk::Widget& context, state::ProviderContainer& container) {
  // Taken before the first wait: context is a plain reference, and this is how the flow learns
  // that the widget has gone.
  const auto life = widgets::lifeOf(context);
  widgets::MessengerRef messenger = widgets::MessengerRef::of(context);
  // The texts are read again after every wait: the language may change while a step is shown.
  auto texts = [&context]() -> const l10n::AppLocalizations& { return widgets::localizationsFor(context); };
  // Checked before any step opens, so the user does not answer questions for a feature that is
  // off.
  if (container.read(config::remoteConfigControllerProvider).isDisabled(config::RemoteFeature::partnerPlaylists)) {
    messenger.show(texts().featureSwitchedOff());
    co_return;
  }
  const std::optional<std::string> userId = signedInUser(container);
  if (!userId) co_return;
  // The library's controller is read at each use and kept alive for the flow: nothing else may be
  // listening to it, and a controller nobody listens to goes while the flow awaits.
  const state::Subscription keepLibrary = container.listen(library::libraryControllerProvider(*userId), [](const auto&) {});
  // Looks the controller up at each call instead of keeping a reference, which a rebuilt
  // controller would leave dangling. The id is copied, the container is referred to.
  auto libraryNow = [&container, id = *userId]() -> library::LibraryController& {
    return container.controller(library::libraryControllerProvider(id));
  };
  auto chatRoute = widgets::showAppSheet(
      context,
      [&container, libraryNow, userId](widgets::ModalRoute& route) -> Gtk::Widget* {
        std::weak_ptr<widgets::ModalRoute> weak = route.weak_from_this();
        return Gtk::make_managed<PartnerChatPicker>(
            container, *userId, [libraryNow] { return libraryNow().listChats(); },
            [weak](telegram_sources::TelegramChat chat) {
              if (auto r = weak.lock()) r->close(chat);
            });
      },
      playlistSheetOptions(context, 560));
  const std::any chosen = co_await modalResult(chatRoute);
  const auto* chatPtr = std::any_cast<telegram_sources::TelegramChat>(&chosen);
  // Covers a sheet closed without a choice and a context that went away meanwhile; texts() below
  // would read the context.
  if (!chatPtr || life.expired()) co_return;
  const telegram_sources::TelegramChat chat = *chatPtr;

  NewPlaylistPrompt prompt{.title = texts().partnerPlaylistTitle(),
                           .initialName = texts().partnerDefaultName(chat.title())};
  const auto answer = co_await promptNewPlaylist(context, std::move(prompt));
  if (!answer || life.expired()) co_return;

  async::TaskScope seedTasks;
  // A shared holder lets the sheet's builder carry the task and hand it to the picker, which moves
  // it out.
  auto pending = std::make_shared<async::Task<std::vector<library::MediaItem>>>(
      libraryNow().loadChatMediaPage(chat.id(), mediaKindOf(answer->kind), 100));
  const PlaylistKind kind = answer->kind;
  auto seedRoute = widgets::showAppSheet(
      context,
      [&texts, chat, kind, pending, &seedTasks](widgets::ModalRoute& route) -> Gtk::Widget* {
        return buildSeedPicker(route, texts(), chat.title(), kind, pending, seedTasks);
      },
      playlistSheetOptions(context, 560));
  // seedTasks lives in this coroutine and outlasts the sheet, so a load still running when the
  // user answers has to be ended by hand below.
  const std::any seeded = co_await modalResult(seedRoute);
  seedTasks.cancelAll();  // the picker's views are gone
  const auto* seeds = std::any_cast<std::vector<std::string>>(&seeded);
  // An empty vector is a full answer, the one for starting empty, and goes on. Only a result that
  // is no vector at all ends the flow.
  if (!seeds || life.expired()) co_return;
  const std::vector<std::string> seedIds = *seeds;

  const std::optional<bool> notify = co_await askToTellThePartner(context, chat, answer->name);
  // Tests whether there was an answer, not what it was: a value of false passes and reaches
  // createPartner as *notify.
  if (!notify || life.expired()) co_return;

  std::exception_ptr failure;
  try {
    // The language code is read here, after the last wait, so it follows a change of language made
    // during the steps. No wait separates it from the life check above.
    co_await container.controller(playlistsControllerProvider)
        .createPartner(kind, seedIds, answer->name, std::string(l10n::localeLanguageCode(texts().localeName())), *notify,
                       chat.id());
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // The creation is a wait too, so the context is checked once more; if it has gone, the failure
  // is not shown.
  if (!life.expired()) showPlaylistError(context, failure);
}

namespace {

// A chooser line's round avatar: the icon on a disc of the accent container colour.
Gtk::Widget* chooserAvatar(const char* icon) {
  constexpr int kEdge = 40;
  // Windowless: the line is a button, and a window in it would take the press.
  auto* avatar = Gtk::make_managed<widgets::PaintedFace>(
      [](const Cairo::RefPtr<Cairo::Context>& cr, const Gtk::Widget& face, int w, int h) {
        // The radius is half the shorter edge, so the disc stays round in any allocation: at 40 by
        // 40 the centre is 20, 20 and the radius 20.
        cr->arc(w / 2.0, h / 2.0, std::min(w, h) / 2.0, 0, 2 * G_PI);
        // The colour is looked up at each drawing and so follows a change of theme.
        widgets::setSourceArgb(cr, theme::tokensFor(face).accentContainer);
        cr->fill();
      });
  avatar->set_size_request(kEdge, kEdge);
  auto* image = Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(20);
  image->get_style_context()->add_class("fg-onAccentContainer");
  avatar->setChild(*image);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  return avatar;
}

}  // namespace

async::Task<void> newPlaylistFlow(Gtk::Widget& context, state::ProviderContainer& container) {
  // Taken before the sheet opens, because the next flow is started with the same context after the
  // wait.
  const auto life = widgets::lifeOf(context);
  const auto& texts = widgets::localizationsFor(context);
  auto route = widgets::showAppSheet(
      context,
      [&texts](widgets::ModalRoute& opened) -> Gtk::Widget* {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        box->set_name("new-playlist-chooser");
        box->set_margin_start(8);
        box->set_margin_end(8);
        box->set_margin_bottom(24);
        std::weak_ptr<widgets::ModalRoute> weak = opened.weak_from_this();
        struct Line {
          const char* icon;
          std::string title, body, name;
          NewPlaylistChoice choice;
        };
        // Both lines come from one loop, so they differ only in these values. The structs are
        // temporaries that end with the loop.
        for (const Line& l : {Line{"corvanta-library-music-symbolic", texts.newPlaylistPrivate(),
                                   texts.newPlaylistPrivateBody(), "new-playlist-private", NewPlaylistChoice::private_},
                              Line{"system-users-symbolic", texts.newPlaylistPartner(), texts.newPlaylistPartnerBody(),
                                   "new-playlist-partner", NewPlaylistChoice::partner}}) {
          auto* button = Gtk::make_managed<Gtk::Button>();
          button->set_relief(Gtk::RELIEF_NONE);
          button->get_style_context()->add_class("list-row");
          button->set_name(l.name);
          auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
          line->pack_start(*chooserAvatar(l.icon), Gtk::PACK_SHRINK);
          auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
          words->pack_start(*playlistLineLabel(l.title, theme::TextRole::bodyLarge), Gtk::PACK_SHRINK);
          words->pack_start(*widgets::noteLabel(l.body), Gtk::PACK_SHRINK);
          line->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
          button->add(*line);
          // Gives assistive technology the explanation as a description of the button.
          widgets::setAccessibleDescription(*button, l.body);
          // Copied out of the line, which no longer exists when the button is clicked.
          const NewPlaylistChoice choice = l.choice;
          button->signal_clicked().connect([weak, choice] {
            if (auto r = weak.lock()) r->close(choice);
          });
          box->pack_start(*button, Gtk::PACK_SHRINK);
        }
        box->show_all();
        return box;
      },
      playlistSheetOptions(context, 520));
  const std::any result = co_await modalResult(route);
  const auto* choice = std::any_cast<NewPlaylistChoice>(&result);
  // A chooser closed without a choice ends here, before either flow has opened anything.
  if (!choice || life.expired()) co_return;
  if (*choice == NewPlaylistChoice::partner) {
    // Awaited, so this task ends only when the chosen flow has, and the caller's wait covers all
    // the steps.
    co_await createPartnerPlaylistFlow(context, container);
  } else {
    co_await createPlaylistFlow(context, container);
  }
}

}  // namespace corvanta::playlists
