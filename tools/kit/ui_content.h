// Content of the interface framework for the sample data: the two soft-edged
// nine-slice frame textures ("SMLBALPHA" for small boxes, "BUTTALPHA" for
// the others) and the help pages "data\language\help.txt".
#pragma once

#include <string>

namespace kit {

// The alpha of a frame texture of n x n texels: opaque in the middle,
// fading out over the outer part towards every edge with rounded corners.
uint8_t FrameAlpha(int n, int x, int y);
// Writes root/data/pic/{SMLB,BUTT}.raw with their ALPHA files and
// root/data/language/help.txt. The data folders must exist.
bool WriteUiContent(const std::string& root, std::string* err);

}  // namespace kit
