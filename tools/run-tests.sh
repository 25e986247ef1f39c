#!/usr/bin/env bash
# Runs the whole test suite against a configured and built tree.
set -euo pipefail
build=$1
export SDL_AUDIODRIVER=dummy
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
