#!/usr/bin/env python3
"""The real program on a full disk (run under with_keyring, as root): its data folder on a small tmpfs in a
private mount namespace, one account on a fake upstream.

  1. with room to spare, requests through the gateway are answered 200;
  2. once a filler file has taken the last free byte, after at most a short burst every request is answered
     500 `ledger` and none of them reaches the upstream; the gateway and the window's commands still answer;
  3. once the filler is deleted, requests are answered 200 again, each is in the window's request list and,
     after the program has ended, in usage.db;
  4. the window closed afterwards ends the program with status 0.

Without root (no private mount namespace) the test is skipped.

    full_disk_e2e.py <program>
"""

import errno
import os
import sqlite3
import subprocess
import sys
import time

from desktop_harness import (Desktop, Failure, answers, check, close_window_for_exit_status, exit_status_wrapper,
                             free_port, http, paths_under_keyring, program_pid, serve_gateway, wait_for)
from fake_upstream import COMPLETION_TOKENS, PROMPT_TOKENS, REPLY, FakeUpstream
from fixtures import PROVIDER_ID, directory_model, write_documents

SKIP = 77  # ctest's SKIP_RETURN_CODE for this test
INSIDE = "QN_FULL_DISK_NAMESPACE"  # set once the script runs in its own mount namespace
TMPFS_SIZE = "3m"  # room for the documents, the ledger and a little more
LOCAL_KEY = "qn-local-full-disk-key-0123456789"
ACCOUNT_KEY = "sk-fake-upstream-full-disk-0123456789"
# Requests the gateway may still answer 200 once the disk is full: those gathered into the commit that fails.
BURST = 10
FULL_REQUESTS = 30
FREED_REQUESTS = 20


def chat(port, model):
    return http("POST", f"http://127.0.0.1:{port}/v1/chat/completions",
                {"model": model, "messages": [{"role": "user", "content": "ping"}]},
                {"Authorization": f"Bearer {LOCAL_KEY}"}, timeout=30)


def answered(port, model):
    status, reply = chat(port, model)
    check(status == 200, f"the chat completion answered {status}: {reply!r}")
    check(reply["choices"][0]["message"]["content"] == REPLY, f"the chat completion answered {reply!r}")


def ledger_refusal(reply):
    return isinstance(reply, dict) and isinstance(reply.get("error"), dict) and reply["error"].get("code") == "ledger"


def fill(folder):
    """A file in the folder written until the file system has no byte left; returns its path."""
    path = os.path.join(folder, "filler")
    chunk = b"\0" * 65536
    with open(path, "wb", buffering=0) as f:
        try:
            while True:
                f.write(chunk)
        except OSError as error:
            if error.errno != errno.ENOSPC:
                raise
        # The tail of the last chunk that still fits.
        try:
            while True:
                f.write(b"\0")
        except OSError as error:
            if error.errno != errno.ENOSPC:
                raise
    return path


def chat_count(upstream):
    return len(upstream.keys_seen("/chat/completions"))


def refused_while_full(driver, port, model, upstream, data_folder):
    filler = fill(data_folder)
    statuses = []
    forwarded_before = chat_count(upstream)
    for _ in range(FULL_REQUESTS):
        status, reply = chat(port, model)
        check(status == 200 or (status == 500 and ledger_refusal(reply)),
              f"a request on a full disk answered {status}: {reply!r}")
        statuses.append(status)
    served = statuses.count(200)
    first_refusal = statuses.index(500) if 500 in statuses else len(statuses)
    check(first_refusal <= BURST and served == first_refusal,
          f"on a full disk the gateway answered {statuses}: 200 beyond a first burst of at most {BURST}")
    forwarded = chat_count(upstream) - forwarded_before
    check(forwarded == served, f"on a full disk {forwarded} requests reached the upstream, {served} were answered")
    check(answers(f"http://127.0.0.1:{port}/health"), "the gateway stopped answering on a full disk")
    listed = driver.bridge("recent_requests", {"limit": 500})
    check("ok" in listed, f"on a full disk recent_requests answered {listed!r}")
    return filler, served


def recorded_once_freed(driver, port, model, upstream, filler):
    os.remove(filler)
    freed_at = int(time.time() * 1000)
    forwarded_before = chat_count(upstream)
    for _ in range(FREED_REQUESTS):
        answered(port, model)
    forwarded = chat_count(upstream) - forwarded_before
    check(forwarded == FREED_REQUESTS, f"after space returned {forwarded} of {FREED_REQUESTS} requests went upstream")

    def listed():
        reply = driver.bridge("recent_requests", {"limit": 500})
        check("ok" in reply, f"recent_requests answered {reply!r}")
        rows = [r for r in reply["ok"] if r["ts"] >= freed_at]
        return len(rows) == FREED_REQUESTS and all(r["status"] == 200 for r in rows) and rows
    rows = wait_for(f"the {FREED_REQUESTS} requests in the window's request list", listed, 10)
    check(all((r["prompt_tokens"], r["completion_tokens"]) == (PROMPT_TOKENS, COMPLETION_TOKENS) for r in rows),
          f"the rows of the requests hold {rows!r}")
    return freed_at


def rows_in_file(data_folder, since):
    with sqlite3.connect(f"file:{os.path.join(data_folder, 'usage.db')}?mode=ro", uri=True) as db:
        return db.execute("SELECT status, count(*) FROM usage WHERE ts >= ? GROUP BY status", (since,)).fetchall()


def close_window(desktop, driver, status_path):
    exit_status = close_window_for_exit_status(driver, status_path)
    check(exit_status == "0", f"the program closed after a full disk exited with {exit_status}")
    desktop.close()


def run(program):
    _, model = directory_model()
    port = free_port()
    with Desktop(program) as desktop, FakeUpstream([model]) as upstream:
        data_home = desktop.env["XDG_DATA_HOME"]
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={TMPFS_SIZE},mode=700", "qn-full-disk", data_home],
                       check=True, timeout=10)
        try:
            write_documents(desktop.data_folder, upstream.base_url, {"port": port, "api_key": LOCAL_KEY})
            desktop.program, status_path = exit_status_wrapper(desktop)
            driver = desktop.open()
            port = serve_gateway(driver, port)
            added = driver.bridge("add_account", {"providerId": PROVIDER_ID, "key": ACCOUNT_KEY})
            check("ok" in added, f"add_account answered {added!r}")
            for _ in range(3):
                answered(port, model)

            filler, served = refused_while_full(driver, port, model, upstream, desktop.data_folder)
            freed_at = recorded_once_freed(driver, port, model, upstream, filler)
            check(program_pid(program) is not None, "the program is gone")
            close_window(desktop, driver, status_path)

            freed_rows = rows_in_file(desktop.data_folder, freed_at)
            check(freed_rows == [(200, FREED_REQUESTS)],
                  f"after the program ended usage.db holds {freed_rows} for the requests made once space returned")
            desktop.check_stayed_on_loopback()
            return served
        except Failure:
            sys.stderr.write(desktop.driver_log())
            raise
        finally:
            if desktop.driver is not None:
                desktop.close()
            # Lazily: a program that failed to end still holds its files; the namespace ends with this script.
            subprocess.run(["umount", "--lazy", data_home], timeout=10)


def main():
    [program] = paths_under_keyring("full_disk_e2e", __doc__)
    if os.geteuid() != 0:
        print("full_disk_e2e: skipped: a private mount namespace needs root", file=sys.stderr)
        return SKIP
    if not os.environ.get(INSIDE):
        # Again in a mount namespace of its own, so that the tmpfs is seen by nothing else and goes with it.
        env = dict(os.environ, **{INSIDE: "1"})
        argv = ["unshare", "--mount", "--propagation", "private", sys.executable, os.path.abspath(__file__), program]
        return subprocess.run(argv, env=env).returncode
    try:
        served = run(program)
    except (Failure, OSError, KeyError, subprocess.SubprocessError, sqlite3.Error) as failure:
        print(f"full_disk_e2e: {type(failure).__name__}: {failure}", file=sys.stderr)
        return 1
    print(f"full_disk_e2e: on a full disk {served} answered, then refused with the ledger error and not forwarded;"
          f" once space returned {FREED_REQUESTS} of {FREED_REQUESTS} answered and recorded; the program exited 0")
    return 0


if __name__ == "__main__":
    sys.exit(main())
