// The number-plate printer: plate texts drawn with the font's glyph
// outlines into the software canvas of the plate textures.
#pragma once

#include "gfx/gametextures.h"

class FontPlateText final : public PlateTextProvider {
 public:
  void PrintPlate(const char text[8], float top) override;
};

FontPlateText& ProgramPlateText();
