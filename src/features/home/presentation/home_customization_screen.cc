/*
 * Shows the Home shelves as a reorderable list with a header for the enabled count and the
 * unknown-audio switch, or an empty, error or loading body. Watches on the layout, the library and
 * the unknown-audio setting lead to onLayout, which picks the body and lets rebuildList turn the
 * layout into entries in the shared model; Rows then binds those entries to list slots. Changes go
 * the other way: a row, the header or a drag calls guard, which runs a command on the next idle
 * turn, and the changed provider brings the result back through the watches. Widgets never edit
 * the model themselves, so after a failure the list is rebuilt from the stored layout.
 */
#include "features/home/presentation/home_customization_screen.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/keyboard_focus.h"
#include "app/widgets/localizations.h"
#include "app/widgets/navigator.h"
#include "app/widgets/reorderable_list.h"
#include "app/widgets/widget_life.h"
#include "core/async/task_scope.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "core/widgets/watch_binding.h"
#include "features/home/application/home_layout_controller.h"
#include "features/home/application/home_store.h"
#include "features/home/domain/home_layout_errors.h"
#include "features/home/presentation/body_slot.h"
#include "features/home/presentation/home_screen_texts.h"
#include "features/home/presentation/shelf_customization_rows.h"
#include "features/library/application/library_controller.h"
#include "features/library/presentation/library_states.h"
#include "features/library/presentation/library_view_helpers.h"
#include "l10n/app_localizations.h"
#include "core/localization/text_direction.h"

namespace corvanta::home {

using telegram_sources::TelegramSourceGroup;

// One shelf as its row shows it.
struct HomeCustomizationScreen::Entry {
  HomeShelf shelf;
  std::string title;
  std::optional<std::string> subtitle;
  ShelfRowEdit edit = ShelfRowEdit::none;
  // A copy, not a pointer into the library's state, because the entry stays in the model after
  // that state is replaced. It is set only when the shelf's group id matches a custom source
  // group.
  std::optional<TelegramSourceGroup> group;
};

namespace {

// Used twice: as the row's bottom margin in show() and as part of the fixed row height in
// rebuildList. Both must use the same value or rows are clipped or spaced unevenly.
constexpr int kShelfRowGap = 8;

// The list's slot for one shelf: holds the row built for the shelf it shows now, and turns a long
// press anywhere on it, or a drag from the row's handle, into a drag of its index.
class ShelfListSlot : public Gtk::EventBox {
 public:
  // Two gestures share one drag. A press on the handle starts it at once, while a press elsewhere
  // has to last long enough for the long press; from then on the drag gesture alone reports
  // movement and the drop.
  ShelfListSlot(widgets::ReorderableList& reorder, widgets::VirtualList& view) : reorder_(reorder), view_(view) {
    set_name("shelf-list-slot");
    set_visible_window(false);
    drag_ = Gtk::GestureDrag::create(*this);
    // Capture lets the slot see a press before the switch and buttons inside the row do.
    drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
    drag_->set_button(GDK_BUTTON_PRIMARY);
    press_ = Gtk::GestureLongPress::create(*this);
    press_->set_propagation_phase(Gtk::PHASE_CAPTURE);
    // Grouped gestures share the state of a sequence, so when the long press claims it, the drag
    // gesture goes on receiving updates instead of being cancelled.
    press_->group(drag_);
    drag_->signal_drag_begin().connect([this](double x, double y) {
      // A press off the handle is left unclaimed rather than denied, so the row's controls still
      // get it and the long press may still take it.
      if (!row_ || !onHandle(x, y)) return;
      drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
      begin(y);
    });
    press_->signal_pressed().connect([this](double, double y) {
      if (!row_) return;
      press_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
      begin(y);
    });
    drag_->signal_drag_update().connect([this](double, double) {
      if (!reorder_.dragging()) return;
      double x = 0, y = 0;
      // The signal's own arguments are offsets from the start point, so the current position is
      // asked for. It is relative to this slot and has to be converted to the list's coordinates
      // before use.
      if (!drag_->get_point(drag_->get_current_sequence(), x, y)) return;
      if (auto vy = inView(y)) reorder_.moveTo(*vy);
    });
    drag_->signal_drag_end().connect([this](double, double) {
      if (reorder_.dragging()) reorder_.drop();
    });
    drag_->signal_cancel().connect([this](GdkEventSequence*) {
      // Abandons the drag without moving anything, except while the long press is still active on
      // the same sequence.
      if (reorder_.dragging() && !press_->is_active()) reorder_.cancel();
    });
  }

  // Takes a non-null, unparented row. The index is what a drag starting here reports, so each bind
  // must pass the current one.
  void show(ShelfCustomizationRow* row, std::size_t index) {
    // An event box holds a single child, so the old row has to go before the new one is added.
    if (row_) widgets::discardChild(*this);
    row_ = row;
    index_ = index;
    row->set_margin_bottom(kShelfRowGap);
    add(*row);
    row->show_all();
  }
  // A null row_ also switches the gestures off: both start handlers return early until the next
  // show().
  void clear() {
    if (row_) widgets::discardChild(*this);
    row_ = nullptr;
  }
  ShelfCustomizationRow* row() const { return row_; }

 private:
  // Tests the point in the handle's own coordinates with the far edges excluded: a handle 24 wide
  // accepts x from 0 to 23. If the coordinates cannot be translated, the press counts as off the
  // handle.
  bool onHandle(double x, double y) {
    auto& handle = row_->dragHandle();
    int hx = 0, hy = 0;
    if (!translate_coordinates(handle, static_cast<int>(x), static_cast<int>(y), hx, hy)) return false;
    return hx >= 0 && hy >= 0 && hx < handle.get_allocated_width() && hy < handle.get_allocated_height();
  }
  // Only the vertical position matters to the reorder. The value is rounded, so 10.6 becomes 11
  // before translation; the result is empty when the two widgets cannot be related.
  std::optional<double> inView(double y) {
    int vx = 0, vy = 0;
    if (!translate_coordinates(view_, 0, static_cast<int>(std::lround(y)), vx, vy)) return std::nullopt;
    return static_cast<double>(vy);
  }
  // A press held on the handle can fire both gestures; the check keeps the long press from
  // starting the drag a second time.
  void begin(double y) {
    if (reorder_.dragging()) return;
    if (auto vy = inView(y)) reorder_.startDrag(index_, *vy);
  }

  widgets::ReorderableList& reorder_;
  widgets::VirtualList& view_;
  ShelfCustomizationRow* row_ = nullptr;
  std::size_t index_ = 0;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureLongPress> press_;
};

// Stored on the device, so it works offline too.
async::Task<void> storeUnknownAudio(state::ProviderContainer* container, std::string userId, bool value) {
  auto store = container->read(homeStoreProvider);
  co_await store->writeShowUnknownAudio(userId, value);
  // Must follow the finished write, so that the provider reads the new value when it loads again.
  // If the write throws, this is skipped and the error reaches guard.
  container->invalidate(showUnknownHomeAudioProvider(userId));
}

// What a guarded command keeps alive once the page is gone: the layout controller and the task.
struct GuardedRun {
  // Members are destroyed in reverse order, so the task scope goes before the subscription its
  // work relies on.
  state::Subscription keepController;
  async::TaskScope tasks;
};

}  // namespace

// Feeds the list from the screen's model. Slots are reused, but each bind builds a fresh row for
// its entry, so a row never has to be updated in place.
class HomeCustomizationScreen::Rows : public widgets::RowFactory {
 public:
  explicit Rows(HomeCustomizationScreen& screen) : screen_(screen) {}

  // Dereferences reorder_, so the constructor has to create it before it hands this factory to the
  // list.
  Gtk::Widget* createRow() override { return new ShelfListSlot(*screen_.reorder_, *screen_.list_); }

  void bindRow(Gtk::Widget& widget, std::size_t index) override {
    auto& slot = static_cast<ShelfListSlot&>(widget);
    const auto& entries = screen_.model_->items();
    if (index >= entries.size()) return;
    const Entry& entry = entries[index];
    HomeCustomizationScreen* screen = &screen_;
    // The callbacks keep the key instead of the index or the entry: a reorder changes the index,
    // and a model reset destroys the entry.
    const std::string key = entry.shelf.key;
    ShelfCustomizationRow::Values v;
    v.index = static_cast<std::int64_t>(index);
    v.title = entry.title;
    v.subtitle = entry.subtitle;
    v.shelf = entry.shelf;
    v.compact = screen_.compact_;
    v.first = index == 0;
    // Written as index + 1 so that nothing is subtracted from an unsigned size: with three
    // entries, index 2 is the last.
    v.last = index + 1 == entries.size();
    v.onVisibility = [screen, key](bool on) {
      auto* container = &screen->container_;
      // The action captures the container and not the screen, because guard may run it after the
      // page has closed.
      screen->guard([container, key, on] { return container->controller(homeLayoutControllerProvider).setEnabled(key, on); },
                    [container](const l10n::AppLocalizations& texts) -> std::optional<std::string> {
                      // Read again after the command has succeeded, so the announced count
                      // includes this change. Without a layout nothing is announced.
                      const auto* layout = container->read(homeLayoutControllerProvider).valueOrNull();
                      if (!layout) return std::nullopt;
                      return texts.shelfEnabledCount(layout->enabledCount(), layout->maxEnabled);
                    });
    };
    v.onMove = [screen, key](bool up) {
      auto* container = &screen->container_;
      screen->guard([container, key, up] { return container->controller(homeLayoutControllerProvider).move(key, up); },
                    [](const l10n::AppLocalizations& texts) -> std::optional<std::string> { return texts.reorderDone(); });
    };
    if (entry.edit == ShelfRowEdit::playlistShelf) {
      v.onEdit = [screen, key] {
        // The callback is copied out so that the action does not need the screen later. When none
        // was given, the button does nothing.
        auto edit = screen->callbacks_.editPlaylistShelf;
        if (edit) screen->guard([edit, key] { return edit(key); });
      };
    } else if (entry.edit == ShelfRowEdit::personalShelf && entry.group) {
      // Copied for the same reason as the key: the entry it comes from is replaced at the next
      // model reset.
      const TelegramSourceGroup group = *entry.group;
      v.onEdit = [screen, group] {
        auto edit = screen->callbacks_.editPersonalShelf;
        if (edit) screen->guard([edit, group] { return edit(group); });
      };
    }
    auto* row = Gtk::make_managed<ShelfCustomizationRow>(std::move(v));
    row->set_name("home-shelf-row-" + key);
    slot.show(row, index);
  }

  void unbindRow(Gtk::Widget& widget) override { static_cast<ShelfListSlot&>(widget).clear(); }

  // The name and the description check the index themselves and give an empty string past the end.
  std::string accessibleName(std::size_t index) const override {
    const auto& entries = screen_.model_->items();
    return index < entries.size() ? entries[index].title : std::string();
  }
  std::string accessibleDescription(Gtk::Widget&, std::size_t index) const override {
    const auto& entries = screen_.model_->items();
    return index < entries.size() ? entries[index].subtitle.value_or(std::string()) : std::string();
  }

 private:
  HomeCustomizationScreen& screen_;
};

// Builds the widgets first, then the reorder helper, the factory and the model, and connects the
// watches last, because their callbacks use everything made before them.
HomeCustomizationScreen::HomeCustomizationScreen(state::ProviderContainer& container, std::string userId,
                                                 HomeCustomizationCallbacks callbacks)
    : container_(container),
      userId_(std::move(userId)),
      callbacks_(std::move(callbacks)),
      model_(std::make_shared<widgets::VectorListModel<Entry>>()) {
  set_name("home-customization-screen");
  column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* bar = widgets::makeAppBar(title_);
  title_->set_lines(1);
  barButton_ = Gtk::make_managed<Gtk::Button>();
  barButton_->get_style_context()->add_class("tonal");
  barButton_->set_valign(Gtk::ALIGN_CENTER);
  barButton_->set_margin_end(12);
  // Keeps the show_all() at the end of the constructor from revealing both create buttons;
  // applyWidth alone decides which is visible.
  barButton_->set_no_show_all(true);
  barButton_->set_always_show_image(true);
  auto* barIcon = Gtk::make_managed<Gtk::Image>();
  barIcon->set_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  barButton_->set_image(*barIcon);
  barButton_->signal_clicked().connect([this] { createShelf(); });
  bar->pack_end(*barButton_, false, false);
  body_ = Gtk::make_managed<BodySlot>();
  announcer_ = Gtk::make_managed<Gtk::Label>();
  announcer_->set_name("home-customization-announcer");
  // Made transparent and tiny instead of hidden, since a hidden label would not be reported to
  // assistive technology.
  announcer_->set_opacity(0);
  announcer_->set_size_request(1, 1);
  widgets::setAccessibleRole(*announcer_, ATK_ROLE_NOTIFICATION);
  widgets::setLiveRegion(*announcer_);
  column_->pack_start(*bar, false, false);
  column_->pack_start(*body_, true, true);
  column_->pack_end(*announcer_, false, false);
  add(*column_);

  floatingButton_ = Gtk::make_managed<Gtk::Button>();
  floatingButton_->get_style_context()->add_class("filled");
  floatingButton_->set_halign(Gtk::ALIGN_END);
  floatingButton_->set_valign(Gtk::ALIGN_END);
  floatingButton_->set_margin_end(16);
  floatingButton_->set_margin_bottom(16);
  floatingButton_->set_no_show_all(true);
  auto* floatingContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* floatingIcon = Gtk::make_managed<Gtk::Image>();
  floatingIcon->set_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  floatingLabel_ = Gtk::make_managed<Gtk::Label>();
  floatingContent->pack_start(*floatingIcon, false, false);
  floatingContent->pack_start(*floatingLabel_, false, false);
  floatingButton_->add(*floatingContent);
  // The button is marked no-show-all, so show_all() on the screen stops there and never reaches
  // its content, which therefore has to be shown here.
  floatingContent->show_all();
  floatingButton_->signal_clicked().connect([this] { createShelf(); });
  add_overlay(*floatingButton_);

  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->set_name("home-shelf-list");
  list_->setPadding(16, 16, 104, 16);
  widgets::ReorderableList::Callbacks reorder;
  reorder.keyAt = [this](std::size_t index) {
    return index < model_->count() ? model_->itemAt(index).shelf.key : std::string();
  };
  // The reorder helper works with keys, so a dragged shelf can be found again after the model was
  // reset. The result is empty once the shelf has left the layout.
  reorder.indexOf = [this](const std::string& key) -> std::optional<std::size_t> {
    const auto& items = model_->items();
    auto it = std::find_if(items.begin(), items.end(), [&](const Entry& e) { return e.shelf.key == key; });
    if (it == items.end()) return std::nullopt;
    return static_cast<std::size_t>(it - items.begin());
  };
  // Passes list positions straight to the controller. That works because entriesOf makes exactly
  // one entry per shelf, in the layout's order.
  reorder.onReorder = [this](std::size_t from, std::size_t to) {
    auto* container = &container_;
    guard(
        [container, from, to] {
          return container->controller(homeLayoutControllerProvider)
              .reorder(static_cast<std::int64_t>(from), static_cast<std::int64_t>(to));
        },
        [](const l10n::AppLocalizations& texts) -> std::optional<std::string> { return texts.reorderDone(); });
  };
  reorder_ = std::make_unique<widgets::ReorderableList>(*list_, std::move(reorder));
  reorder_->setLiftScale(theme::animationsEnabled() ? 1.015 : 1.0);
  list_->setFactory(std::make_shared<Rows>(*this));
  list_->setModel(model_);
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_name("home-shelf-scroller");
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_->add(*list_);
  // This extra reference keeps the list alive while the empty, error or loading body is shown; the
  // destructor gives it back.
  scroller_->reference();  // moved in and out of the body
  body_->keep(*scroller_);

  life_ = widgets::lifeOf(*this);
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    title_->set_text(texts.customizeHome());
    // The list is named by the heading above it.
    list_->setListName(texts.manageShelves());
    barButton_->set_label(texts.createSourceGroup());
    floatingLabel_->set_text(texts.createSourceGroup());
    floatingButton_->set_tooltip_text(texts.createSourceGroup());
    widgets::setAccessibleName(*floatingButton_, texts.createSourceGroup());
    // onLayout leaves an empty, error or loading block alone when it is already showing. Taking
    // the body out first forces it to build a new one in the new language.
    if (body_->shown()) {
      // Texts of the blocks and rows follow the language.
      body_->showBody(nullptr);
    }
    onLayout();
  });
  widgets::bindWatch(*this, container_, homeLayoutControllerProvider, [this](const auto&) { onLayout(); });
  // Titles and chat counts of personal shelves come from the library's groups, so a change there
  // alters rows even when the layout stays the same.
  widgets::bindWatch(*this, container_, library::libraryControllerProvider(userId_),
                     [this](const auto&) { onLayout(); });
  widgets::bindWatch(*this, container_, showUnknownHomeAudioProvider(userId_), [this](const auto&) { onLayout(); });
  library::followWindowWidth(*this, [this](int width) { applyWidth(width); });
  // The text scale affects both the button's form and the compact rows, so the last known width is
  // evaluated again. track_obj disconnects the slot when the screen is destroyed, as the signal
  // can outlive it.
  theme::textScaleChanged().connect(sigc::track_obj([this] { applyWidth(width_); }, *this));
  show_all();
}

// The reorder helper goes first, while the list it was built on still exists.
HomeCustomizationScreen::~HomeCustomizationScreen() {
  reorder_.reset();
  // The slot may be gone already; the kept body goes from wherever it sits.
  widgets::releaseKept(*scroller_);
}

// Gives the button that currently carries the name "create-shelf-button", in step with the names
// set in applyWidth.
Gtk::Button* HomeCustomizationScreen::createButton() const {
  return form_ == CreateShelfButtonForm::appBar ? barButton_ : floatingButton_;
}

std::string HomeCustomizationScreen::announced() const { return announcer_->get_text(); }

// Chooses one of three forms for the create button: in the app bar, floating with icon and label,
// or floating, round and without its label. It also decides whether rows are compact.
void HomeCustomizationScreen::applyWidth(int width) {
  if (width < 0) return;
  // Compared before width_ is overwritten; a call for a text scale change passes the same width
  // and so does not count as a resize.
  const bool resized = width != width_;
  width_ = width;
  const double scale = theme::textScaleFactor();
  form_ = createShelfButtonForm(width, scale);
  // Only one of the forms carries the key at a time.
  barButton_->set_name(form_ == CreateShelfButtonForm::appBar ? "create-shelf-button" : "create-shelf-bar-button");
  floatingButton_->set_name(form_ == CreateShelfButtonForm::appBar ? "create-shelf-floating-button"
                                                                    : "create-shelf-button");
  barButton_->set_visible(form_ == CreateShelfButtonForm::appBar);
  floatingButton_->set_visible(form_ != CreateShelfButtonForm::appBar);
  floatingLabel_->set_visible(form_ == CreateShelfButtonForm::extended);
  auto style = floatingButton_->get_style_context();
  if (form_ == CreateShelfButtonForm::round) style->add_class("circular"); else style->remove_class("circular");
  const bool compact = shelfRowsCompact(width, scale);
  // Rows are measured for the width.
  if (compact != compact_ || resized) {
    compact_ = compact;
    // With an empty model there are no rows to measure; a later onLayout picks up the stored
    // compact_ and width_.
    if (model_->count() > 0) rebuildList();
  }
}

// Turns the layout into one entry per shelf, in layout order, which the reorder indexes rely on.
// It is empty while there is no layout; a library that has not loaded only leaves shelves without
// their group.
std::vector<HomeCustomizationScreen::Entry> HomeCustomizationScreen::entriesOf() const {
  std::vector<Entry> out;
  const auto* layout = container_.read(homeLayoutControllerProvider).valueOrNull();
  if (!layout) return out;
  // Points into the library's state and is valid only during this call. Only custom groups are
  // entered, so a shelf whose id belongs to another kind of group is treated as having none.
  std::unordered_map<std::string, const TelegramSourceGroup*> custom;
  const auto* library = container_.read(library::libraryControllerProvider(userId_)).valueOrNull();
  if (library)
    for (const auto& group : library->sourceGroups())
      if (group.source() == telegram_sources::TelegramSourceGroupSource::custom) custom.emplace(group.id(), &group);
  const auto& texts = widgets::localizationsFor(*this);
  for (const auto& shelf : layout->shelves) {
    const TelegramSourceGroup* group = nullptr;
    if (auto id = shelf.groupId()) {
      auto it = custom.find(*id);
      if (it != custom.end()) group = it->second;
    }
    const ShelfRowPlan plan = shelfRowPlan(shelf, *layout, group);
    Entry entry;
    entry.shelf = shelf;
    entry.edit = plan.edit;
    if (group) entry.group = *group;
    switch (plan.title) {
      case ShelfRowTitle::system: entry.title = systemShelfTitle(texts, shelf.key); break;
      case ShelfRowTitle::personalWithoutGroup: entry.title = texts.shelfPersonal(); break;
      // Needs a group: shelfRowPlan may choose this title only when it was given one, as the
      // pointer is used without a check.
      case ShelfRowTitle::personal: entry.title = personalShelfTitle(texts, shelf, group->name()); break;
    }
    switch (plan.subtitle) {
      case ShelfRowSubtitle::none: break;
      case ShelfRowSubtitle::playlistCount: entry.subtitle = texts.shelfPlaylistCount(plan.count); break;
      case ShelfRowSubtitle::chatCount: entry.subtitle = texts.folderChatCount(plan.count); break;
      case ShelfRowSubtitle::description: {
        auto description = systemShelfDescription(texts, shelf);
        // A shelf that hides when empty always gets a subtitle: its description joined with that
        // note, or the note alone. Other shelves may end up with no subtitle.
        if (plan.hidesWhenEmpty) {
          entry.subtitle = description ? localization::joinFacts({*description, texts.shelfHidesWhenEmpty()},
                                                                 texts.localeName())
                                       : texts.shelfHidesWhenEmpty();
        } else {
          entry.subtitle = std::move(description);
        }
        break;
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

// Chooses the body in a fixed order: a value comes first, then an error, then loading. A state
// that still holds a layout therefore shows it even if it also carries an error.
void HomeCustomizationScreen::onLayout() {
  const auto& state = container_.read(homeLayoutControllerProvider);
  const auto& texts = widgets::localizationsFor(*this);
  if (const auto* layout = state.valueOrNull()) {
    if (!layout->shelves.empty()) {
      rebuildList();
      body_->showBody(scroller_);
      return;
    }
    // Clearing the model also stops applyWidth and guard from rebuilding the list, since both
    // check its count first.
    model_->reset({});
    // Keeps the block already on screen, and any keyboard focus in it, when a watch fires without
    // changing the kind of body.
    if (body_->showsNamed("home-customization-empty")) return;
    library::ChatsEmptyState::Content content;
    content.icon = "view-list-symbolic";
    content.title = texts.manageShelves();
    content.text = texts.manageShelvesSubtitle();
    content.actionLabel = texts.createSourceGroup();
    content.action = [this] { createShelf(); };
    auto* block = Gtk::make_managed<CenteredState>(*Gtk::make_managed<library::ChatsEmptyState>(std::move(content)));
    block->set_name("home-customization-empty");
    body_->showBody(block);
    return;
  }
  model_->reset({});
  if (state.hasError()) {
    if (body_->showsNamed("home-customization-error")) return;
    // Retrying only invalidates the provider; the layout watch then brings the new state back to
    // this method.
    auto* container = &container_;
    auto* block = Gtk::make_managed<CenteredState>(*Gtk::make_managed<library::ChatsErrorState>(
        library::libraryErrorMessage(*this, container_, state.errorOrNull()),
        [container] { container->invalidate(homeLayoutControllerProvider); }, std::nullopt, state.errorOrNull()));
    block->set_name("home-customization-error");
    body_->showBody(block);
    return;
  }
  if (!body_->showsNamed("shelf-customization-loading"))
    body_->showBody(Gtk::make_managed<ShelfCustomizationLoading>());
}

namespace {

// The shelf row that is `widget` or lies inside it.
ShelfCustomizationRow* shelfRowIn(Gtk::Widget& widget) {
  // Searches depth first, since the list's row widget is a slot around the shelf row and not the
  // row itself. Gives null when there is none inside.
  if (auto* row = dynamic_cast<ShelfCustomizationRow*>(&widget)) return row;
  auto* container = dynamic_cast<Gtk::Container*>(&widget);
  if (!container) return nullptr;
  for (Gtk::Widget* child : container->get_children())
    if (auto* row = shelfRowIn(*child)) return row;
  return nullptr;
}

}  // namespace

// Refreshes header, row height and entries together. The order matters: the height is set before
// the new rows are bound, and the focus is noted before the model reset discards the old ones.
void HomeCustomizationScreen::rebuildList() {
  const auto* layout = container_.read(homeLayoutControllerProvider).valueOrNull();
  if (!layout) return;
  const auto& unknown = container_.read(showUnknownHomeAudioProvider(userId_));
  // Until the setting has loaded, or if it has no value, the switch is shown as on.
  const bool showUnknown = unknown.valueOrNull() ? *unknown.valueOrNull() : true;
  const std::int64_t enabled = layout->enabledCount();
  const bool atLimit = enabled >= layout->maxEnabled;
  // The header is kept only if its switch, maximum and at-limit state all still hold. With a
  // maximum of 8, going from 3 to 4 enabled just updates the summary, while 7 to 8 reaches the
  // limit and builds a new header. Comparing the switch itself also resets it when storing the
  // setting failed.
  if (header_ && header_->unknownAudio().toggle().get_active() == showUnknown && headerMaximum_ == layout->maxEnabled &&
      headerAtLimit_ == atLimit) {
    // Only the count moved: the summary plays its change.
    header_->summary().update(enabled, layout->maxEnabled);
  } else {
    auto* container = &container_;
    const std::string userId = userId_;
    header_ = Gtk::make_managed<ShelfListHeader>(
        enabled, layout->maxEnabled, showUnknown, [this, container, userId](bool value) {
          guard([container, userId, value] { return storeUnknownAudio(container, userId, value); });
        });
    headerMaximum_ = layout->maxEnabled;
    headerAtLimit_ = atLimit;
    header_->set_margin_bottom(8);
    list_->setHeader(header_);
    header_->show_all();
  }
  // Rows hold a fixed height: the tallest a row of this width takes.
  ShelfCustomizationRow::Values sample;
  sample.title = "Ag";
  // Line counts stand for the longest subtitle expected: three lines in a compact row, two
  // otherwise. The empty onEdit below makes the sample include the edit control.
  sample.subtitle = compact_ ? "Ag\nAg\nAg" : "Ag\nAg";
  sample.compact = compact_;
  sample.onEdit = [] {};
  ShelfCustomizationRow probe(std::move(sample));
  // Hidden children take no space in GTK, so the probe has to be shown before it is measured. It
  // is never added to a window and goes away when this method returns.
  probe.show_all();
  int minimum = 0, natural = 0;
  // Leaves out 32 pixels of padding and never measures below 200: a width of 400 gives 368, one of
  // 220 gives 200. Before a width is known, the list's own allocation is used.
  const int width = std::max(200, (width_ > 0 ? width_ : list_->get_allocated_width()) - 32);
  probe.get_preferred_height_for_width(width, minimum, natural);
  // The height is at least 56 before the gap: a natural height of 72 gives 80, one of 40 gives 64.
  list_->setRowHeight(std::max(natural, 56) + kShelfRowGap);
  // The rows are built again for the new layout: a control of a row that had the keyboard (a
  // shelf's switch turned with Return) gets it back in that shelf's new row.
  std::optional<std::string> focusShelf;
  bool onSwitch = false;
  widgets::FocusPlace inRow;
  if (Gtk::Widget* focus = widgets::keyboardFocusIn(*list_)) {
    for (std::size_t i = 0; i < model_->count() && !focusShelf; ++i) {
      Gtk::Widget* row = list_->rowForIndex(i);
      // Shelves scrolled out of view may have no row widget, so they are passed over.
      if (!row || (focus != row && !focus->is_ancestor(*row))) continue;
      focusShelf = model_->itemAt(i).shelf.key;
      if (auto* shelfRow = shelfRowIn(*row)) onSwitch = focus == &shelfRow->visibility();
      inRow = widgets::FocusPlace::under(*row, focus);
    }
  }
  // From here on the old rows and the widget that had the focus may be gone; only the key and the
  // recorded place are used below.
  model_->reset(entriesOf());
  // The keyboard was not in a shelf row, so there is nothing to give back.
  if (!focusShelf) return;
  // Once the list has laid its new rows out.
  widgets::runLater(*list_, [list = list_, model = model_, key = *focusShelf, onSwitch, inRow] {
    const Gtk::Widget* focus = widgets::keyboardFocus(*list);
    // Acts only if the focus was lost or fell back to the list itself. If the user has moved on to
    // another control meanwhile, it stays there.
    if (!widgets::keyboardFocusLost(*list) && focus != list) return;
    for (std::size_t i = 0; i < model->count(); ++i) {
      // Looked up by key because the shelf may have changed position, for example from index 2 to
      // index 1 after a move.
      if (model->itemAt(i).shelf.key != key) continue;
      Gtk::Widget* row = list->rowForIndex(i);
      if (!row) return;
      ShelfCustomizationRow* shelfRow = onSwitch ? shelfRowIn(*row) : nullptr;
      if (shelfRow) {
        shelfRow->visibility().grab_focus();
      } else {
        // For controls other than the switch, the same place is looked for inside the new row.
        inRow.focusUnder(*row);
      }
      return;
    }
  });
}

void HomeCustomizationScreen::createShelf() {
  auto create = callbacks_.createShelf;
  if (create) guard([create] { return create(); });
}

void HomeCustomizationScreen::announce(const std::string& text) {
  // The same text twice in a row would not be reported: clear it first.
  announcer_->set_text("");
  announcer_->set_text(text);
}

// Common path for the screen's commands: runs the action, announces a success if a text is given,
// and on failure restores the controls and shows a message. The action runs even if the page
// closes first, so it must not capture the screen; the announcement may use the screen's texts, as
// it is called only while the page lives.
void HomeCustomizationScreen::guard(std::function<async::Task<void>()> action, Announcement announcement) {
  auto life = life_;
  auto* container = &container_;
  auto messenger = widgets::MessengerRef::of(*this);
  // Started on the next turn: the control that asked may be rebuilt by the change it starts.
  Glib::signal_idle().connect_once([this, life, container, messenger, action = std::move(action),
                                    announcement = std::move(announcement)] {
    auto kept = std::make_shared<GuardedRun>();
    // Subscribed before action() is called on the next statement, so the controller is already
    // held when the command first uses it.
    kept->keepController = container->listen(homeLayoutControllerProvider, [](const auto&) {});
    async::spawn(kept->tasks, action(), [this, kept, life, messenger, announcement](async::Outcome<void> outcome) {
      // Has to come first: once the page is gone, `this` must not be touched, and the outcome is
      // dropped without a message.
      if (life.expired()) return;
      const auto& texts = widgets::localizationsFor(*this);
      if (!outcome.error) {
        if (announcement)
          if (auto text = announcement(texts)) announce(*text);
        return;
      }
      // The controls show what they asked for; the layout says what holds.
      if (model_->count() > 0) rebuildList();
      try {
        // Rethrown to sort the error by type: reaching the shelf limit has its own text with the
        // number, anything else gets the library's general message.
        std::rethrow_exception(outcome.error);
      } catch (const EnabledShelfLimitException& limit) {
        messenger.show(texts.shelfEnabledLimit(limit.limit));
      } catch (...) {
        messenger.show(library::libraryErrorMessage(*this, container_, outcome.error));
      }
    });
  });
}

// Gives null when there is no root navigator; nothing is built then and `closed` is not used.
// Otherwise the screen is a managed widget handed to the navigator, so the pointer is good only
// while the page exists.
HomeCustomizationScreen* openHomeCustomization(Gtk::Widget& context, state::ProviderContainer& container,
                                               const std::string& userId, HomeCustomizationCallbacks callbacks,
                                               std::function<void()> closed) {
  auto* navigator = widgets::Navigator::rootOf(context);
  if (!navigator) return nullptr;
  auto* screen = Gtk::make_managed<HomeCustomizationScreen>(container, userId, std::move(callbacks));
  widgets::RouteTransition transition;
  transition.kind = widgets::RouteTransition::Kind::slideUp;
  navigator->push(*screen, "customize_home", transition, std::move(closed));
  return screen;
}

}  // namespace corvanta::home
