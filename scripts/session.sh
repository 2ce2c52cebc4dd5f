#!/usr/bin/env bash
# Starts the camera on a device folder of its own.
#   With a display: the camera in a window (keys and mouse as in the README), until it closes.
#   Headless: a short scripted session through devicectl, then where the screenshots and the journal are.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
image="$build/image"
export TAVELO_IMAGE_ROOT="$image"
export DEVICE_ROOT="${DEVICE_ROOT:-$PWD/device}"
mkdir -p "$DEVICE_ROOT"
devicectl="$build/bin/devicectl"
snapstart="$image/Program Files/TaveloCamera/Snapstart"

if [ -z "${DEVICE_DISPLAY:-}" ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then DEVICE_DISPLAY=sdl; else DEVICE_DISPLAY=headless; fi
fi
export DEVICE_DISPLAY

if [ "$DEVICE_DISPLAY" = sdl ]; then
  echo "device folder: $DEVICE_ROOT"
  exec "$snapstart" "$@"
fi

out="$DEVICE_ROOT/session"
mkdir -p "$out"
log="$out/snapstart.log"
"$snapstart" "$@" >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
"$devicectl" wait window TaveloCamera --timeout 20
sleep 1
"$devicectl" screenshot "$out/first-screen.png"
"$devicectl" key press escape
wait $pid || true
trap - EXIT
echo "screenshot: $out/first-screen.png"
echo "journal:    $DEVICE_ROOT/journal.jsonl"
echo "output:     $log"
