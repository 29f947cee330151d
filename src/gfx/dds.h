// The DDS container: a 128-byte header ("DDS " and a 124-byte surface
// description) followed by the levels of one 2-D texture, largest first.
// Read and written field by field; only the layouts the texture layer makes
// are accepted (DXT1, DXT3 and the plain RGB, alpha and greyscale formats).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/texture_image.h"

inline constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
inline constexpr uint32_t kDdsHeaderSize = 124;
inline constexpr size_t kDdsFileHeaderBytes = 128;

// Reads a whole file image. Every size and count is checked against the
// length; false with a reason in *err for anything else.
bool DdsRead(const uint8_t* data, size_t size, TexData* out, std::string* err);
// Appends the file image of a texture to *out; false for a format the
// container does not carry or levels of the wrong size.
bool DdsWrite(const TexData& tex, std::vector<uint8_t>* out);
