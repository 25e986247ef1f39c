"""Runs the end-to-end tests of the game binary and prints unittest's summary.

Exit status: 0 when all ran and passed, 1 on a failure, 77 when every test was skipped.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# Keep the source folder clean of byte-code caches.
sys.dont_write_bytecode = True

import harness  # noqa: E402

GROUPS = ["solver", "test_arguments", "test_startup", "test_play", "test_keyhook", "test_win",
          "test_two_games", "test_windows", "test_x_server_gone",
          "test_desktop", "test_valgrind"]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--binary", help="the kvadrilki executable")
    parser.add_argument("--start", help="the build's start folder with skin/ and sound/")
    parser.add_argument("--artifacts", help="folder for screenshots and logs of failed tests")
    parser.add_argument("--private-bus", action="store_true",
                        help="run on a session bus of its own (dbus-run-session)")
    parser.add_argument("groups", nargs="*", default=GROUPS, help="test modules to run")
    args = parser.parse_args()
    if args.private_bus and not os.environ.get("KV_PRIVATE_BUS"):
        if shutil.which("dbus-run-session") is None:
            print("skipped: dbus-run-session is not installed")
            return 77
        # The accessibility bus puts its socket into the runtime folder under a fixed name: each
        # run gets a folder of its own, so that runs side by side do not take each other's bus,
        # and no display of the caller's, where the bus would publish itself.
        runtime = tempfile.mkdtemp(prefix="kv-bus-")
        env = dict(os.environ, KV_PRIVATE_BUS="1", XDG_RUNTIME_DIR=runtime)
        env.pop("DISPLAY", None)
        try:
            return subprocess.call(["dbus-run-session", "--", sys.executable] + sys.argv, env=env)
        finally:
            shutil.rmtree(runtime, ignore_errors=True)
    harness.CONFIG.update(binary=args.binary and os.path.abspath(args.binary),
                          start=args.start and os.path.abspath(args.start),
                          artifacts=args.artifacts)

    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromName(name)
                               for name in args.groups)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun and len(result.skipped) == result.testsRun:
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
