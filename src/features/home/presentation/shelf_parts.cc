/*
 * Builds the parts around a Home shelf's content: its header, the error and empty notes, and the
 * pulsing placeholders. Constructors lay out the widgets once and leave translated texts to a
 * localization callback, so a language change refreshes them without a rebuild. Row heights follow
 * the text scale in the same way, through signal handlers tied to the widget's life. Which
 * optional pieces exist, such as the badge or the play button, is settled at construction.
 */
#include "features/home/presentation/shelf_parts.h"

#include <atk/atk.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/small_views.h"
#include "core/localization/localized_format.h"
#include "core/network/network_errors.h"
#include "features/home/presentation/shelf_row.h"
#include "features/home/presentation/shelf_tile.h"
#include "features/library/presentation/library_view_helpers.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {

namespace {

Gtk::Label* secondaryShelfLabel(theme::TextRole role, const std::string& name) {
  auto* label = widgets::wrappedLabel(role, name);
  label->set_max_width_chars(1);  // as wide as its row, not as the text
  label->get_style_context()->add_class("fg-textSecondary");
  return label;
}

Gtk::Image* shelfIcon(const std::string& name, int size) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  image->get_style_context()->add_class("fg-textSecondary");
  return image;
}

// A plain box counts as mere filler to assistive technology, so it gets the panel role for the
// name to belong to. The name is set again on each language change.
void announceAsLoading(Gtk::Widget& widget) {
  widgets::setAccessibleRole(widget, ATK_ROLE_PANEL);
  widgets::onLocalizationChanged(widget, [&widget](const l10n::AppLocalizations& texts) {
    widgets::setAccessibleName(widget, texts.shelfLoading());
  });
}

}  // namespace

// Sets a minimum height and leaves the width free (-1). The height is rounded up so that a
// fraction never cuts the content: 150.2 becomes 151.
void followShelfRowHeight(Gtk::Widget& widget, ShelfGrammar grammar) {
  auto apply = [&widget, grammar] {
    widget.set_size_request(-1, static_cast<int>(std::ceil(shelfRowHeight(grammar, theme::textScaleFactor()))));
  };
  apply();
  // The lambda holds a bare reference that the signal cannot see into; track_obj drops the
  // connection when the widget is destroyed. Without it a later scale change would reach a dead
  // widget.
  theme::textScaleChanged().connect(sigc::track_obj(apply, widget));
}

// ---- ShelfHeader ----

ShelfHeader::ShelfHeader(std::string title, std::int64_t newCount, std::function<void()> onOpen,
                         std::function<void()> onPlay)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), titleText_(std::move(title)), newCount_(newCount) {
  set_name("shelf-header");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  content->set_size_request(-1, 48);
  title_ = Gtk::make_managed<Gtk::Label>();
  title_->set_name("shelf-header-title");
  title_->set_xalign(0);
  theme::applyTextStyle(*title_, theme::TextRole::titleLarge);
  title_->get_style_context()->add_class("fg-textPrimary");  // not the button's colour
  title_->set_ellipsize(Pango::ELLIPSIZE_END);
  title_->set_single_line_mode(true);
  widgets::setAccessibleRole(*title_, ATK_ROLE_HEADING);
  // The title does not expand, so the badge and chevron follow its text directly; ellipsizing lets
  // it shrink when the row is narrow.
  content->pack_start(*title_, false, true);
  // A count of zero or less makes no badge, which is why applyTexts tests for one.
  if (newCount_ > 0) {
    badge_ = Gtk::make_managed<Gtk::Label>();
    badge_->set_name("shelf-header-badge");
    badge_->get_style_context()->add_class("badge");
    badge_->set_valign(Gtk::ALIGN_CENTER);
    badge_->set_margin_start(8);
    content->pack_start(*badge_, false, false);
  }
  if (onOpen) {
    // Forward points to the end side: named by the direction, which the toolkit did not turn for
    // this sized icon.
    auto* chevron = shelfIcon("go-next-symbolic", 20);
    chevron->set_name("shelf-header-chevron");
    const auto point = [chevron] {
      chevron->set_from_icon_name(chevron->get_direction() == Gtk::TEXT_DIR_RTL ? "go-next-symbolic-rtl" : "go-next-symbolic",
                                  Gtk::ICON_SIZE_BUTTON);
      chevron->set_pixel_size(20);
    };
    point();
    // The direction can change after construction, so the arrow is picked again each time. The
    // handler is connected to the chevron it points at and ends with it.
    chevron->signal_direction_changed().connect([point](Gtk::TextDirection) { point(); });
    chevron->set_margin_start(4);
    content->pack_start(*chevron, false, false);
    open_ = Gtk::make_managed<Gtk::Button>();
    open_->set_name("shelf-header-open");
    open_->get_style_context()->add_class("shelf-header-open");
    applyShelfStyle(*open_);
    open_->add(*content);
    open_->signal_clicked().connect(std::move(onOpen));
    pack_start(*open_, true, true);
  } else {
    pack_start(*content, true, true);
  }
  // Play is packed beside the open button, not inside it, so each keeps its own click.
  if (onPlay) {
    play_ = Gtk::make_managed<Gtk::Button>();
    play_->set_name("shelf-header-play");
    play_->set_image_from_icon_name("media-playback-start-symbolic", Gtk::ICON_SIZE_BUTTON);
    play_->get_style_context()->add_class("icon");
    play_->set_valign(Gtk::ALIGN_CENTER);
    play_->signal_clicked().connect(std::move(onPlay));
    pack_start(*play_, false, false);
  }
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { applyTexts(); });
}

// The badge shows just the number in the locale's digits, while its accessible name says what is
// counted. The play button has an icon and no text, so its tooltip and accessible name carry the
// meaning.
void ShelfHeader::applyTexts() {
  const auto& texts = widgets::localizationsFor(*this);
  title_->set_text(titleText_);
  if (badge_) {
    badge_->set_text(localization::formatLocalizedNumber(newCount_, texts.localeName()));
    widgets::setAccessibleName(*badge_, texts.homeNewTracksCount(newCount_));
  }
  if (play_) {
    play_->set_tooltip_text(texts.playPlayback());
    widgets::setAccessibleName(*play_, texts.playPlayback());
  }
}

// The text is not drawn; it becomes the accessible description of the element that stands for the
// header: the open button if there is one, otherwise the title. The casts give both branches one
// common type.
void ShelfHeader::setSecondLine(const std::string& text) {
  widgets::setAccessibleDescription(open_ ? static_cast<Gtk::Widget&>(*open_) : static_cast<Gtk::Widget&>(*title_), text);
}

// ---- ShelfErrorRow ----

ShelfErrorRow::ShelfErrorRow(state::ProviderContainer& container, std::exception_ptr error, std::function<void()> retry)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12),
      container_(container),
      error_(std::move(error)),
      network_(network::isNetworkFailure(error_)) {
  // network_ is worked out from the member error_, since the parameter has been moved from by
  // then; error_ must therefore stay declared before network_. The result is fixed and picks both
  // the icon and the message.
  set_name("shelf-error-row");
  icon_ = shelfIcon(network_ ? "network-offline-symbolic" : "dialog-error-symbolic", 24);
  icon_->set_name("shelf-error-icon");
  icon_->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*icon_, false, false);
  message_ = secondaryShelfLabel(theme::TextRole::bodyMedium, "shelf-error-message");
  message_->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*message_, true, true);
  retry_ = Gtk::make_managed<Gtk::Button>();
  retry_->set_name("shelf-error-retry");
  retry_->get_style_context()->add_class("text");
  retry_->set_valign(Gtk::ALIGN_CENTER);
  // An empty retry is allowed: the button is still shown, and a click on it does nothing.
  retry_->signal_clicked().connect([retry = std::move(retry)] {
    if (retry) retry();
  });
  pack_start(*retry_, false, false);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { applyTexts(); });
}

// The error itself is kept, not its text, so the message can be built again in a new language.
void ShelfErrorRow::applyTexts() {
  const auto& texts = widgets::localizationsFor(*this);
  message_->set_text(network_ ? texts.chatsUnavailable() : library::libraryErrorMessage(*this, container_, error_));
  retry_->set_label(texts.retry());
}

// Adds only the 24 pixels above the error row; message and retry are the row's own.
ShelfLoadFailure::ShelfLoadFailure(state::ProviderContainer& container, std::exception_ptr error,
                                   std::function<void()> retry)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("shelf-load-failure");
  set_margin_top(24);
  row_ = Gtk::make_managed<ShelfErrorRow>(container, std::move(error), std::move(retry));
  pack_start(*row_, false, false);
}

// ---- ShelfNote ----

ShelfNote::ShelfNote(const std::string& text) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("shelf-note");
  label_ = secondaryShelfLabel(theme::TextRole::bodyMedium, "shelf-note-text");
  label_->set_text(text);
  pack_start(*label_, false, false);
}

// The note starts empty and the callback fills it. offline is copied in, so a change of connection
// needs a new note.
ShelfNote* emptyShelfNote(bool offline) {
  auto* note = Gtk::make_managed<ShelfNote>(std::string());
  // A shelf is made before it is placed, when only the fallback catalogue is known.
  widgets::onLocalizationChanged(*note, [label = &note->label(), offline](const l10n::AppLocalizations& texts) {
    label->set_text(offline ? texts.chatsUnavailable() : texts.shelfEmptyForNow());
  });
  return note;
}

// ---- placeholders ----

ShelfTilesSkeleton::ShelfTilesSkeleton(ShelfGrammar grammar)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), grammar_(grammar) {
  set_name("shelf-tiles-skeleton");
  const int width = grammar == ShelfGrammar::wide ? 176 : 104;
  const int slot = shelfSlotHeight(grammar);
  // The four tiles look alike, so the builder ignores its index. It holds width and slot by value
  // and stays valid whenever the row calls it.
  auto* row = Gtk::make_managed<ShelfRow>(4, [width, slot](int) -> Gtk::Widget* {
    auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    auto* artwork = Gtk::make_managed<widgets::PulsePlaceholder>(width, slot, 12);
    artwork->set_halign(Gtk::ALIGN_START);
    auto* caption = Gtk::make_managed<widgets::PulsePlaceholder>(80, 12, 8);
    // A vertical box stretches its children across; aligning to the start keeps the bar at 80
    // instead of the tile's full width.
    caption->set_halign(Gtk::ALIGN_START);
    tile->pack_start(*artwork, false, false);
    tile->pack_start(*caption, false, false);
    return tile;
  });
  followShelfRowHeight(*row, grammar);
  pack_start(*row, false, false);
  announceAsLoading(*this);
}

// Only the inner tiles are announced as loading, so the whole skeleton is read out once.
ShelfSkeleton::ShelfSkeleton() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("shelf-skeleton");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  // The same 48 as the content of ShelfHeader, so the two take equal height; change them together.
  header->set_size_request(-1, 48);
  auto* title = Gtk::make_managed<widgets::PulsePlaceholder>(160, 20, 8);
  title->set_valign(Gtk::ALIGN_CENTER);
  header->pack_start(*title, false, false);
  pack_start(*header, false, false);
  pack_start(*Gtk::make_managed<ShelfTilesSkeleton>(ShelfGrammar::tiles), false, false);
}

RowsSkeleton::RowsSkeleton() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("rows-skeleton");
  for (int width : {120, 160, 200}) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* thumb = Gtk::make_managed<widgets::PulsePlaceholder>(44, 44, 8);
    thumb->set_valign(Gtk::ALIGN_CENTER);
    auto* line = Gtk::make_managed<widgets::PulsePlaceholder>(width, 12, 8);
    line->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*thumb, false, false);
    row->pack_start(*line, false, false);
    pack_start(*row, false, false);
  }
  // In the constructor there is no window to measure yet, so the rows start at the roomy height.
  // The two handlers below ask mediaTileIsDense afresh, so a change of width or of text scale
  // leads to the same result.
  applyDensity(false);
  library::followWindowWidth(*this, [this](int) { applyDensity(library::mediaTileIsDense(*this)); });
  theme::textScaleChanged().connect(
      sigc::track_obj([this] { applyDensity(library::mediaTileIsDense(*this)); }, *this));
  announceAsLoading(*this);
}

// The base height holds until the scaled text needs more. At scale 1 the text needs 48, so rows
// are 56 or 64; at 1.3 it needs 58.8, giving 59 dense and 64 otherwise; at 1.5 both are 66.
int RowsSkeleton::rowHeight(bool dense, double textScale) {
  return std::max(dense ? 56 : 64, static_cast<int>(std::ceil(36 * textScale + 12)));
}

// Treats every direct child as a row, which holds while the constructor packs nothing else here.
void RowsSkeleton::applyDensity(bool dense) {
  const int height = rowHeight(dense, theme::textScaleFactor());
  for (Gtk::Widget* row : get_children()) row->set_size_request(-1, height);
}

}  // namespace corvanta::home
