/*
 * Builds the activity feed around one shared source, the page held by
 * playlistEventsControllerProvider. The watch on that provider calls render(), which picks the
 * block to show and brings the list model in line with the page. The model keeps just a sequence
 * number and an unseen flag per row; EventRows fetches the event itself through eventAt() whenever
 * a row is bound or named. Reloads go through the pull-to-refresh widget, and scrolling near the
 * end asks the controller for older events, so new data reaches the rows by way of render().
 */
#include "features/playlists/presentation/playlist_activity_screen.h"

#include <gtkmm.h>

#include <functional>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/pull_to_refresh.h"
#include "core/async/clock.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/state/provider.h"
#include "core/widgets/virtual_list.h"
#include "core/widgets/watch_binding.h"
#include "features/library/application/sync_banner_model.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/playlists/application/playlist_events_controller.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/presentation/playlist_view_parts.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue_texts.h"

namespace corvanta::playlists {

namespace {

// Two lines of sentence and one of time, with 8 above and below.
constexpr int kEventRowHeight = 76;

// A display name may run in the other direction from the sentence, so it is isolated to keep it
// from reordering the words around it. The viewer's own events use the catalogue's word and need
// no isolation.
std::string eventActor(const l10n::AppLocalizations& t, const PlaylistEvent& event) {
  return event.actorIsViewer ? t.playlistActivityYou() : localization::bidiIsolate(event.actorDisplayName);
}

std::string eventTrack(const l10n::AppLocalizations& t, const PlaylistEvent& event) {
  return event.media ? localization::bidiIsolate(event.media->title()) : t.playlistActivityUnknownTrack();
}

// The time is relative to the clock at the moment of the call, so a bound row keeps its wording
// until it is bound again.
std::string eventTime(const l10n::AppLocalizations& t, const PlaylistEvent& event) {
  l10n::CatalogueTexts relative(t);
  return localization::formatRelativeTimestamp(relative, t.localeName(), library::toTimePoint(event.createdAt),
                                               async::currentClock().now());
}

// The unseen marker: an accent dot 8 across.
class UnseenDot : public Gtk::DrawingArea {
 public:
  // The accent colour is read at each draw rather than stored, and the arc is centred in whatever
  // space is allocated, so the dot stays 8 across even in a wider cell. The tooltip is only
  // enabled here; its text comes from bindRow().
  UnseenDot() {
    set_name("activity-unseen-dot");
    set_size_request(8, 8);
    set_valign(Gtk::ALIGN_CENTER);
    set_has_tooltip(true);
    signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
      widgets::setSourceArgb(cr, theme::tokensFor(*this).accent);
      cr->arc(get_allocated_width() / 2.0, get_allocated_height() / 2.0, 4, 0, 2 * G_PI);
      cr->fill();
      return true;
    });
  }
};

// One event: its icon, its sentence and when it happened, and the dot when it was unseen.
class EventRows : public widgets::RowFactory {
 public:
  explicit EventRows(std::function<const PlaylistEvent*(std::size_t)> eventAt) : eventAt_(std::move(eventAt)) {}

  // The order of packing is a contract with bindRow(), which finds the parts by position: icon,
  // texts, dot, and inside the texts the sentence and then the time. Adding or moving a child
  // means changing the indexes there too.
  Gtk::Widget* createRow() override {
    auto* row = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16);
    row->set_name("activity-row");
    row->set_margin_top(8);
    row->set_margin_bottom(8);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_valign(Gtk::ALIGN_CENTER);
    icon->get_style_context()->add_class("fg-textSecondary");
    row->pack_start(*icon, Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->set_valign(Gtk::ALIGN_CENTER);
    auto* sentence = widgets::wrappedLabel(theme::TextRole::bodyLarge, "activity-sentence");
    // The list gives each row the same fixed height, so a long sentence has to stop at two lines.
    // GTK honours the line limit only on a label that both wraps and ellipsizes.
    sentence->set_lines(2);
    sentence->set_ellipsize(Pango::ELLIPSIZE_END);
    texts->pack_start(*sentence, Gtk::PACK_SHRINK);
    texts->pack_start(*widgets::noteLabel(), Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    auto* dot = Gtk::make_managed<UnseenDot>();
    row->pack_start(*dot, Gtk::PACK_SHRINK);
    row->show_all();
    return row;
  }

  // The casts are unchecked and rest on the child order set by createRow(). When no event stands
  // behind the index, the row keeps what it showed before.
  void bindRow(Gtk::Widget& row, std::size_t index) override {
    const PlaylistEvent* event = eventAt_(index);
    if (!event) return;
    const auto& t = widgets::localizationsFor(row);
    auto children = static_cast<Gtk::Box&>(row).get_children();
    static_cast<Gtk::Image*>(children[0])->set_from_icon_name(playlistEventIcon(event->type), Gtk::ICON_SIZE_LARGE_TOOLBAR);
    auto lines = static_cast<Gtk::Box*>(children[1])->get_children();
    static_cast<Gtk::Label*>(lines[0])->set_text(playlistEventSentence(t, *event));
    static_cast<Gtk::Label*>(lines[1])->set_text(eventTime(t, *event));
    auto* dot = children[2];
    // Visibility is set in both directions: createRow() shows every child, so the dot of an event
    // already seen has to be hidden explicitly.
    dot->set_visible(event->unseen);
    if (event->unseen) {
      dot->set_tooltip_text(t.playlistActivityUnseen());
      widgets::setAccessibleName(*dot, t.playlistActivityUnseen());
    }
  }

  // Gives the same facts as the visible row, with the dot put into words. No row widget is passed
  // in, so the language comes from the view, and without a view or an event the name is empty.
  std::string accessibleName(std::size_t index) const override {
    const PlaylistEvent* event = eventAt_(index);
    if (!event || !view_) return {};
    const auto& t = widgets::localizationsFor(*view_);
    std::vector<std::string> facts{playlistEventSentence(t, *event), eventTime(t, *event)};
    if (event->unseen) facts.push_back(t.playlistActivityUnseen());
    return localization::joinFacts(facts, t.localeName());
  }

  // The pointer is borrowed, not owned; it must stay valid for as long as names are asked for.
  void setView(Gtk::Widget* view) { view_ = view; }

 private:
  std::function<const PlaylistEvent*(std::size_t)> eventAt_;
  Gtk::Widget* view_ = nullptr;
};

// Whether `next` holds the shown events, in order, followed by more (an older page appended).
template <typename Shown>
bool extendsShown(const std::vector<Shown>& shown, const std::vector<PlaylistEvent>& next) {
  // Growth must be strict. A feed of the same length therefore counts as not extended and takes
  // the reset path in render(), as does the first fill of an empty model.
  if (shown.empty() || next.size() <= shown.size()) return false;
  // Shown 9, 8, 7 against 9, 8, 7, 6, 5 is an extension; against 10, 9, 8, 7 it fails at the first
  // pair, because a new event on top shifts every row. The unseen flag counts as well, since a
  // change there alters the dot.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].seq != next[i].seq || shown[i].unseen != next[i].unseen) return false;
  }
  return true;
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// type. Until it gets its own case, such a type falls through to the generic icon.
std::string playlistEventIcon(PlaylistEventType type) {
  switch (type) {
    case PlaylistEventType::playlistCreated: return "document-new-symbolic";
    case PlaylistEventType::playlistRenamed: return "document-edit-symbolic";
    case PlaylistEventType::itemAdded: return "list-add-symbolic";
    case PlaylistEventType::itemRemoved: return "list-remove-symbolic";
    case PlaylistEventType::itemsReordered: return "object-flip-vertical-symbolic";
    case PlaylistEventType::partnerJoined: return "contact-new-symbolic";
    case PlaylistEventType::partnerLeft: return "system-log-out-symbolic";
    case PlaylistEventType::itemReacted: return "face-smile-symbolic";
    case PlaylistEventType::unknown: break;
  }
  return "view-more-symbolic";
}

std::string playlistEventSentence(const l10n::AppLocalizations& t, const PlaylistEvent& event) {
  const std::string actor = eventActor(t, event);
  switch (event.type) {
    case PlaylistEventType::playlistCreated: {
      // A missing count is treated as 0. The count is passed both as a number and as text in the
      // language's digits.
      const std::int64_t seeds = event.seedCount.value_or(0);
      return t.activityPlaylistCreated(seeds, actor, localization::formatLocalizedNumber(seeds, t.localeName()));
    }
    case PlaylistEventType::playlistRenamed:
      return t.activityPlaylistRenamed(actor, localization::bidiIsolate(event.newName.value_or("")));
    case PlaylistEventType::itemAdded: return t.activityItemAdded(actor, eventTrack(t, event));
    case PlaylistEventType::itemRemoved: return t.activityItemRemoved(actor, eventTrack(t, event));
    case PlaylistEventType::itemsReordered: return t.activityItemsReordered(actor, eventTrack(t, event));
    case PlaylistEventType::partnerJoined: return t.activityPartnerJoined(actor);
    case PlaylistEventType::partnerLeft: return t.activityPartnerLeft(actor);
    case PlaylistEventType::itemReacted:
      // A reaction event without an emoji means the reaction was taken back, so it gets a
      // different sentence.
      if (event.emoji) return t.activityItemReacted(actor, *event.emoji, eventTrack(t, event));
      return t.activityReactionRemoved(actor, eventTrack(t, event));
    case PlaylistEventType::unknown: break;
  }
  return actor;
}

// The order matters: the stack, the model and the list must exist before anything can call
// render(), so the localization handler and the watch are attached last.
PlaylistActivityScreen::PlaylistActivityScreen(state::ProviderContainer& container, std::string playlistId,
                                               std::string playlistName)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), playlistId_(std::move(playlistId)) {
  set_name("playlist-activity-screen");
  Gtk::Label* title = nullptr;
  Gtk::Box* bar = widgets::makeAppBar(title);
  refreshButton_ = Gtk::make_managed<Gtk::Button>();
  refreshButton_->set_name("playlist-activity-refresh");
  refreshButton_->get_style_context()->add_class("icon");
  refreshButton_->set_valign(Gtk::ALIGN_CENTER);
  refreshButton_->set_margin_end(8);
  refreshButton_->add(*Gtk::make_managed<Gtk::Image>("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON));
  refreshButton_->signal_clicked().connect([this] { refresh(); });
  bar->pack_end(*refreshButton_, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);
  auto* strip = Gtk::make_managed<Gtk::Box>();
  strip->set_size_request(-1, 24);
  auto* name = playlistLineLabel(localization::bidiIsolate(playlistName), theme::TextRole::bodySmall);
  name->set_name("playlist-activity-name");
  name->get_style_context()->add_class("fg-textSecondary");
  name->set_margin_start(16);
  name->set_margin_end(16);
  name->set_valign(Gtk::ALIGN_CENTER);
  strip->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*strip, Gtk::PACK_SHRINK);

  body_ = Gtk::make_managed<Gtk::Stack>();
  body_->set_vexpand(true);
  model_ = std::make_shared<widgets::VectorListModel<ShownEvent>>();
  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->set_name("playlist-activity-list");
  list_->setRowHeight(kEventRowHeight);
  list_->setModel(model_);
  // Rows get a lookup instead of the events, so they read the provider's current page each time
  // they are bound.
  auto rows = std::make_shared<EventRows>([this](std::size_t index) { return eventAt(index); });
  rows->setView(list_);
  list_->setFactory(rows);
  list_->signalNearEnd().connect([this] { loadMore(); });
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Always scrollable, so that a short feed can still be pulled.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller->add(*list_);
  pull_ = Gtk::make_managed<widgets::PullToRefresh>();
  pull_->setChild(*scroller);
  // The action captures the container's address and a copy of the id, not the screen, so the
  // reload it starts does not reach back into this widget. The container has to outlive the
  // action.
  pull_->setAction([container = &container_, id = playlistId_] {
    return container->controller(playlistEventsControllerProvider(id)).refresh();
  });
  body_->add(*pull_, "list");
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);

  library::followWindowWidth(*list_, [this](int) {
    const library::ListInsets insets = library::pageListPadding(*list_);
    list_->setPadding(insets.top, insets.start, insets.bottom, insets.end);
  });
  // Language changes also call render(). The events are the same then, so the feed does not count
  // as extended and the rows are reset rather than appended to, which is how their sentences get
  // the new language.
  widgets::onLocalizationChanged(*this, [this, title](const l10n::AppLocalizations& t) {
    title->set_text(t.playlistActivity());
    refreshButton_->set_tooltip_text(t.refresh());
    widgets::setAccessibleName(*refreshButton_, t.refresh());
    render();
  });
  // Widgets are shown before the watch is bound because a Gtk::Stack switches only to a child that
  // is itself visible.
  show_all();
  widgets::bindWatch(*this, container_, playlistEventsControllerProvider(playlistId_), [this](const auto&) { render(); });
}

PlaylistActivityScreen::~PlaylistActivityScreen() = default;

// Both limits are needed, because the provider's page can change before render() has updated the
// model. With 50 events in the page and 30 in the model, index 35 gives null until the new rows
// are appended. The pointer leads into the provider's page, so use it at once and do not keep it
// across a state change.
const PlaylistEvent* PlaylistActivityScreen::eventAt(std::size_t index) const {
  const PlaylistEventPage* page = container_.read(playlistEventsControllerProvider(playlistId_)).valueOrNull();
  if (!page || index >= page->events.size() || index >= model_->count()) return nullptr;
  return &page->events[index];
}

std::string PlaylistActivityScreen::shownBlock() const { return body_->get_visible_child_name(); }

void PlaylistActivityScreen::refresh() { pull_->refresh(); }

void PlaylistActivityScreen::loadMore() {
  auto& feed = container_.controller(playlistEventsControllerProvider(playlistId_));
  // A failure leaves the list as it is; the next scroll near the end tries again.
  async::spawn(tasks_, feed.loadMore(), [](async::Outcome<void>) {});
}

// Returning true stops F5 from travelling further; other keys keep the default handling.
bool PlaylistActivityScreen::on_key_press_event(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_F5) {
    refresh();
    return true;
  }
  return Gtk::Box::on_key_press_event(event);
}

// The checks run from error to missing page to empty page to list, and the first match wins. The
// error and loading branches leave the model untouched; eventAt() answers null while there is no
// page.
void PlaylistActivityScreen::render() {
  if (!body_) return;
  const auto& t = widgets::localizationsFor(*this);
  const auto& state = container_.read(playlistEventsControllerProvider(playlistId_));
  // The error is tested before the value, so a state carrying both shows the error block and not
  // its events.
  if (state.hasError()) {
    auto* block = Gtk::make_managed<library::ChatsErrorState>(playlistErrorMessage(t, state.errorOrNull()),
                                                              [this] { refresh(); }, std::nullopt, state.errorOrNull());
    showPlaylistBlock(*body_, *block, "error");
    return;
  }
  const PlaylistEventPage* page = state.valueOrNull();
  if (!page) {
    showPlaylistSkeleton(*body_, library::SkeletonLeading::avatar);
    return;
  }
  if (page->events.empty()) {
    library::ChatsEmptyState::Content content;
    content.icon = "document-open-recent-symbolic";
    content.title = t.playlistActivityEmptyTitle();
    content.text = t.playlistActivityEmptyBody();
    content.actionLabel = t.retry();
    content.actionIcon = "view-refresh-symbolic";
    content.action = [this] { refresh(); };
    showPlaylistBlock(*body_, *Gtk::make_managed<library::ChatsEmptyState>(std::move(content)), "empty");
    // Clearing the model drops the rows of an earlier page. The next page with events then finds
    // nothing shown and fills the list from the start.
    model_->reset({});
    return;
  }
  // An older page appended: only its rows are added, the held ones stay bound.
  const bool appended = extendsShown(model_->items(), page->events);
  std::vector<ShownEvent> shown;
  shown.reserve(page->events.size() - (appended ? model_->count() : 0));
  // With 30 rows held and 50 events in the page, an append starts at index 30 and collects 20
  // entries; a reset starts at 0 and collects all 50.
  for (std::size_t i = appended ? model_->count() : 0; i < page->events.size(); ++i) {
    shown.push_back({page->events[i].seq, page->events[i].unseen});
  }
  if (appended) {
    model_->append(std::move(shown));
  } else {
    model_->reset(std::move(shown));
  }
  // The list is brought to the front only after the model matches the page.
  body_->set_visible_child("list");
}

}  // namespace corvanta::playlists
