#pragma once

// The artists collection of the Library tab: a searchable grid of the artists named in the tags of
// the user's audio files, each with its number of tracks, loaded 100 entries at a time as the grid
// nears its end. Spellings of one performer share one card (ArtistClusters). A tap opens the artist.

#include <gtkmm/box.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/async/task_scope.h"
#include "features/library/application/artist_clusters.h"
#include "features/library/presentation/library_collection_support.h"

namespace Gtk {
class Stack;
}
namespace corvanta::widgets {
class VirtualGrid;
class PullToRefresh;
}  // namespace corvanta::widgets

namespace corvanta::library {

class ArtistCardModel;

struct ArtistsViewCallbacks {
  // (query or none, offset) → at most 100 entries.
  ArtistPageLoader loadPage{};
  // Opens the artist's media list.
  std::function<void(std::string)> openArtist{};
};

class ArtistsView : public Gtk::Box {
 public:
  static constexpr std::size_t kPageSize = 100;

  ArtistsView(state::ProviderContainer& container, std::string userId, ArtistsViewCallbacks callbacks = {});
  ~ArtistsView() override;

  void reload();
  void loadMore();

  const ArtistClusters& clusters() const { return clusters_; }
  const std::string& query() const { return query_; }
  bool loading() const { return loading_; }
  bool reachedEnd() const { return reachedEnd_; }
  LibrarySearchField& searchField() { return *search_; }
  widgets::VirtualGrid& grid() { return *grid_; }
  // "loading", "error", "empty" or "grid".
  std::string shownPage() const;
  // The empty block, when shown.
  Gtk::Widget* emptyBlock() const { return emptyBlock_; }

 private:
  static async::Task<void> fullLoad(ArtistsView* self, std::uint64_t generation);
  static async::Task<void> nextPage(ArtistsView* self, std::uint64_t generation);
  static async::Task<void> refreshAction(ArtistsView* self);
  std::uint64_t beginFullLoad();
  void applyQuery(std::string query);
  void showState();

  state::ProviderContainer& container_;
  std::string userId_;
  ArtistsViewCallbacks callbacks_;
  std::string query_;
  ArtistClusters clusters_;
  bool loading_ = true;
  bool loadingMore_ = false;
  bool reachedEnd_ = false;
  std::exception_ptr error_;
  std::uint64_t generation_ = 0;

  LibrarySearchField* search_ = nullptr;
  Gtk::Stack* body_ = nullptr;
  Gtk::Widget* errorBlock_ = nullptr;
  Gtk::Widget* emptyBlock_ = nullptr;
  widgets::PullToRefresh* refresher_ = nullptr;
  widgets::VirtualGrid* grid_ = nullptr;
  std::shared_ptr<ArtistCardModel> model_;
  async::TaskScope scope_;  // last
};

}  // namespace corvanta::library
