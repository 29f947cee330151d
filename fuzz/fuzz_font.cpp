// The font reader over arbitrary bytes: the input is a font file body after
// a QMCHAR header whose version comes from the input's first byte (246 to
// 248). A font that loads is then measured, drawn into a status bitmap and
// rasterised glyph by glyph into a small software canvas.
#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/raster.h"
#include "ui/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> image = {'Q', 'M', 'C', 'H', 'A', 'R', 0, static_cast<uint8_t>(246 + data[0] % 3)};
  image.insert(image.end(), data + 1, data + size);
  if (LoadFontImage(image.data(), image.size()) != 1) return 0;

  static const char* kTexts[] = {"^1ab^8cd", "^C\xC6\xE8^G\xD9^^^", "\x95\x8D|", "^Lx^Jy^Bz^9", ""};
  for (const char* t : kTexts) {
    (void)MeasureText(t, 0.1f, 0);
    (void)MeasureText(t, 0.1f, 6);
  }
  std::vector<uint32_t> px(64 * 16);
  StatusBitmap bm{64, 16, px.data()};
  for (const char* t : kTexts) DrawTextToBitmap(&bm, t, 0, 2, 0xFFFFFF, 1);

  if (BeginSoftwareCanvas(128)) {
    ClearCanvas(0);
    gGlyphStrokeSteps = 7;
    for (int i = 0; i < kFontGlyphCount; ++i) {
      gSoftwareTarget.clipTop = 0;
      gSoftwareTarget.clipBottom = 120;
      FontGlyph::Rasterise(gFontGlyphs[i], -0.98f, -0.99f, 0.15625f, 0.234375f, 255);
    }
    EndSoftwareCanvas();
  }
  FreeFont();
  return 0;
}
