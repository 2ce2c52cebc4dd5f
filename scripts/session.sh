#!/usr/bin/env bash
# Starts the camera on a device folder of its own.
#   With a display: the camera in a window (keys and mouse as in the README), until it closes.
#   "pictures" (or "pictures choose"): installs the camera package and opens the picture browser instead, as the
#   phone's album would; its camera entry starts the camera (or, in the chooser, takes one picture).
#   Headless: a short scripted session through devicectl (boot, one picture, quit), then where the picture, the
#   screenshots and the journal are.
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

if [ "${1:-}" = pictures ]; then
  shift
  "$image/Windows/tavelo-install" install >/dev/null
  if [ "$DEVICE_DISPLAY" = sdl ]; then
    echo "device folder: $DEVICE_ROOT"
    exec "$image/Windows/tavelo-pictures" "$@"
  fi
  out="$DEVICE_ROOT/session"
  mkdir -p "$out"
  "$image/Windows/tavelo-pictures" "$@" >"$out/pictures.log" 2>&1 &
  pid=$!
  trap 'kill $pid 2>/dev/null || true' EXIT
  "$devicectl" wait window TaveloPictures --timeout 20 >/dev/null
  sleep 1
  "$devicectl" screenshot "$out/pictures.png"
  "$devicectl" key press escape
  wait $pid || true
  trap - EXIT
  echo "screenshot:  $out/pictures.png"
  exit 0
fi

if [ "$DEVICE_DISPLAY" = sdl ]; then
  echo "device folder: $DEVICE_ROOT"
  exec "$snapstart" "$@"
fi

out="$DEVICE_ROOT/session"
mkdir -p "$out"
log="$out/snapstart.log"
pictures() { { find "$DEVICE_ROOT/root" "$DEVICE_ROOT/card" -path '*TAVLO/DSC_*.jpg' 2>/dev/null || true; } | sort; }
before=$(pictures)
"$snapstart" "$@" >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
"$devicectl" wait window TaveloCamera --timeout 20 >/dev/null
sleep 1
"$devicectl" screenshot "$out/first-screen.png"

# One picture: half press to focus, full press to shoot, as a person holds the camera key.
"$devicectl" key down camera-half
sleep 1
"$devicectl" key down camera-full
sleep 0.3
"$devicectl" key up camera-full
"$devicectl" key up camera-half
picture=""
for _ in $(seq 1 100); do
  picture=$(comm -13 <(echo "$before") <(pictures) | head -n 1)
  [ -n "$picture" ] && break
  sleep 0.2
done
sleep 0.5
"$devicectl" screenshot "$out/after-shot.png"
"$devicectl" key press escape
wait $pid || true
trap - EXIT
echo "screenshots: $out/first-screen.png $out/after-shot.png"
if [ -n "$picture" ]; then echo "picture:     $picture"; else echo "picture:     none was saved (see the journal)"; fi
echo "journal:     $DEVICE_ROOT/journal.jsonl"
echo "output:      $log"
