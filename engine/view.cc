/*
 * Loads the application's shared library and gives it a GTK box to fill, then steers its start,
 * first frame, exit and shutdown from the main loop. create opens the library and finds its entry
 * point, start queues the call to it, and the first child added to the box queues the first-frame
 * callback. Leaving goes through prepareExit, which waits for the application's report or a time
 * limit; stay calls that off. The started_ and shutDown_ flags decide whether the exit and
 * shutdown hooks are looked up at all, and exit_ holds the one exit being waited for.
 */
#include "engine/view.h"

#include <dlfcn.h>

#include <utility>

#include "engine/app_entry.h"

namespace corvanta::engine {

std::unique_ptr<View> View::create(const Project& project, std::string* error) {
  if (!g_file_test(project.libraryPath().c_str(), G_FILE_TEST_EXISTS)) {
    if (error) *error = "application library not found: " + project.libraryPath();
    return nullptr;
  }
  void* library = dlopen(project.libraryPath().c_str(), kApplicationLibraryOpenFlags);
  if (!library) {
    // Reading dlerror also clears it, so the text is fetched once and kept. Appending a null
    // pointer to a string is undefined, hence the fallback.
    const char* why = dlerror();
    if (error) *error = "cannot load " + project.libraryPath() + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  auto entry = reinterpret_cast<CorvantaAppEntry>(dlsym(library, CORVANTA_APP_ENTRY_SYMBOL));
  if (!entry) {
    if (error) *error = project.libraryPath() + " has no entry point " CORVANTA_APP_ENTRY_SYMBOL;
    return nullptr;
  }
  // The constructor is private, out of reach of std::make_unique. entry_ is filled before the view
  // is handed out, so start calls it without a null check.
  auto view = std::unique_ptr<View>(new View(project, library));
  view->entry_ = entry;
  return view;
}

View::View(const Project& project, void* library) : project_(project), library_(library) {
  widget_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // A new widget has a floating reference. Sinking it makes the view an owner, so the box stays
  // valid until the destructor's unref even if its parent drops it.
  g_object_ref_sink(widget_);
  gtk_widget_set_hexpand(widget_, TRUE);
  gtk_widget_set_vexpand(widget_, TRUE);
  g_signal_connect(widget_, "draw", G_CALLBACK(drawBackground), this);
  g_signal_connect_swapped(widget_, "add", G_CALLBACK(+[](View* self, GtkWidget*) { self->onChildAdded(); }), this);
}

View::~View() {
  // Both idle callbacks carry a raw pointer to this view. Each zeroes its id as it begins, so a
  // non-zero id here means a source still queued.
  if (startSource_) g_source_remove(startSource_);
  if (firstFrameSource_) g_source_remove(firstFrameSource_);
  // The box can outlive the view when a parent still holds it, so handlers that point to this view
  // have to go first.
  g_signal_handlers_disconnect_by_data(widget_, this);
  g_object_unref(widget_);
}

void View::setBackgroundColor(const GdkRGBA& color) {
  background_ = color;
  gtk_widget_queue_draw(widget_);
}

gboolean View::drawBackground(GtkWidget*, cairo_t* cr, gpointer self) {
  const auto& c = static_cast<View*>(self)->background_;
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
  cairo_paint(cr);
  return FALSE;  // the children draw on top
}

void View::onChildAdded() {
  if (firstFrameSent_) return;
  firstFrameSent_ = true;
  // Removed by the destructor if the view goes first. Ahead of the work the application's start
  // queued (its first service calls, say), so that the window shows before any of it.
  firstFrameSource_ = g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<View*>(data);
        self->firstFrameSource_ = 0;
        if (self->firstFrame_) self->firstFrame_();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void View::start(std::function<void(int)> onFailure) {
  onFailure_ = std::move(onFailure);
  startSource_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<View*>(data);
        self->startSource_ = 0;
        auto entry = self->entry_;
        // argv_ is a member, so the array outlives this callback, while host itself lasts only
        // until it returns. The closing null is not counted: two arguments give three entries and
        // an argc of 2.
        self->argv_.clear();
        for (const auto& a : self->project_.entrypointArguments()) self->argv_.push_back(a.c_str());
        self->argv_.push_back(nullptr);
        CorvantaAppHost host{};
        host.abi_version = CORVANTA_APP_ABI_VERSION;
        host.argc = static_cast<int>(self->argv_.size()) - 1;
        host.argv = self->argv_.data();
        host.messenger = &self->messengers_.application();
        host.plugins = &self->plugins_;
        host.view = GTK_CONTAINER(self->widget_);
        host.assets_dir = self->project_.assetsDir().c_str();
        host.library_path = self->project_.libraryPath().c_str();
        // Set before the call, so that an exit or shutdown requested from inside the entry point
        // already finds the application started.
        self->started_ = true;
        int status = entry(&host);
        if (status != 0 && self->onFailure_) self->onFailure_(status);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// Once prepareExit has returned, exit_ is the lasting owner; the timer and the application hold
// weak handles. Resetting exit_ therefore destroys the exit and cancels its timer.
struct View::PendingExit {
  View* view;
  std::function<void()> saved;
  guint limit = 0;
  ~PendingExit() {
    if (limit) g_source_remove(limit);
  }
};

void View::endExit(const std::shared_ptr<PendingExit>& exit) {
  if (!exit || exit != exit_) return;
  // The callback is moved out and exit_ cleared before it runs, so a new exit begun inside it is
  // not wiped afterwards.
  auto saved = std::move(exit_->saved);
  exit_.reset();
  if (saved) saved();
}

void View::prepareExit(std::function<void()> saved) {
  auto hook = started_ && !shutDown_ ? reinterpret_cast<CorvantaAppExit>(dlsym(library_, CORVANTA_APP_EXIT_SYMBOL))
                                     : nullptr;
  if (!hook) {
    exit_.reset();
    if (saved) saved();
    return;
  }
  auto exit = std::make_shared<PendingExit>();
  exit->view = this;
  exit->saved = std::move(saved);
  // Stored before the hook runs, so a report made during the hook call is matched in endExit.
  // Replacing an earlier exit also cancels that one's timer.
  exit_ = exit;
  // Each handle names this exit alone: a report that comes after it was called off, or replaced,
  // finds it gone. The application's handle is freed when it reports; one that never reports keeps
  // its few bytes.
  exit->limit = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kExitWaitMs,
      [](gpointer data) -> gboolean {
        if (auto exit = static_cast<std::weak_ptr<PendingExit>*>(data)->lock()) {
          // This source ends by its return value, so the id is cleared to keep ~PendingExit from
          // removing it as well.
          exit->limit = 0;
          exit->view->endExit(exit);
        }
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<PendingExit>(exit),
      [](gpointer data) { delete static_cast<std::weak_ptr<PendingExit>*>(data); });
  // The application gets a weak handle separate from the timer's, so neither frees the other's. It
  // may report at most once, since the first report deletes the handle.
  hook(
      [](void* data) {
        auto* handle = static_cast<std::weak_ptr<PendingExit>*>(data);
        auto exit = handle->lock();
        delete handle;
        if (exit) exit->view->endExit(exit);
      },
      new std::weak_ptr<PendingExit>(exit));
}

void View::stay() {
  if (!exit_) return;
  // Dropped before the hook is called, so a report made from within it ends nothing.
  exit_.reset();
  if (auto hook = reinterpret_cast<CorvantaAppStay>(dlsym(library_, CORVANTA_APP_STAY_SYMBOL))) hook();
}

void View::shutdown() {
  if (!started_ || shutDown_) return;
  // Set ahead of the hook, so a nested call returns at once. From here on prepareExit skips the
  // exit hook and calls saved directly.
  shutDown_ = true;
  auto hook = reinterpret_cast<CorvantaAppShutdown>(dlsym(library_, CORVANTA_APP_SHUTDOWN_SYMBOL));
  if (hook) hook();
}

}  // namespace corvanta::engine
