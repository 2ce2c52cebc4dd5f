// The camera-frame converter the frozen picture and the video thumbnail share: YUV 4:2:0 with (V, U) pairs to
// 24-bit BGR, optionally turned a quarter, and quarter turns of pixel rows.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Turns the camera frame into a BGR24 picture of width b and height a in `out` (width x height x 3 bytes, also
// used as scratch). Without rotate the frame is b wide and a high; with rotate it is a wide and b high and the
// picture is turned a quarter counter-clockwise, passing through `frame`, which must then hold a x b x 3 bytes
// (frameBytes says how many it holds). The frame is changed in place. Answers 1, or 0 when refused.
int convertFrame(BYTE* frame, size_t frameBytes, uint32_t a, uint32_t b, BYTE* out, bool rotate);
// Turns a BGR24 picture a quarter clockwise, through `scratch` (width x height x 3 bytes). Answers 1.
int rotateBgr(BYTE* scratch, BYTE* picture, uint32_t width, uint32_t height);
// Planar YUV 4:2:0 (luma, then the U plane, then the V plane) to BGR24.
void yuvToBgr(const BYTE* frame, BYTE* out, uint32_t width, uint32_t height);
// Splits the (V, U) pairs behind the luma into a U plane followed by a V plane, through `scratch`.
void deinterleaveChroma(BYTE* frame, BYTE* scratch, uint32_t width, uint32_t height);
// Mode 0 copies, 1 turns clockwise, 3 turns counter-clockwise; row lengths in bytes; 16 or 24 bits per pixel.
// False for other bit depths; other modes do nothing.
bool rotatePixels(const BYTE* source, BYTE* destination, int mode, size_t sourceRowBytes, size_t destinationRowBytes,
                  int bitsPerPixel, uint32_t columns, uint32_t rows);
