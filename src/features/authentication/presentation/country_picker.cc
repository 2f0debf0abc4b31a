/*
 * Shows a modal sheet with a search field over a list of countries and hands the choice to a
 * callback. One row per country is built when the sheet opens; typing only switches rows between
 * visible and hidden, and the count of visible rows decides between the list and the "nothing
 * found" label. A pick leaves the sheet as a `Country` inside a `std::any` passed to the route's
 * `close`, while the close button passes nothing. The handler set at the end turns that result
 * into an optional for the caller.
 */
#include "features/authentication/presentation/country_picker.h"

#include <gtkmm.h>

#include <any>
#include <memory>

#include "app/domain/theme/argb.h"
#include "app/theme/theme_applier.h"
#include "app/widgets/app_sheet.h"
#include "l10n/app_localizations.h"

namespace corvanta::authentication {
namespace {

// Holds its own copy of the country, so the click and Enter handlers can read the pick straight
// from the row.
class CountryRow : public Gtk::ListBoxRow {
 public:
  CountryRow(const Country& country, bool selected) : country_(country) {
    set_name("country-" + country.isoCode);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    box->set_border_width(8);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* title = Gtk::make_managed<Gtk::Label>(country.displayName());
    title->set_xalign(0);
    title->get_style_context()->add_class("list-row-title");
    auto* subtitle = Gtk::make_managed<Gtk::Label>(country.englishName + " · " + country.isoCode);
    subtitle->set_xalign(0);
    subtitle->get_style_context()->add_class("list-row-subtitle");
    texts->pack_start(*title, Gtk::PACK_SHRINK);
    texts->pack_start(*subtitle, Gtk::PACK_SHRINK);
    box->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    // Packed from the end before the dial code, so the check mark takes the outer edge and the
    // dial code sits inside it.
    if (selected) {
      auto* check = Gtk::make_managed<Gtk::Image>();
      check->set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
      check->get_style_context()->add_class("list-row-check");
      box->pack_end(*check, Gtk::PACK_SHRINK);
      get_style_context()->add_class("selected");
    }
    auto* dial = Gtk::make_managed<Gtk::Label>("+" + country.dialCode);
    // "+" and digits have no strong direction of their own; without this a right-to-left page
    // could draw the plus after the number.
    dial->set_direction(Gtk::TEXT_DIR_LTR);
    dial->get_style_context()->add_class("fg-textSecondary");
    box->pack_end(*dial, Gtk::PACK_SHRINK);
    add(*box);
    // One name for the whole row, so assistive technology gets the country and its dial code
    // together instead of separate labels.
    if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(gobj()))) {
      const std::string name = country.displayName() + ", +" + country.dialCode;
      atk_object_set_name(acc, name.c_str());
    }
  }
  const Country& country() const { return country_; }

 private:
  Country country_;
};

// The sheet's content; the country list is taken once when it opens.
class CountryPickerSheet : public Gtk::Box {
 public:
  CountryPickerSheet(widgets::ModalRoute& route, const Country& selected, const l10n::AppLocalizations& texts)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), route_(route) {
    set_name("country-picker");
    set_border_width(16);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* title = Gtk::make_managed<Gtk::Label>(texts.chooseCountry());
    title->set_xalign(0);
    theme::applyTextStyle(*title, theme::TextRole::titleLarge);
    if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(title->gobj()))) atk_object_set_role(acc, ATK_ROLE_HEADING);
    header->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
    auto* close = Gtk::make_managed<Gtk::Button>();
    close->set_name("country-picker-close");
    close->set_image_from_icon_name("window-close-symbolic");
    close->get_style_context()->add_class("icon");
    close->set_tooltip_text(texts.close());
    close->signal_clicked().connect([this] { route_.close(); });
    header->pack_end(*close, Gtk::PACK_SHRINK);
    pack_start(*header, Gtk::PACK_SHRINK);

    search_.set_name("country-search");
    search_.set_placeholder_text(texts.searchCountry());
    search_.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
    if (AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(search_.gobj()))) {
      const std::string label = texts.searchCountry();
      atk_object_set_name(acc, label.c_str());
    }
    search_.signal_changed().connect([this] { applyQuery(); });
    // `visibleCount_` comes from the last `applyQuery`. With no match or with several, Enter does
    // nothing.
    search_.signal_activate().connect([this] {
      // Enter picks the only match.
      if (auto* row = firstVisible(); row && visibleCount_ == 1) route_.close(std::any(row->country()));
    });
    pack_start(search_, Gtk::PACK_SHRINK);

    list_.set_name("country-list");
    // The current country is marked by the row's check mark and "selected" class, not by the
    // list's selection; rows can still be activated.
    list_.set_selection_mode(Gtk::SELECTION_NONE);
    list_.set_activate_on_single_click(true);
    const std::string locale = texts.localeName();
    for (const Country& country : allCountries(locale)) {
      auto* row = Gtk::make_managed<CountryRow>(country, country == selected);
      list_.append(*row);
      rows_.push_back(row);
    }
    list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
      if (auto* c = dynamic_cast<CountryRow*>(row)) route_.close(std::any(c->country()));
    });
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.set_min_content_height(360);
    scroller_.add(list_);
    empty_.set_text(texts.countrySearchEmpty());
    empty_.set_name("country-search-empty");
    empty_.set_valign(Gtk::ALIGN_CENTER);
    // Keeps `show_all` below from revealing the label; only `applyQuery` decides when it shows.
    empty_.set_no_show_all(true);
    pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
    pack_start(empty_, Gtk::PACK_EXPAND_WIDGET);
    show_all();
    // Must follow `show_all`, which makes the rows visible. It also sets `visibleCount_` before
    // the first keystroke, as Enter depends on it.
    applyQuery();
    // The sheet has no window yet while it is being constructed, so the focus is taken once it is
    // mapped.
    signal_map().connect([this] { search_.grab_focus(); });
  }

 private:
  // Recounts from zero on each change. If two rows match, the list shows and Enter is ignored; one
  // more letter that leaves a single row makes Enter pick it; at zero the label replaces the list.
  void applyQuery() {
    const std::string query = search_.get_text();
    visibleCount_ = 0;
    for (auto* row : rows_) {
      const bool match = countryMatchesQuery(row->country(), query);
      row->set_visible(match);
      if (match) ++visibleCount_;
    }
    scroller_.set_visible(visibleCount_ > 0);
    empty_.set_visible(visibleCount_ == 0);
  }
  CountryRow* firstVisible() {
    for (auto* row : rows_)
      if (row->get_visible()) return row;
    return nullptr;
  }

  widgets::ModalRoute& route_;
  Gtk::Entry search_;
  Gtk::ScrolledWindow scroller_;
  Gtk::ListBox list_;
  Gtk::Label empty_;
  // Not owned: the rows are managed widgets that belong to `list_`. Kept in the order they were
  // added.
  std::vector<CountryRow*> rows_;
  int visibleCount_ = 0;
};

}  // namespace

void showAuthCountryPicker(Gtk::Widget& context, Gtk::Widget* returnFocus, const Country& selected,
                           const l10n::AppLocalizations& texts, std::function<void(std::optional<Country>)> done,
                           const CountryPickerOptions& pickerOptions) {
  widgets::AppSheetOptions options;
  options.maxWidth = 560;
  options.showDragHandle = true;
  Gtk::Widget* content = nullptr;
  // The builder captures locals by reference and `content` is read right after, so this relies on
  // the builder running before `showAppSheet` returns.
  auto route = widgets::showAppSheet(
      context,
      [&](widgets::ModalRoute& r) {
        content = Gtk::make_managed<CountryPickerSheet>(r, selected, texts);
        return content;
      },
      options);
  // Without a route nothing opened: `done` is not called and the focus stays where it is.
  if (!route) return;
  if (pickerOptions.onSurface && content) {
    // The sheet itself is the ancestor that carries the sheet look.
    for (Gtk::Widget* w = content->get_parent(); w; w = w->get_parent()) {
      if (!w->get_style_context()->has_class("app-sheet")) continue;
      w->set_name("country-picker-sheet");
      auto provider = Gtk::CssProvider::create();
      provider->load_from_data(".app-sheet { background-color: " + theme::cssColor(theme::tokensFor(*w).surface1) +
                               "; border-radius: 28px 28px 0 0; }");
      // Attached to this one widget's style context, so other sheets keep their colour; the extra
      // 1 ranks it above providers at application priority.
      w->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
      break;
    }
  }
  // The focus goes back first, so `done` may move it elsewhere. `returnFocus` is kept as a raw
  // pointer and must live until the sheet closes. The cast needs exactly a `Country`: another type
  // in the result would throw.
  route->onClosed([returnFocus, done = std::move(done)](const std::any& result) {
    if (returnFocus) returnFocus->grab_focus();
    if (done) done(result.has_value() ? std::optional<Country>(std::any_cast<Country>(result)) : std::nullopt);
  });
}

}  // namespace corvanta::authentication
