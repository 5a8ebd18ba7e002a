"""Drives the real program for the end-to-end tests: a private X server, WebKitWebDriver starting the
program in its automation mode, the page's command bridge, element look-ups as a user sees the page, and
plain HTTP to the local gateway. Every wait is bounded."""

import base64
import json
import os
import re
import resource
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

from fixtures import DATA_FOLDER_NAME, REPO, seed_builtin_documents
from screen_capture import xwd_to_png


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def paths_under_keyring(name, usage, count=1):
    """The script's `count` path arguments, made absolute. Ends the script with status 2, after saying why, when
    it got another number of them or does not run under tests/desktop/keyring/with_keyring."""
    if len(sys.argv) != count + 1:
        print(usage, file=sys.stderr)
        sys.exit(2)
    if not os.environ.get("QN_KEYRING_TEST"):
        print(f"{name}: run under tests/desktop/keyring/with_keyring", file=sys.stderr)
        sys.exit(2)
    return [os.path.abspath(argument) for argument in sys.argv[1:]]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(description, probe, seconds=20, interval=0.2):
    deadline = time.monotonic() + seconds
    value = None
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(interval)
    raise Failure(f"timed out after {seconds} s waiting for {description} (last: {value!r})")


# Loopback traffic must never go through a proxy the environment names.
_direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def http(method, url, body=None, headers=None, timeout=10):
    """(status, parsed JSON or text) of one request; connection failures raise OSError."""
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(url, data=data, method=method, headers=dict(headers or {}))
    if data is not None:
        request.add_header("Content-Type", "application/json")
    try:
        with _direct.open(request, timeout=timeout) as response:
            status, raw = response.status, response.read()
    except urllib.error.HTTPError as error:
        status, raw = error.code, error.read()
    text = raw.decode(errors="replace")
    try:
        return status, json.loads(text)
    except ValueError:
        return status, text


def answers(url):
    """Whether anything answers HTTP at the URL."""
    try:
        http("GET", url, timeout=2)
        return True
    except OSError:
        return False


def _socket_inodes(path, port=None, listening=False):
    """Inodes of the TCP sockets in a /proc/net/tcp-style table, optionally only those bound to 127.0.0.1 at
    the port, or only listeners."""
    inodes = set()
    with open(path) as table:
        next(table)
        for line in table:
            fields = line.split()
            local, state, inode = fields[1], fields[3], fields[9]
            if port is not None and local != f"0100007F:{port:04X}":
                continue
            if listening and state != "0A":
                continue
            inodes.add(inode)
    return inodes


def _descriptors(pid):
    """(descriptor, target) of each open descriptor of a process; empty when it is gone or not ours."""
    try:
        names = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return []
    found = []
    for name in names:
        try:
            found.append((name, os.readlink(f"/proc/{pid}/fd/{name}")))
        except OSError:
            pass
    return found


def _pids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


def program_pid(program):
    """The process running the program, started by this test's WebKitWebDriver: another test may run the
    same program beside it."""
    target = os.path.realpath(program)
    for pid in descendants(os.getpid()):
        try:
            if os.readlink(f"/proc/{pid}/exe") == target:
                return pid
        except OSError:
            pass
    return None


def descendants(pid):
    """The processes started by the process, and theirs."""
    parents = {}
    for other in _pids():
        try:
            with open(f"/proc/{other}/stat") as f:
                parents[other] = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            pass
    found, frontier = [], [pid]
    while frontier:
        current = frontier.pop()
        children = [child for child, parent in parents.items() if parent == current]
        found += children
        frontier += children
    return found


def listener_holders(port):
    """The processes that hold the TCP listener on 127.0.0.1 at the port."""
    inodes = _socket_inodes("/proc/net/tcp", port, listening=True)
    return {pid for pid in _pids() for _, target in _descriptors(pid)
            if target.startswith("socket:[") and target[8:-1] in inodes}


def inherited_descriptors(pid, data_folder):
    """Descriptors of the program that its child processes hold as well: a socket the program holds, a TCP
    listener, or a file of its data folder."""
    own_sockets = {target for _, target in _descriptors(pid) if target.startswith("socket:[")}
    listeners = _socket_inodes("/proc/net/tcp", listening=True)
    found = []
    for child in descendants(pid):
        for fd, target in _descriptors(child):
            if target in own_sockets or target.startswith(data_folder) or \
                    (target.startswith("socket:[") and target[8:-1] in listeners):
                found.append((child, fd, target))
    return found


class OutboundTripwire:
    """A loopback listener that the program's environment names as every proxy, with loopback exempt: each
    connection it takes is a request that would have left the machine. It answers none of them, and
    `check` fails when there was one."""

    PROXY_VARIABLES = ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY")

    def __init__(self):
        self.seen = []
        self._listener = socket.create_server(("127.0.0.1", 0))
        self._listener.settimeout(0.5)
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def environment(self):
        proxy = f"http://127.0.0.1:{self._listener.getsockname()[1]}"
        env = {name: proxy for name in self.PROXY_VARIABLES}
        env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost"
        return env

    def _serve(self):
        while not self._stop.is_set():
            try:
                connection, _ = self._listener.accept()
            except OSError:
                continue
            with connection:
                connection.settimeout(2)
                try:
                    first = connection.recv(4096).split(b"\r\n", 1)[0].decode(errors="replace")
                except OSError:
                    first = "(nothing sent)"
                self.seen.append(first)

    def check(self):
        check(not self.seen, f"the program reached beyond loopback: {self.seen}")

    def close(self):
        self._stop.set()
        self._thread.join(5)
        self._listener.close()


def start_xvfb(framebuffer_dir=None):
    """(the server, its display name); with a folder, the server keeps its screen there as an XWD file
    (screen_capture.py)."""
    # -noreset: by default the X server resets when its last client leaves, and a program started while it
    # resets (a test that closes the window and opens it again) can hang in its connection set-up for good.
    read_end, write_end = os.pipe()
    framebuffer = ["-fbdir", framebuffer_dir] if framebuffer_dir else []
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1400x1000x24", "-nolisten", "tcp", "-noreset",
         *framebuffer], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as display:
        number = display.readline().strip()
    check(number, "Xvfb did not start")
    return xvfb, ":" + number


ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

POST_COMMAND = """
const [cmd, args, done] = arguments;
window.webkit.messageHandlers.qn.postMessage(JSON.stringify({ cmd, args }))
  .then((text) => done(text), (error) => done('rejected: ' + error));
"""

# The same without waiting: the reply is kept in the page until `Driver.sent_reply` asks for it.
SEND_COMMAND = """
const [cmd, args] = arguments;
window.qnSentReply = null;
window.webkit.messageHandlers.qn.postMessage(JSON.stringify({ cmd, args }))
  .then((text) => { window.qnSentReply = text; }, (error) => { window.qnSentReply = 'rejected: ' + error; });
"""


class Driver:
    """One WebDriver session: the program's window."""

    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None
        self._sent = None

    def call(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with _direct.open(request, timeout=timeout) as response:
                return json.loads(response.read() or b"null")["value"]
        except urllib.error.HTTPError as error:
            raise Failure(f"{method} {path}: {error.code} {error.read().decode(errors='replace')}")

    def wait_ready(self, seconds=20):
        def up():
            try:
                self.call("GET", "/status", timeout=2)
                return True
            except (OSError, Failure):
                return False
        wait_for("WebKitWebDriver", up, seconds)

    def new_session(self, program, args):
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": program, "args": args}}}}
        self.session = self.call("POST", "/session", capabilities)["sessionId"]

    def in_session(self, method, path, body=None, timeout=60):
        return self.call(method, f"/session/{self.session}{path}", body, timeout)

    def script(self, source, *args):
        return self.in_session("POST", "/execute/sync", {"script": source, "args": list(args)})

    def async_script(self, source, *args, timeout=60):
        return self.in_session("POST", "/execute/async", {"script": source, "args": list(args)}, timeout)

    def bridge(self, cmd, args=None, timeout=60):
        """The native side's reply to one command: {"ok": value} or {"error": text}. A window that does not
        answer within the time raises OSError."""
        return self._parsed_reply(cmd, self.async_script(POST_COMMAND, cmd, args or {}, timeout=timeout))

    def send(self, cmd, args=None):
        """Sends one command without waiting for its reply, which `sent_reply` gives; one at a time."""
        self._sent = cmd
        self.script(SEND_COMMAND, cmd, args or {})

    def sent_reply(self):
        """The reply to the command `send` sent, as `bridge` gives it, or None while it has not come."""
        reply = self.script("return window.qnSentReply;")
        return None if reply is None else self._parsed_reply(self._sent, reply)

    @staticmethod
    def _parsed_reply(cmd, reply):
        check(isinstance(reply, str), f"{cmd}: the reply is not a text: {reply!r}")
        return json.loads(reply)

    # Elements, found the way the page shows them.
    def find_all(self, xpath, within=None):
        path = f"/element/{within}/elements" if within else "/elements"
        # WebKitWebDriver refuses a query whose match the page replaced while it was answering ("stale
        # element reference"); the same query a moment later finds the new one.
        for attempt in range(10):
            try:
                return [e[ELEMENT] for e in self.in_session("POST", path, {"using": "xpath", "value": xpath})]
            except Failure as failure:
                if "stale element reference" not in str(failure) or attempt == 9:
                    raise
                time.sleep(0.1)

    def wait_element(self, description, xpath, seconds=20, within=None):
        return wait_for(description, lambda: next(iter(self.find_all(xpath, within)), None), seconds)

    def click(self, element):
        self.in_session("POST", f"/element/{element}/click", {})

    def type_text(self, element, text):
        self.in_session("POST", f"/element/{element}/value", {"text": text})

    def text(self, element):
        return self.in_session("GET", f"/element/{element}/text")

    def pointer_click(self, x, y):
        """A press and release of the primary button at a point of the viewport, wherever that lands."""
        self.in_session("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport"},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}]})
        self.in_session("DELETE", "/actions")

    def screenshot(self, path):
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.in_session("GET", "/screenshot")))

    def probe(self, name, arg=None):
        """Runs one of the pages' probes (ui/e2e/probes/, shared with the browser tests) and returns its answer."""
        with open(os.path.join(REPO, "ui", "e2e", "probes", f"{name}.js")) as f:
            source = f.read()
        return self.async_script(
            "const done = arguments[arguments.length - 1];"
            f"Promise.resolve(({source})(arguments[0])).then(done, (e) => done({{ error: String(e) }}));", arg)

    def close(self):
        if self.session:
            try:
                self.call("DELETE", f"/session/{self.session}", timeout=20)
            except (OSError, Failure):
                pass
            self.session = None


def exit_status_wrapper(desktop):
    """A script that starts the program and writes its exit status beside itself (the program is the
    driver's child, not ours); returns the script's path and the status file's. The status file appears
    whole: a reader that sees it between its creation and the write would read no status."""
    status = os.path.join(desktop.scratch, "exit-status")
    wrapper = os.path.join(desktop.scratch, "program-with-status")
    partial = shlex.quote(status + ".part")
    with open(wrapper, "w") as f:
        f.write(f'#!/bin/sh\n{shlex.quote(desktop.program)} "$@"\n'
                f'echo $? > {partial} && mv {partial} {shlex.quote(status)}\n')
    os.chmod(wrapper, 0o755)
    return wrapper, status


def close_window_for_exit_status(driver, status_path):
    """Closes the window as its close button does and returns the exit status the wrapper recorded."""
    try:
        driver.bridge("plugin:window|close")
    except Failure:
        pass  # the window may be gone before it answers
    wait_for("the program to end after its window closed", lambda: os.path.exists(status_path), 15)
    with open(status_path) as f:
        return f.read().strip()


def serve_gateway(driver, port):
    """The port the gateway serves: the one the settings name or, when another process took it between
    choosing it and the program's start (a test running beside this one), a new one set through the window."""
    def status():
        info = driver.bridge("gateway_info").get("ok", {})
        return (info.get("running") or info.get("error")) and info
    for _ in range(5):
        info = wait_for("the gateway's start", status, 10)
        if info.get("running") and info.get("port") == port:
            return port
        port = free_port()
        driver.bridge("set_port", {"port": port})
    raise Failure(f"the gateway serves no port of its own: {info!r}")


def nav_button(label):
    """The side bar's button of a page."""
    return f"//nav[@aria-label='主导航']//button[.//span[@class='nav-label' and normalize-space()='{label}']]"


class Desktop:
    """A throw-away data folder holding the built-in documents, an X server and WebKitWebDriver; `open()`
    starts the program in a window, `close()` ends it. The home is the caller's (under with_keyring, a
    throw-away one too). Every proxy of the program's environment is a tripwire: `check_stayed_on_loopback`
    fails when anything went beyond loopback."""

    def __init__(self, program, open_files=None):
        self.program = program
        # The soft limit of open files the program starts with (None: the caller's).
        self.open_files = open_files
        # The folder the program starts in (None: the caller's).
        self.cwd = None
        self.scratch = tempfile.mkdtemp(prefix="qn-e2e-")
        self.processes = []
        self.driver = None
        self.log_path = os.path.join(self.scratch, "driver.log")
        self.tripwire = OutboundTripwire()
        self.env = dict(os.environ)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update(self.tripwire.environment())
        self.env["GDK_BACKEND"] = "x11"
        # The data folder lives in the scratch folder even when the keyring's home is the caller's.
        self.env["XDG_DATA_HOME"] = os.path.join(self.scratch, "data")
        self.data_folder = os.path.join(self.env["XDG_DATA_HOME"], DATA_FOLDER_NAME)

    def __enter__(self):
        for tool in ("Xvfb", "WebKitWebDriver"):
            check(shutil.which(tool) is not None, f"{tool} is not installed")
        # Fresh copies of the built-in documents: the program has no reason to download newer ones.
        seed_builtin_documents(self.data_folder)
        xvfb, display = start_xvfb(self.scratch)
        self.processes.append(xvfb)
        self.env["DISPLAY"] = display
        return self

    def open(self):
        """Starts the program in its window and waits for the page; returns the driver."""
        port = free_port()
        log = open(self.log_path, "a")
        self.processes.append(subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=self.env, cwd=self.cwd,
                                               stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
                                               preexec_fn=self._limit_open_files))
        self.driver = Driver(port)
        self.driver.wait_ready()
        self.driver.new_session(self.program, ["--automation"])
        wait_for("the page", lambda: self.driver.script(
            "const root = document.getElementById('root');"
            "return document.readyState === 'complete' && !!root && root.childNodes.length > 0"))
        return self.driver

    def close(self, gateway_port=None):
        """Ends the program; with a port, waits until its gateway no longer answers there."""
        if self.driver is not None:
            self.driver.close()
            self.driver = None
        self._stop(self.processes.pop())
        if gateway_port is not None:
            wait_for("the program to end", lambda: not answers(f"http://127.0.0.1:{gateway_port}/health"), 15)

    def _limit_open_files(self):
        if self.open_files is not None:
            hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(self.open_files, hard), hard))

    def settings(self):
        with open(os.path.join(self.data_folder, "settings.json")) as f:
            return json.load(f)

    def run_program(self, *args, timeout=30):
        return subprocess.run([self.program, *args], env=self.env, capture_output=True, text=True, timeout=timeout)

    def x_tool(self, *args):
        """What an X client tool (xwininfo, xprop) run on the desktop's display writes to standard output."""
        return subprocess.run([*args, "-display", self.env["DISPLAY"]], capture_output=True, text=True,
                              timeout=10).stdout

    def viewable_windows(self, pattern):
        """The ids of the viewable windows whose line in the window tree, after the id, matches the pattern;
        the line reads `"title": ("instance" "Class")  geometry`."""
        tree = self.x_tool("xwininfo", "-root", "-tree")
        return [window for window in re.findall(rf"^\s*(0x[0-9a-f]+) {pattern}", tree, re.MULTILINE)
                if "IsViewable" in self.x_tool("xwininfo", "-id", window)]

    def screenshot(self, path):
        """A PNG picture of the whole screen, whatever windows it shows."""
        xwd_to_png(os.path.join(self.scratch, "Xvfb_screen0"), path)

    def check_stayed_on_loopback(self):
        self.tripwire.check()

    def driver_log(self):
        if not os.path.exists(self.log_path):
            return ""
        with open(self.log_path, errors="replace") as f:
            return f.read()[-4000:]

    @staticmethod
    def _stop(process):
        if process.poll() is not None:
            return
        try:
            if process.args[0] == "WebKitWebDriver":
                os.killpg(process.pid, signal.SIGTERM)
            else:
                process.terminate()
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def __exit__(self, *exc):
        if self.driver is not None:
            self.driver.close()
        for process in reversed(self.processes):
            self._stop(process)
        self.tripwire.close()
        shutil.rmtree(self.scratch, ignore_errors=True)
        return False
