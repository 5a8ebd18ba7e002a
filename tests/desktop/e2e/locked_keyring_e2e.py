#!/usr/bin/env python3
"""Adding an account while the login keyring is locked, against the real Secret Service and its real unlock
prompt (run under with_keyring):

  1. the key's write waits on the keyring's unlock prompt, shown on the test's X server; meanwhile the window
     answers a command that reads the account list within a few seconds;
  2. the keyring's password typed into the prompt unlocks it: the account is added, its key is in the
     keyring, and the window lists it.

    locked_keyring_e2e.py <program>
"""

import os
import subprocess
import sys

from desktop_harness import Desktop, Failure, check, free_port, paths_under_keyring, wait_for
from fake_upstream import FakeUpstream
from fixtures import PROVIDER_ID, SERVICE, directory_model, write_documents
from x_input import focus, type_keys

ACCOUNT_KEY = "sk-fake-upstream-locked-0123456789"
# How long an account command may take while the key write waits: far more than it needs, far less than
# anyone waits on a frozen window.
ANSWER_SECONDS = 5
# The prompter's windows, whatever language their title is in.
PROMPTER = r'"[^"]*": \("gcr-prompter" '


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=20).stdout


def lock_login_keyring():
    """Locks the login keyring through the Secret Service's own method, as a keyring manager does."""
    run("gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
        "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
        "['/org/freedesktop/secrets/collection/login']")


def answer_prompt(desktop, prompt):
    """Types the keyring's password into the prompt and waits for it to close."""
    focus(desktop.env["DISPLAY"], int(prompt, 16))
    type_keys(desktop.env["DISPLAY"], os.environ["QN_KEYRING_PASSWORD"] + "\n")
    wait_for("the unlock prompt to close", lambda: not desktop.viewable_windows(PROMPTER), 10)


def add_while_locked(desktop, driver):
    lock_login_keyring()
    driver.send("add_account", {"providerId": PROVIDER_ID, "key": ACCOUNT_KEY})
    shown = wait_for("the keyring's unlock prompt", lambda: desktop.viewable_windows(PROMPTER) or driver.sent_reply())
    check(isinstance(shown, list), f"add_account answered without an unlock prompt: {shown!r}")
    prompt = shown[0]
    try:
        listed = driver.bridge("list_accounts", timeout=ANSWER_SECONDS)
        waiting = driver.sent_reply() is None
    except OSError:
        raise Failure(f"list_accounts did not answer within {ANSWER_SECONDS} s while the key write waited "
                      "on the unlock prompt") from None
    finally:
        answer_prompt(desktop, prompt)  # also when the window froze: it thaws once the write ends
    check(listed == {"ok": []}, f"while the key write waited, list_accounts answered {listed!r}")
    check(waiting, "add_account answered while its unlock prompt was still open")

    added = wait_for("add_account's reply", driver.sent_reply)
    check("ok" in added, f"add_account answered {added!r} after the keyring was unlocked")
    account_id = added["ok"]["id"]
    stored = run("secret-tool", "lookup", "service", SERVICE, "username", account_id)
    check(stored == ACCOUNT_KEY, "the account's key is not in the keyring under its id")
    listed = driver.bridge("list_accounts", timeout=ANSWER_SECONDS)
    check([account["id"] for account in listed.get("ok", [])] == [account_id],
          f"after the add, list_accounts answered {listed!r}")


def main():
    [program] = paths_under_keyring("locked_keyring_e2e", __doc__)
    _, listed = directory_model()
    with Desktop(program) as desktop, FakeUpstream([listed]) as upstream:
        try:
            # The prompter is started by the private session bus, which with_keyring started without a
            # display.
            run("dbus-update-activation-environment", f"DISPLAY={desktop.env['DISPLAY']}")
            write_documents(desktop.data_folder, upstream.base_url,
                            {"port": free_port(), "api_key": "qn-local-e2e-key-0123456789"})
            add_while_locked(desktop, desktop.open())
            desktop.close()
            desktop.check_stayed_on_loopback()
        except (Failure, OSError, KeyError, subprocess.SubprocessError) as failure:
            print(f"locked_keyring_e2e: {type(failure).__name__}: {failure}", file=sys.stderr)
            sys.stderr.write(desktop.driver_log())
            return 1
    print("locked_keyring_e2e: the window answered while the key write waited on the unlock prompt, and the"
          " account was added once the prompt was answered")
    return 0


if __name__ == "__main__":
    sys.exit(main())
