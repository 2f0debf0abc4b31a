#pragma once

// How a playlist is drawn wherever it shows as a line or a tile: its cover from the artwork of its
// cover media, and for a partner playlist the partner's photo inside a ring in the two brand
// colours, closed once the partner has joined and open while the playlist waits for them.

#include <gtkmm/overlay.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/domain/theme/argb.h"
#include "app/widgets/artwork_layer.h"
#include "features/playlists/domain/playlist.h"

namespace Cairo {
class Context;
}
namespace corvanta::state {
class ProviderContainer;
}

namespace corvanta::playlists {

// A square cover of `size`: the kind's icon on a placeholder without cover media, one artwork, or
// a 2 × 2 mosaic of the first four on large covers.
class PlaylistCover : public Gtk::Overlay {
 public:
  PlaylistCover(state::ProviderContainer& container, std::string userId, std::vector<std::string> coverMediaIds,
                PlaylistKind kind, double size);
};

// Paints the ring into a square of `size` × `size` at the origin: a stroke whose colour runs
// first → second → first clockwise from twelve o'clock, with round caps on an open ring.
void paintPartnerRing(const Cairo::RefPtr<Cairo::Context>& cr, double size, theme::Argb first, theme::Argb second,
                      double strokeWidth, bool waiting);

// The ring (accent and telegram colours of the tokens) with `avatar` (managed, or null) clipped
// round and inset inside it. Windowless, so that inside a button a press on it reaches the button.
class PartnerRing : public widgets::PaintedFace {
 public:
  PartnerRing(double size, bool waiting, Gtk::Widget* avatar = nullptr);
  bool waiting() const { return waiting_; }

 private:
  double size_;
  bool waiting_;
};

// The ring of one playlist with its partner's chat photo (none without a partner chat).
class PartnerFace : public PartnerRing {
 public:
  PartnerFace(state::ProviderContainer& container, const std::string& userId, const Playlist& playlist, double size);
};

}  // namespace corvanta::playlists
