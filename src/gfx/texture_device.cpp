/*
 * Moves texture pixels between TexData pictures in memory and the graphics device. Creation from a
 * picture makes a managed texture with exactly the picture's level count, then fills it level by
 * level; saving goes the other way, reading the levels back and handing them to the DDS writer.
 * Both directions copy packed rows through a locked rectangle whose pitch the device chooses. The
 * device itself is the shared gD3DDevice, which may be null, and stage and render states pass
 * through the cached setters.
 */
#include "gfx/texture_device.h"

#include <cstring>
#include <vector>

#include "gfx/dds.h"
#include "gfx/device.h"
#include "gfx/states.h"
#include "platform/files.h"
#include "platform/gldevice.h"

// TexFormat values are handed to CreateTexture and compared with the format a texture reports
// without any translation, so the two enumerations must stay equal number for number.
static_assert(TEXFMT_R8G8B8 == plat::kFmtR8G8B8 && TEXFMT_A8R8G8B8 == plat::kFmtA8R8G8B8 &&
              TEXFMT_X8R8G8B8 == plat::kFmtX8R8G8B8 && TEXFMT_R5G6B5 == plat::kFmtR5G6B5 &&
              TEXFMT_X1R5G5B5 == plat::kFmtX1R5G5B5 && TEXFMT_A1R5G5B5 == plat::kFmtA1R5G5B5 &&
              TEXFMT_A4R4G4B4 == plat::kFmtA4R4G4B4 && TEXFMT_L8 == plat::kFmtL8 && TEXFMT_DXT1 == plat::kFmtDxt1 &&
              TEXFMT_DXT3 == plat::kFmtDxt3,
              "texture formats share the device's numbering");

plat::Device* TexDevice() { return gD3DDevice; }

void TexSetStageState(int stage, uint32_t type, uint32_t value) {
  GfxSetTextureStageState(static_cast<uint32_t>(stage), type, value);
}

void TexSetRenderState(uint32_t state, uint32_t value) { GfxSetRenderState(state, value); }

// Without a device the call does nothing, so callers need no check of their own.
void TexDeviceSetTexture(int stage, plat::DeviceTexture* texture) {
  if (gD3DDevice) gD3DDevice->SetTexture(static_cast<uint32_t>(stage), texture);
}

plat::DeviceTexture* TexCreateDeviceTexture(int width, int height, int levels, bool renderTarget, TexFormat format) {
  plat::Device* dev = TexDevice();
  // The range check comes before the casts to unsigned, where a negative size would turn into a
  // huge one.
  if (!dev || width < 1 || height < 1 || width > kTexMaxSide || height > kTexMaxSide) return nullptr;
  plat::DeviceTexture* t = nullptr;
  // A negative level count becomes 0, the device's request for a full chain. Render targets have
  // to live in the default pool, which under Direct3D 9 rules must be released before a device
  // reset, while managed textures survive it.
  if (dev->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                         static_cast<uint32_t>(levels > 0 ? levels : 0), renderTarget ? plat::kUsageRenderTarget : 0,
                         format, renderTarget ? plat::kPoolDefault : plat::kPoolManaged, &t) != plat::kOk)
    return nullptr;
  return t;
}

// The texture may have more levels than the data; the extra ones are left as they are. A failure
// part way leaves the earlier levels already written.
bool TexUploadLevels(plat::DeviceTexture* texture, const TexData& data) {
  if (!texture || texture->format() != data.format || static_cast<int>(texture->width()) != data.width ||
      static_cast<int>(texture->height()) != data.height ||
      texture->GetLevelCount() < static_cast<uint32_t>(data.LevelCount()))
    return false;
  for (int i = 0; i < data.LevelCount(); ++i) {
    const int w = data.LevelWidth(i), h = data.LevelHeight(i);
    const size_t pitch = TexRowPitch(data.format, w);
    const size_t bytes = TexLevelBytes(data.format, w, h);
    // A zero byte count is refused before the division below, so pitch cannot be 0 there. A buffer
    // longer than needed is accepted and its tail ignored.
    if (bytes == 0 || data.levels[i].size() < bytes) return false;
    // For DXT formats a row is a row of 4 x 4 blocks: an 8 x 8 DXT1 level has pitch 16 and 32
    // bytes, so 2 rows.
    const size_t rows = bytes / pitch;
    plat::LockedRect lr;
    if (texture->LockRect(static_cast<uint32_t>(i), &lr, nullptr, plat::kLockDiscard) != plat::kOk) return false;
    if (lr.pitch < static_cast<int32_t>(pitch)) {
      texture->UnlockRect(static_cast<uint32_t>(i));
      return false;
    }
    // Copied row by row because the device's pitch may be wider than the packed one.
    for (size_t r = 0; r < rows; ++r)
      std::memcpy(static_cast<uint8_t*>(lr.bits) + r * static_cast<size_t>(lr.pitch), &data.levels[i][r * pitch], pitch);
    texture->UnlockRect(static_cast<uint32_t>(i));
  }
  return true;
}

plat::DeviceTexture* TexCreateDeviceTextureFrom(const TexData& data) {
  plat::DeviceTexture* t = TexCreateDeviceTexture(data.width, data.height, data.LevelCount(), false, data.format);
  if (!t) return nullptr;
  if (!TexUploadLevels(t, data)) {
    // The half-filled texture is not handed out, so its reference is dropped here.
    t->Release();
    return nullptr;
  }
  return t;
}

// Levels are gathered in a local TexData with packed rows, and *out is assigned only after the
// last one, so a failure leaves it unchanged.
bool TexReadLevels(plat::DeviceTexture* texture, TexData* out) {
  if (!texture || !TexFormatKnown(texture->format())) return false;
  TexData d;
  d.format = texture->format();
  d.width = static_cast<int>(texture->width());
  d.height = static_cast<int>(texture->height());
  for (uint32_t i = 0; i < texture->GetLevelCount(); ++i) {
    const int w = d.LevelWidth(static_cast<int>(i)), h = d.LevelHeight(static_cast<int>(i));
    const size_t pitch = TexRowPitch(d.format, w);
    const size_t bytes = TexLevelBytes(d.format, w, h);
    if (bytes == 0) return false;
    plat::LockedRect lr;
    if (texture->LockRect(i, &lr, nullptr, plat::kLockReadOnly) != plat::kOk) return false;
    if (lr.pitch < static_cast<int32_t>(pitch)) {
      texture->UnlockRect(i);
      return false;
    }
    std::vector<uint8_t> level(bytes);
    for (size_t r = 0; r < bytes / pitch; ++r)
      std::memcpy(&level[r * pitch], static_cast<const uint8_t*>(lr.bits) + r * static_cast<size_t>(lr.pitch), pitch);
    texture->UnlockRect(i);
    d.levels.push_back(std::move(level));
  }
  *out = std::move(d);
  return true;
}

bool TexSaveDdsFile(plat::DeviceTexture* texture, const std::string& programPath) {
  TexData d;
  std::vector<uint8_t> file;
  // The chain stops at the first failure, so no write is attempted unless reading and encoding
  // both succeeded.
  return TexReadLevels(texture, &d) && DdsWrite(d, &file) && plat::WriteWholeFile(programPath, file.data(), file.size());
}
