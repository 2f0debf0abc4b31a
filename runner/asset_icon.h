#pragma once

#include <glib.h>

// The theme icon used when an icon asset is missing and the icon theme has no application icon.
#define CORVANTA_FALLBACK_ICON_NAME "media-playback-start"

// The path of an image asset beside the running executable ("assets/images/<file_name>"). When
// that file does not exist or the executable cannot be found: the application icon's name (the
// application id) when the icon theme has it (an installed program), else the fallback theme icon
// name. Newly allocated.
char* asset_icon_path(const char* file_name);

// The same lookup below a given executable folder (NULL: not known).
char* asset_icon_path_in(const char* executable_dir, const char* file_name);
