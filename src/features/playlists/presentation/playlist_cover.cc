/*
 * Draws playlist covers and the two-colour ring around a partner's photo. A cover first asks
 * playlistCoverLayout() for its shape, corner radius and media, then builds a single child from
 * the answer: a placeholder, one artwork or a clipped grid. The ring is painted by
 * paintPartnerRing(), which takes its arc from partnerRingArc() and its colours from
 * ringColourAt(). PartnerFace sits on top of PartnerRing and derives both the waiting state and
 * the avatar from the playlist.
 */
#include "features/playlists/presentation/playlist_cover.h"

#include <gtkmm.h>

#include <cmath>

#include "app/theme/theme_applier.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/chat_avatar_image.h"
#include "features/playlists/application/playlist_texts.h"

namespace corvanta::playlists {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Cairo has no sweep gradient: the ring is stroked as short arcs, each in its own colour.
constexpr int kRingSegments = 96;

std::string kindIcon(PlaylistKind kind) {
  return kind == PlaylistKind::video ? "folder-videos-symbolic" : "corvanta-library-music-symbolic";
}

// The colour at `angle` (cairo radians) of a gradient that runs first → second → first from twelve
// o'clock.
theme::Argb ringColourAt(double angle, theme::Argb first, theme::Argb second) {
  // Cairo's angle 0 points to three o'clock and grows clockwise, so the added quarter turn puts t
  // = 0 at twelve. Angle 0 gives t = 0.25 and an even mix; six o'clock gives t = 0.5 and the
  // second colour in full.
  double t = std::fmod(angle + kPi / 2, 2 * kPi) / (2 * kPi);
  // fmod keeps the sign of its input, so angles before twelve o'clock come out negative. An angle
  // of -π gives -0.25, which becomes 0.75, the same point as π.
  if (t < 0) t += 1;
  return theme::lerpArgb(first, second, 1 - std::abs(1 - 2 * t));
}

// The placeholder of a cover without media: the kind's icon on surface3.
class CoverPlaceholder : public Gtk::DrawingArea {
 public:
  CoverPlaceholder(PlaylistKind kind, double size, double radius, double iconSize)
      : kind_(kind), size_(size), radius_(radius), iconSize_(iconSize) {
    set_size_request(static_cast<int>(std::lround(size)), static_cast<int>(std::lround(size)));
    // Colours are looked up while drawing, so a theme change needs no more than a redraw.
    signal_style_updated().connect([this] { queue_draw(); });
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const auto& tokens = theme::tokensFor(*this);
    // The tile is filled before the icon is looked up, so a missing or unloadable icon still
    // leaves a plain cover.
    widgets::roundedRectangle(cr, 0, 0, size_, size_, radius_);
    widgets::setSourceArgb(cr, tokens.surface3);
    cr->fill();
    const int pixels = static_cast<int>(std::lround(iconSize_));
    auto theme = Gtk::IconTheme::get_for_screen(get_screen());
    try {
      auto info = theme->lookup_icon(kindIcon(kind_), pixels, Gtk::ICON_LOOKUP_FORCE_SIZE);
      if (!info) return true;
      // The same colour goes in for the foreground, success, warning and error roles, so a
      // symbolic icon comes out in one tone.
      const Gdk::RGBA muted(theme::cssColor(tokens.textMuted));
      bool symbolic = false;
      auto pixbuf = info.load_symbolic(muted, muted, muted, muted, symbolic);
      // Centring uses the size of the loaded image, not the size asked for, so an icon that
      // differs from it still sits in the middle.
      Gdk::Cairo::set_source_pixbuf(cr, pixbuf, (size_ - pixbuf->get_width()) / 2, (size_ - pixbuf->get_height()) / 2);
      cr->paint();
    } catch (const Glib::Error&) {
    }
    return true;
  }

 private:
  PlaylistKind kind_;
  double size_;
  double radius_;
  double iconSize_;
};

// Clips its child to a rounded square, so that the mosaic's cells share the cover's corners.
class RoundedClip : public Gtk::Bin {
 public:
  explicit RoundedClip(double radius) : radius_(radius) {}

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The clip is undone after the child is drawn; otherwise it would go on cutting whatever is
    // painted later with the same context.
    cr->save();
    widgets::roundedRectangle(cr, 0, 0, get_allocated_width(), get_allocated_height(), radius_);
    cr->clip();
    Gtk::Bin::on_draw(cr);
    cr->restore();
    return true;
  }

 private:
  double radius_;
};

// Clips its child to the circle of its allocation.
class CircleClip : public Gtk::Bin {
 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width();
    const double h = get_allocated_height();
    cr->save();
    // The shorter side sets the circle: an allocation of 40 by 48 gives a radius of 20, centred.
    cr->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * kPi);
    cr->clip();
    Gtk::Bin::on_draw(cr);
    cr->restore();
    return true;
  }
};

}  // namespace

PlaylistCover::PlaylistCover(state::ProviderContainer& container, std::string userId,
                             std::vector<std::string> coverMediaIds, PlaylistKind kind, double size) {
  get_style_context()->add_class("playlist-cover");
  const int edge = static_cast<int>(std::lround(size));
  set_size_request(edge, edge);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  // The requested edge is rounded to whole pixels, while the layout and the artwork work from the
  // exact size.
  const PlaylistCoverLayout layout = playlistCoverLayout(coverMediaIds, size);
  const bool video = kind == PlaylistKind::video;
  switch (layout.shape) {
    case PlaylistCoverShape::placeholder:
      add(*Gtk::make_managed<CoverPlaceholder>(kind, size, layout.radius, layout.iconSize));
      break;
    case PlaylistCoverShape::single:
      // This case relies on the layout naming at least one medium, as front() on an empty vector
      // is undefined.
      add(*Gtk::make_managed<widgets::ArtworkImage>(container, userId, layout.mediaIds.front(), video, size,
                                                    layout.radius));
      break;
    case PlaylistCoverShape::mosaic: {
      // The cells have a radius of 0 and get their outer corners from this clip, so the inner
      // edges meet squarely.
      auto* clip = Gtk::make_managed<RoundedClip>(layout.radius);
      auto* grid = Gtk::make_managed<Gtk::Grid>();
      // Cells fill row by row, each half the cover's size: index 1 goes to column 1, row 0, and
      // index 2 to column 0, row 1.
      for (std::size_t i = 0; i < layout.mediaIds.size(); ++i) {
        grid->attach(*Gtk::make_managed<widgets::ArtworkImage>(container, userId, layout.mediaIds[i], video, size / 2, 0),
                     static_cast<int>(i % 2), static_cast<int>(i / 2));
      }
      clip->add(*grid);
      add(*clip);
      break;
    }
  }
  show_all_children();
}

// The path runs half a stroke inside the edge so that the line is not cut off: size 40 with stroke
// 4 gives a radius of 18 and an outer edge at 20.
void paintPartnerRing(const Cairo::RefPtr<Cairo::Context>& cr, double size, theme::Argb first, theme::Argb second,
                      double strokeWidth, bool waiting) {
  const double centre = size / 2;
  const double radius = (size - strokeWidth) / 2;
  const PartnerRingArc arc = partnerRingArc(waiting);
  cr->save();
  cr->set_line_width(strokeWidth);
  cr->set_line_cap(Cairo::LINE_CAP_BUTT);
  // The count follows the sweep, about 48 for a half turn, which keeps the colour steps equally
  // fine. The minimum of 1 keeps the division below valid for an empty arc.
  const int segments = std::max(1, static_cast<int>(std::ceil(kRingSegments * arc.sweep / (2 * kPi))));
  const double step = arc.sweep / segments;
  // Each segment overlaps the next a little so that no seam shows between them.
  const double overlap = waiting ? 0 : 0.01;
  for (int i = 0; i < segments; ++i) {
    const double from = arc.start + i * step;
    const double to = from + step + overlap;
    // Each piece takes the colour at its own middle. The stroke clears the path, so the next arc
    // does not start with a line from the last one.
    widgets::setSourceArgb(cr, ringColourAt((from + to) / 2, first, second));
    cr->arc(centre, centre, radius, from, to);
    cr->stroke();
  }
  // The segments have flat ends, so an open arc gets its round ends as discs as wide as the
  // stroke, each in the colour of its end.
  if (waiting) {
    for (double end : {arc.start, arc.start + arc.sweep}) {
      widgets::setSourceArgb(cr, ringColourAt(end, first, second));
      cr->arc(centre + radius * std::cos(end), centre + radius * std::sin(end), strokeWidth / 2, 0, 2 * kPi);
      cr->fill();
    }
  }
  cr->restore();
}

// The painter captures its parameters by value because the base is constructed before size_ and
// waiting_ exist. A null avatar leaves the ring bare.
PartnerRing::PartnerRing(double size, bool waiting, Gtk::Widget* avatar)
    : widgets::PaintedFace([size, waiting](const Cairo::RefPtr<Cairo::Context>& cr, const Gtk::Widget& face, int, int) {
        const auto& tokens = theme::tokensFor(face);
        paintPartnerRing(cr, size, tokens.accent, tokens.telegram, partnerRingStrokeWidth(size), waiting);
      }),
      size_(size),
      waiting_(waiting) {
  get_style_context()->add_class("partner-ring");
  const int edge = static_cast<int>(std::lround(size));
  set_size_request(edge, edge);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  signal_style_updated().connect([this] { queue_draw(); });
  if (avatar) {
    const int inset = static_cast<int>(std::lround(partnerRingAvatarInset(size)));
    auto* clip = Gtk::make_managed<CircleClip>();
    // The inset comes off both sides: an edge of 48 with an inset of 4 leaves 40 for the photo.
    clip->set_size_request(edge - 2 * inset, edge - 2 * inset);
    clip->set_halign(Gtk::ALIGN_CENTER);
    clip->set_valign(Gtk::ALIGN_CENTER);
    clip->add(*avatar);
    addMark(*clip);
  }
  show_all_children();
}

namespace {

// Without a partner chat there is no photo to load, and the null result tells PartnerRing to add
// no clip. Otherwise the widget is managed, so the container it is added to owns it.
Gtk::Widget* partnerAvatar(state::ProviderContainer& container, const std::string& userId, const Playlist& playlist,
                           double size) {
  if (!playlist.partnerChatId()) return nullptr;
  // The photo fills the space inside the ring; the clip keeps it round.
  const double edge = size - 2 * partnerRingAvatarInset(size);
  return Gtk::make_managed<widgets::ChatAvatarImage>(container, userId, *playlist.partnerChatId(), edge,
                                                     "avatar-default-symbolic", playlist.partnerDisplayName());
}

}  // namespace

// Only a partner playlist whose partner is not active counts as waiting; a playlist of another
// type does not, whatever its partner status.
PartnerFace::PartnerFace(state::ProviderContainer& container, const std::string& userId, const Playlist& playlist,
                         double size)
    : PartnerRing(size, playlist.type() == PlaylistType::partner && playlist.partnerStatus() != PartnerStatus::active,
                  partnerAvatar(container, userId, playlist, size)) {}

}  // namespace corvanta::playlists
