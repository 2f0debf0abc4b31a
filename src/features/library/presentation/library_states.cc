/*
 * Builds the placeholder blocks a list shows while it loads, when it is empty and when it has
 * failed. The error block is a thin shell around an empty block: it chooses icon, picture and
 * title from the kind of failure and makes the inner block anew when the language changes. A press
 * on the action button is put off until the click is over, so the action may remove the block it
 * was pressed in. The loading block takes its side margins from the window width and follows it.
 */
#include "features/library/presentation/library_states.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/icon_text_button.h"
#include "app/widgets/labels.h"
#include "app/widgets/localizations.h"
#include "app/widgets/widget_life.h"
#include "core/network/network_errors.h"
#include "features/library/presentation/library_view_helpers.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {
namespace {

// Width and height of the leading placeholder; half of it, 22, rounds an avatar into a full
// circle.
constexpr int kLeadingEdge = 44;

// One pulsing bar; without a width it fills the row.
Gtk::Widget* loadingBlock(int height, std::optional<int> width = std::nullopt) {
  auto* bar = Gtk::make_managed<widgets::PulsePlaceholder>(width, height, 8);
  bar->set_hexpand(!width.has_value());
  bar->set_halign(width ? Gtk::ALIGN_START : Gtk::ALIGN_FILL);
  return bar;
}

// Even and odd rows get different bar widths so that the skeleton looks like text: row 0 has bars
// of 180 and 112, row 1 of 132 and 156. With SkeletonLeading::none the row starts directly with
// the bars.
Gtk::Widget* skeletonRow(int index, SkeletonLeading leading) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->set_name("skeleton-row");
  row->set_margin_bottom(14);
  if (leading != SkeletonLeading::none) {
    auto* picture = Gtk::make_managed<widgets::PulsePlaceholder>(
        kLeadingEdge, kLeadingEdge, leading == SkeletonLeading::avatar ? kLeadingEdge / 2 : 8);
    picture->set_name(leading == SkeletonLeading::avatar ? "skeleton-avatar" : "skeleton-artwork");
    picture->set_valign(Gtk::ALIGN_CENTER);
    picture->set_margin_end(12);
    row->pack_start(*picture, Gtk::PACK_SHRINK);
  }
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->set_valign(Gtk::ALIGN_CENTER);
  const bool even = index % 2 == 0;
  column->pack_start(*loadingBlock(14, even ? 180 : 132), Gtk::PACK_SHRINK);
  column->pack_start(*loadingBlock(11, even ? 112 : 156), Gtk::PACK_SHRINK);
  row->pack_start(*column, Gtk::PACK_SHRINK);
  return row;
}

// The round badge behind the empty block's icon: surface2, or danger at 0.12 for an error.
class IconBadge : public Gtk::Overlay {
 public:
  IconBadge(const std::string& icon, bool error) : error_(error) {
    set_name("empty-state-badge");
    disk_.set_size_request(64, 64);
    disk_.signal_draw().connect(sigc::mem_fun(*this, &IconBadge::drawDisk));
    add(disk_);
    image_.set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    // The pixel size overrides the symbolic size given on the line before, so the icon is drawn at
    // 24 whatever the theme uses for buttons.
    image_.set_pixel_size(24);
    image_.get_style_context()->add_class(error ? "fg-danger" : "fg-textSecondary");
    add_overlay(image_);
    set_halign(Gtk::ALIGN_CENTER);
    // The badge adds nothing to the title and text beside it, so assistive technology is told it
    // is redundant.
    widgets::setAccessibleRole(*this, ATK_ROLE_REDUNDANT_OBJECT);
  }
  bool error() const { return error_; }

 private:
  // The colours are looked up on each draw instead of being stored, so a redraw after a theme
  // change uses the new ones. The smaller side sets the radius, which keeps the disk round: an
  // area of 100 by 64 gets a radius of 32 around the point 50, 32.
  bool drawDisk(const Cairo::RefPtr<Cairo::Context>& cr) {
    const auto& tokens = theme::tokensFor(*this);
    const double w = disk_.get_allocated_width(), h = disk_.get_allocated_height();
    cr->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * G_PI);
    // The faint danger tint is blended over surface2 first, so the badge keeps the same base as
    // the plain one.
    widgets::setSourceArgb(cr, error_ ? theme::over(theme::withAlpha(tokens.danger, 0.12), tokens.surface2)
                                      : tokens.surface2);
    cr->fill();
    // True ends the draw signal here, so no default drawing follows.
    return true;
  }

  bool error_;
  Gtk::DrawingArea disk_;
  Gtk::Image image_;
};

}  // namespace

// ---- ChatsLoadingState ----

ChatsLoadingState::ChatsLoadingState(bool compact, SkeletonLeading leading, std::optional<std::string> label)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), compact_(compact) {
  set_name("chats-loading-state");
  set_valign(Gtk::ALIGN_START);
  set_margin_top(compact ? 20 : 28);
  set_margin_bottom(24);
  // These two bars have no width of their own, so they stretch across the list column above the
  // rows.
  if (!compact) {
    auto* first = loadingBlock(48);
    first->set_margin_bottom(16);
    pack_start(*first, Gtk::PACK_SHRINK);
    auto* second = loadingBlock(52);
    second->set_margin_bottom(20);
    pack_start(*second, Gtk::PACK_SHRINK);
  }
  rowCount_ = compact ? 4 : 7;
  for (int i = 0; i < rowCount_; ++i) pack_start(*skeletonRow(i, leading), Gtk::PACK_SHRINK);
  widgets::setLiveRegion(*this);
  widgets::onLocalizationChanged(*this, [this, label](const l10n::AppLocalizations& texts) {
    // A label from the caller stays as given in every language; only the default text is
    // translated again.
    announced_ = label.value_or(texts.loadingChats());
    widgets::setAccessibleName(*this, announced_);
  });
  followWindowWidth(*this, [this](int width) { applyWidth(width); });
  show_all();
}

// Sets just the sides; the top and bottom margins from the constructor depend on compact_ and not
// on the window.
void ChatsLoadingState::applyWidth(int windowWidth) {
  const ListInsets insets = chatListPadding(windowWidth);
  set_margin_start(insets.start);
  set_margin_end(insets.end);
}

// ---- ChatsEmptyState ----

ChatsEmptyState::ChatsEmptyState(Content content)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), content_(std::move(content)) {
  set_name(content_.error ? "chats-error-state" : "chats-empty-state");
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_FILL);
  set_margin_start(24);
  set_margin_end(24);
  set_margin_top(48);
  set_margin_bottom(48);
  // A scene takes the place of the badge, so the icon name is then unused and the error flag
  // affects only the widget name.
  if (content_.scene) {
    auto* picture = Gtk::make_managed<widgets::CorvantaIllustration>(*content_.scene, 120);
    picture->set_name("empty-state-illustration");
    picture->set_halign(Gtk::ALIGN_CENTER);
    pack_start(*picture, Gtk::PACK_SHRINK);
  } else {
    pack_start(*Gtk::make_managed<IconBadge>(content_.icon, content_.error), Gtk::PACK_SHRINK);
  }
  auto* title = widgets::wrappedLabel(theme::TextRole::titleMedium, "empty-state-title");
  title->set_text(content_.title);
  // Justification centres wrapped lines against each other, while xalign centres the text within
  // the label's width; a short single line needs the second.
  title->set_justify(Gtk::JUSTIFY_CENTER);
  title->set_xalign(0.5);
  title->set_margin_top(16);
  pack_start(*title, Gtk::PACK_SHRINK);
  auto* text = widgets::wrappedLabel(theme::TextRole::bodyMedium, "empty-state-text");
  text->set_text(content_.text);
  text->set_justify(Gtk::JUSTIFY_CENTER);
  text->set_xalign(0.5);
  text->set_margin_top(8);
  text->get_style_context()->add_class("fg-textSecondary");
  pack_start(*text, Gtk::PACK_SHRINK);
  // A label without an action, or an action without a label, gives no button, and actionButton()
  // stays null.
  if (content_.action && content_.actionLabel) {
    auto parts = widgets::makeIconTextButton(content_.actionIcon, *content_.actionLabel);
    parts.icon->set_pixel_size(20);
    action_ = parts.button;
    action_->set_name("empty-state-action");
    action_->get_style_context()->add_class("outlined");
    action_->set_halign(Gtk::ALIGN_CENTER);
    action_->set_margin_top(24);
    action_->signal_clicked().connect([this] {
      // The action may replace this block: run it once the click is over, and not at all once the
      // block has been taken away (the view that gave the action may be gone by then).
      widgets::runLater(*this, content_.action);
    });
    pack_start(*action_, Gtk::PACK_SHRINK);
  }
  show_all();
}

// ---- ChatsErrorState ----

ChatsErrorState::ChatsErrorState(std::string detail, std::function<void()> retry, std::optional<std::string> title,
                                 std::exception_ptr error)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      detail_(std::move(detail)),
      retry_(std::move(retry)),
      title_(std::move(title)),
      offline_(network::isNetworkFailure(error)) {
  // The constructor makes no block itself: the first one also comes from this callback. Whether
  // the failure was a network one is settled once in the initializer list, since the exception is
  // not kept.
  set_name("chats-error-block");
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    rebuild(title_.value_or(offline_ ? texts.chatsUnavailable() : texts.couldNotLoad()), texts.retry());
  });
}

// Replaces the inner block as a whole, because ChatsEmptyState sets its texts only in its
// constructor. On the first call block_ is null and the delete does nothing. A pointer taken from
// block() is therefore no longer valid after a language change. The detail text is reused as it
// was passed in, so it keeps its language while the title default and the button label change.
void ChatsErrorState::rebuild(const std::string& title, const std::string& retryLabel) {
  delete block_;
  block_ = nullptr;
  // retry_ is copied, not moved, because the next rebuild needs it again. If it is empty, the
  // inner block shows no button although a label is set.
  ChatsEmptyState::Content content{
      .icon = offline_ ? "network-offline-symbolic" : "dialog-error-symbolic",
      .scene = offline_ ? std::optional(widgets::CorvantaScene::offline) : std::nullopt,
      .title = title,
      .text = detail_,
      .actionLabel = retryLabel,
      .action = retry_,
      .actionIcon = "view-refresh-symbolic",
      .error = true,
  };
  block_ = Gtk::make_managed<ChatsEmptyState>(std::move(content));
  pack_start(*block_, Gtk::PACK_EXPAND_WIDGET);
  // A rebuild can happen long after the parent was shown, so the new block must be made visible
  // here; its children were already shown by its own constructor.
  block_->show();
}

}  // namespace corvanta::library
