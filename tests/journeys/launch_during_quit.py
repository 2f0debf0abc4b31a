#!/usr/bin/python3
"""By hand, not a test: closes the program's playing window and launches the program again 0-50 ms
later, over and over, and counts how many windows each try ends with. Each try must end with one:
the quit called off (the first run goes on, the second process ends with 0), or the second process
running as the program once the first has ended. It stops at the first try that does not.

    launch_during_quit.py --bundle B --service S --application-id ID --media-cache DIR [--tries N]
"""
import argparse
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journeys as J  # noqa: E402
from Xlib import X  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    for name in ("--bundle", "--service", "--application-id", "--media-cache"):
        parser.add_argument(name, required=True)
    parser.add_argument("--tries", type=int, default=100)
    args = parser.parse_args()
    desktop = J.Desktop(args)
    counts = {}
    try:
        desktop.start()
        J.Atspi.init()
        app = J.signed_in_app(desktop)
        mpris = J.Mpris()
        J.play_from_home(app, mpris)
        J.wait_for("the queue to be kept", lambda: mpris.title() in J.stored_queue(app))
        x = app.ui.x
        pid_atom = x.intern_atom("_NET_WM_PID")

        def windows(pids):
            shown = 0
            for window in x.screen().root.query_tree().children:
                try:
                    pid = window.get_full_property(pid_atom, X.AnyPropertyType)
                    attributes = window.get_attributes()
                except Exception:  # noqa: BLE001 - gone while read
                    continue
                if (pid and pid.value[0] in pids and attributes.map_state == X.IsViewable
                        and not attributes.override_redirect):
                    shown += 1
            return shown

        for i in range(args.tries):
            mpris.proxy = None  # the program on the bus may be another run
            J.wait_for("a window", lambda: windows([app.process.pid]) == 1)
            if mpris.status() != "Playing":
                app.ui.press_named(J.PUSH, "Play", near=J.MINI_PLAYER)
                mpris.wait_status("Playing")
            delay = random.uniform(0, 0.050)
            app.ui.close_window()
            time.sleep(delay)
            second = J.App(desktop, app.profile)

            def settled():
                if second.alive():
                    return windows([second.process.pid]) >= 1 and not app.alive()
                return second.process.returncode != 0 or windows([app.process.pid]) >= 1 or not app.alive()
            J.wait_for("the try to settle", settled, guard=30)
            shown = windows([p.process.pid for p in (app, second) if p.alive()])
            outcome = (f"{shown} window(s); first run {'goes on' if app.alive() else 'ended'}, second process "
                       f"{'runs' if second.alive() else f'ended with {second.process.returncode}'}")
            counts[outcome] = counts.get(outcome, 0) + 1
            print(f"try {i}, {delay * 1000:.0f} ms: {outcome}", flush=True)
            if shown != 1:
                break
            if second.alive():
                app = second
    finally:
        print("counts:", counts, flush=True)
        desktop.close()


if __name__ == "__main__":
    main()
