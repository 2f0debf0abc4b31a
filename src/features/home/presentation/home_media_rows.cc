#include "features/home/presentation/home_media_rows.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/localizations.h"
#include "core/localization/text_direction.h"
#include "features/library/application/library_formatters.h"
#include "l10n/app_localizations.h"

namespace corvanta::home {
namespace {

using library::MediaItem;
using library::MediaKind;

constexpr int kHomeMediaRowHeight = 64;

Gtk::Label* homeRowLabel(theme::TextRole role, const std::string& name) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_name(name);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_lines(1);
  label->set_use_markup(false);
  theme::applyTextStyle(*label, role);
  return label;
}

// Title above artist, source and length; a kind badge in front and a favourite toggle at the end.
class HomeMediaRow final : public Gtk::Box {
 public:
  HomeMediaRow() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
    set_name("home-media-row");
    set_margin_start(4);
    set_margin_end(4);
    badge_ = Gtk::make_managed<Gtk::Image>();
    badge_->set_name("home-media-row-kind");
    badge_->set_valign(Gtk::ALIGN_CENTER);
    badge_->set_no_show_all(true);
    pack_start(*badge_, false, false);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->set_valign(Gtk::ALIGN_CENTER);
    title_ = homeRowLabel(theme::TextRole::bodyMedium, "home-media-row-title");
    subtitle_ = homeRowLabel(theme::TextRole::bodySmall, "home-media-row-subtitle");
    subtitle_->get_style_context()->add_class("fg-textSecondary");
    texts->pack_start(*title_, false, false);
    texts->pack_start(*subtitle_, false, false);
    pack_start(*texts, true, true);
    favorite_ = Gtk::make_managed<Gtk::Button>();
    favorite_->set_name("home-media-row-favorite");
    favorite_->get_style_context()->add_class("icon");
    favorite_->set_valign(Gtk::ALIGN_CENTER);
    favorite_->set_no_show_all(true);
    favoriteIcon_ = Gtk::make_managed<Gtk::Image>();
    favorite_->add(*favoriteIcon_);
    favoriteIcon_->show();
    favorite_->signal_clicked().connect([this] {
      if (binding_.onToggleFavorite) binding_.onToggleFavorite();
    });
    pack_start(*favorite_, false, false);
    show_all();
  }

  void bind(const MediaItem& item, const HomeMediaRowBinding& binding) {
    binding_ = binding;
    const auto& texts = widgets::localizationsFor(*this);
    const bool video = item.kind() == MediaKind::video;
    title_->set_text(item.displayTitle(video ? texts.video() : texts.audio()));
    std::vector<std::string> parts;
    if (!item.artist().empty()) parts.push_back(item.artist());
    if (binding.showSource && item.sourceTitle() && !item.sourceTitle()->empty()) parts.push_back(*item.sourceTitle());
    if (item.durationSeconds() && *item.durationSeconds() > 0) {
      parts.push_back(library::formatMediaDuration(*item.durationSeconds(), texts.localeName()));
    }
    subtitle_->set_text(localization::bidiIsolateJoin(parts, " · "));
    subtitle_->set_visible(!parts.empty());
    badge_->set_from_icon_name(video ? "camera-video-symbolic" : "audio-x-generic-symbolic", Gtk::ICON_SIZE_BUTTON);
    badge_->set_tooltip_text(video ? texts.video() : texts.audio());
    badge_->set_visible(binding.showKindBadge);
    favoriteIcon_->set_from_icon_name(item.isFavorite() ? "starred-symbolic" : "non-starred-symbolic",
                                      Gtk::ICON_SIZE_BUTTON);
    const std::string favoriteText = item.isFavorite() ? texts.removeFromFavorites() : texts.addToFavorites();
    favorite_->set_tooltip_text(favoriteText);
    widgets::setAccessibleName(*favorite_, favoriteText);
    favorite_->set_visible(static_cast<bool>(binding.onToggleFavorite));
    if (item.isFavorite()) {
      favorite_->get_style_context()->add_class("fg-accent");
    } else {
      favorite_->get_style_context()->remove_class("fg-accent");
    }
  }

  void unbind() { binding_ = {}; }

 private:
  HomeMediaRowBinding binding_;
  Gtk::Image* badge_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* subtitle_ = nullptr;
  Gtk::Button* favorite_ = nullptr;
  Gtk::Image* favoriteIcon_ = nullptr;
};

class PlainHomeMediaRows final : public HomeMediaRowBinder {
 public:
  Gtk::Widget* createRow() override { return new HomeMediaRow(); }
  void bindRow(Gtk::Widget& row, const MediaItem& item, const HomeMediaRowBinding& binding) override {
    static_cast<HomeMediaRow&>(row).bind(item, binding);
  }
  void unbindRow(Gtk::Widget& row) override { static_cast<HomeMediaRow&>(row).unbind(); }
  int rowHeight() const override { return kHomeMediaRowHeight; }
};

}  // namespace

std::shared_ptr<HomeMediaRowBinder> makeHomeMediaRows() { return std::make_shared<PlainHomeMediaRows>(); }

Gtk::Widget* makeHomeMediaKindSelector(MediaKind kind, std::function<void(MediaKind)> onChanged) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  box->set_name("home-media-kind-selector");
  box->get_style_context()->add_class("segmented");
  box->set_halign(Gtk::ALIGN_START);
  auto shared = std::make_shared<std::function<void(MediaKind)>>(std::move(onChanged));
  auto* music = Gtk::make_managed<Gtk::ToggleButton>();
  auto* video = Gtk::make_managed<Gtk::ToggleButton>();
  music->set_name("home-media-kind-audio");
  video->set_name("home-media-kind-video");
  music->set_active(kind == MediaKind::audio);
  video->set_active(kind == MediaKind::video);
  auto choose = [music, video, shared](MediaKind chosen, Gtk::ToggleButton* pressed) {
    Gtk::ToggleButton* other = pressed == music ? video : music;
    if (!pressed->get_active()) {
      // Pressing the chosen segment keeps it chosen.
      if (!other->get_active()) pressed->set_active(true);
      return;
    }
    if (other->get_active()) {
      other->set_active(false);
      if (*shared) (*shared)(chosen);
    }
  };
  music->signal_toggled().connect([choose, music] { choose(MediaKind::audio, music); });
  video->signal_toggled().connect([choose, video] { choose(MediaKind::video, video); });
  widgets::onLocalizationChanged(*box, [music, video](const l10n::AppLocalizations& texts) {
    music->set_label(texts.mediaTypeMusic());
    video->set_label(texts.mediaTypeVideo());
  });
  box->pack_start(*music, false, false);
  box->pack_start(*video, false, false);
  box->show_all();
  return box;
}

}  // namespace corvanta::home
