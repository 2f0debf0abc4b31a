/*
 * Builds a modal form for renaming a chat folder and ticking the chats it holds, and hands the
 * outcome to a callback. load() fills loaded_, and rebuildList() passes it with the fallback
 * chats, the selection and the search text to orderedEditorChats() for a new snapshot that the
 * virtual list draws. Ticks and typing change selection_ or query_ first and then rebuild, so the
 * rows follow that state. The stack's visible page doubles as the loading state, which decides
 * whether a rebuild may run. show() wires the buttons to the modal route and turns what it closes
 * with into a FolderEditResult or nothing.
 */
#include "features/library/presentation/folder_editor_dialog.h"

#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/sheet_notice.h"
#include "app/widgets/small_views.h"
#include "core/localization/case_folding.h"
#include "core/localization/text_direction.h"
#include "core/localization/unicode_text.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "features/library/application/chat_row_model.h"
#include "l10n/app_localizations.h"

namespace corvanta::library {

namespace ts = telegram_sources;

namespace {

// A reusable row: bind() swaps in another chat's title, tick and callback. The binding_ flag
// separates a tick set by code from one made by the user, as Gtk emits toggled for both.
class FolderEditorCheckRow : public Gtk::Box {
 public:
  FolderEditorCheckRow() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
    set_margin_start(12);
    set_margin_end(12);
    title_.set_xalign(0);
    title_.set_ellipsize(Pango::ELLIPSIZE_END);
    title_.set_single_line_mode(true);
    check_.set_can_focus(false);
    check_.set_valign(Gtk::ALIGN_CENTER);
    pack_start(title_, true, true);
    pack_start(check_, false, false);
    check_.signal_toggled().connect([this] {
      if (!binding_ && onToggle_) onToggle_();
    });
    show_all();
  }
  void bind(const std::string& title, bool ticked, std::function<void()> onToggle) {
    // Raised before set_active, because a changed state emits toggled at once while onToggle_
    // still belongs to the row's previous chat. Without it, reusing a ticked row for an unticked
    // chat would toggle the old chat.
    binding_ = true;
    title_.set_text(localization::bidiIsolate(title));
    check_.set_active(ticked);
    onToggle_ = std::move(onToggle);
    binding_ = false;
  }

 private:
  Gtk::Label title_;
  Gtk::CheckButton check_;
  std::function<void()> onToggle_;
  bool binding_ = false;
};

class FolderEditorRows : public widgets::RowFactory {
 public:
  FolderEditorRows(FolderEditorDialog& dialog, std::shared_ptr<widgets::SnapshotListModel<ts::TelegramChat>> model)
      : dialog_(dialog), model_(std::move(model)) {}
  Gtk::Widget* createRow() override { return new FolderEditorCheckRow(); }
  void bindRow(Gtk::Widget& row, std::size_t index) override {
    const ts::TelegramChat& chat = model_->itemAt(index);
    FolderEditorDialog* dialog = &dialog_;
    // The callback takes the id by value and not the chat reference: toggling replaces the model's
    // snapshot, and the reference may point into the old one.
    const std::int64_t id = chat.id();
    static_cast<FolderEditorCheckRow&>(row).bind(chat.title(), dialog_.selection().contains(id),
                                                 [dialog, id] { dialog->toggle(id); });
  }
  void unbindRow(Gtk::Widget& row) override { static_cast<FolderEditorCheckRow&>(row).bind({}, false, {}); }
  std::string accessibleName(std::size_t index) const override { return model_->itemAt(index).title(); }

 private:
  FolderEditorDialog& dialog_;
  std::shared_ptr<widgets::SnapshotListModel<ts::TelegramChat>> model_;
};

Gtk::Box* labelled(const std::string& label, Gtk::Widget& field) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* text = Gtk::make_managed<Gtk::Label>(label);
  text->set_xalign(0);
  theme::applyTextStyle(*text, theme::TextRole::labelMedium);
  text->get_style_context()->add_class("fg-textSecondary");
  column->pack_start(*text, false, false);
  column->pack_start(field, false, false);
  return column;
}

}  // namespace

// selection_ starts from group_.chatIds() and not from the parameter, which has already been moved
// from; this relies on group_ being declared before selection_. The widgets are built first, and
// load() comes last because it switches pages of stack_ and may fill the list before returning.
FolderEditorDialog::FolderEditorDialog(const l10n::AppLocalizations& texts, ts::TelegramSourceGroup group,
                                       std::vector<ts::TelegramChat> fallback, FolderChatLoader loadChats)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      texts_(&texts),
      group_(std::move(group)),
      fallback_(std::move(fallback)),
      loadChats_(std::move(loadChats)),
      selection_(group_.chatIds()),
      model_(std::make_shared<widgets::SnapshotListModel<ts::TelegramChat>>()) {
  set_name("folder-editor-dialog");
  get_style_context()->add_class("app-dialog");
  widgets::setAccessibleRole(*this, ATK_ROLE_DIALOG);
  widgets::setAccessibleName(*this, texts.editFolder());
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  body->set_margin_start(24);
  body->set_margin_end(24);
  body->set_margin_top(24);
  // 420 plus the 24 margins on both sides makes 468, the maxWidth that show() sets.
  body->set_size_request(420, -1);
  auto* title = Gtk::make_managed<Gtk::Label>(texts.editFolder());
  title->set_xalign(0);
  theme::applyTextStyle(*title, theme::TextRole::headlineSmall);
  title->set_margin_bottom(16);
  body->pack_start(*title, false, false);

  name_ = Gtk::make_managed<widgets::AutoDirectionTextField>();
  name_->set_name("folder-editor-name");
  // The text is set before the changed handler is connected, since updateSave() uses save_, which
  // is still null here. The constructor calls updateSave() itself once the button exists.
  name_->set_text(group_.name());
  widgets::setAccessibleName(*name_, texts.groupName());
  name_->signal_changed().connect([this] { updateSave(); });
  body->pack_start(*labelled(texts.groupName(), *name_), false, false);

  auto* search = Gtk::make_managed<widgets::AutoDirectionTextField>();
  search->set_name("folder-editor-search");
  search->set_placeholder_text(texts.chatSearchHint());
  search->set_icon_from_icon_name("system-search-symbolic");
  widgets::setAccessibleName(*search, texts.chatSearchHint());
  search->set_margin_top(12);
  search->signal_changed().connect([this, search] { setQuery(search->get_text()); });
  body->pack_start(*search, false, false);

  count_ = Gtk::make_managed<Gtk::Label>();
  count_->set_name("folder-editor-count");
  count_->set_xalign(0);
  count_->set_margin_top(8);
  theme::applyTextStyle(*count_, theme::TextRole::labelMedium);
  body->pack_start(*count_, false, false);

  stack_ = Gtk::make_managed<Gtk::Stack>();
  stack_->set_margin_top(8);
  // At 48 per row, 320 shows six full rows and part of a seventh (6 x 48 = 288).
  stack_->set_size_request(-1, 320);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->start();
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  stack_->add(*spinner, "loading");
  retry_ = Gtk::make_managed<Gtk::Button>();
  retry_->set_name("folder-editor-retry");
  retry_->get_style_context()->add_class("text");
  retry_->set_image_from_icon_name("view-refresh-symbolic");
  retry_->set_always_show_image(true);
  retry_->set_label(texts.retry());
  retry_->set_halign(Gtk::ALIGN_CENTER);
  retry_->set_valign(Gtk::ALIGN_CENTER);
  retry_->signal_clicked().connect([this] { load(); });
  stack_->add(*retry_, "failed");
  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->set_name("folder-editor-chats");
  list_->setRowHeight(48);
  list_->setModel(model_);
  list_->setFactory(std::make_shared<FolderEditorRows>(*this, model_));
  list_->signalActivated().connect([this](std::size_t index) {
    if (index < model_->count()) toggle(model_->itemAt(index).id());
  });
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*list_);
  stack_->add(*scroller, "chats");
  auto* empty = Gtk::make_managed<Gtk::Label>(texts.chatsEmpty());
  empty->get_style_context()->add_class("fg-textSecondary");
  stack_->add(*empty, "empty");
  body->pack_start(*stack_, true, true);

  noticeLabel_ = Gtk::make_managed<widgets::SheetNotice>();
  noticeLabel_->set_name("folder-editor-notice");
  // Keeps show_all() below from revealing the empty notice; toggle() shows it when there is a
  // message.
  noticeLabel_->set_no_show_all(true);
  body->pack_start(*noticeLabel_, false, false);
  pack_start(*body, true, true);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_margin_start(24);
  actions->set_margin_end(24);
  actions->set_margin_top(16);
  actions->set_margin_bottom(24);
  close_ = Gtk::make_managed<Gtk::Button>(texts.close());
  close_->set_name("folder-editor-close");
  close_->get_style_context()->add_class("text");
  save_ = Gtk::make_managed<Gtk::Button>(texts.save());
  save_->set_name("folder-editor-save");
  save_->get_style_context()->add_class("filled");
  actions->pack_start(*close_, false, false);
  actions->pack_start(*save_, false, false);
  pack_start(*actions, false, false);

  // Gtk::Stack only switches to a child that is visible, so the pages must be shown before load()
  // picks one.
  show_all();
  updateCount();
  updateSave();
  load();
}

FolderEditorDialog::~FolderEditorDialog() = default;

void FolderEditorDialog::load() {
  // Each call takes a new number and its callback compares it with generation_. If the
  // constructor's load is 1 and a retry makes it 2, a late outcome of 1 is dropped and can't
  // overwrite the newer list.
  const std::uint64_t generation = ++generation_;
  stack_->set_visible_child("loading");
  // Without a loader the list is built at once from the fallback chats and the selection.
  if (!loadChats_) {
    loaded_.clear();
    rebuildList();
    return;
  }
  // The callback uses this, and tasks_ is the last member declared, so it is destroyed before the
  // state the callback touches.
  async::spawn(tasks_, loadChats_(), [this, generation](async::Outcome<std::vector<ts::TelegramChat>> outcome) {
    if (generation != generation_) return;
    // A failure leaves loaded_ as it was and shows the retry button, whose click starts load()
    // again.
    if (outcome.error) {
      stack_->set_visible_child("failed");
      return;
    }
    loaded_ = std::move(*outcome.value);
    rebuildList();
  });
}

void FolderEditorDialog::setQuery(const std::string& text) {
  query_ = localization::localeAwareLowerCase(text);
  // While loading or failed, only query_ is stored; the rebuild after a successful load applies
  // it. Rebuilding here would replace the spinner or the retry button with a list.
  if (stack_->get_visible_child_name() == "chats" || stack_->get_visible_child_name() == "empty") rebuildList();
}

void FolderEditorDialog::toggle(std::int64_t chatId) {
  const l10n::AppLocalizations& texts = *texts_;
  // A false return is reported as the chat limit being reached. The next accepted change clears
  // the notice.
  if (!selection_.toggle(chatId)) {
    notice_ = texts.folderChatLimit(kShelfChatLimit);
  } else {
    notice_.reset();
  }
  noticeLabel_->setMessage(notice_.value_or(std::string()));
  noticeLabel_->set_visible(notice_.has_value());
  // The selected chats stand first, so a tick re-orders the list.
  const std::string state = stack_->get_visible_child_name();
  if (state == "chats" || state == "empty") rebuildList();
  updateCount();
}

const std::vector<ts::TelegramChat>& FolderEditorDialog::shownChats() const { return *model_->snapshot(); }

void FolderEditorDialog::rebuildList() {
  auto chats = orderedEditorChats(loaded_, fallback_, selection_.ids(), query_, folds_);
  // Read before the vector is moved into the snapshot, as its size afterwards can't be relied on.
  const bool empty = chats.empty();
  model_->replace(std::make_shared<const std::vector<ts::TelegramChat>>(std::move(chats)));
  stack_->set_visible_child(empty ? "empty" : "chats");
}

std::string FolderEditorDialog::listState() const { return stack_->get_visible_child_name(); }

void FolderEditorDialog::updateCount() {
  const l10n::AppLocalizations& texts = *texts_;
  const auto count = static_cast<std::int64_t>(selection_.ids().size());
  count_->set_text(texts.folderChatCountOfLimit(count, kShelfChatLimit));
  auto style = count_->get_style_context();
  // One class is removed as the other is added, so the line doesn't carry both colours when the
  // selection fills up or drops back below the limit.
  if (selection_.full()) {
    style->remove_class("fg-textSecondary");
    style->add_class("fg-error");
  } else {
    style->remove_class("fg-error");
    style->add_class("fg-textSecondary");
  }
}

// A name of only white space counts as empty: "   " disables Save, while " News " enables it and
// result() returns "News".
void FolderEditorDialog::updateSave() {
  save_->set_sensitive(!localization::trimWhiteSpace(name_->get_text().raw()).empty());
}

FolderEditResult FolderEditorDialog::result() const {
  return {std::string(localization::trimWhiteSpace(name_->get_text().raw())), selection_.ids()};
}

// Returns null when context has no overlay host, in which case done is not called.
std::shared_ptr<widgets::ModalRoute> FolderEditorDialog::show(Gtk::Widget& context, ts::TelegramSourceGroup group,
                                                              std::vector<ts::TelegramChat> fallback,
                                                              FolderChatLoader loadChats,
                                                              std::function<void(std::optional<FolderEditResult>)> done) {
  widgets::OverlayHost* host = widgets::OverlayHost::of(context);
  if (!host) return nullptr;
  auto* dialog = Gtk::make_managed<FolderEditorDialog>(widgets::localizationsFor(context), std::move(group),
                                                       std::move(fallback), std::move(loadChats));
  widgets::ModalOptions options;
  options.maxWidth = 468;
  options.maxHeightShare = 0.9;
  auto route = host->pushModal(*dialog, options);
  dialog->nameField().grab_focus();
  // The button handlers hold the route weakly, so they don't keep it alive and do nothing once it
  // is gone.
  std::weak_ptr<widgets::ModalRoute> weak = route;
  dialog->closeButton().signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->close();
  });
  dialog->saveButton().signal_clicked().connect([weak, dialog] {
    if (auto r = weak.lock()) r->close(dialog->result());
  });
  route->onClosed([done](const std::any& result) {
    if (!done) return;
    // The pointer form of any_cast gives null on another type or an empty result instead of
    // throwing, so closing without saving arrives as nullopt.
    if (const auto* value = std::any_cast<FolderEditResult>(&result)) {
      done(*value);
    } else {
      done(std::nullopt);
    }
  });
  return route;
}

}  // namespace corvanta::library
