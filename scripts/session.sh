#!/usr/bin/env bash
# Starts the camera on a device folder of its own. Until the camera exists this shows what the build made.
set -euo pipefail
build=${1:-build}
echo "built:"
ls "$build/image/lib" "$build/image/Windows" "$build/image/Program Files/TaveloCamera" 2>/dev/null | sed 's/^/  /'
echo "tests: $(cd "$build" && ctest -N | tail -1)"
