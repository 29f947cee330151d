// The small software renderer behind the font textures and the number
// plates: a 16-bit drawing target in memory, a canvas that temporarily
// replaces it, a flat-coloured triangle filler with quarter-pixel vertices,
// and span, rectangle and clear fills. No fill writes outside the target:
// spans are cut to its width and rows to its height.
#pragma once

#include <cstdint>

struct SoftwareTarget {
  int32_t height = 0;
  int32_t width = 0;
  int32_t pitch = 0;  // bytes from one row to the next
  int32_t bitsPerPixel = 0;
  uint8_t* pixels = nullptr;  // row 0
  int32_t clipTop = 0, clipBottom = 0;  // rows clipTop <= y < clipBottom are filled
  uint16_t (*colourMaker)(uint32_t r, uint32_t g, uint32_t b) = nullptr;
};
extern SoftwareTarget gSoftwareTarget;

// The triangle of the next TriangleRasterizer call: x, y in quarter pixels.
struct RasterVertex {
  int32_t x, y;
};
extern RasterVertex gRasterTriangle[3];

// Saves the target and installs a size x size 16-bit canvas (memory not
// cleared). Calls do not nest: a second Begin before End is refused (false).
bool BeginSoftwareCanvas(int32_t size);
void EndSoftwareCanvas();

void SetRasterColour(uint16_t pixel);
void SetRasterRow(int32_t y);
// Pixels x0 <= x < x1 of the current row.
void FillSpan(int32_t x0, int32_t x1);
// Rows y0 <= y < y1, columns x0 <= x < x1 (16-bit targets only).
void FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour);
void ClearCanvas(uint16_t colour);
// Fills gRasterTriangle in the colour: only triangles whose next vertex after
// the top one lies on the left are drawn (one winding).
void TriangleRasterizer(uint16_t colour);
