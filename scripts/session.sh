#!/usr/bin/env bash
# Starts the camera on a device folder of its own.
#   With a display: the camera in a window (keys and mouse as in the README), until it closes.
#   "pictures" (or "pictures choose"): installs the camera package and opens the picture browser instead, as the
#   phone's album would; its camera entry starts the camera (or, in the chooser, takes one picture).
#   Headless: a short scripted session through devicectl (boot, one picture, quit; boot in video mode, a clip of
#   about three seconds, quit), then where the picture, the clip, the screenshots and the journal are.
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
clips() { { find "$DEVICE_ROOT/root" "$DEVICE_ROOT/card" -path '*TAVLO/MOV_*.3gp' 2>/dev/null || true; } | sort; }
settings='HKLM\Software\Pelmora\Camera'
capture_mode() {
  "$devicectl" reg set "$settings" RegistryVersion dword 2 >/dev/null
  "$devicectl" reg set "$settings" PROPERTY_MODE dword "$1" >/dev/null
}
capture_mode 0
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

# One clip: the camera opens in video mode; a full press starts the recording, the next one stops it.
capture_mode 1
before=$(clips)
"$snapstart" "$@" >>"$log" 2>&1 &
pid=$!
"$devicectl" wait window TaveloCamera --timeout 20 >/dev/null
sleep 1.5
"$devicectl" key press camera-full
"$devicectl" wait journal recording --match started --timeout 20 >/dev/null || true
sleep 3
"$devicectl" screenshot "$out/recording.png"
"$devicectl" key press camera-full
clip=""
for _ in $(seq 1 100); do
  clip=$(comm -13 <(echo "$before") <(clips) | head -n 1)
  [ -n "$clip" ] && [ -f "${clip%.3gp}.thm" ] && break
  sleep 0.2
done
"$devicectl" key press escape
wait $pid || true
capture_mode 0
trap - EXIT
echo "screenshots: $out/first-screen.png $out/after-shot.png $out/recording.png"
if [ -n "$picture" ]; then echo "picture:     $picture"; else echo "picture:     none was saved (see the journal)"; fi
if [ -n "$clip" ]; then echo "clip:        $clip"; else echo "clip:        none was saved (see the journal)"; fi
echo "journal:     $DEVICE_ROOT/journal.jsonl"
echo "output:      $log"
