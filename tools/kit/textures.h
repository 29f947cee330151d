// Texture writers of the content kit: the headerless ".raw" pictures with
// their alpha files, ".dds" files, and the sample pictures of the data
// folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/texture_image.h"

namespace kit {

// n x n pixels of red, green, blue, rows top to bottom.
bool WriteRawColour(const std::string& hostPath, int n, const std::vector<uint8_t>& rgb);
// n x n alpha bytes.
bool WriteRawAlpha(const std::string& hostPath, int n, const std::vector<uint8_t>& alpha);
bool WriteDdsFile(const std::string& hostPath, const TexData& texture);

// Sample pictures of every kind into root/data/pic (colour files, and alpha
// files for the names ending in ATEST, ALPHA and ALP24), and the empty
// conversion cache folder root/data/dds. The data folder must exist.
bool WriteSampleTextures(const std::string& root, std::string* err);

}  // namespace kit
