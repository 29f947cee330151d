// The font writer of the content kit: makes the program's font file
// "data\abc\vtl.abc" (QMCHAR version 248) from DejaVu Sans with FreeType.
// Outlines become points and filled triangles (trapezoids of the filled area
// between the outline's turning heights), each glyph gets its small status
// bitmap, the seven code-page tables map the characters of their Windows
// code pages to the glyphs, and an eighth table holds the digit glyphs (texts
// raised by 112, gauge digits raised by 96).
#pragma once

#include <string>

namespace kit {

inline constexpr const char* kFontSourcePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Writes the font file at hostPath from the TrueType font at sourcePath.
bool WriteFontFile(const std::string& hostPath, std::string* err, const std::string& sourcePath = kFontSourcePath);

}  // namespace kit
