#pragma once

// Where the application's files lie, each named once: the stores build their paths from these names,
// the desktop runner keeps its window's size by them, and the sweep of left-over temporaries
// (leftoverPlaces, beside the writer) looks in the same places. No dependencies: the runner includes it.

namespace corvanta::storage::places {

// Files directly in the support folder.
inline constexpr char kPreferencesFile[] = "preferences.json";

// The session's folder below the support folder, and its file.
inline constexpr char kSessionFolder[] = "session";
inline constexpr char kSessionFile[] = "session.json";
// The session's temporary of earlier builds, which had one fixed name, beside the session file.
inline constexpr char kSessionFileOfEarlierBuilds[] = "session.json.pending";

// Folders below the support folder that hold one folder per user, each written through the writer.
inline constexpr char kDownloadQueueFolder[] = "offline-queue";
inline constexpr char kOfflineLibraryFolder[] = "offline-library";
inline constexpr char kHomeSnapshotsFolder[] = "home-snapshots";
inline constexpr char kPlaylistCacheFolder[] = "playlists";
inline constexpr const char* kPerUserFolders[] = {kDownloadQueueFolder, kOfflineLibraryFolder, kHomeSnapshotsFolder,
                                                  kPlaylistCacheFolder};

// The desktop runner's folder in the user's configuration folder, and its window's size file there,
// written through GLib.
inline constexpr char kShellConfigFolder[] = "corvanta";
inline constexpr char kWindowSizeFile[] = "window.ini";

}  // namespace corvanta::storage::places
