#pragma once

// The downloads collection of the Library tab: what is stored on this device for offline play,
// split into the items the user keeps and those cached because they were played, with the storage
// used against the limit, the download queue, and the actions that manage them (the limit, keep,
// delete, delete everything, retry or cancel queued downloads).

#include <gtkmm/box.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task_scope.h"
#include "core/state/provider.h"
#include "features/library/application/downloads_overview_model.h"
#include "features/library/presentation/library_collection_support.h"

namespace Gtk {
class Button;
class Label;
class Stack;
}  // namespace Gtk
namespace corvanta::widgets {
class PullToRefresh;
class VirtualList;
}  // namespace corvanta::widgets

namespace corvanta::library {

class MediaKindSelector;
class MediaSelectionHost;
class DownloadsEntryModel;

struct DownloadsOverviewCallbacks {
  // The stored items of the user (both kinds).
  std::function<async::Task<std::vector<MediaItem>>()> loadDownloads{};
  // Plays the item within its section, offline only.
  MediaPlayer play{};
  std::function<void()> browseChats{};
  AccessTokenSource getAccessToken{};
};

class DownloadsOverview : public Gtk::Box {
 public:
  DownloadsOverview(state::ProviderContainer& container, std::string userId, DownloadsOverviewCallbacks callbacks = {});
  ~DownloadsOverview() override;

  // Starts a new load and follows it; the list stays while it runs.
  void refresh();
  void setKind(MediaKind kind);
  // Opens the limit sheet for the current record.
  void pickLimit();
  // Asks, then deletes every stored item.
  void clearDownloads();

  MediaKind kind() const { return kind_; }
  // The newest record that loaded, or null.
  const std::shared_ptr<const DownloadsRecord>& record() const { return record_; }
  const DownloadsSections& sections() const { return sections_; }
  bool currentFailed() const { return static_cast<bool>(currentError_); }
  // "loading", "error" or "list".
  std::string shownPage() const;
  widgets::VirtualList& list() { return *list_; }
  MediaSelectionHost& selectionHost() { return *host_; }
  MediaKindSelector& kindSelector() { return *kindSelector_; }
  Gtk::Label& usageLabel() { return *usage_; }
  Gtk::Button& clearButton() { return *clear_; }
  Gtk::Widget& refreshFailureNotice() { return *failureNotice_; }
  Gtk::Widget& evictionNotice() { return *evictionNotice_; }
  Gtk::Widget& overLimitCard() { return *overLimit_; }
  Gtk::Widget& queueCard() { return *queueCard_; }
  Gtk::Widget* emptyBlock() const { return emptyBlock_; }

  // Test seams: the steps as the row and sheet buttons run them.
  async::Task<void> keep(MediaItem item);
  async::Task<void> deleteDownloads(std::vector<MediaItem> items);
  async::Task<void> clearAll();
  async::Task<void> setLimit(std::int64_t bytes);
  async::Task<void> dismissEviction();

 private:
  static async::Task<void> load(DownloadsOverview* self, std::uint64_t serial);
  static async::Task<void> refreshAction(DownloadsOverview* self);
  static async::Task<void> keepStep(DownloadsOverview* self, MediaItem item);
  static async::Task<void> deleteStep(DownloadsOverview* self, std::vector<MediaItem> items);
  static async::Task<void> clearStep(DownloadsOverview* self);
  static async::Task<void> limitStep(DownloadsOverview* self, std::int64_t bytes);
  static async::Task<void> evictionStep(DownloadsOverview* self);
  static async::Task<void> queueStep(DownloadsOverview* self, bool retry);
  std::uint64_t startLoad();
  void render();
  void renderQueue();
  void buildHeader();
  void keepChatPhoto(std::int64_t chatId);

  state::ProviderContainer& container_;
  std::string userId_;
  DownloadsOverviewCallbacks callbacks_;
  MediaKind kind_ = MediaKind::audio;
  std::uint64_t newestLoad_ = 0;
  std::uint64_t recordLoad_ = 0;
  // The load whose record the usage line shows (0: none, or the texts changed since).
  std::uint64_t usageLoad_ = 0;
  bool currentRunning_ = false;
  std::exception_ptr currentError_;
  std::shared_ptr<const DownloadsRecord> record_;
  DownloadsSections sections_;
  // The other kind's split of the same record, kept from its last showing: switching back and forth
  // swaps the two instead of splitting the record again. Each names the record (its load) and kind.
  DownloadsSections spareSections_;
  std::uint64_t sectionsLoad_ = 0;
  MediaKind sectionsKind_ = MediaKind::audio;
  std::uint64_t spareLoad_ = 0;
  MediaKind spareKind_ = MediaKind::audio;

  Gtk::Stack* body_ = nullptr;
  Gtk::Widget* errorBlock_ = nullptr;
  MediaSelectionHost* host_ = nullptr;
  widgets::PullToRefresh* refresher_ = nullptr;
  widgets::VirtualList* list_ = nullptr;
  std::shared_ptr<DownloadsEntryModel> model_;
  Gtk::Box* header_ = nullptr;
  Gtk::Label* usage_ = nullptr;
  Gtk::Button* limit_ = nullptr;
  Gtk::Button* clear_ = nullptr;
  Gtk::Widget* failureNotice_ = nullptr;
  Gtk::Label* failureText_ = nullptr;
  Gtk::Widget* evictionNotice_ = nullptr;
  Gtk::Widget* overLimit_ = nullptr;
  MediaKindSelector* kindSelector_ = nullptr;
  Gtk::Box* queueCard_ = nullptr;
  Gtk::Box* queueLines_ = nullptr;
  Gtk::Box* emptySlot_ = nullptr;
  Gtk::Widget* emptyBlock_ = nullptr;
  // The photo lookups of the chats whose rows were shown, held while the view lives: a switch of
  // the kind shown lets every row's lookup go before the next rows take theirs, and a lookup
  // nobody holds is dropped and made again.
  std::map<std::int64_t, state::Subscription> chatPhotos_;
  // Sheets answer after the view may be gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  async::TaskScope scope_;  // last
};

}  // namespace corvanta::library
