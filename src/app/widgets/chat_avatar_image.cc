#include "app/widgets/chat_avatar_image.h"

#include <gdkmm/general.h>
#include <gtkmm.h>

#include <cmath>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/cairo_paint.h"
#include "core/artwork/artwork_providers.h"
#include "core/localization/unicode_text.h"

namespace corvanta::widgets {

// The placeholder: a surface3 disc with the letter or the icon centred in textSecondary, all drawn by
// one windowless widget, so that a recycled row shows another chat without new widgets.
class ChatAvatarImage::Placeholder final : public Gtk::Widget {
 public:
  Placeholder(double size, std::string icon) : size_(size), icon_(std::move(icon)) {
    set_has_window(false);
    setAccessibleRole(*this, ATK_ROLE_REDUNDANT_OBJECT);
  }

  void setInitial(const std::string& initial) {
    if (initial == initial_) return;
    initial_ = initial;
    if (layout_) layout_->set_text(initial_);
    queue_draw();
  }
  int iconPixels() const { return static_cast<int>(std::lround(0.45 * size_)); }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_CONSTANT_SIZE; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override { minimum = natural = edge(); }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override { minimum = natural = edge(); }
  void get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const override { minimum = natural = edge(); }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override { minimum = natural = edge(); }
  void on_style_updated() override {
    Gtk::Widget::on_style_updated();
    // The colours and the font may have changed with the theme.
    layout_.reset();
    pixbuf_.reset();
    queue_draw();
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const auto& tokens = theme::tokensFor(*this);
    const double w = get_allocated_width(), h = get_allocated_height();
    setSourceArgb(cr, tokens.surface3);
    cr->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * M_PI);
    cr->fill();
    if (initial_.empty()) {
      if (!pixbuf_) pixbuf_ = loadIcon(tokens.textSecondary);
      if (pixbuf_) {
        Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, std::round((w - pixbuf_->get_width()) / 2),
                                      std::round((h - pixbuf_->get_height()) / 2));
        cr->paint();
      }
      return true;
    }
    if (!layout_) {
      layout_ = create_pango_layout(initial_);
      Pango::FontDescription font = get_style_context()->get_font();
      font.set_absolute_size(std::round(0.45 * size_ * PANGO_SCALE));
      layout_->set_font_description(font);
    }
    int tw = 0, th = 0;
    layout_->get_pixel_size(tw, th);
    setSourceArgb(cr, tokens.textSecondary);
    cr->move_to((w - tw) / 2, (h - th) / 2);
    layout_->show_in_cairo_context(cr);
    return true;
  }

 private:
  int edge() const { return static_cast<int>(std::lround(size_)); }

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
  Glib::RefPtr<Pango::Layout> layout_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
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
  placeholder_->setInitial(initial_);
  watchPhoto();
}

ChatAvatarImage::ChatAvatarImage(state::ProviderContainer& container, double size, std::string fallbackIcon)
    : container_(container), chatId_(0), size_(size) {
  set_name("chat-avatar");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  placeholder_ = Gtk::make_managed<Placeholder>(size, std::move(fallbackIcon));
  placeholder_->show();
  frame_ = Gtk::make_managed<ArtworkFrame>(size, size / 2, *placeholder_, false);
  pack_start(*frame_, false, false);
  frame_->show();
}

ChatAvatarImage::~ChatAvatarImage() = default;

void ChatAvatarImage::rebind(std::string userId, std::int64_t chatId, std::optional<std::string> title) {
  std::string initial = avatarInitial(title);
  if (watch_ && userId == userId_ && chatId == chatId_) {
    if (initial != initial_) {
      initial_ = std::move(initial);
      placeholder_->setInitial(initial_);
    }
    return;
  }
  userId_ = std::move(userId);
  chatId_ = chatId;
  initial_ = std::move(initial);
  placeholder_->setInitial(initial_);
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

int ChatAvatarImage::iconPixels() const { return placeholder_->iconPixels(); }

bool ChatAvatarImage::showsPhoto() const { return frame_->showsPicture(); }

void ChatAvatarImage::registerAsSealBadge() {
  ArtworkImage::setBadgeFactory([](state::ProviderContainer& container, const std::string& userId,
                                   std::int64_t chatId, const std::string& title, double edge) -> Gtk::Widget* {
    return Gtk::make_managed<ChatAvatarImage>(container, userId, chatId, edge, "avatar-default-symbolic", title);
  });
}

}  // namespace corvanta::widgets
