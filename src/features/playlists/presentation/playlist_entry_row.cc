/*
 * Lays out one playlist entry as artwork, a text column and a strip of controls, and handles its
 * keys and taps. The constructor picks the widgets from the view it is given, so a different view
 * needs a new row; afterwards only the localized control names and the now-playing look of the
 * title change. Actions leave through the callbacks in the inputs, most of which may be empty.
 * Keyboard handling works on the list of currently focusable controls, which the row computes
 * afresh on each use, and the list outside can enter that strip or open the entry's menu through
 * the row.
 */
#include "features/playlists/presentation/playlist_entry_row.h"

#include <gtkmm.h>

#include <algorithm>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/chat_avatar_image.h"
#include "app/widgets/keyboard_focus.h"
#include "app/widgets/localizations.h"
#include "core/localization/text_direction.h"
#include "features/library/presentation/media_tile.h"
#include "features/library/presentation/selection_check.h"
#include "features/playback/presentation/now_playing_marker.h"
#include "l10n/app_localizations.h"

namespace corvanta::playlists {
namespace {

// The pixel size overrides the size that GTK would derive from ICON_SIZE_BUTTON. A null color
// class adds no class.
Gtk::Image* entryRowIcon(const char* name, int pixels, const char* colorClass) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(pixels);
  if (colorClass) icon->get_style_context()->add_class(colorClass);
  return icon;
}

// Kept apart from creating the button so that a handle made elsewhere gets the same look as the
// row's own buttons.
void styleEntryRowIconButton(Gtk::Button& button, const char* icon) {
  button.get_style_context()->add_class("icon");
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_valign(Gtk::ALIGN_CENTER);
  button.set_size_request(48, 48);
  button.add(*entryRowIcon(icon, 20, "fg-textMuted"));
}

Gtk::Button* entryRowIconButton(const char* icon) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  styleEntryRowIconButton(*button, icon);
  return button;
}

constexpr const char* kEntryHandleIcon = "format-justify-fill-symbolic";

}  // namespace

// Prepares a handle that the caller creates and passes in through the inputs. It sets only the
// look and the cursor; reacting to a press stays with the caller.
void stylePlaylistEntryHandle(Gtk::Button& handle) {
  styleEntryRowIconButton(handle, kEntryHandleIcon);
  // A widget has no GDK window before it is realized, so the cursor can't be set right away.
  handle.signal_realize().connect([&handle] {
    if (auto window = handle.get_window()) window->set_cursor(Gdk::Cursor::create(handle.get_display(), "grab"));
  });
}

PlaylistEntryRow::PlaylistEntryRow(state::ProviderContainer& container, PlaylistEntryRowInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), inputs_(std::move(inputs)) {
  set_name("playlist-entry-row");
  set_margin_start(8);
  set_margin_end(4);
  // These references point into inputs_, not the parameter, which has already been moved from.
  // They stay valid for the callbacks' lifetime because inputs_ belongs to the row.
  const auto& item = inputs_.item;
  const auto& view = inputs_.view;
  const auto& media = item.media();
  if (inputs_.selected) get_style_context()->add_class("bg-surface2");

  // Leading: artwork with the now-playing mark, or the unavailable box; inside the selection check.
  Gtk::Widget* leading = nullptr;
  // An unavailable entry gets neither artwork nor a now-playing mark, and further down it isn't
  // watched for playback either.
  if (item.isAvailable()) {
    auto* artwork = Gtk::make_managed<widgets::ArtworkImage>(container, inputs_.userId, media.id(),
                                                             media.kind() == library::MediaKind::video, 44, 8);
    leading = Gtk::make_managed<playback::NowPlayingMarker>(container, media.id(), 8, *artwork);
  } else {
    auto* box = Gtk::make_managed<Gtk::Box>();
    // The same 44 as the artwork above, so that titles line up between available and unavailable
    // entries.
    box->set_size_request(44, 44);
    box->get_style_context()->add_class("bg-surface2");
    auto* icon = entryRowIcon("action-unavailable-symbolic", 20, "fg-textMuted");
    // Centred by packing, not hexpand: hexpand would spread to the row and push the box inwards.
    icon->set_halign(Gtk::ALIGN_CENTER);
    box->pack_start(*icon, true, true);
    leading = box;
  }
  auto* check = Gtk::make_managed<library::SelectionCheck>();
  check->setChild(*leading);
  check->setSelected(inputs_.selected);
  check->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*check, false, false);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->set_valign(Gtk::ALIGN_CENTER);
  title_ = Gtk::make_managed<Gtk::Label>(view.title);
  title_->set_name("playlist-entry-title");
  title_->set_xalign(0);
  title_->set_ellipsize(Pango::ELLIPSIZE_END);
  title_->set_lines(1);
  theme::applyTextStyle(*title_, theme::TextRole::bodyLarge);
  column->pack_start(*title_, false, false);

  // The line sits in the column itself unless a source chat goes before it.
  Gtk::Box* subtitle = column;
  // With a source chat, avatar and chat title share a horizontal line with the entry's text;
  // without one, no extra box is made and subtitle remains the column.
  if (view.sourceTitle) {
    subtitle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    auto* sourceBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    sourceBox->pack_start(*Gtk::make_managed<widgets::ChatAvatarImage>(container, inputs_.userId, view.sourceChatId, 16,
                                                                        "corvanta-forum-symbolic"),
                          false, false);
    // The visible title is isolated so its direction doesn't disturb the neighbouring text; the
    // accessible name below takes the plain title.
    source_ = Gtk::make_managed<Gtk::Label>(localization::bidiIsolate(*view.sourceTitle));
    source_->set_ellipsize(Pango::ELLIPSIZE_END);
    source_->set_lines(1);
    source_->get_style_context()->add_class("fg-telegram");
    theme::applyTextStyle(*source_, theme::TextRole::labelSmall);
    sourceBox->pack_start(*source_, false, true);
    widgets::setAccessibleName(*sourceBox, *view.sourceTitle);
    subtitle->pack_start(*sourceBox, false, true);
  }
  line_ = Gtk::make_managed<Gtk::Label>(view.line);
  line_->set_name("playlist-entry-line");
  line_->set_xalign(0);
  line_->set_ellipsize(Pango::ELLIPSIZE_END);
  line_->set_lines(1);
  line_->get_style_context()->add_class("fg-textSecondary");
  theme::applyTextStyle(*line_, theme::TextRole::bodySmall);
  // The gap is needed only between two visible texts: with a source title and an empty line, the
  // margin would just take width from the title.
  if (view.sourceTitle && !view.line.empty()) line_->set_margin_start(8);
  // The line goes straight into the column here, since packing the column into itself, as the
  // other branch would, can't work.
  if (subtitle == column) {
    column->pack_start(*line_, false, false);
  } else {
    subtitle->pack_start(*line_, true, true);
    column->pack_start(*subtitle, false, false);
  }
  pack_start(*column, true, true);

  trailing_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  trailing_->set_name("playlist-entry-trailing");
  if (view.archiveNotice) {
    // The notice becomes a button only if a retry is both allowed and wired up; otherwise it is a
    // passive icon that carries the notice as tooltip and accessible name.
    if (view.canRetryArchive && inputs_.onRetryArchive) {
      archiveRetry_ = entryRowIconButton("bookmark-new-symbolic");
      archiveRetry_->set_name("playlist-entry-archive-retry");
      // No test for an empty callback is needed, because the button is made only when one is set.
      archiveRetry_->signal_clicked().connect([this] { inputs_.onRetryArchive(); });
      trailing_->pack_start(*archiveRetry_, false, false);
    } else {
      auto* mark = entryRowIcon("user-bookmarks-symbolic", 20, "fg-textMuted");
      mark->set_tooltip_text(*view.archiveNotice);
      widgets::setAccessibleName(*mark, *view.archiveNotice);
      archiveMark_ = mark;
      trailing_->pack_start(*mark, false, false);
    }
  }
  // Three cases: no value means no button, an empty string means a button with the smiley, and
  // other text becomes the button's label.
  if (view.reactions) {
    reaction_ = Gtk::make_managed<Gtk::Button>();
    reaction_->set_name("playlist-entry-react");
    reaction_->set_relief(Gtk::RELIEF_NONE);
    reaction_->set_size_request(48, 48);
    reaction_->set_valign(Gtk::ALIGN_CENTER);
    if (view.reactions->empty()) {
      reaction_->add(*entryRowIcon("face-smile-symbolic", 20, "fg-textMuted"));
    } else {
      reaction_->set_label(*view.reactions);
    }
    reaction_->signal_clicked().connect([this] {
      if (inputs_.onReact) inputs_.onReact();
    });
    trailing_->pack_start(*reaction_, false, false);
  }
  more_ = Gtk::make_managed<library::MediaMoreButton>(container);
  library::MediaActionsOptions options;
  // An entry that can't be played is offered no favorite toggle, and the queue and download
  // actions are switched off for it below. Removal stays available.
  options.onToggleFavorite = view.playable ? inputs_.onToggleFavorite : nullptr;
  options.removal = library::MediaRowRemoval::playlist;
  options.onRemove = inputs_.onRemove;
  // Without reordering, onMove stays unset in the menu's options, whatever the inputs hold.
  if (view.reorderable) options.onMove = inputs_.onMove;
  options.canMoveUp = view.canMoveUp;
  options.canMoveDown = view.canMoveDown;
  options.queueActions = view.playable;
  options.downloadAction = view.playable;
  more_->setItem(media, inputs_.userId, std::move(options));
  trailing_->pack_start(*more_, false, false);
  if (view.reorderable) {
    // A handle from the caller is used as it comes: the row only names and packs it, and
    // onDragStart is not connected to it.
    if (inputs_.handle) {
      handle_ = inputs_.handle;
    } else {
      handle_ = entryRowIconButton(kEntryHandleIcon);
      // Uses pressed rather than clicked, since clicked arrives only on release, too late to start
      // a drag.
      handle_->signal_pressed().connect([this] {
        if (inputs_.onDragStart) inputs_.onDragStart();
      });
      handle_->signal_realize().connect([this] {
        if (auto window = handle_->get_window())
          window->set_cursor(Gdk::Cursor::create(handle_->get_display(), "grab"));
      });
    }
    handle_->set_name("playlist-entry-handle");
    trailing_->pack_start(*handle_, false, false);
  }
  trailing_->set_visible(view.showsControls);
  // Hiding alone isn't enough: the show_all() at the end, or one on a parent, would bring the
  // strip back.
  trailing_->set_no_show_all(!view.showsControls);
  pack_start(*trailing_, false, false);

  // The row's own texts are its controls' names; the rest comes translated in the view.
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    auto name = [](Gtk::Widget* widget, const std::string& text) {
      // Which controls exist depends on the view, so absent ones are skipped. The archive mark
      // isn't named here, as its notice comes already translated.
      if (!widget) return;
      widget->set_tooltip_text(text);
      widgets::setAccessibleName(*widget, text);
    };
    name(archiveRetry_, texts.playlistItemArchiveRetry());
    name(reaction_, texts.reactionAdd());
    name(handle_, texts.reorderHandle());
  });
  if (item.isAvailable()) {
    playback::watchNowPlaying(*this, container, media.id(), [this](bool current) { applyCurrent(current); });
  }
  // The row is no stop of its own: the list's cursor stands for it, and its controls come after it.
  signal_key_press_event().connect(sigc::mem_fun(*this, &PlaylistEntryRow::onKey), false);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  show_all();
}

// Lists the controls in the order they are packed, which is the order the arrow keys follow. The
// archive mark is left out because it is only an icon.
std::vector<Gtk::Widget*> PlaylistEntryRow::controls() const {
  std::vector<Gtk::Widget*> shown;
  if (!trailing_->get_visible()) return shown;
  for (Gtk::Widget* control : {static_cast<Gtk::Widget*>(archiveRetry_), static_cast<Gtk::Widget*>(reaction_),
                               static_cast<Gtk::Widget*>(more_), static_cast<Gtk::Widget*>(handle_)})
    if (control && widgets::takesFocusNow(*control)) shown.push_back(control);
  return shown;
}

// Entry point for the list's cursor. False means that nothing could take the focus, so it stays
// where it was.
bool PlaylistEntryRow::enterControls() {
  const std::vector<Gtk::Widget*> shown = controls();
  if (shown.empty()) return false;
  shown.front()->grab_focus();
  return true;
}

// False when the strip is hidden or the menu button holds no item, so onKey leaves the key
// unhandled in those cases.
bool PlaylistEntryRow::openActions() {
  if (!trailing_->get_visible() || !more_->item()) return false;
  more_->open();
  return true;
}

bool PlaylistEntryRow::onKey(GdkEventKey* event) {
  // Drops lock states such as Caps Lock, so that only real modifiers count in the comparisons
  // below.
  const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  // The context-menu keys open the entry's actions from any of its controls, as from the list's cursor.
  if ((event->keyval == GDK_KEY_Menu && mods == 0) || (event->keyval == GDK_KEY_F10 && mods == GDK_SHIFT_MASK))
    return openActions();
  Gtk::Widget* focus = widgets::keyboardFocusIn(*this);
  // Keys are left alone when the focus is outside the row or a modifier is held, so Ctrl+Left, for
  // example, passes on.
  if (!focus || mods != 0) return false;
  // On the handle, the arrows up and down move the entry one place: the keyboard's drag.
  if (focus == handle_ && inputs_.onMove && inputs_.view.reorderable) {
    const bool up = event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up;
    const bool down = event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down;
    if (up || down) {
      // At the end of the list the key is still consumed. On the first entry, Up moves nothing,
      // and returning true stops GTK from using the arrow to move the focus off the handle.
      if (!(up ? inputs_.view.canMoveUp : inputs_.view.canMoveDown)) return true;
      // The list builds its rows again for the new order, this one with them: the call runs from a copy.
      const auto move = inputs_.onMove;
      move(up ? library::MediaRowMove::up : library::MediaRowMove::down);
      return true;
    }
  }
  if (event->keyval != GDK_KEY_Left && event->keyval != GDK_KEY_Right) return false;
  // The arrows go from control to control by the reading direction; back past the first, to the
  // list's cursor on this row.
  const bool towardsEnd = (event->keyval == GDK_KEY_Right) == (get_direction() != Gtk::TEXT_DIR_RTL);
  // Right in a left-to-right row gives true == true, and Left in a right-to-left row gives false
  // == false, so both move towards the end; the other two pairings move back.
  return widgets::moveAmongControls(*this, controls(), towardsEnd);
}

// While a selection is active, a tap does what a long press does and never plays. Outside a
// selection, a tap on an unplayable entry does nothing.
void PlaylistEntryRow::tap() {
  if (inputs_.selectionActive) {
    if (inputs_.onLongPress) inputs_.onLongPress();
    return;
  }
  if (inputs_.view.playable && inputs_.onTap) inputs_.onTap();
}

void PlaylistEntryRow::longPress() {
  if (inputs_.onLongPress) inputs_.onLongPress();
}

void PlaylistEntryRow::applyCurrent(bool current) {
  current_ = current;
  auto style = title_->get_style_context();
  if (current) {
    style->add_class("fg-accent");
    // The title has to be escaped because it is parsed as markup here: a title such as "A & B"
    // becomes "A &amp; B" and shows as written, in bold.
    title_->set_markup("<b>" + Glib::Markup::escape_text(inputs_.view.title) + "</b>");
  } else {
    style->remove_class("fg-accent");
    // Setting plain text also drops the bold markup, and the title needs no escaping on this path.
    title_->set_text(inputs_.view.title);
  }
}

}  // namespace corvanta::playlists
