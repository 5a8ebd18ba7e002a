#!/usr/bin/env python3
"""The real program and its gateway, end to end, with the real Secret Service (run under with_keyring):

  1. a first start in a data folder holding only the built-in documents writes the settings and the ledger
     and serves /health on the default port;
  2. an account added through add_account, whose provider is a fake upstream on a loopback port, serves a
     chat completion through the gateway with the key it keeps in the Secret Service (also after a restart,
     when nothing but the keyring holds the key);
  3. only the program holds the gateway's port (the page's processes inherited none of its descriptors), so
     set_port to the same port serves it again; a program started with the usual soft limit of open files
     still answers beside a thousand idle connections;
     a port change moves the gateway and is stored; a port that cannot be bound is refused, reported, and
     the old one stays stored and is served at the next start;
  4. the window closed while the start-up refresh waits for a model list ends the program cleanly, and so
     do SIGTERM, SIGINT and SIGHUP, with the request answered just before each still in the ledger (a
     signal the program was started with ignored, as nohup ignores SIGHUP, stays ignored);
  5. "--purge" removes every entry of the program from the keyring.

    gateway_e2e.py <program>
"""

import os
import re
import resource
import shlex
import signal
import socket
import sqlite3
import subprocess
import sys
import time

from desktop_harness import (Desktop, Failure, answers, check, close_window_for_exit_status, exit_status_wrapper,
                             free_port, http, inherited_descriptors, listener_holders, paths_under_keyring, program_pid,
                             wait_for)
from fake_upstream import REPLY, FakeUpstream
from fixtures import PROVIDER_ID, SERVICE, directory_model, write_documents

DEFAULT_PORT = 17890
# The soft limit of open files most sessions start programs with.
USUAL_OPEN_FILES = 1024
ACCOUNT_KEY = "sk-fake-upstream-e2e-0123456789"


def health(port):
    return f"http://127.0.0.1:{port}/health"


def chat(port, local_key, model):
    status, reply = http("POST", f"http://127.0.0.1:{port}/v1/chat/completions",
                         {"model": model, "messages": [{"role": "user", "content": "ping"}]},
                         {"Authorization": f"Bearer {local_key}"}, timeout=30)
    check(status == 200, f"the chat completion answered {status}: {reply!r}")
    check(reply["choices"][0]["message"]["content"] == REPLY, f"the chat completion answered {reply!r}")


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return str(pid)


def keyring_entries():
    """Every entry of the program's service in the keyring, as secret-tool lists them."""
    found = subprocess.run(["secret-tool", "search", "--all", "service", SERVICE],
                           capture_output=True, text=True, timeout=20)
    # The items and their secrets go to standard output, their attributes to standard error.
    items = [line for line in found.stdout.splitlines() if line.startswith("[/")]
    users = re.findall(r"attribute\.username = (.*)", found.stderr)
    return items + users


def nothing_inherited(desktop, driver, port):
    """Only the program holds the gateway's port, its children hold none of its descriptors, and a restart
    on the same port binds it again."""
    pid = program_pid(desktop.program)
    check(pid is not None, "the program's process was not found")
    holders = listener_holders(port)
    check(holders == {pid}, f"the gateway's port is held by the processes {sorted(holders)}, not by {pid} alone")
    inherited = inherited_descriptors(pid, desktop.data_folder)
    check(not inherited, f"the program's child processes hold its descriptors: {inherited}")
    reply = driver.bridge("set_port", {"port": port})
    check(reply.get("ok", {}).get("running") is True, f"set_port to the same port answered {reply!r}")
    wait_for("the gateway back on its port", lambda: answers(health(port)))


def idle_connections_leave_room(port, count=USUAL_OPEN_FILES + 100):
    """Idle connections beyond the usual limit of open files do not stop the gateway answering."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and hard < count + 200:
        print(f"gateway_e2e: idle connections not tried: the hard limit of open files is {hard}")
        return
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))  # this end holds as many
    idle = []
    try:
        for _ in range(count):
            idle.append(socket.create_connection(("127.0.0.1", port), timeout=10))
        status, body = http("GET", health(port), timeout=10)
        check(status == 200, f"/health beside {count} idle connections answered {status}: {body!r}")
    except OSError as error:
        raise Failure(f"/health beside {len(idle)} idle connections failed: {error}")
    finally:
        for connection in idle:
            connection.close()
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))


def first_start(desktop):
    driver = desktop.open()
    for name in ("settings.json", "usage.db"):
        check(os.path.isfile(os.path.join(desktop.data_folder, name)), f"the first start did not write {name}")
    settings = desktop.settings()
    check(settings["port"] == DEFAULT_PORT, f"the first settings name port {settings['port']}")
    check(len(settings["api_key"]) >= 8, "the first settings hold no local key")
    info = driver.bridge("gateway_info")
    check("ok" in info, f"gateway_info answered {info!r}")
    if not info["ok"].get("running"):
        holders = [command_line(pid) for pid in listener_holders(DEFAULT_PORT)]
        raise Failure(f"the first start serves no gateway ({info['ok'].get('error')!r}); the default port is held "
                      f"by {holders or 'no process in sight'}")
    status, body = wait_for("/health", lambda: answers(health(DEFAULT_PORT)) and http("GET", health(DEFAULT_PORT)))
    check(status == 200, f"/health answered {status}: {body!r}")
    desktop.close(DEFAULT_PORT)
    return settings["api_key"]


def add_account_and_move(desktop, upstream, local_key, model):
    driver = desktop.open()
    check(desktop.settings() == {"port": DEFAULT_PORT, "api_key": local_key}, "a restart changed the settings")
    wait_for("/health", lambda: answers(health(DEFAULT_PORT)))

    added = driver.bridge("add_account", {"providerId": PROVIDER_ID, "key": ACCOUNT_KEY})
    check("ok" in added, f"add_account answered {added!r}")
    account_id = added["ok"]["id"]
    stored = subprocess.run(["secret-tool", "lookup", "service", SERVICE, "username", account_id],
                            capture_output=True, text=True, timeout=20)
    check(stored.stdout == ACCOUNT_KEY, "the account key is not in the Secret Service under the account id")
    check(f"Bearer {ACCOUNT_KEY}" in upstream.keys_seen("/models"), "adding the account did not list its models")

    chat(DEFAULT_PORT, local_key, model)
    check(upstream.keys_seen("/chat/completions")[-1] == f"Bearer {ACCOUNT_KEY}",
          "the gateway did not forward with the account's key")
    nothing_inherited(desktop, driver, DEFAULT_PORT)
    idle_connections_leave_room(DEFAULT_PORT)

    # A port change moves the gateway and is stored.
    moved = free_port()
    reply = driver.bridge("set_port", {"port": moved})
    check("ok" in reply, f"set_port answered {reply!r}")
    wait_for("the gateway on the new port", lambda: answers(health(moved)))
    wait_for("the old port to close", lambda: not answers(health(DEFAULT_PORT)), 10)
    check(desktop.settings()["port"] == moved, "the new port was not stored")

    # A port another program holds is refused; the old port stays stored and served.
    with socket.socket() as holder:
        holder.bind(("127.0.0.1", 0))
        holder.listen()
        taken = holder.getsockname()[1]
        reply = driver.bridge("set_port", {"port": taken})
        check("error" in reply, f"set_port to a taken port answered {reply!r}")
    check(desktop.settings()["port"] == moved, "a failed bind changed the stored port")
    info = driver.bridge("gateway_info").get("ok", {})
    check(info.get("port") == moved and str(taken) in (info.get("error") or ""),
          f"after a failed bind the gateway reports {info!r}")
    # The old server stops before the new port is tried, so nothing answers until the next start, which
    # serves the stored port again.
    desktop.close(moved)
    return account_id, moved


def close_while_fetching_models(desktop, upstream):
    """The window closed while the start-up refresh waits for the account's model list: the program ends by
    itself, and cleanly."""
    program = desktop.program
    desktop.program, status_path = exit_status_wrapper(desktop)
    upstream.models_gate.clear()
    listed_before = len(upstream.keys_seen("/models"))
    try:
        driver = desktop.open()
        wait_for("the start-up refresh of the models", lambda: len(upstream.keys_seen("/models")) > listed_before)
        time.sleep(1)  # the refresh waits for its answer
        exit_status = close_window_for_exit_status(driver, status_path)
        check(exit_status == "0", f"the program closed while fetching a model list exited with {exit_status}")
    finally:
        upstream.models_gate.set()
        desktop.program = program
    desktop.close()


def answered_rows(desktop):
    with sqlite3.connect(os.path.join(desktop.data_folder, "usage.db")) as ledger:
        return ledger.execute("SELECT COUNT(*) FROM usage WHERE status = 200").fetchone()[0]


def signals_end_like_close(desktop, local_key, model, port):
    """Asked to stop by a signal (a session ending, Ctrl-C in a terminal, kill), the program ends as when its
    window closes: exit status 0, and the request it answered a moment before is recorded."""
    program = desktop.program
    desktop.program, status_path = exit_status_wrapper(desktop)
    try:
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            if os.path.exists(status_path):
                os.unlink(status_path)  # an earlier run's status
            desktop.open()
            wait_for("the gateway on the stored port", lambda: answers(health(port)))
            before = answered_rows(desktop)
            chat(port, local_key, model)
            os.kill(program_pid(program), number)
            wait_for(f"the program to end after {number.name}", lambda: os.path.exists(status_path), 15)
            with open(status_path) as f:
                exit_status = f.read().strip()
            desktop.close()
            check(exit_status == "0", f"the program ended by {number.name} exited with {exit_status}")
            check(answered_rows(desktop) == before + 1,
                  f"the request answered just before {number.name} is not in the ledger")
        # Started with SIGHUP ignored, as nohup starts it, the program outlives its terminal.
        desktop.program = os.path.join(desktop.scratch, "program-ignoring-hup")
        with open(desktop.program, "w") as f:
            f.write(f"#!/bin/sh\ntrap '' HUP\nexec {shlex.quote(program)} \"$@\"\n")
        os.chmod(desktop.program, 0o755)
        desktop.open()
        wait_for("the gateway on the stored port", lambda: answers(health(port)))
        os.kill(program_pid(program), signal.SIGHUP)
        time.sleep(1)
        check(answers(health(port)), "the program started with SIGHUP ignored ended at a SIGHUP")
        desktop.close(port)
    finally:
        desktop.program = program


def restart_and_purge(desktop, upstream, local_key, model, account_id, port):
    desktop.open()
    wait_for("the gateway on the stored port", lambda: answers(health(port)))
    before = len(upstream.keys_seen("/chat/completions"))
    chat(port, local_key, model)
    check(upstream.keys_seen("/chat/completions")[before:] == [f"Bearer {ACCOUNT_KEY}"],
          "after a restart the gateway did not forward with the key from the keyring")
    desktop.close(port)

    check(account_id in keyring_entries(), "the keyring lost the account before the purge")
    purged = desktop.run_program("--purge")
    check(purged.returncode == 0, f"--purge exited with {purged.returncode}: {purged.stderr}")
    left = keyring_entries()
    check(not left, f"--purge left entries: {left}")


def main():
    [program] = paths_under_keyring("gateway_e2e", __doc__)
    _, listed = directory_model()
    with Desktop(program, open_files=USUAL_OPEN_FILES) as desktop, FakeUpstream([listed]) as upstream:
        try:
            local_key = first_start(desktop)
            write_documents(desktop.data_folder, upstream.base_url)
            account_id, port = add_account_and_move(desktop, upstream, local_key, listed)
            close_while_fetching_models(desktop, upstream)
            signals_end_like_close(desktop, local_key, listed, port)
            restart_and_purge(desktop, upstream, local_key, listed, account_id, port)
            desktop.check_stayed_on_loopback()
        except (Failure, OSError, KeyError, subprocess.SubprocessError) as failure:
            print(f"gateway_e2e: {type(failure).__name__}: {failure}", file=sys.stderr)
            sys.stderr.write(desktop.driver_log())
            return 1
    print("gateway_e2e: first start, account through the keyring, port change and purge all hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
