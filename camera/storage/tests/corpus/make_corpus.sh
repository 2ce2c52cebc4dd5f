#!/usr/bin/env bash
# Writes the reader test corpus into this folder with independent programs: the camera's own encoder, cjpeg,
# Pillow, ImageMagick, exiftool (tags in both byte orders), and ffmpeg (MP4 and 3GP clips). The files are
# committed; run this again only to change the corpus, then run the reader tests.
#   make_corpus.sh BUILD_FOLDER    (a configured build folder, for the camera's own encoder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: make_corpus.sh BUILD_FOLDER}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$here"
rm -f ./*.jpg ./*.tif ./*.mp4 ./*.3gp

# The camera's own encoder (the driver emulation's JPEG and EXIF writers).
ninja -C "$build" storage_corpus_own_camera >/dev/null
"$build/bin/storage_corpus_own_camera" "$here"

# A picture to start from, and a thumbnail for the EXIF blocks that carry one.
convert -size 320x240 gradient:red-blue -depth 8 "$work/base.ppm"
convert -size 160x120 gradient:green-yellow -depth 8 "$work/thumb.ppm"
cjpeg -quality 60 "$work/thumb.ppm" > "$work/thumb.jpg"

# cjpeg alone: a JFIF file without EXIF.
cjpeg -quality 75 "$work/base.ppm" > cjpeg-jfif.jpg

# exiftool's tags on cjpeg's file (APP1 after APP0), once in each byte order, with a thumbnail.
tags=(-DateTimeOriginal="2025:06:01 12:34:56" -ISO=200 -Flash#=25 -ExposureTime=1/250 -Orientation#=6
      -ExifImageWidth=320 -ExifImageHeight=240 -GPSLatitude=35.6586 -GPSLatitudeRef=N
      -GPSLongitude=139.7454 -GPSLongitudeRef=E "-ThumbnailImage<=$work/thumb.jpg")
cp cjpeg-jfif.jpg exiftool-ii.jpg
exiftool -q -overwrite_original -ExifByteOrder=II "${tags[@]}" exiftool-ii.jpg
cp cjpeg-jfif.jpg exiftool-mm.jpg
exiftool -q -overwrite_original -ExifByteOrder=MM "${tags[@]}" -GPSLatitudeRef=S -GPSLongitudeRef=W \
  -Flash#=16 exiftool-mm.jpg

# Pillow, with EXIF of its own making (EXIF and GPS IFDs).
/usr/bin/python3 - "$work/base.ppm" pillow.jpg <<'PY'
import sys
from PIL import Image
from PIL.TiffImagePlugin import IFDRational
image = Image.open(sys.argv[1])
exif = Image.Exif()
exif[0x0112] = 3
exif[0x0100] = 320
exif[0x0101] = 240
exif[0x8769] = {0x9003: "2024:02:29 23:59:59", 0x8827: 800, 0x9209: 1, 0x829A: IFDRational(1, 30)}
exif[0x8825] = {1: "N", 2: (51.0, 28.0, 38.5), 3: "W", 4: (0.0, 0.0, 5.31)}
image.save(sys.argv[2], quality=80, exif=exif.tobytes())
PY

# ImageMagick's JPEG, then exiftool's big-endian EXIF without GPS.
convert "$work/base.ppm" -quality 70 magick.jpg
exiftool -q -overwrite_original -ExifByteOrder=MM -DateTimeOriginal="2023:11:05 08:00:01" -ISO=64 \
  -ExposureTime=1/8 -Orientation#=1 magick.jpg

# TIFF files: ImageMagick's big-endian one with exiftool's EXIF and GPS, Pillow's little-endian one.
convert "$work/base.ppm" -resize 80x60 -define tiff:endian=msb -compress none magick-mm.tif
exiftool -q -overwrite_original -DateTimeOriginal="2022:01:02 03:04:05" -ISO=100 -Flash#=0 \
  -ExposureTime=1/60 -GPSLatitude=1.5 -GPSLatitudeRef=S -GPSLongitude=100.25 -GPSLongitudeRef=E magick-mm.tif
/usr/bin/python3 - "$work/base.ppm" pillow-ii.tif <<'PY'
import sys
from PIL import Image
Image.open(sys.argv[1]).resize((96, 64)).save(sys.argv[2], compression=None)
PY

# Clips: ffmpeg's MP4 (H.264, moov at the end and at the start), 3GP (H.263 and AAC, audio track first).
ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=15 -f lavfi -i sine=frequency=440:sample_rate=8000 \
  -t 3.5 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 16k ffmpeg.mp4
ffmpeg -v error -f lavfi -i testsrc=size=176x144:rate=15 -t 7.2 -c:v libx264 -preset ultrafast \
  -pix_fmt yuv420p -movflags +faststart ffmpeg-faststart.mp4
ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=8000 -f lavfi -i testsrc=size=176x144:rate=15 \
  -t 4 -map 0:a -map 1:v -c:v h263 -c:a aac -b:a 12k -ar 8000 -ac 1 ffmpeg-audio-first.3gp
ffmpeg -v error -f lavfi -i testsrc=size=352x288:rate=10 -t 2 -c:v h263 ffmpeg.3gp

# A version-1 movie header and track headers: ffmpeg's MP4 with its mvhd and tkhd boxes rewritten.
python3 "$here/version1_boxes.py" ffmpeg.mp4 ffmpeg-version1.mp4
ls -l "$here"
