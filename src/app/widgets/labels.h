#pragma once

// Labels as screens build them: aligned to the leading edge and wrapping (between words, else
// anywhere) in one of the type scale's styles.

#include <optional>
#include <string>

#include "app/domain/theme/corvanta_theme.h"
#include "core/localization/text_direction.h"

namespace Gtk {
class Label;
}

namespace corvanta::widgets {

// An empty label of `role`, named `name` when one is given.
Gtk::Label* wrappedLabel(theme::TextRole role, const std::string& name = {});

// A label in the small secondary text style (bodySmall in the secondary text colour).
Gtk::Label* noteLabel(const std::string& text = {});

// Sets a text that keeps its own direction (a description or a name from elsewhere) on a label of
// the page: each paragraph reads in `own` direction (without one, that of its first strong letter),
// but starts at the label's start side like the page's other paragraphs, rather than at the side its
// own direction would pick. A paragraph that already reads and aligns so is set as it is.
void setTextInOwnDirection(Gtk::Label& label, const std::string& text,
                           std::optional<localization::TextDirection> own = std::nullopt);

}  // namespace corvanta::widgets
