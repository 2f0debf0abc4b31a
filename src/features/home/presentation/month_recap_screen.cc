/*
 * Draws one month's listening recap as a page in a stack and builds it anew for each answer.
 * start() asks args_.load for a month; the answer sets block_ together with shown_ or error_, and
 * render() then rebuilds the page from those members, so they must be set before it runs.
 * buildRecap() and buildLibraryCard() make the widgets and leave pointers to the buttons and rows
 * in members that are valid for the current page alone. The month buttons lead back to start(),
 * while the track rows and the share button act on shown_ as it is when clicked.
 */
#include "features/home/presentation/month_recap_screen.h"

#include <gtkmm.h>

#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "core/config/build_constants.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/telegram/telegram_share.h"
#include "features/home/domain/home_page_rules.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/library_view_helpers.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {
namespace {

// Holds the text at the start edge even when it wraps. Callers that want it centred set xalign to
// 0.5 on the returned label, as the month and the play count do, and wrapped notes need the centre
// justification as well.
Gtk::Label* recapLabel(theme::TextRole role, const std::string& name, const std::string& text) {
  auto* label = widgets::wrappedLabel(role, name);
  label->set_text(text);
  label->set_xalign(0);
  return label;
}

// Turns the wrapping label into a single line that ends in an ellipsis. Its small minimum width
// matters here: the page never scrolls sideways, so a long title that could not shrink would widen
// the whole page.
Gtk::Label* recapLine(theme::TextRole role, const std::string& text) {
  auto* label = recapLabel(role, "", text);
  label->set_line_wrap(false);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_lines(1);
  return label;
}

// Icon and text go into the button as one child box, 8 pixels apart, so the button itself must
// have no label or image set.
Gtk::Widget* recapIconButtonContent(const char* icon, const std::string& text) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  line->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), false, false);
  line->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  return line;
}

// An empty title skips the isolation and stays truly empty, so the line holds no invisible
// direction marks.
std::string isolatedOrEmpty(const std::string& text) {
  return text.empty() ? text : localization::bidiIsolate(text);
}

}  // namespace

// `label` is the month as the reader sees it, already formatted for the locale. It goes into the
// share text, and that text travels to Telegram's share page along with the site's address.
std::string recapShareLink(const l10n::AppLocalizations& texts, std::string_view label,
                           const telegram_sources::MonthRecap& recap, const std::vector<library::MediaItem>& tracks) {
  return telegram::TelegramShare::sharePage(config::BuildConstants::siteOrigin(),
                                            recapShareText(texts, label, recap, tracks));
}

// The stack must exist before the localization callback is registered and before start() is
// called, since both end in render(), which fills body_. Until the first answer block_ keeps its
// initial "loading", so the skeleton is what render() draws.
MonthRecapScreen::MonthRecapScreen(state::ProviderContainer& container, MonthRecapScreenArgs args)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), args_(std::move(args)) {
  set_name("month-recap-screen");
  Gtk::Label* title = nullptr;
  pack_start(*widgets::makeAppBar(title), Gtk::PACK_SHRINK);
  body_ = Gtk::make_managed<Gtk::Stack>();
  body_->set_vexpand(true);
  pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
  // A language change redraws the page from the members already held, without a new load.
  widgets::onLocalizationChanged(*this, [this, title](const l10n::AppLocalizations& texts) {
    title->set_text(texts.monthRecapTitle());
    render();
  });
  show_all();
  start(args_.month);
}

// tasks_ is the last member declared and so the first destroyed, while the members that its
// callbacks use still exist. New members belong above it in the class.
MonthRecapScreen::~MonthRecapScreen() = default;

void MonthRecapScreen::open(std::optional<std::string> month) { start(std::move(month)); }

void MonthRecapScreen::retry() { start(std::nullopt); }

std::string MonthRecapScreen::shownBlock() const { return block_; }

// Leaves block_ and shown_ alone, which is why the old month stays on screen while the next one
// loads. Without a load function nothing is spawned and the page stays as it is.
void MonthRecapScreen::start(std::optional<std::string> month) {
  // Each call gets its own number, and the answer is compared with the latest one. If the first
  // load has 1 and a month switch makes it 2, the answer carrying 1 is dropped even when it
  // arrives last.
  const int generation = ++generation_;
  if (!args_.load) return;
  async::spawn(tasks_, args_.load(std::move(month)),
               [this, generation](async::Outcome<library::MonthRecapWithMedia> outcome) {
                 // A replaced load's answer is not shown.
                 if (generation != generation_) return;
                 if (outcome.ok()) {
                   shown_ = std::move(*outcome.value);
                   error_ = nullptr;
                   // A recap without content is stored in shown_ too, but "empty" sends render()
                   // to the plain empty state instead of buildRecap().
                   block_ = recapHasContent(shown_->recap) ? "recap" : "empty";
                 } else {
                   // shown_ is not cleared on failure, so an earlier month's recap remains
                   // readable through shown() while the error page is up.
                   error_ = outcome.error;
                   block_ = "error";
                 }
                 render();
               });
}

// Rebuilds everything instead of updating in place. It is reached from a new answer and from a
// language change, so it must work for every value of block_.
void MonthRecapScreen::render() {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  // These pointers refer to widgets inside the page about to be deleted. They are cleared first,
  // and buildRecap() sets again just those the new page has, so a null tells callers that the
  // control is absent.
  earlier_ = later_ = share_ = playNew_ = nullptr;
  libraryCard_ = nullptr;
  trackRows_.clear();
  for (Gtk::Widget* child : body_->get_children()) delete child;
  Gtk::Widget* page = nullptr;
  if (block_ == "loading") {
    page = Gtk::make_managed<library::ChatsLoadingState>(true, library::SkeletonLeading::avatar);
  } else if (block_ == "error") {
    page = Gtk::make_managed<library::ChatsErrorState>(library::libraryErrorMessage(*this, container_, error_),
                                                       [this] { retry(); }, std::nullopt, error_);
  } else if (block_ == "empty") {
    page = Gtk::make_managed<library::ChatsEmptyState>(library::ChatsEmptyState::Content{
        .icon = "corvanta-insights-symbolic", .title = texts.monthRecapEmpty(), .text = texts.monthRecapEmptyBody()});
  } else {
    // What is left is "recap", which start() sets only after filling shown_; buildRecap()
    // dereferences it without a check.
    page = buildRecap(texts);
  }
  page->set_name("month-recap-" + block_);
  body_->add(*page, block_);
  // GTK makes a stack child the visible one only if the child itself is shown, so this has to come
  // before set_visible_child().
  page->show_all();
  body_->set_visible_child(*page);
}

// Sets libraryCard_ and, when there are unplayed tracks, playNew_. The line with the library's
// length is always there, while the played time and the unplayed part appear only above zero.
Gtk::Widget* MonthRecapScreen::buildLibraryCard(const l10n::AppLocalizations& texts,
                                                const telegram_sources::MonthRecap& recap) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  card->set_name("month-recap-library");
  card->get_style_context()->add_class("card");
  // The room inside the card is its content's margin: a border width would move the card's own
  // surface in with the content, which then touched its edge.
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  inner->set_margin_start(16);
  inner->set_margin_end(16);
  inner->set_margin_top(16);
  inner->set_margin_bottom(16);
  card->pack_start(*inner, true, true);
  inner->pack_start(*recapLabel(theme::TextRole::titleMedium, "", texts.recapLibraryTitle()), false, false);
  inner->pack_start(*recapLabel(theme::TextRole::bodyMedium, "month-recap-library-hours",
                                texts.recapLibraryHours(recapHours(recap.librarySeconds))),
                    false, false);
  if (recap.playedSeconds > 0)
    inner->pack_start(*recapLabel(theme::TextRole::bodyMedium, "month-recap-played-hours",
                                  texts.recapPlayedHours(recapHours(recap.playedSeconds))),
                      false, false);
  if (recap.unplayedTracks > 0) {
    inner->pack_start(*recapLabel(theme::TextRole::bodyMedium, "month-recap-unplayed",
                                  texts.recapUnplayedTracks(recap.unplayedTracks)),
                      false, false);
    playNew_ = Gtk::make_managed<Gtk::Button>();
    playNew_->set_name("month-recap-play-new");
    playNew_->get_style_context()->add_class("tonal");
    playNew_->set_halign(Gtk::ALIGN_START);
    playNew_->add(*recapIconButtonContent("media-playlist-shuffle-symbolic", texts.recapPlaySomethingNew()));
    // The handler given to spawn ignores the outcome, so a failed start of playback changes
    // nothing on this page. The task belongs to tasks_ and thus to the screen.
    playNew_->signal_clicked().connect([this] {
      if (args_.playUnplayed) async::spawn(tasks_, args_.playUnplayed(), [](async::Outcome<void>) {});
    });
    inner->pack_start(*playNew_, false, false);
  }
  libraryCard_ = card;
  return card;
}

// Stacks the parts from top to bottom: library card, month row, play count, share button, tracks,
// chats. The card comes before the month check, so a recap with library figures but no month still
// shows it.
Gtk::Widget* MonthRecapScreen::buildRecap(const l10n::AppLocalizations& texts) {
  const telegram_sources::MonthRecap& recap = shown_->recap;
  const std::string locale = texts.localeName();
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_margin_start(16);
  column->set_margin_end(16);
  column->set_margin_top(16);
  column->set_margin_bottom(24);
  scroller->add(*column);

  if (recap.librarySeconds != 0) column->pack_start(*buildLibraryCard(texts, recap), false, false);

  // Everything below needs a month and dereferences recap.month, so this branch must return. The
  // month and share buttons then stay null, as render() left them.
  if (!recapHasMonth(recap)) {
    auto* empty = recapLabel(theme::TextRole::titleMedium, "month-recap-no-plays", texts.monthRecapEmpty());
    empty->set_xalign(0.5);
    empty->set_justify(Gtk::JUSTIFY_CENTER);
    auto* body = recapLabel(theme::TextRole::bodyMedium, "", texts.monthRecapEmptyBody());
    body->set_xalign(0.5);
    body->set_justify(Gtk::JUSTIFY_CENTER);
    body->get_style_context()->add_class("fg-textSecondary");
    column->pack_start(*empty, false, false);
    column->pack_start(*body, false, false);
    return scroller;
  }

  // The month row: GTK turns the chevrons around right to left, so "earlier" always points back.
  const std::string label = monthLabel(*recap.month, locale);
  // Looks up the months next to the shown one in the service's list; a side with no month comes
  // back as none.
  const RecapNeighbours neighbours = recapNeighbours(recap.months, recap.month);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // A side without a month keeps its button, greyed out and with no handler, so the month text
  // does not shift between pages. The target is copied into the handler because `neighbours` is
  // gone once buildRecap() returns.
  auto stepButton = [&](const char* name, const char* icon, const std::string& tooltip,
                        const std::optional<std::string>& month) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_name(name);
    button->get_style_context()->add_class("icon");
    button->add(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON));
    button->set_tooltip_text(tooltip);
    // The button holds only an icon, so the tooltip text doubles as the name a screen reader
    // speaks.
    widgets::setAccessibleName(*button, tooltip);
    button->set_sensitive(month.has_value());
    if (month) button->signal_clicked().connect([this, target = *month] { open(target); });
    return button;
  };
  earlier_ = stepButton("month-recap-earlier", "go-previous-symbolic", texts.monthRecapOlder(), neighbours.earlier);
  later_ = stepButton("month-recap-later", "go-next-symbolic", texts.monthRecapNewer(), neighbours.later);
  auto* monthText = recapLabel(theme::TextRole::titleMedium, "month-recap-month", label);
  monthText->set_xalign(0.5);
  row->pack_start(*earlier_, false, false);
  row->pack_start(*monthText, true, true);
  row->pack_start(*later_, false, false);
  column->pack_start(*row, false, false);

  auto* plays = recapLabel(theme::TextRole::displaySmall, "month-recap-plays", texts.monthRecapPlays(recap.totalPlays));
  plays->set_xalign(0.5);
  column->pack_start(*plays, false, false);

  share_ = Gtk::make_managed<Gtk::Button>();
  share_->set_name("month-recap-share");
  share_->set_relief(Gtk::RELIEF_NONE);
  share_->set_halign(Gtk::ALIGN_CENTER);
  share_->add(*recapIconButtonContent("corvanta-send-symbolic", texts.recapShare()));
  share_->signal_clicked().connect([this] { shareRecap(); });
  column->pack_start(*share_, false, false);

  const std::vector<library::MediaItem>& tracks = shown_->tracks;
  if (!tracks.empty()) {
    column->pack_start(*recapLabel(theme::TextRole::titleSmall, "month-recap-top-tracks", texts.monthRecapTopTracks()),
                       false, false);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      const library::MediaItem& track = tracks[i];
      // The media items and the service's counts are two lists matched by position. If there are
      // more items than counts, the extra ones show 0 plays instead of reading past the end.
      const std::int64_t trackPlays = i < recap.tracks.size() ? recap.tracks[i].plays : 0;
      auto* button = Gtk::make_managed<Gtk::Button>();
      button->set_name("month-recap-track");
      button->set_relief(Gtk::RELIEF_NONE);
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      // Ranks start at 1, so index 0 shows 1, written in the locale's own digits.
      auto* rank = Gtk::make_managed<Gtk::Label>(localization::localizeDigits(std::to_string(i + 1), locale));
      rank->get_style_context()->add_class("recap-rank");
      rank->set_size_request(32, 32);
      line->pack_start(*rank, false, false);
      auto* texts2 = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      texts2->pack_start(*recapLine(theme::TextRole::titleSmall, isolatedOrEmpty(track.title())), false, false);
      // The artist is left out when unknown, so the line then holds just the play count with no
      // stray separator.
      std::vector<std::string> parts;
      if (!track.artist().empty()) parts.push_back(track.artist());
      parts.push_back(texts.monthRecapPlays(trackPlays));
      // The line is the page's own sentence: a mark of the page's direction keeps a Latin artist
      // name from laying it out left to right.
      auto* detail = recapLine(theme::TextRole::bodySmall, "");
      // The label is created empty and filled here because its own direction picks the mark:
      // U+200F right to left, else U+200E. For an artist with 3 plays the text is the mark, the
      // artist, the separator and the play count, with the parts isolated from each other.
      detail->set_text(std::string(detail->get_direction() == Gtk::TEXT_DIR_RTL ? "\u200F" : "\u200E") +
                       localization::bidiIsolateJoin(parts, localization::factsSeparator(texts.localeName())));
      detail->get_style_context()->add_class("fg-textSecondary");
      texts2->pack_start(*detail, false, false);
      line->pack_start(*texts2, true, true);
      button->add(*line);
      // Keeping only the index is enough: whenever an answer replaces shown_, render() rebuilds
      // the rows in the same step, so row i always stands for shown_->tracks[i].
      button->signal_clicked().connect([this, i] { playTrack(i); });
      trackRows_.push_back(button);
      column->pack_start(*button, false, false);
    }
  }
  if (!recap.chats.empty()) {
    column->pack_start(*recapLabel(theme::TextRole::titleSmall, "month-recap-top-chats", texts.monthRecapTopChats()),
                       false, false);
    for (const telegram_sources::RecapChat& chat : recap.chats) {
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      line->set_name("month-recap-chat");
      line->set_margin_start(8);
      line->pack_start(*Gtk::make_managed<Gtk::Image>("chat-message-new-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR), false,
                       false);
      auto* chatTexts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      // A chat with no title, or an empty one, gets the localized name for an unknown chat.
      const std::string title = chat.title && !chat.title->empty() ? localization::bidiIsolate(*chat.title)
                                                                   : texts.monthRecapUnknownChat();
      chatTexts->pack_start(*recapLine(theme::TextRole::titleSmall, title), false, false);
      auto* chatPlays = recapLine(theme::TextRole::bodySmall, texts.monthRecapPlays(chat.plays));
      chatPlays->get_style_context()->add_class("fg-textSecondary");
      chatTexts->pack_start(*chatPlays, false, false);
      line->pack_start(*chatTexts, true, true);
      column->pack_start(*line, false, false);
    }
  }
  return scroller;
}

// Public and called with a bare index, so it checks for a missing recap, an index past the end and
// an unset play function, and does nothing in those cases.
void MonthRecapScreen::playTrack(std::size_t index) {
  if (!shown_ || index >= shown_->tracks.size() || !args_.playQueue) return;
  const library::MediaItem& track = shown_->tracks[index];
  // Keeps the recap's order but drops the other kinds. With tracks A (audio), B (video) and C
  // (audio), playing index 2 starts C with the queue A, C; playing index 1 starts B with B alone.
  std::vector<library::MediaItem> queue;
  for (const auto& item : shown_->tracks)
    if (item.kind() == track.kind()) queue.push_back(item);
  async::spawn(tasks_, args_.playQueue(track, std::move(queue), playback::ShelfPlayOptions{}),
               [](async::Outcome<void>) {});
}

// Needs a recap with a month, since the month's label is part of the share text. The link is built
// at the click, in the language in use then.
void MonthRecapScreen::shareRecap() {
  if (!shown_ || !shown_->recap.month) return;
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  const std::string link =
      recapShareLink(texts, monthLabel(*shown_->recap.month, texts.localeName()), shown_->recap, shown_->tracks);
  const auto& opener = container_.read(telegram::telegramLinkLauncherProvider);
  // The provider can hold an empty launcher, in which case the click has no effect; the launcher's
  // own result is ignored.
  if (opener) async::spawn(tasks_, opener(link), [](async::Outcome<bool>) {});
}

}  // namespace corvanta::home
