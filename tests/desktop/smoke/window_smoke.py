#!/usr/bin/env python3
"""Smoke test of the real window: starts Xvfb and WebKitWebDriver, lets the driver start the program in
its automation mode with an empty data folder, and checks that the window opens at its size, the page
renders under its content-security policy, the command bridge answers from the native side, and the
resize event reaches the page. A screenshot of the page is kept in the output folder.

    window_smoke.py <program> <output folder>
"""

import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop_harness import Driver, check, free_port, start_xvfb, wait_for  # noqa: E402
from desktop_harness import Failure as SmokeFailure  # noqa: E402


def bridge(driver, cmd, args=None):
    return driver.bridge(cmd, args)




def run_checks(driver, output):
    wait_for("the page", lambda: driver.script(
        "return document.readyState === 'complete' && location.href.startsWith('qn://app/')"))
    page = "return location.href.split('#')[0]"  # the pages choose their view by the hash
    check(driver.script(page) == "qn://app/index.html", "the window does not show the page")
    check(driver.script("return document.title") == "Rariruzadidav", "the page has the wrong title")

    size = driver.script("return [window.innerWidth, window.innerHeight]")
    check(size == [1120, 760], f"the window opened at {size}, not 1120 x 760")

    # The page as it first renders (its script fills the mount element; two frames let it paint).
    wait_for("the page to render", lambda: driver.script(
        "const root = document.getElementById('root'); return !root || root.childNodes.length > 0"))
    driver.async_script("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)))")
    shot = driver.in_session("GET", "/screenshot")
    os.makedirs(output, exist_ok=True)
    with open(os.path.join(output, "window.png"), "wb") as f:
        f.write(base64.b64decode(shot))

    # The page's own files load under the policy: its images (the icon, logos) and its web fonts.
    loaded = driver.async_script("""
        const done = arguments[0];
        document.fonts.ready.then(() => {
            const images = [...document.images].map((img) => [img.getAttribute('src'), img.complete && img.naturalWidth > 0]);
            const faces = [...document.fonts].map((face) => [face.family, face.status]);
            done({ images, faces });
        });
    """)
    broken = [src for src, ok in loaded["images"] if not ok]
    check(not broken, f"images did not load: {broken}")
    if loaded["faces"]:
        check(any(status == "loaded" for _, status in loaded["faces"]), f"no web font loaded: {loaded['faces']}")

    # The policy header is enforced: an inline script does not run.
    blocked = driver.script("""
        const s = document.createElement('script');
        s.textContent = 'window.__smokeInline = true';
        document.head.appendChild(s);
        return window.__smokeInline === undefined;
    """)
    check(blocked, "an inline script ran: the content-security policy is not applied")

    # Commands reach the native side and come back as reply texts.
    check(bridge(driver, "x") == {"error": "Command x not found"}, "unknown command")
    check(bridge(driver, "plugin:window|set_title", {"title": "x"}) ==
          {"error": "Command plugin:window|set_title not allowed by ACL"}, "shell command outside the grant")
    check(bridge(driver, "plugin:window|is_maximized") == {"ok": False}, "is_maximized")

    # The injected drag-region script: a press and move directly on a region asks to drag, a double click
    # there asks to toggle maximise, and a control inside a region is left alone.
    driver.script("""
        window.__smokePosted = [];
        const handler = window.webkit.messageHandlers.qn;
        const post = handler.postMessage.bind(handler);
        handler.postMessage = (text) => { window.__smokePosted.push(JSON.parse(text).cmd); return post(text); };
        const region = document.createElement('div');
        region.id = 'smoke-region';
        region.setAttribute('data-qn-drag-region', '');
        region.style.cssText = 'position:fixed;left:300px;top:300px;width:300px;height:60px;background:#eee;' +
            'z-index:2147483647';
        const button = document.createElement('button');
        button.id = 'smoke-control';
        button.textContent = 'x';
        region.appendChild(button);
        document.body.appendChild(region);
        return true;
    """)
    # The events are dispatched as the page sees them: simulated pointer input is timed by a loaded machine
    # and can turn two presses into a double click or the other way round.
    driver.script("""
        const region = document.getElementById('smoke-region');
        const control = document.getElementById('smoke-control');
        const fire = (target, type, detail, buttons) =>
            target.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, buttons, detail }));
        const pressAndMove = (target) => {
            fire(target, 'mousedown', 1, 1);
            fire(target, 'mousemove', 0, 1);
            fire(target, 'mouseup', 1, 0);
        };
        pressAndMove(control);   // a control inside a region is left alone
        pressAndMove(region);    // drag
        fire(region, 'mousedown', 1, 1);
        fire(region, 'mouseup', 1, 0);
        fire(region, 'mousedown', 2, 1);  // double click: toggle maximise
        fire(region, 'mouseup', 2, 0);
        return true;
    """)
    posted = driver.script("return window.__smokePosted")
    check(posted == ["plugin:window|start_dragging", "plugin:window|internal_toggle_maximize"],
          f"the drag regions posted {posted}")
    driver.script("document.getElementById('smoke-region').remove(); return true")

    # The view stays on our own page: no new windows, no navigation elsewhere.
    driver.script("window.open('qn://app/index.html'); window.open('https://example.com/'); return true")
    driver.script("location.href = arguments[0]; return true", f"http://127.0.0.1:{free_port()}/")
    time.sleep(0.5)
    check(len(driver.in_session("GET", "/window/handles")) == 1, "the page opened another window")
    check(driver.script(page) == "qn://app/index.html", "the page navigated away")

    # The resize event reaches the page's handlers.
    listened = driver.async_script("""
        const done = arguments[0];
        window.__smokeResizes = [];
        window.__QN_IPC__ = { callbacks: {}, emit: (event, payload) => window.__smokeResizes.push([event, payload]) };
        window.webkit.messageHandlers.qn.postMessage(JSON.stringify({
            cmd: 'plugin:event|listen', args: { event: 'qn://resize', handler: 1 } })).then(done);
    """)
    check(isinstance(json.loads(listened).get("ok"), int), f"listen answered {listened}")
    driver.in_session("POST", "/window/rect", {"width": 1000, "height": 700})
    resized = wait_for("the resize event", lambda: driver.script("return window.__smokeResizes"))
    event, payload = resized[-1]
    check(event == "qn://resize" and payload.get("width", 0) > 0 and payload.get("height", 0) > 0,
          f"resize event {resized[-1]!r}")

    # The window does not shrink below its smallest size.
    driver.in_session("POST", "/window/rect", {"width": 600, "height": 400})
    time.sleep(0.5)
    inner = driver.script("return [window.innerWidth, window.innerHeight]")
    check(inner[0] >= 900 and inner[1] >= 600, f"the window shrank to {inner}")



def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, output = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for tool in ("Xvfb", "WebKitWebDriver"):
        if shutil.which(tool) is None:
            print(f"smoke: {tool} is not installed", file=sys.stderr)
            return 1

    home = tempfile.mkdtemp(prefix="qn-smoke-")
    processes = []
    driver = None
    try:
        xvfb, display = start_xvfb()
        processes.append(xvfb)
        env = dict(os.environ, DISPLAY=display, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"))
        env.pop("WAYLAND_DISPLAY", None)
        env["GDK_BACKEND"] = "x11"
        port = free_port()
        log = open(os.path.join(home, "driver.log"), "w")
        processes.append(subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=env, stdout=log,
                                          stderr=subprocess.STDOUT, start_new_session=True))
        driver = Driver(port)
        driver.wait_ready(20)
        driver.new_session(program, ["--automation"])
        run_checks(driver, output)
        print("smoke: the window opened, rendered and answered; screenshot in", output)
        return 0
    except SmokeFailure as failure:
        print(f"smoke: {failure}", file=sys.stderr)
        log_path = os.path.join(home, "driver.log")
        if os.path.exists(log_path):
            with open(log_path) as f:
                sys.stderr.write(f.read()[-4000:])
        return 1
    finally:
        if driver is not None:
            driver.close()
        for process in reversed(processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM) if process.args[0] == "WebKitWebDriver" else process.terminate()
                except ProcessLookupError:
                    pass
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
