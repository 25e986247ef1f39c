#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the whole test suite against a configured and built tree, then configures and builds a
# second tree beside it with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer and
# runs the whole suite there too. Fails when either run fails or a sanitizer reported anything.
#   tools/run-tests.sh BUILD_DIR     the sanitizer tree is BUILD_DIR-asan (or $KV_ASAN_BUILD_DIR)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
asan=${KV_ASAN_BUILD_DIR:-$build-asan}
jobs=$(nproc)
export SDL_AUDIODRIVER=dummy
# Every package of the set-up script is installed: a test that misses a tool fails, naming it,
# instead of being skipped (as it is under CI=true; a plain ctest may still skip).
export KV_REQUIRE_TOOLS=1

cache_value() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}

failed=()
echo "== Tests in $build"
ctest --test-dir "$build" --output-on-failure -j "$jobs" || failed+=("tests in $build")

# The sanitizer tree takes the main tree's build type and warning switch.
build_type=$(cache_value CMAKE_BUILD_TYPE)
werror=$(cache_value KV_WERROR)
echo "== Sanitizer build in $asan"
cmake -S "$top" -B "$asan" -DCMAKE_BUILD_TYPE="${build_type:-RelWithDebInfo}" \
  -DKV_WERROR="${werror:-OFF}" -DKV_SANITIZE=ON -DKV_BENCH=OFF >/dev/null
cmake --build "$asan" -j "$jobs"

# AddressSanitizer and LeakSanitizer write their reports into files named after the program and
# the process, so that a finding in any process counts, also in a game that an end-to-end test
# started and whose exit code it does not look at. UndefinedBehaviorSanitizer cannot write to
# these files; it reports on the process's standard error and aborts it, which fails the test.
reports=$asan/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:log_path='$reports/report':log_exe_name=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions='$top/tools/lsan.supp':print_suppressions=0"
echo "== Tests in $asan with ASan, UBSan and LSan"
ctest --test-dir "$asan" --output-on-failure -j "$jobs" || failed+=("tests in $asan")

shopt -s nullglob
found=("$reports"/*)
if ((${#found[@]})); then
  for report in "${found[@]}"; do
    echo "== Sanitizer report ${report##*/}"
    cat "$report"
  done
  failed+=("${#found[@]} sanitizer report(s) in $reports")
fi

if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "== All tests passed in both trees, no sanitizer findings"
