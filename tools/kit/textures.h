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

// The ground pictures of the world surfaces.
enum class GroundPicture { kAsphalt, kKerb, kWall, kVerge, kGrass, kGravel, kSand, kConcrete, kEarth, kCount };
const char* GroundPictureName(GroundPicture picture);
// n x n pixels of a ground picture, tiling on every side: asphalt with a
// fine grain and worn white edge lines at both sides (v 0.03..0.07 and
// 0.93..0.97: the road's pieces map v across it), a light kerb, concrete wall panels, grass (the verge's
// darker and longer), gravel stones, rippled sand, the slabs of a
// concrete pit lane and packed earth with its grain.
std::vector<uint8_t> MakeGroundPicture(GroundPicture picture, int n);
// The banners' cloths: bands of colour with a name in block letters.
inline constexpr int kBannerPictureCount = 3;
const char* BannerPictureName(int banner);

// Sample pictures of every kind into root/data/pic (colour files, and alpha
// files for the names ending in ATEST, ALPHA and ALP24), the ground and
// banner pictures, and the empty conversion cache folder root/data/dds. The
// data folder must exist.
bool WriteSampleTextures(const std::string& root, std::string* err);

// A pseudo-random value 0..1 of a lattice point.
float Hash(int x, int y, uint32_t seed);
// Smooth noise 0..1 with `cells` lattice cells across the picture, tiling
// across u, and down v too with `tileRows`.
float Noise(float u, float v, int cells, uint32_t seed, bool tileRows = true);

}  // namespace kit
