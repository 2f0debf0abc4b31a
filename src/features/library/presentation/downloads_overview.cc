/*
 * Shows a user's downloaded media as one virtual list, split into kept and cached sections, below
 * a header with the storage line, notices, the media kind selector and the download queue. A load
 * gathers its data in a fresh DownloadsRecord, and render derives the sections, the notices and
 * the row count from it. Actions never edit that record: they write to a store, the settings or
 * the worker and then load again. Loads are numbered, so that overlapping ones cannot put older
 * data over newer. The list model carries just a count; the row factory finds each row's content
 * in the current sections and record.
 */
#include "features/library/presentation/downloads_overview.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/localizations.h"
#include "app/widgets/option_selector.h"
#include "app/widgets/pull_to_refresh.h"
#include "app/widgets/widget_life.h"
#include "core/artwork/artwork_providers.h"
#include "core/localization/text_direction.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "core/widgets/watch_binding.h"
#include "features/downloads/application/download_worker.h"
#include "features/home/application/home_radar.h"
#include "features/library/application/library_formatters.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/library_view_helpers.h"
#include "features/library/presentation/media_selection_host.h"
#include "features/library/presentation/media_tile.h"
#include "features/offline_library/data/offline_library_store.h"
#include "features/offline_media/application/offline_media_providers.h"
#include "features/playback/data/download_settings.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {

class DownloadsEntryModel final : public widgets::ListModel {
 public:
  std::size_t count() const override { return size_; }
  // Notifies even when the count stays the same, because the entries behind two equal counts can
  // differ, as after a switch of the media kind.
  void reset(std::size_t size) {
    size_ = size;
    notify({widgets::ListChange::Kind::Reset, 0, size, 0});
  }

 private:
  std::size_t size_ = 0;
};

namespace {

// A rounded block on a surface colour (the notices and cards of the header).
class DownloadsCard final : public Gtk::Box {
 public:
  DownloadsCard(const char* name, bool highest) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), highest_(highest) {
    set_name(name);
    set_app_paintable(true);
    // Padding from the style: a box's border width does not keep its children off its edges.
    get_style_context()->add_class("downloads-card");
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The background goes down first and the base class then draws the children over it; in the
    // other order the fill would cover them.
    widgets::roundedRectangle(cr, 0, 0, get_allocated_width(), get_allocated_height(), 12);
    const auto* theme = theme::themeFor(*this);
    const auto& tokens = theme::tokensFor(*this);
    widgets::setSourceArgb(cr, highest_ && theme ? theme->scheme.surfaceContainerHighest : tokens.surface2);
    cr->fill();
    return Gtk::Box::on_draw(cr);
  }

 private:
  bool highest_;
};

// Lines break between words where possible and inside a word otherwise, so one long word does not
// force the column wider.
Gtk::Label* downloadsLabel(theme::TextRole role, const char* colourClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  theme::applyTextStyle(*label, role);
  if (colourClass) label->get_style_context()->add_class(colourClass);
  return label;
}

// A text or icon button of the header and its cards. Flat: the header is painted again with every
// change of the rows under it, and a flat button paints only its label or glyph.
Gtk::Button* downloadsButton(const char* name, const char* kind, const Glib::ustring& label = {}) {
  auto* button = label.empty() ? Gtk::make_managed<Gtk::Button>() : Gtk::make_managed<Gtk::Button>(label);
  button->set_name(name);
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class(kind);
  return button;
}

// A section heading row. Headings and items are rows of their own kinds: an item row is a bare
// MediaTile, with nothing else to size and paint in it.
class DownloadsHeading final : public Gtk::Box {
 public:
  DownloadsHeading() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2) {
    set_name("downloads-section-heading");
    // A heading row is as tall as an item row, so the heading sits at the bottom: the spare height
    // falls above it and the text stays close to its own section.
    set_valign(Gtk::ALIGN_END);
    set_margin_top(16);
    set_margin_bottom(8);
    title_ = downloadsLabel(theme::TextRole::titleSmall);
    subtitle_ = downloadsLabel(theme::TextRole::bodySmall, "fg-textSecondary");
    pack_start(*title_, false, false);
    pack_start(*subtitle_, false, false);
    show_all();
  }
  // Compared byte for byte: a text comparison of two strings collates them in the locale.
  void show(const std::string& title, const std::string& subtitle) {
    if (title_->get_text().raw() != title) title_->set_text(title);
    if (subtitle_->get_text().raw() != subtitle) subtitle_->set_text(subtitle);
  }

 private:
  Gtk::Label* title_;
  Gtk::Label* subtitle_;
};

constexpr int kDownloadsHeadingKind = 0;
constexpr int kDownloadsItemKind = 1;

}  // namespace

// Loading, playing and the access token get defaults from the container when the caller left them
// empty. The other parts are then built in the order they depend on each other, and the first load
// starts last.
DownloadsOverview::DownloadsOverview(state::ProviderContainer& container, std::string userId,
                                     DownloadsOverviewCallbacks callbacks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      userId_(std::move(userId)),
      callbacks_(std::move(callbacks)) {
  set_name("downloads-overview");
  if (!callbacks_.loadDownloads) callbacks_.loadDownloads = downloadsLoaderOf(container_, userId_);
  if (!callbacks_.play) callbacks_.play = playerOf(container_, widgets::localizationsFor(*this).downloads());
  if (!callbacks_.getAccessToken) callbacks_.getAccessToken = accessTokenOf(container_);
  body_ = Gtk::make_managed<Gtk::Stack>();
  body_->set_vexpand(true);
  pack_start(*body_, true, true);
  body_->add(*Gtk::make_managed<ChatsLoadingState>(true, SkeletonLeading::artwork), "loading");

  model_ = std::make_shared<DownloadsEntryModel>();
  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->set_name("downloads-list");
  widgets::onLocalizationChanged(*list_, [list = list_](const l10n::AppLocalizations& texts) {
    list->setListName(texts.collectionDownloads());
  });
  list_->setModel(model_);

  // Being local to the constructor, the class may use the view's private members. It keeps a plain
  // reference to the view, so it must not be used once the view is gone.
  class Rows final : public widgets::RowFactory {
   public:
    explicit Rows(DownloadsOverview& view) : view_(view) {}
    Gtk::Widget* createRow() override { return new MediaTile(view_.container_); }
    Gtk::Widget* createRowOfKind(int kind) override {
      if (kind == kDownloadsHeadingKind) return new DownloadsHeading();
      return createRow();
    }
    void bindRow(Gtk::Widget& widget, std::size_t index) override {
      const auto& entry = view_.sections_.entries.at(index);
      if (entry.kind == DownloadsEntry::Kind::heading) {
        const auto& texts = widgets::localizationsFor(widget);
        auto& heading = static_cast<DownloadsHeading&>(widget);
        if (entry.kept) {
          heading.show(texts.downloads(), texts.downloadsKeptSubtitle());
        } else {
          heading.show(texts.downloadsCached(), texts.downloadsCachedSubtitle());
        }
        return;
      }
      // The row's actions hold the record and the item's place in it: a copy of the item for
      // each would cost more than the rest of the bind.
      std::shared_ptr<const DownloadsRecord> record = view_.record_;
      // This is a position in record->items, not the row index: headings and the split into
      // sections move the two apart. It is only valid together with the record captured beside it,
      // which the shared pointer keeps alive after a newer load has replaced record_.
      const std::size_t at = entry.item;
      MediaTileInputs inputs{.item = record->items.at(at), .userId = view_.userId_,
                             .getAccessToken = view_.callbacks_.getAccessToken};
      inputs.showSource = true;
      if (inputs.item.sourceTitle()) view_.keepChatPhoto(inputs.item.chatId());
      DownloadsOverview* self = &view_;
      const bool kept = entry.kept;
      // Only cached rows get the keep button, which pins the item through keepStep.
      if (!kept) {
        // Looked up here only: the catalogue is found by walking up from the row.
        const auto& texts = widgets::localizationsFor(widget);
        inputs.trailing = MediaTileTrailing{"bookmark-new-symbolic", texts.downloadsKeep(),
                                            [self, record, at] { async::spawn(self->scope_, keepStep(self, record->items[at])); },
                                            "downloads-keep"};
      }
      // The keep button's callback above has its own copy of the pointer, so the record can be
      // moved into this one. The tapped item comes from the record the row was bound to, while the
      // items played around it come from the current record and section: a tap on a cached song
      // gives the player the cached section only.
      inputs.onTap = [self, record = std::move(record), at, kept] {
        // Within its own section of the kind shown.
        const auto& section = kept ? self->sections_.kept : self->sections_.cached;
        async::spawn(self->scope_, self->callbacks_.play(record->items[at], downloadsItemsAt(*self->record_, section)));
      };
      static_cast<MediaTile&>(widget).bind(std::move(inputs));
    }
    void unbindRow(Gtk::Widget& widget) override {
      // A heading fails the cast and has nothing to unbind.
      if (auto* tile = dynamic_cast<MediaTile*>(&widget)) tile->unbind();
    }

   private:
    DownloadsOverview& view_;
  };
  list_->setFactory(std::make_shared<Rows>(*this));
  const auto rowHeights = [this](bool dense) {
    const int height = MediaTile::heightFor(dense);
    list_->setRowHeight(height);
    // Headings take the rows' height.
    list_->setKindHeights({height, height});
  };
  list_->setRowKinds(
      [this](std::size_t index) {
        // render changes the sections before it resets the model, so for a moment an index may lie
        // past the end. Such an index counts as an item instead of being read outside the vector.
        return index < sections_.entries.size() && sections_.entries[index].kind == DownloadsEntry::Kind::heading
                   ? kDownloadsHeadingKind
                   : kDownloadsItemKind;
      },
      {});
  // A heading names its section and does nothing: the keyboard passes over it to the rows.
  list_->setCursorRows([this](std::size_t index) {
    return index < sections_.entries.size() && sections_.entries[index].kind == DownloadsEntry::Kind::item;
  });
  // The first height comes from the list's own density; after that the window width decides, where
  // 600 counts as dense and 599 does not.
  rowHeights(MediaTile::isDense(*list_));
  followWindowWidth(*list_, [rowHeights](int width) { rowHeights(width >= 600); });
  list_->signalActivated().connect([this](std::size_t index) {
    // Activation is handed to the tile bound to the row, so it runs the tile's own tap. Headings,
    // indices past the end and rows that have no tile at the moment do nothing.
    if (index >= sections_.entries.size() || sections_.entries[index].kind != DownloadsEntry::Kind::item) return;
    if (auto* tile = dynamic_cast<MediaTile*>(list_->rowForIndex(index))) tile->tap();
  });
  followListPadding(*list_, 24);
  // Needs list_, because it ends by giving the header to the list, and must come before the queue
  // watch below, which is bound to queueCard_.
  buildHeader();

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // The list never scrolls sideways, and the permanent vertical policy keeps the layout from
  // depending on whether the rows fill the window.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller->add(*list_);
  refresher_ = Gtk::make_managed<widgets::PullToRefresh>();
  refresher_->setChild(*scroller);
  refresher_->setAction([this] { return refreshAction(this); });
  MediaSelectionHostOptions hostOptions;
  // The host's callbacks look up the record and the sections when they are called, so after a new
  // load or a switch of the kind they answer for what the list holds then. Before the first record
  // there are no items.
  hostOptions.items = [this] {
    return record_ ? downloadsItemsAt(*record_, sections_.shown) : std::vector<MediaItem>();
  };
  hostOptions.removal = MediaRemoval::download;
  hostOptions.onRemove = [this](std::vector<MediaItem> items) { return deleteStep(this, std::move(items)); };
  host_ = Gtk::make_managed<MediaSelectionHost>(container_, userId_, std::move(hostOptions));
  host_->setChild(*refresher_);
  host_->attachList(*list_, [this](std::size_t index) -> std::optional<MediaItem> {
    // Headings and indices past the end map to no item, which leaves them out of a selection.
    if (!record_ || index >= sections_.entries.size()) return std::nullopt;
    const auto& entry = sections_.entries[index];
    if (entry.kind != DownloadsEntry::Kind::item) return std::nullopt;
    return record_->items.at(entry.item);
  });
  body_->add(*host_, "list");
  show_all();
  // A change in the queue only redraws the card; it does not load the downloads again.
  widgets::bindWatch(*queueCard_, container_, downloads::downloadWorkerProvider,
                     [this](const downloads::DownloadQueueView&) { renderQueue(); });
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations&) {
    // A stored record always has a load number of at least 1, so 0 never matches it and render
    // formats the usage line again with the new texts.
    usageLoad_ = 0;
    render();
  });
  refresh();
}

DownloadsOverview::~DownloadsOverview() = default;

std::string DownloadsOverview::shownPage() const { return body_->get_visible_child_name(); }

// Creates each part of the header once, and render and renderQueue later change only visibility,
// texts and the contents of the two slots. The cards that appear on demand are marked no_show_all,
// so that a show_all on a parent does not reveal them.
void DownloadsOverview::buildHeader() {
  header_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  header_->set_name("downloads-header");
  auto* usageRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  usage_ = downloadsLabel(theme::TextRole::bodyMedium);
  usage_->set_name("downloads-usage");
  usage_->set_valign(Gtk::ALIGN_CENTER);
  usageRow->pack_start(*usage_, true, true);
  limit_ = downloadsButton("downloads-limit", "text");
  limit_->set_valign(Gtk::ALIGN_CENTER);
  limit_->signal_clicked().connect([this] { pickLimit(); });
  usageRow->pack_start(*limit_, false, false);
  clear_ = downloadsButton("downloads-clear", "icon");
  clear_->set_image_from_icon_name("edit-clear-all-symbolic", Gtk::ICON_SIZE_BUTTON);
  clear_->get_style_context()->add_class("fg-error");
  clear_->set_valign(Gtk::ALIGN_CENTER);
  // Keeps show_all from revealing the button before render knows whether there is anything to
  // clear.
  clear_->set_no_show_all(true);
  clear_->signal_clicked().connect([this] { clearDownloads(); });
  usageRow->pack_start(*clear_, false, false);
  header_->pack_start(*usageRow, false, false);

  auto* failure = Gtk::make_managed<DownloadsCard>("downloads-refresh-failure", false);
  failure->set_margin_top(12);
  auto* failureIcon = Gtk::make_managed<Gtk::Image>();
  failureIcon->set_from_icon_name("dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON);
  failureIcon->get_style_context()->add_class("fg-danger");
  failure->pack_start(*failureIcon, false, false);
  failureText_ = downloadsLabel(theme::TextRole::bodyMedium);
  failure->pack_start(*failureText_, true, true);
  auto* retry = downloadsButton("downloads-retry", "text");
  retry->signal_clicked().connect([this] { refresh(); });
  failure->pack_start(*retry, false, false);
  failure->set_no_show_all(true);
  failureNotice_ = failure;
  header_->pack_start(*failure, false, false);

  auto* eviction = Gtk::make_managed<DownloadsCard>("downloads-eviction", true);
  eviction->set_margin_top(12);
  auto* evictionText = downloadsLabel(theme::TextRole::bodySmall);
  eviction->pack_start(*evictionText, true, true);
  auto* close = downloadsButton("downloads-eviction-close", "text");
  // The card is not hidden here. evictionStep clears the stored flag and loads again, and render
  // then follows the value read back.
  close->signal_clicked().connect([this] { async::spawn(scope_, evictionStep(this)); });
  eviction->pack_start(*close, false, false);
  eviction->set_no_show_all(true);
  evictionNotice_ = eviction;
  header_->pack_start(*eviction, false, false);

  auto* over = Gtk::make_managed<DownloadsCard>("downloads-over-limit", false);
  over->set_margin_top(12);
  auto* overText = downloadsLabel(theme::TextRole::bodyMedium);
  over->pack_start(*overText, true, true);
  over->set_no_show_all(true);
  overLimit_ = over;
  header_->pack_start(*over, false, false);

  kindSelector_ = Gtk::make_managed<MediaKindSelector>(kind_, [this](MediaKind kind) { setKind(kind); });
  kindSelector_->set_margin_top(16);
  kindSelector_->set_margin_bottom(20);
  header_->pack_start(*kindSelector_, false, false);

  auto* queue = Gtk::make_managed<DownloadsCard>("downloads-queue", false);
  queue->set_orientation(Gtk::ORIENTATION_VERTICAL);
  queue->set_margin_bottom(12);
  queue->set_no_show_all(true);
  queueCard_ = queue;
  header_->pack_start(*queue, false, false);
  // The empty state lives in the header, below the selector and the queue, so the user can still
  // switch the kind when the list has no rows.
  emptySlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  header_->pack_start(*emptySlot_, false, false);

  // Bound to header_, which contains the local buttons and labels captured here by pointer.
  widgets::onLocalizationChanged(*header_, [=, this](const l10n::AppLocalizations& texts) {
    limit_->set_label(texts.downloadLimit());
    clear_->set_tooltip_text(texts.clearDownloads());
    widgets::setAccessibleName(*clear_, texts.clearDownloads());
    retry->set_label(texts.retry());
    evictionText->set_text(texts.downloadsEvicted());
    close->set_label(texts.close());
    overText->set_text(texts.downloadsOverLimit());
  });
  header_->show_all();
  // show_all passes by the cards kept hidden until needed: their insides are shown here.
  for (Gtk::Widget* card : {failureNotice_, evictionNotice_, overLimit_}) {
    static_cast<Gtk::Container*>(card)->foreach([](Gtk::Widget& child) { child.show_all(); });
  }
  list_->setHeader(header_);
}

// The listener does nothing with the photo; it exists for the subscription, which chatPhotos_
// holds on to. There is one for each chat, so binding forty rows of the same chat adds a single
// entry.
void DownloadsOverview::keepChatPhoto(std::int64_t chatId) {
  if (chatPhotos_.contains(chatId)) return;
  chatPhotos_.emplace(chatId, container_.listen(artwork::chatPhotoFileProvider({chatId, userId_}),
                                                [](const state::AsyncValue<artwork::ArtworkFile>&) {}));
}

// Hands out the number that load needs and clears the last error. Each load must take its number
// here, because load compares it with newestLoad_ to tell whether a later one has started.
std::uint64_t DownloadsOverview::startLoad() {
  currentRunning_ = true;
  currentError_ = nullptr;
  return ++newestLoad_;
}

void DownloadsOverview::refresh() {
  const auto serial = startLoad();
  // Rendering before the load takes the failure notice away at once, or swaps the error page for
  // the loading page when there is no record yet.
  render();
  async::spawn(scope_, load(this, serial));
}

// Awaits the load where refresh spawns it, so the task given to the pull gesture ends when the
// load does. Nothing is rendered at the start, and the present screen stays until then.
async::Task<void> DownloadsOverview::refreshAction(DownloadsOverview* self) {
  const auto serial = self->startLoad();
  co_await load(self, serial);
}

// Reads everything into a record that nothing else sees yet. If any read throws, the whole record
// is dropped, so the screen never mixes the values of two loads; the record shown before stays and
// the error is shown with it.
async::Task<void> DownloadsOverview::load(DownloadsOverview* self, std::uint64_t serial) {
  auto record = std::make_shared<DownloadsRecord>();
  std::exception_ptr failure;
  try {
    record->items = co_await self->callbacks_.loadDownloads();
    auto store = self->container_.read(offline_library::offlineLibraryStoreProvider);
    record->pinned = co_await store->pinned(self->userId_);
    auto cache = self->container_.read(offline_media::offlineMediaCacheProvider);
    record->usedBytes = co_await cache->usedBytes(self->userId_);
    record->maxBytes = co_await cache->maxBytes();
    auto settings = self->container_.read(playback::downloadSettingsProvider);
    record->evicted = co_await settings->readEvictionUnread();
    markDownloads(*record);
  } catch (...) {
    failure = std::current_exception();
  }
  // An older load that ends late never replaces a newer record, and the screen follows the newest.
  if (!failure && serial > self->recordLoad_) {
    // With loads 3 and 4 running, load 4 may end first and set recordLoad_ to 4; load 3 then fails
    // the test and its record is dropped. If load 3 ends first it is shown until load 4 replaces
    // it.
    self->record_ = std::move(record);
    self->recordLoad_ = serial;
  }
  // Only the newest load settles the running flag and the error. When load 3 fails while load 4 is
  // still running, no error appears, because load 4 will report its own outcome.
  if (serial == self->newestLoad_) {
    self->currentRunning_ = false;
    self->currentError_ = failure;
  }
  self->render();
}

void DownloadsOverview::setKind(MediaKind kind) {
  // An unchanged kind stops here, so a selector that reports the value set below cannot start a
  // second render.
  if (kind == kind_) return;
  kind_ = kind;
  kindSelector_->setValue(kind);
  render();
}

void DownloadsOverview::render() {
  // Without a record the whole page is either the error or the loading skeleton. Once there is a
  // record, a failed load only shows the notice in the header and the old list stays usable.
  if (!record_) {
    // The page of an earlier error goes first, so the stack does not collect one for each failed
    // try.
    dropStackPage(*body_, errorBlock_);
    if (currentError_) {
      showErrorPage(*body_, errorBlock_, container_, currentError_, [this] { refresh(); });
    } else {
      body_->set_visible_child("loading");
    }
    return;
  }
  const auto& texts = widgets::localizationsFor(*this);
  const DownloadsRecord& record = *record_;
  // The line is the record's: a switch of the kind shown keeps it, unformatted and unset (the same
  // text set again would still lay the header out again).
  if (usageLoad_ != recordLoad_) {
    usageLoad_ = recordLoad_;
    if (const std::string usage = downloadsUsageLine(record, texts); usage_->get_text().raw() != usage) usage_->set_text(usage);
  }
  clear_->set_visible(!record.items.empty());
  failureNotice_->set_visible(static_cast<bool>(currentError_));
  if (currentError_) failureText_->set_text(libraryErrorMessage(*this, container_, currentError_));
  evictionNotice_->set_visible(record.evicted);
  overLimit_->set_visible(downloadsOverLimit(record));
  // Two splits are kept, each marked with its load number and kind. Say load 5 is split for video:
  // switching the kind moves that split to the spare place and computes the other one, and
  // switching back swaps the video split in without computing it again.
  if (sectionsLoad_ != recordLoad_ || sectionsKind_ != kind_) {
    // Either way the split shown now becomes the spare one.
    std::swap(sections_, spareSections_);
    std::swap(sectionsLoad_, spareLoad_);
    std::swap(sectionsKind_, spareKind_);
    // The split just swapped in may belong to an older load or another kind; only then is it
    // computed again, in place.
    if (sectionsLoad_ != recordLoad_ || sectionsKind_ != kind_) {
      splitDownloadsInto(record, kind_, sections_);
      sectionsLoad_ = recordLoad_;
      sectionsKind_ = kind_;
    }
  }
  // The block is made with plain new and is not managed, so it is taken out of the slot and
  // deleted by hand. Building it anew keeps its icon and texts in step with the kind and the
  // language.
  if (emptyBlock_) {
    emptySlot_->remove(*emptyBlock_);
    delete emptyBlock_;
    emptyBlock_ = nullptr;
  }
  if (sections_.shown.empty()) {
    emptyBlock_ = new ChatsEmptyState(ChatsEmptyState::Content{
        .icon = kind_ == MediaKind::video ? "video-x-generic-symbolic" : "action-unavailable-symbolic",
        .title = texts.noDownloadedMedia(),
        .text = texts.downloadsDescription(),
        .actionLabel = texts.browseChats(),
        .action = [this] {
          if (callbacks_.browseChats) callbacks_.browseChats();
        },
        .actionIcon = "corvanta-forum-symbolic"});
    emptyBlock_->set_name("downloads-empty");
    emptyBlock_->show_all();
    emptySlot_->pack_start(*emptyBlock_, false, false);
  }
  // Comes after the split, because rows bound as a result of the reset look up their entries in
  // sections_ by index.
  model_->reset(sections_.entries.size());
  host_->rebuild();
  renderQueue();
  body_->set_visible_child("list");
}

// Empties the card and fills it again from the worker's current state. It runs on every change of
// the queue and also from render, which brings the texts up to date after a change of language.
void DownloadsOverview::renderQueue() {
  const auto& queue = container_.read(downloads::downloadWorkerProvider);
  // get_children returns a vector of its own, so removing children inside the loop does not
  // disturb it.
  for (Gtk::Widget* child : queueCard_->get_children()) {
    queueCard_->remove(*child);
    delete child;
  }
  if (queue.isEmpty()) {
    queueCard_->hide();
    return;
  }
  const auto& texts = widgets::localizationsFor(*this);
  auto add = [this](Gtk::Widget* w) { queueCard_->pack_start(*Gtk::manage(w), false, false); };
  // While something is downloading, the spinner line leads and the waiting count is a small line
  // below it. With nothing running and 3 queued, the waiting line stands alone in the larger
  // style.
  if (!queue.active.empty()) {
    auto* line = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(16, 16);
    if (theme::animationsEnabled()) spinner->start();
    line->pack_start(*spinner, false, false);
    auto* queued = downloadsLabel(theme::TextRole::bodyMedium);
    queued->set_text(texts.downloadsQueued(static_cast<std::int64_t>(queue.pending())));
    line->pack_start(*queued, true, true);
    add(line);
    if (!queue.queued.empty()) {
      auto* waiting = downloadsLabel(theme::TextRole::bodySmall, "fg-textSecondary");
      waiting->set_text(texts.downloadsWaiting(static_cast<std::int64_t>(queue.queued.size())));
      waiting->set_margin_top(2);
      add(waiting);
    }
  } else if (!queue.queued.empty()) {
    auto* waiting = downloadsLabel(theme::TextRole::bodyMedium);
    waiting->set_text(texts.downloadsWaiting(static_cast<std::int64_t>(queue.queued.size())));
    add(waiting);
  }
  if (!queue.failed.empty()) {
    auto* failed = downloadsLabel(theme::TextRole::bodyMedium, "fg-danger");
    failed->set_name("downloads-queue-failed");
    failed->set_text(texts.downloadsFailedCount(static_cast<std::int64_t>(queue.failed.size())));
    failed->set_margin_top(8);
    add(failed);
  }
  auto* buttons = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_margin_top(8);
  // Retrying is offered only when something has failed, while cancelling is there whenever the
  // card is.
  if (!queue.failed.empty()) {
    auto* retry = downloadsButton("downloads-retry-all", "text", texts.downloadsRetryAll());
    retry->signal_clicked().connect([this] { async::spawn(scope_, queueStep(this, true)); });
    buttons->pack_start(*retry, false, false);
  }
  auto* cancel = downloadsButton("downloads-cancel-all", "text", texts.downloadsCancelAll());
  cancel->signal_clicked().connect([this] { async::spawn(scope_, queueStep(this, false)); });
  buttons->pack_end(*cancel, false, false);
  add(buttons);
  // The card is kept out of the header's show_all, which also makes its own show_all do nothing.
  for (Gtk::Widget* child : queueCard_->get_children()) child->show_all();
  queueCard_->show();
}

// Retry sends the failed ids and cancel the failed and the waiting ones. With a failed, b and c
// queued and d running, retry passes {a} and cancel passes {a, b, c}.
async::Task<void> DownloadsOverview::queueStep(DownloadsOverview* self, bool retry) {
  auto& worker = self->container_.controller(downloads::downloadWorkerProvider);
  const auto& queue = self->container_.read(downloads::downloadWorkerProvider);
  // The ids are copied before the first await. `queue` refers to the worker's state, which can
  // change while the task is suspended, so it must not be read after that point.
  downloads::MediaIdSet ids(queue.failed.begin(), queue.failed.end());
  if (retry) {
    co_await worker.retry(self->userId_, std::move(ids));
  } else {
    // Waiting and failed ones go; running downloads continue.
    ids.insert(queue.queued.begin(), queue.queued.end());
    co_await worker.cancel(self->userId_, std::move(ids));
  }
  self->refresh();
}

// ---- actions ----

async::Task<void> DownloadsOverview::keep(MediaItem item) { return keepStep(this, std::move(item)); }
// These methods return the step's task for the caller to await, while the buttons of the view
// spawn the same steps on scope_.
async::Task<void> DownloadsOverview::deleteDownloads(std::vector<MediaItem> items) {
  return deleteStep(this, std::move(items));
}
async::Task<void> DownloadsOverview::clearAll() { return clearStep(this); }
async::Task<void> DownloadsOverview::setLimit(std::int64_t bytes) { return limitStep(this, bytes); }
async::Task<void> DownloadsOverview::dismissEviction() { return evictionStep(this); }

// The item is taken by value: a reference into a record might no longer be valid when the
// coroutine resumes, since a load can replace that record meanwhile.
async::Task<void> DownloadsOverview::keepStep(DownloadsOverview* self, MediaItem item) {
  auto store = self->container_.read(offline_library::offlineLibraryStoreProvider);
  offline_library::MediaIds ids;
  ids.insert(item.id());
  co_await store->pin(self->userId_, std::move(ids));
  // The Home shelf of offline items reads the pins as well.
  self->container_.invalidate(home::offlineReadyControllerProvider);
  self->refresh();
}

async::Task<void> DownloadsOverview::deleteStep(DownloadsOverview* self, std::vector<MediaItem> items) {
  // The deletion goes on when the view goes (the selection host runs it to its end): files, records
  // and pins go together, and the view refreshes only while it is there.
  const std::weak_ptr<bool> life = widgets::lifeOf(*self);
  // A set, so an item that was passed twice is deleted once.
  std::set<std::string> ids;
  for (const auto& item : items) ids.insert(item.id());
  auto cache = self->container_.read(offline_media::offlineMediaCacheProvider);
  co_await cache->deleteAll(self->userId_, std::move(ids));
  // After the await `self` may point to a destroyed view, so it is touched only when the token
  // still exists and holds true. The token has to be taken before the await, while the view is
  // certainly there.
  if (const auto alive = life.lock(); alive && *alive) self->refresh();
}

// Deletes the items of every kind, not just the kind shown. With a and b in the record and b and c
// in the fresh load, the set becomes {a, b, c}. If the fresh load throws, nothing is deleted,
// because deleteAll comes after it.
async::Task<void> DownloadsOverview::clearStep(DownloadsOverview* self) {
  std::set<std::string> ids;
  if (self->record_) {
    for (const auto& item : self->record_->items) ids.insert(item.id());
  }
  // Items stored since the last load are part of "everything" too.
  for (const auto& item : co_await self->callbacks_.loadDownloads()) ids.insert(item.id());
  auto cache = self->container_.read(offline_media::offlineMediaCacheProvider);
  co_await cache->deleteAll(self->userId_, std::move(ids));
  self->refresh();
}

// Stores the limit in bytes, where the sheet offers 0 as unlimited. The over-limit notice follows
// from the values that the new load reads.
async::Task<void> DownloadsOverview::limitStep(DownloadsOverview* self, std::int64_t bytes) {
  auto settings = self->container_.read(playback::downloadSettingsProvider);
  co_await settings->writeLimitBytes(bytes);
  self->refresh();
}

async::Task<void> DownloadsOverview::evictionStep(DownloadsOverview* self) {
  auto settings = self->container_.read(playback::downloadSettingsProvider);
  co_await settings->writeEvictionUnread(false);
  self->refresh();
}

// Nothing is deleted until the dialog answers yes.
void DownloadsOverview::clearDownloads() {
  const auto& texts = widgets::localizationsFor(*this);
  widgets::askToConfirm(*this,
                        {.title = texts.clearDownloads(),
                         .body = texts.clearDownloadsBody(),
                         .noLabel = texts.cancel(),
                         .yesLabel = texts.clearDownloads(),
                         .yesInErrorColours = true,
                         .name = "downloads-clear-confirm"},
                        [this](bool yes) {
                          if (yes) async::spawn(scope_, clearStep(this));
                        });
}

void DownloadsOverview::pickLimit() {
  // Before the first record the present limit is unknown, so no choice could be marked and the
  // sheet does not open.
  if (!record_) return;
  // A copy, because a load that ends while the sheet is being built or shown may replace record_.
  const std::int64_t current = record_->maxBytes;
  widgets::AppSheetOptions options;
  options.showDragHandle = true;
  auto route = widgets::showAppSheet(
      *this,
      [this, current](widgets::ModalRoute& route) -> Gtk::Widget* {
        const auto& texts = widgets::localizationsFor(*this);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        column->set_name("downloads-limit-sheet");
        column->set_margin_start(24);
        column->set_margin_end(24);
        column->set_margin_top(8);
        column->set_margin_bottom(24);
        auto* title = downloadsLabel(theme::TextRole::titleMedium);
        title->set_text(texts.downloadLimit());
        title->set_margin_bottom(12);
        column->pack_start(*title, false, false);
        // The buttons are part of the route's own content, so a shared pointer in their callbacks
        // could keep the route alive through itself. With the weak one, a click after the route is
        // gone does nothing.
        std::weak_ptr<widgets::ModalRoute> weak = route.shared_from_this();
        // A limit that is not among the choices leaves every row unmarked. The row for 0 is named
        // downloads-limit-0 and reads as unlimited.
        for (std::int64_t value : kDownloadLimitChoices) {
          auto* button = widgets::makeChoiceRowButton(value == current);
          button->set_name("downloads-limit-" + std::to_string(value));
          button->get_style_context()->add_class("list-row");
          auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
          auto* label = Gtk::make_managed<Gtk::Label>(
              value == 0 ? texts.downloadLimitUnlimited() : formatStorageSize(value, texts, texts.localeName()));
          label->set_xalign(0);
          line->pack_start(*label, true, true);
          if (value == current) {
            button->get_style_context()->add_class("selected");
            auto* check = Gtk::make_managed<Gtk::Image>();
            check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
            check->set_name("downloads-limit-check");
            line->pack_end(*check, false, false);
          }
          button->add(*line);
          button->signal_clicked().connect([weak, value] {
            if (auto open = weak.lock()) open->close(value);
          });
          column->pack_start(*button, false, false);
        }
        column->show_all();
        return column;
      },
      options);
  if (!route) return;
  // The sheet can close after the view is gone, so the token is checked before `this` is used. An
  // empty result means that no limit was chosen, and the stored one stays.
  route->onClosed([this, alive = std::weak_ptr<int>(alive_)](const std::any& result) {
    if (alive.expired() || !result.has_value()) return;
    // any_cast throws unless the stored type matches exactly, so the rows must close the route
    // with a std::int64_t and not with a plain int.
    async::spawn(scope_, limitStep(this, std::any_cast<std::int64_t>(result)));
  });
}

}  // namespace corvanta::library
