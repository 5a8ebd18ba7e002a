#!/usr/bin/env python3
"""The real program when start-up fails (run under with_keyring): a usage.db that is not a database.

  1. started as from a desktop menu, the program shows a dialog window titled with the product's name and
     waits there; SIGTERM closes it and the program ends with status 1, the failure's line on standard error.
     A screenshot of the dialog (dialog.png) is kept in the output folder for a person to look at;
  2. started by the test driver (--automation), it shows no dialog and ends at once with the same status.

    startup_failure_e2e.py <program> <output folder>
"""

import os
import signal
import subprocess
import sys

from desktop_harness import Desktop, Failure, check, paths_under_keyring, wait_for

PRODUCT = "RariruzAdidav"
FAILURE_LINE = "RariruzAdidav: start-up failed: "


def dialog_window(desktop):
    """The id of a mapped dialog window titled with the product's name, or None."""
    for window in desktop.viewable_windows(rf'"{PRODUCT}":'):
        if "_NET_WM_WINDOW_TYPE_DIALOG" in desktop.x_tool("xprop", "-id", window, "_NET_WM_WINDOW_TYPE"):
            return window
    return None


def check_failure_line(stderr):
    check(FAILURE_LINE in stderr and "file is not a database" in stderr,
          f"standard error lacks the start-up failure: {stderr!r}")


def dialog_until_terminated(desktop, output):
    stderr_path = os.path.join(desktop.scratch, "stderr")
    with open(stderr_path, "w") as stderr:
        program = subprocess.Popen([desktop.program], env=desktop.env, stdout=subprocess.DEVNULL, stderr=stderr)
    try:
        wait_for("the start-up failure dialog", lambda: dialog_window(desktop) or program.poll() is not None)
        check(program.poll() is None, f"the program ended with status {program.returncode} instead of waiting")
        desktop.screenshot(os.path.join(output, "dialog.png"))
        program.send_signal(signal.SIGTERM)
        status = program.wait(timeout=15)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    check(status == 1, f"the program ended with status {status} after its dialog closed")
    with open(stderr_path) as f:
        check_failure_line(f.read())


def no_dialog_under_the_driver(desktop):
    ended = desktop.run_program("--automation", timeout=30)
    check(ended.returncode == 1, f"under the driver the program ended with status {ended.returncode}")
    check_failure_line(ended.stderr)


def main():
    program, output = paths_under_keyring("startup_failure_e2e", __doc__, count=2)
    os.makedirs(output, exist_ok=True)
    with Desktop(program) as desktop:
        with open(os.path.join(desktop.data_folder, "usage.db"), "w") as f:
            f.write("these are notes, not a database\n" * 64)
        try:
            no_dialog_under_the_driver(desktop)
            dialog_until_terminated(desktop, output)
        except (Failure, OSError, subprocess.SubprocessError) as failure:
            print(f"startup_failure_e2e: {type(failure).__name__}: {failure}", file=sys.stderr)
            return 1
    print("startup_failure_e2e: the failure is shown in a dialog, and never under the driver")
    return 0


if __name__ == "__main__":
    sys.exit(main())
