#include "plugins/video_output/video_output.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>
#include <mpv/render_gl.h>

#ifdef GDK_WINDOWING_X11
#include <epoxy/glx.h>
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <epoxy/egl.h>
#include <gdk/gdkwayland.h>
#endif

#include <atomic>
#include <map>

#include "plugins/player_library/player_library.h"

namespace corvanta::plugins {

namespace {

void* glProcAddress(void*, const char* name) {
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
  }
#endif
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
  }
#endif
  return nullptr;
}

class GlAreaSurface;

// libmpv allows one render context per handle: the surface that draws for each handle now.
std::map<mpv_handle*, GlAreaSurface*>& drawingSurfaces() {
  static std::map<mpv_handle*, GlAreaSurface*> owners;
  return owners;
}

// What libmpv's threads may reach: the pending flag, and fields fixed before the callback is set.
// The surface owns it; a posted job holds a weak reference and finds nothing once the render
// context is gone.
struct UpdateState {
  std::atomic<bool> pending{false};
  GMainContext* context = nullptr;
  std::weak_ptr<UpdateState> self;
  GlAreaSurface* surface = nullptr;  // dereferenced on the main loop only
};

class GlAreaSurface final : public VideoSurface {
 public:
  GlAreaSurface(const MpvApi& api, mpv_handle* handle) : api_(api), handle_(handle) {
    area_ = gtk_gl_area_new();
    g_object_ref_sink(area_);
    gtk_gl_area_set_auto_render(GTK_GL_AREA(area_), FALSE);
    gtk_gl_area_set_has_alpha(GTK_GL_AREA(area_), FALSE);
    gtk_widget_set_hexpand(area_, TRUE);
    gtk_widget_set_vexpand(area_, TRUE);
    g_signal_connect(area_, "realize",
                     G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<GlAreaSurface*>(self)->attach(); }), this);
    g_signal_connect(area_, "unrealize",
                     G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<GlAreaSurface*>(self)->detach(); }), this);
    g_signal_connect(area_, "render", G_CALLBACK(+[](GtkGLArea*, GdkGLContext*, gpointer self) -> gboolean {
                       return static_cast<GlAreaSurface*>(self)->render();
                     }),
                     this);
  }

  ~GlAreaSurface() override {
    detach();
    // A destroyed area has dropped its handlers already.
    g_signal_handlers_disconnect_by_data(area_, this);
    g_object_unref(area_);
  }

  GtkWidget* widget() const override { return area_; }
  bool rendering() const override { return render_ != nullptr; }
  uint64_t framesRendered() const override { return frames_; }

  void close() override {
    detach();
    closed_ = true;
  }

  void detach() override {
    if (!render_) return;
    // libmpv frees its GL objects, so our GL context must be current.
    if (gtk_widget_get_realized(area_)) gtk_gl_area_make_current(GTK_GL_AREA(area_));
    // Off before the context goes, so that libmpv never tries an output it cannot open.
    setVideoTrack("no");
    api_.render_context_set_update_callback(render_, nullptr, nullptr);
    api_.render_context_free(render_);
    render_ = nullptr;
    update_.reset();  // a posted update finds nobody
    auto& owners = drawingSurfaces();
    if (auto it = owners.find(handle_); it != owners.end() && it->second == this) owners.erase(it);
    if (gtk_widget_get_realized(area_)) gtk_gl_area_queue_render(GTK_GL_AREA(area_));
  }

 private:
  // Created lazily once the area has a GL context: a video that is never shown costs no GL.
  void attach() {
    if (render_ || closed_) return;
    gtk_gl_area_make_current(GTK_GL_AREA(area_));
    if (gtk_gl_area_get_error(GTK_GL_AREA(area_))) return;
    auto& owners = drawingSurfaces();
    if (auto it = owners.find(handle_); it != owners.end() && it->second != this) it->second->detach();

    mpv_opengl_init_params gl{glProcAddress, nullptr};
    std::vector<mpv_render_param> params{
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
    };
    GdkDisplay* display = gtk_widget_get_display(area_);
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
      params.push_back({MPV_RENDER_PARAM_X11_DISPLAY, gdk_x11_display_get_xdisplay(display)});
    }
#endif
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
      params.push_back({MPV_RENDER_PARAM_WL_DISPLAY, gdk_wayland_display_get_wl_display(display)});
    }
#endif
    params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});
    mpv_render_context* context = nullptr;
    if (api_.render_context_create(&context, handle_, params.data()) < 0) return;
    render_ = context;
    owners[handle_] = this;

    update_ = std::make_shared<UpdateState>();
    update_->context = g_main_context_default();
    update_->self = update_;
    update_->surface = this;
    // The callback runs on libmpv's threads: it only posts to the main loop, which asks libmpv
    // whether a frame is ready.
    api_.render_context_set_update_callback(render_, &GlAreaSurface::onUpdate, update_.get());
    setVideoTrack("auto");
    gtk_gl_area_queue_render(GTK_GL_AREA(area_));
  }

  // The video track is on exactly while a render context exists. libmpv ends a file in an error
  // when its video output fails, which it does without a render context; turned off on purpose,
  // the track costs nothing and comes back when a surface is shown.
  void setVideoTrack(const char* value) {
    api_.set_property(handle_, "vid", MPV_FORMAT_STRING, &value);
  }

  static void onUpdate(void* data) {
    auto* state = static_cast<UpdateState*>(data);
    if (state->pending.exchange(true)) return;
    GSource* source = g_idle_source_new();
    // Ahead of the toolkit's drawing: at the default idle priority a window that redraws all the
    // time (an animation whose frames take longer than the frame interval, as with software GL)
    // never lets this run, and the picture stays black.
    g_source_set_priority(source, G_PRIORITY_HIGH_IDLE);
    g_source_set_callback(
        source,
        [](gpointer job) -> gboolean {
          if (auto state = static_cast<std::weak_ptr<UpdateState>*>(job)->lock()) state->surface->onUpdateOnMainLoop();
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<UpdateState>(state->self),
        [](gpointer job) { delete static_cast<std::weak_ptr<UpdateState>*>(job); });
    g_source_attach(source, state->context);
    g_source_unref(source);
  }

  void onUpdateOnMainLoop() {
    update_->pending = false;
    if (!render_) return;
    if (api_.render_context_update(render_) & MPV_RENDER_UPDATE_FRAME) {
      gtk_gl_area_queue_render(GTK_GL_AREA(area_));
    }
  }

  gboolean render() {
    if (!render_) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      return TRUE;
    }
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    const int scale = gtk_widget_get_scale_factor(area_);
    mpv_opengl_fbo fbo{static_cast<int>(framebuffer), gtk_widget_get_allocated_width(area_) * scale,
                       gtk_widget_get_allocated_height(area_) * scale, 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (api_.render_context_render(render_, params) >= 0) ++frames_;
    return TRUE;
  }

  const MpvApi& api_;
  mpv_handle* handle_;
  GtkWidget* area_ = nullptr;
  mpv_render_context* render_ = nullptr;
  std::shared_ptr<UpdateState> update_;
  uint64_t frames_ = 0;
  bool closed_ = false;  // the handle is gone
};

class GlVideoOutput final : public VideoOutput {
 public:
  std::shared_ptr<VideoSurface> createSurface(const MpvApi& api, mpv_handle* handle) override {
    if (!handle) return nullptr;
    return std::make_shared<GlAreaSurface>(api, handle);
  }
};

}  // namespace

std::shared_ptr<VideoOutput> makeVideoOutput() { return std::make_shared<GlVideoOutput>(); }

void registerVideoOutputPlugin(engine::PluginRegistry& registry) {
  registry.registerPlugin(kVideoOutputPluginName, makeVideoOutput());
}

}  // namespace corvanta::plugins
