/*
 * Shows a user's artists as a grid of cards that can be searched and refreshed, and fills it page
 * by page. A full load (construction, a new query, a pull or a retry) replaces the cards, while
 * nextPage adds to them when the grid nears its end. The grid's model and card factory both read
 * the view's clusters_ by reference, so a load changes clusters_ first and then calls changed().
 * generation_ ties an answer to the load it belongs to, and late answers are dropped. showState
 * picks the visible page from loading_, error_ and the number of cards.
 */
#include "features/library/presentation/artists_view.h"

#include <gtkmm.h>

#include <cstdint>
#include <optional>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/localizations.h"
#include "app/widgets/pull_to_refresh.h"
#include "core/localization/text_direction.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_grid.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/library_view_helpers.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {

// The grid's model over the merged cards; a merge can move any card, so every page resets it.
class ArtistCardModel final : public widgets::ListModel {
 public:
  explicit ArtistCardModel(const ArtistClusters& clusters) : clusters_(clusters) {}
  std::size_t count() const override { return clusters_.size(); }
  void changed() { notify({widgets::ListChange::Kind::Reset, 0, clusters_.size(), 0}); }

 private:
  const ArtistClusters& clusters_;
};

namespace {

// One artist: an avatar disc with a person icon, the name and the track count, on surface2.
class ArtistCard final : public Gtk::Box {
 public:
  ArtistCard() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
    set_name("artist-card");
    set_app_paintable(true);
    set_valign(Gtk::ALIGN_FILL);
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    inner->set_valign(Gtk::ALIGN_CENTER);
    inner->set_vexpand(true);
    inner->set_margin_start(8);
    inner->set_margin_end(8);
    inner->set_margin_top(12);
    inner->set_margin_bottom(12);
    auto* avatar = Gtk::make_managed<Gtk::Overlay>();
    auto* disc = Gtk::make_managed<Gtk::DrawingArea>();
    disc->set_size_request(72, 72);
    // The centre and radius of 36 fill the 72 by 72 area exactly. The colour is looked up on each
    // draw, so a changed theme shows at the next one.
    disc->signal_draw().connect([disc](const Cairo::RefPtr<Cairo::Context>& cr) {
      cr->arc(36, 36, 36, 0, 2 * G_PI);
      widgets::setSourceArgb(cr, theme::tokensFor(*disc).surface3);
      cr->fill();
      return true;
    });
    avatar->add(*disc);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("avatar-default-symbolic", Gtk::ICON_SIZE_DIALOG);
    icon->set_pixel_size(36);
    icon->get_style_context()->add_class("fg-accent");
    avatar->add_overlay(*icon);
    avatar->set_halign(Gtk::ALIGN_CENTER);
    inner->pack_start(*avatar, false, false);
    name_ = Gtk::make_managed<Gtk::Label>();
    name_->set_name("artist-card-name");
    name_->set_ellipsize(Pango::ELLIPSIZE_END);
    name_->set_lines(1);
    name_->set_justify(Gtk::JUSTIFY_CENTER);
    name_->set_margin_top(8);
    theme::applyTextStyle(*name_, theme::TextRole::titleSmall);
    {
      // The label's attribute list belongs to the label, so the bold weight goes into a copy that
      // keeps what was set before. Copying null gives null, which is why a new list may be needed.
      // The label takes its own reference to the result, and the unref gives up this one.
      PangoAttrList* attrs = pango_attr_list_copy(gtk_label_get_attributes(name_->gobj()));
      if (!attrs) attrs = pango_attr_list_new();
      pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
      gtk_label_set_attributes(name_->gobj(), attrs);
      pango_attr_list_unref(attrs);
    }
    inner->pack_start(*name_, false, false);
    count_ = Gtk::make_managed<Gtk::Label>();
    count_->set_name("artist-card-count");
    count_->set_ellipsize(Pango::ELLIPSIZE_END);
    count_->set_lines(1);
    count_->set_margin_top(4);
    count_->get_style_context()->add_class("fg-textSecondary");
    theme::applyTextStyle(*count_, theme::TextRole::bodySmall);
    inner->pack_start(*count_, false, false);
    pack_start(*inner, true, true);
    show_all();
    // A card stays on screen across a change of language: its count is written again then.
    widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
      // mediaCount_ is empty until the first bind, and a card without an artist has no count to
      // write.
      if (mediaCount_) count_->set_text(texts.chatTrackCount(*mediaCount_));
    });
  }
  void bind(const ArtistEntry& entry) {
    name_->set_text(localization::bidiIsolate(entry.name));
    mediaCount_ = entry.mediaCount;
    count_->set_text(widgets::localizationsFor(*this).chatTrackCount(entry.mediaCount));
  }
  Gtk::Label& name() { return *name_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    const auto& tokens = theme::tokensFor(*this);
    widgets::roundedRectangle(cr, 0.5, 0.5, w - 1, h - 1, 12);
    widgets::setSourceArgb(cr, tokens.surface2);
    cr->fill_preserve();
    const auto* scheme = theme::themeFor(*this);
    widgets::setSourceArgb(cr, theme::withAlpha(scheme ? scheme->scheme.outlineVariant : tokens.hairline, 0.25));
    cr->set_line_width(1);
    cr->stroke();
    // The base class draws the children, so it comes last; earlier, the fill would cover them.
    return Gtk::Box::on_draw(cr);
  }

 private:
  Gtk::Label* name_;
  Gtk::Label* count_;
  std::optional<std::int64_t> mediaCount_;
};

class ArtistCards final : public widgets::RowFactory {
 public:
  explicit ArtistCards(const ArtistClusters& clusters) : clusters_(clusters) {}
  Gtk::Widget* createRow() override { return new ArtistCard(); }
  void bindRow(Gtk::Widget& row, std::size_t index) override {
    static_cast<ArtistCard&>(row).bind(clusters_.at(index));
  }
  std::string accessibleName(std::size_t index) const override {
    return index < clusters_.size() ? clusters_.at(index).name : std::string();
  }

 private:
  const ArtistClusters& clusters_;
};

}  // namespace

ArtistsView::ArtistsView(state::ProviderContainer& container, std::string userId, ArtistsViewCallbacks callbacks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      userId_(std::move(userId)),
      callbacks_(std::move(callbacks)) {
  set_name("artists-view");
  if (!callbacks_.loadPage) callbacks_.loadPage = artistsLoaderOf(container_, userId_);
  search_ = Gtk::make_managed<LibrarySearchField>(false, [this](std::string query) { applyQuery(std::move(query)); });
  pack_start(*search_, false, false);
  body_ = Gtk::make_managed<Gtk::Stack>();
  body_->set_vexpand(true);
  pack_start(*body_, true, true);
  body_->add(*Gtk::make_managed<ChatsLoadingState>(true, SkeletonLeading::avatar), "loading");

  model_ = std::make_shared<ArtistCardModel>(clusters_);
  grid_ = Gtk::make_managed<widgets::VirtualGrid>();
  grid_->set_name("artists-grid");
  // A reader hears which list the keyboard came into, in the page's language.
  widgets::onLocalizationChanged(*grid_, [grid = grid_](const l10n::AppLocalizations& texts) {
    grid->setListName(texts.collectionArtists());
  });
  grid_->setMaxTileWidth(180);
  grid_->setSpacing(12, 12);
  grid_->setAspectRatio(0.88);
  grid_->setModel(model_);
  grid_->setFactory(std::make_shared<ArtistCards>(clusters_));
  followListPadding(*grid_, 12);
  grid_->signalNearEnd().connect([this] { loadMore(); });
  grid_->signalActivated().connect([this](std::size_t index) {
    if (index < clusters_.size() && callbacks_.openArtist) callbacks_.openArtist(clusters_.at(index).name);
  });
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller->add(*grid_);
  refresher_ = Gtk::make_managed<widgets::PullToRefresh>();
  refresher_->setChild(*scroller);
  refresher_->setAction([this] { return refreshAction(this); });
  body_->add(*refresher_, "grid");
  show_all();
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) {
    // The empty page gets its texts when it is built, so a new language means building it again. A
    // running load needs nothing here, since it calls showState when it finishes.
    if (!loading_) showState();
  });
  reload();
}

// Members are destroyed in reverse order, so scope_, declared last, goes before the fields its
// tasks use.
ArtistsView::~ArtistsView() = default;

std::string ArtistsView::shownPage() const { return body_->get_visible_child_name(); }

// Shows the loading page and returns a new generation, which makes every load or page still
// running out of date.
std::uint64_t ArtistsView::beginFullLoad() {
  loading_ = true;
  error_ = nullptr;
  showState();
  return ++generation_;
}

void ArtistsView::applyQuery(std::string query) {
  if (query == query_) return;
  query_ = std::move(query);
  reload();
}

void ArtistsView::reload() { async::spawn(scope_, fullLoad(this, beginFullLoad())); }

// Awaits the load instead of spawning it, so the task given to the pull gesture lasts until the
// load has finished.
async::Task<void> ArtistsView::refreshAction(ArtistsView* self) { co_await fullLoad(self, self->beginFullLoad()); }

async::Task<void> ArtistsView::fullLoad(ArtistsView* self, std::uint64_t generation) {
  std::optional<std::string> query;
  if (!self->query_.empty()) query = self->query_;
  std::vector<ArtistEntry> answer;
  std::exception_ptr failure;
  try {
    answer = co_await self->callbacks_.loadPage(std::move(query), 0);
  } catch (...) {
    failure = std::current_exception();
  }
  // Only the newest load may touch the state. If the first load (generation 1) is still running
  // when a query starts generation 2, its answer or failure is dropped here, and loading_ stays
  // true until the second one ends.
  if (generation != self->generation_) co_return;
  self->loading_ = false;
  if (failure) {
    self->error_ = failure;
    self->showState();
    co_return;
  }
  self->clusters_.clear();
  self->clusters_.add(answer);
  // A short page is taken as the last. With exactly 200 entries the second page is full, so a
  // third request at offset 200 returns nothing and sets the flag.
  self->reachedEnd_ = answer.size() < kPageSize;
  self->model_->changed();
  self->showState();
}

void ArtistsView::loadMore() {
  // One page at a time: two running together would ask for the same offset and add the same
  // entries twice.
  if (loading_ || loadingMore_ || reachedEnd_) return;
  loadingMore_ = true;
  async::spawn(scope_, nextPage(this, generation_));
}

async::Task<void> ArtistsView::nextPage(ArtistsView* self, std::uint64_t generation) {
  std::optional<std::string> query;
  if (!self->query_.empty()) query = self->query_;
  // Paged by the entries received, not the cards: merged spellings would overlap the last page.
  const auto offset = static_cast<std::int64_t>(self->clusters_.entriesReceived());
  std::vector<ArtistEntry> answer;
  bool failed = false;
  try {
    // If 100 entries merged into 97 cards, the offset here is 100.
    answer = co_await self->callbacks_.loadPage(std::move(query), offset);
  } catch (...) {
    failed = true;  // silent
  }
  // Cleared before the check below, since a page made stale by a full load would otherwise block
  // paging for good.
  self->loadingMore_ = false;
  // After a failure reachedEnd_ is still false, so the next signal near the end tries the same
  // offset again.
  if (failed || generation != self->generation_) co_return;
  self->clusters_.add(answer);
  self->reachedEnd_ = answer.size() < kPageSize;
  self->model_->changed();
}

void ArtistsView::showState() {
  if (loading_) {
    body_->set_visible_child("loading");
    return;
  }
  // Both blocks are dropped first, so that a page rebuilt below doesn't meet an older one in the
  // stack.
  dropStackPage(*body_, errorBlock_);
  dropStackPage(*body_, emptyBlock_);
  if (error_) {
    showErrorPage(*body_, errorBlock_, container_, error_, [this] { reload(); });
    return;
  }
  if (clusters_.size() == 0) {
    const auto& texts = widgets::localizationsFor(*this);
    ChatsEmptyState::Content content;
    if (!query_.empty()) {
      content = {.icon = "edit-find-symbolic", .title = texts.searchNoResults(), .text = texts.emptyLibrarySearch()};
    } else {
      content = {.icon = "avatar-default-symbolic", .title = texts.artistsEmpty(), .text = texts.artistsEmptyBody()};
    }
    emptyBlock_ = new ChatsEmptyState(std::move(content));
    emptyBlock_->set_name("artists-empty");
    emptyBlock_->show_all();
    body_->add(*emptyBlock_, "empty");
    body_->set_visible_child("empty");
    return;
  }
  body_->set_visible_child("grid");
}

}  // namespace corvanta::library
