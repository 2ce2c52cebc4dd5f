#!/bin/sh
# Runs a test program under a virtual X server; exits 77 (skipped) when there is none to run.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "skipped: xvfb-run is not installed (Debian package xvfb)"
  exit 77
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"
