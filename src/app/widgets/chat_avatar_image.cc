#include "app/widgets/chat_avatar_image.h"

#include <gdkmm/general.h>
#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/cairo_paint.h"
#include "core/artwork/artwork_providers.h"
#include "core/localization/unicode_text.h"

namespace corvanta::widgets {

namespace {

// What a finished placeholder shows: avatars alike in all of it share one picture.
// Width, height, scale, disc and ink colours, what it shows (with the font or icon theme), right to left.
using PlaceholderKey = std::tuple<int, int, int, theme::Argb, theme::Argb, std::string, bool>;

// The placeholders drawn lately, shared by every avatar: a list shows the same few letters and the
// icon over and over, at one size.
RecentPictures<PlaceholderKey, Cairo::RefPtr<Cairo::ImageSurface>>& placeholderPictures() {
  static RecentPictures<PlaceholderKey, Cairo::RefPtr<Cairo::ImageSurface>> pictures(128);
  return pictures;
}

}  // namespace

// The frame, which paints the placeholder itself: a surface3 disc with the letter or the icon centred
// in textSecondary, so that a recycled row shows another chat without new widgets, and no clip to
// the disc is needed. The finished disc is one picture kept on the display: shapes, clips and images
// each cost a trip to X at every paint.
class ChatAvatarImage::Frame final : public ArtworkFrame {
 public:
  Frame(double size, std::string icon) : ArtworkFrame(size, size / 2, false), size_(size), icon_(std::move(icon)) {}

  void setInitial(const std::string& initial) {
    if (initial == initial_) return;
    initial_ = initial;
    picture_.clear();
    queue_draw();
  }
  int iconPixels() const { return static_cast<int>(std::lround(0.45 * size_)); }

 protected:
  void on_style_updated() override {
    ArtworkFrame::on_style_updated();
    // The colours and the font may have changed with the theme.
    picture_.clear();
    queue_draw();
  }

  void paintPlaceholder(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) override {
    const int scale = std::max(1, get_scale_factor());
    if (!picture_ || pictureWidth_ != width || pictureHeight_ != height || pictureScale_ != scale) {
      picture_ = findPicture(width, height, scale);
      pictureWidth_ = width;
      pictureHeight_ = height;
      pictureScale_ = scale;
    }
    cr->set_source(keptOnDisplay(cr, picture_), 0, 0);
    cr->paint();
  }

 private:
  Cairo::RefPtr<Cairo::ImageSurface> findPicture(int width, int height, int scale) {
    const auto& tokens = theme::tokensFor(*this);
    Pango::FontDescription font = get_style_context()->get_font();
    font.set_absolute_size(std::round(0.45 * size_ * PANGO_SCALE));
    std::string content;
    if (initial_.empty()) {
      // The icon theme picks the icon.
      content = "icon:" + icon_ + "@" + get_settings()->property_gtk_icon_theme_name().get_value();
    } else {
      content = "text:" + initial_ + "@" + font.to_string();
    }
    const PlaceholderKey key{width, height, scale, tokens.surface3, tokens.textSecondary, std::move(content),
                             get_direction() == Gtk::TEXT_DIR_RTL};
    auto& pictures = placeholderPictures();
    if (auto found = pictures.find(key)) return found;
    auto picture = scaledImageSurface(width, height, scale);
    auto paint = Cairo::Context::create(picture);
    const double w = width, h = height;
    setSourceArgb(paint, tokens.surface3);
    paint->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * M_PI);
    paint->fill();
    if (initial_.empty()) {
      if (auto pixbuf = loadIcon(tokens.textSecondary)) {
        Gdk::Cairo::set_source_pixbuf(paint, pixbuf, std::round((w - pixbuf->get_width()) / 2),
                                      std::round((h - pixbuf->get_height()) / 2));
        paint->paint();
      }
    } else {
      auto layout = create_pango_layout(initial_);
      layout->set_font_description(font);
      int tw = 0, th = 0;
      layout->get_pixel_size(tw, th);
      setSourceArgb(paint, tokens.textSecondary);
      paint->move_to((w - tw) / 2, (h - th) / 2);
      layout->show_in_cairo_context(paint);
    }
    picture->flush();
    pictures.put(key, picture);
    return picture;
  }

  Glib::RefPtr<Gdk::Pixbuf> loadIcon(theme::Argb colour) {
    auto info = Gtk::IconTheme::get_for_screen(get_screen())->lookup_icon(icon_, iconPixels(), Gtk::ICON_LOOKUP_FORCE_SIZE);
    if (!info) return {};
    try {
      bool symbolic = false;
      const Gdk::RGBA rgba(theme::cssColor(colour));
      return info.load_symbolic(rgba, rgba, rgba, rgba, symbolic);
    } catch (const Glib::Error&) {
      return {};
    }
  }

  double size_;
  std::string icon_;
  std::string initial_;
  Cairo::RefPtr<Cairo::ImageSurface> picture_;
  int pictureWidth_ = 0, pictureHeight_ = 0, pictureScale_ = 0;
};

namespace {
std::string avatarInitial(const std::optional<std::string>& title) {
  return std::string(localization::firstGrapheme(localization::trimWhiteSpace(title.value_or(""))));
}
}  // namespace

ChatAvatarImage::ChatAvatarImage(state::ProviderContainer& container, std::string userId, std::int64_t chatId,
                                 double size, std::string fallbackIcon, std::optional<std::string> title)
    : ChatAvatarImage(container, size, std::move(fallbackIcon)) {
  userId_ = std::move(userId);
  chatId_ = chatId;
  initial_ = avatarInitial(title);
  frame_->setInitial(initial_);
  watchPhoto();
}

ChatAvatarImage::ChatAvatarImage(state::ProviderContainer& container, double size, std::string fallbackIcon)
    : container_(container), chatId_(0), size_(size) {
  set_name("chat-avatar");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  frame_ = Gtk::make_managed<Frame>(size, std::move(fallbackIcon));
  pack_start(*frame_, false, false);
  frame_->show();
}

ChatAvatarImage::~ChatAvatarImage() = default;

void ChatAvatarImage::rebind(std::string userId, std::int64_t chatId, std::optional<std::string> title) {
  std::string initial = avatarInitial(title);
  if (watch_ && userId == userId_ && chatId == chatId_) {
    if (initial != initial_) {
      initial_ = std::move(initial);
      frame_->setInitial(initial_);
    }
    return;
  }
  userId_ = std::move(userId);
  chatId_ = chatId;
  initial_ = std::move(initial);
  frame_->setInitial(initial_);
  watch_.reset();
  frame_->setFile(std::nullopt);
  watchPhoto();
}

void ChatAvatarImage::watchPhoto() {
  ArtworkFrame* frame = frame_;
  // The watch goes with the chat it feeds: a rebound avatar listens to its new chat only.
  watch_ = std::make_shared<state::Subscription>(container_.listen(
      artwork::chatPhotoFileProvider({chatId_, userId_}),
      [frame](const state::AsyncValue<artwork::ArtworkFile>& value) { showArtworkFile(*frame, value); },
      /*fireImmediately=*/true));
}

int ChatAvatarImage::iconPixels() const { return frame_->iconPixels(); }

bool ChatAvatarImage::showsPhoto() const { return frame_->showsPicture(); }

void ChatAvatarImage::registerAsSealBadge() {
  ArtworkImage::setBadgeFactory([](state::ProviderContainer& container, const std::string& userId,
                                   std::int64_t chatId, const std::string& title, double edge) -> Gtk::Widget* {
    return Gtk::make_managed<ChatAvatarImage>(container, userId, chatId, edge, "avatar-default-symbolic", title);
  });
}

}  // namespace corvanta::widgets
