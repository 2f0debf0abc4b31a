// The playlist activity feed under a real X display (run under xvfb-run): a page of 50 older events
// appended to a feed that shows 1,000 (from the controller publishing the page to the frame drawn
// after it), against opening the screen on a feed of 1,050 and drawing it (the rows built from
// scratch), in the same run. The service is an in-memory stand-in that answers at once.
//
//   BM_ActivityAppendPage_1k   counters: append_ms, rebuild_ms (medians), ratio (append over rebuild;
//                              goal ≤ 0.2: the rows already shown are not rebuilt)
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/gtk_frames.h"
#include "core/state/provider.h"
#include "features/playlists/application/playlist_events_controller.h"
#include "features/playlists/application/playlists_controller.h"
#include "features/playlists/presentation/playlist_activity_screen.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace {

using namespace corvanta;
using ActivityClock = std::chrono::steady_clock;

constexpr std::int64_t kActivityNewest = 2000;

std::vector<playlists::PlaylistEvent> activityEvents(std::int64_t newest, int count) {
  std::vector<playlists::PlaylistEvent> events;
  for (int i = 0; i < count; ++i) {
    playlists::PlaylistEvent e;
    e.seq = newest - i;
    e.type = i % 3 == 0 ? playlists::PlaylistEventType::itemReacted : playlists::PlaylistEventType::itemAdded;
    e.actorDisplayName = "Sara";
    e.emoji = "🔥";
    e.unseen = i < 3;
    e.media = library::MediaItem({.id = "m" + std::to_string(e.seq), .title = "Track title number " + std::to_string(e.seq)});
    events.push_back(std::move(e));
  }
  return events;
}

async::Task<std::string> activityBenchToken() { co_return std::string("tk"); }

class ActivityBenchResolver final : public telegram_sources::AccessTokenResolver {
 public:
  async::Task<std::string> current() override { return activityBenchToken(); }
  async::Task<std::string> refresh() override { return activityBenchToken(); }
};

// Answers the feed from memory: a first page of `firstPage` events, then pages of 50 older ones.
class ActivityBenchRepository final : public playlists::PlaylistsRepository {
 public:
  int firstPage = 1000;
  std::int64_t newest = kActivityNewest;

  async::Task<playlists::PlaylistEventPage> listEvents(std::string, std::int64_t, std::string,
                                                       playlists::ListEventsOptions options) override {
    playlists::PlaylistEventPage page;
    page.total = 5000;
    page.latestSeq = newest;
    page.events = options.beforeSeq ? activityEvents(*options.beforeSeq - 1, 50) : activityEvents(newest, firstPage);
    co_return page;
  }

  // Nothing else is asked of it here.
  async::Task<std::vector<playlists::Playlist>> listPlaylists(std::string) override { unused(); }
  async::Task<playlists::Playlist> createPlaylist(std::string, std::string, playlists::PlaylistKind, bool) override { unused(); }
  async::Task<playlists::Playlist> createPartnerPlaylist(std::string, std::string, playlists::PlaylistKind, std::int64_t,
                                                         std::vector<std::string>, bool, std::int64_t, std::string) override {
    unused();
  }
  async::Task<playlists::Playlist> renamePlaylist(std::string, std::string, std::string) override { unused(); }
  async::Task<playlists::Playlist> setPlaylistArchive(std::string, bool, std::string) override { unused(); }
  async::Task<void> deletePlaylist(std::string, std::string) override { unused(); }
  async::Task<std::vector<playlists::PlaylistItem>> listItems(std::string, std::string, playlists::ListItemsOptions) override {
    unused();
  }
  async::Task<std::vector<playlists::PlaylistItem>> listMergedItems(std::string, std::int64_t, std::int64_t,
                                                                    std::vector<std::string>) override {
    unused();
  }
  async::Task<std::vector<playlists::PlaylistMembership>> listMemberships(std::string, std::string) override { unused(); }
  async::Task<playlists::MembershipCounts> membershipCounts(std::string, std::vector<std::string>) override { unused(); }
  async::Task<void> addItem(std::string, std::string, std::string) override { unused(); }
  async::Task<playlists::ForwardResult> addItems(std::string, std::vector<std::string>, std::string) override { unused(); }
  async::Task<playlists::ForwardResult> forwardToPartnerChat(std::string, std::vector<std::string>, std::string) override {
    unused();
  }
  async::Task<playlists::PlaylistQueryAddResult> addItemsFromQuery(std::string, std::string,
                                                                   playlists::PlaylistMediaQuery) override {
    unused();
  }
  async::Task<void> removeItem(std::string, std::string, std::string) override { unused(); }
  async::Task<void> moveItem(std::string, std::string, std::string, std::int64_t) override { unused(); }
  async::Task<void> archiveItem(std::string, std::string, std::string) override { unused(); }
  async::Task<playlists::ArchiveResult> archiveItems(std::string, std::vector<std::string>, std::string) override { unused(); }
  async::Task<void> reactToItem(std::string, std::optional<std::string>, std::string, std::string) override { unused(); }
  async::Task<playlists::PlaylistSendResult> sendToChat(std::string, std::int64_t, std::optional<std::string>,
                                                        std::string) override {
    unused();
  }

 private:
  [[noreturn]] static void unused() { throw std::logic_error("not part of the benchmark"); }
};

struct ActivityBenchScreen {
  explicit ActivityBenchScreen(std::shared_ptr<ActivityBenchRepository> repository)
      : container({playlists::playlistsRepositoryProvider.overrideWithValue(
                       std::shared_ptr<playlists::PlaylistsRepository>(repository)),
                   telegram_sources::accessTokenResolverProvider.overrideWithValue(
                       std::shared_ptr<telegram_sources::AccessTokenResolver>(std::make_shared<ActivityBenchResolver>()))}) {
    // Registered before the screen's own watch, so it hears each new page first; it also keeps the
    // feed loaded before the screen opens.
    published = container.listen(playlists::playlistEventsControllerProvider("p1"),
                                 [this](const auto&) { publishedAt = ActivityClock::now(); });
    while (container.read(playlists::playlistEventsControllerProvider("p1")).isLoading()) {
      g_main_context_iteration(nullptr, TRUE);
    }
    window.set_default_size(480, 800);
    window.show_all();
    bench::waitForPaint(window);
  }

  // Opens the screen on the loaded feed and draws its rows.
  void mount() {
    screen = Gtk::make_managed<playlists::PlaylistActivityScreen>(container, "p1", "Road songs");
    window.add(*screen);
    screen->show();
    while (screen->shownBlock() != "list") g_main_context_iteration(nullptr, TRUE);
    bench::renderNow(window);
  }

  // From the new page's publication to the frame drawn after it.
  double timed(async::Task<void> change) {
    async::spawn(tasks, std::move(change), [](async::Outcome<void>) {});
    bench::drainMainLoop();
    bench::renderNow(window);
    return std::chrono::duration<double, std::milli>(ActivityClock::now() - publishedAt).count();
  }

  state::ProviderContainer container;
  state::Subscription published;
  ActivityClock::time_point publishedAt;
  playlists::PlaylistActivityScreen* screen = nullptr;
  Gtk::Window window;
  async::TaskScope tasks;
};

void BM_ActivityAppendPage_1k(benchmark::State& state) {
  if (!bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  std::vector<double> appended, rebuilt;
  for (auto _ : state) {
    auto repository = std::make_shared<ActivityBenchRepository>();
    auto feed = std::make_unique<ActivityBenchScreen>(repository);
    feed->mount();
    auto& controller = feed->container.controller(playlists::playlistEventsControllerProvider("p1"));
    appended.push_back(feed->timed(controller.loadMore()));
    state.PauseTiming();
    // The 1,050 rows built from scratch: a screen opened on a feed that holds them.
    repository->firstPage = 1050;
    feed = std::make_unique<ActivityBenchScreen>(repository);
    const auto opened = ActivityClock::now();
    feed->mount();
    rebuilt.push_back(std::chrono::duration<double, std::milli>(ActivityClock::now() - opened).count());
    feed.reset();
    bench::drainMainLoop();
    state.ResumeTiming();
  }
  const double append = bench::quantile(appended, 0.5);
  const double rebuild = bench::quantile(rebuilt, 0.5);
  state.counters["append_ms"] = append;
  state.counters["rebuild_ms"] = rebuild;
  state.counters["ratio"] = rebuild > 0 ? append / rebuild : 0;
}

}  // namespace

BENCHMARK(BM_ActivityAppendPage_1k)->Unit(benchmark::kMillisecond)->Iterations(20);
