#pragma once

// The full player's backdrop: the media's tint over the theme background as a vertical gradient,
// or, when the media has a cover file, that picture blurred (sigma 48) under a nearly opaque
// gradient of the same colour. The blur is done on a reduced copy on the thread pool and kept per
// media id and page size.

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
// The picture is decoded and blurred at 1/8 of the page's size (the sigma alike), then drawn scaled up.
inline constexpr int kBackdropReduction = 8;

// The backdrop colour: the tint (else the seal palette's start colour of the id) at alpha 0.26 over
// the background.
theme::Argb backdropColor(std::optional<theme::Argb> tint, const std::string& mediaId, bool dark, theme::Argb background);

// Decodes `path` reduced to cover a page of pageWidth × pageHeight at 1/kBackdropReduction and
// blurs it; null when the file cannot be decoded. Safe on any thread.
GdkPixbuf* decodeBlurredBackdrop(const std::string& path, int pageWidth, int pageHeight);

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
  std::string pictureKey_;
  bool pending_ = false;
  std::uint64_t serial_ = 0;
  std::unique_ptr<async::TaskScope> tasks_;
  bool watchedDark_ = true;
  std::vector<state::Subscription> watches_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace corvanta::playback
