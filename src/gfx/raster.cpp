/*
 * Fills spans, rectangles and triangles in the 16-bit target held in gSoftwareTarget. The fill
 * colour and the current row are shared state: FillSpan draws with whatever SetRasterColour and
 * SetRasterRow last set, and the rectangle and triangle fills set both themselves and leave them
 * changed. Between BeginSoftwareCanvas and EndSoftwareCanvas the same calls draw into a temporary
 * square canvas.
 */
#include "gfx/raster.h"

#include <algorithm>
#include <cstring>

#include "gfx/colour.h"

SoftwareTarget gSoftwareTarget;
RasterVertex gRasterTriangle[3];

namespace {

SoftwareTarget gSavedTarget;
bool gCanvasActive = false;
uint16_t gFillColour = 0;
uint32_t gFillColour2 = 0;
int32_t gCurrentRow = -1;  // row of the current row address; outside the target: none

uint16_t MakeRgb565(uint32_t r, uint32_t g, uint32_t b) { return RgbTo565(r, g, b); }

// One side of a triangle, followed row by row with integer error terms. x is in whole pixels, dx
// and dy in quarter pixels. Mode 0 is a steep edge that moves at most one pixel a row, mode 1 a
// shallow one that may move several.
struct EdgeWalker {
  int32_t x;
  int32_t error;
  int32_t step;
  int32_t mode;
  int32_t dx;
  int32_t dy;
  int end;  // index of the end vertex
};

void SetupEdge(EdgeWalker& e, int i, int j) {
  const RasterVertex& a = gRasterTriangle[i];
  const RasterVertex& b = gRasterTriangle[j];
  e.end = j;
  e.x = a.x >> 2;
  e.dy = b.y - a.y;
  e.step = a.x > b.x ? -1 : 1;
  e.dx = a.x > b.x ? a.x - b.x : b.x - a.x;
  if (e.dx <= e.dy) {
    e.mode = 0;
    e.error = e.step > 0 ? ((a.x & 3) * e.dy) >> 2 : e.dy - (((a.x & 3) * e.dy) >> 2);
    // The quarter-pixel remainders enter as fractions of dy and dx, and the extra dx places the
    // edge at the bottom of its first row. From (5, 8) to (9, 24) the error starts at 4 - 0 + 4 =
    // 8 of 16, which is x = 1.5.
    e.error = e.error - (((a.y & 3) * e.dx) >> 2) + e.dx;
  } else {
    e.mode = 1;
    e.error = ((a.y & 3) * e.dx) >> 2;
    if (e.step < 0)
      e.error += ((a.x & 3) * e.dy) >> 2;
    else
      e.error = e.error - (((a.x & 3) * e.dy) >> 2) + e.dy;
  }
}

}  // namespace

bool BeginSoftwareCanvas(int32_t size) {
  if (gCanvasActive || size < 1 || size > 8192) return false;
  gSavedTarget = gSoftwareTarget;
  gSoftwareTarget.height = size;
  gSoftwareTarget.width = size;
  gSoftwareTarget.pitch = 2 * size;
  gSoftwareTarget.bitsPerPixel = 16;
  gSoftwareTarget.pixels = new uint8_t[static_cast<size_t>(size) * size * 2];
  gSoftwareTarget.clipTop = 0;
  gSoftwareTarget.clipBottom = size;
  gSoftwareTarget.colourMaker = MakeRgb565;
  gCanvasActive = true;
  return true;
}

void EndSoftwareCanvas() {
  if (!gCanvasActive) return;
  // Frees whatever pixels points to now, so nobody may replace that pointer while the canvas is
  // active.
  delete[] gSoftwareTarget.pixels;
  gSoftwareTarget = gSavedTarget;
  gCanvasActive = false;
}

void SetRasterColour(uint16_t pixel) {
  gFillColour = pixel;
  gFillColour2 = static_cast<uint32_t>(pixel) | static_cast<uint32_t>(pixel) << 16;
}

void SetRasterRow(int32_t y) { gCurrentRow = y; }

void FillSpan(int32_t x0, int32_t x1) {
  const SoftwareTarget& t = gSoftwareTarget;
  if (!t.pixels || t.bitsPerPixel != 16 || gCurrentRow < 0 || gCurrentRow >= t.height) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, t.width);
  if (x0 >= x1) return;
  uint8_t* row = t.pixels + static_cast<size_t>(t.pitch) * gCurrentRow;
  int32_t x = x0;
  // An odd start is written alone so that pairs begin at even columns: 3 to 9 becomes pixel 3, the
  // pairs 4-5 and 6-7, then pixel 8.
  if (x & 1) {
    std::memcpy(row + 2 * x, &gFillColour, 2);
    ++x;
  }
  for (; x + 1 < x1; x += 2) std::memcpy(row + 2 * x, &gFillColour2, 4);
  if (x < x1) std::memcpy(row + 2 * x, &gFillColour, 2);
}

void FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour) {
  const SoftwareTarget& t = gSoftwareTarget;
  if (t.bitsPerPixel != 16 || !t.pixels) return;
  SetRasterColour(colour);
  // Rows are cut to the height only; clipTop and clipBottom count in TriangleRasterizer alone.
  y0 = std::max(y0, 0);
  y1 = std::min(y1, t.height);
  for (int32_t y = y0; y < y1; ++y) {
    SetRasterRow(y);
    FillSpan(x0, x1);
  }
}

void ClearCanvas(uint16_t colour) { FillRect(0, 0, gSoftwareTarget.width, gSoftwareTarget.height, colour); }

void TriangleRasterizer(uint16_t colour) {
  const SoftwareTarget& tg = gSoftwareTarget;
  int top = 0;
  int32_t maxY = gRasterTriangle[0].y;
  for (int i = 1; i < 3; ++i) {
    if (gRasterTriangle[i].y < gRasterTriangle[top].y) top = i;
    maxY = std::max(maxY, gRasterTriangle[i].y);
  }
  const int32_t firstRow = gRasterTriangle[top].y >> 2;
  const int32_t endRow = std::min({maxY >> 2, tg.clipBottom, tg.height});
  SetRasterColour(colour);
  if (firstRow < 0 || !tg.pixels) return;  // the first row lies before the pixel memory

  EdgeWalker a{}, b{};
  // Edge a goes round the triangle in index order and b against it, so they meet at the far
  // vertex.
  SetupEdge(a, top, (top + 1) % 3);
  SetupEdge(b, top, (top + 2) % 3);
  for (int32_t row = firstRow; row < endRow; ++row) {
    // An edge whose end vertex lies on this row goes on from that vertex.
    for (int guard = 0; guard < 2; ++guard) {
      // Each edge has one corner to turn. A level edge at the top is left here too, before the
      // shallow walk, which could never end with dy 0.
      if ((gRasterTriangle[a.end].y >> 2) <= row && a.end != (top + 2) % 3) {
        SetupEdge(a, a.end, (a.end + 1) % 3);
        continue;
      }
      if ((gRasterTriangle[b.end].y >> 2) <= row && b.end != (top + 1) % 3) {
        SetupEdge(b, b.end, (b.end + 2) % 3);
        continue;
      }
      break;
    }
    // Shallow edges move before the row is drawn, steep ones after it, since their set-up already
    // includes the first row. With dx 16 and dy 4 a shallow edge settles at four pixels a row.
    for (EdgeWalker* e : {&a, &b}) {
      if (e->mode != 1) continue;
      while (e->error < e->dx) {
        e->x += e->step;
        e->error += e->dy;
      }
      e->error -= e->dx;
    }
    // Rows above clipTop are walked but not drawn, which keeps the edges right for the rows below.
    if (row >= tg.clipTop && a.x < b.x) {
      SetRasterRow(row);
      FillSpan(a.x, b.x);
    }
    for (EdgeWalker* e : {&a, &b}) {
      if (e->mode != 0) continue;
      e->error += e->dx;
      if (e->error >= e->dy) {
        e->x += e->step;
        e->error -= e->dy;
      }
    }
  }
}
