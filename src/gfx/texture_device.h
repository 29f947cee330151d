// The texture layer's side of the graphics device: creating device textures
// from pictures in memory, filling and reading their levels, and saving them
// as ".dds" files. These take the place of the utility library's texture
// functions (create, create from a file image with format conversion and mip
// generation, save as DDS).
#pragma once

#include <cstdint>
#include <string>

#include "gfx/texture_image.h"

namespace plat {
class Device;
class DeviceTexture;
}  // namespace plat

// The device textures are made on (none without graphics).
plat::Device* TexDevice();
// Through the deferred state cache.
void TexSetStageState(int stage, uint32_t type, uint32_t value);
void TexSetRenderState(uint32_t state, uint32_t value);
// SetTexture on the device.
void TexDeviceSetTexture(int stage, plat::DeviceTexture* texture);

// A device texture of a size, level count (0 a full chain), usage and
// format; null when the device refuses it.
plat::DeviceTexture* TexCreateDeviceTexture(int width, int height, int levels, bool renderTarget, TexFormat format);
// A managed texture holding the levels of `data` (its format and count).
plat::DeviceTexture* TexCreateDeviceTextureFrom(const TexData& data);
// Writes the levels of `data` into a texture of the same format, size and at
// least as many levels.
bool TexUploadLevels(plat::DeviceTexture* texture, const TexData& data);
// Reads every level back.
bool TexReadLevels(plat::DeviceTexture* texture, TexData* out);
// Saves every level as a DDS file at a program path.
bool TexSaveDdsFile(plat::DeviceTexture* texture, const std::string& programPath);
