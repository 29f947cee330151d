// Named textures: one registry of records found by name (without regard to
// letter case) and made on first use, blank (render targets and textures the
// program fills) or from a file; the file kinds (".raw" pictures with their
// alpha files, ".dds", ".jpg" and ".jbw" greyscale), the ".dds" conversion
// cache of ".raw" pictures, the skin and picture paths, the per-stage binding
// with its mipmap LOD bias and alpha test, and the remaking of textures after
// a device reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "gfx/texture_image.h"

namespace plat {
class DeviceTexture;
class DeviceSurface;
}  // namespace plat

inline constexpr int kTextureNameMax = 31;  // characters of a name
inline constexpr int kTexturePathMax = 63;  // characters of a file path
inline constexpr int kTextureStages = 8;

// Record flags.
inline constexpr uint8_t kTextureRenderTarget = 0x1;
inline constexpr uint8_t kTextureRecreate = 0x2;

struct NamedTexture {
  plat::DeviceTexture* texture = nullptr;  // none for a blank record of size 0
  TexFormat format = TEXFMT_UNKNOWN;       // requested (blank) or loaded format
  uint32_t managed = 0;                    // 1 managed pool, 0 default pool (render targets)
  int32_t width = 0, height = 0;
  uint8_t averageColour[4] = {};  // mean red, green, blue of a ".raw" picture, then 0
  uint8_t alphaRef = 0;           // alpha-test reference; 0 no alpha test
  uint8_t flags = 0;
  uint16_t id = 0;       // skin texture id, 0 for others
  int32_t levels = 0;    // level count after loading; -1 requested: a full chain
  float lodBias = 0.0f;  // per-texture mipmap LOD bias
  char fileName[kTexturePathMax + 1] = {};
  char name[kTextureNameMax + 1] = {};
  uint64_t serial = 0;  // identity for ordered sets: creation order, never reused

  // Binds to a stage; on stage 0 also sets the alpha test from alphaRef.
  // A null texture binds none and turns the alpha test off on stage 0.
  static void Bind(NamedTexture* texture, int stage);
  // Bytes of all levels; 0 when a level cannot be described.
  uint32_t MemorySize() const;
};

// Names ordered without regard to case.
struct TextureNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using TextureRegistry = std::map<std::string, std::unique_ptr<NamedTexture>, TextureNameLess>;
extern TextureRegistry gTextureRegistry;
extern NamedTexture* gBlankTexture;  // empty name, no texture, R5G6B5
extern plat::DeviceTexture* gStageTextures[kTextureStages];  // last set on each stage
extern plat::DeviceSurface* gBlockSurfaces[2];  // 2 x 2 R5G6B5 render targets
extern float& gMipBias;                          // "Mip Bias "
extern uint16_t gSkinTextureId;                  // the last id handed out

// Loader switches, set by callers around a load.
extern int32_t gTextureQuality;       // skin path: 1 local, 2 skins_x, 3 skins_y, 4 training
extern int32_t gTextureCompression;   // compress ".jpg" and ".raw"; keep the ".dds" cache
extern int32_t gNoMipmaps;            // one level only
extern int32_t gForce32BitTextures;   // ".raw" textures as X8R8G8B8
extern const uint8_t* gRawImageInMemory;  // RGBA, size x size, instead of a ".raw" file
extern int32_t gRawImageInMemorySize;
extern const uint8_t* gDownloadedImage;  // a downloaded skin file in memory
extern size_t gDownloadedImageBytes;
extern int32_t gDdsFilesWritten;  // conversions saved into the cache
// The card's side (set by the display start-up's capability probe).
extern int32_t gCompressedTexturesSupported;
extern int32_t gMaxTextureSize;

// Loader results.
inline constexpr int kTexErrPath = -1;    // empty path, unusable ".raw" size, missing ".raw" file
inline constexpr int kTexErrOpen = -2;    // file not opened
inline constexpr int kTexErrCreate = -3;  // decoding, creating or saving failed
inline constexpr int kTexErrRaw = -4;     // creating a ".raw" texture failed

NamedTexture* GfxFindTexture(const char* name);
// Found, or loaded with GfxLoadSkinTexture (gBlankTexture when that fails).
NamedTexture* GfxGetTexture(const char* name);
// Builds the path from gTextureQuality and loads it; on failure *out is
// gBlankTexture and the loader's result is returned.
int GfxLoadSkinTexture(const char* name, NamedTexture** out);
// The path GfxLoadSkinTexture loads for a name (empty for an empty name) and
// whether it takes a skin id.
std::string GfxSkinTexturePath(const char* name, bool* takesId);
// A blank texture: 0, or -1 when the name is too long or the device texture
// cannot be made. levels -1 (or 0): a full chain.
int GfxCreateTexture(const char* name, int32_t width, int32_t height, TexFormat format, NamedTexture** out,
                     int renderTarget, int32_t levels, uint16_t id);
// A texture from a file: 0 or kTexErrPath .. kTexErrRaw.
int GfxLoadTextureFile(const char* name, const char* path, NamedTexture** out, uint16_t id);

void GfxSetTexture(int stage, NamedTexture* texture);
// Every stage showing the texture (every stage for none) gets no texture and
// its LOD bias back to gMipBias.
void GfxUnbindTexture(NamedTexture* texture);
void GfxReleaseTexture(NamedTexture* texture);
// Frees every record; gBlankTexture is made again when asked.
void GfxReleaseTextures(int recreateBlank);
// 1 .. 65534, wrapping.
uint16_t GfxNextSkinTextureId();
uint32_t GfxTextureMemory();

// Device lifecycle: at creation (stage cache emptied, gBlankTexture and the
// block surfaces made), at loss (default-pool textures released and marked,
// block surfaces released) and after a reset (marked textures made again;
// the first failure is returned).
void GfxCreateDefaultTextures();
void GfxReleaseDeviceTextures();
int GfxRestoreDeviceTextures();
