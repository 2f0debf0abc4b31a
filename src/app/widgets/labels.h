#pragma once

// Labels as screens build them: aligned to the leading edge and wrapping (between words, else
// anywhere) in one of the type scale's styles.

#include <string>

#include "app/domain/theme/corvanta_theme.h"

namespace Gtk {
class Label;
}

namespace corvanta::widgets {

// An empty label of `role`, named `name` when one is given.
Gtk::Label* wrappedLabel(theme::TextRole role, const std::string& name = {});

// A label in the small secondary text style (bodySmall in the secondary text colour).
Gtk::Label* noteLabel(const std::string& text = {});

}  // namespace corvanta::widgets
