#!/usr/bin/env python3
"""The one-click OpenRouter connection with the real program, the real keyring and a real browser: inside
private namespaces (root only; skipped otherwise) OpenRouter's host is a TLS fake on 127.0.0.1:443 trusted
through a throw-away CA, and Chromium is the default browser. "一键开通" on the providers page makes the
program's URL opener start Chromium on the fake's authorization page, which sends it back to the program's
loopback callback; then

  - the browser shows the callback's page, and the callback's port no longer listens;
  - the fake received the code it issued and a verifier that matches the challenge of the authorization
    address, without any authorization header;
  - the page marks OpenRouter as connected, list_accounts holds the new account with the models the fake
    lists, and the keyring holds the exchanged key under the account's id;
  - the program reached nothing beyond loopback and the fake.

    openrouter_e2e.py <program>
"""

import base64
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

import private_network
from default_browser import DefaultBrowser
from desktop_harness import Desktop, Failure, check, listener_holders, nav_button, wait_for
from fake_openrouter import CODE, KEY, MODELS, FakeOpenRouter
from fixtures import REPO

NAME = "openrouter_e2e"
SERVICE = "quenlor-zodidi"
CALLBACK_TEXT = "Authorized. You can close this tab."


def openrouter_host():
    """The host the program is built to reach OpenRouter at."""
    with open(os.path.join(REPO, "desktop", "online", "online_endpoints.cpp")) as f:
        found = re.search(r'openrouter_host = "https://([^"/]+)"', f.read())
    check(found, "the program's OpenRouter host was not found in its sources")
    return found.group(1)


def challenge_of(verifier):
    return base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()


def connect_on_providers_page(driver):
    driver.click(driver.wait_element("the providers page button", nav_button("供应商")))
    search = driver.wait_element("the provider search",
                                 "//input[@type='search' and starts-with(@placeholder,'搜索供应商')]")
    driver.type_text(search, "OpenRouter")
    row = "//li[@data-provider='openrouter']"
    # Other providers may name OpenRouter too; a narrowed list is enough for no row to move under the click.
    wait_for("the search to narrow the list to OpenRouter",
             lambda: len(driver.find_all("//li[@data-provider]")) <= 3 and driver.find_all(row))
    driver.click(driver.wait_element("the one-click button", f"{row}//button[contains(normalize-space(),'一键开通')]"))
    return row


def authorization_request(fake):
    """The callback address and the challenge of the one authorization address the browser loaded."""
    visits = fake.seen("GET", "/auth")
    check(len(visits) == 1, f"the browser loaded the authorization page {len(visits)} times")
    query = dict(visits[0].query)
    check(query.get("code_challenge_method") == "S256", f"the authorization address asks {query!r}")
    callback = urllib.parse.urlsplit(query.get("callback_url", ""))
    check(callback.scheme == "http" and callback.hostname == "127.0.0.1" and callback.port,
          f"the callback address is {query.get('callback_url')!r}")
    return callback.port, query["code_challenge"]


def check_exchange(fake, challenge):
    exchanges = fake.seen("POST", "/api/v1/auth/keys")
    check(len(exchanges) == 1, f"the fake saw {len(exchanges)} key exchanges")
    exchange = exchanges[0]
    check("Authorization" not in exchange.headers, "the key exchange carried an authorization header")
    body = json.loads(exchange.body)
    check(body.get("code") == CODE, f"the key exchange sent the code {body.get('code')!r}")
    check(body.get("code_challenge_method") == "S256", f"the key exchange sent {body!r}")
    verifier = body.get("code_verifier", "")
    check(challenge_of(verifier) == challenge, "the verifier does not match the authorization's challenge")


def check_account(driver, row):
    connected = f"{row}//button[contains(normalize-space(),'已开通')]"
    error = "//div[@role='status' and contains(@class,'error')]"
    wait_for("OpenRouter marked as connected or an error shown",
             lambda: driver.find_all(connected) or driver.find_all(error), 30)
    for shown in driver.find_all(error):
        raise Failure(f"the page reports: {driver.text(shown)}")
    listed = driver.bridge("list_accounts")
    check("ok" in listed, f"list_accounts answered {listed!r}")
    accounts = [a for a in listed["ok"] if a["provider_id"] == "openrouter"]
    check(len(accounts) == 1, f"list_accounts holds {len(accounts)} OpenRouter accounts: {listed['ok']!r}")
    account = accounts[0]
    # An account bound to a model suffix (OpenRouter's free models) keeps only the names it may serve.
    suffix = account.get("model_suffix") or ""
    served = sorted(model for model in MODELS if model.endswith(suffix))
    check(served and sorted(account["models"]) == served,
          f"the account lists the models {account['models']!r}, not {served!r}")
    stored = subprocess.run(["secret-tool", "lookup", "service", SERVICE, "username", account["id"]],
                            capture_output=True, text=True, timeout=20)
    check(stored.stdout == KEY, f"the keyring holds {stored.stdout!r} for {account['id']}, not the exchanged key")
    return account["id"]


def run(program, scratch):
    host = openrouter_host()
    certificate, key = private_network.take_over(scratch, host)
    with Desktop(program) as desktop, FakeOpenRouter(certificate, key) as fake:
        # OpenRouter's host is reached directly, as on a network without a proxy; anything else the
        # program sends goes to the harness's tripwire.
        for name in ("no_proxy", "NO_PROXY"):
            desktop.env[name] += f",{host}"
        browser = DefaultBrowser(desktop.env, os.path.join(scratch, "browser"))
        try:
            driver = desktop.open()
            row = connect_on_providers_page(driver)
            wait_for("the browser to finish", browser.finished, 30)
            page = browser.page()
            check(CALLBACK_TEXT in page, f"the browser ended on {page[:500]!r}" if page else
                  "the browser showed no page: the callback was answered with an HTTP error")
            check(browser.launches() == 1, f"the program started the browser {browser.launches()} times")
            port, challenge = authorization_request(fake)
            account_id = check_account(driver, row)
            check_exchange(fake, challenge)
            check(not listener_holders(port), f"the callback's port {port} still listens")
            desktop.check_stayed_on_loopback()
        except Failure:
            sys.stderr.write(f"{NAME}: browser log:\n{browser.log()}\n")
            sys.stderr.write(f"{NAME}: the fake saw {[(r.method, r.path) for r in fake.requests]}\n")
            sys.stderr.write(desktop.driver_log())
            raise
        finally:
            browser.close()
        check(not browser.running(), "the browser is still running")
    return account_id


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with_keyring = os.path.join(REPO, "tests", "desktop", "keyring", "with_keyring")
    status = private_network.enter(NAME, [with_keyring])
    if status is not None:
        return status
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="qn-openrouter-") as scratch:
        try:
            account_id = run(program, scratch)
        except (Failure, OSError, KeyError, ValueError, subprocess.SubprocessError) as failure:
            print(f"{NAME}: {type(failure).__name__}: {failure}", file=sys.stderr)
            return 1
    print(f"{NAME}: the browser went through the fake authorization and back, {account_id} holds the exchanged key"
          " and the fake's models")
    return 0


if __name__ == "__main__":
    sys.exit(main())
