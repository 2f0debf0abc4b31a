// The support conversation under a real X display (run under xvfb-run), side by side in one run:
//
//   BM_SupportConversation_2k  opening the support screen on a loaded conversation of 2,000 messages
//                              of varied length (bubbles of measured heights, at its end), against
//                              the kit's plain VirtualList of the same 2,000 rows (one label each,
//                              one height) scrolled to its end; and a poll that publishes an unchanged
//                              view. Counters (medians): open_ms, plain_ms, poll_ms; open_ratio (open
//                              over plain, goal ≤ 1.5) and poll_ratio (poll over open, goal ≤ 0.1).
//
// "Opening" runs from building the widgets until the window has settled: frames as GTK's frame clock
// runs them (ready main-loop work, the layout phase with its style validation, the paint), back to
// back until a frame styles, sizes and draws nothing (bench::settleFrames). A widget gets its first
// style in the layout phase and that update may ask for another layout and paint; timing up to the
// first paint alone counted that owed frame on one side only when its opening happened to span a
// frame interval, and never on the plain side. The poll is timed the same way, from the poll until
// the window has settled after it. No wait for the frame clock's tick is counted.
//
// The service is an in-memory stand-in that answers at once; nobody is signed in, so no cache is
// written.

#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/startup/core_wiring.h"
#include "bench/gtk_frames.h"
#include "core/network/connectivity.h"
#include "core/network/network_providers.h"
#include "core/network/network_status_controller.h"
#include "core/state/provider.h"
#include "core/storage/preferences.h"
#include "core/widgets/list_model.h"
#include "core/widgets/virtual_list.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/data/session_store.h"
#include "features/support/application/support_controller.h"
#include "features/support/data/support_cache_store.h"
#include "features/support/presentation/support_screen.h"
#include "features/telegram_sources/application/access_token_resolver.h"

namespace {

using namespace corvanta;
using SupportBenchClock = std::chrono::steady_clock;

constexpr std::size_t kSupportBenchMessages = 2000;
constexpr int kSupportBenchWidth = 480;
constexpr int kSupportBenchHeight = 800;

std::string supportBenchBody(std::size_t i) {
  static const char* const kWords[] = {"the", "playlist", "stopped", "syncing", "after", "I", "added", "a", "folder"};
  std::string body = "Message " + std::to_string(i);
  const std::size_t words = 3 + (i * 7) % 40;  // from one line to several wrapped lines
  for (std::size_t w = 0; w < words; ++w) body += std::string(" ") + kWords[(i + w) % 9];
  return body;
}

support::SupportConversation supportBenchConversation() {
  support::SupportConversation conversation;
  conversation.id = "c1";
  conversation.status = support::SupportConversationStatus::waitingSupport;
  const auto start = time::DateTime::utcFromFields(2025, 6, 1).instant();
  for (std::size_t i = 0; i < kSupportBenchMessages; ++i) {
    support::SupportMessage m;
    m.id = "m" + std::to_string(i);
    m.direction = i % 3 == 0 ? support::SupportMessageDirection::inbound : support::SupportMessageDirection::outbound;
    m.body = supportBenchBody(i);
    m.state = support::SupportMessageState::sent;
    m.createdAt = time::DateTime::utc(start + std::chrono::minutes(static_cast<int>(i)));
    conversation.messages.push_back(std::move(m));
  }
  return conversation;
}

async::Task<std::string> supportBenchToken() { co_return std::string("tk"); }

class SupportBenchResolver final : public telegram_sources::AccessTokenResolver {
 public:
  async::Task<std::string> current() override { return supportBenchToken(); }
  async::Task<std::string> refresh() override { return supportBenchToken(); }
};

class SupportBenchRepository final : public support::SupportRepository {
 public:
  support::SupportConversation stored = supportBenchConversation();

  // The answer a poll is given, made before the poll is timed: the service's reply arrives as a
  // new value, and making it is the harness's work, not the screen's.
  std::optional<support::SupportConversation> next;

  async::Task<std::optional<support::SupportConversation>> conversation(std::string) override {
    if (next) {
      auto answer = std::move(next);
      next.reset();
      co_return answer;
    }
    co_return stored;
  }
  async::Task<std::optional<support::SupportMessage>> send(std::string, std::string, std::optional<std::string>,
                                                           std::optional<support::SupportDiagnostics>) override {
    co_return std::nullopt;
  }
  async::Task<void> rate(std::string, std::string) override { co_return; }
  async::Task<void> close(std::string) override { co_return; }
  async::Task<void> reopen(std::string) override { co_return; }
  async::Task<std::optional<std::string>> telegramUsername(std::string) override { co_return std::nullopt; }
};

// Nobody is signed in.
class SupportBenchSessions final : public authentication::SessionStore {
 public:
  async::Task<std::optional<authentication::AuthSession>> read() override { co_return std::nullopt; }
  async::Task<void> write(authentication::AuthSession) override { co_return; }
  async::Task<void> clear() override { co_return; }
};

std::vector<state::Override> supportBenchOverrides() {
  auto connectivity = std::make_shared<network::ManualConnectivitySource>(std::vector{network::LinkTransport::wifi});
  std::vector<state::Override> overrides{
      support::supportRepositoryProvider.overrideWithValue(
          std::shared_ptr<support::SupportRepository>(std::make_shared<SupportBenchRepository>())),
      telegram_sources::accessTokenResolverProvider.overrideWithValue(
          std::shared_ptr<telegram_sources::AccessTokenResolver>(std::make_shared<SupportBenchResolver>())),
      authentication::sessionStoreProvider.overrideWithValue(
          std::shared_ptr<authentication::SessionStore>(std::make_shared<SupportBenchSessions>())),
      // Nothing listens there: the Telegram status check fails at once.
      network::serviceBaseUrlProvider.overrideWithValue(std::string("http://127.0.0.1:9/api/v1")),
      network::connectivitySourceProvider.overrideWithValue(std::shared_ptr<network::ConnectivitySource>(connectivity)),
      network::networkStatusControllerProvider.overrideWith([connectivity](state::Ref&) {
        return std::make_unique<network::NetworkStatusController>(
            connectivity, [](network::AbortSignalPtr) -> async::Task<void> { co_return; });
      }),
      support::supportCacheStoreProvider.overrideWithValue(std::make_shared<support::SupportCacheStore>(
          storage::Preferences::openSync(Glib::get_tmp_dir() + "/corvanta-support-bench-preferences.json"))),
  };
  for (auto& wired : app::coreWiring()) overrides.push_back(std::move(wired));
  return overrides;
}

// Spins the main loop until `done` holds; false when it did not within ten seconds.
template <typename Done>
bool supportBenchSpin(Done done) {
  const auto deadline = SupportBenchClock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (SupportBenchClock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

struct SupportBenchWindow {
  SupportBenchWindow() : container(supportBenchOverrides()) {
    // Keeps the conversation loaded before the screen opens, as a screen opened again finds it.
    loaded = container.listen(support::supportConversationControllerProvider, [](const auto&) {});
    ready = supportBenchSpin([this] {
      const auto* view = container.read(support::supportConversationControllerProvider).valueOrNull();
      return view && view->conversation;
    });
    window.set_default_size(kSupportBenchWidth, kSupportBenchHeight);
    window.show_all();
    bench::waitForPaint(window);
  }
  ~SupportBenchWindow() {
    // Destroyed, not only removed: gtkmm keeps a managed widget that is taken out of its container.
    if (screen) gtk_widget_destroy(GTK_WIDGET(screen->gobj()));
    bench::drainMainLoop();
  }

  // Opens the screen and settles it with its newest messages drawn; negative when no message showed.
  double open() {
    const auto start = SupportBenchClock::now();
    screen = Gtk::make_managed<support::SupportScreen>(engagement::FeedbackSheetHost{container, tasks});
    window.add(*screen);
    screen->show();
    bench::settleFrames(window);
    if (!supportBenchSpin([this] { return !screen->messages().boundIndices().empty(); })) return -1;
    bench::settleFrames(window);
    return std::chrono::duration<double, std::milli>(SupportBenchClock::now() - start).count();
  }

  // A poll whose answer is the same conversation, until the window has settled after it.
  double poll() {
    auto& repository = static_cast<SupportBenchRepository&>(*container.read(support::supportRepositoryProvider));
    repository.next = repository.stored;
    const auto start = SupportBenchClock::now();
    bool ended = false;
    auto refreshing = container.controller(support::supportConversationControllerProvider).refresh();
    async::spawn(tasks, std::move(refreshing), [&ended](async::Outcome<bool>) { ended = true; });
    supportBenchSpin([&ended] { return ended; });
    bench::settleFrames(window);
    return std::chrono::duration<double, std::milli>(SupportBenchClock::now() - start).count();
  }

  state::ProviderContainer container;
  state::Subscription loaded;
  bool ready = false;
  async::TaskScope tasks;
  Gtk::Window window;
  support::SupportScreen* screen = nullptr;
};

class SupportBenchPlainRows final : public widgets::RowFactory {
 public:
  explicit SupportBenchPlainRows(std::shared_ptr<widgets::VectorListModel<std::string>> model)
      : model_(std::move(model)) {}
  Gtk::Widget* createRow() override {
    auto* label = new Gtk::Label();
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_xalign(0);
    return label;
  }
  void bindRow(Gtk::Widget& row, std::size_t index) override {
    static_cast<Gtk::Label&>(row).set_text(model_->itemAt(index));
  }

 private:
  std::shared_ptr<widgets::VectorListModel<std::string>> model_;
};

// The plain list of the same rows, opened at its end and settled.
double openSupportBenchPlainList(const std::vector<std::string>& bodies) {
  Gtk::Window window;
  window.set_default_size(kSupportBenchWidth, kSupportBenchHeight);
  window.show_all();
  bench::waitForPaint(window);
  const auto start = SupportBenchClock::now();
  auto model = std::make_shared<widgets::VectorListModel<std::string>>(bodies);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  auto* list = Gtk::make_managed<widgets::VirtualList>();
  list->setRowHeight(64);
  list->setModel(model);
  list->setFactory(std::make_shared<SupportBenchPlainRows>(model));
  list->scrollToIndex(bodies.size() - 1, widgets::ScrollAlign::End, false);
  scroller->add(*list);
  window.add(*scroller);
  scroller->show_all();
  bench::settleFrames(window);
  supportBenchSpin([list] { return !list->boundIndices().empty(); });
  bench::settleFrames(window);
  const double elapsed = std::chrono::duration<double, std::milli>(SupportBenchClock::now() - start).count();
  gtk_widget_destroy(GTK_WIDGET(scroller->gobj()));
  bench::drainMainLoop();
  return elapsed;
}

void BM_SupportConversation_2k(benchmark::State& state) {
  if (!bench::displayReady()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  std::vector<std::string> bodies;
  for (std::size_t i = 0; i < kSupportBenchMessages; ++i) bodies.push_back(supportBenchBody(i));
  std::vector<double> opened, plain, polled;
  for (auto _ : state) {
    auto support = std::make_unique<SupportBenchWindow>();
    const double open = support->ready ? support->open() : -1;
    if (open < 0) {
      state.SkipWithError("the conversation did not show");
      return;
    }
    opened.push_back(open);
    bench::drainMainLoop();
    polled.push_back(support->poll());
    state.PauseTiming();
    support.reset();
    plain.push_back(openSupportBenchPlainList(bodies));
    state.ResumeTiming();
  }
  const double open = bench::quantile(opened, 0.5);
  const double list = bench::quantile(plain, 0.5);
  const double poll = bench::quantile(polled, 0.5);
  state.counters["open_ms"] = open;
  state.counters["plain_ms"] = list;
  state.counters["poll_ms"] = poll;
  state.counters["open_ratio"] = list > 0 ? open / list : 0;
  state.counters["poll_ratio"] = open > 0 ? poll / open : 0;
}

}  // namespace

BENCHMARK(BM_SupportConversation_2k)->Unit(benchmark::kMillisecond)->Iterations(15);
