/*
 * Builds the player page and keeps it in step with playback. The page watches the playback
 * controller's provider, and a new state goes to present(), which either updates the standing
 * widgets in place or has arrange() choose a layout from the page size, text scale, item kind and
 * queue flag. arrange() then has build() replace the widgets or rebuild() adjust sizes only.
 * Controls act on the controller, and what they change comes back as a new state. Drags on the
 * header shift the content down until the page closes or springs back. Asynchronous work runs on
 * task scopes owned by the page or by its current body.
 */
#include "features/playback/presentation/player_screen.h"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>

#include "app/domain/theme/favorite_icons.h"
#include "core/platform/platform_facts.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/keyboard_focus.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/tween.h"
#include "core/async/task_scope.h"
#include "core/localization/text_direction.h"
#include "core/widgets/virtual_list.h"
#include "core/widgets/watch_binding.h"
#include "features/library/presentation/forward_media_sheet.h"
#include "features/library/presentation/media_actions_sheet.h"
#include "features/library/presentation/playlist_seams.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/presentation/artwork_backdrop.h"
#include "features/playback/presentation/caption_panel.h"
#include "features/playback/presentation/mini_player.h"
#include "features/playback/presentation/playback_failure_text.h"
#include "features/playback/presentation/playback_handoff_screens.h"
#include "features/playback/presentation/player_stage.h"
#include "features/playback/presentation/player_transport.h"
#include "features/playback/presentation/queue_actions.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

constexpr std::chrono::milliseconds kSpringBack{280};

// The task is taken by value and awaited in this frame, so a toggle that fails ends here as a
// finished task and its std::exception does not reach the scope that spawned it.
async::Task<void> favouriteIgnoringFailure(async::Task<void> toggling) {
  try {
    co_await std::move(toggling);
  } catch (const std::exception&) {
    // The shell's toggle shows its own message and restores the flag.
  }
}

// The item is taken by value, so the sheet keeps the one it was opened for while playback moves
// on. The opener and container are plain pointers and must outlive the task; the body spawns it on
// its own scope.
async::Task<void> addItemToPlaylist(Gtk::Widget* opener, state::ProviderContainer* container, library::MediaItem item) {
  try {
    co_await library::openAddToPlaylist(*opener, *container, std::move(item));
  } catch (const std::exception&) {
  }
}

// Markup is off because titles and names are free text: an "&" or "<" in them has to show as
// typed. GTK applies the line limit only to a label that both wraps and ellipsizes, so wrapping is
// switched on together with it when more than one line is asked for.
Gtk::Label* playerLabel(const std::string& name, theme::TextRole role, int lines) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_name(name);
  label->set_use_markup(false);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  if (lines > 1) {
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_lines(lines);
  }
  theme::applyTextStyle(*label, role);
  return label;
}

Gtk::Widget* gap(int pixels) {
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->set_size_request(-1, pixels);
  return box;
}

bool isVideo(const library::MediaItem& item) { return item.kind() == library::MediaKind::video; }

}  // namespace

// ---- layout rules ----

bool playerTwoPanes(double width, double height) { return width >= 900 || (width > height && width >= 600); }

// The stage takes 42% of the page within fixed limits: a width of 1000 gives 420, 800 would give
// 336 and is raised to 360, and 1400 would give 588 and is cut to 520.
double playerStageColumnWidth(double width) { return std::clamp(0.42 * width, 360.0, 520.0); }

// Height of the stage part when the queue is under it in one pane. For audio at height 700 and
// scale 1 it is min(280, 385) = 280; at scale 2 the scale counts as 1.6 and min(448, 385) gives
// 385. For video at scale 1.4 it is min(384, 364) = 364. A height of 500 would give a video 260,
// which the lower limit raises to 320.
double playerQueueStageHeight(bool video, double contentHeight, double textScale) {
  if (!video) return std::min(280 * std::clamp(textScale, 1.0, 1.6), 0.55 * contentHeight);
  const double s = std::clamp(textScale, 1.0, 1.4);
  return std::clamp(std::min(160 + 160 * s, 0.52 * contentHeight), 320.0, 420.0);
}

// Only audio in one pane condenses, either to make room for the queue or because text has grown to
// 1.5 times its size or more (16 * 1.5 = 24). Video has its own compact body instead.
bool playerCondensed(bool twoPanes, bool video, bool queueShown, double textScale) {
  return !twoPanes && !video && (queueShown || 16 * textScale >= 24);
}

// ---- status line ----

PlaybackStatusLine::PlaybackStatusLine(std::function<void()> retry, std::function<void()> support)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), onRetry_(std::move(retry)), onSupport_(std::move(support)) {
  set_name("player-status-line");
  widgets::setLiveRegion(*this);
  error_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON);
  message_ = playerLabel("player-status-message", theme::TextRole::bodySmall, 2);
  message_->set_hexpand(true);
  retry_ = Gtk::make_managed<Gtk::Button>();
  retry_->set_name("player-status-retry");
  retry_->get_style_context()->add_class("text");
  retry_->signal_clicked().connect([this] {
    if (onRetry_) onRetry_();
  });
  support_ = Gtk::make_managed<Gtk::Button>();
  support_->set_name("player-status-support");
  support_->get_style_context()->add_class("text");
  support_->signal_clicked().connect([this] {
    if (onSupport_) onSupport_();
  });
  error_->pack_start(*icon, Gtk::PACK_SHRINK);
  error_->pack_start(*message_, true, true);
  error_->pack_start(*retry_, Gtk::PACK_SHRINK);
  error_->pack_start(*support_, Gtk::PACK_SHRINK);
  loading_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  loading_->set_halign(Gtk::ALIGN_CENTER);
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  spinner_->set_size_request(12, 12);
  loadingText_ = playerLabel("player-status-loading", theme::TextRole::bodySmall, 1);
  loading_->pack_start(*spinner_, Gtk::PACK_SHRINK);
  loading_->pack_start(*loadingText_, Gtk::PACK_SHRINK);
  empty_ = Gtk::make_managed<Gtk::Box>();
  empty_->set_size_request(-1, 6);
  // The forms are pages of one stack as tall as its tallest page, so the titles, seek bar and transport
  // under the line stay in place when an item loads, plays or fails. Whatever a failure's text and
  // buttons, its form is at most two lines beside a text button: a page never shown holds that room.
  forms_ = Gtk::make_managed<Gtk::Stack>();
  forms_->set_vhomogeneous(true);
  // Only the height is shared between the pages. The width follows the visible one, so a long
  // failure text does not widen the line while another page is showing.
  forms_->set_hhomogeneous(false);
  forms_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  auto* room = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* twoLines = playerLabel("player-status-room", theme::TextRole::bodySmall, 2);
  // The line break makes the label two lines tall at any width, which is the most a failure
  // message may take.
  twoLines->set_text("X\nX");
  auto* button = Gtk::make_managed<Gtk::Button>("X");
  button->get_style_context()->add_class("text");
  room->pack_start(*twoLines, Gtk::PACK_SHRINK);
  room->pack_start(*button, Gtk::PACK_SHRINK);
  for (Gtk::Widget* stand_in : {static_cast<Gtk::Widget*>(twoLines), static_cast<Gtk::Widget*>(button)}) {
    AtkObject* accessible = gtk_widget_get_accessible(stand_in->gobj());
    atk_object_set_name(accessible, "");
    atk_object_set_role(accessible, ATK_ROLE_REDUNDANT_OBJECT);
  }
  for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(error_), static_cast<Gtk::Widget*>(loading_),
                            static_cast<Gtk::Widget*>(empty_), static_cast<Gtk::Widget*>(room)}) {
    part->set_valign(Gtk::ALIGN_CENTER);
    forms_->add(*part);
  }
  // This has to come before set_visible_child() below: a GTK stack switches only to a child that
  // is itself visible.
  forms_->show_all();
  // Shown by the failure alone: a page shown whole again must not bring them back.
  retry_->set_no_show_all(true);
  support_->set_no_show_all(true);
  forms_->set_visible_child(*empty_);
  pack_start(*forms_, true, true);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    retry_->set_label(texts.retry());
    support_->set_label(texts.supportRouteProblem());
    loadingText_->set_text(texts.playbackBuffering());
    // The failure message is translated text, so a message on screen is written again in the new
    // language. A hidden one needs nothing, as update() calls showFailure() whenever it brings the
    // error page up.
    if (forms_->get_visible_child() == error_) showFailure();
  });
  // The colour is read from the theme's tokens at the moment of painting, so a style change has to
  // paint the message again.
  signal_style_updated().connect([this] { paintPlayerText(*message_, theme::tokensFor(*this).danger); });
}

// An error wins over buffering: a state that reports both shows the failure and stops the spinner.
// failure_ keeps its last value after playback recovers, which does no harm because it is read
// only while the error page is showing.
void PlaybackStatusLine::update(const PlaybackState& state) {
  const bool failed = state.hasError();
  const bool buffering = !failed && state.buffering();
  forms_->set_visible_child(failed ? *error_ : buffering ? *loading_ : *empty_);
  if (buffering) {
    spinner_->start();
  } else {
    spinner_->stop();
  }
  if (!failed) return;
  failure_ = state.failure();
  showFailure();
}

void PlaybackStatusLine::showFailure() {
  const std::string text = playbackFailureMessage(*this, failure_);
  // The text is set only when it differs, so repeated states with the same failure do not touch
  // the live region again.
  if (message_->get_text() != text) message_->set_text(text);
  paintPlayerText(*message_, theme::tokensFor(*this).danger);
  // Retry is offered for every failure except one of kind gone, and also when the state reports an
  // error without details. Support needs a known failure of kind unavailable, so it stays hidden
  // when there are no details.
  retry_->set_visible(!failure_ || failure_->kind() != PlaybackFailureKind::gone);
  support_->set_visible(failure_ && failure_->kind() == PlaybackFailureKind::unavailable);
}

std::string PlaybackStatusLine::text() const {
  if (forms_->get_visible_child() == error_) return message_->get_text();
  if (forms_->get_visible_child() == loading_) return loadingText_->get_text();
  return {};
}
// A button keeps its own visible flag while its stack page is hidden, so both the page and the
// button are checked. The result is null whenever the user could not press it.
Gtk::Button* PlaybackStatusLine::retryButton() const {
  return forms_->get_visible_child() == error_ && retry_->get_visible() ? retry_ : nullptr;
}
Gtk::Button* PlaybackStatusLine::supportButton() const {
  return forms_->get_visible_child() == error_ && support_->get_visible() ? support_ : nullptr;
}
bool PlaybackStatusLine::spinning() const {
  return forms_->get_visible_child() == loading_ && spinner_->property_active();
}

// ---- the stage column ----

PlayerScreenBody::PlayerScreenBody(PlayerScreen& screen, state::ProviderContainer& container,
                                   const PlayerScreenInputs& inputs, const PlaybackState& state, Shape shape)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      screen_(screen),
      container_(container),
      inputs_(inputs),
      shape_(shape),
      item_(*state.current()),
      tasks_(std::make_unique<async::TaskScope>()) {
  // item_ was copied from state.current() without a check, so a body may be made only for a state
  // that has a current item. build() returns before this point when there is none.
  set_name("player-stage-column");
  // The arrangement gives the column its width; the titles' wish to expand stays inside it.
  set_hexpand(false);
  header_ = buildHeader(item_);
  pack_start(*header_, Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // The column's width comes from the arrangement, not from its content.
  scroller->set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_AUTOMATIC);
  // The content's full height is not passed on as a wish, so a long caption scrolls inside the
  // column and does not push against the height that rebuild() sets.
  scroller->set_propagate_natural_height(false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  const int margin = shape_.condensed ? 16 : 24;
  column->set_margin_start(margin);
  column->set_margin_end(margin);
  column->set_margin_bottom(16);
  // The condensed form is tested first, and playerCondensed() grants it to audio only. A video
  // with the queue shown gets the compact body, and everything else gets the full one.
  if (shape_.condensed) {
    condensedBody(*column, item_, state);
  } else if (isVideo(item_) && shape_.queueShown) {
    compactVideoBody(*column, item_, state);
  } else {
    fullBody(*column, item_, state);
  }
  scroller->add(*column);
  pack_start(*scroller, true, true);
  show_all();
  // The status line, the stage's speed and the source label are not given the state when they are
  // made, so this first update fills them in.
  update(state);
}

PlayerScreenBody::~PlayerScreenBody() = default;

Gtk::Widget* PlayerScreenBody::buildHeader(const library::MediaItem& item) {
  auto* area = Gtk::make_managed<Gtk::EventBox>();
  area->set_name("player-header");
  // Without a window that paints, the box still receives the pointer for the drag gestures while
  // the backdrop shows through it.
  area->set_visible_window(false);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  box->set_margin_top(8);
  box->set_margin_start(8);
  box->set_margin_end(8);
  auto* grab = Gtk::make_managed<Gtk::DrawingArea>();
  grab->set_name("player-grab-bar");
  grab->set_size_request(44, 4);
  grab->set_halign(Gtk::ALIGN_CENTER);
  grab->signal_draw().connect([grab](const Cairo::RefPtr<Cairo::Context>& cr) {
    widgets::roundedRectangle(cr, 0, 0, 44, 4, 2);
    widgets::setSourceArgb(cr, theme::tokensFor(*grab).textMuted);
    cr->fill();
    return true;
  });
  box->pack_start(*grab, Gtk::PACK_SHRINK);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* close = playerIconButton("player-close", "go-down-symbolic", 24, [this] { screen_.close(); });
  close_ = close;
  widgets::onLocalizationChanged(*close, [close](const l10n::AppLocalizations& texts) {
    setPlayerTooltip(*close, texts.close());
  });
  row->pack_start(*close, Gtk::PACK_SHRINK);

  auto* provenance = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // This box expands even when it stays empty, so an item without a source title still has the
  // close button at one end of the row and the other buttons at the far end.
  provenance->set_hexpand(true);
  const std::optional<std::string>& source = item.sourceTitle();
  if (source && !source->empty()) {
    auto* tap = Gtk::make_managed<Gtk::Button>();
    tap->set_name("player-provenance");
    tap->set_relief(Gtk::RELIEF_NONE);
    tap->set_size_request(-1, 48);
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* from = playerLabel("player-playing-from", theme::TextRole::labelSmall, 1);
    from->set_xalign(0.5);
    auto* chat = playerLabel("player-source-title", theme::TextRole::titleSmall, 1);
    chat->set_xalign(0.5);
    // Isolated so that a title written in the opposite direction does not reorder the text around
    // it, which matters in the accessible name below, where it follows a translated phrase.
    chat->set_text(localization::bidiIsolate(*source));
    lines->pack_start(*from, Gtk::PACK_SHRINK);
    lines->pack_start(*chat, Gtk::PACK_SHRINK);
    tap->add(*lines);
    // Named as it reads: both of its lines.
    widgets::onLocalizationChanged(*from, [from, tap, chat](const l10n::AppLocalizations& texts) {
      from->set_text(texts.playingFrom());
      widgets::setAccessibleName(*tap, texts.playingFrom() + " " + std::string(chat->get_text()));
    });
    // item_ is read at the click, not captured, so the callback gets the item as of the latest
    // update().
    tap->signal_clicked().connect([this] {
      if (inputs_.onOpenSource) inputs_.onOpenSource(item_);
    });
    provenance->pack_start(*tap, true, true);
    provenance_ = tap;
  }
  row->pack_start(*provenance, true, true);

  handoff_ = Gtk::make_managed<PlaybackHandoffButton>(container_, inputs_.userId);
  row->pack_start(*handoff_, Gtk::PACK_SHRINK);
  // The host may supply no factory, or one that returns null for this item; either way the page
  // falls back to its own button.
  Gtk::Widget* more = inputs_.moreButton ? inputs_.moreButton(item) : nullptr;
  if (!more) {
    // The page's own more-actions button: the item's actions sheet with the favourite toggle.
    more = playerIconButton("player-more", "view-more-symbolic", 24, [this] {
      library::MediaActionsOptions options;
      options.onToggleFavorite = [this] {
        if (inputs_.onToggleFavorite)
          async::spawn(*tasks_, favouriteIgnoringFailure(inputs_.onToggleFavorite(item_)));
      };
      library::showMediaActionsSheet(*this, container_, item_, inputs_.userId, std::move(options));
    });
    widgets::onLocalizationChanged(*more, [more](const l10n::AppLocalizations& texts) {
      setPlayerTooltip(*more, texts.moreActions());
    });
  }
  row->pack_start(*more, Gtk::PACK_SHRINK);
  box->pack_start(*row, Gtk::PACK_SHRINK);
  area->add(*box);

  // Only the header takes vertical drags; the body scrolls.
  drag_ = Gtk::GestureDrag::create(*area);
  // The gesture reports its offset from where the drag began, while dragBy() expects steps.
  // dragSeen_ remembers the last offset, so reports of 10, 25 and 40 move the page by 10, 15 and
  // 15. It must return to 0 at each start, or the next drag would begin with a jump back.
  drag_->signal_drag_begin().connect([this](double, double) { dragSeen_ = 0; });
  drag_->signal_drag_update().connect([this](double, double offsetY) {
    screen_.dragBy(offsetY - dragSeen_);
    dragSeen_ = offsetY;
  });
  swipe_ = Gtk::GestureSwipe::create(*area);
  swipe_->signal_swipe().connect([this](double, double vy) { screen_.dragEnd(vy); });
  // The swipe reports the release with its speed.
  swipe_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  return area;
}

// Only the full form creates the source line and lets the title run to two lines. In the compact
// form sourceLine_ is not created, and refreshTexts() then has nothing to do.
Gtk::Widget* PlayerScreenBody::buildTitles(const library::MediaItem& item, bool full) {
  auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  block->set_name(full ? "player-titles" : "player-titles-compact");
  block->set_hexpand(true);
  if (full) {
    sourceLine_ = playerLabel("player-source-label", theme::TextRole::labelMedium, 1);
    // The line stays hidden until refreshTexts() finds a label for it; the body's show_all() would
    // otherwise show it blank.
    sourceLine_->set_no_show_all(true);
    block->pack_start(*sourceLine_, Gtk::PACK_SHRINK);
  }
  title_ = playerLabel("player-title", full ? theme::TextRole::headlineSmall : theme::TextRole::titleMedium,
                       full ? 2 : 1);
  artist_ = playerLabel("player-artist", theme::TextRole::bodyMedium, 1);
  block->pack_start(*title_, Gtk::PACK_SHRINK);
  block->pack_start(*artist_, Gtk::PACK_SHRINK);
  // These fixed words serve only to find the text direction. The title on screen takes its
  // fallback from the localizations further down.
  const std::string title = item.displayTitle(isVideo(item) ? "Video" : "Audio");
  // The title decides the direction of the whole block, so a Hebrew title puts the artist on the
  // right as well, whatever direction the interface has.
  const bool rtl = localization::detectTextDirection(title) == localization::TextDirection::rtl;
  for (Gtk::Widget* w : std::vector<Gtk::Widget*>{block, title_, artist_}) w->set_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
  if (sourceLine_ && full) sourceLine_->set_direction(rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
  // The item is captured by value because the callback lives on after this call and runs again
  // when the language changes.
  widgets::onLocalizationChanged(*block, [this, item](const l10n::AppLocalizations& texts) {
    title_->set_text(item.displayTitle(isVideo(item) ? texts.video() : texts.audio()));
    artist_->set_text(item.artist().empty() ? texts.unknownArtist() : item.artist());
  });
  block->signal_style_updated().connect([this] { paintPlayerText(*artist_, theme::tokensFor(*artist_).textSecondary); });
  return block;
}

Gtk::Widget* PlayerScreenBody::favouriteAndPlaylist(const library::MediaItem& item) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* playlist = playerIconButton("player-add-to-playlist", "view-list-symbolic", 24, [this] {
    async::spawn(*tasks_, addItemToPlaylist(this, &container_, item_));
  });
  widgets::onLocalizationChanged(*playlist, [playlist](const l10n::AppLocalizations& texts) {
    setPlayerTooltip(*playlist, texts.addToPlaylist());
  });
  // Pressing does not change the button itself. The icon, tooltip and colour follow when a state
  // with the new flag reaches update(), so a failed toggle leaves nothing to undo here.
  favourite_ = playerIconButton("player-favourite", theme::favoriteIcon(false), 24, [this] {
    if (inputs_.onToggleFavorite) async::spawn(*tasks_, favouriteIgnoringFailure(inputs_.onToggleFavorite(item_)));
  });
  row->pack_start(*playlist, Gtk::PACK_SHRINK);
  row->pack_start(*favourite_, Gtk::PACK_SHRINK);
  // This must come after favourite_ is set, since refreshFavourite() returns at once without a
  // button.
  refreshFavourite(item.isFavorite());
  // The tooltip in a new language at once, not with the next toggle.
  widgets::onLocalizationChanged(*favourite_, [this](const l10n::AppLocalizations&) { refreshFavourite(item_.isFavorite()); });
  return row;
}

// Icon, tooltip and colour are all derived from the one flag here, so they change together. The
// compact video body has no favourite button, and the call is then a no-op.
void PlayerScreenBody::refreshFavourite(bool favourite) {
  if (!favourite_) return;
  setPlayerIcon(*favourite_, theme::favoriteIcon(favourite));
  const auto& texts = widgets::localizationsFor(*favourite_);
  setPlayerTooltip(*favourite_, favourite ? texts.removeFromFavorites() : texts.addToFavorites());
  paintPlayerText(*favourite_->get_child(),
                  favourite ? &theme::CorvantaTokens::accent : &theme::CorvantaTokens::textPrimary);
}

// Audio items pass a null video controller on to the stage. The stage's commands run on a scope
// from the screen and not on this body's tasks_, because a command such as going to the next item
// can replace the body while it is still running.
Gtk::Widget* PlayerScreenBody::stageFor(const library::MediaItem& item, bool compact) {
  auto& controller = container_.controller(playbackControllerProvider);
  std::shared_ptr<VideoController> video = isVideo(item) ? controller.videoController() : nullptr;
  auto openActions = [this] {
    library::MediaActionsOptions options;
    options.onToggleFavorite = [this] {
      if (inputs_.onToggleFavorite) async::spawn(*tasks_, favouriteIgnoringFailure(inputs_.onToggleFavorite(item_)));
    };
    library::showMediaActionsSheet(*this, container_, item_, inputs_.userId, std::move(options));
  };
  auto toggleFavourite = [this] {
    if (inputs_.onToggleFavorite) async::spawn(*tasks_, favouriteIgnoringFailure(inputs_.onToggleFavorite(item_)));
  };
  stage_ = Gtk::make_managed<PlayerStage>(container_, inputs_.userId, item, video, controller.player(), compact,
                                          stageCommandsFor(controller, screen_.commandTasks(), toggleFavourite,
                                                           openActions),
                                          videoTransportFor(controller, screen_.commandTasks()));
  stage_->set_halign(Gtk::ALIGN_CENTER);
  if (VideoStage* videoStage = stage_->videoStage()) {
    // While another place holds the picture, the stage shows the item's artwork.
    auto* art = Gtk::make_managed<widgets::ArtworkImage>(container_, inputs_.userId, item.id(), true, 96, 12);
    art->show_all();
    videoStage->setStandIn(*art);
  }
  return stage_;
}

// Creates one of the two scrubbers, chosen by the item's kind, and leaves the other pointer unset.
// update() checks both and feeds the one that exists.
Gtk::Widget* PlayerScreenBody::seekBlock(const library::MediaItem& item, const PlaybackState& state) {
  PlaybackCommands commands = screen_.commands();
  if (isVideo(item)) {
    videoScrubber_ = Gtk::make_managed<VideoScrubber>(state, commands);
    return videoScrubber_;
  }
  audioScrubber_ = Gtk::make_managed<AudioScrubber>(item.id(), state, commands);
  return audioScrubber_;
}

PlaybackStatusLine* PlayerScreenBody::makeStatusLine() {
  return Gtk::make_managed<PlaybackStatusLine>(
      [this] { async::spawn(*tasks_, container_.controller(playbackControllerProvider).retry()); },
      [this] {
        // The navigator's root is looked up at the press, when this body is in the window. Without
        // a root or a support callback the button does nothing.
        if (auto* root = widgets::Navigator::rootOf(*this); root && inputs_.openSupport) inputs_.openSupport(*root);
      });
}

// Made afresh for each state, since the position and duration move with playback. An item without
// a caption yields an empty string here.
CaptionPanelInputs PlayerScreenBody::captionInputs(const library::MediaItem& item, const PlaybackState& state) {
  CaptionPanelInputs caption;
  caption.caption = item.caption().value_or("");
  caption.isVideo = isVideo(item);
  caption.hashtags = item.hashtags();
  caption.position = state.position();
  caption.duration = state.duration();
  caption.onSeek = [this](std::chrono::microseconds at) {
    async::spawn(*tasks_, container_.controller(playbackControllerProvider).seek(at));
  };
  return caption;
}

// The tools row (the queue tool only in one pane, the send tool unless the item is protected), then
// the caption when there is one.
void PlayerScreenBody::toolsAndCaption(Gtk::Box& column, const library::MediaItem& item, const PlaybackState& state) {
  ToolsRowOptions tools;
  // In two panes the queue always stands beside the stage, so toggleQueue is left empty and the
  // row gets no queue tool.
  if (!shape_.twoPanes) {
    // The current flag is read from the screen at the press; shape_ only holds the value the body
    // was built with.
    tools.toggleQueue = [this] { screen_.setQueueShown(!screen_.queueShown()); };
    tools.queueShown = shape_.queueShown;
  }
  if (!item.isProtected()) {
    tools.sendFile = [this] { library::forwardMediaInsideApp(*this, container_, item_, inputs_.userId); };
  }
  tools_ = Gtk::make_managed<ToolsRow>(state, screen_.commands(),
                                       std::move(tools));
  column.pack_start(*tools_, Gtk::PACK_SHRINK);
  column.pack_start(*gap(16), Gtk::PACK_SHRINK);
  // When the item has no caption, or the panel finds nothing in it to show, caption_ stays unset
  // and update() passes it by.
  if (item.caption() && CaptionPanel::shows(*item.caption())) {
    caption_ = Gtk::make_managed<CaptionPanel>(captionInputs(item, state));
    column.pack_start(*caption_, Gtk::PACK_SHRINK);
  }
}

void PlayerScreenBody::fullBody(Gtk::Box& column, const library::MediaItem& item, const PlaybackState& state) {
  PlaybackCommands commands = screen_.commands();
  // Two panes use the stage's compact form even in this full body.
  column.pack_start(*stageFor(item, shape_.twoPanes), Gtk::PACK_SHRINK);
  column.pack_start(*gap(4), Gtk::PACK_SHRINK);
  status_ = makeStatusLine();
  column.pack_start(*status_, Gtk::PACK_SHRINK);
  column.pack_start(*gap(8), Gtk::PACK_SHRINK);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  titles->pack_start(*buildTitles(item, true), true, true);
  titles->pack_start(*favouriteAndPlaylist(item), Gtk::PACK_SHRINK);
  column.pack_start(*titles, Gtk::PACK_SHRINK);
  column.pack_start(*seekBlock(item, state), Gtk::PACK_SHRINK);
  column.pack_start(*gap(12), Gtk::PACK_SHRINK);
  transport_ = Gtk::make_managed<TransportRow>(state, commands, false);
  column.pack_start(*transport_, Gtk::PACK_SHRINK);
  column.pack_start(*gap(12), Gtk::PACK_SHRINK);
  toolsAndCaption(column, item, state);
}

// This form leaves out the favourite and playlist buttons, the tools row and the caption, so their
// pointers stay unset and code that uses them must check first. With no queue tool here, the way
// to close the queue in one pane is the list's own onClose, set in build().
void PlayerScreenBody::compactVideoBody(Gtk::Box& column, const library::MediaItem& item, const PlaybackState& state) {
  PlaybackCommands commands = screen_.commands();
  column.pack_start(*stageFor(item, true), Gtk::PACK_SHRINK);
  column.pack_start(*gap(4), Gtk::PACK_SHRINK);
  status_ = makeStatusLine();
  column.pack_start(*status_, Gtk::PACK_SHRINK);
  column.pack_start(*buildTitles(item, false), Gtk::PACK_SHRINK);
  column.pack_start(*gap(2), Gtk::PACK_SHRINK);
  column.pack_start(*seekBlock(item, state), Gtk::PACK_SHRINK);
  transport_ = Gtk::make_managed<TransportRow>(state, commands, true);
  column.pack_start(*transport_, Gtk::PACK_SHRINK);
}

// The small stage made here is not kept in stage_, so update() has no stage to send a speed to.
// The titles and the favourite and playlist buttons share its row.
void PlayerScreenBody::condensedBody(Gtk::Box& column, const library::MediaItem& item, const PlaybackState& state) {
  PlaybackCommands commands = screen_.commands();
  auto& controller = container_.controller(playbackControllerProvider);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  top->pack_start(*Gtk::make_managed<CondensedStage>(container_, inputs_.userId, item,
                                                     isVideo(item) ? controller.videoController() : nullptr,
                                                     controller.player()),
                  Gtk::PACK_SHRINK);
  top->pack_start(*buildTitles(item, false), true, true);
  top->pack_start(*favouriteAndPlaylist(item), Gtk::PACK_SHRINK);
  column.pack_start(*top, Gtk::PACK_SHRINK);
  column.pack_start(*gap(8), Gtk::PACK_SHRINK);
  status_ = makeStatusLine();
  column.pack_start(*status_, Gtk::PACK_SHRINK);
  column.pack_start(*seekBlock(item, state), Gtk::PACK_SHRINK);
  column.pack_start(*gap(8), Gtk::PACK_SHRINK);
  transport_ = Gtk::make_managed<TransportRow>(state, commands, true);
  column.pack_start(*transport_, Gtk::PACK_SHRINK);
  // With the queue below, the body ends at the transport, and tools_ and caption_ stay unset as in
  // the compact video form.
  if (shape_.queueShown) return;
  column.pack_start(*gap(12), Gtk::PACK_SHRINK);
  toolsAndCaption(column, item, state);
}

void PlayerScreenBody::refreshTexts(const PlaybackState& state) {
  if (!sourceLine_) return;
  // The label is translated first and may come out as nothing, in which case the line is hidden
  // and takes no room.
  const std::optional<std::string> label = queueSourceText(state.sourceLabel(), widgets::localizationsFor(*sourceLine_));
  sourceLine_->set_visible(label.has_value());
  if (label) {
    const std::string text = localization::bidiIsolate(*label);
    // The comparison is made with the isolated form, which is what the label holds; comparing the
    // bare label would set the text again on every state.
    if (sourceLine_->get_text() != text) sourceLine_->set_text(text);
  }
}

// Brings the standing widgets up to a new state of the same item. item_ is replaced first because
// the button handlers read it later. Each body builds only some of the parts, hence the checks.
void PlayerScreenBody::update(const PlaybackState& state) {
  if (!state.current()) return;
  item_ = *state.current();
  refreshTexts(state);
  refreshFavourite(item_.isFavorite());
  if (status_) status_->update(state);
  if (stage_) stage_->setSpeed(state.speed());
  if (transport_) transport_->update(state);
  if (tools_) tools_->update(state);
  if (audioScrubber_) audioScrubber_->update(state);
  if (videoScrubber_) videoScrubber_->update(state);
  if (caption_) caption_->update(captionInputs(item_, state));
}

// A positive width fixes the column; -1 hands the width back to the content. An unchanged width
// returns early, so states and arrangements that alter nothing cause no new layout.
void PlayerScreenBody::setColumnWidth(int width) {
  if (width == columnWidth_) return;
  columnWidth_ = width;
  queue_resize();
}

// Minimum and natural are made equal so that the box neither squeezes nor widens the column,
// however long a title is.
void PlayerScreenBody::get_preferred_width_vfunc(int& minimum, int& natural) const {
  if (columnWidth_ > 0) {
    minimum = natural = columnWidth_;
    return;
  }
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
}

// GTK may ask for the width with or without a height, so both questions must give the same fixed
// answer.
void PlayerScreenBody::get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const {
  if (columnWidth_ > 0) {
    minimum = natural = columnWidth_;
    return;
  }
  Gtk::Box::get_preferred_width_for_height_vfunc(height, minimum, natural);
}

void PlayerScreenBody::setQueueShown(bool shown) {
  if (tools_) tools_->setQueueShown(shown);
}

// ---- the page ----

PlayerScreen::PlayerScreen(state::ProviderContainer& container, PlayerScreenInputs inputs)
    : container_(container),
      inputs_(std::move(inputs)),
      queueShown_(inputs_.withQueue),
      tasks_(std::make_unique<async::TaskScope>()) {
  set_name("player-screen");
  // Without a loader there is no further page to fetch, and loadMore() returns at once for the
  // life of the screen.
  paging_.hasMore = static_cast<bool>(inputs_.onLoadMore);
  get_style_context()->add_class("app-background");
  actions_ = std::make_unique<QueueActions>(container_, *this, inputs_.userId);
  backdrop_ = Gtk::make_managed<ArtworkBackdrop>(container_, inputs_.userId, std::string());
  // The backdrop is the overlay's main child and content_ lies over it, so a drag moves the
  // content while the backdrop stays in place.
  add(*backdrop_);
  backdrop_->show();
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  content_->set_name("player-content");
  add_overlay(*content_);
  content_->show();
  // Connected ahead of the default handler with false, so that placeContent() decides first; by
  // returning true it keeps the overlay's usual placement from running.
  signal_get_child_position().connect(sigc::mem_fun(*this, &PlayerScreen::placeContent), false);
  textScale_ = theme::textScaleFactor();
  textScaleChanged_ = theme::textScaleChanged().connect([this] { arrange(); });
  // Bound last, because present() relies on the backdrop, content_ and actions_ set up above.
  widgets::bindWatch(*this, container_, playbackControllerProvider, [this](const PlaybackState& s) { present(s); });
}

// Made on first use and kept for the life of the page, so each body built later works with the
// same set.
const PlaybackCommands& PlayerScreen::commands() {
  if (!commands_) {
    auto& controller = container_.controller(playbackControllerProvider);
    commands_ = std::make_unique<PlaybackCommands>(playbackCommandsFor(controller));
  }
  return *commands_;
}

PlayerScreen::~PlayerScreen() {
  // The text scale signal belongs to the theme and not to this page, so its connection is cut by
  // hand. Resetting alive_ then tells idle callbacks still in the queue that the page is gone.
  textScaleChanged_.disconnect();
  alive_.reset();
  // Picture-in-picture is withdrawn with the page.
  if (videoAllowed_) async::spawn(*tasks_, platform::PictureInPicture::setAllowed(false));
  tasks_.reset();
}

// The content keeps the full size of the page and is only moved down by the drag offset, rounded
// to whole pixels: an offset of 37.6 puts it at 38. Other overlay children are left to the default
// placement.
bool PlayerScreen::placeContent(Gtk::Widget* widget, Gdk::Rectangle& allocation) {
  if (widget != content_) return false;
  allocation = Gdk::Rectangle(0, static_cast<int>(std::lround(offset_)), get_allocated_width(), get_allocated_height());
  return true;
}

void PlayerScreen::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Overlay::on_size_allocate(allocation);
  // An allocation of the same size is ignored. A drag asks for a new layout at every step, and
  // without this check each one would queue an arrangement.
  if (allocation.get_width() == width_ && allocation.get_height() == height_) return;
  width_ = allocation.get_width();
  height_ = allocation.get_height();
  // The arrangement follows the page's own size, swapped in after this allocation.
  if (rebuildQueued_) return;
  // Several allocations before the callback runs share one arrangement. It reads width_ and
  // height_ when it runs and so works with the latest size.
  rebuildQueued_ = true;
  std::weak_ptr<bool> alive = alive_;
  // Ahead of drawing: a window that redraws all the time (a playing video under a slow renderer)
  // never reaches the default idle priority.
  Glib::signal_idle().connect_once(
      [this, alive] {
        if (alive.expired()) return;
        // Cleared before arrange(), so a change of size that follows from the new arrangement can
        // queue another round.
        rebuildQueued_ = false;
        arrange();
      },
      Glib::PRIORITY_HIGH_IDLE);
}

// A new item, a change between audio and video, or the first state builds the page anew; any other
// state only updates it. A state without a current item counts as an empty id. After the first
// state, ten or fewer entries left behind the current one start a page load: with 30 entries and
// index 19, 30 - 19 - 1 = 10 does.
void PlayerScreen::present(const PlaybackState& state) {
  const bool first = firstState_;
  firstState_ = false;
  // Stored before arrange(), which builds the widgets from state_ and not from an argument.
  state_ = state;
  const std::string id = state.current() ? state.current()->id() : std::string();
  const bool video = state.current() && isVideo(*state.current());
  followVideoFlag(video);
  if (id != itemId_ || video != itemVideo_ || !built_) {
    itemId_ = id;
    itemVideo_ = video;
    backdrop_->setMediaId(id);
    arrange();
  } else {
    if (body_) body_->update(state);
    if (queue_) queue_->update(state, paging_, actions_->forState(state));
  }
  // Paging follows new states only, never the first build.
  if (!first && state.current() && static_cast<int>(state.queue().size()) - state.queueIndex() - 1 <= 10) loadMore();
}

// States arrive all the time during playback, so the platform is called only when the flag
// changes. The new value is noted before the call starts, so the next state does not repeat it.
void PlayerScreen::followVideoFlag(bool video) {
  if (video == videoAllowed_) return;
  videoAllowed_ = video;
  ++pipCalls_;
  async::spawn(*tasks_, platform::PictureInPicture::setAllowed(video));
}

void PlayerScreen::arrange() {
  if (!state_) return;
  const double textScale = theme::textScaleFactor();
  // Before the first allocation width_ is 0 and the page counts as one pane; the allocation then
  // arranges it again with its real size.
  const bool two = width_ > 0 && playerTwoPanes(width_, height_);
  const bool video = itemVideo_;
  const bool condensed = playerCondensed(two, video, queueShown_, textScale);
  // Compared with the old fields before they are overwritten below. A changed queue flag shows up
  // in the body's shape, and a page without a body never counts as the same, so it goes through
  // build().
  const bool same = built_ && two == twoPanes_ && condensed == condensed_ && textScale == textScale_ && body_ &&
                    body_->shape() == PlayerScreenBody::Shape{two, queueShown_, condensed} &&
                    builtFor_ == itemId_;
  twoPanes_ = two;
  condensed_ = condensed;
  textScale_ = textScale;
  if (same) {
    rebuild();  // sizes only
    return;
  }
  // The keyboard stays on the control it was on when the page is built again (the next item, a
  // new size, the queue shown or hidden): a focused widget that goes leaves the window's focus
  // nowhere. A control that is not there any more passes it to the queue tool (the queue closed)
  // or to the first control.
  Gtk::Widget* focus = widgets::keyboardFocusIn(*content_);
  // Taken before build(), which deletes the widget that focus points to; from then on focus may
  // only be tested for null.
  const widgets::FocusPlace place = widgets::FocusPlace::underOneOf(focusParts(), focus);
  const bool queueWasFocused = focus && queue_ && focus->is_ancestor(*queue_);
  // The queue's cursor stays on its entry (Return on a row plays it and builds the page anew).
  std::optional<std::string> cursorEntry;
  // The entry is remembered by id and not by row, since the new list may hold it at another index
  // or no longer hold it. The cursor is checked against the size before it is used as an index.
  if (queueWasFocused) {
    const auto& items = queue_->state().queue().items();
    if (const auto cursor = queue_->list().cursor(); cursor && *cursor < items.size()) cursorEntry = items[*cursor].id();
  }
  if (focus) {
    // The window lets go of the focused widget before build() deletes it.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  }
  build();
  if (!focus || !body_) return;
  // The cursor is set before the focus returns, so the keyboard comes back to the list with the
  // right row already chosen.
  if (cursorEntry && queue_) {
    if (const auto at = queue_->indexOf(*cursorEntry)) queue_->list().setCursor(*at);
  }
  if (place.focusUnderOneOf(focusParts())) return;
  if (queueWasFocused && !queueShown_ && body_->tools() && body_->tools()->queueTool()) {
    body_->tools()->queueTool()->grab_focus();
    return;
  }
  focusFirstControl();
}

// The parts of the page the keyboard is kept in through a new build, the smallest first: the
// control it was on is found again in the same place of the same part.
std::vector<Gtk::Widget*> PlayerScreen::focusParts() const {
  // The order matters: body_ contains nearly all the others, so placed earlier it would win over
  // the closer match. Parts that this layout lacks are null. The pointers hold only until the next
  // build(), which is why arrange() asks for the list once before it and once after.
  if (!body_) return {};
  return {body_->closeButton(),
          body_->handoffButton(),
          body_->provenance(),
          body_->favouriteButton(),
          body_->transport(),
          body_->tools(),
          body_->audioScrubber(),
          body_->videoScrubber(),
          body_->stage(),
          body_->caption(),
          &body_->statusLine(),
          queue_,
          &body_->header(),
          body_};
}

void PlayerScreen::build() {
  // Marked as built even when there is no current item, so that further empty states take the
  // update path in present() and do not build again.
  built_ = true;
  builtFor_ = itemId_;
  ++arrangements_;
  // get_children() returns a separate list, so removing while looping is sound. remove() only
  // takes a managed child out of the box; delete frees it with all it contains.
  for (Gtk::Widget* child : content_->get_children()) {
    content_->remove(*child);
    delete child;
  }
  // Cleared right after the deletion, since the return below for a state without an item would
  // otherwise leave both pointing at freed widgets.
  body_ = nullptr;
  queue_ = nullptr;
  if (!state_->current()) return;
  const bool two = twoPanes_;
  const bool condensed = condensed_;
  content_->set_orientation(two ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL);
  body_ = Gtk::make_managed<PlayerScreenBody>(*this, container_, inputs_, *state_,
                                              PlayerScreenBody::Shape{two, queueShown_, condensed});
  const bool withQueue = two || queueShown_;
  // Alone, the body expands over the whole page. With a queue it keeps the width or height that
  // rebuild() requests, and the queue takes the rest.
  content_->pack_start(*body_, !withQueue, true);
  if (withQueue) {
    auto* divider = Gtk::make_managed<Gtk::Separator>(two ? Gtk::ORIENTATION_VERTICAL : Gtk::ORIENTATION_HORIZONTAL);
    content_->pack_start(*divider, Gtk::PACK_SHRINK);
    PlayerQueueCallbacks callbacks;
    PlaybackController* c = &container_.controller(playbackControllerProvider);
    // Queue actions use the page's scope. Selecting an entry builds the page anew, and a task on
    // the body's scope would lose its scope along with the old body.
    async::TaskScope* scope = tasks_.get();
    callbacks.onLoadMore = [this] { loadMore(); };
    callbacks.onSelect = [c, scope](const library::MediaItem& item) { async::spawn(*scope, c->select(item)); };
    callbacks.onToggleFavorite = [this, scope](const library::MediaItem& item) {
      if (inputs_.onToggleFavorite) async::spawn(*scope, favouriteIgnoringFailure(inputs_.onToggleFavorite(item)));
    };
    callbacks.onReorder = [c](int from, int to) { c->reorderQueue(from, to); };
    callbacks.onRemove = [this](const std::string& mediaId) { actions_->remove(queue_->state(), mediaId); };
    // Only in one pane can the list be closed; beside the stage it gets no close callback.
    if (!two) callbacks.onClose = [this] { setQueueShown(false); };
    queue_ = Gtk::make_managed<PlayerQueueList>(container_, inputs_.userId, std::move(callbacks), *state_, paging_,
                                                actions_->forState(*state_));
    content_->pack_start(*queue_, true, true);
  }
  content_->show_all();
  rebuild();
}

void PlayerScreen::focusFirstControl() {
  if (body_ && body_->closeButton()) body_->closeButton()->grab_focus();
}

// Sets sizes without making widgets, so it serves both a fresh build and a mere change of page
// size. The column width is fixed in two panes, the stage height only when the queue lies below
// it; -1 gives either back to its natural size.
void PlayerScreen::rebuild() {
  if (!body_) return;
  body_->setColumnWidth(twoPanes_ ? static_cast<int>(std::lround(playerStageColumnWidth(width_))) : -1);
  if (!twoPanes_ && queueShown_) {
    body_->set_size_request(-1, static_cast<int>(std::lround(playerQueueStageHeight(itemVideo_, height_, textScale_))));
  } else {
    body_->set_size_request(-1, -1);
  }
}

int PlayerScreen::stageColumnWidth() const { return body_ ? body_->get_allocated_width() : 0; }

PlayerQueueList* PlayerScreen::queueList() const { return queue_; }

void PlayerScreen::setQueueShown(bool shown) {
  if (shown == queueShown_) return;
  // The flag changes before arrange(), which finds the body's shape out of date by comparing it
  // with this value and builds the page anew.
  queueShown_ = shown;
  if (body_) body_->setQueueShown(shown);
  arrange();
}

// Called both by present() near the end of the queue and by the list itself. The loading flag lets
// only one request run at a time, and hasMore ends paging for good after a page that adds nothing.
// A failure leaves hasMore set, so a later call tries again and clears the failure mark.
void PlayerScreen::loadMore() {
  if (!inputs_.onLoadMore || paging_.isLoadingMore || !paging_.hasMore) return;
  paging_.isLoadingMore = true;
  paging_.loadMoreFailed = false;
  // The list is told at once, so it has the loading flag before the answer arrives.
  if (queue_ && state_) queue_->update(*state_, paging_, actions_->forState(*state_));
  // On the page's scope: a late answer to a closed page changes nothing.
  async::spawn(*tasks_, [](PlayerScreen* self, std::function<async::Task<int>()> load) -> async::Task<void> {
    // The lambda captures nothing and takes the page and the loader as arguments. Arguments are
    // copied into the coroutine's frame, whereas captures would go with the temporary lambda at
    // the first suspension.
    try {
      const int appended = co_await load();
      if (appended == 0) self->paging_.hasMore = false;
    } catch (const std::exception&) {
      self->paging_.loadMoreFailed = true;
    }
    self->paging_.isLoadingMore = false;
    // queue_ and state_ are read afresh after the wait, because the list may have been replaced or
    // closed meanwhile.
    if (self->queue_ && self->state_) self->queue_->update(*self->state_, self->paging_, self->actions_->forState(*self->state_));
  }(this, inputs_.onLoadMore));
}

// The offset stays between 0 and the limit, so from 5 a step of -20 ends at 0 and the page cannot
// be pulled above its place. The resize makes the overlay ask placeContent() for the new position.
void PlayerScreen::applyOffset(double offset) {
  offset_ = std::clamp(offset, 0.0, kMaxDragOffset);
  queue_resize();
}

void PlayerScreen::dragBy(double dy) {
  // A new drag takes over from a spring still running; otherwise the next step of the animation
  // would overwrite the finger's position.
  animateBack_ = false;
  spring_.reset();
  applyOffset(offset_ + dy);
}

void PlayerScreen::dragEnd(std::optional<double> velocity) {
  const double v = velocity.value_or(0);
  // Either is enough: a long pull released slowly, or a short quick flick downwards. An upward
  // release has a negative speed and closes only by distance, and a missing speed counts as 0.
  if (offset_ > kCloseDistance || v > kCloseVelocity) {
    close();
    return;
  }
  animateBack_ = true;
  // The start is copied because offset_ changes with every step. From 80, progress 0.25 gives 60
  // and progress 1 gives 0. Where the curve runs past 1 the result is negative, and applyOffset()
  // holds it at 0.
  const double from = offset_;
  spring_ = std::make_unique<widgets::Tween>(*this, kSpringBack, widgets::Curve::easeOutBack,
                                             [this, from](double t) { applyOffset(from * (1 - t)); },
                                             [this] { animateBack_ = false; });
}

void PlayerScreen::close() {
  // A close callback from the host replaces the pop entirely and runs at once, inside the gesture
  // or click.
  if (inputs_.close) {
    inputs_.close();
    return;
  }
  // Popped on the next turn: the gesture that asked is still running inside the page. Ahead of
  // drawing, as the page's arrangement is, or a window that never idles keeps the page open.
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once(
      [this, alive] {
        // Two requests to close can be queued before the first one runs; if that one destroys the
        // page, the second must not touch it.
        if (alive.expired()) return;
        // Popped only when another page lies beneath, so the navigator's last page stays.
        if (auto* navigator = widgets::Navigator::of(*this); navigator && navigator->depth() > 1) navigator->pop();
      },
      Glib::PRIORITY_HIGH_IDLE);
}

}  // namespace corvanta::playback
