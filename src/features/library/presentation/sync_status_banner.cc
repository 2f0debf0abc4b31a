/*
 * Turns the state of the library scan into a banner that slides open, or closes it when there is
 * nothing to tell. New inputs, a language change and a finished retry all end in rebuild, which
 * lets decideSyncBanner choose the content and then makes the widgets afresh. What has to outlast
 * a rebuild is therefore kept in inputs_, while the block and button pointers hold just until the
 * next one. The buttons call the functions given to the constructor, and the retry runs as a task
 * in tasks_.
 */
#include "features/library/presentation/sync_status_banner.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/widget_life.h"
#include "core/async/clock.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {
namespace {

// The banner's rounded block, painted from the tokens so that it follows theme changes.
class SyncBannerBlock : public Gtk::Box {
 public:
  explicit SyncBannerBlock(std::function<theme::Argb(const theme::CorvantaTokens&)> colour)
      : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), colour_(std::move(colour)) {
    set_name("sync-banner-block");
    set_app_paintable(true);
    set_margin_start(16);
    set_margin_end(16);
    set_margin_bottom(8);
    inner_.set_margin_start(12);
    inner_.set_margin_end(12);
    inner_.set_margin_top(12);
    inner_.set_margin_bottom(12);
    pack_start(inner_, true, true);
  }
  // Where the banner's content goes, 12 inside the block.
  Gtk::Box& inner() { return inner_; }

 protected:
  // The fill goes first and the base class then draws the children over it; in the other order the
  // colour would cover the text and buttons.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    widgets::roundedRectangle(cr, 0, 0, get_allocated_width(), get_allocated_height(), 12);
    widgets::setSourceArgb(cr, colour_(theme::tokensFor(*this)));
    cr->fill();
    return Gtk::Box::on_draw(cr);
  }

 private:
  std::function<theme::Argb(const theme::CorvantaTokens&)> colour_;
  Gtk::Box inner_{Gtk::ORIENTATION_HORIZONTAL, 0};
};

Gtk::Label* syncBannerLine(const std::string& text, bool main) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  // WORD_CHAR wrapping also breaks inside a word that is longer than the line, so a long word
  // cannot force the banner wider than its list.
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  theme::applyTextStyle(*label, main ? theme::TextRole::bodyMedium : theme::TextRole::bodySmall);
  label->get_style_context()->add_class(main ? "fg-textPrimary" : "fg-textSecondary");
  return label;
}

Gtk::Image* syncBannerIcon(const char* name, const char* colourClass) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(20);
  icon->set_valign(Gtk::ALIGN_START);
  icon->get_style_context()->add_class(colourClass);
  return icon;
}

}  // namespace

SyncStatusBanner::SyncStatusBanner(Retry retry, std::function<void()> signInAgain, OpenSupport openSupport)
    : retry_(std::move(retry)), signInAgain_(std::move(signInAgain)), openSupport_(std::move(openSupport)) {
  set_name("sync-status-banner");
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  set_valign(Gtk::ALIGN_START);
  holder_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // The show_all in rebuild reaches the block and what is inside it, not the holder around it, so
  // the holder is shown here once.
  holder_->show();
  add(*holder_);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) { rebuild(); });
}

void SyncStatusBanner::setInputs(telegram_sources::LibrarySyncSummary summary, bool throttled,
                                 std::optional<std::int64_t> throttledSeconds) {
  inputs_.summary = std::move(summary);
  inputs_.throttled = throttled;
  // The retried flag is not among the arguments and keeps its value, so a finished retry still
  // counts when later inputs arrive.
  inputs_.throttledSeconds = throttledSeconds;
  rebuild();
}

void SyncStatusBanner::rebuild() {
  const l10n::AppLocalizations& texts = widgets::localizationsFor(*this);
  content_ = decideSyncBanner(texts, texts.localeName(), inputs_, async::currentClock().now());
  // Set before the reveal below, so that with animations off the duration of 0 opens or closes the
  // strip at once.
  set_transition_duration(theme::animationsEnabled() ? 200 : 0);
  widgets::discardChildren(*holder_);
  // The pointers are cleared together with the old children and before the kind is checked, so the
  // getters give null when nothing shows or a button is not part of the new content.
  block_ = nullptr;
  retryButton_ = signInButton_ = supportButton_ = nullptr;
  if (content_.kind == SyncBannerKind::none) {
    set_reveal_child(false);
    return;
  }
  const bool failed = content_.kind == SyncBannerKind::failed;
  // The colour function is called at each draw, long after rebuild has returned, so it holds its
  // own copy of the failed flag and not a reference to the local.
  auto* block = Gtk::make_managed<SyncBannerBlock>([failed](const theme::CorvantaTokens& t) {
    return failed ? theme::over(theme::withAlpha(t.dangerContainer(), 0.5), t.surface2) : t.telegramContainer();
  });
  block_ = block;
  Gtk::Box& row = block->inner();
  if (content_.kind == SyncBannerKind::running) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(18, 18);
    spinner->set_valign(Gtk::ALIGN_START);
    spinner->start();
    row.pack_start(*spinner, false, false);
  } else if (failed) {
    row.pack_start(*syncBannerIcon("dialog-warning-symbolic", "fg-danger"), false, false);
  } else {
    row.pack_start(*syncBannerIcon("alarm-symbolic", "fg-textSecondary"), false, false);
  }
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->set_margin_start(12);
  column->set_valign(Gtk::ALIGN_CENTER);
  auto* main = syncBannerLine(content_.mainLine, true);
  if (content_.kind == SyncBannerKind::throttled) main->get_style_context()->add_class("fg-textSecondary");
  column->pack_start(*main, false, false);
  if (content_.progressLine) column->pack_start(*syncBannerLine(*content_.progressLine, false), false, false);
  if (content_.freshnessLine) column->pack_start(*syncBannerLine(*content_.freshnessLine, false), false, false);
  if (content_.showsSupport) {
    supportButton_ = Gtk::make_managed<Gtk::Button>(texts.supportRouteProblem());
    supportButton_->set_relief(Gtk::RELIEF_NONE);
    supportButton_->set_halign(Gtk::ALIGN_START);
    supportButton_->signal_clicked().connect([this] {
      // The root navigator is looked up at the click, not when the button is made, as the banner
      // may have been built before it was placed in a window.
      widgets::Navigator* root = widgets::Navigator::rootOf(*this);
      if (root && openSupport_) openSupport_(*root);
    });
    column->pack_start(*supportButton_, false, false);
  }
  if (content_.continuesAtLine) column->pack_start(*syncBannerLine(*content_.continuesAtLine, false), false, false);
  row.pack_start(*column, true, true);
  // One action at most gets a button. Both pointers were cleared above, so the lines after this
  // choice can take whichever one is set and place it at the end of the row.
  if (content_.action == SyncBannerAction::signInAgain) {
    signInButton_ = Gtk::make_managed<Gtk::Button>(texts.signInAgain());
    signInButton_->get_style_context()->add_class("filled");
    signInButton_->signal_clicked().connect([this] {
      if (signInAgain_) signInAgain_();
    });
  } else if (content_.action == SyncBannerAction::retry) {
    retryButton_ = Gtk::make_managed<Gtk::Button>(texts.retry());
    retryButton_->set_relief(Gtk::RELIEF_NONE);
    retryButton_->signal_clicked().connect(sigc::mem_fun(*this, &SyncStatusBanner::runRetry));
  }
  if (Gtk::Button* action = signInButton_ ? signInButton_ : retryButton_) {
    action->set_margin_start(8);
    action->set_valign(Gtk::ALIGN_CENTER);
    row.pack_end(*action, false, false);
  }
  widgets::setLiveRegion(*block);
  // The accessible name is the main line alone; the progress and freshness lines are not part of
  // it.
  widgets::setAccessibleName(*block, content_.mainLine);
  holder_->pack_start(*block, true, true);
  block->show_all();
  set_reveal_child(true);
}

void SyncStatusBanner::runRetry() {
  if (!retry_) return;
  // The flag is set only once the retry has finished; a failure is passed on and leaves it.
  async::spawn(tasks_, retry_(), [this](async::Outcome<void> outcome) {
    if (outcome.error) {
      async::reportUnhandledError(outcome.error);
      return;
    }
    // The rebuild works with whatever inputs_ holds by now, so inputs that arrived during the
    // retry are kept and just the flag is added.
    inputs_.retried = true;
    rebuild();
  });
}

}  // namespace corvanta::library
