/*
 * Chains the prompt, the consent and the create call of a new playlist in one coroutine, which
 * ends without a result once the widget it started from is gone.
 */
#include "features/playlists/presentation/playlist_creation.h"

#include <gtkmm/widget.h>

#include "app/widgets/widget_life.h"
#include "features/playlists/application/playlist_flow_rules.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/presentation/playlist_dialogs.h"

namespace corvanta::playlists {

async::Task<std::optional<Playlist>> createPlaylistFlow(Gtk::Widget& context, state::ProviderContainer& container,
                                                        std::optional<PlaylistKind> kind) {
  // Taken before the first await: `context` can be destroyed while a step is waiting, so the token
  // is tested before the widget is used again.
  const auto life = widgets::lifeOf(context);
  const bool archive = co_await archiveDefault(container);
  if (life.expired()) co_return std::nullopt;
  NewPlaylistPrompt prompt{.kind = kind, .archiveToSaved = archive};
  const auto answer = co_await promptNewPlaylist(context, std::move(prompt));
  if (!answer || life.expired()) co_return std::nullopt;
  bool archiveToSaved = false;
  if (answer->archiveToSaved) {
    archiveToSaved = co_await ensureArchiveConsent(context, container);
    if (life.expired()) co_return std::nullopt;
  }
  std::exception_ptr failure;
  try {
    // Awaited inside the try, because a failure is thrown here when the coroutine resumes.
    co_return co_await container.controller(playlistsControllerProvider).create(answer->name, archiveToSaved,
                                                                                answer->kind);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!life.expired()) showPlaylistError(context, failure);
  co_return std::nullopt;
}

}  // namespace corvanta::playlists
