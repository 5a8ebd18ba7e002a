#!/usr/bin/env python3
"""The real program started with base-directory variables that name no folder (run under with_keyring):
XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME relative and XDG_CONFIG_HOME empty, from an empty current
folder. Once its window has shown the page and closed, the current folder is still empty (GLib, the web view
and Mesa kept their storage and caches elsewhere), and the data folder is the one under the home.

    base_directories_e2e.py <program>
"""

import json
import os
import subprocess
import sys

from desktop_harness import Desktop, Failure, check, free_port, paths_under_keyring
from fixtures import DATA_FOLDER_NAME

NO_FOLDERS = {"XDG_DATA_HOME": "rel-data", "XDG_CACHE_HOME": "rel-cache", "XDG_STATE_HOME": "rel-state",
              "XDG_CONFIG_HOME": ""}


def main():
    [program] = paths_under_keyring("base_directories_e2e", __doc__)
    desktop = Desktop(program)
    home = os.path.join(desktop.scratch, "home")
    desktop.cwd = os.path.join(desktop.scratch, "current")
    os.makedirs(desktop.cwd)
    desktop.env.update(NO_FOLDERS, HOME=home)
    # Where the data folder goes without XDG_DATA_HOME; the built-in documents are seeded there.
    desktop.data_folder = os.path.join(home, ".local", "share", DATA_FOLDER_NAME)
    with desktop:
        try:
            # A port of its own: the default one may be another test's.
            with open(os.path.join(desktop.data_folder, "settings.json"), "w") as f:
                json.dump({"port": free_port(), "api_key": "qn-local-e2e-key-0123456789"}, f)
            desktop.open()
            desktop.close()
            left = sorted(os.listdir(desktop.cwd))
            check(not left, f"the program wrote into the folder it started in: {left}")
            check(os.path.isfile(os.path.join(desktop.data_folder, "usage.db")),
                  f"no ledger in the data folder under the home; the home holds {sorted(os.listdir(home))}")
            desktop.check_stayed_on_loopback()
        except (Failure, OSError, subprocess.SubprocessError) as failure:
            print(f"base_directories_e2e: {type(failure).__name__}: {failure}", file=sys.stderr)
            sys.stderr.write(desktop.driver_log())
            return 1
    print("base_directories_e2e: nothing written into the current folder, the data folder under the home")
    return 0


if __name__ == "__main__":
    sys.exit(main())
