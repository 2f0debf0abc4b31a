#pragma once

// Fakes and helpers for the design kit's widget tests: a fake timer, appearance store, texts,
// sign-in state and root delegate, and synthesized input on real GTK windows.

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <algorithm>

#include "tests/support/main_loop.h"

#include "app/presentation/root_sources.h"
#include "app/widgets/appearance_source.h"
#include "app/widgets/text_lookup.h"
#include "app/widgets/timer.h"

namespace corvanta::test {

class FakeTimer final : public widgets::Timer {
 public:
  std::unique_ptr<Handle> start(std::chrono::milliseconds delay, std::function<void()> fire) override;
  // Moves time on and fires what fell due, in order.
  void advance(std::chrono::milliseconds by);
  int pending() const;

 private:
  struct Entry {
    std::chrono::milliseconds due;
    std::function<void()> fire;
    bool cancelled = false;
  };
  std::chrono::milliseconds now_{0};
  std::vector<std::shared_ptr<Entry>> entries_;
};

// Texts in brackets, so tests see which key a label came from: "[undo]".
class KeyTexts final : public widgets::TextLookup {
 public:
  std::string text(std::string_view key) const override;
  std::map<std::string, std::string> overrides;
};

class FakeAppearance final : public widgets::AppearanceSource {
 public:
  std::optional<widgets::AppearanceChoice> value = widgets::AppearanceChoice{};
  std::string systemLanguage = "en";
  std::vector<std::string> calls;

  std::optional<widgets::AppearanceChoice> current() const override { return value; }
  std::string languageFor(const std::optional<widgets::AppearanceChoice>& choice) const override;
  void setLocale(std::optional<std::string> code) override;
  void setThemeMode(widgets::ThemeMode mode) override;
  void setHighContrast(bool on) override;
  void setPureBlack(bool on) override;
  void publish(const widgets::AppearanceChoice& choice) {
    value = choice;
    signalChanged().emit();
  }
};

class FakeAuth final : public app::AuthStateSource {
 public:
  app::RootAuthState state;
  app::RootAuthState current() const override { return state; }
  void publish(app::AuthPhase phase, std::optional<std::string> userId = std::nullopt) {
    state = {phase, std::move(userId)};
    signalChanged().emit();
  }
};

class FakeDelegate final : public app::RootDelegate {
 public:
  int clearedLinks = 0;
  int authScreensBuilt = 0;
  std::vector<std::string> shellsBuilt;
  std::vector<std::string> languages;
  Gtk::Widget* buildAuthScreen() override;
  Gtk::Widget* buildSignedIn(const std::string& userId) override;
  void clearPendingLink() override { ++clearedLinks; }
  void languageApplied(const std::string& code) override { languages.push_back(code); }
};

class FakePlatform final : public app::PlatformAppearance {
 public:
  bool dark = false;
  bool contrast = false;
  bool prefersDark() const override { return dark; }
  bool highContrast() const override { return contrast; }
};

// A shown toplevel of the given size holding `child`; animations off so changes are immediate.
std::unique_ptr<Gtk::Window> showInWindow(Gtk::Widget& child, int width = 800, int height = 600);
// Lets GTK lay out and draw what changed.
void settle();
// Whether the window's pixels, read back from the display, are what a full repaint of it draws then
// (on a display of the test's own: another program's window over it would change what is read).
bool windowShowsWhatARepaintDraws(Gtk::Window& window);
// Gives `window` the keyboard, as the window system does for the window a user picks, and waits
// until the window knows it has it. Only a display of the test's own keeps it: on a shared one,
// another program's window may take it at any time.
bool holdKeyboard(Gtk::Window& window);
// Tells `window` it has the focus, as a desktop would: a display without a window manager, shared
// with other tests' windows, gives it none of its own.
void tellWindowItHasFocus(Gtk::Window& window);

// Input as the window system would deliver it.
void sendKey(Gtk::Window& window, guint keyval, guint state = 0);
// One key going down or up with a hardware code (key bindings and held keys tell keys apart by it).
void sendKeyEvent(Gtk::Window& window, GdkEventType type, guint keyval, guint16 hardwareCode, guint state = 0);
// The code of the keyboard's key that types `keyval`; 0 when there is none.
guint16 keycodeOf(guint keyval);
// A PNG file's bytes: a square of one colour (0xRRGGBBAA).
std::string pngBytes(int edge = 16, guint32 rgba = 0xCC2020FF);
void clickAt(Gtk::Widget& widget, double x, double y);
void dragOn(Gtk::Widget& widget, double x, double y, double dy);

// The first descendant (or the widget itself) with this widget name, or whose label text is `text`.
Gtk::Widget* findByName(Gtk::Widget& root, const std::string& name);
Gtk::Button* findButton(Gtk::Widget& root, const std::string& label);
Gtk::Label* findLabel(Gtk::Widget& root, const std::string& text);
// Every descendant, depth first.
std::vector<Gtk::Widget*> descendants(Gtk::Widget& root);
// The first label text below `root` that is not empty (a snack bar's message); empty without a root.
std::string firstLabelText(Gtk::Widget* root);
// A messenger's snack bar area (`SnackBarMessenger::area`) once its bar is revealed and placed at
// its full height.
bool snackBarLaidOut(Gtk::Widget& area);



namespace design_detail {

class FakeHandle final : public widgets::Timer::Handle {
 public:
  explicit FakeHandle(std::weak_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
  ~FakeHandle() override {
    if (auto c = cancelled_.lock()) *c = true;
  }

 private:
  std::weak_ptr<bool> cancelled_;
};

inline GdkDevice* pointerDevice() {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}

// A primary-button event on `window` at (x, y) in its coordinates.
inline GdkEvent* pointerEvent(GdkEventType type, GdkWindow* window, double x, double y) {
  GdkEvent* e = gdk_event_new(type);
  static guint32 time = 1000;
  time += 20;
  if (type == GDK_MOTION_NOTIFY) {
    e->motion.window = GDK_WINDOW(g_object_ref(window));
    e->motion.x = x;
    e->motion.y = y;
    e->motion.time = time;
    e->motion.state = GDK_BUTTON1_MASK;
    e->motion.send_event = TRUE;
  } else {
    e->button.window = GDK_WINDOW(g_object_ref(window));
    e->button.x = x;
    e->button.y = y;
    e->button.button = 1;
    e->button.time = time;
    e->button.send_event = TRUE;
    if (type == GDK_BUTTON_RELEASE) e->button.state = GDK_BUTTON1_MASK;
  }
  gdk_event_set_device(e, pointerDevice());
  return e;
}

inline GdkEvent* pointerEvent(GdkEventType type, Gtk::Widget& widget, double x, double y) {
  return pointerEvent(type, widget.get_window()->gobj(), x, y);
}

inline void deliver(GdkEvent* e) {
  gtk_main_do_event(e);
  gdk_event_free(e);
}

// Coordinates of `widget`'s point inside the window that receives its events.
inline void toEventWindow(Gtk::Widget& widget, double& x, double& y) {
  int wx = 0, wy = 0;
  Gtk::Widget* owner = nullptr;
  gpointer data = nullptr;
  gdk_window_get_user_data(widget.get_window()->gobj(), &data);
  owner = data ? Glib::wrap(GTK_WIDGET(data)) : nullptr;
  if (owner && owner != &widget) {
    widget.translate_coordinates(*owner, static_cast<int>(x), static_cast<int>(y), wx, wy);
    x = wx;
    y = wy;
  }
}

}  // namespace design_detail
using namespace design_detail;

inline std::unique_ptr<widgets::Timer::Handle> FakeTimer::start(std::chrono::milliseconds delay, std::function<void()> fire) {
  auto entry = std::make_shared<Entry>();
  entry->due = now_ + delay;
  entry->fire = std::move(fire);
  entries_.push_back(entry);
  auto flag = std::shared_ptr<bool>(entry, &entry->cancelled);
  return std::make_unique<FakeHandle>(flag);
}

inline void FakeTimer::advance(std::chrono::milliseconds by) {
  const auto target = now_ + by;
  for (;;) {
    std::shared_ptr<Entry> next;
    for (auto& e : entries_)
      if (!e->cancelled && e->due <= target && (!next || e->due < next->due)) next = e;
    if (!next) break;
    now_ = next->due;
    next->cancelled = true;
    next->fire();
  }
  now_ = target;
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](auto& e) { return e->cancelled; }),
                 entries_.end());
}

inline int FakeTimer::pending() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](auto& e) { return !e->cancelled; }));
}

inline std::string KeyTexts::text(std::string_view key) const {
  auto it = overrides.find(std::string(key));
  if (it != overrides.end()) return it->second;
  return "[" + std::string(key) + "]";
}

inline std::string FakeAppearance::languageFor(const std::optional<widgets::AppearanceChoice>& choice) const {
  if (choice && choice->localeCode) {
    for (const auto& l : widgets::kLanguageNames)
      if (l.code == *choice->localeCode) return *choice->localeCode;
  }
  return systemLanguage;
}

inline void FakeAppearance::setLocale(std::optional<std::string> code) {
  calls.push_back("setLocale:" + code.value_or("none"));
  auto v = value.value_or(widgets::AppearanceChoice{});
  v.localeCode = code;
  publish(v);
}

inline void FakeAppearance::setThemeMode(widgets::ThemeMode mode) {
  calls.push_back("setThemeMode:" + std::to_string(static_cast<int>(mode)));
  auto v = value.value_or(widgets::AppearanceChoice{});
  v.themeMode = mode;
  publish(v);
}

inline void FakeAppearance::setHighContrast(bool on) {
  calls.push_back(std::string("setHighContrast:") + (on ? "true" : "false"));
  auto v = value.value_or(widgets::AppearanceChoice{});
  v.highContrast = on;
  publish(v);
}

inline void FakeAppearance::setPureBlack(bool on) {
  calls.push_back(std::string("setPureBlack:") + (on ? "true" : "false"));
  auto v = value.value_or(widgets::AppearanceChoice{});
  v.pureBlack = on;
  publish(v);
}

inline Gtk::Widget* FakeDelegate::buildAuthScreen() {
  ++authScreensBuilt;
  auto* page = Gtk::make_managed<Gtk::Label>("sign-in");
  page->set_name("auth-screen");
  return page;
}

inline Gtk::Widget* FakeDelegate::buildSignedIn(const std::string& userId) {
  shellsBuilt.push_back(userId);
  auto* page = Gtk::make_managed<Gtk::Label>("shell " + userId);
  page->set_name("shell-" + userId);
  return page;
}

inline std::unique_ptr<Gtk::Window> showInWindow(Gtk::Widget& child, int width, int height) {
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  auto window = std::make_unique<Gtk::Window>();
  window->set_default_size(width, height);
  window->resize(width, height);
  window->add(child);
  window->show_all();
  runUntil([&] { return child.get_allocated_width() == width && child.get_allocated_height() == height; },
           std::chrono::seconds(5));
  settle();
  return window;
}

inline void settle() {
  // Done when the shown windows are at rest: what the program does a main-loop turn after an
  // allocation (a card that takes its compact form from an idle callback) has run, and two frames
  // of every window have then passed without laying anything out again. Counting frames alone is
  // not enough: on a busy machine a late frame comes before such a callback, which then leaves a
  // layout pending when the test draws.
  const auto framesOf = [](Gtk::Window& w, int count) {
    int frames = 0;
    const guint id = w.add_tick_callback([&frames](const Glib::RefPtr<Gdk::FrameClock>&) {
      ++frames;
      return true;
    });
    runUntil([&] { return frames >= count; });
    w.remove_tick_callback(id);
  };
  // A guard against a window that never stops laying out, not a wait.
  for (int round = 0; round < 20; ++round) {
    drainMainLoop();
    bool idleRan = false;
    Glib::signal_idle().connect_once([&idleRan] { idleRan = true; }, Glib::PRIORITY_LOW);
    runUntil([&] { return idleRan; });  // every callback already due runs before this one
    bool laidOut = false;
    std::vector<sigc::connection> watches;
    std::vector<Gtk::Window*> shown;
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (!w->get_mapped()) continue;
      shown.push_back(w);
      for (Gtk::Widget* part : descendants(*w))
        watches.push_back(part->signal_size_allocate().connect([&laidOut](Gtk::Allocation&) { laidOut = true; }));
    }
    for (auto* w : shown) framesOf(*w, 2);
    for (auto& watch : watches) watch.disconnect();
    if (!laidOut) break;
  }
  drainMainLoop();
}

inline bool windowShowsWhatARepaintDraws(Gtk::Window& window) {
  const int w = window.get_allocated_width(), h = window.get_allocated_height();
  const auto bytes = [&] {
    auto shot = Gdk::Pixbuf::create(window.get_window(), 0, 0, w, h);
    return shot ? std::string(reinterpret_cast<const char*>(shot->get_pixels()),
                              static_cast<std::size_t>(shot->get_rowstride()) * static_cast<std::size_t>(shot->get_height()))
                : std::string();
  };
  const std::string shown = bytes();
  window.queue_draw();
  settle();
  return !shown.empty() && shown == bytes();
}

inline bool holdKeyboard(Gtk::Window& window) {
  window.present();
  // The focus moving over comes as events; all of them are handled before the test goes on, or a
  // late one would take the keyboard away and back in the middle of its keys.
  gdk_display_sync(gdk_display_get_default());
  drainMainLoop();
  return runUntil([&] { return window.has_toplevel_focus(); });
}

inline void tellWindowItHasFocus(Gtk::Window& window) {
  GdkEvent* focusIn = gdk_event_new(GDK_FOCUS_CHANGE);
  focusIn->focus_change.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  focusIn->focus_change.in = TRUE;
  gtk_widget_send_focus_change(GTK_WIDGET(window.gobj()), focusIn);
  gdk_event_free(focusIn);
}

inline void sendKeyEvent(Gtk::Window& window, GdkEventType type, guint keyval, guint16 hardwareCode, guint state) {
  GdkEvent* e = gdk_event_new(type);
  e->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  e->key.send_event = TRUE;
  e->key.keyval = keyval;
  e->key.hardware_keycode = hardwareCode;
  e->key.state = state;
  e->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  deliver(e);
}

inline void sendKey(Gtk::Window& window, guint keyval, guint state) {
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) sendKeyEvent(window, type, keyval, 0, state);
  settle();
}

inline guint16 keycodeOf(guint keyval) {
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count);
  const guint16 code = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
  g_free(keys);
  return code;
}

inline std::string pngBytes(int edge, guint32 rgba) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, edge, edge);
  pixbuf->fill(rgba);
  gchar* buffer = nullptr;
  gsize size = 0;
  pixbuf->save_to_buffer(buffer, size, "png");
  std::string out(buffer, size);
  g_free(buffer);
  return out;
}

inline void clickAt(Gtk::Widget& widget, double x, double y) {
  toEventWindow(widget, x, y);
  deliver(pointerEvent(GDK_BUTTON_PRESS, widget, x, y));
  deliver(pointerEvent(GDK_BUTTON_RELEASE, widget, x, y));
  settle();
}

inline void dragOn(Gtk::Widget& widget, double x, double y, double dy) {
  toEventWindow(widget, x, y);
  deliver(pointerEvent(GDK_BUTTON_PRESS, widget, x, y));
  const int steps = 6;
  for (int i = 1; i <= steps; ++i) deliver(pointerEvent(GDK_MOTION_NOTIFY, widget, x, y + dy * i / steps));
  deliver(pointerEvent(GDK_BUTTON_RELEASE, widget, x, y + dy));
  settle();
}

inline std::vector<Gtk::Widget*> descendants(Gtk::Widget& root) {
  std::vector<Gtk::Widget*> out{&root};
  for (size_t i = 0; i < out.size(); ++i) {
    if (auto* c = dynamic_cast<Gtk::Container*>(out[i])) {
      // Include internal children too (overlays, buttons' labels).
      std::vector<Gtk::Widget*> kids;
      gtk_container_forall(
          c->gobj(), [](GtkWidget* w, gpointer data) { static_cast<std::vector<Gtk::Widget*>*>(data)->push_back(Glib::wrap(w)); },
          &kids);
      out.insert(out.end(), kids.begin(), kids.end());
    }
  }
  return out;
}

inline Gtk::Widget* findByName(Gtk::Widget& root, const std::string& name) {
  for (auto* w : descendants(root))
    if (w->get_name() == name) return w;
  return nullptr;
}

inline std::string firstLabelText(Gtk::Widget* root) {
  if (!root) return {};
  for (auto* w : descendants(*root))
    if (auto* label = dynamic_cast<Gtk::Label*>(w); label && !label->get_text().empty()) return label->get_text();
  return {};
}

inline Gtk::Label* findLabel(Gtk::Widget& root, const std::string& text) {
  for (auto* w : descendants(root))
    if (auto* l = dynamic_cast<Gtk::Label*>(w); l && l->get_text() == text) return l;
  return nullptr;
}

inline Gtk::Button* findButton(Gtk::Widget& root, const std::string& label) {
  for (auto* w : descendants(root)) {
    auto* b = dynamic_cast<Gtk::Button*>(w);
    if (!b) continue;
    if (b->get_label() == label) return b;
    if (findLabel(*b, label)) return b;
  }
  return nullptr;
}


inline bool snackBarLaidOut(Gtk::Widget& area) {
  auto* revealer = dynamic_cast<Gtk::Revealer*>(&area);
  if (!revealer || !revealer->get_child_revealed()) return false;
  int minimum = 0, natural = 0;
  area.get_preferred_height_for_width(area.get_allocated_width(), minimum, natural);
  return natural > 0 && area.get_allocated_height() == natural;
}

}  // namespace corvanta::test
