/*
 * Shows a media item's caption, technical facts and dates in a section that folds, and offers a
 * dialog for editing its title and artist. The section builds its whole body at once and from then
 * on only switches what is visible: the body as one piece, and within it the caption between a
 * short and a full form. The dialog hands its outcome to the modal route as the closing result,
 * and one callback on the route turns that into the value the caller gets.
 */
#include "features/library/presentation/media_details_view.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/grapheme_cap.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "core/localization/text_direction.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {
namespace {

constexpr int kFoldedCaptionLines = 4;
// The media actions sheet's rows: their icons 24 from the sheet's edge, 24 wide, 16 before the
// title.
constexpr int kRowEdge = 24;
constexpr int kIcon = 24;
constexpr int kRowGap = 16;

Gtk::Label* mutedLine(const std::string& text, const std::string& name) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_name(name);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->get_style_context()->add_class("fg-textMuted");
  theme::applyTextStyle(*label, theme::TextRole::bodySmall);
  return label;
}

// The first lines of a caption: the wrap limit counts lines within one paragraph only, so the
// caption's own line breaks are cut here, the last kept one ending in an ellipsis.
std::string foldedCaption(const std::string& text) {
  std::size_t end = 0;
  // Looks for the fourth line break. "a\nb\nc\nd\ne" has it at index 7, so the result is
  // "a\nb\nc\nd" and the ellipsis; with three breaks or fewer the search runs out and the text
  // comes back whole.
  for (int line = 0; line < kFoldedCaptionLines; ++line) {
    end = text.find('\n', end);
    if (end == std::string::npos) return text;
    // Steps past the break so that the next search does not find it again. The last round skips
    // this, leaving `end` on the break, which substr then cuts off.
    if (line + 1 < kFoldedCaptionLines) ++end;
  }
  return text.substr(0, end) + "…";
}

}  // namespace

MediaDetailsSection::MediaDetailsSection(const MediaItem& item, const l10n::AppLocalizations& texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("media-details");
  // Laid out as the sheet's action rows: a flat button with the icon 8 inside its padding, 16
  // before the title.
  auto* header = Gtk::make_managed<Gtk::Button>();
  header->set_name("media-details-toggle");
  header->set_relief(Gtk::RELIEF_NONE);
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kRowGap);
  heading->set_margin_start(8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("corvanta-info-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  heading->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>(texts.mediaDetails());
  title->set_xalign(0);
  title->get_style_context()->add_class("list-row-title");
  heading->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  chevron_ = Gtk::make_managed<Gtk::Image>();
  chevron_->get_style_context()->add_class("list-row-icon");
  heading->pack_end(*chevron_, Gtk::PACK_SHRINK);
  header->add(*heading);
  header->signal_clicked().connect([this] { set_expanded(!open_); });
  widgets::setAccessibleName(*header, texts.mediaDetails());
  pack_start(*header, Gtk::PACK_SHRINK);

  const MediaDetailsText details = mediaDetailsText(item, texts);
  // The start margin set below comes to 24 + 24 + 16 = 64, the point where the titles of the
  // action rows begin.
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  // Under the title, as the action rows' subtitles stand under theirs.
  body->set_margin_start(kRowEdge + kIcon + kRowGap);
  body->set_margin_end(kRowEdge);
  body->set_margin_top(4);
  body->set_margin_bottom(8);
  if (!details.caption.empty()) {
    captionText_ = details.caption;
    caption_ = Gtk::make_managed<Gtk::Label>(foldedCaption(captionText_));
    caption_->set_name("media-caption");
    caption_->set_xalign(0);
    caption_->set_line_wrap(true);
    caption_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // The line limit works only on a label that both wraps and ellipsizes, so toggleCaption has to
    // change the limit and the ellipsis together.
    caption_->set_ellipsize(Pango::ELLIPSIZE_END);
    caption_->set_lines(kFoldedCaptionLines);
    caption_->get_style_context()->add_class("fg-textSecondary");
    theme::applyTextStyle(*caption_, theme::TextRole::bodyMedium);
    // The direction comes from the caption's own text, not from the page's language; whatever is
    // not detected as right-to-left is laid out left-to-right.
    const auto direction = localization::detectTextDirection(details.caption);
    caption_->set_direction(direction == localization::TextDirection::rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    widgets::setAccessibleName(*caption_, texts.mediaCaption());
    // A label has no window of its own to receive clicks, so an event box around it catches them.
    // The handler returns true to stop the event there.
    auto* tap = Gtk::make_managed<Gtk::EventBox>();
    tap->set_name("media-caption-toggle");
    tap->add(*caption_);
    tap->signal_button_release_event().connect([this](GdkEventButton*) {
      toggleCaption();
      return true;
    });
    body->pack_start(*tap, Gtk::PACK_SHRINK);
  }
  if (!details.technical.empty()) {
    auto* line = mutedLine(details.technical, "media-details-technical");
    // Read out as shown; what the facts are about comes after them.
    widgets::setAccessibleDescription(*line, details.technicalLabel);
    body->pack_start(*line, Gtk::PACK_SHRINK);
  }
  for (const std::string& date : details.dates) body->pack_start(*mutedLine(date, "media-details-date"), Gtk::PACK_SHRINK);
  pack_start(*body, Gtk::PACK_SHRINK);
  body_ = body;
  // The order matters. The body's children must be shown before the flag is set, since show_all
  // then skips the body; and the flag must be set so that the sheet's own later show_all does not
  // unfold it. Folding comes last, once `body_` and `chevron_` both exist.
  show_all();
  body_->set_no_show_all(true);
  set_expanded(false);
}

void MediaDetailsSection::set_expanded(bool open) {
  open_ = open;
  body_->set_visible(open);
  chevron_->set_from_icon_name(open ? "pan-up-symbolic" : "pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
}

// Switches the caption alone, apart from the section's own fold, so an expanded caption is still
// expanded after the section is closed and opened again. A limit of -1 means no limit.
void MediaDetailsSection::toggleCaption() {
  if (!caption_) return;
  expanded_ = !expanded_;
  caption_->set_text(expanded_ ? captionText_ : foldedCaption(captionText_));
  caption_->set_lines(expanded_ ? -1 : kFoldedCaptionLines);
  caption_->set_ellipsize(expanded_ ? Pango::ELLIPSIZE_NONE : Pango::ELLIPSIZE_END);
}

// Null means there is nothing to tell, and the caller has to check for it before packing the
// section.
MediaDetailsSection* makeMediaDetailsSection(const MediaItem& item, const l10n::AppLocalizations& texts) {
  if (!hasMediaDetails(item) || mediaDetailsText(item, texts).empty()) return nullptr;
  return Gtk::make_managed<MediaDetailsSection>(item, texts);
}

std::shared_ptr<widgets::ModalRoute> showEditDetailsDialog(Gtk::Widget& context, const MediaItem& item,
                                                           std::function<void(std::optional<EditedMediaDetails>)> done) {
  widgets::OverlayHost* host = widgets::OverlayHost::of(context);
  // Without an overlay host no dialog opens and `done` is not called, so a null result is the
  // caller's only sign.
  if (!host) return nullptr;
  const auto& texts = widgets::localizationsFor(context);
  auto* dialog = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  dialog->get_style_context()->add_class("app-dialog");
  dialog->set_name("edit-details-dialog");
  dialog->set_size_request(360, -1);
  widgets::setAccessibleRole(*dialog, ATK_ROLE_DIALOG);
  widgets::setAccessibleName(*dialog, texts.editDetails());
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_border_width(24);
  scroller->add(*column);
  dialog->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  auto* title = Gtk::make_managed<Gtk::Label>(texts.editDetails());
  title->set_xalign(0);
  theme::applyTextStyle(*title, theme::TextRole::headlineSmall);
  widgets::setAccessibleRole(*title, ATK_ROLE_HEADING);
  column->pack_start(*title, Gtk::PACK_SHRINK);

  // Adds a caption and its entry to the column, so the order of calls is the order on screen. The
  // entry is returned for the save handler to read.
  auto field = [&](const std::string& label, const std::string& name, const std::string& text, std::size_t cap) {
    auto* caption = Gtk::make_managed<Gtk::Label>(label);
    caption->set_xalign(0);
    caption->get_style_context()->add_class("fg-textSecondary");
    theme::applyTextStyle(*caption, theme::TextRole::labelMedium);
    column->pack_start(*caption, Gtk::PACK_SHRINK);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_name(name);
    entry->set_text(text);
    widgets::capGraphemes(*entry, cap);
    widgets::setAccessibleName(*entry, label);
    column->pack_start(*entry, Gtk::PACK_SHRINK);
    return entry;
  };
  Gtk::Entry* titleField = field(texts.editDetailsTitle(), "edit-details-title", item.title(), kMediaTitleMaxLength);
  Gtk::Entry* artistField = field(texts.editDetailsArtist(), "edit-details-artist", item.artist(), kMediaArtistMaxLength);
  auto* note = Gtk::make_managed<Gtk::Label>(texts.editDetailsNote());
  note->set_xalign(0);
  note->set_line_wrap(true);
  note->set_max_width_chars(40);
  theme::applyTextStyle(*note, theme::TextRole::bodySmall);
  column->pack_start(*note, Gtk::PACK_SHRINK);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  auto button = [&](const std::string& label, const std::string& name, const char* style) {
    auto* b = Gtk::make_managed<Gtk::Button>(label);
    b->set_name(name);
    b->get_style_context()->add_class(style);
    actions->pack_start(*b, Gtk::PACK_SHRINK);
    return b;
  };
  // Packed before the other two, so it stands first, and made only for an item whose details were
  // edited. It is null otherwise, hence the test before connecting it.
  Gtk::Button* reset = item.fields().detailsEdited ? button(texts.editDetailsReset(), "edit-details-reset", "text") : nullptr;
  Gtk::Button* cancel = button(texts.cancel(), "edit-details-cancel", "text");
  Gtk::Button* save = button(texts.save(), "edit-details-save", "filled");
  column->pack_start(*actions, Gtk::PACK_SHRINK);
  dialog->show_all();

  auto route = host->pushModal(*dialog, {});
  // The buttons' handlers hold the route weakly, so they do not keep it alive and do nothing once
  // it is gone.
  std::weak_ptr<widgets::ModalRoute> weak = route;
  if (reset) {
    reset->signal_clicked().connect([weak] {
      if (auto r = weak.lock()) r->close(EditedMediaDetails{});
    });
  }
  cancel->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close();
  });
  save->signal_clicked().connect([weak, titleField, artistField] {
    if (auto r = weak.lock())
      r->close(savedMediaDetails(titleField->get_text().raw(), artistField->get_text().raw()));
  });
  // Three outcomes reach `done`: save gives the entered details, reset gives a default
  // EditedMediaDetails, and closing without a result gives nullopt. Reset therefore differs from
  // cancel by having a value at all.
  route->onClosed([done = std::move(done)](const std::any& result) {
    if (!done) return;
    const auto* details = std::any_cast<EditedMediaDetails>(&result);
    done(details ? std::optional<EditedMediaDetails>(*details) : std::nullopt);
  });
  // Focus comes first because GTK by default selects an entry's text when it takes focus, which
  // would override a selection made earlier.
  titleField->grab_focus();
  // An opaque title is selected whole, so typing replaces it; else the cursor waits at its end.
  if (item.hasUnclearTitle()) {
    titleField->select_region(0, -1);
  } else {
    titleField->select_region(-1, -1);
    titleField->set_position(-1);
  }
  return route;
}

}  // namespace corvanta::library
