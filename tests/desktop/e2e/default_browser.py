"""Debian's Chromium registered as a program's default web browser through a .desktop file and mimeapps.list
under the program's XDG folders, so that the program's own URL opener starts it. It runs headless with a
throw-away profile, loads the one address it is given, follows its redirects and writes the page it ends
up showing to a file (nothing when that is an HTTP error); `close` ends it and everything it started."""

import os
import shlex
import signal
import time

from desktop_harness import check

CHROMIUM = "/usr/bin/chromium"
DESKTOP_FILE = "qn-test-browser.desktop"


class DefaultBrowser:
    def __init__(self, env, folder):
        """Registers the browser in `env`'s XDG folders; its profile, pid and output go to `folder`."""
        check(os.access(CHROMIUM, os.X_OK), f"{CHROMIUM} is not installed")
        os.makedirs(folder, exist_ok=True)
        self.profile = os.path.join(folder, "profile")
        self.page_path = os.path.join(folder, "page.html")
        self.log_path = os.path.join(folder, "browser.log")
        self.pid_path = os.path.join(folder, "browser.pid")
        self.status_path = os.path.join(folder, "browser.status")
        launcher = os.path.join(folder, "browser")
        flags = ["--headless", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                 f"--user-data-dir={self.profile}", "--ignore-certificate-errors",
                 # Loopback and the test's host are direct; nothing the browser does by itself should reach
                 # the program's proxy, which stands for the outside world.
                 "--no-proxy-server", "--dump-dom"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        with open(launcher, "w") as f:
            f.write("#!/bin/sh\n"
                    f"echo $$ >> {shlex.quote(self.pid_path)}\n"
                    f'{CHROMIUM} {" ".join(flags)} "$1" >{shlex.quote(self.page_path)}'
                    f" 2>>{shlex.quote(self.log_path)}\n"
                    f"echo $? >> {shlex.quote(self.status_path)}\n")
        os.chmod(launcher, 0o755)
        applications = os.path.join(env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, DESKTOP_FILE), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test Browser\n"
                    f"Exec={launcher} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n")
        config = env["XDG_CONFIG_HOME"]
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write(f"[Default Applications]\nx-scheme-handler/http={DESKTOP_FILE}\n"
                    f"x-scheme-handler/https={DESKTOP_FILE}\ntext/html={DESKTOP_FILE}\n")

    def launches(self):
        """How many times the program started the browser."""
        if not os.path.exists(self.pid_path):
            return 0
        with open(self.pid_path) as f:
            return len(f.read().split())

    def finished(self):
        """Whether a browser the program started has ended (with the page written)."""
        return os.path.exists(self.status_path)

    def page(self):
        """The page the last browser to end showed: empty when it showed none (an HTTP error)."""
        if not self.finished():
            return ""
        with open(self.page_path, errors="replace") as f:
            return f.read()

    def log(self):
        if not os.path.exists(self.log_path):
            return ""
        with open(self.log_path, errors="replace") as f:
            return f.read()[-3000:]

    def _processes(self):
        """The browser's processes: every one whose command line names the throw-away profile."""
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open(f"/proc/{name}/cmdline", "rb") as f:
                    if self.profile.encode() in f.read():
                        found.append(int(name))
            except OSError:
                pass
        return found

    def running(self):
        return bool(self._processes())

    def close(self):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in self._processes():
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 5
            while self._processes() and time.monotonic() < deadline:
                time.sleep(0.1)
