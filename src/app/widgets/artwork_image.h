#pragma once

// A media item's cover at a given size, with its track seal as placeholder until (or unless) the
// picture arrives; and the frame that decodes a picture file at the size it is shown and fades it in.
// Both are one widget each that paints itself: long lists hold thousands of them.

#include <cairomm/surface.h>
#include <gdkmm/pixbuf.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/theme/argb.h"
#include "app/widgets/artwork_layer.h"
#include "app/widgets/track_seal.h"

namespace corvanta::state {
class ProviderContainer;
template <typename T>
class AsyncValue;
}
namespace corvanta::async {
class TaskScope;
}

namespace corvanta::widgets {

class ArtworkFrame;

// Shows in `frame` the file an artwork provider answers: the placeholder while it loads, after an
// error, or when there is no picture.
void showArtworkFile(ArtworkFrame& frame, const state::AsyncValue<std::optional<std::string>>& value);

// The picture is painted by the frame itself, over nothing; the placeholder is a child widget, or
// painted by a subclass. Marks go over either.
class ArtworkFrame : public ArtworkLayer {
 public:
  // `placeholder` is managed by the frame.
  ArtworkFrame(double edge, double radius, Gtk::Widget& placeholder, bool shadow = true);
  ~ArtworkFrame() override;

  // Shows the picture in `file` (decoded at artworkDecodePixels of the edge and the scale factor),
  // or the placeholder for nothing or a file that cannot be decoded. The old picture stays until
  // the new one is decoded.
  void setFile(std::optional<std::string> file);

  bool showsPicture() const { return static_cast<bool>(picture_); }
  int decodePixels() const;
  double pictureOpacity() const { return opacity_; }
  bool castsShadow() const { return shadow_ && radius_ > 0; }

 protected:
  // A frame whose subclass paints the placeholder.
  ArtworkFrame(double edge, double radius, bool shadow);
  // Paints the placeholder over the whole frame (rounding it is the painter's part).
  virtual void paintPlaceholder(const Cairo::RefPtr<Cairo::Context>& /*cr*/, int /*width*/, int /*height*/) {}
  // The placeholder comes (true) or goes (false) with the picture.
  virtual void placeholderShown(bool /*shown*/) {}

  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void showPicture(Glib::RefPtr<Gdk::Pixbuf> picture, bool animate);
  void drawPicture(const Cairo::RefPtr<Cairo::Context>& cr, int w, int h);
  void drawShadow(const Cairo::RefPtr<Cairo::Context>& cr, int w, int h);

  // What a kept drawing was made for; another size, scale or colour draws it again.
  struct Kept {
    int width = 0, height = 0, scale = 0;
    theme::Argb color = 0;
    bool operator==(const Kept&) const = default;
  };

  double edge_;
  double radius_;
  bool shadow_;
  Gtk::Widget* placeholder_ = nullptr;  // null: painted by the subclass
  Cairo::RefPtr<Cairo::Surface> shadowKept_;
  Kept shadowFor_;
  Cairo::RefPtr<Cairo::Surface> pictureKept_;
  Kept pictureFor_;
  std::optional<std::string> file_;
  Glib::RefPtr<Gdk::Pixbuf> picture_;
  double opacity_ = 1.0;
  guint fadeTick_ = 0;
  gint64 fadeStart_ = -1;
  std::uint64_t decodeSerial_ = 0;
  std::unique_ptr<async::TaskScope> tasks_;
};

struct ArtworkSource {
  std::int64_t chatId;
  std::string title;
  bool operator==(const ArtworkSource&) const = default;
};

// The cover of a media item (watching its artwork file), its track seal painted in its place until
// there is one. The source chat's badge is its only child.
class ArtworkImage : public ArtworkFrame {
 public:
  ArtworkImage(state::ProviderContainer& container, std::string userId, std::string mediaId, bool video, double size,
               double radius = 12, std::optional<ArtworkSource> source = std::nullopt);

  // The frame the picture shows in: the image itself.
  ArtworkFrame& frame() { return *this; }
  // Shows another item's cover (a recycled row), keeping the size and radius; nothing changes when
  // the item and user are the same.
  void rebind(std::string userId, std::string mediaId, bool video, std::optional<ArtworkSource> source = std::nullopt);
  const std::string& mediaId() const { return mediaId_; }

  // Builds the source chat's badge (the chat avatar) for the user's artwork: chat id, title, edge.
  // Until one is set, seals show no badge.
  using BadgeFactory = std::function<Gtk::Widget*(state::ProviderContainer& container, const std::string& userId,
                                                  std::int64_t chatId, const std::string& title, double edge)>;
  static void setBadgeFactory(BadgeFactory factory);

 protected:
  Gdk::Rectangle placeMark(Gtk::Widget& mark, int width, int height) override;
  void paintPlaceholder(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) override;
  void placeholderShown(bool shown) override;
  void on_style_updated() override;

 private:
  void showBadge(const std::optional<ArtworkSource>& source);
  void watchArtwork();

  state::ProviderContainer& container_;
  std::string userId_;
  std::string mediaId_;
  bool video_;
  double size_;
  TrackSealPainter seal_;
  Gtk::Widget* badge_ = nullptr;
  // What the badge shows: user, chat and title.
  std::string badgeUser_;
  std::optional<ArtworkSource> badgeFor_;
  std::shared_ptr<void> watch_;
};

}  // namespace corvanta::widgets
