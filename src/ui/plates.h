// The number-plate printer: plate texts drawn with the font's glyph
// outlines into the software canvas of the plate textures.
#pragma once

#include "gfx/gametextures.h"

class FontPlateText final : public PlateTextProvider {
 public:
  void PrintPlate(const char text[8], float top) override;
  void DrawWorldText(const char* text, float x, float y, float z, float size, float height, uint32_t colour,
                     bool mirrored) override;
};

FontPlateText& ProgramPlateText();
