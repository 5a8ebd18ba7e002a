#!/usr/bin/env python3
"""Smoke test of the real window: starts Xvfb and WebKitWebDriver, lets the driver start the program in
its automation mode with a data folder holding only the built-in documents, and checks that the window
opens at its size, every page renders its Chinese text with glyphs, a button scrolled to the top edge takes
a click there, a dialog opened over another dims it, the page renders under its content-security policy,
the command bridge answers from the native side, and the resize event reaches the page. Nothing may go
beyond loopback. Screenshots of the first render (window.png), of every page (page-<id>.png) and of two
stacked dialogs (dialogs.png) are kept in the output folder for a person to look at.

    window_smoke.py <program> <output folder>
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop_harness import Driver, OutboundTripwire, check, free_port, nav_button, start_xvfb, wait_for  # noqa: E402
from desktop_harness import Failure as SmokeFailure  # noqa: E402
from fixtures import DATA_FOLDER_NAME, seed_builtin_documents  # noqa: E402

PAGES = [("home", "首页"), ("models", "模型广场"), ("catalog", "供应商"), ("accounts", "我的账号"), ("usage", "用量"),
         ("connect", "接入工具")]
DIALOG = "//div[@role='dialog']"


def bridge(driver, cmd, args=None):
    return driver.bridge(cmd, args)


def show_page(driver, page_id, title):
    driver.click(driver.wait_element(f"the {title} button", nav_button(title)))
    driver.wait_element(f"the {title} page", f"//main[@data-page='{page_id}']//h1[normalize-space()='{title}']")
    wait_for(f"the {title} page to load", lambda: driver.script(
        "return !document.querySelector('main').innerText.includes('正在加载')"))


def visit_pages(driver, output):
    """Every page draws each of its Chinese characters with a glyph (no empty boxes); a screenshot of each."""
    for page_id, title in PAGES:
        show_page(driver, page_id, title)
        glyphs = driver.probe("missing-glyphs")
        check(glyphs.get("checked", 0) > 10, f"{title}: {glyphs!r}")
        check(not glyphs.get("missing"), f"{title}: characters without a glyph: {glyphs.get('missing')}")
        driver.screenshot(os.path.join(output, f"page-{page_id}.png"))


def click_at_top_edge(driver):
    """A row's button scrolled to the top edge of the page is below the title bar, and a click there
    reaches it instead of the title bar's drag region."""
    show_page(driver, "catalog", "供应商")
    ids = driver.script("""
        return [...document.querySelectorAll('li[data-provider]')]
            .filter((row) => [...row.querySelectorAll('button')].some((b) => b.textContent.trim() === '添加 Key'))
            .map((row) => row.dataset.provider);
    """)
    check(len(ids) > 10, f"the providers page lists {len(ids)} providers that take a key")
    provider = ids[len(ids) // 2]
    hit = driver.probe("top-edge-hit", f"li[data-provider='{provider}'] .provider-actions .button")
    check(hit.get("scrolled", 0) > 0 and hit.get("hitsTarget"), f"a click at the top edge would hit {hit!r}")
    driver.pointer_click(hit["x"], hit["y"])
    title = driver.text(driver.wait_element("the add-key dialog", f"{DIALOG}//h2"))
    check(title.startswith("添加 "), f"the click at the top edge opened {title!r}")
    driver.click(driver.wait_element("the cancel button", f"{DIALOG}//button[normalize-space()='取消']"))
    wait_for("the dialog to close", lambda: not driver.find_all(DIALOG), 10)


def stacked_dialogs(driver, output):
    """The correction form opened from a model's dialog dims that dialog."""
    show_page(driver, "models", "模型广场")
    driver.click(driver.wait_element("a model card", "//button[contains(@class,'model-card')]"))
    driver.click(driver.wait_element("the correction button", f"{DIALOG}//button[normalize-space()='纠错']"))
    wait_for("the correction form over the model", lambda: len(driver.find_all(DIALOG)) == 2, 10)
    stacked = driver.probe("stacked-dialogs")
    check(stacked.get("dimmed") is True, f"the lower dialog is not dimmed: {stacked!r}")
    driver.async_script("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)))")
    driver.screenshot(os.path.join(output, "dialogs.png"))
    for _ in range(2):
        driver.click(driver.find_all(f"{DIALOG}//button[@aria-label='关闭']")[-1])
    wait_for("both dialogs to close", lambda: not driver.find_all(DIALOG), 10)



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
    os.makedirs(output, exist_ok=True)
    driver.screenshot(os.path.join(output, "window.png"))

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

    visit_pages(driver, output)
    click_at_top_edge(driver)
    stacked_dialogs(driver, output)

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
    # The page's own commands (a page refreshing its figures) may be posted meanwhile; only the window's count.
    posted = [cmd for cmd in driver.script("return window.__smokePosted") if cmd.startswith("plugin:window|")]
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
    tripwire = OutboundTripwire()
    driver = None
    try:
        xvfb, display = start_xvfb()
        processes.append(xvfb)
        env = dict(os.environ, DISPLAY=display, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"))
        env.update(tripwire.environment())
        seed_builtin_documents(os.path.join(env["XDG_DATA_HOME"], DATA_FOLDER_NAME))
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
        tripwire.check()
        print("smoke: the window opened, rendered and answered; screenshots in", output)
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
        tripwire.close()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
