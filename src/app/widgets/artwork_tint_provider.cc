/*
 * Turns a media item's cover file into a tint colour. The provider watches the file provider and
 * hands the path to tintTask, which decodes the image in the thread pool; a missing path, a failed
 * decode or an exception all end as an empty optional.
 */
#include "app/widgets/artwork_tint_provider.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <vector>

#include "app/domain/artwork/artwork_tint.h"
#include "core/artwork/artwork_providers.h"
#include "core/async/awaiters.h"

namespace corvanta::widgets {

namespace {

std::optional<theme::Argb> tintOfFile(const std::string& path, bool dark) {
  // Fits the image in 48 × 48 with its proportions kept: a 600 × 300 cover is read as 48 × 24, so
  // few pixels are left to go through.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(path.c_str(), 48, 48, TRUE, nullptr);
  if (!pixbuf) return std::nullopt;
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Rows may be padded, so they are stepped by stride; a fourth channel, if there is one, is
      // skipped.
      const guchar* p = data + y * stride + x * channels;
      rgb.insert(rgb.end(), {p[0], p[1], p[2]});
    }
  }
  g_object_unref(pixbuf);
  return artwork::tintFromPixels(rgb, dark);
}

async::Task<std::optional<theme::Argb>> tintTask(std::optional<std::string> file, bool dark) {
  if (!file) co_return std::nullopt;
  auto job = [path = *file, dark] {
    try {
      return tintOfFile(path, dark);
    } catch (...) {
      return std::optional<theme::Argb>{};
    }
  };
  co_return co_await async::runInThreadPool(job);
}

}  // namespace

const state::Family<state::FutureProvider<std::optional<theme::Argb>>, ArtworkTintKey> mediaArtworkTintProvider(
    [](state::Ref& ref, const ArtworkTintKey& key) {
      const auto& file = ref.watch(artwork::mediaArtworkFileProvider({key.mediaId, key.userId}));
      std::optional<std::string> path;
      // While the file is loading or has failed, the path stays empty and the task ends without
      // using the pool.
      if (!file.isLoading() && !file.hasError() && file.hasValue()) path = file.requireValue();
      return tintTask(path, key.dark);
    });

}  // namespace corvanta::widgets
