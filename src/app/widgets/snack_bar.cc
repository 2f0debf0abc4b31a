#include "app/widgets/snack_bar.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include <gtk/gtk-a11y.h>
#include <gtkmm.h>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/localizations.h"
#include "app/widgets/overlay_host.h"
#include "app/widgets/text_lookup.h"
#include "app/widgets/timer.h"
#include "app/widgets/widget_life.h"
#include "l10n/app_localizations.h"

namespace corvanta::widgets {

namespace {

// On a widget of the bar: its accessible, once made (the widget holds it for its whole life).
constexpr const char* kAccessibleKey = "corvanta-snack-bar-accessible";

AtkObjectClass* parentOf(AtkObject* accessible) {
  return ATK_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(accessible)));
}

void coverableInitialize(AtkObject* accessible, gpointer widget) {
  parentOf(accessible)->initialize(accessible, widget);
  g_object_set_data(G_OBJECT(widget), kAccessibleKey, accessible);
}

// The toolkit's accessible of `base`, which a part of a bar records on its widget once made, so
// that the bar can tell a reader when it goes under a modal's scrim or comes back.
GType coverableAccessibleType(GType base) {
  static std::map<GType, GType> types;
  auto [it, added] = types.emplace(base, G_TYPE_INVALID);
  if (added) {
    GTypeQuery query;
    g_type_query(base, &query);
    const std::string name = std::string("CorvantaSnackBar") + g_type_name(base);
    it->second = g_type_register_static_simple(
        base, g_intern_string(name.c_str()), static_cast<guint>(query.class_size),
        [](gpointer klass, gpointer) {
          ATK_OBJECT_CLASS(klass)->initialize = coverableInitialize;
        },
        static_cast<guint>(query.instance_size), nullptr, GTypeFlags(0));
  }
  return it->second;
}

// A widget of the bar, of a class of its own whose accessible is the toolkit's own, recorded.
template <class Base>
class Coverable : public Base {
 public:
  template <class... Args>
  Coverable(const char* typeName, GType accessibleBase, Args&&... args)
      : Glib::ObjectBase(typeName), Base(std::forward<Args>(args)...) {
    static const bool typed = [&] {
      gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(this->gobj()), coverableAccessibleType(accessibleBase));
      return true;
    }();
    (void)typed;
  }
};

Gtk::Label* barLabel(const std::string& text) {
  return Gtk::make_managed<Coverable<Gtk::Label>>("CorvantaSnackBarLabel", GTK_TYPE_LABEL_ACCESSIBLE, text);
}

Gtk::Box* barBox(Gtk::Orientation orientation, int spacing) {
  return Gtk::make_managed<Coverable<Gtk::Box>>("CorvantaSnackBarBox", GTK_TYPE_CONTAINER_ACCESSIBLE, orientation,
                                                spacing);
}

Gtk::Button* barButton() {
  return Gtk::make_managed<Coverable<Gtk::Button>>("CorvantaSnackBarButton", GTK_TYPE_BUTTON_ACCESSIBLE);
}

// Tells a reader that a part of the bar went out of sight or came back.
void notifyShowing(GtkWidget* widget) {
  if (auto* accessible = static_cast<AtkObject*>(g_object_get_data(G_OBJECT(widget), kAccessibleKey))) {
    AtkStateSet* states = atk_object_ref_state_set(accessible);
    const bool showing = states && atk_state_set_contains_state(states, ATK_STATE_SHOWING);
    if (states) g_object_unref(states);
    atk_object_notify_state_change(accessible, ATK_STATE_SHOWING, showing);
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* l = children; l; l = l->next) notifyShowing(GTK_WIDGET(l->data));
  g_list_free(children);
}

}  // namespace

struct SnackBarMessenger::Entry {
  std::shared_ptr<SnackBarController> controller;
  SnackBarContent content;
  Timer* timer = nullptr;
  std::unique_ptr<Timer::Handle> timeout;
  Gtk::Widget* view = nullptr;
};

void SnackBarController::close(SnackBarClosedReason reason) {
  if (!closed_ && messenger_) messenger_->finish(*this, reason);
}

bool SnackBarController::isShowing() const {
  return !closed_ && messenger_ && messenger_->current() == this;
}

SnackBarMessenger::SnackBarMessenger(OverlayHost& host)
    : host_(host),
      revealer_(std::make_unique<Coverable<Gtk::Revealer>>("CorvantaSnackBarArea", GTK_TYPE_CONTAINER_ACCESSIBLE)) {
  revealer_->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  revealer_->set_transition_duration(200);
  revealer_->set_reveal_child(false);
  revealer_->set_no_show_all(false);
  holder_ = barBox(Gtk::ORIENTATION_VERTICAL, 0);
  holder_->show();
  revealer_->add(*holder_);
  revealer_->show();
}

SnackBarMessenger::~SnackBarMessenger() {
  for (auto& e : queue_) e->controller->messenger_ = nullptr;
  if (current_) current_->controller->messenger_ = nullptr;
}

Gtk::Widget& SnackBarMessenger::area() { return *revealer_; }

SnackBarController* SnackBarMessenger::current() const { return current_ ? current_->controller.get() : nullptr; }

Gtk::Widget* SnackBarMessenger::currentView() const { return current_ ? current_->view : nullptr; }

std::shared_ptr<SnackBarController> SnackBarMessenger::show(SnackBarContent content, Timer& timer) {
  auto entry = std::make_unique<Entry>();
  entry->controller = std::make_shared<SnackBarController>();
  entry->controller->messenger_ = this;
  entry->content = std::move(content);
  entry->timer = &timer;
  auto controller = entry->controller;
  queue_.push_back(std::move(entry));
  if (!current_) showNext();
  return controller;
}

void SnackBarMessenger::hideCurrent() {
  if (current_) finish(*current_->controller, SnackBarClosedReason::hide);
}

void SnackBarMessenger::setCovered(bool covered) {
  if (covered == covered_) return;
  covered_ = covered;
  notifyShowing(GTK_WIDGET(revealer_->gobj()));
}

void SnackBarMessenger::clear() {
  // The queued ones first, so that none of them shows as the current one goes.
  while (!queue_.empty()) finish(*queue_.back()->controller, SnackBarClosedReason::remove);
  if (current_) finish(*current_->controller, SnackBarClosedReason::remove);
}

void SnackBarMessenger::showNext() {
  if (current_ || queue_.empty()) return;
  current_ = std::move(queue_.front());
  queue_.pop_front();
  Entry& e = *current_;
  std::weak_ptr<SnackBarController> weak = e.controller;

  // Message and action wrap onto two lines when narrow, aligned to the end.
  auto* bar = barBox(Gtk::ORIENTATION_HORIZONTAL, 8);
  bar->get_style_context()->add_class("snack-bar");
  // A box rather than a flow box: a flow box measures a wrapping text at its narrowest and asks for
  // the height of that, leaving an empty band above the message.
  auto* flow = barBox(Gtk::ORIENTATION_HORIZONTAL, 8);
  flow->set_hexpand(true);
  flow->set_valign(Gtk::ALIGN_CENTER);
  auto* message = barLabel(e.content.message);
  message->set_line_wrap(true);
  message->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  message->set_xalign(0);
  message->set_hexpand(true);
  theme::applyTextStyle(*message, theme::TextRole::bodyMedium);
  if (e.content.selectableDetail.empty()) {
    flow->pack_start(*message, Gtk::PACK_EXPAND_WIDGET);
  } else {
    auto* texts = barBox(Gtk::ORIENTATION_VERTICAL, 4);
    texts->set_hexpand(true);
    texts->pack_start(*message, Gtk::PACK_SHRINK);
    auto* detail = barLabel(e.content.selectableDetail);
    detail->set_name("snack-bar-detail");
    detail->set_selectable(true);
    detail->set_direction(Gtk::TEXT_DIR_LTR);
    detail->set_line_wrap(true);
    detail->set_line_wrap_mode(Pango::WRAP_CHAR);
    detail->set_xalign(0);
    detail->set_halign(Gtk::ALIGN_START);
    theme::applyTextStyle(*detail, theme::TextRole::bodyMedium);
    texts->pack_start(*detail, Gtk::PACK_SHRINK);
    flow->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  }
  if (!e.content.actionLabel.empty()) {
    auto* action = barButton();
    action->set_label(e.content.actionLabel);
    action->get_style_context()->add_class("text");
    action->set_halign(Gtk::ALIGN_END);
    action->set_valign(Gtk::ALIGN_CENTER);
    action->signal_clicked().connect([weak] {
      auto c = weak.lock();
      if (!c || c->isClosed()) return;
      // Take the action out before closing: closing releases the entry that holds it.
      auto* m = c->messenger_;
      std::function<void()> act = m && m->current_ ? m->current_->content.action : nullptr;
      c->close(SnackBarClosedReason::action);
      if (act) act();
    });
    flow->pack_start(*action, Gtk::PACK_SHRINK);
    // The action goes under the message when the two do not fit on one line.
    Gtk::Widget* text = flow->get_children().front();
    flow->signal_size_allocate().connect([flow, text, action](Gtk::Allocation& allocation) {
      int textMin = 0, textNatural = 0, actionMin = 0, actionNatural = 0;
      text->get_preferred_width(textMin, textNatural);
      action->get_preferred_width(actionMin, actionNatural);
      const bool fits = textNatural + flow->get_spacing() + actionNatural <= allocation.get_width();
      const Gtk::Orientation wanted = fits ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL;
      if (flow->get_orientation() == wanted) return;
      // Not inside the allocation: the new arrangement asks for a new size.
      Glib::signal_idle().connect_once(
          [flow, wanted, life = widgets::lifeOf(*flow)] {
            if (const auto alive = life.lock(); alive && *alive) flow->set_orientation(wanted);
          },
          Glib::PRIORITY_HIGH_IDLE);
    });
  }
  if (e.content.leading) {
    if (Gtk::Widget* leading = e.content.leading()) {
      leading->set_valign(Gtk::ALIGN_CENTER);
      // The bar's own spacing is part of the gap.
      leading->set_margin_end(std::max(0, e.content.leadingGap - bar->get_spacing()));
      bar->pack_start(*leading, Gtk::PACK_SHRINK);
    }
  }
  bar->pack_start(*flow, Gtk::PACK_EXPAND_WIDGET);
  if (e.content.showCloseIcon) {
    auto* closeButton = barButton();
    auto* icon = Gtk::make_managed<Coverable<Gtk::Image>>("CorvantaSnackBarImage", GTK_TYPE_IMAGE_ACCESSIBLE);
    icon->set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
    closeButton->set_image(*icon);
    closeButton->get_style_context()->add_class("icon");
    closeButton->set_valign(Gtk::ALIGN_CENTER);
    closeButton->set_tooltip_text(e.content.closeTooltip);
    // The icon's own name is kept out of accessible names: the button says what it does.
    setAccessibleName(*closeButton, e.content.closeTooltip);
    closeButton->signal_clicked().connect([weak] {
      if (auto c = weak.lock()) c->close(SnackBarClosedReason::dismiss);
    });
    bar->pack_end(*closeButton, Gtk::PACK_SHRINK);
  }
  bar->show_all();
  e.view = bar;
  discardChildren(*holder_);
  host_.raiseSnackArea();
  holder_->pack_start(*bar, true, true);
  revealer_->set_reveal_child(true);
  host_.queue_resize();

  if (!e.content.persist) {
    e.timeout = e.timer->start(e.content.duration, [weak] {
      if (auto c = weak.lock()) c->close(SnackBarClosedReason::timeout);
    });
  }
}

void SnackBarMessenger::finish(SnackBarController& controller, SnackBarClosedReason reason) {
  std::shared_ptr<SnackBarController> keep;
  if (current_ && current_->controller.get() == &controller) {
    keep = current_->controller;
    auto done = std::move(current_);
    done->timeout.reset();
    // The bar slides away; the next one takes its place once it is gone.
    revealer_->set_reveal_child(false);
    if (done->view) discardChildren(*holder_);
    // The page takes back the room it gave the bar.
    host_.queue_resize();
  } else {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if ((*it)->controller.get() == &controller) {
        keep = (*it)->controller;
        queue_.erase(it);
        break;
      }
    }
  }
  if (!keep) return;
  keep->closed_ = true;
  keep->messenger_ = nullptr;
  auto callbacks = std::move(keep->callbacks_);
  for (auto& callback : callbacks) callback(reason);
  showNext();
}

std::shared_ptr<SnackBarController> showUndoSnackBar(Gtk::Widget& context, const std::string& message,
                                                     std::function<void()> undo, const UndoSnackBarOptions& options) {
  SnackBarMessenger* messenger = options.messenger;
  if (!messenger) {
    OverlayHost* host = OverlayHost::rootOf(context);
    if (!host) return nullptr;
    messenger = &host->messenger();
  }
  if (options.replaceCurrent) messenger->hideCurrent();
  SnackBarContent content;
  content.message = message;
  // Without texts of its own, the bar speaks the language of the widget that raised it.
  const l10n::AppLocalizations& language = localizationsFor(context);
  content.actionLabel = options.texts ? options.texts->text("undo") : language.undo();
  content.action = std::move(undo);
  content.showCloseIcon = true;
  content.closeTooltip = options.texts ? options.texts->text("close") : language.close();
  content.duration = std::chrono::seconds(8);
  content.persist = options.persist;
  return messenger->show(std::move(content), options.timer ? *options.timer : mainLoopTimer());
}

}  // namespace corvanta::widgets
