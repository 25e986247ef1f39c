"""Runs the install tests of a build folder and prints unittest's summary.

Exit status: 0 when all ran and passed, 1 on a failure, 77 when every test was skipped.
"""

import argparse
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# Keep the source folder clean of byte-code caches.
sys.dont_write_bytecode = True

import installation  # noqa: E402

GROUPS = ["tree", "launcher", "package"]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="the configured and built build folder")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--source", required=True, help="the project's source folder")
    parser.add_argument("--version", required=True, help="the version players see (major.minor)")
    parser.add_argument("--registry-file", default="",
                        help="the machine-wide store the build was configured with, if any")
    parser.add_argument("groups", nargs="*", default=GROUPS, help=", ".join(GROUPS))
    args = parser.parse_args()
    unknown = sorted(set(args.groups) - set(GROUPS))
    if unknown:
        parser.error("unknown groups: " + ", ".join(unknown))
    installation.CONFIG.update(build=os.path.abspath(args.build), cmake=args.cmake,
                               source=os.path.abspath(args.source), version=args.version,
                               registry_file=args.registry_file)

    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromName("test_" + group)
                               for group in args.groups)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun and len(result.skipped) == result.testsRun:
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
