#!/usr/bin/python3
"""A listener's journeys through the real program.

Each journey starts the bundle's corvanta_desktop in a fresh profile on an X server, session bus
and sound server (a null sink) of its own, against the stand-in service, which it reaches as its
HTTP proxy. Controls are found in the accessibility tree and pressed with the X test extension at
the place the tree gives for them, so a control that a press cannot reach fails its journey.
Outcomes are read where they do not depend on pixels: MPRIS on the bus, the stand-in's record of
the requests it answered, files in the profile. Every wait is for an event or a state, with a
guard time against hangs. No journey acts on what it saw a moment ago: a control is described (Find)
and found again at each look, and pressed once it bears its name at one place over consecutive
looks; where the program may still change what it shows, the journey waits for the event that
decides it.

    journeys.py --bundle B --service S --application-id ID --media-cache DIR JOURNEY
"""

import argparse
import fcntl
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.error
import urllib.request

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402
from Xlib import X, XK  # noqa: E402
from Xlib import display as xdisplay  # noqa: E402
from Xlib import error as xerror  # noqa: E402
from Xlib.ext import xtest  # noqa: E402
from Xlib.protocol import event as xevent  # noqa: E402

# How long one awaited event may take before the journey fails. Generous: the journeys share two
# cores with the other tests in CI.
GUARD = 45
SCREEN = "1280x800x24"
# How long a control must keep its place on the screen before it is pressed.
STILL = 0.3
DEMO_PHONE = "2015550123"  # the stand-in's demo account, +1 201 555 0123
PASSWORD_PHONE = "2015550100"  # its account with the two-step password
PASSWORD = "corvanta"
MPRIS = "org.mpris.MediaPlayer2.corvanta"
MPRIS_PATH = "/org/mpris/MediaPlayer2"
MPRIS_PLAYER = "org.mpris.MediaPlayer2.Player"


class JourneyFailed(AssertionError):
    pass


def wait_for(what, check, guard=GUARD):
    """Runs the main loop until `check()` gives a true value and returns it; re-checked after every
    event and at least every 100 ms (for what arrives without one, such as a node of the tree).
    `what` names the awaited event in the failure, or is called for it."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + guard
    tick = GLib.timeout_add(100, lambda: True)
    try:
        while True:
            value = check()
            if value:
                return value
            if time.monotonic() > deadline:
                raise JourneyFailed(f"not within {guard} s: {what() if callable(what) else what}")
            context.iteration(True)
    finally:
        GLib.source_remove(tick)


def read_line(stream, what):
    line = stream.readline()
    if not line:
        raise JourneyFailed(f"{what} ended before it was ready")
    return line.strip()


class Desktop:
    """A private X server, session bus and sound server, and the stand-in service."""

    def __init__(self, args):
        self.args = args
        self.root = tempfile.mkdtemp(prefix="corvanta-journey-")
        self.processes = []
        self.apps = []

    def start(self):
        os.makedirs(self.path("run"), mode=0o700)
        os.makedirs(self.path("home"))
        self.display = self._start_x()
        self.bus = self._start_bus()
        self._start_sound()
        self.service = Service(self)
        # This process reads the same display and buses.
        os.environ["DISPLAY"] = self.display
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        os.environ.pop("NO_AT_BRIDGE", None)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, **kwargs)
        self.processes.append(process)
        return process

    def _start_x(self):
        read, write = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
                   pass_fds=[write], stdout=subprocess.DEVNULL, stderr=open(self.path("xvfb.log"), "w"))
        os.close(write)
        with os.fdopen(read) as stream:
            return ":" + read_line(stream, "Xvfb")

    def _start_bus(self):
        # A session bus that can start only the accessibility bus: no secret service, so the program
        # keeps its session in its fallback file, and nothing else of the machine's.
        services = self.path("dbus-services")
        os.makedirs(services)
        shutil.copy("/usr/share/dbus-1/services/org.a11y.Bus.service", services)
        config = self.path("session.conf")
        with open(config, "w") as out:
            out.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={self.root}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
        read, write = os.pipe()
        env = self.base_env()
        env["DISPLAY"] = self.display
        self.spawn(["dbus-daemon", "--nofork", "--config-file=" + config, "--print-address=" + str(write)],
                   pass_fds=[write], env=env, stdout=subprocess.DEVNULL, stderr=open(self.path("bus.log"), "w"))
        os.close(write)
        with os.fdopen(read) as stream:
            return read_line(stream, "dbus-daemon")

    def _start_sound(self):
        self.pulse_socket = self.path("pulse.sock")
        self.spawn(["pulseaudio", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1", "-n",
                    "--disallow-module-loading", "--log-target=file:" + self.path("pulse.log"),
                    "--load=module-null-sink sink_name=null",
                    f"--load=module-native-protocol-unix socket={self.pulse_socket} auth-anonymous=1"],
                   env=self.base_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the sound server's socket", lambda: os.path.exists(self.pulse_socket))

    def base_env(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.path("home"),
               "XDG_RUNTIME_DIR": self.path("run"), "LANG": "C.UTF-8"}
        return env

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


class Service:
    """The stand-in service, its request record and the sign-in codes it prints."""

    def __init__(self, desktop):
        self.requests = []  # (method, path, status)
        self.codes = []
        self.log = open(desktop.path("service.log"), "w")
        prepare_media(desktop)
        env = desktop.base_env()
        env["XDG_CACHE_HOME"] = desktop.args.media_cache
        self.process = desktop.spawn([desktop.args.service, "--port", "0", "--log-requests"], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        while True:
            line = read_line(self.process.stdout, "the stand-in service")
            self._note(line)
            served = re.search(r"serving http://127\.0\.0\.1:(\d+)/", line)
            if served:
                self.port = int(served.group(1))
                break
        fd = self.process.stdout.fileno()
        os.set_blocking(fd, False)
        self.pending = b""
        GLib.io_add_watch(fd, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, self._readable)

    def _readable(self, fd, condition):
        try:
            chunk = os.read(fd, 65536)
        except BlockingIOError:
            return True
        if not chunk:
            return False
        self.pending += chunk
        *lines, self.pending = self.pending.split(b"\n")
        for line in lines:
            self._note(line.decode(errors="replace"))
        return True

    def _note(self, line):
        self.log.write(line + "\n")
        self.log.flush()
        request = re.match(r"request (\S+) (\S+) (\d+)(?: |$)", line)
        if request:
            self.requests.append((request.group(1), request.group(2), int(request.group(3))))
        code = re.search(r"the code for \S+ is (\d+)", line)
        if code:
            self.codes.append(code.group(1))

    def seen(self, method, path_pattern, since=0):
        """The requests after the first `since` that match, by method and a full match of the path."""
        return [r for r in self.requests[since:] if r[0] == method and re.fullmatch(path_pattern, r[1])]

    def call(self, method, path, body=None, token=None):
        """A call of the journey's own, straight to the stand-in (`path` from its root); the answer's
        JSON, or None for an empty one."""
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", method=method,
                                         data=json.dumps(body).encode() if body is not None else (
                                             None if method == "GET" else b""),
                                         headers={"content-type": "application/json"})
        if token:
            request.add_header("authorization", "Bearer " + token)
        with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(request, timeout=GUARD) as answer:
            text = answer.read()
            return json.loads(text) if text else None

    def wait_index(self, method, path_pattern, since=0):
        """The index in the record of the first request after the first `since` that matches."""
        def index():  # in a tuple: the first index, 0, is a found one
            return next(((i,) for i in range(since, len(self.requests)) if self.requests[i][0] == method
                         and re.fullmatch(path_pattern, self.requests[i][1])), None)
        return wait_for(f"the stand-in to receive {method} {path_pattern}", index)[0]

    def wait_request(self, method, path_pattern, since=0):
        return wait_for(f"the stand-in to receive {method} {path_pattern}",
                        lambda: self.seen(method, path_pattern, since))[0]


def prepare_media(desktop):
    # Made once for all journeys; one journey makes them while the others wait on the lock.
    cache = desktop.args.media_cache
    os.makedirs(cache, exist_ok=True)
    with open(os.path.join(cache, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        env = desktop.base_env()
        env["XDG_CACHE_HOME"] = cache
        subprocess.run([desktop.args.service, "--prepare-media"], env=env, check=True, timeout=600,
                       stdout=subprocess.DEVNULL)


class App:
    """One run of the program in the desktop's profile."""

    def __init__(self, desktop, profile):
        self.desktop = desktop
        self.profile = profile
        env = desktop.base_env()
        env.update({
            "DISPLAY": desktop.display,
            "DBUS_SESSION_BUS_ADDRESS": desktop.bus,
            "XDG_DATA_HOME": os.path.join(profile, "data"),
            "XDG_CONFIG_HOME": os.path.join(profile, "config"),
            "XDG_CACHE_HOME": os.path.join(profile, "cache"),
            "PULSE_SERVER": "unix:" + desktop.pulse_socket,
            "http_proxy": f"http://127.0.0.1:{desktop.service.port}",
            # The program's own stream server on loopback is reached directly.
            "no_proxy": "127.0.0.1,localhost",
            "GSETTINGS_BACKEND": "memory",
            "GDK_BACKEND": "x11",
            "LANG": "en_US.UTF-8",
            "LANGUAGE": "en",
        })
        self.log_path = os.path.join(desktop.root, f"app-{len(desktop.apps)}.log")
        self.process = desktop.spawn([desktop.args.bundle], env=env, stdout=subprocess.DEVNULL,
                                     stderr=open(self.log_path, "w"))
        self.ui = Ui(self)
        desktop.apps.append(self)

    def alive(self):
        return self.process.poll() is None

    def wait_exit(self):
        """Waits for the program to end after a close, which it does with status 0: a crash on the
        way out fails the journey, though the program did end."""
        wait_for("the program to exit", lambda: not self.alive())
        self.check_exit()

    def check_exit(self):
        status = self.process.returncode
        if status is None or status == 0:
            return
        how = f"signal {signal.Signals(-status).name}" if status < 0 else f"status {status}"
        raise JourneyFailed(f"the program ended with {how}")

    def end(self):
        """Ends the program as the desktop's logout does (SIGTERM), and checks that it ended well."""
        if self.alive():
            self.process.terminate()
            wait_for("the program to end on SIGTERM", lambda: not self.alive())
        self.check_exit()


class Find:
    """A control as a person finds it on the screen, looked up afresh at every read: showing nodes
    of `role` (an Atspi.Role) named `name` (a regular expression, matched whole), below `within` or
    around `near` (each a Find too, found afresh with it), else in the program's windows, that
    `where(ui, node)` accepts. No journey keeps a node across a change of the screen: it keeps the
    Find and reads what it finds at the moment it acts."""

    def __init__(self, role=None, name=None, within=None, near=None, where=None, what=None):
        self.role, self.name, self.within, self.near, self.where = role, name, within, near, where
        self.what = what

    def __str__(self):
        if self.what:
            return self.what
        text = f"a showing {self.role.value_nick if self.role else 'node'} named {self.name!r}"
        if self.within:
            text += f" in {self.within}"
        if self.near:
            text += f" near {self.near}"
        return text

    def all(self, ui):
        if self.near is not None:
            found = []
            for anchor in self.near.all(ui):
                node = ui.nearby(anchor, self.role, self.name)
                if node is not None:
                    found.append(node)
        elif self.within is not None:
            found = [n for root in self.within.all(ui)[:1] for n in ui.find_all(self.role, self.name, root)]
        else:
            found = ui.find_all(self.role, self.name)
        return [n for n in found if self.where is None or self.where(ui, n)]

    def first(self, ui):
        return (self.all(ui) or [None])[0]

    def named(self, node):
        """Whether `node` still bears the name it was found by, read now."""
        Atspi.Accessible.clear_cache(node)
        return self.name is None or re.fullmatch(self.name, node.get_name() or "") is not None


class Ui:
    """The program's accessibility tree and a pointer and keyboard on its display."""

    def __init__(self, app):
        self.app = app
        self.x = xdisplay.Display(app.desktop.display)

    def application(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            child = desktop.get_child_at_index(i)
            try:
                if child and child.get_process_id() == self.app.process.pid:
                    return child
            except GLib.Error:
                continue
        return None

    def windows(self):
        app = self.application()
        if not app:
            return []
        return [app.get_child_at_index(i) for i in range(app.get_child_count())]

    def find_all(self, role=None, name=None, within=None):
        """Showing nodes of `role` (an Atspi.Role) whose name matches `name` (a regular expression,
        matched whole), in the program's windows or below `within`. What it returns is what showed
        at this moment: to act on a control later, find it again (`Find`)."""
        found = []

        def visit(node, depth):
            if node is None or depth > 80:
                return
            try:
                states = node.get_state_set()
                if not states.contains(Atspi.StateType.SHOWING):
                    return
                if (role is None or node.get_role() == role) and (
                        name is None or re.fullmatch(name, node.get_name() or "")):
                    found.append(node)
                # A list's rows make their buttons when asked for them, as when the pointer comes:
                # only a search within a row reads them.
                if node.get_role() == Atspi.Role.LIST_ITEM and node is not within:
                    return
                for i in range(node.get_child_count()):
                    visit(node.get_child_at_index(i), depth + 1)
            except GLib.Error:
                return  # gone while read

        for root in [within] if within else self.windows():
            if root is not None:
                Atspi.Accessible.clear_cache(root)
                visit(root, 0)
        return found

    def wait(self, find):
        """The first node `find` finds, once there is one: a lookup made before the program has
        built its control waits for it."""
        return wait_for(lambda: f"{find} to show", lambda: find.first(self))

    def wait_node(self, what, role=None, name=None, within=None):
        return self.wait(Find(role, name, within=within, what=what))

    def wait_gone(self, find):
        wait_for(lambda: f"{find} to go", lambda: not find.all(self))

    def shows(self, role=None, name=None):
        return bool(self.find_all(role, name))

    def aim(self, find, at=None, sensitive=True):
        """Where the control `find` finds stands still: each look finds it again and reads its name
        and place, until it is on the screen, still bears its name, is sensitive (when `sensitive`),
        and has kept that place (with `at`'s, a place inside it or a function that reads one at each
        look) over consecutive looks for STILL: as a person aims, not at a control a page slides in
        or a list update recycles, nor at one another has replaced. Returns the node and the point
        on the screen, at its middle or at `at`."""
        if not isinstance(find, Find):
            raise TypeError("an aim finds its control again: give it a Find, not a node")
        screen = self.x.screen()
        looks = {"place": None, "since": 0.0}

        def look():
            node = find.first(self)
            if node is None:
                looks["place"] = None
                return None
            try:
                Atspi.Accessible.clear_cache(node)
                states = node.get_state_set()
                e = node.get_extents(Atspi.CoordType.SCREEN)
                offset = at(self) if callable(at) else at
                named = find.named(node)  # read after the place: the name the place belongs to
            except GLib.Error:
                return None  # gone while read
            place = (e.x, e.y, e.width, e.height, offset)
            now = time.monotonic()
            if place != looks["place"]:
                looks.update(place=place, since=now)
                return None
            on_screen = e.width > 0 and e.height > 0 and 0 <= e.x and e.x + e.width <= screen.width_in_pixels and (
                0 <= e.y and e.y + e.height <= screen.height_in_pixels)
            ready = (named and on_screen and (at is None or offset is not None)
                     and (not sensitive or states.contains(Atspi.StateType.SENSITIVE))
                     and states.contains(Atspi.StateType.SHOWING))
            return (node, place) if ready and now - looks["since"] >= STILL else None

        node, (x, y, width, height, offset) = wait_for(lambda: f"{find} to stand still on the screen", look)
        dx, dy = offset or (width // 2, height // 2)
        return node, (x + dx, y + dy)

    def press(self, find, at=None):
        """A left click on the control `find` finds, as a mouse makes it: a move, a press and the
        release 0.1 s later (held by the X server), once the control is sensitive and stands still
        (`aim`). Returns the node pressed."""
        node, (x, y) = self.aim(find, at)
        xtest.fake_input(self.x, X.MotionNotify, x=x, y=y)
        xtest.fake_input(self.x, X.ButtonPress, 1)
        xtest.fake_input(self.x, X.ButtonRelease, 1, time=100)
        self.x.sync()
        return node

    def hover(self, find):
        """Rests the pointer on the middle of the control `find` finds, once it stands still (`aim`),
        without pressing. Returns the node."""
        node, (x, y) = self.aim(find, sensitive=False)
        xtest.fake_input(self.x, X.MotionNotify, x=x, y=y)
        self.x.sync()
        return node

    def tooltip_shown(self):
        """Whether one of the program's tooltip windows is on the screen (as the X server has it)."""
        window_type = self.x.intern_atom("_NET_WM_WINDOW_TYPE")
        tooltip = self.x.intern_atom("_NET_WM_WINDOW_TYPE_TOOLTIP")
        pid_atom = self.x.intern_atom("_NET_WM_PID")
        for window in self.x.screen().root.query_tree().children:
            try:
                pid = window.get_full_property(pid_atom, X.AnyPropertyType)
                kind = window.get_full_property(window_type, X.AnyPropertyType)
                if (pid and pid.value[0] == self.app.process.pid and kind and tooltip in kind.value
                        and window.get_attributes().map_state == X.IsViewable):
                    return True
            except Exception:  # noqa: BLE001 - a window gone while read
                continue
        return False

    def window_of(self, node):
        """The window (a node whose parent is the application) that holds `node`."""
        while True:
            parent = node.get_parent()
            if parent is None or parent.get_role() == Atspi.Role.APPLICATION:
                return node
            node = parent

    def scroll_into_view(self, find):
        """Turns the mouse wheel over the part of the control `find` finds that shows until the whole
        control lies within its window, as a person brings a control the window cuts off into view.
        Each turn waits for the control to move."""
        def place():
            node = find.first(self)
            if node is None:
                return None
            try:
                Atspi.Accessible.clear_cache(node)
                e = node.get_extents(Atspi.CoordType.SCREEN)
                w = self.window_of(node).get_extents(Atspi.CoordType.SCREEN)
            except GLib.Error:
                return None  # gone while read
            return (e.x, e.y, e.width, e.height), (w.y, w.y + w.height)
        for _ in range(20):
            (x, y, width, height), (top, bottom) = wait_for(lambda: f"{find} to show", place)
            if top <= y and y + height <= bottom:
                return
            shown_top, shown_bottom = max(y, top), min(y + height, bottom)
            xtest.fake_input(self.x, X.MotionNotify, x=x + width // 2, y=(shown_top + shown_bottom) // 2)
            button = 5 if y + height > bottom else 4  # the wheel down, or up
            xtest.fake_input(self.x, X.ButtonPress, button)
            xtest.fake_input(self.x, X.ButtonRelease, button)
            self.x.sync()
            wait_for(lambda: f"{find} to move as the wheel turns", lambda: (place() or (None,))[0] != (x, y, width, height))
        raise JourneyFailed(f"{find} does not come into view")

    def press_named(self, role, name, within=None, near=None):
        return self.press(Find(role, name, within=within, near=near))

    def nearby(self, anchor, role, name, levels=4):
        """The closest showing node of `role` named `name` around `anchor`: in the subtree of its
        parent, else of its grandparent, up to `levels` up (the heart beside a player's transport)."""
        try:
            node = anchor.get_parent()
            for _ in range(levels):
                if node is None or node.get_role() == Atspi.Role.APPLICATION:
                    break
                found = self.find_all(role, name, node)
                if found:
                    return found[0]
                node = node.get_parent()
        except GLib.Error:
            pass  # gone while read
        return None

    def close_window(self):
        """Closes the program's window as a window manager does when its close button is pressed. A
        window that goes while it is read (a tooltip that hides) is passed over."""
        root = self.x.screen().root
        pid_atom = self.x.intern_atom("_NET_WM_PID")
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        closed = False
        for window in root.query_tree().children:
            try:
                pid = window.get_full_property(pid_atom, X.AnyPropertyType)
                attributes = window.get_attributes()
            except (xerror.BadWindow, xerror.BadDrawable):
                continue
            # A window manager closes the windows it manages, never a popup it does not (a tooltip).
            if (not pid or pid.value[0] != self.app.process.pid or attributes.map_state != X.IsViewable
                    or attributes.override_redirect):
                continue
            window.send_event(xevent.ClientMessage(window=window, client_type=protocols,
                                                   data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                              onerror=xerror.CatchError(xerror.BadWindow))
            closed = True
        self.x.sync()
        if not closed:
            raise JourneyFailed("the program has no window to close")

    def type_text(self, text):
        """Types lower-case letters and digits into the focused field."""
        for ch in text:
            keycode = self.x.keysym_to_keycode(XK.string_to_keysym(ch))
            xtest.fake_input(self.x, X.KeyPress, keycode)
            xtest.fake_input(self.x, X.KeyRelease, keycode)
        self.x.sync()

    def text_of(self, node):
        text = node.get_text_iface()
        return text.get_text(0, text.get_character_count()) if text else ""


class Mpris:
    """The program's media player on the session bus; its properties follow PropertiesChanged."""

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.proxy = None

    def player(self):
        if self.proxy is None:
            self.proxy = Gio.DBusProxy.new_sync(self.bus, Gio.DBusProxyFlags.DO_NOT_AUTO_START, None, MPRIS,
                                                MPRIS_PATH, MPRIS_PLAYER, None)
        return self.proxy

    def value(self, name):
        value = self.player().get_cached_property(name) if self.player().get_name_owner() else None
        return value.unpack() if value is not None else None

    def status(self):
        return self.value("PlaybackStatus")

    def title(self):
        return (self.value("Metadata") or {}).get("xesam:title")

    def wait_status(self, status):
        wait_for(lambda: f"MPRIS to read {status} (it reads {self.status()})", lambda: self.status() == status)


def seed_session(desktop, profile):
    """A profile that already holds a session of the stand-in's demo account, as after a sign-in on
    an earlier run: for the journeys that start signed in."""
    def post(path, body, token=None):
        return desktop.service.call("POST", "/api/v1" + path, body, token)

    challenge = post("/auth/telegram/qr", {})["challenge_id"]
    for _ in range(3):  # the stand-in counts a QR code as scanned at its third poll
        answer = post(f"/auth/telegram/qr/{challenge}", {"device_id": "journey", "platform": "linux"})
    token = answer["access_token"]
    post("/account/forward-consent?scope=terms", {"text_version": 1}, token)  # the terms are accepted
    # and this release's news was read: no sheet comes up over the journey.
    desktop.service.call("PATCH", "/api/v1/engagement/preferences", {"whats_new_seen_id": "an-1-0"}, token)
    now = time.time()

    def iso(seconds):
        return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(now + seconds))

    user = answer["user"]
    data = os.path.join(profile, "data", desktop.args.application_id)
    os.makedirs(os.path.join(data, "session"), mode=0o700)
    with open(os.open(os.path.join(data, "session", "session.json"), os.O_WRONLY | os.O_CREAT, 0o600), "w") as out:
        json.dump({"user_id": user["id"], "telegram_id": user["telegram_id"], "first_name": user["first_name"],
                   "last_name": user["last_name"], "username": user["username"], "access_token": token,
                   "expires_at": iso(answer["expires_in_seconds"]), "refresh_token": answer["refresh_token"],
                   "refresh_expires_at": iso(answer["refresh_expires_in_seconds"])}, out)
    # The program knows itself as the device that signed in.
    with open(os.path.join(data, "preferences.json"), "w") as out:
        json.dump({f"auth.device_id.{user['id']}": "journey"}, out)


# ---- the journeys ----------------------------------------------------------------------------------

PUSH = Atspi.Role.PUSH_BUTTON
TEXT = Atspi.Role.TEXT
ROW = Atspi.Role.LIST_ITEM
TOGGLE = Atspi.Role.TOGGLE_BUTTON
RADIO = Atspi.Role.RADIO_BUTTON
HEADING = Atspi.Role.HEADING
SIGN_IN_HEADING = Find(HEADING, "Sign in with Telegram", what="the sign-in screen")
# The mini player, by its transport; the player page, by its sleep timer.
MINI_PLAYER = Find(PUSH, "Next track", what="the mini player")
PLAYER_PAGE = Find(TOGGLE, "Sleep timer", what="the player page")


def isolated(text):
    """A name as the program shows user text: isolated from the text around it."""
    return "\u2068" + re.escape(text) + "\u2069"


def row_named(title):
    """The list row of the item `title`, wherever a list update has put it."""
    return Find(ROW, re.escape(title), what=f"the row of {title!r}")


def session_file(desktop, profile):
    return os.path.join(profile, "data", desktop.args.application_id, "session", "session.json")


def stored_session(desktop, profile):
    try:
        with open(session_file(desktop, profile)) as stored:
            return json.load(stored)
    except (OSError, ValueError):
        return None  # not written yet, or being replaced


def wait_shell(ui):
    """The signed-in frame: its navigation rail, or this release's news come up over it (the frame
    under a modal does not show to a reader)."""
    navigation = Find(PUSH, "Library", what="the signed-in frame's navigation")
    news = Find(HEADING, "What's new", what="the news over the signed-in frame")
    wait_for("the signed-in frame's navigation, or the news over it", lambda: navigation.first(ui) or news.first(ui))


def sign_in_with_code(desktop, ui, phone):
    field = Find(TEXT, "Phone number")
    ui.press(field)
    ui.type_text(phone)
    wait_for(f"the phone number field to read {phone}", lambda: ui.text_of(ui.wait(field)) == phone)
    codes = len(desktop.service.codes)
    ui.press_named(PUSH, "Send sign-in code")
    wait_for("the stand-in to send a sign-in code", lambda: len(desktop.service.codes) > codes)
    ui.press_named(TEXT, "Sign-in code")
    ui.type_text(desktop.service.codes[-1])
    ui.press_named(PUSH, "Verify code")


def finish_sign_in(desktop, ui, profile, since):
    """Through the terms, if the account has yet to accept them, to the signed-in frame; the session is
    then stored in the fallback file, owner-only. The frame shows before the terms are known and
    gives way to them if the account has not accepted them: whether it will is the stand-in's record
    of the account, which the journey reads with the stored session's token. Returns the index of the
    first request the lasting frame can have made."""
    def terms():
        token = (stored_session(desktop, profile) or {}).get("access_token")
        if not token:
            return None
        try:
            return desktop.service.call("GET", "/api/v1/account/forward-consent?scope=terms", token=token)
        except urllib.error.HTTPError:
            return None  # an ended session's token, not yet replaced
    consent = wait_for("the session to be stored", terms)
    mode = os.stat(session_file(desktop, profile)).st_mode & 0o777
    if mode != 0o600:
        raise JourneyFailed(f"the session file has mode {mode:o}, not 600")
    lasting = since
    if not consent["granted"]:
        pressed = len(desktop.service.requests)
        ui.press_named(PUSH, "Accept terms")
        # The acceptance is sent from the terms page, which had replaced the first frame.
        lasting = desktop.service.wait_index("POST", "/account/forward-consent", pressed)
    wait_shell(ui)
    desktop.service.wait_request("GET", "/telegram/media", since)
    desktop.service.wait_request("GET", "/account/home-layout", since)
    return lasting


def sign_in_by_phone(desktop):
    profile = desktop.path("profile")
    app = App(desktop, profile)
    since = len(desktop.service.requests)
    sign_in_with_code(desktop, app.ui, DEMO_PHONE)
    finish_sign_in(desktop, app.ui, profile, since)


def sign_in_by_qr_and_password(desktop):
    profile = desktop.path("profile-qr")
    app = App(desktop, profile)
    since = len(desktop.service.requests)
    app.ui.press_named(PUSH, "Sign in with a QR code")
    finish_sign_in(desktop, app.ui, profile, since)
    app.ui.close_window()
    app.wait_exit()

    profile = desktop.path("profile-password")
    app = App(desktop, profile)
    since = len(desktop.service.requests)
    sign_in_with_code(desktop, app.ui, PASSWORD_PHONE)
    app.ui.press_named(Atspi.Role.PASSWORD_TEXT, "Two-step verification password")
    app.ui.type_text(PASSWORD)
    app.ui.press_named(PUSH, "Verify and continue")
    finish_sign_in(desktop, app.ui, profile, since)


def signed_in_app(desktop):
    profile = desktop.path("profile")
    seed_session(desktop, profile)
    app = App(desktop, profile)
    wait_shell(app.ui)
    return app


def play_from_home(app, mpris):
    app.ui.press_named(PUSH, "Shuffle play")
    mpris.wait_status("Playing")
    return mpris.title()


def pause_play_next(ui, mpris, first, player):
    """Pause and play again with the one button of `player` (the Find of a control in it), then go
    to the next item."""
    ui.press_named(PUSH, "Pause", near=player)
    mpris.wait_status("Paused")
    ui.press_named(PUSH, "Play", near=player)
    mpris.wait_status("Playing")
    ui.press_named(PUSH, "Next track", near=player)
    wait_for(f"a new title after {first!r}", lambda: mpris.title() not in (None, first))
    mpris.wait_status("Playing")


def mini_player(desktop):
    app = signed_in_app(desktop)
    mpris = Mpris()
    title = play_from_home(app, mpris)
    pause_play_next(app.ui, mpris, title, MINI_PLAYER)


def player_page(desktop):
    app = signed_in_app(desktop)
    mpris = Mpris()
    title = play_from_home(app, mpris)
    # The mini player's title opens the player page, whose transport replaces the mini player's.
    app.ui.press_named(PUSH, isolated(title), near=MINI_PLAYER)
    app.ui.wait(PLAYER_PAGE)
    pause_play_next(app.ui, mpris, title, PLAYER_PAGE)


def library_tracks(ui, count=2):
    """The Tracks list of the library; the titles of its first `count` rows, read at one moment."""
    ui.press_named(PUSH, "Library")
    ui.press_named(TOGGLE, "Tracks")

    def rows():
        names = [row.get_name() for row in ui.find_all(ROW, ".+")]
        return names[:count] if len(names) >= count else None
    return wait_for(f"{count} rows of the Tracks list", rows)


def play_row(ui, mpris, title):
    ui.press(row_named(title))
    wait_for(f"MPRIS to play {title!r}", lambda: mpris.status() == "Playing" and mpris.title() == title)


def favourite_from_mini_player(desktop):
    app = signed_in_app(desktop)
    ui = app.ui
    mpris = Mpris()
    # Play a track of the library that is not a favourite yet.
    library_tracks(ui)
    title = next((r.get_name() for r in ui.find_all(ROW, ".+") if ui.find_all(PUSH, "Add to favorites", r)), None)
    if title is None:
        raise JourneyFailed("no track on screen that is not a favourite")
    play_row(ui, mpris, title)
    since = len(desktop.service.requests)
    ui.press_named(PUSH, "Add to favorites", near=MINI_PLAYER)
    desktop.service.wait_request("PUT", r"/telegram/media/[^/]+/favorite", since)
    ui.wait(Find(PUSH, "Remove from favorites", near=MINI_PLAYER))


def more_actions_of_a_track_row(desktop):
    app = signed_in_app(desktop)
    ui = app.ui
    mpris = Mpris()
    first, second = library_tracks(ui)
    # A row makes its buttons when the pointer comes, or when they are read from the tree: the place
    # of "More actions" is read from the first row, and pressed in the second, whose buttons are not
    # made yet, as a person's pointer finds them.
    first_row = row_named(first)
    more = Find(PUSH, "More actions", within=first_row)

    def place(ui):
        """Where "More actions" stands in a row: both places read at one look."""
        row, button = first_row.first(ui), more.first(ui)
        if row is None or button is None:
            return None
        r, b = (n.get_extents(Atspi.CoordType.SCREEN) for n in (row, button))
        return (b.x - r.x + b.width // 2, b.y - r.y + b.height // 2)
    since = len(desktop.service.requests)
    ui.press(row_named(second), at=place)

    def playing():
        return mpris.status() == "Playing" or desktop.service.seen("GET", r"/telegram/media/[^/]+/content", since)
    wait_for("the row's actions to open", lambda: playing() or ui.shows(PUSH, "\u2068?Play next.*"))
    if playing():
        raise JourneyFailed("pressing the row's More actions started playback")


def sign_out_in_settings(desktop, ui, profile):
    """Settings, the account, Sign out, confirmed: the sign-in screen on its phone step, and the
    profile without the user's session."""
    since = len(desktop.service.requests)
    ui.press_named(PUSH, "Settings")
    ui.press_named(PUSH, isolated("Demo"))
    ui.press_named(PUSH, "Sign out")
    ui.press_named(PUSH, "Sign out", within=Find(Atspi.Role.DIALOG, "Sign out\\?", what="the sign-out confirmation"))
    ui.wait(SIGN_IN_HEADING)
    desktop.service.wait_request("POST", "/auth/logout", since)
    wait_for("the session file to be removed", lambda: not os.path.exists(session_file(desktop, profile)))


def sign_out_from_settings(desktop):
    app = signed_in_app(desktop)
    sign_out_in_settings(desktop, app.ui, app.profile)


def stored_queue(app):
    """The queue the program keeps in its profile, as text ("" while there is none)."""
    preferences = os.path.join(app.profile, "data", app.desktop.args.application_id, "preferences.json")
    try:
        with open(preferences) as stored:
            return next((v for k, v in json.load(stored).items() if k.startswith("playback.queue.")), "")
    except (OSError, ValueError):
        return ""  # not written yet, or being replaced


def wait_mini_player_names(ui, title):
    return ui.wait(Find(PUSH, isolated(title), near=MINI_PLAYER, what=f"the mini player to name {title!r}"))


def restart_signed_in(desktop):
    app = signed_in_app(desktop)
    mpris = Mpris()
    title = play_from_home(app, mpris)
    # Quit once the queue is kept in the profile.
    wait_for("the queue to be kept in the profile", lambda: title in stored_queue(app))
    app.ui.close_window()
    app.wait_exit()
    since = len(desktop.service.requests)
    app = App(desktop, app.profile)
    wait_shell(app.ui)
    # The queue is back: its current item in the mini player.
    wait_mini_player_names(app.ui, title)
    if app.ui.shows(HEADING, "Sign in with Telegram") or desktop.service.seen("POST", "/auth/.*", since):
        raise JourneyFailed("the program asked to sign in again")


def close_at_once_after_a_play(desktop):
    """A queue started just before the window closes is the one the next start brings back."""
    app = signed_in_app(desktop)
    ui = app.ui
    mpris = Mpris()
    earlier = play_from_home(app, mpris)
    wait_for("the first queue to be kept in the profile", lambda: earlier in stored_queue(app))
    library_tracks(ui)
    title = next((r.get_name() for r in ui.find_all(ROW, ".+") if r.get_name() != earlier), None)
    if title is None:
        raise JourneyFailed(f"no track on screen other than {earlier!r}")
    ui.press(row_named(title))
    # The window closes as soon as the program has taken the new item as its current one (the bus
    # names it), while the item is still being opened, as a listener's quick close does.
    wait_for(f"MPRIS to name {title!r}", lambda: mpris.title() == title)
    ui.close_window()
    app.wait_exit()
    app = App(desktop, app.profile)
    wait_shell(app.ui)
    wait_mini_player_names(app.ui, title)


def close_with_a_tooltip_up(desktop):
    """The window closes while a control's tooltip shows and the sound plays: the program pauses
    (which changes the play button's tooltip) and ends, without a critical."""
    app = signed_in_app(desktop)
    ui = app.ui
    mpris = Mpris()
    play_from_home(app, mpris)
    ui.hover(Find(PUSH, "Next track", what="the next button"))
    wait_for("the next button's tooltip to show", ui.tooltip_shown)
    ui.close_window()
    app.wait_exit()


# The stand-in's demo track that the journey of a gone item makes gone: the second of the Tracks list.
GONE_ID, GONE_TITLE = "m010", "Northbound"


def gone_next_item(desktop):
    """The item after the one playing is gone: when the first ends, the mini player names the gone
    item with its failure, and Next plays the item after it."""
    desktop.service.call("POST", "/api/v1/dev/media-faults", {"gone": [GONE_ID]})
    app = signed_in_app(desktop)
    ui = app.ui
    mpris = Mpris()
    first, second, third = library_tracks(ui, 3)
    if second != GONE_TITLE:
        raise JourneyFailed(f"the second track is {second!r}, not {GONE_TITLE!r}")
    play_row(ui, mpris, first)

    # To the last seconds of the first track, as a listener drags the seek bar there, once the
    # program knows its length.
    def known_length():
        metadata = mpris.value("Metadata") or {}
        known = metadata.get("xesam:title") == first and metadata.get("mpris:length", 0) > 2_000_000
        return known and metadata
    metadata = wait_for(f"MPRIS to know the length of {first!r}", known_length)
    mpris.player().call_sync("SetPosition", GLib.Variant("(ox)", (metadata["mpris:trackid"],
                                                                  metadata["mpris:length"] - 2_000_000)),
                             Gio.DBusCallFlags.NONE, GUARD * 1000, None)
    wait_for(f"MPRIS to read {GONE_TITLE!r}", lambda: mpris.title() == GONE_TITLE)
    # The gone item is the current one, with its failure's "Try again" in place of play; its Next
    # is found again as it is pressed, and only while the failure shows.
    failed = Find(PUSH, "Next track", what=f"the mini player naming {GONE_TITLE!r} with Try again",
                  where=lambda ui, n: ui.nearby(n, PUSH, isolated(GONE_TITLE)) and ui.nearby(n, PUSH, "Try again"))
    ui.press(failed)
    wait_for(lambda: f"MPRIS to play {third!r} (it plays {mpris.title()!r}, {mpris.status()})",
             lambda: mpris.status() == "Playing" and mpris.title() == third)
    wait_mini_player_names(ui, third)


def user_traces(desktop, profile, user):
    """What of `user` the profile holds: files and folders whose path names them, and preference keys
    that do. What may stay is the program's own (the window's size, the empty session folder)."""
    found = []
    for root, dirs, files in os.walk(profile):
        for name in dirs + files:
            path = os.path.relpath(os.path.join(root, name), profile)
            if user in path:
                found.append(path)
    preferences = os.path.join(profile, "data", desktop.args.application_id, "preferences.json")
    try:
        with open(preferences) as stored:
            keys = json.load(stored)
    except (OSError, ValueError):
        keys = {}
    return found + [f"preference {key}" for key in keys if user in key]


def home_shows_shelves(desktop, ui, since):
    """Home asked for its layout after request `since` and shows shelves, not a failure in their place."""
    desktop.service.wait_request("GET", "/account/home-layout", since)
    ui.wait(Find(PUSH, "Shuffle play", what="Home's shelves"))
    if ui.shows(name="Your Telegram tracks could not be loaded.*"):
        raise JourneyFailed("Home shows that the library could not be loaded")


def sign_out_then_sign_in_again_by_qr(desktop):
    profile = desktop.path("profile")
    app = App(desktop, profile)
    ui = app.ui
    since = len(desktop.service.requests)
    sign_in_with_code(desktop, ui, DEMO_PHONE)
    # This release's news comes up over Home for an account that has not read it (the stand-in's
    # demo account at its start): the program records it as read, then shows it. Recorded by the
    # frame the terms replaced, it went with that frame; recorded by the lasting one, it shows, and
    # is put away as a listener does.
    lasting = finish_sign_in(desktop, ui, profile, since)
    user = stored_session(desktop, profile)["user_id"]
    desktop.service.wait_request("PATCH", "/engagement/preferences", since)
    if desktop.service.seen("PATCH", "/engagement/preferences", lasting):
        got_it = Find(PUSH, "Got it", what="the news's Got it")
        ui.press(got_it)
        ui.wait_gone(got_it)
    # The library has answered (finish_sign_in): Shuffle play is pressed once.
    mpris = Mpris()
    play_from_home(app, mpris)
    sign_out_in_settings(desktop, ui, profile)
    wait_for(lambda: f"the profile to hold nothing of the user (it holds {user_traces(desktop, profile, user)})",
             lambda: not user_traces(desktop, profile, user))
    since = len(desktop.service.requests)
    ui.press_named(PUSH, "Sign in with a QR code")
    finish_sign_in(desktop, ui, profile, since)
    home_shows_shelves(desktop, ui, since)


def search_sign_out_sign_in_again(desktop):
    """Searched, signed out, signed in again as the same user: the frame opens on Home, and the
    Search field is empty."""
    app = signed_in_app(desktop)
    ui = app.ui
    field = Find(TEXT, "Search", what="the Search field")
    ui.press_named(PUSH, "Search")
    ui.press(field)
    ui.type_text("harbor")
    wait_for("the Search field to read harbor", lambda: ui.text_of(ui.wait(field)) == "harbor")
    sign_out_in_settings(desktop, ui, app.profile)
    since = len(desktop.service.requests)
    sign_in_with_code(desktop, ui, DEMO_PHONE)
    finish_sign_in(desktop, ui, app.profile, since)
    home_shows_shelves(desktop, ui, since)
    ui.press_named(PUSH, "Search")
    text = ui.text_of(ui.wait(field))
    if text:
        raise JourneyFailed(f"the Search field reads {text!r} after signing in again")


def session_ended_while_playing_then_sign_in_again(desktop):
    app = signed_in_app(desktop)
    ui = app.ui
    mpris = Mpris()
    play_from_home(app, mpris)
    # The service forgets every token, as when it restarts; the program's next call is refused, and so
    # is its refresh: the session ends, and what played stops.
    desktop.service.call("POST", "/dev/sessions/end")
    # A call of the program's own is made at once, with no press on a window the session's end may
    # take away: Next on the bus opens the next item, whose content is refused.
    try:
        mpris.player().call_sync("Next", None, Gio.DBusCallFlags.NONE, GUARD * 1000, None)
    except GLib.Error:
        pass  # the session ended first (a poll of the program's), and its player with it
    ui.wait(SIGN_IN_HEADING)
    ui.wait(Find(name="You\u2019ve been signed out.*", what="the session's end"))
    wait_for(lambda: f"playback to stop (MPRIS reads {mpris.status()})", lambda: mpris.status() != "Playing")
    since = len(desktop.service.requests)
    ui.press_named(PUSH, "Sign in with a QR code")
    finish_sign_in(desktop, ui, app.profile, since)
    home_shows_shelves(desktop, ui, since)


def read_whole_tree(ui):
    """Reads the program's tree as a screen reader reviewing the screen does, its cache cleared
    first: every node's state set and name, and the children of every showing one, list rows'
    included (which makes their buttons); then the window's nodes asked for by their states, as a
    reader's flat review does. Returns how many nodes it read."""
    count = 0
    for root in ui.windows():
        if root is None:
            continue
        Atspi.Accessible.clear_cache(root)
        pending = [root]
        while pending:
            node = pending.pop()
            if node is None:
                continue  # a child gone between the count and the ask
            try:
                states = node.get_state_set()
                node.get_name()
                count += 1
                if states is not None and states.contains(Atspi.StateType.SHOWING):
                    pending += [node.get_child_at_index(i) for i in range(node.get_child_count())]
            except GLib.Error:
                continue  # gone while read
        count += read_by_states(root)
    return count


# What a reader's flat review asks the program for: the nodes that show, and those in none of the
# states of a node on its way out (each node's state set is then read in the program).
BY_STATES = (([Atspi.StateType.SHOWING, Atspi.StateType.VISIBLE], Atspi.CollectionMatchType.ALL),
             ([Atspi.StateType.DEFUNCT, Atspi.StateType.TRANSIENT, Atspi.StateType.STALE],
              Atspi.CollectionMatchType.NONE))


def read_by_states(root):
    found = 0
    for states, match in BY_STATES:
        rule = Atspi.MatchRule.new(Atspi.StateSet.new(states), match, {}, Atspi.CollectionMatchType.ALL, [],
                                   Atspi.CollectionMatchType.ALL, [], Atspi.CollectionMatchType.ALL, False)
        try:
            found += len(root.get_matches(rule, Atspi.CollectionSortOrder.CANONICAL, 0, True))
        except GLib.Error:
            pass  # the window went while read
    return found


def follow_as_a_reader():
    """Listens to the program's tree as a screen reader does. Until someone listens, the program's
    accessibility bridge neither keeps its own record of the tree nor reports changes to it; a
    reader's presence makes it walk every node that is added, as each list first shows."""
    listener = Atspi.EventListener.new(lambda event: None)
    for event in ("object:children-changed", "object:state-changed", "object:property-change", "focus:",
                  "window:"):
        listener.register(event)
    return listener


def reading_until(ui, find):
    """Reads the whole tree over and over, as a reader following the screen, until `find` shows;
    then once more."""
    wait_for(lambda: f"{find} to show", lambda: read_whole_tree(ui) and find.first(ui))
    read_whole_tree(ui)


def a_new_reader_connects(desktop, app):
    """A reader connects afresh, as one that starts or a second assistive tool does: a process of its
    own asks the program for its whole tree at once, while this one waits and the program has
    nothing else to do. Every node the program's accessibility bridge still holds is read then,
    those of a page that has just closed too; a critical logged while it answered fails here."""
    done = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "new_reader.py"),
                           str(app.process.pid)], env=os.environ.copy(), capture_output=True, text=True,
                          timeout=GUARD)
    if done.returncode != 0:
        raise JourneyFailed(f"a new reader could not read the program: {done.stderr.strip()}")
    check_log_clean(desktop)


def wait_closed(node, what):
    """Waits until the widget of `node`, a node read earlier, is gone: the program no longer knows
    the node, or it says it is defunct."""
    def gone():
        try:
            Atspi.Accessible.clear_cache(node)
            states = node.get_state_set()
        except GLib.Error:
            return True
        return states is None or states.contains(Atspi.StateType.DEFUNCT)

    def still():
        """What the node still says of itself and of the nodes above it."""
        said, at = [], node
        try:
            while at is not None and len(said) < 12:
                states = [s.value_nick for s in at.get_state_set().get_states()]
                said.append(f"{at.get_role_name()} {at.get_name()!r} {states}")
                at = at.get_parent()
        except GLib.Error:
            pass  # gone while read
        return f"{what} to close (it says: {' < '.join(said)})"
    wait_for(still, gone)


def press_key(ui, name):
    """Presses and releases the key of keysym `name` ("Escape") on the focused window."""
    keycode = ui.x.keysym_to_keycode(XK.string_to_keysym(name))
    xtest.fake_input(ui.x, X.KeyPress, keycode)
    xtest.fake_input(ui.x, X.KeyRelease, keycode)
    ui.x.sync()


def a_reader_reads_every_screen(desktop):
    """A screen reader reviews the whole tree right after Chats and the Library first show their
    lists, while the language changes to Persian and back, and while the user signs out and in
    again; a new reader connects after Settings opens and closes, after one of its sections replaces
    another and after the sign-out (the journeys fail on any critical in the program's log)."""
    listener = follow_as_a_reader()  # noqa: F841 - kept listening for the whole journey
    app = signed_in_app(desktop)
    ui = app.ui
    a_new_reader_connects(desktop, app)
    settings_heading = Find(HEADING, "Settings", what="the Settings page")
    ui.press_named(PUSH, "Settings")
    reading_until(ui, settings_heading)
    a_new_reader_connects(desktop, app)
    page = ui.wait(settings_heading)
    press_key(ui, "Escape")
    wait_closed(page, "the Settings page")
    a_new_reader_connects(desktop, app)
    for tab, shown in (("Chats", Find(ROW, ".+", what="the chats' rows")),
                       ("Library", Find(TOGGLE, "Tracks", what="the Library's tabs"))):
        ui.press_named(PUSH, tab)
        reading_until(ui, shown)
    ui.press_named(TOGGLE, "Tracks")
    reading_until(ui, Find(ROW, ".+", what="the tracks' rows"))
    ui.press_named(PUSH, "Settings")
    # Each language's own words: the language row, the choice, and the page's heading after it.
    for language, to, heading in (("Language", "فارسی", "تنظیمات"), ("زبان", "English", "Settings")):
        ui.press_named(PUSH, language)
        ui.press_named(RADIO, to)
        reading_until(ui, Find(HEADING, heading, what=f"Settings in {to}"))
    # One section replaces another.
    shown = ui.wait(Find(HEADING, "Appearance and language", what="the first section"))
    for section in ("Playback", "Appearance and language"):
        ui.press_named(PUSH, section)
        wait_closed(shown, "the section before")
        shown = ui.wait(Find(HEADING, section, what=f"the {section} section"))
        read_whole_tree(ui)
        a_new_reader_connects(desktop, app)
    ui.press_named(PUSH, "Back")
    navigation = Find(PUSH, "Settings", what="the navigation")
    reading_until(ui, navigation)
    frame = ui.wait(navigation)
    sign_out_in_settings(desktop, ui, app.profile)
    read_whole_tree(ui)
    wait_closed(frame, "the signed-in frame")
    a_new_reader_connects(desktop, app)
    since = len(desktop.service.requests)
    ui.press_named(PUSH, "Sign in with a QR code")
    reading_until(ui, Find(PUSH, "Library", what="the signed-in frame's navigation"))
    finish_sign_in(desktop, ui, app.profile, since)
    ui.press_named(PUSH, "Chats")
    reading_until(ui, Find(ROW, ".+", what="the chats' rows"))


def a_reader_stays_while_the_player_page_opens_and_closes(desktop):
    """With a reader connected all along, the player page opens from the mini player's title while
    playing, is read whole (its queue's rows and the controls they paint among it), and closes; a
    new reader then connects while the program's bridge still holds the page's nodes, and reads
    them all without a critical or an abort. The same after a playlist's menu (a popover) and its
    Delete playlist dialog, cancelled."""
    listener = follow_as_a_reader()  # noqa: F841 - kept listening for the whole journey
    app = signed_in_app(desktop)
    ui = app.ui
    mpris = Mpris()
    title = play_from_home(app, mpris)
    ui.press_named(PUSH, isolated(title), near=MINI_PLAYER)
    reading_until(ui, PLAYER_PAGE)
    page = ui.wait(PLAYER_PAGE)
    # What the queue's rows paint, read with the page: each must still answer once the page is gone.
    painted = ui.find_all(PUSH, "More actions")
    ui.press_named(PUSH, "Close")
    wait_closed(page, "the player page")
    for control in painted:
        wait_closed(control, "a queue row's More actions")
    a_new_reader_connects(desktop, app)
    if app.process.poll() is not None:
        raise JourneyFailed(f"the program ended with {app.process.returncode} as a new reader connected")
    read_whole_tree(ui)
    a_new_reader_connects(desktop, app)
    ui.press_named(PUSH, "Library")
    ui.press_named(TOGGLE, "Playlists")
    ui.press(Find(ROW, "\u2068Evening mix\u2069 · .*"))
    heading = Find(HEADING, isolated("Evening mix"), what="the playlist's page")
    ui.press_named(PUSH, "More actions", near=heading)
    # The playlist's menu (a popover) read while open, then its Delete playlist's dialog, cancelled.
    reading_until(ui, Find(PUSH, "Delete playlist", what="the playlist's menu"))
    ui.press_named(PUSH, "Delete playlist")
    dialog = Find(Atspi.Role.DIALOG, "Delete playlist", what="the Delete playlist dialog")
    reading_until(ui, dialog)
    shown = ui.wait(dialog)
    ui.press_named(PUSH, "Cancel")
    wait_closed(shown, "the Delete playlist dialog")
    a_new_reader_connects(desktop, app)


def a_page_read_and_closed(desktop, app, shown, close):
    """The page that `shown` finds is read whole as a reader following the screen does, then closed
    by `close()`; once it is gone a new reader connects and reads what the program still holds."""
    ui = app.ui
    reading_until(ui, shown)
    page = ui.wait(shown)
    close()
    wait_closed(page, str(shown))
    a_new_reader_connects(desktop, app)


def a_reader_goes_through_a_whole_session(desktop):
    """With a reader listening all along, a new user signs in by QR code from an empty profile and
    opens every page the program has: Home and the pages it opens, Search with its results, Chats and
    a chat, the Library's tabs and the pages of a playlist and an artist, the video page, the player
    page, the queue, Settings with each section and the pages and sheets they open, switching to
    Persian and back half way; the user signs out at the end. After each page closes a new reader
    connects and reads the whole tree (the journeys fail on any warning or critical in the log)."""
    listener = follow_as_a_reader()  # noqa: F841 - kept listening for the whole journey
    app = App(desktop, desktop.path("profile"))
    ui = app.ui
    mpris = Mpris()

    def back():
        ui.press_named(PUSH, "Back")

    def escape():
        press_key(ui, "Escape")

    def close():
        ui.press_named(PUSH, "Close")

    # Sign-in by QR code; this release's news comes up over Home and is put away.
    reading_until(ui, SIGN_IN_HEADING)
    signing_in = ui.wait(SIGN_IN_HEADING)
    since = len(desktop.service.requests)
    ui.press_named(PUSH, "Sign in with a QR code")
    reading_until(ui, Find(Atspi.Role.IMAGE, "QR code.*", what="the QR code"))
    finish_sign_in(desktop, ui, app.profile, since)
    wait_closed(signing_in, "the sign-in screen")
    a_page_read_and_closed(desktop, app, Find(HEADING, "What's new", what="the news"),
                           lambda: ui.press_named(PUSH, "Got it"))

    # Home, and the notifications its bar opens (its Customize home opens Your shelves, as the
    # Library's tab does below).
    reading_until(ui, Find(PUSH, "Shuffle play", what="Home's shelves"))
    ui.press_named(PUSH, "Notifications.*")
    a_page_read_and_closed(desktop, app, Find(HEADING, "Notifications", what="the notifications"), back)

    # Search, with a query and its results; each page of the navigation, once it has given way to the
    # next, is read by a new reader.
    ui.press_named(PUSH, "Search")
    ui.press(Find(TEXT, "Search", what="the Search field"))
    ui.type_text("harbor")
    reading_until(ui, Find(ROW, ".*Harbor.*", what="the search's results"))
    a_new_reader_connects(desktop, app)

    # Chats, and a chat.
    ui.press_named(PUSH, "Chats")
    reading_until(ui, Find(ROW, ".+", what="the chats' rows"))
    a_new_reader_connects(desktop, app)
    ui.press(row_named("Saved Messages"))
    a_page_read_and_closed(desktop, app, Find(HEADING, "Saved Messages", what="the chat's page"), back)

    # The Library's tabs, and the pages and sheets they open.
    ui.press_named(PUSH, "Library")
    for tab in ("Favorites", "Tracks", "Videos", "Downloads"):
        ui.press_named(TOGGLE, tab)
        reading_until(ui, Find(Atspi.Role.LIST, tab, what=f"the {tab} list"))
        a_new_reader_connects(desktop, app)  # the tab before has given way
    ui.press_named(PUSH, "Storage limit")
    a_page_read_and_closed(desktop, app, Find(Atspi.Role.RADIO_BUTTON, ".+", what="the storage limit's choices"),
                           escape)
    ui.press_named(TOGGLE, "Playlists")
    ui.press(Find(ROW, "\u2068Evening mix\u2069 · .*", what="the playlist's row"))
    a_page_read_and_closed(desktop, app, Find(HEADING, isolated("Evening mix"), what="the playlist's page"), back)
    ui.press_named(TOGGLE, "Artists")
    ui.press(Find(ROW, "Anna Reed", what="the artist's row"))
    a_page_read_and_closed(desktop, app, Find(HEADING, ".*Anna Reed.*", what="the artist's page"), back)
    ui.press_named(TOGGLE, "Your shelves")
    a_page_read_and_closed(desktop, app, Find(HEADING, "Your shelves", what="Your shelves"), back)

    # The video page, playing a video of the Videos list. While a video plays each look at the tree
    # takes seconds on a loaded machine, and aiming takes several looks: the title that opens the
    # page is pressed while the video is paused (on the bus, at once), the page is read while it
    # plays, and the video is paused again once the page is closed.
    ui.press_named(TOGGLE, "Videos")
    video = "Live at the Hall"
    ui.press(row_named(video))
    wait_for(f"MPRIS to play {video!r}", lambda: mpris.status() == "Playing" and mpris.title() == video)
    for call, status in (("Pause", "Paused"), ("Play", "Playing")):
        if call == "Play":
            ui.press_named(PUSH, isolated(video), near=MINI_PLAYER)
            ui.wait(PLAYER_PAGE)
        mpris.player().call_sync(call, None, Gio.DBusCallFlags.NONE, GUARD * 1000, None)
        mpris.wait_status(status)
    a_page_read_and_closed(desktop, app, PLAYER_PAGE, escape)
    mpris.player().call_sync("Pause", None, Gio.DBusCallFlags.NONE, GUARD * 1000, None)
    mpris.wait_status("Paused")

    # The player page playing a track, with its queue; then the queue beside the mini player, closed
    # and opened again.
    ui.press_named(TOGGLE, "Tracks")
    title = wait_for("a track's row", lambda: (ui.find_all(ROW, ".+") or [None])[0]).get_name()
    play_row(ui, mpris, title)
    ui.press_named(PUSH, isolated(title), near=MINI_PLAYER)
    ui.wait(PLAYER_PAGE)
    a_page_read_and_closed(desktop, app, Find(ROW, "Now playing", what="the player page's queue"), close)
    queue = Find(Atspi.Role.LIST, "Queue", what="the queue")
    if not queue.first(ui):
        ui.press_named(PUSH, "Queue", near=MINI_PLAYER)
    a_page_read_and_closed(desktop, app, queue, lambda: ui.press_named(PUSH, "Close", near=queue))
    ui.press_named(PUSH, "Queue", near=MINI_PLAYER)
    reading_until(ui, queue)

    # Settings, each section in turn, and the pages and sheets they open.
    ui.press_named(PUSH, "Settings")
    reading_until(ui, Find(HEADING, "Settings", what="Settings"))
    sections = (
        ("\u2068Demo\u2069", "Account", [("Signed-in devices", Find(HEADING, "Signed-in devices"), back)]),
        ("Appearance and language", "Appearance and language", []),
        ("Playback", "Playback", [("Equalizer", Find(RADIO, "More bass"), close)]),
        ("Home and library", "Home and shelves", [("Your month in music", Find(HEADING, "Your month in music"), back)]),
        ("Downloads and storage", "Downloads and storage", []),
        ("Notifications", "Notify me about", []),
        ("Privacy", "Privacy and permissions", [("Data and access", Find(HEADING, "Data and access"), back)]),
        ("Help and support", "Inbox", [("Help", Find(HEADING, "Help"), back)]),
        ("About Corvanta", "Product and community", [("Ideas and requests", Find(HEADING, "Ideas and requests"), back)]),
    )
    shown = None
    for section, heading, pages in sections:
        row = Find(PUSH, section, what=f"the {section} row")
        ui.scroll_into_view(row)
        ui.press(row)
        if shown is not None:
            wait_closed(shown, "the section before")
            a_new_reader_connects(desktop, app)
        reading_until(ui, Find(HEADING, heading, what=f"the {section} section"))
        for opener, page, leave in pages:
            ui.press_named(PUSH, opener)
            a_page_read_and_closed(desktop, app, page, leave)
        shown = ui.wait(Find(HEADING, heading, what=f"the {section} section"))
        if section == "Appearance and language":
            # Half way, Persian and back: each language's own words for the row, the choice and the
            # heading after it.
            for language, to, settings in (("Language", "فارسی", "تنظیمات"), ("زبان", "English", "Settings")):
                row = ui.press_named(PUSH, language)
                ui.press_named(RADIO, to)
                wait_closed(row, "the section in the language before")
                reading_until(ui, Find(HEADING, settings, what=f"Settings in {to}"))
                a_new_reader_connects(desktop, app)
            shown = ui.wait(Find(HEADING, heading, what="the section"))
    a_page_read_and_closed(desktop, app, Find(HEADING, "Settings", what="Settings"), back)

    # Sign-out.
    frame = ui.wait(Find(PUSH, "Library", what="the signed-in frame"))
    sign_out_in_settings(desktop, ui, app.profile)
    reading_until(ui, SIGN_IN_HEADING)
    wait_closed(frame, "the signed-in frame")
    a_new_reader_connects(desktop, app)


JOURNEYS = {
    "SignInByPhone": sign_in_by_phone,
    "SignInByQrAndPassword": sign_in_by_qr_and_password,
    "PlayPauseNextFromTheMiniPlayer": mini_player,
    "PlayPauseNextOnThePlayerPage": player_page,
    "FavouriteFromTheMiniPlayer": favourite_from_mini_player,
    "MoreActionsOfATrackRow": more_actions_of_a_track_row,
    "SignOutFromSettings": sign_out_from_settings,
    "RestartSignedIn": restart_signed_in,
    "PlayCloseAtOnceStartAgain": close_at_once_after_a_play,
    "CloseWithATooltipUp": close_with_a_tooltip_up,
    "TheNextItemIsGone": gone_next_item,
    "SignOutThenSignInAgainByQr": sign_out_then_sign_in_again_by_qr,
    "SessionEndedWhilePlayingThenSignInAgain": session_ended_while_playing_then_sign_in_again,
    "SearchSignOutSignInAgain": search_sign_out_sign_in_again,
    "AReaderReadsEveryScreen": a_reader_reads_every_screen,
    "AReaderStaysWhileThePlayerPageOpensAndCloses": a_reader_stays_while_the_player_page_opens_and_closes,
    "AReaderGoesThroughAWholeSession": a_reader_goes_through_a_whole_session,
}


def report(desktop):
    """What the journey saw, for a failure: the stand-in's last requests, the program's log and the
    named controls on screen."""
    print("-- last requests:", desktop.service.requests[-15:])
    for name in sorted(os.listdir(desktop.root)):
        if name.startswith("app-") and name.endswith(".log"):
            with open(desktop.path(name), errors="replace") as log:
                print(f"-- {name} (end):\n" + log.read()[-3000:])
    if desktop.apps and desktop.apps[-1].alive():
        try:
            named = desktop.apps[-1].ui.find_all(name=".+")
            print("-- named on screen:", ", ".join(f"{n.get_role_name()} {n.get_name()!r}" for n in named[:120]))
        except Exception:  # noqa: BLE001 - a report is best effort
            pass


# What the program's log may hold without failing a journey: warnings of the environment the
# journeys run it in, not of the program. Each is matched whole against a line of the log.
ALLOWED_WARNINGS = (
    # The journeys' session bus has no secret service on purpose (the session is read from its file).
    r"\*\* \(\S+:\d+\): WARNING \*\*: [\d:.]+: The session is kept in a file, not in the keyring: the keyring "
    r"cannot be read: The name org\.freedesktop\.secrets was not provided by any \.service files",
)

# A line of the log that fails the journey: a warning or a critical, with a domain (a library's) or
# without (the program's own), a cast of an object already freed, an error no handler took.
FAULT = re.compile(r"(?:^|[-\s])(?:WARNING|CRITICAL) \*\*|invalid unclassed pointer|Unhandled error in the user interface")


def log_faults(desktop):
    faults = []
    for name in sorted(os.listdir(desktop.root)):
        if name.startswith("app-") and name.endswith(".log"):
            with open(desktop.path(name), errors="replace") as log:
                faults += [f"{name}: {line.rstrip()}" for line in log
                           if FAULT.search(line) and not any(re.fullmatch(a, line.rstrip()) for a in ALLOWED_WARNINGS)]
    return faults


def check_log_clean(desktop):
    """A critical or a warning the program logged (a failed check of an argument, such as a call on a
    widget already gone; a toolkit's complaint about how it is used), or a cast of an object already
    freed, fails the journey, though what it did went through."""
    faults = log_faults(desktop)
    if faults:
        raise JourneyFailed(f"the program logged {len(faults)} warnings or criticals:\n" + "\n".join(faults[:20]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--application-id", required=True)
    parser.add_argument("--media-cache", required=True)
    parser.add_argument("journey", choices=sorted(JOURNEYS))
    args = parser.parse_args()
    started = time.monotonic()
    desktop = Desktop(args)
    try:
        desktop.start()
        Atspi.init()
        JOURNEYS[args.journey](desktop)
        # Every run ends well, also the last, which the journey leaves open.
        for app in desktop.apps:
            app.end()
        check_log_clean(desktop)
    except Exception:  # noqa: BLE001 - any failure fails the journey, with what it saw
        traceback.print_exc()
        report(desktop)
        return 1
    finally:
        desktop.close()
    print(f"{args.journey}: passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
