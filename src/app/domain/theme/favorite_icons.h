#pragma once

// The favourite mark, the same in every place that shows one: a filled heart (painted in the
// accent colour by its caller) for a favourite, an outlined heart otherwise, and a broken heart for
// taking an item out of the favourites. The icons ship in assets/icons.

namespace corvanta::theme {

constexpr const char* favoriteIcon(bool favorite) {
  return favorite ? "corvanta-heart-filled-symbolic" : "corvanta-heart-outline-symbolic";
}

constexpr const char* kUnfavoriteIcon = "corvanta-heart-broken-symbolic";

}  // namespace corvanta::theme
