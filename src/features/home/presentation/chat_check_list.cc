/*
 * Shows a chosen subset of a screen's chats as recycled check rows, leaving titles, ticks and
 * rules to the screen's two callbacks. The model stores chat indices, so each row position is
 * translated through shown() before Describe or Toggle is called. A click on the box or an
 * activated row calls Toggle and then binds the rows again, which makes the screen's state, not
 * the check box, decide what is drawn.
 */
#include "features/home/presentation/chat_check_list.h"

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>

#include <utility>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/labels.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"

namespace corvanta::home {

namespace {

constexpr int kChatCheckRowHeight = 64;

class ChatCheckRow : public Gtk::Box {
 public:
  ChatCheckRow() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
    set_name("chat-check-row");
    set_margin_start(16);
    set_margin_end(16);
    auto* copy = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    copy->set_valign(Gtk::ALIGN_CENTER);
    title_ = widgets::wrappedLabel(theme::TextRole::bodyLarge, "chat-check-title");
    title_->set_line_wrap(false);
    title_->set_ellipsize(Pango::ELLIPSIZE_END);
    // With ellipsizing on, this keeps the natural width tiny, so a long title cannot widen the
    // list; the label takes its real width from the expanding box.
    title_->set_max_width_chars(1);
    subtitle_ = widgets::noteLabel();
    subtitle_->set_name("chat-check-subtitle");
    subtitle_->set_ellipsize(Pango::ELLIPSIZE_END);
    subtitle_->set_max_width_chars(1);
    subtitle_->set_no_show_all(true);
    copy->pack_start(*title_, false, false);
    copy->pack_start(*subtitle_, false, false);
    check_.set_name("chat-check-box");
    check_.set_valign(Gtk::ALIGN_CENTER);
    pack_start(check_, false, false);
    pack_start(*copy, true, true);
    // GTK emits this signal for set_active as well as for clicks. Without the binding_ test,
    // filling a recycled row would report a toggle nobody made.
    check_.signal_toggled().connect([this] {
      if (!binding_ && onToggle) onToggle();
    });
    show_all();
  }

  void bind(const ChatCheckList::Row& row) {
    binding_ = true;
    title_->set_text(row.title);
    subtitle_->set_text(row.subtitle);
    subtitle_->set_visible(!row.subtitle.empty());
    check_.set_active(row.ticked);
    set_sensitive(row.enabled);
    widgets::setAccessibleName(check_, row.title);
    binding_ = false;
  }

  std::function<void()> onToggle;

 private:
  Gtk::Label* title_ = nullptr;
  Gtk::Label* subtitle_ = nullptr;
  Gtk::CheckButton check_;
  bool binding_ = false;
};

}  // namespace

class ChatCheckList::Factory : public widgets::RowFactory {
 public:
  explicit Factory(ChatCheckList& owner) : owner_(owner) {}
  Gtk::Widget* createRow() override { return new ChatCheckRow(); }
  void bindRow(Gtk::Widget& widget, std::size_t index) override {
    auto& row = static_cast<ChatCheckRow&>(widget);
    // An index past the end leaves the row as it was.
    if (index >= owner_.shown().size()) return;
    // With shown() holding 4 and 7, row 1 stands for chat 7. The callback captures 7, so it keeps
    // its meaning whatever position the row has.
    const std::size_t chat = owner_.shown()[index];
    row.bind(owner_.describe_(chat));
    row.onToggle = [this, chat] {
      owner_.toggle_(chat);
      // A refused tick leaves the box as the state says.
      owner_.refreshRows();
    };
  }
  // A row out of use loses its callback, so it cannot toggle the chat it showed before.
  void unbindRow(Gtk::Widget& widget) override { static_cast<ChatCheckRow&>(widget).onToggle = nullptr; }
  std::string accessibleName(std::size_t index) const override {
    return index < owner_.shown().size() ? owner_.describe_(owner_.shown()[index]).title : std::string();
  }

 private:
  ChatCheckList& owner_;
};

ChatCheckList::ChatCheckList(const std::string& name, Describe describe, Toggle toggle)
    : describe_(std::move(describe)),
      toggle_(std::move(toggle)),
      model_(std::make_shared<widgets::VectorListModel<std::size_t>>()) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Asks for at least three rows, 3 x 64 = 192 pixels.
  set_min_content_height(kChatCheckRowHeight * 3);
  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->set_name(name);
  list_->setRowHeight(kChatCheckRowHeight);
  list_->setFactory(std::make_shared<Factory>(*this));
  list_->setModel(model_);
  list_->signalActivated().connect([this](std::size_t index) {
    if (index >= shown().size()) return;
    const std::size_t chat = shown()[index];
    // Activation comes from the list and not from the check box, so the row's insensitive state
    // has to be checked here separately.
    if (!describe_(chat).enabled) return;
    toggle_(chat);
    refreshRows();
  });
  add(*list_);
}

void ChatCheckList::show(std::vector<std::size_t> chats) { model_->reset(std::move(chats)); }

// Resetting the model with the same indices makes the list bind its rows anew. They are copied out
// first, because items() refers to the model's own vector.
void ChatCheckList::refreshRows() {
  auto rows = model_->items();
  model_->reset(std::move(rows));
}

const std::vector<std::size_t>& ChatCheckList::shown() const { return model_->items(); }

}  // namespace corvanta::home
