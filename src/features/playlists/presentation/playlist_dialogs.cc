/*
 * Asks the user for a playlist's name and kind, or for a yes, in modal dialogs and carries the
 * answer to the playlists controller. The name dialog sends Enter, Save and Close through one
 * finishing step that hands its answer to a callback; the prompt turns that callback into an
 * awaited result by closing the modal route with it. The rename flow is layered on the same
 * prompt. Flows take a life token from the context widget before they first suspend and test it
 * afterwards, since the widget may be destroyed meanwhile; a failure is shown only while it lives.
 */
#include "features/playlists/presentation/playlist_dialogs.h"

#include <gtkmm.h>

#include <any>
#include <memory>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/small_views.h"
#include "app/widgets/widget_life.h"
#include "core/async/awaiters.h"
#include "core/localization/text_direction.h"
#include "features/playlists/application/playlist_texts.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/presentation/playlist_view_parts.h"
#include "l10n/app_localizations.h"
#include "app/widgets/toggle_switch.h"

namespace corvanta::playlists {
namespace {

// The token expires with the widget it was taken from, so a flow asks this after a co_await and
// before it touches the context again.
bool gone(const std::weak_ptr<bool>& life) { return life.expired(); }

// Builds one segment with its icon but no text. The label goes back through the reference, because
// the picker fills it from its localization callback and again when the language changes.
Gtk::RadioButton* kindSegment(const std::string& icon, Gtk::Label*& label, const std::string& name) {
  auto* button = Gtk::make_managed<Gtk::RadioButton>();
  button->set_mode(false);  // a segment, without a check mark
  button->set_name(name);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  content->set_halign(Gtk::ALIGN_CENTER);
  content->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
  label = Gtk::make_managed<Gtk::Label>();
  content->pack_start(*label, Gtk::PACK_SHRINK);
  button->add(*content);
  return button;
}

// Bridges the callback-style question to a coroutine: the button's answer resolves the completion,
// and the awaiting flow resumes with that value. The question is copied into the lambda, while the
// context is only referenced.
async::Task<bool> confirmed(Gtk::Widget& context, widgets::ConfirmQuestion question) {
  auto start = [&context, question](async::Completion<bool> done) {
    widgets::askToConfirm(context, question, [done](bool yes) { done.resolve(yes); });
  };
  co_return co_await async::fromCallback<bool>(start);
}

}  // namespace

void showPlaylistError(Gtk::Widget& context, const std::exception_ptr& error) {
  widgets::MessengerRef::of(context).show(playlistErrorMessage(widgets::localizationsFor(context), error));
}

PlaylistKindPicker::PlaylistKindPicker(PlaylistKind selected, std::function<void(PlaylistKind)> onChanged)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  get_style_context()->add_class("linked");
  // The kit's segmented look marks the chosen segment.
  get_style_context()->add_class("segmented");
  get_style_context()->add_class("playlist-kind-picker");
  Gtk::Label* audioLabel = nullptr;
  Gtk::Label* videoLabel = nullptr;
  audio_ = kindSegment("audio-x-generic-symbolic", audioLabel, "playlist-kind-audio");
  video_ = kindSegment("video-x-generic-symbolic", videoLabel, "playlist-kind-video");
  // Joining the group makes the two segments exclude each other, which lets selected() look at the
  // video segment alone.
  video_->join_group(*audio_);
  (selected == PlaylistKind::video ? video_ : audio_)->set_active(true);
  pack_start(*audio_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*video_, Gtk::PACK_EXPAND_WIDGET);
  set_homogeneous(true);
  // The handlers are connected after the initial set_active, so building the picker doesn't report
  // the starting kind as a change.
  for (auto [button, kind] : {std::pair{audio_, PlaylistKind::audio}, std::pair{video_, PlaylistKind::video}}) {
    button->signal_toggled().connect([button, kind, onChanged] {
      // A switch toggles both buttons. Going from audio to video, the audio button fires while
      // inactive and is skipped, then the video one fires while active and reports video, so the
      // callback runs once.
      if (button->get_active() && onChanged) onChanged(kind);
    });
  }
  widgets::onLocalizationChanged(*this, [audioLabel, videoLabel](const l10n::AppLocalizations& t) {
    audioLabel->set_text(t.playlistKindAudio());
    videoLabel->set_text(t.video());
  });
}

PlaylistKind PlaylistKindPicker::selected() const {
  return video_->get_active() ? PlaylistKind::video : PlaylistKind::audio;
}

// With no kind given, kind_ starts on audio and the picker starts from the same value, so saving
// without touching the picker answers audio.
PlaylistNameDialog::PlaylistNameDialog(Options options, std::function<void(std::optional<NewPlaylistAnswer>)> onDone)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      kind_(options.kind.value_or(PlaylistKind::audio)),
      onDone_(std::move(onDone)) {
  get_style_context()->add_class("app-dialog");
  set_name("playlist-name-dialog");
  set_size_request(340, -1);
  widgets::setAccessibleRole(*this, ATK_ROLE_DIALOG);
  widgets::setAccessibleName(*this, options.title);

  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  body->set_margin_start(24);
  body->set_margin_end(24);
  body->set_margin_top(24);
  auto* title = widgets::wrappedLabel(theme::TextRole::headlineSmall, "playlist-name-title");
  title->set_text(options.title);
  title->set_margin_bottom(16);
  body->pack_start(*title, Gtk::PACK_SHRINK);

  auto* fieldLabel = widgets::noteLabel();
  fieldLabel->set_margin_bottom(4);
  body->pack_start(*fieldLabel, Gtk::PACK_SHRINK);
  auto* field = Gtk::make_managed<widgets::AutoDirectionTextField>();
  field_ = field;
  field_->set_name("playlist-name-field");
  field_->set_max_length(kPlaylistNameMaxLength);  // GTK counts characters, not bytes
  field_->set_text(options.initialName);
  // Enter is handled by the activate signal below, which calls save() directly and needs no
  // default widget in the window.
  field_->set_activates_default(false);
  field_->signal_activate().connect([this] { save(); });
  body->pack_start(*field_, Gtk::PACK_SHRINK);

  if (!options.kind) {
    // The picker writes each change into kind_, and save() reads only that. Without a picker kind_
    // keeps the kind from the options.
    picker_ = Gtk::make_managed<PlaylistKindPicker>(kind_, [this](PlaylistKind kind) { kind_ = kind; });
    picker_->set_margin_top(12);
    body->pack_start(*picker_, Gtk::PACK_SHRINK);
  }

  Gtk::Label* lineTitle = nullptr;
  Gtk::Label* lineHint = nullptr;
  // This tests whether a default was given, not its value: a default of false still builds the
  // switch, turned off.
  if (options.archiveDefault) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    line->set_margin_top(12);
    auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    lineTitle = widgets::wrappedLabel(theme::TextRole::bodyLarge);
    words->pack_start(*lineTitle, Gtk::PACK_SHRINK);
    lineHint = widgets::noteLabel();
    words->pack_start(*lineHint, Gtk::PACK_SHRINK);
    line->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
    archive_ = Gtk::make_managed<widgets::ToggleSwitch>();
    archive_->set_name("playlist-archive-switch");
    archive_->set_active(*options.archiveDefault);
    archive_->set_valign(Gtk::ALIGN_CENTER);
    line->pack_start(*archive_, Gtk::PACK_SHRINK);
    body->pack_start(*line, Gtk::PACK_SHRINK);
  }
  pack_start(*body, Gtk::PACK_SHRINK);

  auto* actions = playlistDialogActions();
  close_ = Gtk::make_managed<Gtk::Button>();
  close_->set_name("playlist-name-close");
  close_->get_style_context()->add_class("text");
  save_ = Gtk::make_managed<Gtk::Button>();
  save_->set_name("playlist-name-save");
  save_->get_style_context()->add_class("filled");
  close_->signal_clicked().connect([this] { close(); });
  save_->signal_clicked().connect([this] { save(); });
  actions->pack_start(*close_, Gtk::PACK_SHRINK);
  actions->pack_start(*save_, Gtk::PACK_SHRINK);
  pack_start(*actions, Gtk::PACK_SHRINK);
  widgets::onLocalizationChanged(*this, [this, fieldLabel, lineTitle, lineHint](const l10n::AppLocalizations& t) {
    fieldLabel->set_text(t.playlistName());
    widgets::setAccessibleName(*field_, t.playlistName());
    // archive_ and the two line labels are created together, so this one test also guards the
    // label pointers, which are null without the switch.
    if (archive_) {
      lineTitle->set_text(t.playlistArchiveSetting());
      lineHint->set_text(t.newPlaylistArchiveHint());
      widgets::setAccessibleName(*archive_, t.playlistArchiveSetting());
      widgets::setAccessibleDescription(*archive_, t.newPlaylistArchiveHint());
    }
    close_->set_label(t.close());
    save_->set_label(t.save());
  });
  show_all();
}

void PlaylistNameDialog::save() {
  // A dialog without the switch answers false for archiving. The raw text goes on unchecked here;
  // nameDialogAnswer decides whether it makes an answer.
  finish(nameDialogAnswer(field_->get_text().raw(), kind_, archive_ && archive_->get_active()));
}

void PlaylistNameDialog::close() { finish(std::nullopt); }

void PlaylistNameDialog::finish(std::optional<NewPlaylistAnswer> answer) {
  // The callback is moved out before it runs, so a second Save, Enter or Close finds it empty and
  // does nothing. The local copy also keeps the callable alive if closing the route destroys this
  // dialog during the call.
  if (auto done = std::exchange(onDone_, nullptr)) done(std::move(answer));
}

async::Task<std::optional<NewPlaylistAnswer>> promptNewPlaylist(Gtk::Widget& context, NewPlaylistPrompt prompt) {
  widgets::OverlayHost* host = widgets::OverlayHost::of(context);
  if (!host) co_return std::nullopt;
  const auto& texts = widgets::localizationsFor(context);
  // The dialog needs its callback before pushModal has returned a route, so both share this slot,
  // filled right after the push. It holds a weak pointer, so the dialog's callback doesn't keep
  // its own route alive.
  auto route = std::make_shared<std::weak_ptr<widgets::ModalRoute>>();
  auto* dialog = Gtk::make_managed<PlaylistNameDialog>(
      PlaylistNameDialog::Options{.title = prompt.title.value_or(texts.newPlaylist()),
                                  .initialName = prompt.initialName,
                                  .archiveDefault = prompt.archiveToSaved,
                                  .kind = prompt.kind},
      [route](std::optional<NewPlaylistAnswer> answer) {
        if (auto open = route->lock()) open->close(std::move(answer));
      });
  widgets::ModalOptions centred;
  centred.placement = widgets::ModalPlacement::centered;
  auto opened = host->pushModal(*dialog, centred);
  *route = opened;
  // Focus is taken only after the push, when the field sits in the host's widget tree; the user
  // can type at once.
  dialog->nameField().grab_focus();
  const std::any result = co_await modalResult(opened);
  // The pointer form of any_cast gives null instead of throwing when the result is empty or of
  // another type, so a route closed without the dialog's own answer counts as none. The type must
  // match what the callback passes to close().
  const auto* answer = std::any_cast<std::optional<NewPlaylistAnswer>>(&result);
  co_return answer ? *answer : std::nullopt;
}

async::Task<std::optional<std::string>> promptPlaylistName(Gtk::Widget& context, std::string currentName,
                                                           std::string title) {
  // The kind is set only to keep the picker away, and the kind in the answer is dropped below.
  // archiveToSaved stays unset, so there is no switch either.
  NewPlaylistPrompt prompt{.title = std::move(title), .initialName = std::move(currentName), .kind = PlaylistKind::audio};
  const auto answer = co_await promptNewPlaylist(context, std::move(prompt));
  if (!answer) co_return std::nullopt;
  co_return answer->name;
}

async::Task<void> renamePlaylistFlow(Gtk::Widget& context, state::ProviderContainer& container, Playlist playlist) {
  const auto life = widgets::lifeOf(context);
  const auto name =
      co_await promptPlaylistName(context, playlist.name(), widgets::localizationsFor(context).renamePlaylist());
  // Stops on Close or a blank name, and also when the context died while the dialog was open,
  // before the controller is asked for anything.
  if (!name || gone(life)) co_return;
  try {
    co_await container.controller(playlistsControllerProvider).rename(playlist.id(), *name);
  } catch (...) {
    if (!gone(life)) showPlaylistError(context, std::current_exception());
  }
}

async::Task<void> deletePlaylistFlow(Gtk::Widget& context, state::ProviderContainer& container, Playlist playlist) {
  const auto life = widgets::lifeOf(context);
  const auto& texts = widgets::localizationsFor(context);
  // Only a partner playlist seen by someone other than its owner is left; the owner of a partner
  // playlist gets the delete wording.
  const bool leave = playlist.type() == PlaylistType::partner && !playlist.viewerIsOwner();
  // Isolating the name keeps a right-to-left name from reordering the words around it in a
  // left-to-right sentence, and the reverse.
  const std::string name = localization::bidiIsolate(playlist.name());
  const std::string title = leave ? texts.leavePartnerPlaylist() : texts.deletePlaylist();
  widgets::ConfirmQuestion question{
      .title = title,
      .body = leave ? texts.leavePartnerPlaylistDescription(name) : texts.deletePlaylistDescription(name),
      .noLabel = texts.cancel(),
      .yesLabel = title,
      .yesInErrorColours = true,
      .name = "playlist-delete-dialog"};
  const bool yes = co_await confirmed(context, std::move(question));
  if (!yes || gone(life)) co_return;
  try {
    // Leaving and deleting make the same call; the choice above changes only the texts of the
    // question.
    co_await container.controller(playlistsControllerProvider).deletePlaylist(playlist.id());
  } catch (...) {
    if (!gone(life)) showPlaylistError(context, std::current_exception());
  }
}

async::Task<bool> ensureArchiveConsent(Gtk::Widget& context, state::ProviderContainer& container) {
  const auto life = widgets::lifeOf(context);
  try {
    co_await grantArchiveConsent(container);
    // Reached only when the grant didn't throw. Any exception falls through to the false at the
    // end, even if the context is gone and no message could be shown.
    co_return true;
  } catch (...) {
    if (!gone(life)) showPlaylistError(context, std::current_exception());
  }
  co_return false;
}

}  // namespace corvanta::playlists
