/*
 * Builds the pieces of the sign-in page: brand and hero text, notices, links, two layout
 * containers and a support contact button. The factory functions return managed widgets, which
 * belong to the container they are added to. The containers report a size to GTK first and place
 * their child by the same rules afterwards, so both steps have to agree. The support button runs a
 * coroutine that looks up a contact, tries to open its address and shows that address when opening
 * fails.
 */
#include "features/authentication/presentation/sign_in_page_parts.h"

#include <algorithm>

#include <gtkmm.h>

#include "app/domain/theme/corvanta_theme.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/accessibility.h"
#include "app/widgets/app_sheet.h"
#include "app/widgets/icon_text_button.h"
#include "app/widgets/labels.h"
#include "app/widgets/sheet_notice.h"
#include "app/widgets/small_views.h"
#include "core/config/legal_uri.h"
#include "l10n/app_localizations.h"

namespace corvanta::authentication {
namespace {

constexpr const char* kTelegramSite = "https://telegram.org";

Gtk::Label* textLabel(const std::string& text, theme::TextRole role) {
  auto* label = widgets::wrappedLabel(role);
  label->set_text(text);
  return label;
}

// A width of -1 leaves the natural width, while 48 sets a minimum height for the button.
Gtk::Button* iconTextButton(const std::string& iconName, const std::string& text, const char* style) {
  auto* button = widgets::makeIconTextButton(iconName, text).button;
  button->get_style_context()->add_class(style);
  button->set_size_request(-1, 48);
  return button;
}

// Draws eight rounded bars in the accent colour, centred on a common middle line and mirrored for
// right-to-left languages.
class WaveformMotif : public Gtk::DrawingArea {
 public:
  WaveformMotif() {
    set_name("waveform-motif");
    // Eight bars of 3 pixels, each followed by a gap of 4, and the tallest bar's height of 32.
    set_size_request(8 * 7, 32);
    set_halign(Gtk::ALIGN_START);
    // Decoration only.
    if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(gobj()))) atk_object_set_role(acc, ATK_ROLE_REDUNDANT_OBJECT);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    static constexpr double kHeights[] = {12, 18, 28, 16, 22, 32, 20, 14};
    const std::uint32_t argb = theme::tokensFor(*this).accent;
    // Takes red, green and blue out of the packed colour; its own alpha byte is ignored in favour
    // of 0.35.
    cr->set_source_rgba(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, 0.35);
    const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
    const double width = get_allocated_width();
    const double height = get_allocated_height();
    double x = 0;
    for (double h : kHeights) {
      // With a width of 56 the second bar (x = 7) starts at 7 from left to right and at 56 - 7 - 3
      // = 46 from right to left.
      const double left = rtl ? width - x - 3 : x;
      const double top = (height - h) / 2;
      // Half the bar's width, so the two arcs at each end join into a half circle.
      const double r = 1.5;
      // Without a new sub-path, Cairo would draw a line from the previous bar to the first arc of
      // this one.
      cr->begin_new_sub_path();
      cr->arc(left + 3 - r, top + r, r, -M_PI / 2, 0);
      cr->arc(left + 3 - r, top + h - r, r, 0, M_PI / 2);
      cr->arc(left + r, top + h - r, r, M_PI / 2, M_PI);
      cr->arc(left + r, top + r, r, M_PI, 3 * M_PI / 2);
      cr->close_path();
      x += 3 + 4;
    }
    cr->fill();
    return true;
  }
};

// A link's place in the flow of links. The flow box's own places take a focus stop each, before
// the link they hold: this one passes the focus straight to its link.
class LinkPlace final : public Gtk::FlowBoxChild {
 public:
  LinkPlace() { set_can_focus(false); }

 protected:
  bool on_focus(Gtk::DirectionType direction) override {
    Gtk::Widget* link = get_child();
    // Returning false, also when there is no link, lets the focus move on to the next place.
    return link && link->child_focus(direction);
  }
};

Gtk::Widget* brandMark(int size) {
  auto* mark = Gtk::make_managed<widgets::BrandMark>(size);
  mark->set_name("brand-mark");
  return mark;
}

void showDataUseSheet(Gtk::Widget& context, const l10n::AppLocalizations& texts) {
  widgets::AppSheetOptions options;
  options.maxWidth = 560;
  options.showDragHandle = true;
  const std::string heading = texts.dataUseDetails();
  const std::string body = texts.securityNotice();
  // The builder captures heading and body by reference, so it has to run before this function
  // returns.
  widgets::showAppSheet(
      context,
      [&](widgets::ModalRoute&) -> Gtk::Widget* {
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        // The sheet grows with its text and scrolls only when there is not enough room for it.
        scroller->set_propagate_natural_height(true);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
        column->set_name("data-use-sheet");
        column->set_border_width(24);
        auto* title = textLabel(heading, theme::TextRole::titleLarge);
        widgets::setAccessibleRole(*title, ATK_ROLE_HEADING);
        column->pack_start(*title, Gtk::PACK_SHRINK);
        auto* paragraph = textLabel(body, theme::TextRole::bodyMedium);
        paragraph->set_selectable(true);
        // The sheet gives its first control the focus; a selectable label that takes it selects
        // its whole text, which reads as if something had been picked.
        paragraph->signal_grab_focus().connect([paragraph] { paragraph->select_region(0, 0); }, true);
        column->pack_start(*paragraph, Gtk::PACK_SHRINK);
        scroller->add(*column);
        scroller->show_all();
        return scroller;
      },
      options);
}

}  // namespace

Gtk::Widget* createWaveformMotif() { return Gtk::make_managed<WaveformMotif>(); }

Gtk::Widget* createHeroCopy(const l10n::AppLocalizations& texts) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_name("hero-copy");
  column->set_valign(Gtk::ALIGN_CENTER);
  column->pack_start(*brandMark(48), Gtk::PACK_SHRINK);
  column->pack_start(*createWaveformMotif(), Gtk::PACK_SHRINK);
  auto* eyebrow = textLabel(texts.loginEyebrow(), theme::TextRole::labelLarge);
  eyebrow->set_name("hero-eyebrow");
  eyebrow->get_style_context()->add_class("fg-accent");
  // Arabic script joins its letters: spacing them apart breaks the words.
  const bool rtl = theme::usesArabicScript(texts.localeName());
  if (!rtl) {
    // Adds to the attributes the label already has, so that setting the list does not drop them.
    // Pango counts in 1/1024 units, so 1.4 becomes 1433.
    Pango::AttrList attrs = eyebrow->get_attributes();
    auto spacing = Pango::Attribute::create_attr_letter_spacing(static_cast<int>(1.4 * PANGO_SCALE));
    attrs.insert(spacing);
    eyebrow->set_attributes(attrs);
  }
  column->pack_start(*eyebrow, Gtk::PACK_SHRINK);
  auto* title = textLabel(texts.loginHeroTitle(), theme::TextRole::displaySmall);
  title->set_name("hero-title");
  column->pack_start(*title, Gtk::PACK_SHRINK);
  auto* body = textLabel(texts.loginHeroBody(), theme::TextRole::bodyLarge);
  body->set_name("hero-body");
  body->get_style_context()->add_class("fg-textSecondary");
  // The body keeps a reading measure of at most 540 pixels however wide the hero grows.
  auto* measure = Gtk::make_managed<WidthColumn>(540, false, false);
  measure->add(*body);
  column->pack_start(*measure, Gtk::PACK_SHRINK);
  // The whole column is announced as one heading named after the title, not after the eyebrow or
  // the brand mark.
  widgets::setAccessibleRole(*column, ATK_ROLE_HEADING);
  if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(column->gobj()))) {
    const std::string name = texts.loginHeroTitle();
    atk_object_set_name(acc, name.c_str());
  }
  return column;
}

void WidthColumn::setWidth(int width, bool exact, bool centred) {
  // Unchanged values cause no new layout, so this can be called repeatedly with the same width.
  if (width == width_ && exact == exact_ && centred == centred_) return;
  width_ = width;
  exact_ = exact;
  centred_ = centred;
  queue_resize();
}

// The one rule for the child's width, used for measuring and for placing. With width_ 540, an
// available 800 gives 540 and 400 gives 400, but a child that needs at least 450 still gets 450.
// In exact mode neither the space nor the child has a say.
int WidthColumn::childWidth(int available) const {
  if (exact_) return width_;
  const Gtk::Widget* child = get_child();
  int minimum = 0, natural = 0;
  if (child) child->get_preferred_width(minimum, natural);
  // As wide as it may be, not as its content would like: a step with other content keeps the card's
  // width, and its buttons stay where they were.
  return std::max(minimum, std::min(available, width_));
}

void WidthColumn::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  const Gtk::Widget* child = get_child();
  // A missing or hidden child takes no room, even in exact mode.
  if (!child || !child->get_visible()) return;
  if (exact_) {
    minimum = natural = width_;
    return;
  }
  child->get_preferred_width(minimum, natural);
  minimum = std::min(minimum, width_);
  // The child's own natural width is dropped: a child with minimum 200 and natural 300 in a column
  // of 540 reports 200 and 540.
  natural = std::max(minimum, width_);  // see childWidth
}

void WidthColumn::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible())
    child->get_preferred_height_for_width(childWidth(width), minimum, natural);
}

void WidthColumn::get_preferred_height_vfunc(int& minimum, int& natural) const {
  // No width is known here, so the height is the one at the intended width.
  get_preferred_height_for_width_vfunc(width_, minimum, natural);
}

void WidthColumn::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Widget* child = get_child();
  if (!child || !child->get_visible()) return;
  const int w = childWidth(allocation.get_width());
  // Room left beside the child: 800 pixels with a child of 540 leave 260, which puts it 130 from
  // the left when centred. Otherwise it stays at the left, or moves the full 260 in a
  // right-to-left layout.
  const int spare = allocation.get_width() - w;
  int x = allocation.get_x();
  if (centred_) x += spare / 2;
  else if (get_direction() == Gtk::TEXT_DIR_RTL) x += spare;
  Gtk::Allocation a(x, allocation.get_y(), w, allocation.get_height());
  child->size_allocate(a);
}

// The top space affects the height alone, so the width is simply the child's.
void TopAnchoredColumn::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible())
    child->get_preferred_width(minimum, natural);
}

void TopAnchoredColumn::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible())
    child->get_preferred_height_for_width(width, minimum, natural);
  // The space above the child is part of the requested height; without it a scrolled window would
  // cut off the lower end.
  minimum += top_;
  natural += top_;
}

void TopAnchoredColumn::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible())
    child->get_preferred_height(minimum, natural);
  minimum += top_;
  natural += top_;
}

// Centres the child vertically when the frame's size changes and then keeps its top edge where it
// is. In a frame of 800 a child of 500 starts at 150; if it later grows to 600 it still starts at
// 150 and extends downwards, so the content above does not jump.
void TopAnchoredColumn::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Widget* child = get_child();
  if (!child || !child->get_visible()) return;
  int minimum = 0, natural = 0;
  // Asks the child and not this column, whose own height already contains top_ and would feed the
  // old offset into the new one.
  child->get_preferred_height_for_width(allocation.get_width(), minimum, natural);
  // The frame is what the user sees: the scrolled window's size, not this column's, which grows
  // with the child.
  int frameHeight = allocation.get_height();
  // Takes the nearest scrolled window above; without one the column's own height serves as the
  // frame.
  for (Gtk::Widget* up = get_parent(); up; up = up->get_parent()) {
    if (dynamic_cast<Gtk::ScrolledWindow*>(up)) {
      frameHeight = up->get_allocated_height();
      break;
    }
  }
  // The new frame is stored before the resize is requested, so the allocation that follows finds
  // it unchanged and does not compute the top again.
  if (allocation.get_width() != frameWidth_ || frameHeight != frameHeight_) {
    frameWidth_ = allocation.get_width();
    frameHeight_ = frameHeight;
    // A child taller than the frame starts at the very top instead of at a negative offset.
    const int top = std::max(0, (frameHeight - natural) / 2);
    if (top != top_) {
      top_ = top;
      queue_resize();  // the scrollable height includes the top
    }
  }
  // The child gets the rest of the height below the top, but at least its natural height.
  Gtk::Allocation a(allocation.get_x(), allocation.get_y() + top_, allocation.get_width(),
                    std::max(natural, allocation.get_height() - top_));
  child->size_allocate(a);
}

Gtk::Widget* createCompactBrand() {
  auto* brand = brandMark(40);
  // Replaces the name that brandMark() has just set, so the compact variant can be told apart.
  brand->set_name("compact-brand");
  brand->set_halign(Gtk::ALIGN_CENTER);
  return brand;
}

Gtk::Widget* createNotice(const std::string& iconName, const std::string& text, bool muted, const std::string& name) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_name(name);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  // The pixel size overrides the icon size named above.
  icon->set_pixel_size(20);
  // Keeps the icon beside the first line when the text wraps.
  icon->set_valign(Gtk::ALIGN_START);
  icon->get_style_context()->add_class("fg-textMuted");
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* label = textLabel(text, theme::TextRole::bodySmall);
  if (muted) label->get_style_context()->add_class("fg-textMuted");
  row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  return row;
}

// openLink may be empty; the links are then shown but do nothing when clicked.
Gtk::Widget* createSecurityNotice(const l10n::AppLocalizations& texts, const LinkOpener& openLink) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_name("security-notice");
  column->set_halign(Gtk::ALIGN_START);
  auto* details = iconTextButton("security-high-symbolic", texts.dataUseDetails(), "text");
  details->set_name("data-use-details");
  details->set_halign(Gtk::ALIGN_START);
  // The sheet reads the texts when it opens; the catalogue outlives the screen.
  const l10n::AppLocalizations* catalogue = &texts;
  details->signal_clicked().connect([details, catalogue] { showDataUseSheet(*details, *catalogue); });
  column->pack_start(*details, Gtk::PACK_SHRINK);
  auto* links = Gtk::make_managed<Gtk::FlowBox>();
  links->set_selection_mode(Gtk::SELECTION_NONE);
  links->set_column_spacing(8);
  links->set_homogeneous(false);
  links->set_halign(Gtk::ALIGN_START);
  // Asks for both links side by side on one line.
  links->set_min_children_per_line(2);
  // Tab moves through the links as through any other controls, not by the box's own cursor.
  links->set_can_focus(false);
  const std::string language = texts.localeName();
  struct Link {
    std::string label, path, name;
  };
  for (const Link& link : {Link{texts.privacyPolicy(), "/privacy", "privacy-link"},
                           Link{texts.termsOfService(), "/terms", "terms-link"}}) {
    auto* button = Gtk::make_managed<Gtk::Button>(link.label);
    button->set_name(link.name);
    button->get_style_context()->add_class("text");
    button->set_size_request(-1, 48);
    const std::string uri = config::legalUri(config::sitePage(link.path), language);
    // Captures copies, because the loop's Link objects and the caller's openLink may be gone when
    // the click comes.
    button->signal_clicked().connect([openLink, uri] {
      if (openLink) openLink(uri);
    });
    auto* place = Gtk::make_managed<LinkPlace>();
    place->add(*button);
    links->add(*place);
  }
  column->pack_start(*links, Gtk::PACK_SHRINK);
  return column;
}

// Copies the opener into the handler; with an empty one a click has no effect.
Gtk::Widget* createOpenTelegramButton(const l10n::AppLocalizations& texts, const LinkOpener& openLink) {
  auto* button = iconTextButton("send-to-symbolic", texts.openTelegramToSignUp(), "tonal");
  button->set_name("open-telegram");
  button->set_halign(Gtk::ALIGN_START);
  button->signal_clicked().connect([openLink] {
    if (openLink) openLink(kTelegramSite);
  });
  return button;
}

// Copies the failure text and the language, so later redraws and lookups do not need the
// catalogue. The support source is held by reference and has to outlive this widget.
ContactSupportButton::ContactSupportButton(const l10n::AppLocalizations& texts, SupportUserNameSource& support,
                                           LinkOpener openLink)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      support_(support),
      openLink_(std::move(openLink)),
      failedText_(texts.contactOpenFailed()),
      language_(texts.localeName()) {
  set_name("contact-support");
  button_ = iconTextButton("help-faq-symbolic", texts.accountSuspendedContact(), "text");
  button_->set_name("contact-support-button");
  button_->set_halign(Gtk::ALIGN_START);
  button_->signal_clicked().connect([this] {
    // A lookup already under way is not started a second time.
    if (opening_) return;
    // Passes alive_ and the language separately from this, since the coroutine may go on after the
    // widget is destroyed.
    async::spawn(scope_, contact(this, alive_, language_));
  });
  pack_start(*button_, Gtk::PACK_SHRINK);
  // Notice and address are exempt from show_all(), so they stay hidden until redraw() finds a kept
  // address.
  notice_ = Gtk::make_managed<widgets::SheetNotice>();
  notice_->set_no_show_all(true);
  pack_start(*notice_, Gtk::PACK_SHRINK);
  address_ = Gtk::make_managed<Gtk::Label>();
  address_->set_name("contact-address");
  address_->set_selectable(true);
  address_->set_direction(Gtk::TEXT_DIR_LTR);
  address_->set_xalign(0);
  address_->set_line_wrap(true);
  // An address has no spaces to wrap at, so it may break at any character. It is selectable so
  // that the user can copy it.
  address_->set_line_wrap_mode(Pango::WRAP_CHAR);
  address_->set_no_show_all(true);
  pack_start(*address_, Gtk::PACK_SHRINK);
  redraw();
}

// The flag is shared with a running contact(), which reads it before using the widget again.
ContactSupportButton::~ContactSupportButton() { *alive_ = false; }

// Static, because self may be destroyed during the wait. After each point where that can happen,
// *alive is checked before self is touched; userName, address and language live in the coroutine's
// own frame.
async::Task<void> ContactSupportButton::contact(ContactSupportButton* self, std::shared_ptr<bool> alive,
                                                std::string language) {
  self->opening_ = true;
  // Clears the address of an earlier failed attempt before the new one starts.
  self->kept_.reset();
  self->redraw();
  std::optional<std::string> userName;
  try {
    userName = co_await self->support_.telegramUserName();
  } catch (...) {
    userName.reset();  // any failure leads to the site's contact page
  }
  if (!*alive) co_return;
  const std::string address = config::supportContactUri(userName, language);
  bool opened = false;
  try {
    // An empty opener, a false answer and an exception all count as not opened, and the address is
    // then shown for the user to copy.
    opened = self->openLink_ && self->openLink_(address);
  } catch (...) {
    opened = false;
  }
  // Checked again because the opener is outside code, during which the widget may have been
  // destroyed.
  if (!*alive) co_return;
  self->opening_ = false;
  if (!opened) self->kept_ = address;
  self->redraw();
}

// Derives the whole display from opening_ and kept_: the button is locked during an attempt, and
// the notice and address appear together while an address is kept.
void ContactSupportButton::redraw() {
  button_->set_sensitive(!opening_);
  notice_->setMessage(kept_ ? failedText_ : std::string());
  notice_->set_visible(kept_.has_value());
  address_->set_text(kept_.value_or(""));
  address_->set_visible(kept_.has_value());
}

}  // namespace corvanta::authentication
