#pragma once

// Ties a provider watch to a widget's lifetime: the widget is told the current value at once and on
// every change, until the widget is destroyed; then the watch goes (and the provider may be disposed).
//
//   widgets::bindWatch(*label, container, playbackControllerProvider,
//                      [label](const PlaybackState& s) { label->set_text(s.title); });

#include <utility>

#include "core/state/provider.h"

namespace Gtk {
class Widget;
}

namespace corvanta::widgets {

// Keeps `subscription` until `widget` is destroyed.
void bindToWidget(Gtk::Widget& widget, state::Subscription subscription);

template <typename P, typename F>
void bindWatch(Gtk::Widget& widget, state::ProviderContainer& container, const P& provider, F onChange) {
  bindToWidget(widget, container.listen(provider, std::move(onChange), /*fireImmediately=*/true));
}

}  // namespace corvanta::widgets
