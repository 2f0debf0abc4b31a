#pragma once

// The chat with the support staff: the conversation with its outbox, the service's line on its
// connection to Telegram, the conversation's status, the composer, rating, closing and reopening, and
// the routes to help, feature requests, rights holders' reports and support in Telegram. It refreshes
// every 20 s while the application is in front and marks support's answers seen.

#include <array>
#include <exception>
#include <vector>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/widget.h>

#include <pango/pango-layout.h>

#include "app/domain/theme/corvanta_theme.h"
#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "features/engagement/domain/feedback_diagnostics.h"
#include "features/engagement/presentation/feedback_sheet.h"
#include "features/support/application/support_controller.h"
#include "features/support/domain/support_problem.h"

namespace Gtk {
class Button;
class Image;
class Label;
class ScrolledWindow;
}  // namespace Gtk

namespace corvanta::l10n {
class AppLocalizations;
}

namespace corvanta::widgets {
class DraftPopScope;
class MultilineTextField;
class VirtualList;
template <typename T>
class VectorListModel;
}  // namespace corvanta::widgets

namespace corvanta::engagement {
class DiagnosticsSummary;
}

namespace corvanta::support {

class SupportPolling;
struct SupportListEntry;
class SupportBubbleRows;
struct SupportTextSize;
struct SupportTextSizes;

// What a widget's size was worked out from: its box's edges, minimum size and opacity, and (for
// text) its font, the text scale and the screen's font options.
struct SupportMeasuredStyle {
  std::array<std::array<int, 4>, 3> edges{};  // padding, border, margin
  int minWidth = 0;
  int minHeight = 0;
  double opacity = 1;
  struct FontFree {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
  };
  std::unique_ptr<PangoFontDescription, FontFree> font;
  double scale = 1;
  unsigned long fontOptions = 0;

  static SupportMeasuredStyle of(const Gtk::Widget& widget, bool withFont);
  bool operator==(const SupportMeasuredStyle& other) const;
};

// A message bubble's text (or the line under it), painted by the widget itself with one Pango
// layout, wrapped at the bubble's cap; `role` gives a line the style of that text role. Sizes are
// kept in `sizes` by key, shared by the list's rows.
class SupportBubbleText : public Gtk::Widget {
 public:
  explicit SupportBubbleText(std::shared_ptr<SupportTextSizes> sizes,
                             std::optional<theme::TextRole> role = std::nullopt);
  ~SupportBubbleText() override;

  // Shows `text` wrapped at `wrap` pixels; its size is kept under `key`.
  void setText(std::string key, const std::string& text, int wrap);
  const std::string& text() const { return text_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;
  void on_direction_changed(Gtk::TextDirection previous) override;
  void on_screen_changed(const Glib::RefPtr<Gdk::Screen>& previous) override;

 private:
  struct LayoutUnref {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
  };
  // The style, direction or screen changed: sizes and shaping are made again.
  void forget();
  Gtk::Border edges() const;
  std::size_t fonts() const;
  // The layout wrapped at `width`; shaped again only when the width changed.
  PangoLayout* layoutAt(int width) const;
  const SupportTextSize& wrapped() const;
  int paintWidth(int width) const;
  int heightAt(int width) const;
  // The layout at the allocated width and where it is painted from, as a label places it; `ink`
  // (when given) gets its ink extents.
  PangoLayout* placed(int& x, int& y, PangoRectangle* ink) const;

  std::shared_ptr<SupportTextSizes> sizes_;
  std::optional<theme::TextRole> role_;
  std::string key_;
  std::string text_;
  std::size_t textHash_ = std::hash<std::string>{}(std::string());
  int wrap_ = 1;
  mutable std::unique_ptr<PangoLayout, LayoutUnref> layout_;
  mutable int layoutWidth_ = -1;
  // The style the layout was made in.
  mutable std::optional<SupportMeasuredStyle> measuredIn_;
  mutable std::optional<Gtk::Border> edges_;
};

// The text for a failed support action (`sending`) or load.
std::string supportErrorMessage(const l10n::AppLocalizations& t, const std::exception_ptr& error, bool sending = true);

// The view's Telegram user name when it may go into a link; none otherwise.
std::optional<std::string> linkableSupportUserName(const SupportView& view);

class SupportScreen : public Gtk::Box {
 public:
  SupportScreen(engagement::FeedbackSheetHost host, std::optional<SupportProblem> problem = std::nullopt,
                std::optional<engagement::FeedbackDiagnostics> diagnostics = std::nullopt);
  ~SupportScreen() override;

  void send();
  void refresh();

  widgets::MultilineTextField& composer() { return *field_; }
  Gtk::Button& sendButton() { return *send_; }
  // The line under the field while offline; made the first time it is asked for.
  Gtk::Label& composerNote();
  // Made hidden when first asked for.
  Gtk::Button& telegramButton();
  // Below the app bar and the given diagnostics: the skeleton, the failure block or the conversation.
  Gtk::Box& stage() { return *stage_; }
  // The message list: its header is the introduction (once its top came near the view), its rows
  // the messages, top to bottom.
  widgets::VirtualList& messages() { return *messages_; }
  widgets::DraftPopScope& guard() { return *guard_; }
  // Null while the given diagnostics are not shown.
  engagement::DiagnosticsSummary* givenSummary() const { return givenSummary_; }
  bool polling() const;
  bool diagnosticsApply() const { return diagnosticsApply_; }
  // How many times a list row was bound to a message so far: a refresh that changed nothing binds none.
  int rowsMade() const;

 private:
  friend class SupportBubbleRows;

  void tearDown();
  void render();
  void renderSummary();
  void showConversation(const SupportView& view);
  void showFailure(const std::exception_ptr& error);
  void renderTelegramStatus();
  void renderList(const SupportView& view);
  // Tells the list which rows came, went or changed.
  void updateEntries(const SupportView& view);
  void renderComposer(const SupportView& view);
  Gtk::Widget* emptyState(const SupportView& view);
  Gtk::Widget* introNotice();
  // The list's introduction is built once the top of the list comes within a page of the view.
  void introWhenNear();
  void placeIntro();
  // The rows kept ready beyond the view, once the list moved after its first frame.
  void overscanWhenMoved();
  // The message at a point of the list's window becomes selectable text.
  void selectableAt(GdkWindow* window, double x, double y);
  Gtk::Widget* syncNotice(SupportSyncError error);
  // The line under a message: its time, or the state of an entry of the outbox.
  std::string bubbleLine(const SupportListEntry& entry) const;
  void setStage(Gtk::Widget* child);
  void focusComposerFirst();
  Gtk::Button& resolveButton();
  bool offline() const;
  void watchUser();

  void retry(PendingSupportMessage entry);
  void rate(std::string satisfaction);
  void resolve();
  void reopen();
  void report(std::exception_ptr error);
  void openTelegram(std::string userName);
  void openPublicContact();
  void openReport();
  void openFeedback();
  void snack(const std::string& text);

  static async::Task<void> sending(std::weak_ptr<bool> life, SupportScreen* self, state::ProviderContainer* container,
                                   std::string body, std::optional<SupportDiagnostics> diagnostics);
  static async::Task<void> acting(std::weak_ptr<bool> life, SupportScreen* self, async::Task<void> action,
                                  bool rating, std::optional<std::string> done);
  static async::Task<void> refreshing(std::weak_ptr<bool> life, state::ProviderContainer* container);
  static async::Task<void> opening(std::weak_ptr<bool> life, SupportScreen* self, std::string uri, int fallback);

  engagement::FeedbackSheetHost host_;
  std::optional<SupportProblem> problem_;
  std::optional<engagement::FeedbackDiagnostics> diagnostics_;
  bool sending_ = false;
  bool rating_ = false;
  bool diagnosticsApply_ = true;
  bool draftApplied_ = false;
  std::string draft_;  // the draft as put in the composer
  bool introPlaced_ = false;
  bool introQueued_ = false;
  bool listDrawn_ = false;
  bool overscanQueued_ = false;
  int overscan_ = 0;
  std::optional<std::string> user_;
  std::string emptySignature_;
  std::string renderedLocale_;

  widgets::DraftPopScope* guard_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Box* bar_ = nullptr;
  Gtk::Button* telegram_ = nullptr;
  Gtk::Box* summarySlot_ = nullptr;
  Gtk::Widget* summaryScroller_ = nullptr;  // around the slot; shown only with a summary
  engagement::DiagnosticsSummary* givenSummary_ = nullptr;
  Gtk::Box* stage_ = nullptr;
  Gtk::Box* conversation_ = nullptr;
  Gtk::Box* telegramStatus_ = nullptr;
  Gtk::Image* telegramIcon_ = nullptr;
  Gtk::Label* telegramText_ = nullptr;
  Gtk::Label* statusLine_ = nullptr;
  Gtk::Box* syncSlot_ = nullptr;
  Gtk::Box* emptySlot_ = nullptr;
  Gtk::ScrolledWindow* list_ = nullptr;
  widgets::VirtualList* messages_ = nullptr;
  std::shared_ptr<widgets::VectorListModel<SupportListEntry>> entries_;
  Gtk::Box* closedArea_ = nullptr;
  Gtk::Box* openArea_ = nullptr;
  Gtk::Button* resolve_ = nullptr;
  widgets::MultilineTextField* field_ = nullptr;
  Gtk::Button* send_ = nullptr;
  bool refocusComposer_ = false;
  bool conversationShown_ = false;
  Gtk::Label* composerNote_ = nullptr;
  Gtk::Widget* shownStage_ = nullptr;

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  state::Subscription conversationWatch_;
  state::Subscription statusWatch_;
  state::Subscription networkWatch_;
  state::Subscription userWatch_;
  std::unique_ptr<SupportPolling> polling_;
  async::TaskScope tasks_;
};

}  // namespace corvanta::support
