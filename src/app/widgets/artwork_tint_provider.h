#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "app/domain/theme/argb.h"
#include "core/state/provider.h"

namespace corvanta::widgets {

struct ArtworkTintKey {
  bool dark = true;
  std::string mediaId;
  std::string userId;
  bool operator<(const ArtworkTintKey& o) const {
    return std::tie(dark, mediaId, userId) < std::tie(o.dark, o.mediaId, o.userId);
  }
};

// A tint colour from a media item's cover for a brightness, or nothing (no cover, or any failure).
extern const state::Family<state::FutureProvider<std::optional<theme::Argb>>, ArtworkTintKey> mediaArtworkTintProvider;

}  // namespace corvanta::widgets
