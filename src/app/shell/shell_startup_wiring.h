#pragma once

// The shell's start-up, refresh, keys and tray over the real registry, navigation and playback:
// one per shell, made after its other parts and gone before them.

#include <memory>

namespace corvanta::playback {
class BackgroundPlaybackWatch;
}

typedef struct _GdkEventKey GdkEventKey;

namespace corvanta::shell {

class AppShell;
class ShellKeyboard;
class ShellRefresh;
class ShellStartup;
class ShellTray;

class ShellStartupWiring {
 public:
  explicit ShellStartupWiring(AppShell& shell);
  ~ShellStartupWiring();
  ShellStartupWiring(const ShellStartupWiring&) = delete;
  ShellStartupWiring& operator=(const ShellStartupWiring&) = delete;

  // The shell's key handler, before the shortcut bindings; true when it handled the press.
  bool keyPressed(const GdkEventKey& event);
  // The same for a press while a page or dialog covers the frame: only the media keys count.
  bool keyPressedWhileCovered(const GdkEventKey& event);

  ShellStartup& startup() { return *startup_; }
  ShellRefresh& refresh() { return *refresh_; }
  ShellTray& tray() { return *tray_; }
  ShellKeyboard& keyboard() { return *keyboard_; }

 private:
  struct Connections;
  AppShell& shell_;
  std::unique_ptr<playback::BackgroundPlaybackWatch> backgroundPlayback_;
  std::unique_ptr<ShellKeyboard> keyboard_;
  std::unique_ptr<ShellTray> tray_;
  std::unique_ptr<ShellRefresh> refresh_;
  std::unique_ptr<ShellStartup> startup_;
  std::unique_ptr<Connections> connections_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvanta::shell
