/*
 * Builds the cards and rows of the Home page as GTK widgets that report presses through the
 * callbacks they are given. Small helpers at the top supply the shared labels, list rows and inset
 * content boxes. The greeting and the summary card also watch their own width and switch between a
 * wide and a compact layout. Texts either come ready through the constructor or are set again by a
 * handler whenever the localization changes. The last-month card loads its own data and stays
 * empty until there are plays to show.
 */
#include "features/home/presentation/home_page_cards.h"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>

#include "app/domain/artwork/track_seal_geometry.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/small_views.h"
#include "core/localization/text_direction.h"
#include "features/home/domain/home_page_rules.h"
#include "features/library/application/library_controller.h"
#include "features/library/application/sync_banner_model.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {
namespace {

// With `lines` at 0 the label wraps as far as its text needs; a positive value caps it and ends
// the cut text in an ellipsis.
Gtk::Label* cardText(theme::TextRole role, const std::string& name = {}, int lines = 0) {
  auto* label = widgets::wrappedLabel(role, name);
  label->set_xalign(0);
  if (lines > 0) {
    // GTK honours the line limit only on a label that both wraps and ellipsizes, so this call has
    // no effect without the next one.
    label->set_lines(lines);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
  }
  return label;
}

Gtk::Label* secondaryText(theme::TextRole role, const std::string& name = {}, int lines = 0) {
  auto* label = cardText(role, name, lines);
  label->get_style_context()->add_class("fg-textSecondary");
  return label;
}

Gtk::Image* cardIcon(const std::string& name, Gtk::IconSize size = Gtk::ICON_SIZE_LARGE_TOOLBAR) {
  return Gtk::make_managed<Gtk::Image>(name, size);
}

Gtk::Button* textButton(const std::string& name, const std::string& icon = {}) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->get_style_context()->add_class("text");
  button->set_relief(Gtk::RELIEF_NONE);
  if (!icon.empty()) {
    button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    // GTK may hide button images by user setting; this keeps the icon visible whatever that
    // setting says.
    button->set_always_show_image(true);
  }
  return button;
}

// A list row: leading icon, title and subtitle, optional trailing widget.
Gtk::Box* listRow(Gtk::Widget& leading, Gtk::Label& title, Gtk::Label& subtitle, Gtk::Widget* trailing = nullptr) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  leading.set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(leading, false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  title.get_style_context()->add_class("list-row-title");
  subtitle.get_style_context()->add_class("list-row-subtitle");
  texts->pack_start(title, false, false);
  texts->pack_start(subtitle, false, false);
  // The texts take the spare width, which pushes a trailing widget to the far end of the row.
  row->pack_start(*texts, true, true);
  if (trailing) {
    trailing->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*trailing, false, false);
  }
  return row;
}

// Switches `apply` to the compact form when the width or the text scale asks for it, a main-loop
// turn after the allocation that showed it (re-laying out inside an allocation is not allowed).
void followCompact(Gtk::Widget& widget, const bool& current, std::function<void(bool)> apply) {
  // `current` is captured by reference and read at each allocation, so it has to be a field of the
  // widget that `apply` updates, not a local or a temporary. A change of the text scale alone is
  // noticed with the next allocation.
  widget.signal_size_allocate().connect([&widget, &current, apply](Gtk::Allocation& allocation) {
    const bool compact = homeCardIsCompact(allocation.get_width());
    if (compact == current) return;
    // Tracking the widget drops the pending call if the widget is destroyed before the main loop
    // gets to it. Several allocations may queue the same change before the first call runs, so
    // `apply` must tolerate being called again with the same value.
    Glib::signal_idle().connect_once(sigc::track_obj([apply, compact] { apply(compact); }, widget));
  });
}

// The box that holds a card's content, `inset` in from the card's drawn edge on every side. The
// room is the content's margin: a border width is room outside the card's own surface, which then
// shrank in by it and left the content touching its edge.
Gtk::Box* cardContent(Gtk::Box& card, Gtk::Orientation orientation, int spacing, int inset) {
  auto* content = Gtk::make_managed<Gtk::Box>(orientation, spacing);
  content->set_margin_start(inset);
  content->set_margin_end(inset);
  content->set_margin_top(inset);
  content->set_margin_bottom(inset);
  card.pack_start(*content, true, true);
  return content;
}

// A provider added to a style context styles that widget alone and not its children, so each label
// or icon that should be white needs its own call.
void whiteText(Gtk::Widget& widget) {
  static const Glib::RefPtr<Gtk::CssProvider> white = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data("* { color: #FFFFFF; }");
    return provider;
  }();
  // The priority sits above the application's style sheet, so a colour set there for the widget's
  // classes does not win over the white.
  widget.get_style_context()->add_provider(white, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 10);
}

}  // namespace

// Either condition is enough. A width of 359 is compact and 360 is not; by text scale the limit is
// 21 / 16 = 1.3125, so 1.3 (20.8) stays wide while 1.35 (21.6) is compact at every width.
bool homeCardIsCompact(int width) { return width < 360 || 16.0 * theme::textScaleFactor() > 21.0; }

// ---- greeting ----

HomeGreetingRow::HomeGreetingRow(std::string firstName, std::function<void()> onDownloads)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), firstName_(std::move(firstName)) {
  set_name("home-greeting-row");
  title_ = cardText(theme::TextRole::titleLarge, "home-greeting");
  pack_start(*title_, true, true);
  downloads_ = Gtk::make_managed<Gtk::Button>();
  downloads_->set_name("home-downloads-action");
  downloads_->set_valign(Gtk::ALIGN_CENTER);
  downloads_->set_relief(Gtk::RELIEF_NONE);
  // The handler holds its own copy of the callback; an empty one turns the press into a no-op.
  downloads_->signal_clicked().connect([onDownloads] {
    if (onDownloads) onDownloads();
  });
  pack_start(*downloads_, false, false);
  // No width is known before the first allocation, so 1000 stands in for a wide one and only the
  // text scale can make this first guess compact. The allocation handler corrects it afterwards.
  compact_ = homeCardIsCompact(1000);
  layOut(compact_);
  followCompact(*this, compact_, [this](bool compact) { layOut(compact); });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { applyTexts(); });
}

void HomeGreetingRow::setFirstName(std::string firstName) {
  firstName_ = std::move(firstName);
  applyTexts();
}

// Exactly one of the two style classes is left on the button after each call, and repeating a call
// with the same value changes nothing. The texts are applied last because the button's label
// depends on `compact_`.
void HomeGreetingRow::layOut(bool compact) {
  compact_ = compact;
  auto context = downloads_->get_style_context();
  context->remove_class(compact ? "text" : "icon");
  context->add_class(compact ? "icon" : "text");
  downloads_->set_image_from_icon_name("folder-download-symbolic", Gtk::ICON_SIZE_BUTTON);
  downloads_->set_always_show_image(true);
  applyTexts();
}

void HomeGreetingRow::applyTexts() {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  // The name may be written in the other direction than the greeting; isolating it keeps it from
  // reordering the words around it. Without a name the app's name stands alone.
  title_->set_text(firstName_.empty() ? texts.appName() : texts.homeGreeting(localization::bidiIsolate(firstName_)));
  // The compact button shows only its icon, so the tooltip and the accessible name below carry the
  // word in both forms.
  downloads_->set_label(compact_ ? "" : texts.downloads());
  downloads_->set_tooltip_text(texts.downloads());
  widgets::setAccessibleName(*downloads_, texts.downloads());
}

// ---- lead cards ----

HomeHeroCard::HomeHeroCard(state::ProviderContainer& container, const std::string& userId,
                           const library::MediaItem& item, std::function<void()> onOpenPlayer)
    : mediaId_(item.id()) {
  set_name("home-hero-card");
  set_relief(Gtk::RELIEF_NONE);
  // The seal's deeper dark colour in either theme, so the white text always reads.
  const theme::Argb colour = artwork::TrackSealPalette::forMediaId(item.id(), /*dark=*/true).end;
  // Connected ahead of the button's default drawing, and returning false lets that drawing go on:
  // the colour is laid down first and the content is painted over it. Returning true would leave a
  // plain coloured card.
  signal_draw().connect(
      [this, colour](const Cairo::RefPtr<Cairo::Context>& cr) {
        const double w = get_allocated_width(), h = get_allocated_height(), r = 16;
        cr->begin_new_sub_path();
        // Only the four corners are drawn. Cairo joins each arc to the end of the one before with
        // a straight line, which gives the sides, and closing the path adds the last one.
        cr->arc(w - r, r, r, -M_PI / 2, 0);
        cr->arc(w - r, h - r, r, 0, M_PI / 2);
        cr->arc(r, h - r, r, M_PI / 2, M_PI);
        cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
        cr->close_path();
        // The colour packs alpha, red, green and blue from the highest byte down. For example
        // 0xFF204060 becomes red 32/255, green 64/255, blue 96/255 and alpha 1.
        cr->set_source_rgba(((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0,
                            ((colour >> 24) & 0xFF) / 255.0);
        cr->fill();
        return false;
      },
      false);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_border_width(12);
  std::optional<widgets::ArtworkSource> source;
  // Without a source title the artwork gets no source at all, rather than one with an empty name.
  if (item.sourceTitle()) source = widgets::ArtworkSource{item.chatId(), *item.sourceTitle()};
  auto* artwork = Gtk::make_managed<widgets::ArtworkImage>(container, userId, item.id(),
                                                           item.kind() == library::MediaKind::video, 48, 8, source);
  artwork->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*artwork, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* overline = cardText(theme::TextRole::labelSmall, "home-hero-overline");
  auto* title = cardText(theme::TextRole::titleSmall, "home-hero-title", 2);
  column->pack_start(*overline, false, false);
  column->pack_start(*title, false, false);
  Gtk::Label* artist = nullptr;
  // An item without an artist gets no label, so `artist` stays null and the later users of the
  // pointer have to check it.
  if (!item.artist().empty()) {
    artist = cardText(theme::TextRole::bodySmall, "home-hero-artist", 1);
    artist->set_text(localization::bidiIsolate(item.artist()));
    column->pack_start(*artist, false, false);
  }
  row->pack_start(*column, true, true);
  auto* arrow = cardIcon("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  arrow->set_pixel_size(20);
  row->pack_start(*arrow, false, false);
  for (Gtk::Widget* white : std::initializer_list<Gtk::Widget*>{overline, title, artist, arrow})
    if (white) whiteText(*white);
  add(*row);
  signal_clicked().connect([onOpenPlayer] {
    if (onOpenPlayer) onOpenPlayer();
  });
  // The localization handler can run long after the constructor's reference has gone, so it keeps
  // a copy of the item.
  const library::MediaItem shown = item;
  widgets::onLocalizationChanged(*this, [this, overline, title, artist, shown](const l10n::AppLocalizations& texts) {
    overline->set_text(texts.continueListening());
    title->set_text(localization::bidiIsolate(
        shown.displayTitle(shown.kind() == library::MediaKind::video ? texts.video() : texts.audio())));
    // Named by its first line; what plays is read after it.
    std::vector<std::string> lines{title->get_text()};
    if (artist) lines.push_back(artist->get_text());
    // The facts are read back from the labels, so the title has to be set before this point; the
    // artist's text was set once in the constructor and does not depend on the language.
    widgets::setAccessibleDescription(*this, localization::joinFacts(lines, texts.localeName()));
  });
}

HomeHeroSkeleton::HomeHeroSkeleton() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  set_name("home-hero-skeleton");
  get_style_context()->add_class("card");
  // The height is the square plus its insets: 24 + 56 + 24 = 104. Changing either the inset or the
  // square means changing this too.
  set_size_request(-1, 104);
  auto* content = cardContent(*this, Gtk::ORIENTATION_HORIZONTAL, 16, 24);
  auto* square = Gtk::make_managed<widgets::PulsePlaceholder>(56, 56, 12);
  square->set_valign(Gtk::ALIGN_CENTER);
  content->pack_start(*square, false, false);
  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  lines->set_valign(Gtk::ALIGN_CENTER);
  auto* first = Gtk::make_managed<widgets::PulsePlaceholder>(140, 16, 8);
  auto* second = Gtk::make_managed<widgets::PulsePlaceholder>(200, 12, 8);
  first->set_halign(Gtk::ALIGN_START);
  second->set_halign(Gtk::ALIGN_START);
  lines->pack_start(*first, false, false);
  lines->pack_start(*second, false, false);
  content->pack_start(*lines, false, false);
}

HomeFirstRunCard::HomeFirstRunCard(const l10n::AppLocalizations& texts, bool syncing,
                                   std::optional<telegram_sources::LibrarySyncSummary> summary, Actions actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  // The form and the texts are settled here once. The card follows neither a later sync state nor
  // a language change by itself; showing those takes a new card.
  set_name("home-first-run-card");
  get_style_context()->add_class("card");
  auto* content = cardContent(*this, Gtk::ORIENTATION_VERTICAL, 8, 16);
  // A running sync outranks an earlier failure: with `syncing` true and a summary of two failed
  // chats the card shows the scanning form. Without a summary, or with no failures in it, an idle
  // card offers the pick form.
  const bool failed = !syncing && summary && summary->failedCount() > 0;
  form_ = failed ? Form::scanFailed : syncing ? Form::scanning : Form::pick;
  // Wraps an action for a button. The copy lets the handler outlive the `actions` parameter, and
  // an empty action makes the press do nothing.
  auto call = [](const std::function<void()>& action) {
    return [action] {
      if (action) action();
    };
  };
  auto* actionsRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actionsRow->set_halign(Gtk::ALIGN_END);
  auto* title = cardText(theme::TextRole::titleSmall, "home-first-run-title");
  auto* subtitle = secondaryText(theme::TextRole::bodySmall, "home-first-run-subtitle");
  switch (form_) {
    case Form::scanFailed: {
      title->set_text(texts.homeFirstScanFailed());
      // The summary can be dereferenced here because this form is chosen only when it holds a
      // value.
      subtitle->set_text(library::syncErrorMessage(texts, summary->dominantError()));
      content->pack_start(*listRow(*cardIcon("dialog-warning-symbolic"), *title, *subtitle), false, false);
      // A failure that cannot be retried leaves choosing a chat as the only way on.
      if (summary->isRetryable()) {
        auto* retry = Gtk::make_managed<Gtk::Button>(texts.retry());
        retry->set_name("home-first-run-retry");
        retry->get_style_context()->add_class("filled");
        retry->signal_clicked().connect(call(actions.retry));
        actionsRow->pack_start(*retry, false, false);
      }
      auto* pick = textButton("home-first-run-pick");
      pick->set_label(texts.homePickChatTitle());
      pick->signal_clicked().connect(call(actions.pick));
      actionsRow->pack_start(*pick, false, false);
      break;
    }
    case Form::scanning: {
      title->set_text(texts.homeFindingMusic());
      subtitle->set_text(texts.homeFindingMusicProgress());
      auto* rowButton = Gtk::make_managed<Gtk::Button>();
      rowButton->set_name("home-first-run-row");
      rowButton->set_relief(Gtk::RELIEF_NONE);
      rowButton->add(
          *listRow(*Gtk::make_managed<widgets::CorvantaIllustration>(widgets::CorvantaScene::firstScan, 40), *title,
                   *subtitle));
      widgets::setAccessibleName(*rowButton, texts.homeFindingMusicSemantics());
      rowButton->signal_clicked().connect(call(actions.pick));
      content->pack_start(*rowButton, false, false);
      auto* chats = textButton("home-first-run-chats");
      chats->set_label(texts.chats());
      widgets::setAccessibleName(*chats, texts.homeBrowseChatsDuringScan());
      // The button and the row above it run the same action; the button only spells out that chats
      // can be browsed while the scan goes on.
      chats->signal_clicked().connect(call(actions.pick));
      actionsRow->pack_start(*chats, false, false);
      break;
    }
    case Form::pick: {
      title->set_text(texts.homePickChatTitle());
      subtitle->set_text(texts.homePickChatBody());
      auto* rowButton = Gtk::make_managed<Gtk::Button>();
      rowButton->set_name("home-first-run-row");
      rowButton->set_relief(Gtk::RELIEF_NONE);
      rowButton->add(*listRow(*cardIcon("chat-message-new-symbolic"), *title, *subtitle,
                              cardIcon("go-next-symbolic", Gtk::ICON_SIZE_BUTTON)));
      rowButton->signal_clicked().connect(call(actions.pick));
      content->pack_start(*rowButton, false, false);
      auto* automatic = textButton("home-first-run-automatic");
      automatic->set_label(texts.startAutomaticDiscovery());
      // Automatic discovery shares the `retry` action with the failed form's button, so its
      // handler has to serve a first start as well as a repeat.
      automatic->signal_clicked().connect(call(actions.retry));
      auto* channels = textButton("home-first-run-channels", "find-location-symbolic");
      channels->set_label(texts.homeFindMusicChannels());
      channels->signal_clicked().connect(call(actions.findChannels));
      actionsRow->pack_start(*automatic, false, false);
      actionsRow->pack_start(*channels, false, false);
      break;
    }
  }
  // Packed after the switch so that the buttons sit below the row in every form.
  content->pack_start(*actionsRow, false, false);
}

HomeShuffleCard::HomeShuffleCard(std::function<void()> onShuffle) {
  set_name("home-shuffle-card");
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("card");
  get_style_context()->add_class("card-button");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  // The same inset as the hero card's, so that the cards' contents line up.
  row->set_border_width(12);
  // The disc is a picture in the card, not a button of its own: the whole card is the one press.
  auto* disc = Gtk::make_managed<Gtk::Box>();
  disc->set_name("home-shuffle-disc");
  disc->get_style_context()->add_class("shuffle-disc");
  disc->set_size_request(56, 56);
  disc->set_valign(Gtk::ALIGN_CENTER);
  auto* shuffle = Gtk::make_managed<Gtk::Image>();
  shuffle->set_from_icon_name("media-playlist-shuffle-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  disc->set_center_widget(*shuffle);
  row->pack_start(*disc, false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* title = cardText(theme::TextRole::titleMedium, "home-shuffle-title");
  auto* subtitle = secondaryText(theme::TextRole::bodySmall, "home-shuffle-subtitle");
  texts->pack_start(*title, false, false);
  texts->pack_start(*subtitle, false, false);
  row->pack_start(*texts, true, true);
  // A filled play circle: an accent disc with the play triangle cut out of it (in the card's colour).
  auto* play = Gtk::make_managed<Gtk::DrawingArea>();
  play->set_name("home-shuffle-play");
  play->set_size_request(32, 32);
  play->set_valign(Gtk::ALIGN_CENTER);
  play->signal_draw().connect([play](const Cairo::RefPtr<Cairo::Context>& cr) {
    // The tokens are looked up at each draw, so the disc takes the colours of the current theme
    // the next time it is drawn.
    const theme::CorvantaTokens& tokens = theme::tokensFor(*play);
    const double w = play->get_allocated_width(), h = play->get_allocated_height();
    const double r = std::min(w, h) * 10.0 / 24.0;  // the circle of a 24-pixel play-circle glyph
    const double cx = w / 2, cy = h / 2;
    // At 32 by 32 the centre is 16 and r is 13.33. The triangle below then runs from x 11.33 to
    // 22.67 and from y 9.33 to 22.67, all within the disc.
    cr->arc(cx, cy, r, 0, 2 * M_PI);
    widgets::setSourceArgb(cr, tokens.accent);
    cr->fill();
    // Points to the right in every language, as a play button does.
    cr->move_to(cx - r * 0.35, cy - r * 0.5);
    cr->line_to(cx + r * 0.5, cy);
    cr->line_to(cx - r * 0.35, cy + r * 0.5);
    cr->close_path();
    widgets::setSourceArgb(cr, tokens.surface1);
    cr->fill();
    return true;
  });
  row->pack_start(*play, false, false);
  add(*row);
  // The disc and the play circle have no press handlers of their own, so this is the card's single
  // action.
  signal_clicked().connect([onShuffle] {
    if (onShuffle) onShuffle();
  });
  widgets::onLocalizationChanged(*this, [this, title, subtitle](const l10n::AppLocalizations& t) {
    title->set_text(t.shufflePlay());
    subtitle->set_text(t.homeShuffleSubtitle());
    widgets::setAccessibleDescription(*this, t.homeShuffleSubtitle());
  });
}

HomeSummaryCard::HomeSummaryCard(const std::string& key, const std::string& icon, const std::string& title,
                                 const std::string& body, const std::string& actionLabel, std::function<void()> action)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  // `key` is also the prefix of the inner names: a key of "tip" gives "tip-title", "tip-body" and
  // "tip-action". Two cards on one page need different keys to be told apart by name.
  set_name(key);
  get_style_context()->add_class("card");
  content_ = cardContent(*this, Gtk::ORIENTATION_VERTICAL, 8, 16);
  line_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  texts_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = cardIcon(icon, Gtk::ICON_SIZE_BUTTON);
  image->get_style_context()->add_class("fg-accent");
  head->pack_start(*image, false, false);
  auto* heading = cardText(theme::TextRole::titleSmall, key + "-title", 2);
  heading->set_text(localization::bidiIsolate(title));
  head->pack_start(*heading, true, true);
  texts_->pack_start(*head, false, false);
  body_ = secondaryText(theme::TextRole::bodySmall, key + "-body", 2);
  // An empty body skips the isolation, so the label stays truly empty.
  body_->set_text(body.empty() ? body : localization::bidiIsolate(body));
  texts_->pack_start(*body_, false, false);
  action_ = textButton(key + "-action");
  action_->set_label(actionLabel);
  action_->set_valign(Gtk::ALIGN_CENTER);
  action_->signal_clicked().connect([action] {
    if (action) action();
  });
  line_->pack_start(*texts_, true, true);
  content_->pack_start(*line_, false, false);
  // `layOut` returns early when the form is unchanged, and it is also what packs the action
  // button. Starting from the opposite value makes the next call do its work; otherwise the button
  // would not be placed at all.
  compact_ = !homeCardIsCompact(1000);  // forces the first layout
  layOut(homeCardIsCompact(1000));
  followCompact(*this, compact_, [this](bool compact) { layOut(compact); });
}

void HomeSummaryCard::layOut(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  if (auto* parent = action_->get_parent()) parent->remove(*action_);
  // A narrow card or larger type breaks the body sooner, so the compact form allows it a third
  // line.
  body_->set_lines(compact ? 3 : 2);
  if (compact) {
    // In the compact form the action stands at the end of a line of its own under the texts.
    action_->set_halign(Gtk::ALIGN_END);
    content_->pack_start(*action_, false, false);
  } else {
    // In the wide form the action shares the line with the texts, after them, and the end
    // alignment of the compact form is undone.
    action_->set_halign(Gtk::ALIGN_FILL);
    line_->pack_start(*action_, false, false);
  }
  action_->show();
}

HomePickerInvite::HomePickerInvite(bool alreadyShown, std::function<void()> onOpen, std::function<void()> onDismiss)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  set_name("home-picker-invite");
  open_ = textButton("home-picker-open");
  open_->signal_clicked().connect([onOpen] {
    if (onOpen) onOpen();
  });
  // An invite that was shown before shrinks to a single text button, without the card's frame,
  // title or dismissal. `notNow_` is assigned only in the full form, so code using it has to allow
  // for this one.
  if (alreadyShown) {
    open_->set_halign(Gtk::ALIGN_START);
    pack_start(*open_, false, false);
    // The label's pointer is captured by itself, so the handler does not need the invite object.
    widgets::onLocalizationChanged(*this, [open = open_](const l10n::AppLocalizations& texts) {
      open->set_label(texts.startPickSuggestions());
    });
    return;
  }
  get_style_context()->add_class("card");
  auto* content = cardContent(*this, Gtk::ORIENTATION_VERTICAL, 8, 16);
  auto* title = cardText(theme::TextRole::titleSmall, "home-picker-title");
  content->pack_start(*title, false, false);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  notNow_ = textButton("home-picker-not-now");
  notNow_->signal_clicked().connect([onDismiss] {
    if (onDismiss) onDismiss();
  });
  buttons->pack_start(*open_, false, false);
  buttons->pack_start(*notNow_, false, false);
  content->pack_start(*buttons, false, false);
  // In the page's language, which the card learns once it is placed.
  widgets::onLocalizationChanged(
      *this, [title, open = open_, notNow = notNow_](const l10n::AppLocalizations& texts) {
        title->set_text(texts.startPickTitle());
        open->set_label(texts.startPickSuggestions());
        notNow->set_label(texts.forwardConsentNotNow());
      });
}

// A purely informative card: it has no press and takes no callback, and its texts come from the
// localization handler.
HomeSavedMessagesTip::HomeSavedMessagesTip() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("home-saved-tip");
  get_style_context()->add_class("card");
  auto* content = cardContent(*this, Gtk::ORIENTATION_VERTICAL, 0, 16);
  auto* title = cardText(theme::TextRole::titleSmall);
  auto* subtitle = secondaryText(theme::TextRole::bodySmall);
  content->pack_start(*listRow(*cardIcon("bookmark-new-symbolic"), *title, *subtitle), false, false);
  widgets::onLocalizationChanged(*this, [title, subtitle](const l10n::AppLocalizations& texts) {
    title->set_text(texts.homeSavedTipTitle());
    subtitle->set_text(texts.shelfSavedEmpty());
  });
}

// ---- last month ----

HomeLastMonthCard::HomeLastMonthCard(state::ProviderContainer& container, std::string userId,
                                     std::function<void(std::string month)> onOpen, time::DateTime now)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), onOpen_(std::move(onOpen)), month_(lastMonthToOffer(now)) {
  set_name("home-last-month");
  // With no month to offer, nothing is requested and the box stays without children.
  if (!month_) return;
  auto& library = container.controller(library::libraryControllerProvider(userId));
  // The handler uses `this`, so it must not run once the card is gone; that is why the load is
  // spawned in the card's own `tasks_` and not left to run freely.
  async::spawn(tasks_, library.loadMonthRecap(*month_), [this](async::Outcome<library::MonthRecapWithMedia> outcome) {
    // A failed recap hides the card; nothing is reported.
    if (!outcome.ok() || !outcome.value->recap.month || outcome.value->recap.totalPlays == 0) return;
    // Reached only after the outcome proved successful, the recap named a month and its play count
    // was not zero, so the tile never announces zero plays.
    show(outcome.value->recap.totalPlays);
  });
}

HomeLastMonthCard::~HomeLastMonthCard() = default;

// Requires `month_` to hold a value, which the constructor ensures by starting the load only then.
// Each call would add another tile; the single load calls it at most once.
void HomeLastMonthCard::show(std::int64_t plays) {
  tile_ = Gtk::make_managed<Gtk::Button>();
  tile_->set_name("home-last-month-card");
  tile_->set_relief(Gtk::RELIEF_NONE);
  tile_->get_style_context()->add_class("card");
  auto* title = cardText(theme::TextRole::titleSmall, "home-last-month-title");
  auto* subtitle = secondaryText(theme::TextRole::bodySmall, "home-last-month-plays");
  tile_->add(*listRow(*cardIcon("corvanta-insights-symbolic"), *title, *subtitle,
                      cardIcon("go-next-symbolic", Gtk::ICON_SIZE_BUTTON)));
  // A copy taken by both handlers below, so neither has to look into the optional again.
  const std::string month = *month_;
  tile_->signal_clicked().connect([this, month] {
    if (onOpen_) onOpen_(month);
  });
  widgets::onLocalizationChanged(*tile_, [title, subtitle, month, plays](const l10n::AppLocalizations& texts) {
    title->set_text(texts.homeRecapCardTitle(monthLabel(month, texts.localeName())));
    subtitle->set_text(texts.monthRecapPlays(plays));
  });
  pack_start(*tile_, false, false);
  // GTK widgets start hidden, and this tile arrives after the load, when the page may already have
  // been shown. Without this call it could stay invisible.
  tile_->show_all();
}

}  // namespace corvanta::home
