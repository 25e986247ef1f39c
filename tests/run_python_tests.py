# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs test modules of the end-to-end or the install suite and prints unittest's summary.

    run_python_tests.py e2e [--private-bus] [--binary FILE] [--start DIR] [--artifacts DIR] MODULE...
    run_python_tests.py install --build DIR --source DIR --version X.Y [...] MODULE...

The options fill the CONFIG of the suite's support module. Exit status: 0 when all ran and
passed, 1 on a failure, 77 when every test was skipped.
"""

import argparse
import importlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# Keep the source folders clean of byte-code caches.
sys.dont_write_bytecode = True

# Suite: its folder, its support module, and its options as (name, help, flags); "path" makes
# the value absolute.
SUITES = {
    "e2e": ("e2e", "harness", [
        ("binary", "the kvadrilki executable", {"path"}),
        ("start", "the build's start folder with skin/ and sound/", {"path"}),
        ("artifacts", "folder for screenshots and logs of failed tests", set()),
    ]),
    "install": ("install", "installation", [
        ("build", "the configured and built build folder", {"path", "required"}),
        ("source", "the project's source folder", {"path", "required"}),
        ("version", "the version players see (major.minor)", {"required"}),
        ("cmake", "the cmake command", set()),
        ("registry-file", "the machine-wide store the build was configured with, if any", set()),
    ]),
}


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    suites = parser.add_subparsers(dest="suite", required=True)
    for name, (_, _, options) in SUITES.items():
        suite = suites.add_parser(name)
        for option, text, flags in options:
            suite.add_argument("--" + option, help=text, required="required" in flags)
        if name == "e2e":
            suite.add_argument("--private-bus", action="store_true",
                               help="run on a session bus of its own (dbus-run-session)")
        suite.add_argument("modules", nargs="+", help="test modules to run")
    return parser.parse_args()


def harness_module():
    """The end-to-end support module, which decides whether a missing tool fails."""
    sys.path.insert(0, os.path.join(HERE, "e2e"))
    return importlib.import_module("harness")


def run_on_private_bus():
    """Runs this same command again under a session bus of its own."""
    harness = harness_module()
    try:
        harness.raise_unless_installed(harness.missing("dbus-run-session"))
    except AssertionError as error:
        print("FAILED: " + str(error))
        return 1
    except unittest.SkipTest as skip:
        print("skipped: " + str(skip))
        return 77
    # The accessibility bus puts its socket into the runtime folder under a fixed name: each run
    # gets a folder of its own, so that runs side by side do not take each other's bus, and no
    # display of the caller's, where the bus would publish itself.
    runtime = tempfile.mkdtemp(prefix="kv-bus-")
    env = dict(os.environ, KV_PRIVATE_BUS="1", XDG_RUNTIME_DIR=runtime)
    env.pop("DISPLAY", None)
    try:
        return subprocess.call(["dbus-run-session", "--", sys.executable] + sys.argv, env=env)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    args = parse_arguments()
    if getattr(args, "private_bus", False) and not os.environ.get("KV_PRIVATE_BUS"):
        return run_on_private_bus()
    folder, support, options = SUITES[args.suite]
    sys.path.insert(0, os.path.join(HERE, folder))
    config = importlib.import_module(support).CONFIG
    for option, _, flags in options:
        key = option.replace("-", "_")
        value = getattr(args, key)
        if value is not None:
            config[key] = os.path.abspath(value) if "path" in flags else value

    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromName(name)
                               for name in args.modules)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun and len(result.skipped) == result.testsRun:
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
