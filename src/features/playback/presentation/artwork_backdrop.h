#pragma once

// The full player's backdrop: the media's tint over the theme background as a vertical gradient,
// or, when the media has a cover file, that picture blurred (sigma 48) under a nearly opaque
// gradient of the same colour. The blur is done on a reduced copy on the thread pool and kept per
// media id and page size.

#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/theme/argb.h"
#include "core/state/provider.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace corvanta::async {
class TaskScope;
}

namespace corvanta::playback {

// The blurred picture's sigma on the page, in logical pixels.
inline constexpr double kBackdropBlurSigma = 48;
// The picture is decoded and blurred at 1/16 of the page's size (the sigma alike: no detail finer than
// the blur survives it), then drawn scaled up.
inline constexpr int kBackdropReduction = 16;

// The backdrop colour: the tint (else the seal palette's start colour of the id) at alpha 0.26 over
// the background.
theme::Argb backdropColor(std::optional<theme::Argb> tint, const std::string& mediaId, bool dark, theme::Argb background);

// Decodes `path` reduced to cover a page of pageWidth × pageHeight at 1/kBackdropReduction and
// blurs it; null when the file cannot be decoded. Safe on any thread.
GdkPixbuf* decodeBlurredBackdrop(const std::string& path, int pageWidth, int pageHeight);

// The blurred picture under the colour's gradient (from alpha 0.9 through 0.97 to the background),
// at the picture's reduced size.
Cairo::RefPtr<Cairo::ImageSurface> composeBackdrop(const Glib::RefPtr<Gdk::Pixbuf>& blurred, theme::Argb colour,
                                                   theme::Argb background);
// Paints a w × h backdrop: `composed` scaled up when given, else the plain gradient from the colour
// through its mix with the background to the background.
void paintBackdrop(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h,
                   const Cairo::RefPtr<Cairo::ImageSurface>& composed, theme::Argb colour, theme::Argb background);

class ArtworkBackdrop : public Gtk::DrawingArea {
 public:
  ArtworkBackdrop(state::ProviderContainer& container, std::string userId, std::string mediaId);
  ~ArtworkBackdrop() override;

  void setMediaId(const std::string& mediaId);

  theme::Argb color() const;
  bool showsPicture() const { return static_cast<bool>(picture_); }
  // True once the current file was decoded or found undecodable.
  bool settled() const { return !pending_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void watch();
  void setFile(std::optional<std::string> file);
  void decode();

  state::ProviderContainer& container_;
  std::string userId_;
  std::string mediaId_;
  std::optional<theme::Argb> tint_;
  std::optional<std::string> file_;
  Glib::RefPtr<Gdk::Pixbuf> picture_;
  Cairo::RefPtr<Cairo::ImageSurface> composed_;
  theme::Argb composedColour_ = 0;
  theme::Argb composedBackground_ = 0;
  const Gdk::Pixbuf* composedFrom_ = nullptr;
  std::string pictureKey_;
  bool pending_ = false;
  std::uint64_t serial_ = 0;
  std::unique_ptr<async::TaskScope> tasks_;
  bool watchedDark_ = true;
  std::vector<state::Subscription> watches_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace corvanta::playback
