#include "app/widgets/chat_avatar_image.h"

#include <gtkmm.h>

#include <cmath>

#include "app/theme/theme_applier.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/cairo_paint.h"
#include "core/artwork/artwork_providers.h"
#include "core/localization/unicode_text.h"
#include "core/widgets/watch_binding.h"

namespace corvanta::widgets {
namespace {

// The placeholder: a surface3 disc with the letter or the icon centred in textSecondary.
class AvatarPlaceholder final : public Gtk::Overlay {
 public:
  AvatarPlaceholder(double size, const std::string& initial, const std::string& icon) {
    const int edge = static_cast<int>(std::lround(size));
    disc_.set_size_request(edge, edge);
    disc_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
      const double w = disc_.get_allocated_width(), h = disc_.get_allocated_height();
      setSourceArgb(cr, theme::tokensFor(disc_).surface3);
      cr->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * M_PI);
      cr->fill();
      return true;
    });
    disc_.signal_style_updated().connect([this] { disc_.queue_draw(); });
    add(disc_);
    const double glyph = 0.45 * size;
    Gtk::Widget* mark = nullptr;
    if (!initial.empty()) {
      auto* letter = Gtk::make_managed<Gtk::Label>(initial);
      letter->set_use_markup(false);
      PangoAttrList* attrs = pango_attr_list_new();
      pango_attr_list_insert(attrs, pango_attr_size_new_absolute(static_cast<int>(std::lround(glyph * PANGO_SCALE))));
      pango_attr_list_insert(attrs, pango_attr_line_height_new_absolute(static_cast<int>(std::lround(glyph * PANGO_SCALE))));
      gtk_label_set_attributes(letter->gobj(), attrs);
      pango_attr_list_unref(attrs);
      mark = letter;
    } else {
      auto* image = Gtk::make_managed<Gtk::Image>();
      image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
      image->set_pixel_size(static_cast<int>(std::lround(glyph)));
      mark = image;
    }
    mark->get_style_context()->add_class("fg-textSecondary");
    mark->set_halign(Gtk::ALIGN_CENTER);
    mark->set_valign(Gtk::ALIGN_CENTER);
    add_overlay(*mark);
    set_overlay_pass_through(*mark, true);
    if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(gobj()))) atk_object_set_role(acc, ATK_ROLE_REDUNDANT_OBJECT);
    show_all();
  }

 private:
  Gtk::DrawingArea disc_;
};

}  // namespace

ChatAvatarImage::ChatAvatarImage(state::ProviderContainer& container, std::string userId, std::int64_t chatId,
                                 double size, std::string fallbackIcon, std::optional<std::string> title)
    : size_(size) {
  set_name("chat-avatar");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  initial_ = std::string(localization::firstGrapheme(localization::trimWhiteSpace(title.value_or(""))));
  auto* placeholder = Gtk::make_managed<AvatarPlaceholder>(size, initial_, fallbackIcon);
  frame_ = Gtk::make_managed<ArtworkFrame>(size, size / 2, *placeholder, false);
  pack_start(*frame_, false, false);
  frame_->show();
  ArtworkFrame* frame = frame_;
  bindWatch(*this, container, artwork::chatPhotoFileProvider({chatId, std::move(userId)}),
            [frame](const state::AsyncValue<artwork::ArtworkFile>& value) {
              // The placeholder while loading or after an error.
              std::optional<std::string> file;
              if (!value.isLoading() && !value.hasError() && value.hasValue()) file = value.requireValue();
              frame->setFile(file);
            });
}

bool ChatAvatarImage::showsPhoto() const { return frame_->showsPicture(); }

void ChatAvatarImage::registerAsSealBadge() {
  ArtworkImage::setBadgeFactory([](state::ProviderContainer& container, const std::string& userId,
                                   std::int64_t chatId, const std::string& title, double edge) -> Gtk::Widget* {
    return Gtk::make_managed<ChatAvatarImage>(container, userId, chatId, edge, "avatar-default-symbolic", title);
  });
}

}  // namespace corvanta::widgets
