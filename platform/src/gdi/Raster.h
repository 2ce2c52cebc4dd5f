// Internal: the rasteriser shared by the drawing calls: brush fills, pen lines and the outlined shapes, all
// clipped to the canvas.
#pragma once

#include "gdi/DeviceContext.h"

namespace platform::gdi {

// Fills a box with a brush (a null brush fills nothing), using the DC's brush origin and, for monochrome
// patterns, its text and background colours.
void fillBox(Canvas& canvas, const Box& box, const Brush& brush);
// Fills a box with one pixel value.
void fillSolid(Canvas& canvas, const Box& box, uint32_t pixel);

// Draws a line from (x0, y0) up to, not including, (x1, y1) with a pen. `styleStep` counts the steps of a
// styled pen on from segment to segment.
void drawLine(Canvas& canvas, const Pen& pen, int x0, int y0, int x1, int y1, unsigned& styleStep);

// The outlined and filled shapes with the DC's selected pen and brush.
void drawRectangle(Canvas& canvas, Box box);
void drawRoundedBox(Canvas& canvas, Box box, int cornerWidth, int cornerHeight);

// Orders the corners of a rectangle given in any order.
Box normalised(int left, int top, int right, int bottom);

}  // namespace platform::gdi
