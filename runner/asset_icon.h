#pragma once

#include <glib.h>

// The theme icon used when an icon asset is missing.
#define CORVANTA_FALLBACK_ICON_NAME "media-playback-start"

// The path of an image asset beside the running executable ("assets/images/<file_name>"), or the
// fallback theme icon name when that file does not exist or the executable cannot be found.
// Newly allocated.
char* asset_icon_path(const char* file_name);

// The same lookup below a given executable folder (NULL: not known).
char* asset_icon_path_in(const char* executable_dir, const char* file_name);
