/*
 * Builds strips of suggested items for the current queue item and turns clicks on them into queue
 * changes. buildQueueSuggestions makes a SuggestionRow for each suggestion that has a provider,
 * and the row rebuilds its children from the values that provider's watch delivers. A tile click
 * ends in tap and the heading's button in playAll; both hand a coroutine to the playback
 * controller and then show the number of items added. Those coroutines run in the caller's scope
 * and own copies of their items, so they do not depend on the row's children surviving a rebuild.
 */
#include "features/playback/presentation/queue_suggestion_row.h"

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/async/task_scope.h"
#include "core/localization/text_direction.h"
#include "core/widgets/watch_binding.h"
#include "features/playback/application/playback_controller.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

// Given to both the tile's column and its artwork, so the picture and the title under it share one
// width. With the 6 px padding of the style below on either side, a tile asks for 116 px before
// borders.
constexpr int kTileWidth = 104;

Gtk::Widget* suggestionTile(state::ProviderContainer& container, const std::string& userId, const library::MediaItem& item,
                            std::function<void()> onTap) {
  // Managed, so the container the tile is packed into owns it and discarding the row's children
  // destroys it.
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("suggestion-tile");
  // A tile is a card, not a pill: its corners and its focus ring follow the tile's own edge, inside
  // it, so that the strip and the queue column around it cut nothing of the ring.
  static const Glib::RefPtr<Gtk::CssProvider> tileStyle = [] {
    // Runs once, for the first tile built; later tiles share the same provider instead of parsing
    // the rules again.
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(
        "button.suggestion-tile { border-radius: 12px; padding: 6px; min-width: 0; min-height: 0; }\n"
        "button.suggestion-tile:focus { -gtk-outline-radius: 12px; outline-offset: -2px; }\n");
    return provider;
  }();
  // A provider added to a style context reaches that widget alone, so it has to be added to each
  // button. One step above application priority lets these rules win over an application-wide
  // sheet that sets the same properties.
  button->get_style_context()->add_provider(tileStyle, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  button->set_name("suggestion-" + item.id());
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->set_size_request(kTileWidth, -1);
  std::optional<widgets::ArtworkSource> source;
  // The source title is optional and must not be dereferenced when absent; source then stays
  // empty.
  if (item.sourceTitle()) source = widgets::ArtworkSource{item.chatId(), *item.sourceTitle()};
  column->pack_start(*Gtk::make_managed<widgets::ArtworkImage>(container, userId, item.id(),
                                                                item.kind() == library::MediaKind::video, kTileWidth, 8,
                                                                source),
                     false, false);
  const auto& texts = widgets::localizationsFor(*button);
  const auto fallback = item.kind() == library::MediaKind::video ? texts.video() : texts.audio();
  auto* title = Gtk::make_managed<Gtk::Label>(localization::bidiIsolate(item.displayTitle(fallback)));
  title->set_lines(2);
  title->set_line_wrap(true);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  // A label's natural width would otherwise follow its text. Asking for one character leaves the
  // width to the column's 104 px, where the title wraps to two lines before it is ellipsized.
  title->set_max_width_chars(1);
  title->set_xalign(0);
  theme::applyTextStyle(*title, theme::TextRole::bodySmall);
  column->pack_start(*title, false, false);
  button->add(*column);
  button->signal_clicked().connect(std::move(onTap));
  return button;
}

// Awaits the count and shows it through the host taken when the action began.
async::Task<void> reportAdded(async::Task<int> adding, widgets::MessengerRef host, const l10n::AppLocalizations* texts) {
  // The row may have been rebuilt while this was suspended, which is why the host and the texts
  // come in as parameters and are not looked up from the row here.
  const int count = co_await std::move(adding);
  host.show(texts->queueAddedCount(count));
}

// The item is taken by value so that it lives in the coroutine's frame across the await; a
// reference into the tile's click handler could dangle once the row is rebuilt.
async::Task<int> queueOne(PlaybackController* controller, library::MediaItem item) {
  std::vector<library::MediaItem> one;
  one.push_back(std::move(item));
  co_return co_await controller->queueAll(std::move(one), true);
}

// replaceUpcoming hands back its count directly, with nothing to await. Wrapping it in a task
// gives reportAdded the same kind of argument as queueOne does.
async::Task<int> replaceRest(PlaybackController* controller, std::vector<library::MediaItem> items) {
  co_return controller->replaceUpcoming(items);
}

}  // namespace

SuggestionRow::SuggestionRow(state::ProviderContainer& container, std::string userId, std::string title,
                             std::string playAllLabel, const SuggestionsProvider& provider, async::TaskScope& scope)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      userId_(std::move(userId)),
      title_(std::move(title)),
      playAllLabel_(std::move(playAllLabel)),
      scope_(scope) {
  get_style_context()->add_class("queue-suggestion-row");
  // Shown only with items, whatever shows the tree around it.
  set_no_show_all(true);
  // While there is no value yet, valueOrNull gives null and the row is shown an empty list, which
  // hides it.
  widgets::bindWatch(*this, container, provider, [this](const state::AsyncValue<std::vector<library::MediaItem>>& value) {
    const auto* items = value.valueOrNull();
    show(items ? *items : std::vector<library::MediaItem>{});
  });
}

// Rebuilds the whole row instead of patching it. shown_ is replaced even by an empty list, so
// playAll works on the same items as the tiles on screen.
void SuggestionRow::show(const std::vector<library::MediaItem>& items) {
  shown_ = items;
  widgets::discardChildren(*this);
  if (items.empty()) {
    Gtk::Box::hide();
    return;
  }
  set_margin_top(16);
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* title = Gtk::make_managed<Gtk::Label>(title_);
  title->set_xalign(0);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_lines(1);
  theme::applyTextStyle(*title, theme::TextRole::titleSmall);
  heading->pack_start(*title, true, true);
  auto* playAllButton = Gtk::make_managed<Gtk::Button>(playAllLabel_);
  playAllButton->set_name("queue-play-all");
  playAllButton->set_relief(Gtk::RELIEF_NONE);
  playAllButton->signal_clicked().connect([this] { playAll(); });
  // Each row has its "Play all": the row's heading beside it tells a reader which one.
  widgets::setAccessibleDescription(*playAllButton, title_);
  heading->pack_end(*playAllButton, false, false);
  pack_start(*heading, false, false);

  auto* strip = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Scrolled by wheel, touchpad or keyboard focus, without a bar: in right to left the toolkit
  // moves the strip to its start when it is laid out, and its bar stayed drawn under the tiles.
  strip->set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
  strip->set_size_request(-1, 148);
  auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  tiles->set_margin_top(4);
  tiles->set_margin_bottom(4);
  for (const auto& item : items) {
    // The handler captures its own copy of the item, since the loop's reference belongs to a list
    // that may be gone by the time of the click.
    tiles->pack_start(*suggestionTile(container_, userId_, item, [this, item] { tap(item); }), false, false);
  }
  strip->add(*tiles);
  pack_start(*strip, false, false);
  // The row is set to ignore show_all, so calling that on the row itself would leave its children
  // hidden; they are shown one at a time.
  for (auto* child : get_children()) child->show_all();
  // Qualified because show(items) hides the inherited show().
  Gtk::Box::show();
}

// shown_ is copied into the coroutine's parameter, so a reload during the work does not change
// what goes into the queue.
void SuggestionRow::playAll() {
  auto& controller = container_.controller(playbackControllerProvider);
  async::spawn(scope_, reportAdded(replaceRest(&controller, shown_), widgets::MessengerRef::of(*this),
                                   &widgets::localizationsFor(*this)));
}

void SuggestionRow::tap(const library::MediaItem& item) {
  auto& controller = container_.controller(playbackControllerProvider);
  async::spawn(scope_, reportAdded(queueOne(&controller, item), widgets::MessengerRef::of(*this),
                                   &widgets::localizationsFor(*this)));
}

Gtk::Box* buildQueueSuggestions(state::ProviderContainer& container, const std::string& userId,
                                const library::MediaItem& current, async::TaskScope& scope,
                                const l10n::AppLocalizations& texts) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->set_name("queue-suggestions");
  const auto rows = QueueSuggestions(userId, current).build(texts);
  for (const auto& row : rows) {
    // The provider is optional, and a suggestion without one has nothing to watch. If that holds
    // for all of them, the box is returned empty.
    if (!row.provider) continue;
    box->pack_start(*Gtk::make_managed<SuggestionRow>(container, userId, row.title, texts.queuePlayAll(), *row.provider, scope),
                    false, false);
  }
  return box;
}

}  // namespace corvanta::playback
