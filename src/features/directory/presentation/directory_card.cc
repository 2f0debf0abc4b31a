/*
 * Draws one listing as a card, with its details sheet and menu, and carries out joining, leaving,
 * opening, sharing and reporting. The state lives in the card (the listing, a busy flag and the
 * last membership answer), and render() rebuilds the whole row from it after a change. A
 * membership change goes from a button or the menu through consent to the request, then perhaps to
 * a library folder, and comes back as a snack bar and a new render. The actions are coroutines
 * that can outlive the card, so they carry copies of what they need and check the shared `alive_`
 * flag before touching the card again.
 */
#include "features/directory/presentation/directory_card.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/menuitem.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/timer.h"
#include "app/widgets/widget_life.h"
#include "core/config/legal_uri.h"
#include "core/config/remote_config_controller.h"
#include "core/json/json_format_error.h"
#include "core/localization/text_direction.h"
#include "core/network/domain/uri_escape.h"
#include "core/telegram/telegram_share.h"
#include "core/telemetry/telemetry_service.h"
#include "features/directory/application/directory_controller.h"
#include "features/directory/presentation/directory_view.h"
#include "features/account_data/presentation/account_data_style.h"
#include "features/directory/presentation/join_consent.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/telegram_sources/application/access_token_resolver.h"
#include "l10n/app_localizations.h"

namespace corvanta::directory {

namespace {

// Applied in addToLibrary() to the folder of a pack; folders for other kinds of listing are not
// cut.
constexpr std::size_t kPackFolderLimit = 20;

std::string kindIcon(DirectoryKind kind) {
  switch (kind) {
    case DirectoryKind::channel: return "audio-volume-high-symbolic";
    case DirectoryKind::group: return "system-users-symbolic";
    case DirectoryKind::bot: return "applications-engineering-symbolic";
    case DirectoryKind::chatlist: return "folder-saved-search-symbolic";
  }
  return "audio-volume-high-symbolic";
}

std::string kindLabel(const l10n::AppLocalizations& texts, DirectoryKind kind) {
  switch (kind) {
    case DirectoryKind::channel: return texts.directoryKindChannel();
    case DirectoryKind::group: return texts.directoryKindGroup();
    case DirectoryKind::bot: return texts.directoryKindBot();
    case DirectoryKind::chatlist: return texts.directoryKindChatlist();
  }
  return texts.directoryKindChannel();
}

// A lost connection and an unexpected failure share one general text, which is also the fallback
// for a value outside the enumerators.
std::string failureMessage(const l10n::AppLocalizations& texts, DirectoryJoinFailure failure) {
  switch (failure) {
    case DirectoryJoinFailure::linkBroken: return texts.directoryJoinLinkBroken();
    case DirectoryJoinFailure::tooManyChats: return texts.directoryJoinTooManyChats();
    case DirectoryJoinFailure::notAllowed: return texts.directoryJoinNotAllowed();
    case DirectoryJoinFailure::consentRequired: return texts.directoryJoinConsentGone();
    case DirectoryJoinFailure::rateLimited: return texts.directoryJoinRateLimited();
    case DirectoryJoinFailure::sessionExpired: return texts.directoryJoinSignInAgain();
    case DirectoryJoinFailure::connection:
    case DirectoryJoinFailure::unexpected: return texts.directoryJoinFailed();
  }
  return texts.directoryJoinFailed();
}

// The order of the tests decides the text. Leaving ignores the other flags, and a library addition
// outranks the kind: a pack joined with added = true says it was added to the library, not that
// the pack was joined. With joinedNow and added both false, the user is told they were already a
// member.
std::string resultMessage(const l10n::AppLocalizations& texts, bool join, bool joinedNow, bool added,
                          DirectoryKind kind) {
  if (!join) return texts.directoryLeft();
  if (added) return joinedNow ? texts.directoryAddedToLibrary() : texts.directoryAlreadyMemberAdded();
  if (!joinedNow) return texts.directoryAlreadyMember();
  return kind == DirectoryKind::chatlist ? texts.directoryPackJoined() : texts.directoryJoinedInApp();
}

// The facts line: topic, handle, counts, and on the card also the languages and regions.
std::string factsLine(const Gtk::Widget& context, const DirectoryEntry& entry, bool withCodes) {
  const auto& texts = widgets::localizationsFor(context);
  std::vector<std::string> parts{directoryTopicLabel(context, entry.topic)};
  // The username of a pack is its link slug, not a handle, so it is not shown with "@".
  if (entry.kind != DirectoryKind::chatlist) parts.push_back("@" + entry.username);
  // A missing count leaves its part out, while a count of 0 is still shown.
  if (entry.memberCount) parts.push_back(texts.directoryMemberCount(*entry.memberCount));
  if (entry.listenerCount) parts.push_back(texts.directoryListenerCount(*entry.listenerCount));
  if (withCodes) {
    for (const auto& code : entry.languages) parts.push_back(directoryLanguageLabel(code));
    for (const auto& code : entry.regions) parts.push_back(directoryRegionLabel(context, code));
  }
  return localization::joinFacts(parts, texts.localeName());
}

Gtk::Widget* avatar(const Gtk::Widget& context, DirectoryKind kind, int edge) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(kindIcon(kind), Gtk::ICON_SIZE_BUTTON);
  // The icon takes half the edge and the radius is half as well: an edge of 44 gives a 22 pixel
  // icon on a circle with a radius of 22.
  image->set_pixel_size(edge / 2);
  image->set_size_request(edge, edge);
  image->get_style_context()->add_class("directory-avatar");
  image->set_valign(Gtk::ALIGN_START);
  const auto& tokens = theme::tokensFor(context);
  account_data::applyOwnStyle(*image, "image { background-color: " + theme::cssColor(tokens.directoryAvatarBackground()) +
                                          "; color: " + theme::cssColor(tokens.directoryAvatarIcon()) +
                                          "; border-radius: " + std::to_string(edge / 2) + "px; }");
  // The picture has no text of its own, so assistive technology is given the kind as its name.
  widgets::setAccessibleName(*image, kindLabel(widgets::localizationsFor(context), kind));
  return image;
}

Gtk::Label* label(const std::string& text, const char* styleClass = nullptr) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  l->set_line_wrap(true);
  // Breaks inside a word when the word alone is wider than the line, so a long unbroken title or
  // handle cannot force the card wider.
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  if (styleClass) l->get_style_context()->add_class(styleClass);
  return l;
}

// A description reads in the direction of its own words but lines up with the page's other texts.
void followOwnDirection(Gtk::Label& l, const std::string& text) {
  widgets::setTextInOwnDirection(l, text, localization::detectTextDirection(text));
}

void track(state::ProviderContainer& container, const std::string& name, telemetry::Properties props) {
  try {
    if (auto telemetry = container.read(telemetry::telemetryProvider)) telemetry->track(name, props);
  } catch (...) {
    // A product event never gets in the way of the action it reports.
  }
}

// The failure text arrives already localized, because after the wait the card may be gone and can
// no longer be asked for its texts. The container is a bare pointer and must outlive the task.
async::Task<void> openLink(state::ProviderContainer* container, std::string uri, std::weak_ptr<bool> alive,
                           widgets::MessengerRef messenger, std::string failure) {
  bool opened = co_await telegram::TelegramShare::open(container->read(telegram::externalLinkLauncherProvider),
                                                      std::move(uri));
  auto mounted = alive.lock();
  // A failure is reported only while the card still exists; success shows nothing.
  if (!opened && mounted && *mounted) messenger.show(failure);
}

}  // namespace

DirectoryCard::DirectoryCard(state::ProviderContainer& container, DirectoryCardArgs args)
    : container_(container), args_(std::move(args)) {
  get_style_context()->add_class("directory-card");
  set_visible_window(false);
  // Without focus the card would get no key presses, and the handler below is what opens the
  // details from the keyboard.
  set_can_focus(true);
  set_name("directory-card-" + args_.entry.id);
  set_margin_top(6);
  set_margin_bottom(6);
  add(row_);
  row_.show();
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  // The card's controls have windows of their own: their presses and releases come up here too
  // when they leave them unhandled (the menu button's release does), and are not a tap on the card.
  const auto onCardItself = [this](GdkEventButton* event) {
    return gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event)) == GTK_WIDGET(gobj());
  };
  signal_button_press_event().connect([this, onCardItself](GdkEventButton* event) {
    // GTK sends a double click as an extra event of another type, which the type test leaves out.
    // Returning false lets other handlers see the press.
    if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) pressOnCard_ = onCardItself(event);
    return false;
  });
  signal_button_release_event().connect([this, onCardItself](GdkEventButton* event) {
    if (event->button != GDK_BUTTON_PRIMARY) return false;
    // The exchange stands first so that the flag is cleared on every primary release, even one
    // that ends elsewhere. A tap needs both halves on the card: pressing a button and releasing on
    // the card does not count, nor does the reverse.
    const bool tap = std::exchange(pressOnCard_, false) && onCardItself(event);
    if (tap) showDetails();
    return tap;
  });
  signal_key_press_event().connect([this](GdkEventKey* event) {
    if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_space) {
      showDetails();
      return true;
    }
    return false;
  });
  // canJoin() is false for a bot whatever the configuration says, so a bot's card has nothing to
  // follow there.
  if (args_.entry.kind != DirectoryKind::bot) {
    config_ = container_.listen(config::remoteConfigControllerProvider, [this](const auto&) { render(); });
  }
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { render(); });
}

// Clearing the flag matters besides dropping the pointer: a coroutine that has locked its weak
// pointer keeps the flag's memory alive, and would otherwise read true for a card that no longer
// exists. This is why the checks test both the pointer and the value.
DirectoryCard::~DirectoryCard() { *alive_ = false; }

// Reads the configuration on every call instead of storing the answer, so a render caused by a
// configuration change sees the new value.
bool DirectoryCard::canJoin() const {
  if (args_.entry.kind == DirectoryKind::bot) return false;
  return !container_.read(config::remoteConfigControllerProvider).isDisabled(config::RemoteFeature::directoryJoin);
}

// The label follows the same joined() and addable() that the click handlers ask, so the words
// match what a click does.
std::string DirectoryCard::membershipLabel(const l10n::AppLocalizations& texts) const {
  if (joined()) return texts.directoryLeave();
  return addable() ? texts.directoryJoinAndAdd() : texts.directoryJoin();
}

// The list is built anew from the present state, so its length varies: four entries when joining
// is possible and not yet done, three once joined, two when joining is unavailable. Positions
// shift accordingly; sharing is at index 2, 1 or 0.
std::vector<DirectoryCard::MenuEntry> DirectoryCard::menuEntries() const {
  const auto& texts = widgets::localizationsFor(*this);
  // The method changes nothing itself, but the actions it returns do, hence the cast. They hold
  // the bare card and must not be kept beyond its life.
  auto* self = const_cast<DirectoryCard*>(this);
  std::vector<MenuEntry> entries;
  const bool can = canJoin();
  if (can) entries.push_back({texts.directoryOpenInTelegram(), [self] { self->open(); }});
  if (can && !joined()) {
    // The last argument turns archiving off; the card's main button passes no value there and
    // takes the default.
    entries.push_back({texts.directoryJoinWithoutArchiving(),
                       [self] { self->setMembershipWithConsent(true, self->addable(), false); }});
  }
  entries.push_back({texts.shareToTelegram(), [self] { self->share(); }});
  entries.push_back({texts.directoryReportEntry(), [self] { self->report(); }});
  return entries;
}

std::vector<std::string> DirectoryCard::menuLabels() const {
  std::vector<std::string> labels;
  for (const auto& entry : menuEntries()) labels.push_back(entry.label);
  return labels;
}

// The index is looked up in a list built at this moment, and one past the end does nothing.
void DirectoryCard::activateMenuEntry(std::size_t index) {
  auto entries = menuEntries();
  if (index < entries.size()) entries[index].run();
}

void DirectoryCard::render() {
  widgets::discardChildren(row_);
  // The widgets behind both pointers have just been discarded, so the pointers are cleared before
  // anything can use them. membershipButton_ stays null when the card has no such button, as while
  // busy.
  membershipButton_ = nullptr;
  menuButton_ = nullptr;
  const auto& texts = widgets::localizationsFor(*this);
  const DirectoryEntry& entry = args_.entry;

  row_.pack_start(*avatar(*this, entry.kind, 44), Gtk::PACK_SHRINK);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = label(localization::bidiIsolate(entry.title), "directory-card-title");
  // Undoes the wrapping set by label(): on the card the title is one line, cut with an ellipsis.
  title->set_line_wrap(false);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  column->pack_start(*title, Gtk::PACK_SHRINK);
  if (!entry.description.empty()) {
    auto* description = label(entry.description, "directory-card-description");
    // At most two lines here; the details sheet shows the whole description.
    description->set_lines(2);
    description->set_ellipsize(Pango::ELLIPSIZE_END);
    followOwnDirection(*description, entry.description);
    column->pack_start(*description, Gtk::PACK_SHRINK);
  }
  column->pack_start(*label(factsLine(*this, entry, true), "directory-card-facts"), Gtk::PACK_SHRINK);
  row_.pack_start(*column, Gtk::PACK_EXPAND_WIDGET);

  if (canJoin()) {
    // While a change is running the icon takes the button's place, so the button cannot start a
    // second one.
    if (busy_) {
      auto* hourglass = Gtk::make_managed<Gtk::Image>();
      hourglass->set_from_icon_name("content-loading-symbolic", Gtk::ICON_SIZE_BUTTON);
      hourglass->set_tooltip_text(texts.loadingContent());
      widgets::setAccessibleName(*hourglass, texts.loadingContent());
      row_.pack_start(*hourglass, Gtk::PACK_SHRINK);
    } else {
      auto* button = Gtk::make_managed<Gtk::Button>(membershipLabel(texts));
      button->get_style_context()->add_class("flat");
      button->set_valign(Gtk::ALIGN_CENTER);
      if (auto* child = dynamic_cast<Gtk::Label*>(button->get_child())) {
        // At most about 136 logical pixels: a longer label takes a second line rather than losing words.
        child->set_max_width_chars(16);
        child->set_line_wrap(true);
        child->set_lines(2);
        child->set_ellipsize(Pango::ELLIPSIZE_END);
        child->set_justify(Gtk::JUSTIFY_CENTER);
      }
      button->signal_clicked().connect([this] {
        // The direction is decided at the click, from the state at that time. `join && addable()`
        // keeps the library out of it when leaving.
        const bool join = !joined();
        setMembershipWithConsent(join, join && addable());
      });
      membershipButton_ = button;
      row_.pack_start(*button, Gtk::PACK_SHRINK);
    }
  } else {
    auto* openIcon = Gtk::make_managed<Gtk::Image>();
    openIcon->set_from_icon_name("send-to-symbolic", Gtk::ICON_SIZE_BUTTON);
    openIcon->set_tooltip_text(texts.directoryOpenInTelegram());
    widgets::setAccessibleName(*openIcon, texts.directoryOpenInTelegram());
    row_.pack_start(*openIcon, Gtk::PACK_SHRINK);
  }

  auto* menuButton = Gtk::make_managed<Gtk::MenuButton>();
  menuButton->set_image_from_icon_name("view-more-symbolic", Gtk::ICON_SIZE_BUTTON);
  menuButton->get_style_context()->add_class("flat");
  menuButton->set_valign(Gtk::ALIGN_CENTER);
  // Unnamed, the toolkit calls it "Menu" in the system's language.
  widgets::setAccessibleName(*menuButton, texts.moreActions());
  auto* menu = Gtk::make_managed<Gtk::Menu>();
  for (std::size_t i = 0; i < menuEntries().size(); ++i) {
    auto* item = Gtk::make_managed<Gtk::MenuItem>(menuEntries()[i].label);
    // Keeps the position, not the action, so activation goes through activateMenuEntry() and uses
    // a freshly built entry.
    item->signal_activate().connect([this, i] { activateMenuEntry(i); });
    menu->append(*item);
  }
  menu->show_all();
  menuButton->set_popup(*menu);
  row_.pack_start(*menuButton, Gtk::PACK_SHRINK);
  menuButton_ = menuButton;
  // The Menu key opens the same menu; the button is new on every render.
  popupMenu_.disconnect();
  // The handler holds this render's button by bare pointer. Were the former connection still
  // there, the Menu key would reach a button that render() has discarded.
  popupMenu_ = signal_popup_menu().connect([menuButton] {
    menuButton->set_active(true);
    return true;
  });
  show_all();
}

// Opens nothing while a membership change is running, so the sheet cannot offer a second one. The
// sheet's buttons act later, perhaps after the card is gone, and therefore carry the `alive` flag.
void DirectoryCard::showDetails() {
  if (busy_) return;
  std::weak_ptr<bool> alive = alive_;
  widgets::AppSheetOptions options;
  options.showDragHandle = true;
  widgets::showAppSheet(
      *this,
      [this, alive](widgets::ModalRoute& route) -> Gtk::Widget* {
        const auto& texts = widgets::localizationsFor(*this);
        const DirectoryEntry& entry = args_.entry;
        auto* sheet = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
        sheet->set_name("directory-details");
        sheet->set_border_width(20);
        auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
        head->pack_start(*avatar(*this, entry.kind, 56), Gtk::PACK_SHRINK);
        auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
        auto* title = label(localization::bidiIsolate(entry.title), "directory-card-title");
        title->set_lines(2);
        title->set_ellipsize(Pango::ELLIPSIZE_END);
        titles->pack_start(*title, Gtk::PACK_SHRINK);
        titles->pack_start(*label(factsLine(*this, entry, false), "directory-card-facts"), Gtk::PACK_SHRINK);
        head->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
        sheet->pack_start(*head, Gtk::PACK_SHRINK);
        if (!entry.description.empty()) {
          auto* description = label(entry.description, "directory-details-description");
          followOwnDirection(*description, entry.description);
          sheet->pack_start(*description, Gtk::PACK_SHRINK);
        }
        // Held weakly so that the sheet's own buttons do not keep the route alive.
        std::weak_ptr<widgets::ModalRoute> weakRoute = route.shared_from_this();
        if (entry.kind != DirectoryKind::bot) {
          auto* join = Gtk::make_managed<Gtk::Button>(membershipLabel(texts));
          join->set_name("directory-details-membership");
          join->get_style_context()->add_class("suggested-action");
          join->set_sensitive(!busy_);
          join->signal_clicked().connect([this, alive, weakRoute] {
            // The sheet closes first, whether or not the card still exists; the membership change
            // needs the card and comes after the check.
            if (auto r = weakRoute.lock()) r->close();
            auto mounted = alive.lock();
            if (!mounted || !*mounted) return;
            const bool joinNow = !joined();
            setMembershipWithConsent(joinNow, joinNow && addable());
          });
          sheet->pack_start(*join, Gtk::PACK_SHRINK);
          // Tells beforehand what joining will do, with the same texts that confirm it afterwards.
          if (!joined()) {
            auto* what = label(entry.kind == DirectoryKind::chatlist ? texts.directoryPackJoined()
                                                                     : texts.directoryJoinedInApp(),
                               "directory-card-facts");
            what->set_xalign(0.5);
            what->set_justify(Gtk::JUSTIFY_CENTER);
            sheet->pack_start(*what, Gtk::PACK_SHRINK);
          }
        }
        auto* openButton = Gtk::make_managed<Gtk::Button>(texts.directoryOpenInTelegram());
        openButton->set_name("directory-details-open");
        openButton->set_image_from_icon_name("send-to-symbolic", Gtk::ICON_SIZE_BUTTON);
        openButton->set_always_show_image(true);
        openButton->signal_clicked().connect([this, alive, weakRoute] {
          if (auto r = weakRoute.lock()) r->close();
          auto mounted = alive.lock();
          if (mounted && *mounted) open();
        });
        sheet->pack_start(*openButton, Gtk::PACK_SHRINK);
        sheet->show_all();
        return sheet;
      },
      options);
}

// The flow starts on the card's own scope, which covers the consent question; the request itself
// is moved to another scope when one is given.
void DirectoryCard::setMembershipWithConsent(bool join, bool addToLibrary, bool archive) {
  async::spawn(tasks_, membershipFlow(this, alive_, join, addToLibrary, archive));
}

// Works in two stages. The first asks for consent and needs the card. The second runs from copies,
// reports the event and returns to the card only if it is still there. The method is given the
// card and its flag separately because the card can vanish at any wait.
async::Task<void> DirectoryCard::membershipFlow(DirectoryCard* self, std::weak_ptr<bool> alive, bool join,
                                                bool addToLibrary, bool archive) {
  // Leaving needs no consent: the condition stops at `join` and nothing is awaited. A refusal ends
  // the flow before the card turns busy, so there is nothing to restore.
  if (join && !co_await ensureDirectoryJoinConsent(self->container_, *self, alive)) co_return;
  auto mounted = alive.lock();
  if (!mounted || !*mounted) co_return;
  // The membership itself runs on the longer-lived scope: its product event is reported even
  // when the card is gone by then.
  struct Work {
    // Everything else in Work is copied from the card, so the second stage can finish without it;
    // the container is pointed to and must outlive the work.
    state::ProviderContainer* container;
    DirectoryEntry entry;
    std::string userId;
    std::string folderName;
    std::function<void()> onOpenChats;
    widgets::MessengerRef messenger;
  };
  const auto& texts = widgets::localizationsFor(*self);
  // A pack gets a library folder under its own title, while other listings share the folder named
  // by directoryLibraryFolder().
  Work work{&self->container_,
            self->args_.entry,
            self->args_.userId,
            self->args_.entry.kind == DirectoryKind::chatlist ? self->args_.entry.title : texts.directoryLibraryFolder(),
            self->args_.onOpenChats,
            widgets::MessengerRef::of(*self)};
  // Set before the work is spawned, so the loading icon appears before the request begins.
  self->busy_ = true;
  self->render();

  // The lambda captures nothing on purpose. Parameters are copied into the coroutine's frame,
  // whereas captures would live in the lambda object, which is destroyed when this function ends,
  // possibly with the request still waiting.
  auto run = [](DirectoryCard* self, std::weak_ptr<bool> alive, Work work, bool join, bool addToLibrary,
                bool archive) -> async::Task<void> {
    bool joinedNow = true;
    bool added = false;
    bool answered = false;  // the service took the membership change
    std::optional<DirectoryJoinFailure> failure;
    std::exception_ptr error;
    try {
      auto resolver = work.container->read(telegram_sources::accessTokenResolverProvider);
      // If no token can be had, the exception ends in the general catch with `answered` still
      // false, so the card keeps its former state.
      std::string token = co_await resolver->current();
      auto repository = work.container->read(directoryRepositoryProvider);
      if (join) {
        MembershipResult result;
        try {
          result = co_await repository->join(token, work.entry.id, archive);
        } catch (const json::JsonFormatError&) {
          answered = true;  // a 2xx whose body could not be read
          // Thrown on so that the outer catch stores it. The user then sees an error, but since
          // `answered` is true the card still counts as joined.
          throw;
        }
        answered = true;
        joinedNow = result.joinedNow;
        // Without chat ids there is nothing to file: `added` stays false and the user reads the
        // plain joined message.
        if (addToLibrary && !result.chatIds.empty()) {
          added = co_await DirectoryCard::addToLibrary(work.container, work.entry, work.userId, work.folderName,
                                                       result.chatIds);
        }
      } else {
        co_await repository->leave(token, work.entry.id);
        // Set after the wait, so a leave that throws does not count as answered.
        answered = true;
      }
    } catch (const DirectoryJoinException& e) {
      // The handlers just store the outcome; the event, the check of the card and the messages
      // follow once for all cases.
      failure = e.failure();
    } catch (...) {
      error = std::current_exception();
    }
    // Someone who was already a member is not counted as a new join. `joinedNow` starts as true,
    // so a join whose reply could not be read is counted, as is one whose library step failed
    // afterwards.
    if (join && answered && joinedNow && !failure) {
      track(*work.container, "directory_joined",
            {{"entry_id", work.entry.id}, {"topic", std::string(nameOf(work.entry.topic))}});
    }
    // `self` must not be touched above this point. Locking keeps the flag alive, not the card.
    auto mounted = alive.lock();
    if (!mounted || !*mounted) co_return;
    const auto& texts = widgets::localizationsFor(*self);
    if (failure) {
      work.messenger.show(failureMessage(texts, *failure));
    } else if (error) {
      // The membership changed although a later step failed, for example saving the folder; the
      // card takes the new state and the message still tells of the error.
      if (answered) self->joinedOverride_ = join;
      work.messenger.show(library::libraryErrorMessage(*self, *work.container, error));
    } else {
      // The card's copy of the listing dates from before the change, so the new state is kept
      // beside it.
      self->joinedOverride_ = join;
      std::string message = resultMessage(texts, join, joinedNow, added, work.entry.kind);
      if (join) {
        // The messenger may have gone during the request; then nothing is shown.
        if (auto* messenger = work.messenger.get()) {
          widgets::SnackBarContent content;
          content.message = message;
          content.actionLabel = texts.directoryGoToChats();
          content.action = work.onOpenChats;
          content.persist = true;
          messenger->show(std::move(content), widgets::mainLoopTimer());
        }
      } else {
        work.messenger.show(message);
      }
    }
    // Success and both kinds of failure meet here. The flag is cleared before the render, or the
    // loading icon would be drawn again.
    self->busy_ = false;
    self->render();
  };
  // Without a scope from outside, the work runs on the card's own and does not outlast it.
  async::TaskScope& scope = self->args_.membershipScope ? *self->args_.membershipScope : self->tasks_;
  async::spawn(scope, run(self, alive, std::move(work), join, addToLibrary, archive));
}

// Files the joined chats in a custom folder of the given name, extending one that exists or
// creating it. It is static and works from copies, so it needs no card.
async::Task<bool> DirectoryCard::addToLibrary(state::ProviderContainer* container, DirectoryEntry entry,
                                              std::string userId, std::string folderName,
                                              std::vector<std::int64_t> chatIds) {
  auto& controller = container->controller(library::libraryControllerProvider(userId));
  const auto& state = container->read(library::libraryControllerProvider(userId));
  std::optional<telegram_sources::TelegramSourceGroup> folder;
  if (const auto* loaded = state.valueOrNull()) {
    for (const auto& group : loaded->sourceGroups()) {
      if (group.source() == telegram_sources::TelegramSourceGroupSource::custom && group.name() == folderName) {
        // Copied out of the state, because `folder` is still used when the change is sent and
        // should not depend on a reference into the state.
        folder = group;
        break;
      }
    }
  }
  std::vector<std::int64_t> ids;
  // Keeps the first occurrence and the order, so the folder's existing chats stay in front of the
  // new ones.
  auto addOnce = [&ids](std::int64_t id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  if (folder) {
    for (std::int64_t id : folder->chatIds()) addOnce(id);
  }
  for (std::int64_t id : chatIds) addOnce(id);
  // Cuts from the end, so the newest go first: a folder of 18 chats with 5 others from the pack
  // makes 23, and the cut keeps the 18 and the first 2 of the 5.
  if (entry.kind == DirectoryKind::chatlist && ids.size() > kPackFolderLimit) ids.resize(kPackFolderLimit);
  if (!folder) {
    co_await controller.createSourceGroup(ids, folderName);
  } else if (ids.size() != folder->chatIds().size()) {
    // The list starts with the folder's own chats, so an equal length means nothing was added and
    // no update is sent. A folder of 1 and 2 with chat 2 stays at two; with chats 2 and 3 it
    // becomes 1, 2, 3 and is updated.
    co_await controller.updateSourceGroup(ids, folder->id(), folderName);
  }
  // Also true when the folder already held the chats; a failed save leaves as an exception
  // instead.
  co_return true;
}

// Texts, listing and messenger are taken from the card before the wait, and the coroutine never
// refers back to it.
void DirectoryCard::open() {
  const auto& texts = widgets::localizationsFor(*this);
  widgets::MessengerRef messenger = widgets::MessengerRef::of(*this);
  auto run = [](state::ProviderContainer* container, DirectoryEntry entry, widgets::MessengerRef messenger,
                std::string prompt, std::string actionLabel, std::function<void()> onOpenChats,
                std::string failure) -> async::Task<void> {
    bool opened = co_await telegram::TelegramShare::open(
        container->read(telegram::externalLinkLauncherProvider), telegramLink(entry));
    // The event and the prompt to go to the chats wait for an application to take the link;
    // otherwise just the failure text is shown.
    if (opened) {
      track(*container, "directory_opened", {{"entry_id", entry.id}, {"topic", std::string(nameOf(entry.topic))}});
      if (auto* m = messenger.get()) {
        widgets::SnackBarContent content;
        content.message = prompt;
        content.actionLabel = actionLabel;
        content.action = onOpenChats;
        content.persist = true;
        m->show(std::move(content), widgets::mainLoopTimer());
      }
    } else {
      messenger.show(failure);
    }
  };
  // On the longer-lived scope: its snack bar shows on the host taken here even when the card goes.
  async::TaskScope& scope = args_.membershipScope ? *args_.membershipScope : tasks_;
  async::spawn(scope, run(&container_, args_.entry, messenger, texts.directoryJoinedPrompt(), texts.directoryGoToChats(),
                          args_.onOpenChats, texts.directoryOpenFailed()));
}

void DirectoryCard::share() {
  const auto& texts = widgets::localizationsFor(*this);
  std::string uri = telegram::TelegramShare::sharePage(telegramLink(args_.entry),
                                                       texts.directoryShareMessage(args_.entry.title));
  // Runs on the card's own scope, unlike open(): there is no event or prompt to deliver
  // afterwards.
  async::spawn(tasks_, openLink(&container_, std::move(uri), alive_, widgets::MessengerRef::of(*this),
                                texts.directoryOpenFailed()));
}

void DirectoryCard::report() {
  const auto& texts = widgets::localizationsFor(*this);
  std::string uri = config::legalUri("/report", texts.localeName());
  // The site's own parameters stay; ours are added, each value encoded.
  uri += uri.find('?') == std::string::npos ? '?' : '&';
  // An address without a query gets "?reason=listing&entry=…", one that has a query gets the same
  // text after "&". Encoding the value keeps a "&" or "#" in a username from ending the parameter
  // early.
  uri += "reason=listing&entry=" + network::percentEncode("@" + args_.entry.username);
  async::spawn(tasks_, openLink(&container_, std::move(uri), alive_, widgets::MessengerRef::of(*this),
                                texts.directoryOpenFailed()));
}

}  // namespace corvanta::directory
