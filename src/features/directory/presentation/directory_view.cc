/*
 * Draws a directory for browsing: a header with a filter chip and topic chips above one page of
 * listings, plus a sheet for picking language and region. The chosen topic, language, region and
 * offset, together with the locale, form the key of the page to load. A change of topic or filters
 * goes through refine, which stores it, redraws the header and lets watchPage listen under the new
 * key; renderPage then draws whatever state the provider holds for that key. Redrawing destroys
 * the old controls, so the header and page controls that cause it act through deferred.
 */
#include "features/directory/presentation/directory_view.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/appearance/domain/supported_language.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/small_views.h"
#include "app/widgets/widget_life.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "features/authentication/domain/country_list.h"
#include "features/authentication/presentation/country_picker.h"
#include "features/consent/application/forward_consent_controller.h"
#include "features/directory/presentation/directory_card.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/library_states.h"
#include "l10n/app_localizations.h"

namespace corvanta::directory {

namespace {

// The chips' display order.
constexpr DirectoryTopic kTopicChipOrder[] = {
    DirectoryTopic::music,         DirectoryTopic::technology, DirectoryTopic::education, DirectoryTopic::sports,
    DirectoryTopic::news,          DirectoryTopic::entertainment, DirectoryTopic::art,    DirectoryTopic::lifestyle,
    DirectoryTopic::business,      DirectoryTopic::tools};

// WRAP_WORD_CHAR prefers to break between words but splits a word that is wider than the line, so
// a long unbroken text cannot force the view wider.
Gtk::Label* secondaryLabel(const std::string& text) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l->get_style_context()->add_class("directory-card-facts");
  return l;
}

// The chip is fixed to the `selected` it was built with: a press puts its look back and calls
// `choose`, and the new choice shows once the owner builds fresh chips. Pressing the chip that is
// already chosen calls `choose` as well.
Gtk::ToggleButton* choiceChip(const std::string& text, bool selected, std::function<void()> choose) {
  auto* chip = Gtk::make_managed<Gtk::ToggleButton>(text);
  chip->get_style_context()->add_class("chip");
  // Set before the handler is connected, because set_active emits clicked when it changes the
  // state and building a selected chip must not count as a choice.
  chip->set_active(selected);
  auto reverting = std::make_shared<bool>(false);
  chip->signal_clicked().connect([chip, selected, reverting, choose = std::move(choose)] {
    // Setting the state back clicks the chip again: that click is not a choice.
    if (*reverting) return;
    // The chip shows the view's selection, not its own toggled state.
    if (chip->get_active() != selected) {
      *reverting = true;
      chip->set_active(selected);
      *reverting = false;
    }
    // Runs after the look has been restored. A `choose` that leads to a rebuild must put it off,
    // since the chip is still handling its signal here.
    choose();
  });
  return chip;
}

// Runs `change` on the next main-loop turn while the view lives: a control's own handler must not
// rebuild (and so destroy) the control while it runs.
std::function<void()> deferred(std::weak_ptr<bool> alive, std::function<void()> change) {
  // Both tests matter when the idle turn comes: the flag may be gone together with the view, or
  // still be held by someone while the destructor has already set it to false.
  return [alive, change = std::move(change)] {
    Glib::signal_idle().connect_once([alive, change] {
      auto mounted = alive.lock();
      if (mounted && *mounted) change();
    });
  };
}

}  // namespace

// The context widget decides the localization. The switch has no default, so the return after it
// serves a value outside the listed topics, which is then labelled as tools.
std::string directoryTopicLabel(const Gtk::Widget& context, DirectoryTopic topic) {
  const auto& texts = widgets::localizationsFor(context);
  switch (topic) {
    case DirectoryTopic::news: return texts.directoryTopicNews();
    case DirectoryTopic::education: return texts.directoryTopicEducation();
    case DirectoryTopic::entertainment: return texts.directoryTopicEntertainment();
    case DirectoryTopic::music: return texts.directoryTopicMusic();
    case DirectoryTopic::technology: return texts.directoryTopicTechnology();
    case DirectoryTopic::sports: return texts.directoryTopicSports();
    case DirectoryTopic::art: return texts.directoryTopicArt();
    case DirectoryTopic::business: return texts.directoryTopicBusiness();
    case DirectoryTopic::lifestyle: return texts.directoryTopicLifestyle();
    case DirectoryTopic::tools: return texts.directoryTopicTools();
  }
  return texts.directoryTopicTools();
}

// A code for which the country list has no name in this locale is shown as the code itself, so the
// label is not lost.
std::string directoryRegionLabel(const Gtk::Widget& context, const std::string& countryCode) {
  const auto& texts = widgets::localizationsFor(context);
  return authentication::localizedCountryName(countryCode, texts.localeName()).value_or(countryCode);
}

// Supported languages appear under their own native name, whatever the locale of the view; the
// match on the code is exact and case-sensitive.
std::string directoryLanguageLabel(const std::string& languageCode) {
  for (appearance::SupportedLanguage language : appearance::kSupportedLanguages) {
    if (appearance::languageCode(language) == languageCode) return std::string(appearance::nativeName(language));
  }
  // For a code outside the supported list, ASCII letters are raised and other characters stay:
  // "xx-yy" becomes "XX-YY". Doing it by hand keeps the result independent of the process locale.
  std::string upper = languageCode;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The two boxes stay for the life of the view while their children are replaced on each redraw.
// The subscriptions are held here so that listening lasts as long as the view.
struct DirectoryView::Parts {
  Gtk::Box header{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box page{Gtk::ORIENTATION_VERTICAL, 0};
  state::Subscription pageWatch;
  state::Subscription consent;
  state::Subscription library;
  sigc::connection topicRequests;
  // The key pageWatch currently listens to; empty until watchPage has run once.
  std::optional<DirectoryPageKey> watchedKey;
};

// Nothing is drawn directly here. The first drawing comes from the localization callback, or
// earlier from takeTopicRequest if a topic is already waiting.
DirectoryView::DirectoryView(state::ProviderContainer& container, DirectoryViewArgs args)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), container_(container), args_(std::move(args)),
      parts_(std::make_unique<Parts>()) {
  set_name("directory-view");
  pack_start(parts_->header, Gtk::PACK_SHRINK);
  pack_start(parts_->page, Gtk::PACK_SHRINK);
  // Keeps the user's library controller alive while the view exists, so that a join can add chats.
  parts_->library = container_.listen(library::libraryControllerProvider(args_.userId), [](const auto&) {});
  // Loaded while the directory is on screen, so that it is at hand when a card asks for it.
  parts_->consent = container_.listen(
      consent::forwardConsentControllerProvider(consent::ForwardConsentScope::directoryJoin), [](const auto&) {});
  // A topic requested before the view existed is taken at once, as no change signal would come for
  // it; later ones arrive through the signal.
  if (args_.topicRequests) {
    takeTopicRequest();
    parts_->topicRequests = args_.topicRequests->signalChanged().connect([this] { takeTopicRequest(); });
  }
  // The locale is part of the page key, so a change of language makes watchPage listen to a
  // different page besides redrawing the texts.
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) {
    renderHeader();
    watchPage();
  });
}

DirectoryView::~DirectoryView() {
  *alive_ = false;
  // The handler captures the view, and the source of the requests is not owned by it, so the
  // connection is cut here.
  parts_->topicRequests.disconnect();
}

// Reads the view's current fields each time. Two calls give equal keys as long as locale, topic,
// filters and offset are unchanged, which watchPage and renderPage rely on to address the same
// provider.
DirectoryPageKey DirectoryView::pageKey() const {
  DirectoryPageKey key;
  key.locale = widgets::localizationsFor(*this).localeName();
  key.topic = topic_;
  key.language = language_;
  key.region = region_;
  key.offset = offset_;
  return key;
}

// The one place where topic and filters change. The fields are set first because renderHeader and
// pageKey read them. The parameters are copies, so callers can pass the view's own language_ and
// region_ for the parts that stay.
void DirectoryView::refine(std::optional<DirectoryTopic> topic, std::optional<std::string> language,
                           std::optional<std::string> region) {
  topic_ = topic;
  language_ = std::move(language);
  region_ = std::move(region);
  // An offset counts into the former result list. Staying at it after narrowing, say at 40 when
  // the new list has 12 listings, would ask for a page past the end.
  offset_ = 0;
  renderHeader();
  watchPage();
}

void DirectoryView::chooseTopic(std::optional<DirectoryTopic> topic) { refine(topic, language_, region_); }
void DirectoryView::applyFilters(std::optional<std::string> language, std::optional<std::string> region) {
  refine(topic_, std::move(language), std::move(region));
}
// The topic stays: it is chosen with the chips and does not count as a filter.
void DirectoryView::clearFilters() { refine(topic_, std::nullopt, std::nullopt); }
// The header does not depend on the offset, so only the page is redrawn. The offset is taken as
// given; the pager's buttons keep it in range.
void DirectoryView::showPage(std::int64_t offset) {
  offset_ = offset;
  watchPage();
}

// Each request is used once. It is copied out and cleared before the topic is applied, so if
// clearing signals a change, the nested call finds no value and returns, and the same request
// cannot be applied twice.
void DirectoryView::takeTopicRequest() {
  if (!args_.topicRequests) return;
  std::optional<DirectoryTopic> requested = args_.topicRequests->value();
  if (!requested) return;
  args_.topicRequests->set(std::nullopt);
  if (*alive_) chooseTopic(requested);
}

// With an unchanged key the subscription is kept and the page merely redrawn, for instance after
// choosing the topic that is already chosen. A new key replaces the subscription, so changes to
// the former page no longer redraw this one.
void DirectoryView::watchPage() {
  DirectoryPageKey key = pageKey();
  if (parts_->watchedKey && *parts_->watchedKey == key) {
    renderPage();
    return;
  }
  parts_->watchedKey = key;
  parts_->pageWatch = container_.listen(directoryEntriesProvider(key), [this](const auto&) { renderPage(); });
  // Draws the present state straight away, the loading rows or a result already at hand, rather
  // than waiting for the provider's next change.
  renderPage();
}

// Builds the whole header anew from topic_, language_ and region_. The old chips are destroyed on
// the way, which is why their handlers must not reach this method directly.
void DirectoryView::renderHeader() {
  widgets::discardChildren(parts_->header);
  const auto& texts = widgets::localizationsFor(*this);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* title = Gtk::make_managed<Gtk::Label>(texts.discover());
  title->set_xalign(0);
  title->get_style_context()->add_class("directory-title");
  theme::applyTextStyle(*title, theme::TextRole::titleMedium);
  row->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  // Tests whether a language or region is set. The topic is left out, so picking only a topic
  // neither lights the filter chip nor shows the clear button.
  const bool filtered = language_ || region_;
  std::vector<std::string> active;
  if (language_) active.push_back(directoryLanguageLabel(*language_));
  if (region_) active.push_back(directoryRegionLabel(*this, *region_));
  auto* filters = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  filters->get_style_context()->add_class("linked");
  auto* chip = Gtk::make_managed<Gtk::ToggleButton>();
  chip->set_name("directory-filters-chip");
  chip->get_style_context()->add_class("chip");
  auto* chipRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* tune = Gtk::make_managed<Gtk::Image>();
  tune->set_from_icon_name("corvanta-tune-symbolic", Gtk::ICON_SIZE_BUTTON);
  chipRow->pack_start(*tune, Gtk::PACK_SHRINK);
  // With filters on, the chip names them in place of the general caption, language before region;
  // with just one set, only that one is named.
  chipRow->pack_start(*Gtk::make_managed<Gtk::Label>(filtered ? localization::joinFacts(active, texts.localeName())
                                                              : texts.directoryFilters()),
                      Gtk::PACK_SHRINK);
  chip->add(*chipRow);
  chip->set_active(filtered);
  auto reverting = std::make_shared<bool>(false);
  // Not deferred, unlike the topic chips: opening the sheet does not itself rebuild the header,
  // and a choice comes back later through the sheet's close handler.
  chip->signal_clicked().connect([this, chip, filtered, reverting] {
    // Setting the state back clicks the chip again, which must not open a second sheet.
    if (*reverting) return;
    if (chip->get_active() != filtered) {
      *reverting = true;
      chip->set_active(filtered);
      *reverting = false;
    }
    openFilters();
  });
  filters->pack_start(*chip, Gtk::PACK_SHRINK);
  if (filtered) {
    auto* clear = Gtk::make_managed<Gtk::Button>();
    clear->set_name("directory-filters-clear");
    clear->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
    clear->get_style_context()->add_class("chip");
    clear->set_tooltip_text(texts.directoryClearFilters());
    clear->signal_clicked().connect(deferred(alive_, [this] { clearFilters(); }));
    filters->pack_start(*clear, Gtk::PACK_SHRINK);
  }
  row->pack_start(*filters, Gtk::PACK_SHRINK);
  parts_->header.pack_start(*row, Gtk::PACK_SHRINK);

  parts_->header.pack_start(*secondaryLabel(texts.directorySubtitle() + " " + texts.directoryNotEndorsement()),
                            Gtk::PACK_SHRINK);

  auto* rail = Gtk::make_managed<widgets::ChipRail>();
  rail->set_name("directory-topics");
  // No topic at all stands for "all", so this chip is the selected one exactly when topic_ is
  // empty.
  rail->addChip(*choiceChip(texts.directoryTopicAll(), !topic_, deferred(alive_, [this] { chooseTopic(std::nullopt); })));
  for (DirectoryTopic topic : kTopicChipOrder) {
    rail->addChip(*choiceChip(directoryTopicLabel(*this, topic), topic_ == topic, deferred(alive_, [this, topic] { chooseTopic(topic); })));
  }
  parts_->header.pack_start(*rail, Gtk::PACK_SHRINK);
  parts_->header.show_all();
}

// Replaces the page's content with one of four states: loading, failed, listings or empty. It is
// called for each change of the watched provider and must work from any of them, so it starts from
// an empty box.
void DirectoryView::renderPage() {
  Gtk::Box& area = parts_->page;
  widgets::discardChildren(area);
  const auto& texts = widgets::localizationsFor(*this);
  const DirectoryPageKey key = pageKey();
  const auto& value = container_.read(directoryEntriesProvider(key));

  // Loading and failure are handled and left first, because requireValue further down needs a
  // value to be there.
  if (value.isLoading()) {
    auto* loading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    loading->set_name("directory-loading");
    widgets::setAccessibleName(*loading, texts.loadingContent());
    for (int i = 0; i < 3; ++i) {
      auto* rowBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      rowBox->pack_start(*Gtk::make_managed<widgets::PulsePlaceholder>(44, 44, 22), Gtk::PACK_SHRINK);
      auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
      // Widths alternate so that the rows look like text of differing length: rows 0 and 2 get
      // bars of 200 and 160, row 1 gets 140 and 220.
      lines->pack_start(*Gtk::make_managed<widgets::PulsePlaceholder>(i % 2 ? 140 : 200, 12, 6), Gtk::PACK_SHRINK);
      lines->pack_start(*Gtk::make_managed<widgets::PulsePlaceholder>(i % 2 ? 220 : 160, 10, 5), Gtk::PACK_SHRINK);
      rowBox->pack_start(*lines, Gtk::PACK_SHRINK);
      loading->pack_start(*rowBox, Gtk::PACK_SHRINK);
    }
    area.pack_start(*loading, Gtk::PACK_SHRINK);
    area.show_all();
    return;
  }
  if (value.hasError()) {
    // Retrying invalidates the key that failed, captured by value, even if the selection has moved
    // on by the time the idle turn runs. It is deferred because the resulting redraw destroys this
    // error view and its button.
    auto* failed = Gtk::make_managed<library::ChatsErrorState>(
        texts.directoryUnavailable(),
        deferred(alive_, [this, key] { container_.invalidate(directoryEntriesProvider(key)); }),
        std::nullopt, value.errorOrNull());
    failed->set_name("directory-failed");
    area.pack_start(*failed, Gtk::PACK_SHRINK);
    area.show_all();
    return;
  }
  const DirectoryPage& page = value.requireValue();
  // Set when the page was widened by dropping a filter; the notice names which one. Anything other
  // than language is worded as region.
  if (page.relaxed) {
    auto* notice = secondaryLabel(texts.directoryWidenedNotice(
        *page.relaxed == DirectoryRelaxed::language ? texts.directoryFilterLanguage() : texts.directoryFilterRegion()));
    notice->set_name("directory-relaxed");
    area.pack_start(*notice, Gtk::PACK_SHRINK);
  }
  const bool filtered = language_ || region_;
  if (!page.items.empty()) {
    for (const DirectoryEntry& entry : page.items) {
      // The card gets its own copy of the entry, so it does not depend on `page`, which refers to
      // the provider's value. The membership scope is passed on from the view's owner and so is
      // not tied to this card.
      auto* card = Gtk::make_managed<DirectoryCard>(
          container_, DirectoryCardArgs{entry, args_.userId, args_.onOpenChats, args_.membershipScope});
      area.pack_start(*card, Gtk::PACK_SHRINK);
    }
    // Shown only when the listings do not fit on one page. As an example with a limit of 20: at
    // offset 40 of 45 with 5 items the range reads 41 to 45, next is off because 40 + 5 is not
    // below 45, and previous leads to 20.
    if (page.total > HttpDirectoryRepository::kPageLimit) {
      const std::int64_t count = static_cast<std::int64_t>(page.items.size());
      const std::int64_t offset = offset_;
      const std::int64_t total = page.total;
      auto* pager = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      pager->set_name("directory-pager");
      pager->set_halign(Gtk::ALIGN_CENTER);
      auto* previous = Gtk::make_managed<Gtk::Button>();
      previous->set_name("directory-pager-previous");
      // The toolkit turns the arrows round in right to left (their "-rtl" pictures).
      previous->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
      previous->set_tooltip_text(texts.directoryPagerPrevious());
      previous->set_sensitive(offset != 0);
      previous->signal_clicked().connect(deferred(alive_, [this, offset, total] {
        // The clamp keeps an offset smaller than one page from going negative: with a limit of 20,
        // going back from 10 gives 0, not -10.
        showPage(std::clamp<std::int64_t>(offset - HttpDirectoryRepository::kPageLimit, 0, total));
      }));
      auto* range = Gtk::make_managed<Gtk::Label>(texts.directoryPagerRange(offset + 1, offset + count, total));
      range->set_name("directory-pager-range");
      auto* next = Gtk::make_managed<Gtk::Button>();
      next->set_name("directory-pager-next");
      next->set_image_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
      next->set_tooltip_text(texts.directoryPagerNext());
      // Compares with the number of items really received, while the step itself is a full page
      // limit.
      next->set_sensitive(offset + count < total);
      next->signal_clicked().connect(deferred(alive_, [this, offset] { showPage(offset + HttpDirectoryRepository::kPageLimit); }));
      pager->pack_start(*previous, Gtk::PACK_SHRINK);
      pager->pack_start(*range, Gtk::PACK_SHRINK);
      pager->pack_start(*next, Gtk::PACK_SHRINK);
      area.pack_start(*pager, Gtk::PACK_SHRINK);
    }
  } else {
    library::ChatsEmptyState::Content content;
    content.icon = "system-search-symbolic";
    content.title = texts.discover();
    content.text = filtered ? texts.directoryEmptyFiltered() : texts.directoryEmpty();
    // The button to clear filters is offered only when there are some to clear; an empty list
    // under a topic alone gets the general text without an action.
    if (filtered) {
      content.actionLabel = texts.directoryClearFilters();
      content.action = deferred(alive_, [this] { clearFilters(); });
      content.actionIcon = "view-refresh-symbolic";
    }
    auto* empty = Gtk::make_managed<library::ChatsEmptyState>(std::move(content));
    empty->set_name("directory-empty");
    area.pack_start(*empty, Gtk::PACK_SHRINK);
  }
  // Stands below both the listings and the empty state. The loading and failed states return
  // earlier and do without it.
  auto* suggest = Gtk::make_managed<Gtk::Button>(texts.directorySuggest());
  suggest->set_name("directory-suggest");
  suggest->set_image_from_icon_name("insert-link-symbolic", Gtk::ICON_SIZE_BUTTON);
  suggest->set_always_show_image(true);
  suggest->get_style_context()->add_class("flat");
  suggest->set_halign(Gtk::ALIGN_START);
  suggest->signal_clicked().connect([this] {
    if (args_.onSuggest) args_.onSuggest();
  });
  area.pack_start(*suggest, Gtk::PACK_SHRINK);
  area.show_all();
}

// The sheet edits a working copy. The view's own filters change only when the sheet closes with an
// applied choice, so dismissing it leaves the page as it was.
void DirectoryView::openFilters() {
  struct Working {
    std::optional<std::string> language;
    std::optional<std::string> region;
  };
  // Shared because the handlers of each rebuilt set of controls, and the rebuild function itself,
  // must see the same selection.
  auto working = std::make_shared<Working>(Working{language_, region_});
  std::weak_ptr<bool> alive = alive_;
  widgets::AppSheetOptions options;
  options.showDragHandle = true;
  auto route = widgets::showAppSheet(
      *this,
      [this, working](widgets::ModalRoute& route) -> Gtk::Widget* {
        auto* sheet = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
        sheet->set_name("directory-filter-sheet");
        sheet->set_border_width(20);
        // Weak, so that the Apply handler inside the sheet does not keep the route that shows it
        // alive.
        std::weak_ptr<widgets::ModalRoute> weakRoute = route.shared_from_this();
        // Holds the subscription to the page that the working selection would give; its total is
        // shown on the Apply button.
        auto count = std::make_shared<state::Subscription>();
        // The function refers to itself through a weak pointer, since a strong one would form a
        // cycle and never be freed. The close handler below holds the strong reference while the
        // sheet is open.
        auto rebuild = std::make_shared<std::function<void()>>();
        *rebuild = [this, sheet, working, weakRoute, count, rebuildWeak = std::weak_ptr<std::function<void()>>(rebuild)] {
          widgets::discardChildren(*sheet);
          const auto& texts = widgets::localizationsFor(*this);
          // Takes topic and locale from the view and puts in the working filters at offset 0. That
          // is the key refine would arrive at on Apply, so the count describes the page the user
          // would then see.
          DirectoryPageKey key = pageKey();
          key.language = working->language;
          key.region = working->region;
          key.offset = 0;
          // Does nothing once the sheet has closed, when the function is emptied or gone. An idle
          // call queued by a last press may therefore still fire. The locked pointer keeps the
          // function alive while it runs.
          auto again = [rebuildWeak] {
            if (auto r = rebuildWeak.lock(); r && *r) (*r)();
          };
          *count = container_.listen(directoryEntriesProvider(key), [again](const auto&) { again(); });
          const auto& counted = container_.read(directoryEntriesProvider(key));

          auto* title = Gtk::make_managed<Gtk::Label>(texts.directoryFilters());
          title->set_xalign(0);
          title->get_style_context()->add_class("directory-title");
          theme::applyTextStyle(*title, theme::TextRole::titleLarge);
          sheet->pack_start(*title, Gtk::PACK_SHRINK);
          auto section = [sheet](const std::string& heading, const std::string& help) {
            auto* h = Gtk::make_managed<Gtk::Label>(heading);
            h->set_xalign(0);
            h->set_margin_top(8);
            theme::applyTextStyle(*h, theme::TextRole::titleSmall);
            sheet->pack_start(*h, Gtk::PACK_SHRINK);
            sheet->pack_start(*secondaryLabel(help), Gtk::PACK_SHRINK);
          };
          section(texts.directoryFilterLanguage(), texts.directoryFilterLanguageHelp());
          auto* languages = Gtk::make_managed<Gtk::FlowBox>();
          languages->set_selection_mode(Gtk::SELECTION_NONE);
          languages->set_name("directory-filter-languages");
          // The working language changes at once, but the rebuild waits for an idle turn because
          // it destroys the chip whose handler is running. The other chips and clear buttons of
          // the sheet follow the same pattern.
          languages->add(*choiceChip(texts.directoryFilterAny(), !working->language, [working, again] {
            working->language.reset();
            Glib::signal_idle().connect_once(again);
          }));
          for (appearance::SupportedLanguage language : appearance::kSupportedLanguages) {
            std::string code(appearance::languageCode(language));
            // An empty optional equals no code, so with no language set none of these chips is
            // selected and "any" is.
            languages->add(*choiceChip(std::string(appearance::nativeName(language)), working->language == code,
                                       [working, again, code] {
                                         working->language = code;
                                         Glib::signal_idle().connect_once(again);
                                       }));
          }
          sheet->pack_start(*languages, Gtk::PACK_SHRINK);

          section(texts.directoryFilterRegion(), texts.directoryFilterRegionHelp());
          auto* regionRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
          regionRow->get_style_context()->add_class("linked");
          auto* region = Gtk::make_managed<Gtk::Button>(
              working->region ? directoryRegionLabel(*this, *working->region) : texts.directoryFilterAny());
          region->set_name("directory-filter-region");
          region->set_image_from_icon_name("web-browser-symbolic", Gtk::ICON_SIZE_BUTTON);  // a globe
          region->set_always_show_image(true);
          region->get_style_context()->add_class("chip");
          region->signal_clicked().connect([this, region, working, again] {
            const auto& texts = widgets::localizationsFor(*this);
            authentication::Country selected;
            if (working->region) selected.isoCode = *working->region;
            // The picker starts from the working region, or from an empty country if there is
            // none. Leaving it without a pick returns nothing and keeps the region as it was.
            authentication::showAuthCountryPicker(*region, region, selected, texts,
                                                  [working, again](std::optional<authentication::Country> picked) {
                                                    if (!picked) return;
                                                    working->region = picked->isoCode;
                                                    again();
                                                  },
                                                  authentication::CountryPickerOptions{.onSurface = true});
          });
          regionRow->pack_start(*region, Gtk::PACK_SHRINK);
          if (working->region) {
            auto* clear = Gtk::make_managed<Gtk::Button>();
            clear->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
            clear->get_style_context()->add_class("chip");
            clear->signal_clicked().connect([working, again] {
              working->region.reset();
              Glib::signal_idle().connect_once(again);
            });
            regionRow->pack_start(*clear, Gtk::PACK_SHRINK);
          }
          sheet->pack_start(*regionRow, Gtk::PACK_SHRINK);

          auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
          auto* clearAll = Gtk::make_managed<Gtk::Button>(texts.directoryFilterClear());
          clearAll->set_name("directory-filter-clear");
          clearAll->get_style_context()->add_class("flat");
          clearAll->set_sensitive(working->language || working->region);
          clearAll->signal_clicked().connect([working, again] {
            working->language.reset();
            working->region.reset();
            Glib::signal_idle().connect_once(again);
          });
          actions->pack_start(*clearAll, Gtk::PACK_SHRINK);
          // Null while the count is loading or has failed. Apply then carries its plain caption
          // and stays usable; when the answer arrives, the subscription rebuilds the sheet with
          // the number.
          const auto* loaded = counted.isLoading() || counted.hasError() ? nullptr : counted.valueOrNull();
          auto* apply = Gtk::make_managed<Gtk::Button>(
              loaded ? texts.directoryFilterApplyCount(loaded->total,
                                                       localization::formatLocalizedNumber(loaded->total, texts.localeName()))
                     : texts.directoryFilterApply());
          apply->set_name("directory-filter-apply");
          apply->get_style_context()->add_class("suggested-action");
          apply->signal_clicked().connect([weakRoute, working] {
            // Closes with a copy of the selection as the result; its type is what tells the view's
            // close handler that Apply was pressed.
            if (auto r = weakRoute.lock()) r->close(Working{working->language, working->region});
          });
          actions->pack_end(*apply, Gtk::PACK_SHRINK);
          sheet->pack_start(*actions, Gtk::PACK_SHRINK);
          sheet->show_all();
        };
        (*rebuild)();
        // Ends the counting and empties the rebuild function, which also releases what it
        // captured. Holding `rebuild` here is what keeps it alive after this builder returns.
        route.onClosed([rebuild, count](const std::any&) {
          *count = state::Subscription();
          *rebuild = nullptr;
        });
        return sheet;
      },
      options);
  if (!route) return;
  route->onClosed([this, alive](const std::any& result) {
    auto mounted = alive.lock();
    if (!mounted || !*mounted) return;
    // The cast yields null for a result that is not a Working, such as an empty one, and the
    // filters stay untouched. An applied choice with both parts empty does pass and clears them.
    if (const auto* chosen = std::any_cast<Working>(&result)) applyFilters(chosen->language, chosen->region);
  });
}

}  // namespace corvanta::directory
