#include "features/playback/presentation/queue_list.h"

#include <gtkmm/button.h>
#include <gdkmm/general.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/artwork_image.h"
#include "app/widgets/cairo_paint.h"
#include "app/widgets/drawn_text.h"
#include "app/widgets/localizations.h"
#include "app/widgets/reorderable_list.h"
#include "app/widgets/swipe_to_dismiss.h"
#include "core/async/task_scope.h"
#include "core/localization/localized_format.h"
#include "core/localization/text_direction.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "features/library/application/library_formatters.h"
#include "features/playback/application/playback_controller.h"
#include "features/playback/presentation/queue_suggestion_row.h"
#include "features/playback/presentation/waveform_seek_bar.h"
#include "l10n/app_localizations.h"

namespace corvanta::playback {

namespace {

Gtk::Image* queueIcon(const char* name, int pixels = 20) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(pixels);
  return icon;
}

Gtk::Button* queueIconButton(const char* iconName, const std::string& tooltip) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("icon");
  button->set_relief(Gtk::RELIEF_NONE);
  auto* icon = queueIcon(iconName);
  icon->show();  // shown even when the button is kept out of show_all
  button->add(*icon);
  button->set_tooltip_text(tooltip);
  widgets::setAccessibleName(*button, tooltip);
  return button;
}

// One entry of an action sheet: the sheet closes first, then the action runs.
Gtk::Button* queueSheetEntry(widgets::ModalRoute& route, const std::string& name, const char* iconName,
                             const std::string& text, std::function<void()> action) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  row->set_margin_start(8);
  row->set_margin_top(6);
  row->set_margin_bottom(6);
  row->pack_start(*queueIcon(iconName, 24), false, false);
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  row->pack_start(*label, true, true);
  button->add(*row);
  std::weak_ptr<widgets::ModalRoute> weak = route.shared_from_this();
  button->signal_clicked().connect([weak, action = std::move(action)] {
    if (auto open = weak.lock()) open->close();
    if (action) action();
  });
  return button;
}

std::shared_ptr<widgets::ModalRoute> showQueueSheet(Gtk::Widget& context, const std::string& name,
                                                    const std::function<void(widgets::ModalRoute&, Gtk::Box&)>& fill) {
  widgets::AppSheetOptions options;
  options.showDragHandle = true;
  return widgets::showAppSheet(
      context,
      [name, fill](widgets::ModalRoute& route) -> Gtk::Widget* {
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        column->set_name(name);
        column->set_margin_start(12);
        column->set_margin_end(12);
        column->set_margin_bottom(24);
        fill(route, *column);
        column->show_all();
        return column;
      },
      options);
}

std::string fallbackTitle(const l10n::AppLocalizations& texts, const library::MediaItem& item) {
  return item.displayTitle(item.kind() == library::MediaKind::video ? texts.video() : texts.audio());
}

}  // namespace

std::optional<std::string> queueSourceText(const std::optional<std::string>& label,
                                           const l10n::AppLocalizations& texts) {
  if (!label || label->empty() || *label == "home" || *label == texts.home()) return std::nullopt;
  if (*label == "search") return texts.search();
  if (*label == "downloads") return texts.downloads();
  if (*label == "library") return texts.library();
  return *label;
}

double queueItemExtent(double textScale) { return 72.0 * std::clamp(textScale, 1.0, 1.6); }

double queueItemExtent() { return queueItemExtent(theme::textScaleFactor()); }

// ---- rows ----

namespace {

// The font of a text role for the row number, which needs tabular figures: the family of the
// widget's style, the role's size under the text scale, its weight and its "wght" variation.
Pango::FontDescription queueRowFont(Gtk::Widget& widget, theme::TextRole role) {
  const theme::TextStyle& style = theme::CorvantaTheme::darkFor("en").style(role);
  Pango::FontDescription font = widget.get_style_context()->get_font();
  font.set_absolute_size(style.size * theme::textScaleFactor() * PANGO_SCALE);
  font.set_weight(static_cast<Pango::Weight>(style.weight));
  font.set_variations("wght=" + std::to_string(static_cast<int>(style.wghtVariation)));
  return font;
}

double queueRowLineHeight(theme::TextRole role) {
  const theme::TextStyle& style = theme::CorvantaTheme::darkFor("en").style(role);
  return std::round(style.size * style.height * theme::textScaleFactor());
}

// A symbolic icon in the colour of `widget`'s style, loaded once per name, size, colour and scale:
// rows paint their icons from these instead of keeping an image widget each. Null when the theme
// has no such icon.
Cairo::RefPtr<Cairo::Surface> queueRowIcon(Gtk::Widget& widget, const char* name, int pixels) {
  using IconKey = std::tuple<std::string, int, int, std::string>;
  static std::map<IconKey, Cairo::RefPtr<Cairo::Surface>> loaded;
  auto style = widget.get_style_context();
  const int scale = widget.get_scale_factor();
  IconKey key{name, pixels, scale, style->get_color(style->get_state()).to_string()};
  if (auto found = loaded.find(key); found != loaded.end()) return found->second;
  Cairo::RefPtr<Cairo::Surface> surface;
  try {
    auto info = Gtk::IconTheme::get_for_screen(widget.get_screen())->lookup_icon(name, pixels, scale, Gtk::ICON_LOOKUP_FORCE_SIZE);
    bool symbolic = false;
    if (auto pixbuf = info ? info.load_symbolic(style, symbolic) : Glib::RefPtr<Gdk::Pixbuf>()) {
      surface = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(gdk_cairo_surface_create_from_pixbuf(pixbuf->gobj(), scale, nullptr), true));
    }
  } catch (const Glib::Error&) {
  }
  // Colours come from a few styles; a theme change starts over.
  if (loaded.size() >= 64) loaded.clear();
  loaded.emplace(std::move(key), surface);
  return surface;
}

// Paints `icon` centred in a width × height box.
void paintQueueRowIcon(const Cairo::RefPtr<Cairo::Context>& cr, const Cairo::RefPtr<Cairo::Surface>& icon, int pixels,
                       double width, double height) {
  if (!icon) return;
  cr->set_source(icon, std::round((width - pixels) / 2), std::round((height - pixels) / 2));
  cr->paint();
}

// A windowless widget of a fixed size that draws itself: binding another entry never measures it again.
class QueueRowDrawn : public Gtk::Widget {
 protected:
  QueueRowDrawn() { set_has_window(false); }
  virtual int fixedWidth() const = 0;
  virtual int fixedHeight() const = 0;

  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_CONSTANT_SIZE; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override { minimum = natural = fixedWidth(); }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override { minimum = natural = fixedHeight(); }
  void get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const override {
    minimum = natural = fixedHeight();
  }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    minimum = natural = fixedWidth();
  }
};

// The title and the artist line of a queue row, painted by one windowless widget: binding another
// entry only repaints it, so scrolling measures no text. Its height is fixed by the type scale.
class QueueRowText final : public QueueRowDrawn {
 public:
  QueueRowText() { set_name("queue-item-title"); }

  void show(const std::string& title, const std::string& subtitle, bool bold) {
    bool changed = title_.setText(title);
    changed = subtitle_.setText(subtitle) || changed;
    changed = title_.setWeight(bold ? Pango::WEIGHT_BOLD : Pango::WEIGHT_MEDIUM) || changed;
    if (!changed) return;
    if (accessible_.made()) describe();
    queue_draw();
  }
  // Makes the layouts before the first paint (see QueueItemRow::bind).
  void prepare() {
    title_.naturalWidth(*this);
    subtitle_.naturalWidth(*this);
  }

 protected:
  int fixedWidth() const override { return 24; }
  int fixedHeight() const override {
    return static_cast<int>(queueRowLineHeight(theme::TextRole::bodyMedium) + kGap +
                            queueRowLineHeight(theme::TextRole::bodySmall));
  }
  // Made when assistive technology first asks, not at every bind of every row.
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override {
    auto accessible = QueueRowDrawn::get_accessible_vfunc();
    if (accessible_.firstAsk()) describe();
    return accessible;
  }
  void on_style_updated() override {
    Gtk::Widget::on_style_updated();
    title_.reset();
    subtitle_.reset();
  }
  void on_direction_changed(Gtk::TextDirection previous) override {
    Gtk::Widget::on_direction_changed(previous);
    title_.reset();
    subtitle_.reset();
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const auto& tokens = theme::tokensFor(*this);
    const int width = get_allocated_width();
    const double titleHeight = queueRowLineHeight(theme::TextRole::bodyMedium);
    widgets::setSourceArgb(cr, tokens.textPrimary);
    if (subtitle_.text().empty()) {
      // Alone, the title sits in the middle.
      title_.paint(cr, *this, 0, (get_allocated_height() - titleHeight) / 2, width);
      return true;
    }
    const double subtitleHeight = queueRowLineHeight(theme::TextRole::bodySmall);
    const double top = (get_allocated_height() - titleHeight - kGap - subtitleHeight) / 2;
    title_.paint(cr, *this, 0, top, width);
    widgets::setSourceArgb(cr, tokens.textSecondary);
    subtitle_.paint(cr, *this, 0, top + titleHeight + kGap, width);
    return true;
  }

 private:
  void describe() {
    const std::string& title = title_.text();
    const std::string& subtitle = subtitle_.text();
    widgets::describeAccessible(*this, ATK_ROLE_LABEL, subtitle.empty() ? title : title + ", " + subtitle, "");
  }

  static constexpr double kGap = 2;
  widgets::DrawnText title_{theme::TextRole::bodyMedium};
  widgets::DrawnText subtitle_{theme::TextRole::bodySmall};
  widgets::DeferredAccessible accessible_;
};

// The figures of row numbers, each shaped once per font: every bind shows another number, and
// tabular figures line up the same drawn one by one as shaped together.
class QueueRowFigures {
 public:
  struct Figure {
    Glib::RefPtr<Pango::Layout> layout;
    int width = 0, height = 0;
  };

  const Figure& figure(Gtk::Widget& widget, const Pango::FontDescription& font, const std::string& fontKey,
                       const std::string& character) {
    auto key = std::make_pair(fontKey, character);
    if (auto found = figures_.find(key); found != figures_.end()) return found->second;
    // A few fonts in use at once (text scale, theme); a change of them starts over.
    if (figures_.size() >= 256) figures_.clear();
    Figure figure;
    figure.layout = widget.create_pango_layout(character);
    figure.layout->set_font_description(font);
    Pango::AttrList attrs;
    auto tnum = Pango::Attribute::create_attr_font_features("tnum");
    attrs.insert(tnum);
    figure.layout->set_attributes(attrs);
    figure.layout->get_pixel_size(figure.width, figure.height);
    return figures_.emplace(std::move(key), std::move(figure)).first->second;
  }

 private:
  std::map<std::pair<std::string, std::string>, Figure> figures_;
};

QueueRowFigures& queueRowFigures() {
  static QueueRowFigures figures;
  return figures;
}

// The row's lead: its number in tabular figures, or the unplayable mark, drawn without widgets of
// their own.
class QueueRowLead final : public QueueRowDrawn {
 public:
  QueueRowLead() { set_name("queue-item-number"); }

  void showNumber(const std::string& number) {
    if (!unplayable_ && number == number_) return;
    if (unplayable_) {
      set_tooltip_text("");
      get_style_context()->remove_class("fg-danger");
    }
    unplayable_ = false;
    number_ = number;
    if (accessible_.made()) widgets::setAccessibleName(*this, number_);
    queue_draw();
  }
  void showUnplayable(const std::string& tooltip) {
    if (unplayable_ && tooltip == tooltip_) return;
    if (!unplayable_) get_style_context()->add_class("fg-danger");
    unplayable_ = true;
    tooltip_ = tooltip;
    set_tooltip_text(tooltip);
    if (accessible_.made()) widgets::setAccessibleName(*this, tooltip);
    queue_draw();
  }
  bool unplayable() const { return unplayable_; }
  void prepare() {
    if (!fontKey_.empty()) return;
    font_ = queueRowFont(*this, theme::TextRole::bodyMedium);
    fontKey_ = font_.to_string();
  }

 protected:
  int fixedWidth() const override { return 26; }
  int fixedHeight() const override { return static_cast<int>(queueRowLineHeight(theme::TextRole::bodyMedium)); }
  void on_style_updated() override {
    Gtk::Widget::on_style_updated();
    fontKey_.clear();
  }
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override {
    auto accessible = QueueRowDrawn::get_accessible_vfunc();
    if (accessible_.firstAsk()) widgets::setAccessibleName(*this, unplayable_ ? tooltip_ : number_);
    return accessible;
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    if (unplayable_) {
      // In the colour of the widget's style, which carries fg-danger while the mark shows.
      paintQueueRowIcon(cr, queueRowIcon(*this, "dialog-error-symbolic", 18), 18, w, h);
      return true;
    }
    prepare();
    std::vector<const QueueRowFigures::Figure*> figures;
    int width = 0, height = 0;
    for (const char* c = number_.c_str(); *c; c = g_utf8_next_char(c)) {
      const auto& figure = queueRowFigures().figure(*this, font_, fontKey_, std::string(c, static_cast<const char*>(g_utf8_next_char(c))));
      figures.push_back(&figure);
      width += figure.width;
      height = std::max(height, figure.height);
    }
    widgets::setSourceArgb(cr, theme::tokensFor(*this).textSecondary);
    double x = std::round((w - width) / 2);
    const double y = std::round((h - height) / 2);
    for (const auto* figure : figures) {
      cr->move_to(x, y);
      figure->layout->show_in_cairo_context(cr);
      x += figure->width;
    }
    return true;
  }

 private:
  std::string number_, tooltip_;
  bool unplayable_ = false;
  Pango::FontDescription font_;
  std::string fontKey_;
  widgets::DeferredAccessible accessible_;
};

// The reorder handle: its own input-only window, so that a press on it starts a drag before the
// row's swipe sees it, and its icon painted from the shared copy into the list's window.
class QueueRowHandle final : public Gtk::EventBox {
 public:
  QueueRowHandle() {
    set_name("queue-item-handle");
    set_visible_window(false);
    // Nothing of the style's background to paint: the icon is all.
    set_app_paintable(true);
  }
  void prepare() {
    if (!icon_) icon_ = queueRowIcon(*this, "list-drag-handle-symbolic", 20);
  }

 protected:
  void on_style_updated() override {
    Gtk::EventBox::on_style_updated();
    icon_.clear();
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    prepare();
    paintQueueRowIcon(cr, icon_, 20, get_allocated_width(), get_allocated_height());
    return true;
  }

 private:
  Cairo::RefPtr<Cairo::Surface> icon_;  // in the colour of the current style
};

// The more-actions button: at rest it paints only its icon; hovered, pressed or focused it draws as
// any flat icon button does.
class QueueRowMoreButton final : public Gtk::Button {
 public:
  QueueRowMoreButton() {
    get_style_context()->add_class("icon");
    set_relief(Gtk::RELIEF_NONE);
    set_name("queue-item-more");
    auto* icon = queueIcon("view-more-symbolic");
    icon->show();
    add(*icon);
  }
  void prepare() {
    if (!icon_ && get_child()) icon_ = queueRowIcon(*get_child(), "view-more-symbolic", 20);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const auto lively = Gtk::STATE_FLAG_PRELIGHT | Gtk::STATE_FLAG_ACTIVE | Gtk::STATE_FLAG_FOCUSED |
                             Gtk::STATE_FLAG_INSENSITIVE | Gtk::STATE_FLAG_SELECTED;
    if ((get_state_flags() & lively) != Gtk::StateFlags(0)) return Gtk::Button::on_draw(cr);
    auto* icon = get_child();
    if (!icon) return true;
    const auto at = icon->get_allocation();
    const auto own = get_allocation();
    prepare();
    cr->save();
    cr->translate(at.get_x() - own.get_x(), at.get_y() - own.get_y());
    paintQueueRowIcon(cr, icon_, 20, at.get_width(), at.get_height());
    cr->restore();
    return true;
  }
  // The image's colour follows the button's style.
  void on_style_updated() override {
    Gtk::Button::on_style_updated();
    icon_.clear();
  }

 private:
  Cairo::RefPtr<Cairo::Surface> icon_;
};

}  // namespace

// One queue entry. Rows are recycled: `bind` sets everything the row shows, and touches only what
// differs from the entry shown before.
class QueueItemRow final : public widgets::SwipeToDismiss {
 public:
  QueueItemRow(state::ProviderContainer& container, Gtk::Box& content) : SwipeToDismiss(content), content_(content) {
    get_style_context()->add_class("queue-item");
    content_.set_margin_start(4);
    content_.set_margin_end(4);
    // The lead is 26 wide; the current row's bars take its place in the same width.
    lead_ = Gtk::make_managed<QueueRowLead>();
    lead_->set_valign(Gtk::ALIGN_CENTER);
    content_.pack_start(*lead_, false, false);

    artwork_ = Gtk::make_managed<widgets::ArtworkImage>(container, "", "", false, 40, 8);
    artwork_->set_valign(Gtk::ALIGN_CENTER);
    content_.pack_start(*artwork_, false, false);

    text_ = Gtk::make_managed<QueueRowText>();
    text_->set_valign(Gtk::ALIGN_CENTER);
    content_.pack_start(*text_, true, true);

    more_ = Gtk::make_managed<QueueRowMoreButton>();
    more_->set_valign(Gtk::ALIGN_CENTER);
    content_.pack_start(*more_, false, false);

    handle_ = Gtk::make_managed<QueueRowHandle>();
    handle_->set_size_request(48, 48);
    handle_->set_valign(Gtk::ALIGN_CENTER);
    content_.pack_start(*handle_, false, false);
    show_all();
  }

  void bind(const std::string& userId, const library::MediaItem& item, std::size_t index, bool current, bool playing,
            bool unplayable) {
    const auto& texts = widgets::localizationsFor(*this);
    reset();
    setEnabled(!current);
    setKey("dismiss-" + item.id());
    if (current) {
      if (!bars_) {
        // Only the current row ever shows the bars: made the first time a row is.
        bars_ = Gtk::make_managed<NowPlayingBars>(18);
        bars_->set_margin_start(4);
        bars_->set_margin_end(4);
        content_.pack_start(*bars_, false, false);
        content_.reorder_child(*bars_, 0);
      }
      bars_->setAnimate(playing);
    } else if (bars_) {
      bars_->setAnimate(false);
    }
    if (bars_) bars_->set_visible(current);
    lead_->set_visible(!current);
    if (unplayable) {
      lead_->showUnplayable(texts.unplayableTrack());
    } else if (!current) {
      lead_->showNumber(localization::formatLocalizedNumber(static_cast<std::int64_t>(index) + 1, texts.localeName()));
    }
    std::optional<widgets::ArtworkSource> source;
    if (item.sourceTitle()) source = widgets::ArtworkSource{item.chatId(), *item.sourceTitle()};
    artwork_->rebind(userId, item.id(), item.kind() == library::MediaKind::video, source);
    const bool video = item.kind() == library::MediaKind::video;
    if (video && !videoBadge_) {
      videoBadge_ = queueIcon("camera-video-symbolic", 12);
      videoBadge_->set_name("queue-item-video-badge");
      videoBadge_->set_halign(Gtk::ALIGN_END);
      videoBadge_->set_valign(Gtk::ALIGN_END);
      artwork_->addMark(*videoBadge_);
    }
    if (videoBadge_) videoBadge_->set_visible(video);
    std::vector<std::string> parts;
    if (!item.artist().empty()) parts.push_back(item.artist());
    if (item.durationSeconds() && *item.durationSeconds() > 0) {
      parts.push_back(library::formatMediaDuration(*item.durationSeconds(), texts.localeName()));
    }
    text_->show(localization::bidiIsolate(fallbackTitle(texts, item)), localization::bidiIsolateJoin(parts, " · "), current);
    if (&texts != textsShown_) {
      textsShown_ = &texts;
      more_->set_tooltip_text(texts.moreActions());
      widgets::setAccessibleName(*more_, texts.moreActions());
      handle_->set_tooltip_text(texts.reorderHandle());
    }
    handle_->set_visible(!current);
    // What a row's first paint would look up in its style (fonts, icon colours) is looked up at its
    // first bind: rows made ahead of the viewport then cost the frame that shows them no more than
    // recycled ones.
    lead_->prepare();
    text_->prepare();
    more_->prepare();
    handle_->prepare();
  }

  Gtk::Button& more() { return *more_; }
  Gtk::EventBox& handle() { return *handle_; }
  widgets::ArtworkImage& artwork() { return *artwork_; }
  sigc::connection moreConnection;
  sigc::connection dismissConnection;

 protected:
  // Only the current row (selected) shows a background of the style; the others paint just their
  // content, which spares every row of a page a pass through the style machinery.
  bool drawsBackground() const override {
    return (get_state_flags() & Gtk::STATE_FLAG_SELECTED) != Gtk::StateFlags(0);
  }

 private:
  Gtk::Box& content_;
  QueueRowLead* lead_;
  NowPlayingBars* bars_ = nullptr;
  widgets::ArtworkImage* artwork_;
  Gtk::Image* videoBadge_ = nullptr;
  QueueRowText* text_;
  QueueRowMoreButton* more_;
  QueueRowHandle* handle_;
  const l10n::AppLocalizations* textsShown_ = nullptr;
};

class PlayerQueueList::Rows final : public widgets::RowFactory {
 public:
  explicit Rows(PlayerQueueList& list) : list_(list) {}

  Gtk::Widget* createRow() override {
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* row = new QueueItemRow(list_.container_, *content);
    list_.reorder_->attachHandle(row->handle(), *row);
    return row;
  }

  void bindRow(Gtk::Widget& widget, std::size_t index) override {
    auto& row = static_cast<QueueItemRow&>(widget);
    const auto& state = list_.state_;
    if (index >= state.queue().size()) return;
    const auto& item = state.queue()[index];
    const bool current = static_cast<int>(index) == state.queueIndex();
    row.bind(list_.userId_, item, index, current, current && state.playing(), state.unplayable().count(item.id()) > 0);
    PlayerQueueList* owner = &list_;
    const std::string id = item.id();
    row.moreConnection.disconnect();
    row.moreConnection = row.more().signal_clicked().connect([owner, id] {
      const auto& items = owner->state_.queue().items();
      const auto it = std::find_if(items.begin(), items.end(), [&](const auto& entry) { return entry.id() == id; });
      if (it != items.end()) owner->openRowActions(static_cast<std::size_t>(it - items.begin()));
    });
    row.dismissConnection.disconnect();
    row.dismissConnection = row.signalDismissed().connect([owner, id] {
      if (owner->callbacks_.onRemove) owner->callbacks_.onRemove(id);
    });
  }

  void unbindRow(Gtk::Widget& widget) override {
    auto& row = static_cast<QueueItemRow&>(widget);
    row.moreConnection.disconnect();
    row.dismissConnection.disconnect();
    row.reset();
  }

  std::string accessibleName(std::size_t index) const override {
    const auto& state = list_.state_;
    if (index >= state.queue().size()) return {};
    const auto& texts = widgets::localizationsFor(list_);
    if (static_cast<int>(index) == state.queueIndex()) return texts.nowPlaying();
    return fallbackTitle(texts, state.queue()[index]);
  }

 private:
  PlayerQueueList& list_;
};

// ---- the list ----

PlayerQueueList::PlayerQueueList(state::ProviderContainer& container, std::string userId, PlayerQueueCallbacks callbacks,
                                 const PlaybackState& state, QueuePaging paging, PlayerQueueActions actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      userId_(std::move(userId)),
      callbacks_(std::move(callbacks)),
      state_(state),
      paging_(paging),
      actions_(std::move(actions)),
      rowHeight_(queueItemExtent()),
      tasks_(std::make_unique<async::TaskScope>()) {
  set_name("player-queue-list");
  buildHeader();
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  other_ = Gtk::make_managed<OtherPlaybackQueue>(container_);
  pack_start(*other_, false, false);

  list_ = Gtk::make_managed<widgets::VirtualList>();
  list_->set_name("queue-rows");
  list_->setRowHeight(static_cast<int>(std::lround(rowHeight_)));
  list_->setPadding(0, 12, 24, 12);
  model_ = std::make_shared<widgets::SnapshotListModel<library::MediaItem>>(state_.queue().shared());
  widgets::ReorderableList::Callbacks reorder;
  reorder.keyAt = [this](std::size_t index) { return index < model_->count() ? model_->itemAt(index).id() : std::string(); };
  reorder.indexOf = [this](const std::string& key) -> std::optional<std::size_t> {
    const auto& items = *model_->snapshot();
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& entry) { return entry.id() == key; });
    if (it == items.end()) return std::nullopt;
    return static_cast<std::size_t>(it - items.begin());
  };
  reorder.onReorder = [this](std::size_t from, std::size_t to) {
    if (callbacks_.onReorder) callbacks_.onReorder(static_cast<int>(from), static_cast<int>(to));
  };
  reorder_ = std::make_unique<widgets::ReorderableList>(*list_, std::move(reorder));
  rows_ = std::make_shared<Rows>(*this);
  list_->setModel(model_);
  list_->setFactory(rows_);
  list_->setSelectionPredicate([this](std::size_t index) { return static_cast<int>(index) == state_.queueIndex(); });
  list_->signalActivated().connect([this](std::size_t index) {
    if (index < state_.queue().size() && callbacks_.onSelect) callbacks_.onSelect(state_.queue()[index]);
  });
  list_->signalLongPressed().connect([this](std::size_t index) { openRowActions(index); });
  list_->signalNearEnd().connect([this] { onNearEnd(); });

  footer_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  footer_->set_name("queue-footer");
  pagingFooter_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  pagingFooter_->set_no_show_all(true);
  footer_->pack_start(*pagingFooter_, false, false);
  list_->setFooter(footer_);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*list_);
  pack_start(*scroller, true, true);
  // The current entry opens as the second visible row; later index changes leave the scroll alone.
  if (state_.queueIndex() > 0) list_->scrollToIndex(static_cast<std::size_t>(state_.queueIndex() - 1), widgets::ScrollAlign::Start, false);
  list_->signal_size_allocate().connect([this](Gtk::Allocation&) { updateNearEndThreshold(); });

  other_->refresh(state_);
  refreshHeader();
  refreshFooter();
  show_all();
  // Texts follow the language of the tree the list is in (and its later changes).
  widgets::onLocalizationChanged(*this, [this](const l10n::AppLocalizations& texts) {
    title_->set_text(texts.playQueue());
    more_->set_tooltip_text(texts.moreActions());
    widgets::setAccessibleName(*more_, texts.moreActions());
    if (close_) {
      close_->set_tooltip_text(texts.close());
      widgets::setAccessibleName(*close_, texts.close());
    }
    refreshHeader();
    other_->relabel();
    list_->rebind(0, state_.queue().size());
    suggestionsFor_.reset();
    if (suggestions_) footer_->remove(*suggestions_);
    suggestions_ = nullptr;
    refreshFooter();
  });
}

PlayerQueueList::~PlayerQueueList() = default;

void PlayerQueueList::buildHeader() {
  const auto& texts = widgets::localizationsFor(*this);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  header->set_name("queue-header");
  header->set_margin_start(16);
  header->set_margin_end(8);
  header->set_margin_top(8);
  header->set_margin_bottom(8);
  header->pack_start(*queueIcon("view-list-symbolic"), false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_valign(Gtk::ALIGN_CENTER);
  title_ = Gtk::make_managed<Gtk::Label>(texts.playQueue());
  title_->set_xalign(0);
  theme::applyTextStyle(*title_, theme::TextRole::titleMedium);
  column->pack_start(*title_, false, false);
  source_ = Gtk::make_managed<Gtk::Label>();
  source_->set_name("queue-source");
  source_->set_xalign(0);
  source_->set_ellipsize(Pango::ELLIPSIZE_END);
  source_->set_lines(1);
  source_->set_no_show_all(true);
  source_->get_style_context()->add_class("fg-textSecondary");
  theme::applyTextStyle(*source_, theme::TextRole::bodySmall);
  column->pack_start(*source_, false, false);
  header->pack_start(*column, true, true);
  position_ = Gtk::make_managed<Gtk::Label>();
  position_->set_name("queue-position");
  position_->get_style_context()->add_class("tabular-figures");
  position_->set_lines(1);
  header->pack_start(*position_, false, false);
  more_ = queueIconButton("view-more-symbolic", texts.moreActions());
  more_->set_name("queue-actions");
  more_->set_no_show_all(true);
  more_->signal_clicked().connect([this] { openQueueActions(); });
  header->pack_start(*more_, false, false);
  if (callbacks_.onClose) {
    auto* close = queueIconButton("go-down-symbolic", texts.close());
    close_ = close;
    close->set_name("queue-close");
    close->signal_clicked().connect([this] {
      if (callbacks_.onClose) callbacks_.onClose();
    });
    header->pack_start(*close, false, false);
  }
  pack_start(*header, false, false);
}

void PlayerQueueList::refreshHeader() {
  const auto& texts = widgets::localizationsFor(*this);
  const std::optional<std::string> source = queueSourceText(state_.sourceLabel(), texts);
  source_->set_text(source ? localization::bidiIsolate(*source) : "");
  source_->set_visible(source.has_value());
  position_->set_text(texts.queuePosition(state_.queueIndex() + 1, static_cast<std::int64_t>(state_.queue().size())));
  more_->set_visible(actions_.any());
}

void PlayerQueueList::refreshFooter() {
  for (auto* child : pagingFooter_->get_children()) pagingFooter_->remove(*child);
  if (paging_.isLoadingMore) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("queue-loading");
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_margin_top(12);
    spinner->set_margin_bottom(12);
    spinner->start();
    pagingFooter_->pack_start(*spinner, false, false);
    spinner->show();
    pagingFooter_->show();
  } else if (paging_.loadMoreFailed) {
    const auto& texts = widgets::localizationsFor(*this);
    auto* retry = Gtk::make_managed<Gtk::Button>();
    retry->set_name("queue-retry");
    retry->get_style_context()->add_class("outlined");
    retry->set_halign(Gtk::ALIGN_CENTER);
    retry->set_margin_top(12);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*queueIcon("view-refresh-symbolic", 18), false, false);
    row->pack_start(*Gtk::make_managed<Gtk::Label>(texts.queueLoadFailed()), false, false);
    retry->add(*row);
    retry->signal_clicked().connect([this] {
      if (callbacks_.onLoadMore) callbacks_.onLoadMore();
    });
    pagingFooter_->pack_start(*retry, false, false);
    retry->show_all();
    pagingFooter_->show();
  } else {
    pagingFooter_->hide();
  }
  // The suggestions follow the current item; rebuilt only when it changes.
  const auto& current = state_.current();
  const std::optional<std::string> id = current ? std::optional<std::string>(current->id()) : std::nullopt;
  if (id != suggestionsFor_ || (!suggestions_ && id)) {
    if (suggestions_) footer_->remove(*suggestions_);
    suggestions_ = nullptr;
    suggestionsFor_ = id;
    if (current) {
      suggestions_ = buildQueueSuggestions(container_, userId_, *current, *tasks_, widgets::localizationsFor(*this));
      footer_->pack_start(*suggestions_, false, false);
      suggestions_->show();
    }
  }
}

void PlayerQueueList::update(const PlaybackState& state, QueuePaging paging, PlayerQueueActions actions) {
  const bool queueChanged = state.queue().shared() != state_.queue().shared();
  const bool rowsChanged = state.queueIndex() != state_.queueIndex() || state.playing() != state_.playing() ||
                           state.unplayable() != state_.unplayable();
  const bool pagingChanged = paging.isLoadingMore != paging_.isLoadingMore ||
                             paging.loadMoreFailed != paging_.loadMoreFailed || paging.hasMore != paging_.hasMore;
  state_ = state;
  paging_ = paging;
  actions_ = std::move(actions);
  if (queueChanged) {
    model_->replace(state_.queue().shared());
  } else if (rowsChanged) {
    list_->rebind(0, state_.queue().size());
    list_->refreshSelection();
  }
  other_->refresh(state_);
  refreshHeader();
  if (pagingChanged || state_.current().has_value() != suggestionsFor_.has_value() ||
      (state_.current() && state_.current()->id() != *suggestionsFor_)) {
    refreshFooter();
  }
}

void PlayerQueueList::updateNearEndThreshold() {
  if (auto adjustment = list_->get_vadjustment()) list_->setNearEndThreshold(3 * adjustment->get_page_size());
}

void PlayerQueueList::onNearEnd() {
  if (!paging_.hasMore || paging_.isLoadingMore || paging_.loadMoreFailed) return;
  if (callbacks_.onLoadMore) callbacks_.onLoadMore();
}

std::optional<std::pair<int, int>> PlayerQueueList::moveTarget(std::size_t index, QueueRowMove move) const {
  const int i = static_cast<int>(index);
  if (index >= state_.queue().size() || i == state_.queueIndex()) return std::nullopt;
  switch (move) {
    case QueueRowMove::up:
      return std::pair{i, i - 1};
    case QueueRowMove::down:
      return std::pair{i, i + 1};
    case QueueRowMove::toTop:
      return std::pair{i, state_.queueIndex() + 1};
  }
  return std::nullopt;
}

std::shared_ptr<widgets::ModalRoute> PlayerQueueList::openQueueActions() {
  const auto& texts = widgets::localizationsFor(*this);
  const PlayerQueueActions actions = actions_;
  return showQueueSheet(*this, "queue-actions-sheet", [texts = &texts, actions](widgets::ModalRoute& route, Gtk::Box& column) {
    if (actions.onStartRadio) {
      column.pack_start(*queueSheetEntry(route, "queue-radio", "network-wireless-symbolic", texts->queueRadio(), actions.onStartRadio), false, false);
    }
    if (actions.onSaveAsPlaylist) {
      column.pack_start(*queueSheetEntry(route, "queue-save", "view-list-symbolic", texts->queueSaveAsPlaylist(), actions.onSaveAsPlaylist), false, false);
    }
    if (actions.onShuffleUpcoming) {
      column.pack_start(*queueSheetEntry(route, "queue-shuffle", "media-playlist-shuffle-symbolic", texts->queueShuffleUpcoming(), actions.onShuffleUpcoming), false, false);
    }
    if (actions.onClearUpcoming) {
      column.pack_start(*queueSheetEntry(route, "queue-clear", "edit-clear-all-symbolic", texts->queueClearUpcoming(), actions.onClearUpcoming), false, false);
    }
  });
}

std::shared_ptr<widgets::ModalRoute> PlayerQueueList::openRowActions(std::size_t index) {
  if (index >= state_.queue().size()) return nullptr;
  const auto& texts = widgets::localizationsFor(*this);
  const library::MediaItem item = state_.queue()[index];
  const bool current = static_cast<int>(index) == state_.queueIndex();
  PlayerQueueList* self = this;
  auto life = std::weak_ptr<bool>(alive_);
  auto move = [self, life, index](QueueRowMove m) {
    return [self, life, index, m] {
      if (life.expired()) return;
      if (auto target = self->moveTarget(index, m); target && self->callbacks_.onReorder) {
        self->callbacks_.onReorder(target->first, target->second);
      }
    };
  };
  return showQueueSheet(*this, "queue-item-sheet", [=, texts = &texts](widgets::ModalRoute& route, Gtk::Box& column) {
    column.pack_start(*queueSheetEntry(route, "queue-item-favorite", item.isFavorite() ? "starred-symbolic" : "non-starred-symbolic",
                                       item.isFavorite() ? texts->removeFromFavorites() : texts->addToFavorites(),
                                       [self, life, item] {
                                         if (!life.expired() && self->callbacks_.onToggleFavorite) self->callbacks_.onToggleFavorite(item);
                                       }),
                      false, false);
    if (current) return;
    column.pack_start(*queueSheetEntry(route, "queue-item-remove", "list-remove-symbolic", texts->removeFromQueue(),
                                       [self, life, id = item.id()] {
                                         if (!life.expired() && self->callbacks_.onRemove) self->callbacks_.onRemove(id);
                                       }),
                      false, false);
    column.pack_start(*queueSheetEntry(route, "queue-item-up", "go-up-symbolic", texts->shelfMoveUp(), move(QueueRowMove::up)), false, false);
    column.pack_start(*queueSheetEntry(route, "queue-item-down", "go-down-symbolic", texts->shelfMoveDown(), move(QueueRowMove::down)), false, false);
    column.pack_start(*queueSheetEntry(route, "queue-item-top", "go-top-symbolic", texts->moveToTop(), move(QueueRowMove::toTop)), false, false);
  });
}

}  // namespace corvanta::playback

namespace corvanta::playback {

// ---- the other kind's queue ----

namespace {
constexpr int kOtherEntryHeight = 56;
constexpr int kOtherBoxMax = 168;
}  // namespace

class OtherPlaybackQueue::Impl {
 public:
  Gtk::Box* header = nullptr;
  Gtk::Button* toggle = nullptr;
  Gtk::Image* arrow = nullptr;
  Gtk::Label* title = nullptr;
  Gtk::Button* play = nullptr;
  Gtk::ScrolledWindow* box = nullptr;
  Gtk::Box* entries = nullptr;
  bool expanded = false;
  async::TaskScope tasks;
};

OtherPlaybackQueue::OtherPlaybackQueue(state::ProviderContainer& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), impl_(std::make_unique<Impl>()) {
  set_name("other-playback-queue");
  set_no_show_all(true);
  auto& i = *impl_;
  i.header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  i.header->set_margin_start(12);
  i.header->set_margin_end(8);
  i.toggle = Gtk::make_managed<Gtk::Button>();
  i.toggle->set_name("other-queue-toggle");
  i.toggle->set_relief(Gtk::RELIEF_NONE);
  auto* toggleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  i.arrow = queueIcon("pan-end-symbolic", 16);
  i.arrow->set_name("other-queue-arrow");
  // Collapsed, the arrow points along the reading direction.
  i.arrow->signal_direction_changed().connect([this](Gtk::TextDirection) { showArrow(); });
  toggleRow->pack_start(*i.arrow, false, false);
  i.title = Gtk::make_managed<Gtk::Label>();
  i.title->set_xalign(0);
  toggleRow->pack_start(*i.title, true, true);
  i.toggle->add(*toggleRow);
  i.toggle->signal_clicked().connect([this] { setExpanded(!expanded()); });
  i.header->pack_start(*i.toggle, true, true);
  i.play = queueIconButton("media-playback-start-symbolic", "");
  i.play->set_name("other-queue-play");
  i.play->signal_clicked().connect([this] {
    if (kind_) async::spawn(impl_->tasks, container_.controller(playbackControllerProvider).activateQueue(*kind_));
  });
  i.header->pack_start(*i.play, false, false);
  pack_start(*i.header, false, false);
  i.box = Gtk::make_managed<Gtk::ScrolledWindow>();
  i.box->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  i.box->set_no_show_all(true);
  i.entries = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  i.box->add(*i.entries);
  pack_start(*i.box, false, false);
  i.header->show_all();
  showArrow();
}

OtherPlaybackQueue::~OtherPlaybackQueue() = default;

void OtherPlaybackQueue::refresh(const PlaybackState& state) {
  shown_ = state;
  const auto active = state.queueKind().value_or(library::MediaKind::audio);
  const auto other = active == library::MediaKind::video ? library::MediaKind::audio : library::MediaKind::video;
  auto entries = container_.controller(playbackControllerProvider).queueFor(other);
  const bool same = kind_ == other && entries.size() == entries_.size() &&
                    std::equal(entries.begin(), entries.end(), entries_.begin(),
                               [](const auto& a, const auto& b) { return a.id() == b.id() && a.title() == b.title(); });
  if (same) return;
  kind_ = other;
  entries_ = std::move(entries);
  auto& i = *impl_;
  const auto& texts = widgets::localizationsFor(*this);
  if (entries_.empty()) {
    hide();
    return;
  }
  // Keyed by the kind: a new kind starts collapsed.
  i.header->set_name(other == library::MediaKind::video ? "other-queue-video" : "other-queue-audio");
  const std::string title = other == library::MediaKind::video ? texts.videoQueue() : texts.musicQueue();
  i.title->set_text(title);
  const std::string playTip = texts.playPlayback() + " · " + title;
  i.play->set_tooltip_text(playTip);
  widgets::setAccessibleName(*i.play, playTip);
  for (auto* child : i.entries->get_children()) i.entries->remove(*child);
  for (const auto& item : entries_) {
    auto* entry = Gtk::make_managed<Gtk::Button>();
    entry->set_relief(Gtk::RELIEF_NONE);
    entry->set_size_request(-1, kOtherEntryHeight);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* label = Gtk::make_managed<Gtk::Label>(localization::bidiIsolate(fallbackTitle(texts, item)));
    label->set_xalign(0);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_lines(1);
    row->pack_start(*label, true, true);
    row->pack_start(*queueIcon("media-playback-start-symbolic", 16), false, false);
    entry->add(*row);
    const auto kind = other;
    entry->signal_clicked().connect([this, item, kind] {
      auto& controller = container_.controller(playbackControllerProvider);
      auto run = [](PlaybackController* c, library::MediaKind k, library::MediaItem picked) -> async::Task<void> {
        co_await c->activateQueue(k);
        co_await c->select(std::move(picked));
      };
      async::spawn(impl_->tasks, run(&controller, kind, item));
    });
    i.entries->pack_start(*entry, false, false);
  }
  i.entries->show_all();
  i.box->set_size_request(-1, boxHeight());
  show();
}

void OtherPlaybackQueue::relabel() {
  const auto state = shown_;
  kind_.reset();
  entries_.clear();
  refresh(state);
}

void OtherPlaybackQueue::setExpanded(bool expanded) {
  impl_->expanded = expanded;
  impl_->box->set_visible(expanded && !entries_.empty());
  showArrow();
}

void OtherPlaybackQueue::showArrow() {
  const bool rtl = impl_->arrow->get_direction() == Gtk::TEXT_DIR_RTL;
  const char* icon = impl_->expanded ? "pan-down-symbolic" : rtl ? "pan-start-symbolic" : "pan-end-symbolic";
  impl_->arrow->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  impl_->arrow->set_pixel_size(16);
}

bool OtherPlaybackQueue::expanded() const { return impl_->expanded; }

std::string OtherPlaybackQueue::arrowIcon() const {
  return impl_->arrow->property_icon_name().get_value();
}

int OtherPlaybackQueue::boxHeight() const {
  return std::min(static_cast<int>(entries_.size()) * kOtherEntryHeight, kOtherBoxMax);
}

}  // namespace corvanta::playback
