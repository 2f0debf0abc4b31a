#pragma once

// Video output: libmpv's render API drawing into a GtkGLArea. The GL context exists only while a
// surface is realized, so audio-only sessions never create one.

#include <cstdint>
#include <memory>

#include "engine/plugin_registry.h"

typedef struct _GtkWidget GtkWidget;
typedef struct mpv_handle mpv_handle;

namespace corvanta::plugins {

struct MpvApi;

// One GtkGLArea bound to one libmpv handle created with vo=libmpv.
class VideoSurface {
 public:
  virtual ~VideoSurface() = default;

  // The GL area; the surface holds a reference of its own until it goes.
  virtual GtkWidget* widget() const = 0;

  // Frees the render context (with the GL context current) and draws black until the area is
  // shown again (hiding the area does the same).
  virtual void detach() = 0;

  // Like detach(), for good: the owner of the handle calls it before destroying the handle, and the
  // surface draws black from then on.
  virtual void close() = 0;

  // Whether a render context is drawing into this surface now.
  virtual bool rendering() const = 0;

  // Frames drawn from libmpv so far.
  virtual uint64_t framesRendered() const = 0;
};

inline constexpr char kVideoOutputPluginName[] = "corvanta/video_output";

class VideoOutput : public engine::Plugin {
 public:
  // libmpv allows one render context per handle: when several surfaces of one handle are shown,
  // the one realized last draws and the others stay black.
  virtual std::shared_ptr<VideoSurface> createSurface(const MpvApi& api, mpv_handle* handle) = 0;
};

std::shared_ptr<VideoOutput> makeVideoOutput();

void registerVideoOutputPlugin(engine::PluginRegistry& registry);

}  // namespace corvanta::plugins
