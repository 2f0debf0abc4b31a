#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/overlay_host.h"

namespace Gtk {
class Button;
}

namespace corvanta::widgets {

// A row of a list of choices (managed, empty): one of a group of radio buttons to assistive
// technology, checked when it is the `current` choice.
Gtk::Button* makeChoiceRowButton(bool current);

// One choice of the option selector: its value (compared by value), label and optional icon name.
template <typename T>
struct AppOption {
  T value;
  std::string label;
  std::string iconName;  // empty: no icon
};

// The untyped core: rows by index; `done` gets the chosen index, or none when closed without a choice.
struct OptionRow {
  std::string label;
  std::string iconName;
};
std::shared_ptr<ModalRoute> showOptionSelectorRows(Gtk::Widget& context, const std::string& title,
                                                   const std::vector<OptionRow>& rows, std::optional<size_t> selected,
                                                   const std::string& closeLabel,
                                                   std::function<void(std::optional<size_t>)> done);

// A single-choice dialog on the window's root host: min(window width - 48, 480) by
// min(window height * 0.8, 480), a heading, the options with a check on the selected one, and a close
// button. Keyboard focus starts on the selected row (else the first) and returns, when the dialog has
// closed, to the element that had it before. `done` gets the chosen value, or none.
template <typename T>
std::shared_ptr<ModalRoute> showAppOptionSelector(Gtk::Widget& context, const std::string& title,
                                                  const std::vector<AppOption<T>>& options,
                                                  const std::optional<T>& selected, const std::string& closeLabel,
                                                  std::function<void(std::optional<T>)> done) {
  std::vector<OptionRow> rows;
  std::optional<size_t> selectedIndex;
  std::vector<T> values;
  for (size_t i = 0; i < options.size(); ++i) {
    rows.push_back({options[i].label, options[i].iconName});
    values.push_back(options[i].value);
    if (!selectedIndex && selected && options[i].value == *selected) selectedIndex = i;
  }
  return showOptionSelectorRows(context, title, rows, selectedIndex, closeLabel,
                                [values = std::move(values), done = std::move(done)](std::optional<size_t> index) {
                                  if (!done) return;
                                  if (index && *index < values.size()) {
                                    done(values[*index]);
                                  } else {
                                    done(std::nullopt);
                                  }
                                });
}

}  // namespace corvanta::widgets
