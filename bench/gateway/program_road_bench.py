#!/usr/bin/env python3
"""The gateway as users run it, measured against the direct road in one run.

Starts the real program as scripts/run builds it (build/release/desktop/rariruzadidav) headless under Xvfb,
with a throw-away gnome-keyring in a private D-Bus session (tests/desktop/keyring/with_keyring), a data
folder of its own and the accounts' keys in the keyring, put there with secret-tool as any other tool would.
Every account points at the fake provider that build/release/bench/program_road_bench holds on loopback;
that process also runs the clients and prints the table (see its source for the figures).

Accounts: one of a loopback provider that lists the plain model name itself, and ten of the built-in
catalog's providers that serve the top of the built-in model directory, so "auto" resolves over the real
directory; their quotas are left out (a long run would use them up) and none has a quota endpoint.

    bench/gateway/program_road_bench.py [--build DIR] [--requests N] [--clients N] [--memory-requests N]
                                        [--history ROWS]

With --history, the plain name's account has a one-time tokens quota (too large to reach) and ROWS ledger rows
spread over the half year before the run, written into a ledger file of the first release's form before the
program starts: the state of a heavy user after months, where admission must count every row since the
account was added.

Every proxy variable names a tripwire on loopback, so the run fails if the program reaches beyond loopback;
to be sure nothing can, run it in a network namespace of its own:
    unshare --net sh -c 'ip link set lo up && bench/gateway/program_road_bench.py'
"""

import argparse
import json
import os
import random
import sqlite3
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop", "e2e"))

from desktop_harness import Failure, OutboundTripwire, answers, free_port, start_xvfb, wait_for  # noqa: E402
from fixtures import PROVIDER_ID, builtin, fake_provider  # noqa: E402

SERVICE = "quenlor-zodidi"
LOCAL_KEY = "qn-bench-local-key"
PLAIN_MODEL = "bench-model"
AUTO_ACCOUNTS = 10


def account(account_id, provider_id, base_url, anthropic_base_url, models):
    return {"id": account_id, "provider_id": provider_id, "label": account_id, "base_url": base_url,
            "enabled": True, "margin": 0.9, "limits": [], "added_at": "2026-01-01T00:00:00Z",
            "anthropic_base_url": anthropic_base_url, "model_suffix": None, "models": models,
            "quota_headers": [], "quota_api": None}


def write_history(folder, account_id, rows):
    """A ledger of `rows` answered requests of the account over the last 180 days, in the base schema."""
    path = os.path.join(folder, "usage.db")
    os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600))
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA journal_mode=WAL")
    db.execute("CREATE TABLE usage (id INTEGER PRIMARY KEY, account_id TEXT NOT NULL, ts INTEGER NOT NULL, "
               "model TEXT, status INTEGER, prompt_tokens INTEGER NOT NULL DEFAULT 0, "
               "completion_tokens INTEGER NOT NULL DEFAULT 0)")
    db.execute("CREATE INDEX usage_account_ts ON usage(account_id, ts)")
    now_ms = int(time.time() * 1000)
    span_ms = 180 * 86_400_000
    chance = random.Random(19)
    db.execute("BEGIN")
    db.executemany("INSERT INTO usage(account_id, ts, model, status, prompt_tokens, completion_tokens) "
                   "VALUES (?, ?, ?, 200, ?, ?)",
                   ((account_id, now_ms - chance.randrange(span_ms), PLAIN_MODEL, chance.randrange(4000),
                     chance.randrange(1000)) for _ in range(rows)))
    db.execute("COMMIT")
    db.close()


def write_data_folder(folder, provider_port, gateway_port, history=0):
    """Catalog, directory, settings and accounts for the run; returns the account ids."""
    base_url = f"http://127.0.0.1:{provider_port}/v1"
    anthropic_url = f"http://127.0.0.1:{provider_port}/anthropic"
    catalog = builtin("catalog.json")
    models = builtin("models.json")
    by_id = {p["id"]: p for p in catalog["providers"]}
    serving = []
    for entry in models["models"]:
        for offer in entry.get("offers", []):
            provider = by_id.get(offer["provider"])
            if provider and provider.get("api_usable") and provider.get("api") and provider["id"] not in serving:
                serving.append(provider["id"])
        if len(serving) >= AUTO_ACCOUNTS:
            break
    serving = serving[:AUTO_ACCOUNTS]
    for provider_id in serving:
        provider = by_id[provider_id]
        provider["api"] = dict(provider["api"], base_url=base_url, anthropic_base_url=anthropic_url)
        provider["quotas"] = []
        provider["onboarding"] = dict(provider["onboarding"], quota_api=None, oauth=None)
    template = next(p for p in catalog["providers"] if p.get("api_usable") and p.get("api"))
    fake = fake_provider(base_url, template)
    fake["api"]["anthropic_base_url"] = anthropic_url
    catalog["providers"].append(fake)
    catalog["count"] = len(catalog["providers"])

    os.makedirs(folder, mode=0o700, exist_ok=True)
    accounts = [account(PROVIDER_ID, PROVIDER_ID, base_url, anthropic_url, [PLAIN_MODEL])]
    accounts += [account(p, p, base_url, anthropic_url, []) for p in serving]
    if history:
        # The account's limits come from its provider's quotas (they are derived again at every start).
        fake["quotas"] = [{"unit": "tokens", "amount": 1e15, "period": "one-time", "reset": None,
                           "scope": "account", "models": None, "condition": None, "expires_days": None,
                           "note": None, "evidence": ""}]
        write_history(folder, PROVIDER_ID, history)
    documents = {"catalog.json": catalog, "models.json": models, "accounts.json": accounts,
                 "settings.json": {"port": gateway_port, "api_key": LOCAL_KEY}}
    for name, document in documents.items():
        with open(os.path.join(folder, name), "w") as f:
            json.dump(document, f, ensure_ascii=False)
    return [a["id"] for a in accounts]


def store_key(account_id):
    subprocess.run(["secret-tool", "store", f"--label={account_id}.{SERVICE}", "service", SERVICE,
                    "username", account_id], input=f"sk-bench-{account_id}", text=True, check=True, timeout=20)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--program", help="the program to measure (default: BUILD/desktop/rariruzadidav)")
    parser.add_argument("--requests", type=int, default=2000)
    parser.add_argument("--clients", type=int, default=64)
    parser.add_argument("--memory-requests", type=int, default=100000)
    parser.add_argument("--history", type=int, default=0, metavar="ROWS")
    options = parser.parse_args()
    if not os.environ.get("QN_KEYRING_TEST"):
        wrapper = os.path.join(ROOT, "tests", "desktop", "keyring", "with_keyring")
        os.execv(wrapper, [wrapper, sys.executable, os.path.abspath(__file__), *sys.argv[1:]])

    program = options.program or os.path.join(options.build, "desktop", "rariruzadidav")
    load = os.path.join(options.build, "bench", "program_road_bench")
    for path in (program, load):
        if not os.access(path, os.X_OK):
            sys.exit(f"program_road_bench: {path} is not built (scripts/build release)")

    processes = []
    tripwire = OutboundTripwire()
    try:
        clients = subprocess.Popen([load, str(options.requests), str(options.clients), str(options.memory_requests)],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        processes.append(clients)
        words = clients.stdout.readline().split()
        if len(words) != 2 or words[0] != "provider":
            sys.exit(f"program_road_bench: the load process said {words!r}")
        provider_port = int(words[1])

        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(tripwire.environment())
        env["GDK_BACKEND"] = "x11"
        env["XDG_DATA_HOME"] = os.path.join(os.environ["HOME"], "bench-data")
        xvfb, env["DISPLAY"] = start_xvfb()
        processes.append(xvfb)

        gateway_port = free_port()
        for account_id in write_data_folder(os.path.join(env["XDG_DATA_HOME"], "app.rariruzadidav.quotadesk"),
                                            provider_port, gateway_port, options.history):
            store_key(account_id)
        # A program linked moments ago has its pages still waiting for write-back in the page cache, and
        # smaps counts each such page it maps as its own dirty memory (4 MB of text and data for a fresh
        # release build): written out first, the figure is what an installed program shows.
        os.sync()
        started = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(started)
        wait_for("the gateway", lambda: answers(f"http://127.0.0.1:{gateway_port}/health"), 300)
        time.sleep(2)  # let the start-up's model-list refresh of every account finish
        print(f"program {program} (pid {started.pid}), gateway on {gateway_port}, provider on {provider_port}",
              flush=True)

        clients.stdin.write(f"gateway {gateway_port} {LOCAL_KEY} {started.pid} {PLAIN_MODEL}\n")
        clients.stdin.flush()
        for line in clients.stdout:
            print(line, end="", flush=True)
        status = clients.wait()
        tripwire.check()
        return status
    except Failure as failure:
        print(f"program_road_bench: {failure}", file=sys.stderr)
        return 1
    finally:
        tripwire.close()
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()


if __name__ == "__main__":
    sys.exit(main())
