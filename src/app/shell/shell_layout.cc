/*
 * Builds the shell's frame for the width it is given and keeps its parts in step with navigation.
 * The layout builder calls build(), which returns the current widgets while the arrangement is
 * unchanged and otherwise makes the wide or compact tree anew, moving the one content column into
 * it. update() then pushes the tab, the scrim and the mini player's visibility into whichever
 * parts exist and ends in updateInsets(). A part the current arrangement lacks has a null pointer,
 * so code using the parts tests them first. The queue column is added and removed on its own,
 * without a rebuild.
 */
#include "app/shell/shell_layout.h"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>

#include "app/shell/app_shell.h"
#include "app/shell/corvanta_nav_bar.h"
#include "features/library/presentation/media_source_scope.h"
#include "app/shell/shell_app_bar.h"
#include "app/shell/shell_banner_sources.h"
#include "app/shell/shell_navigation.h"
#include "app/shell/shell_playback_wiring.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/banners.h"
#include "app/widgets/glass_pane.h"
#include "app/widgets/accessible_bounds.h"
#include "app/widgets/insets.h"
#include "app/widgets/layout_builder.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/tween.h"
#include "app/widgets/widget_life.h"
#include "core/widgets/watch_binding.h"
#include "features/engagement/presentation/inbox_service_notices.h"
#include "features/playback/application/playback_controller.h"
#include "l10n/app_localizations.h"

namespace corvanta::shell {

// Switches between the mini player and nothing: the mini player grows from the top-start edge and
// fades in over 220 ms (ease-out-cubic) and shrinks and fades out over 180 ms (ease-in-cubic).
class MiniPlayerSwitcher : public Gtk::Box {
 public:
  explicit MiniPlayerSwitcher(Gtk::Widget& host)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
        holder_(Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0)),
        empty_(Gtk::make_managed<Gtk::Box>()) {
    set_name("mini-player-switcher");
    holder_->set_name("mini-player-host");
    empty_->set_name("mini-player-hidden");
    holder_->pack_start(host, false, false);
    pack_start(*holder_, false, false);
    pack_start(*empty_, false, false);
    holder_->show_all();
    // Keeps a later show_all() on an ancestor, such as the one in buildMiniPlayerArea(), from
    // revealing the empty box beside the player.
    empty_->set_no_show_all(true);
    empty_->hide();
  }

  void setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    // A switch in mid-animation goes on from the factor reached so far, so the height does not
    // jump. From 0.4, with the curve at 0.5, showing gives 0.4 + 0.6 * 0.5 = 0.7 and hiding gives
    // 0.4 * 0.5 = 0.2.
    const double from = factor_;
    if (shown) {
      // The holder has to be visible before it can grow, since GTK gives a hidden child no size.
      // When hiding, the swap waits for the tween's end callback instead.
      holder_->show();
      empty_->hide();
    }
    tween_ = std::make_unique<widgets::Tween>(
        *this, std::chrono::milliseconds(shown ? 220 : 180),
        shown ? widgets::Curve::easeOutCubic : widgets::Curve::easeInCubic,
        [this, from, shown](double t) {
          factor_ = shown ? from + (1 - from) * t : from * (1 - t);
          set_opacity(factor_);
          // Makes GTK ask the height functions again, which read the new factor_; a change of
          // opacity alone would leave the size as it was.
          queue_resize();
        },
        [this] {
          if (!shown_) {
            holder_->hide();
            empty_->show();
          }
        });
  }
  bool shown() const { return shown_; }

 protected:
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_height_vfunc(minimum, natural);
    scale(minimum, natural);
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_height_for_width_vfunc(width, minimum, natural);
    scale(minimum, natural);
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // What grows or shrinks is cut at the switcher's edge.
    cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
    cr->clip();
    return Gtk::Box::on_draw(cr);
  }

 private:
  // Scales both heights alike so that the allocation follows the animation: at factor 0.5 a height
  // of 65 becomes 32.5, which lround takes to 33. The content itself still asks for its full
  // height, which is why on_draw() clips.
  void scale(int& minimum, int& natural) const {
    if (factor_ >= 1) return;
    minimum = static_cast<int>(std::lround(minimum * factor_));
    natural = static_cast<int>(std::lround(natural * factor_));
  }

  Gtk::Box* holder_;
  Gtk::Box* empty_;
  bool shown_ = true;
  double factor_ = 1;
  std::unique_ptr<widgets::Tween> tween_;
};

namespace {

// The desktop queue column: nothing without a current item, else a divider and the 300-wide pane.
class QueueColumn final : public Gtk::Box {
 public:
  QueueColumn(AppShell& shell, std::function<void()> close) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
    set_name("queue-column");
    AppShell* owner = &shell;
    // The callback gets the shell and its own copy of close rather than shell_ and close_, which
    // are set after this call. The copy has to be taken here because close is moved from at the
    // end.
    widgets::bindWatch(*this, shell.context().container(), playback::playbackControllerProvider,
                       [this, owner, close](const auto& state) { present(*owner, state.current().has_value(), close); });
    shell_ = &shell;
    close_ = std::move(close);
  }

  // Builds the pane again, with the load-more of the paging now in force.
  void rebuild() {
    if (!built_) return;
    // Clearing the flag gets present() past its check for an unchanged state; it then discards the
    // old pane and asks the slot for a new one.
    built_ = false;
    present(*shell_, true, close_);
  }

 private:
  void present(AppShell& shell, bool withItem, const std::function<void()>& close) {
    // Playback state can change while there is still an item; returning here keeps the existing
    // pane through such changes.
    if (withItem == built_) return;
    built_ = withItem;
    widgets::discardChildren(*this);
    if (!withItem) return;
    pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL), false, false);
    QueuePaneArgs args;
    args.userId = shell.context().userId();
    args.close = close;
    args.loadMore = shell.playback().loadMoreWhilePaged();
    if (Gtk::Widget* pane = shell.slots().queuePane->build(shell, args)) {
      // The pane sits in the column itself, at least 300 wide: every level above the queue's
      // moving bars is walked again at each of their steps.
      int width = -1, height = -1;
      pane->get_size_request(width, height);
      // An unset width reads as -1 and becomes 300, while a pane asking for 360 keeps 360. The
      // height request is passed back unchanged.
      pane->set_size_request(std::max(width, 300), height);
      pack_start(*pane, false, false);
    }
    show_all();
  }

  bool built_ = false;
  AppShell* shell_ = nullptr;
  std::function<void()> close_;
};

}  // namespace

// inboxNotices_ is given *notices_, so notices_ must stay declared before it in the class: members
// are built in declaration order and destroyed in reverse.
ShellLayout::ShellLayout(AppShell& shell)
    : shell_(shell),
      snapshots_(std::make_unique<LibraryOfflineSnapshot>(shell.context().container())),
      notices_(std::make_unique<RemoteConfigNotices>(shell.context().container())),
      inboxNotices_(std::make_unique<engagement::InboxServiceNotices>(shell.context().container(),
                                                                      shell.context().mounted(), *notices_)),
      builder_(Gtk::make_managed<widgets::LayoutBuilder>([this](int width) { return build(width); })),
      column_(Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0)) {
  builder_->set_name("shell-frame");
  builder_->buildWhenMapped();
  // The content column: the offline and service banners above the content navigator.
  column_->set_name("shell-content");
  // Snack bars sit at its foot, clear of the rail and of the page's rows.
  widgets::OverlayHost::setSnackBarColumn(*column_);
  shell_.mediaSources().attachTo(*column_);
  auto& context = shell_.context();
  column_->pack_start(*Gtk::make_managed<widgets::OfflineBanner>(context.container(), context.userId(), snapshots_.get()),
                      false, false);
  column_->pack_start(*Gtk::make_managed<widgets::ServiceBanner>(*inboxNotices_), false, false);
  auto& navigator = shell_.navigation().contentNavigator();
  navigator.set_vexpand(true);
  column_->pack_start(navigator, true, true);
  column_->show_all();
  // Held by the layout, whichever arrangement shows it.
  column_->reference();
  navigationChanged_ = shell_.navigation().signalChanged().connect([this] { update(); });
  textScale_ = theme::textScaleChanged().connect([this] { updateInsets(); });
  // A new language labels the destinations anew.
  widgets::onLocalizationChanged(shell_, [this](const l10n::AppLocalizations& texts) {
    if (!current_ || texts.localeName() == builtLanguage_) return;
    // Without this mark build() would find the same arrangement and return the old widgets with
    // their old labels.
    stale_ = true;
    builder_->rebuild();
  });
}

ShellLayout::~ShellLayout() {
  // Both slots capture this and their signals live outside the layout, so they are cut before the
  // members go.
  navigationChanged_.disconnect();
  textScale_.disconnect();
  widgets::releaseKept(*column_);
}

Gtk::Widget& ShellLayout::frame() { return *builder_; }

void ShellLayout::relayout() { builder_->rebuild(); }

Gtk::Widget* ShellLayout::build(int width) {
  // The bottom view inset counts as well as the width, so the arrangement can change at an
  // unchanged width; relayout() exists to have it looked at again.
  const ShellArrangement next = shellArrangementFor(width, widgets::InsetScope::bottomViewInsetFor(shell_));
  if (current_ && next == arrangement_ && !stale_) return current_;
  arrangement_ = next;
  stale_ = false;
  builtLanguage_ = widgets::localizationsFor(shell_).localeName();
  // The previous arrangement's pointers are dropped before the new one is made. A leftover
  // queueColumn_ would make placeQueueColumn() take the column for present, and a leftover rail_
  // would have update() call into a part the compact tree does not have.
  appBar_ = nullptr;
  navBar_ = nullptr;
  rail_ = nullptr;
  queueHolder_ = nullptr;
  queueColumn_ = nullptr;
  miniArea_ = nullptr;
  miniHost_ = nullptr;
  miniSwitcher_ = nullptr;
  frameInsets_ = nullptr;
  dockedInsets_ = nullptr;
  current_ = arrangement_.wide ? buildWide() : buildCompact();
  // New parts start in their default state, for instance with the mini player shown, so the
  // navigation state is applied to them before the frame is handed over.
  update();
  return current_;
}

void ShellLayout::placeColumn(Gtk::Box& holder) {
  // A GTK widget has one parent at a time, so the column leaves its old holder first. The
  // reference taken in the constructor keeps it alive in between.
  if (Gtk::Container* parent = column_->get_parent()) parent->remove(*column_);
  holder.pack_start(*column_, true, true);
}

Gtk::Widget* ShellLayout::buildMiniPlayerArea(bool withNavBar) {
  miniArea_ = Gtk::make_managed<widgets::GlassSurfaces>();
  miniArea_->set_name("mini-player-area");
  // Laid over the page's foot in the compact frame: rows scrolled under it do not show.
  widgets::coversWhatLiesBeneath(*miniArea_);
  widgets::OverlayHost::keepSnackBarsClearOf(*miniArea_);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  MiniPlayerArgs args;
  args.openQueue = [this] { openQueue(); };
  args.openPlayer = [this] { shell_.openPlayer(); };
  args.desktop = arrangement_.wide;
  args.compact = arrangement_.keyboardOpen;
  Gtk::Widget* host = shell_.slots().miniPlayer->build(shell_, args);
  if (!host) host = Gtk::make_managed<Gtk::Box>();
  miniHost_ = host;
  miniSwitcher_ = Gtk::make_managed<MiniPlayerSwitcher>(*host);
  column->pack_start(*miniSwitcher_, false, false);
  if (withNavBar) {
    const l10n::AppLocalizations& texts = widgets::localizationsFor(shell_);
    navBar_ = Gtk::make_managed<CorvantaNavBar>(shellDestinations(texts), shell_.navigation().tab(),
                                                [this](int index) { shell_.navigation().selectDestination(index); });
    column->pack_start(*navBar_, false, false);
  }
  miniArea_->pack_start(*column, false, false);
  miniArea_->show_all();
  return miniArea_;
}

Gtk::Widget* ShellLayout::buildWide() {
  auto* scaffold = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  scaffold->set_name("shell-wide");
  appBar_ = Gtk::make_managed<ShellAppBar>(shell_);
  // The show_all() below would otherwise reveal the bar; its visibility is left to update(), which
  // shows it at content depth 0.
  appBar_->set_no_show_all(true);
  scaffold->pack_start(*appBar_, false, false);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->set_name("wide-shell-layout");
  const l10n::AppLocalizations& texts = widgets::localizationsFor(shell_);
  rail_ = Gtk::make_managed<NavigationRail>(shellDestinations(texts), shell_.navigation().tab(),
                                           [this](int index) { shell_.navigation().selectDestination(index); });
  row->pack_start(*rail_, false, false);
  row->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL), false, false);
  auto* scope = Gtk::make_managed<widgets::WidthScope>();
  scope->set_name("shell-content-width");
  placeColumn(*scope);
  row->pack_start(*scope, true, true);
  // The queue column comes and goes as the row's last child.
  queueHolder_ = row;
  scaffold->pack_start(*row, true, true);
  scaffold->pack_start(*buildMiniPlayerArea(false), false, false);
  scaffold->show_all();
  placeQueueColumn();
  return scaffold;
}

// Puts one inset scope around the whole frame and a second around the content column;
// updateInsets() gives both the same height. queueHolder_ stays null here, so placeQueueColumn()
// returns at once in this arrangement.
Gtk::Widget* ShellLayout::buildCompact() {
  frameInsets_ = Gtk::make_managed<widgets::InsetScope>();
  frameInsets_->set_name("shell-compact");
  auto* scaffold = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  appBar_ = Gtk::make_managed<ShellAppBar>(shell_);
  appBar_->set_no_show_all(true);
  scaffold->pack_start(*appBar_, false, false);
  auto* body = Gtk::make_managed<Gtk::Overlay>();
  dockedInsets_ = Gtk::make_managed<widgets::InsetScope>();
  dockedInsets_->set_name("docked-chrome-inset");
  placeColumn(*dockedInsets_);
  body->add(*dockedInsets_);
  Gtk::Widget* area = buildMiniPlayerArea(!arrangement_.keyboardOpen);
  area->set_valign(Gtk::ALIGN_END);
  area->set_halign(Gtk::ALIGN_FILL);
  body->add_overlay(*area);
  scaffold->pack_start(*body, true, true);
  frameInsets_->setChild(*scaffold);
  frameInsets_->show_all();
  return frameInsets_;
}

void ShellLayout::placeQueueColumn() {
  if (!queueHolder_) return;
  const bool present = arrangement_.queueCapable && desktopQueueVisible_;
  // Compares what should be there with what is, so it can be run after any change: an equal state
  // does nothing, a surplus column is discarded and a missing one is built.
  if (present == (queueColumn_ != nullptr)) return;
  if (queueColumn_) {
    widgets::discardChild(*queueHolder_, *queueColumn_);
    queueColumn_ = nullptr;
    return;
  }
  queueColumn_ = Gtk::make_managed<QueueColumn>(shell_, [this] { hideDesktopQueue(); });
  queueHolder_->pack_start(*queueColumn_, false, false);
  queueColumn_->show();
}

void ShellLayout::showDesktopQueue() {
  if (desktopQueueVisible_) return;
  desktopQueueVisible_ = true;
  // Noted before the column is added, while the focus is still on whatever opened it.
  if (queueHolder_) queueOpener_ = widgets::FocusReturn::of(*queueHolder_);
  placeQueueColumn();
}

void ShellLayout::hideDesktopQueue() {
  if (!desktopQueueVisible_) return;
  desktopQueueVisible_ = false;
  placeQueueColumn();
  // A column closed from the keyboard took the focus with it: it goes back to what opened the
  // column, else to the mini player's button that opens it again.
  if (queueOpener_.restore() || !miniHost_ || !widgets::keyboardFocusLost(*miniHost_)) return;
  if (Gtk::Widget* reopen = shell_.slots().miniPlayer->queueButton(*miniHost_);
      reopen && widgets::takesFocusNow(*reopen))
    reopen->grab_focus();
}

void ShellLayout::openQueue() {
  if (arrangement_.queueCapable && !desktopQueueVisible_) {
    showDesktopQueue();
    return;
  }
  shell_.openPlayer(true);
}

void ShellLayout::refreshQueueColumn() {
  // The member is a plain Gtk::Box because QueueColumn is local to this file. Casting a null
  // pointer yields null, so a closed column is left alone.
  if (auto* column = dynamic_cast<QueueColumn*>(queueColumn_)) column->rebuild();
}

void ShellLayout::update() {
  ShellNavigation& navigation = shell_.navigation();
  const int tab = navigation.tab();
  if (appBar_) {
    appBar_->update(tab, arrangement_.wide);
    appBar_->set_visible(navigation.contentDepth() == 0);
  }
  if (rail_) rail_->setSelected(tab);
  if (navBar_) navBar_->setSelected(tab);
  if (miniArea_) miniArea_->setBlurAllowed(!navigation.contentScrimmed());
  Gtk::Widget* field = navigation.searchField();
  const bool searchFocused = navigation.searchFieldFocused() || (field && field->is_focus());
  // Has to be set before updateInsets(), which derives the height to keep clear from it.
  // setShown() ignores an unchanged value, so running update() on every navigation change does not
  // restart the animation.
  miniPlayerHidden_ = shouldHideMiniPlayer(arrangement_.keyboardOpen, arrangement_.wide, tab, searchFocused);
  if (miniSwitcher_) miniSwitcher_->setShown(!miniPlayerHidden_);
  updateInsets();
}

void ShellLayout::updateInsets() {
  // The wide arrangement floats nothing over the content. A text scale change can also arrive
  // before the first build, when both scopes are still null.
  if (arrangement_.wide || !frameInsets_ || !dockedInsets_) {
    bottomInset_ = 0;
    return;
  }
  const double mini =
      compactMiniPlayerHeight(miniPlayerHidden_, arrangement_.keyboardOpen, shell_.slots().miniPlayer->pillHeight());
  // Worked out from miniPlayerHidden_ and not from the switcher's running factor, so the content
  // gets its final inset while the player is still moving.
  bottomInset_ = compactBottomInset(0, arrangement_.keyboardOpen, CorvantaNavBar::height(), mini);
  frameInsets_->setBottomViewInset(bottomInset_);
  dockedInsets_->setBottomPadding(bottomInset_);
}

}  // namespace corvanta::shell
