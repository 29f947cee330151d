/*
 * Loads, creates, binds and frees named textures, which live as records in gTextureRegistry. A
 * lookup by name that misses goes through a path choice to GfxLoadTextureFile, which picks a
 * decoder from the path, makes a device texture and registers the record. gStageTextures mirrors
 * what each stage shows, so repeated binds are skipped and a texture is taken off its stages
 * before it is freed. Around a device reset, GfxReleaseDeviceTextures drops unmanaged textures and
 * marks their records, and GfxRestoreDeviceTextures later rebuilds the marked ones. Records keep
 * their address through reloads, so callers may hold pointers until the record is released or
 * replaced.
 */
#include "gfx/texture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/config.h"
#include "base/debuglog.h"
#include "gfx/dds.h"
#include "gfx/texture_device.h"
#include "platform/files.h"
#include "platform/gldevice.h"

TextureRegistry gTextureRegistry;
NamedTexture* gBlankTexture = nullptr;
// Mirror of the device bindings, without references of its own; it must change together with the
// device or GfxSetTexture skips a bind that is needed.
plat::DeviceTexture* gStageTextures[kTextureStages] = {};
plat::DeviceSurface* gBlockSurfaces[2] = {};
// An alias of the configuration field, so writing to it changes the setting itself.
float& gMipBias = gConfig.mipBias;
uint16_t gSkinTextureId = 0;

int32_t gTextureQuality = 0;
int32_t gTextureCompression = 1;
int32_t gNoMipmaps = 0;
int32_t gForce32BitTextures = 0;
// While set, LoadRaw takes its pixels from here and neither reads nor writes the disk cache.
const uint8_t* gRawImageInMemory = nullptr;
// The side of the square picture in pixels, not a byte count.
int32_t gRawImageInMemorySize = 0;
// While set, GfxLoadTextureFile decodes this image for paths without ".raw" and writes the result
// to the path.
const uint8_t* gDownloadedImage = nullptr;
size_t gDownloadedImageBytes = 0;
int32_t gDdsFilesWritten = 0;
int32_t gCompressedTexturesSupported = 1;
int32_t gMaxTextureSize = 4096;

namespace {

uint64_t gNextTextureSerial = 1;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Position of `needle` in `hay` without regard to case, npos when absent.
size_t FindNoCase(const std::string& hay, const char* needle) {
  const size_t n = std::strlen(needle);
  // Also keeps an empty needle from matching everywhere.
  if (n == 0 || hay.size() < n) return std::string::npos;
  for (size_t i = 0; i + n <= hay.size(); ++i) {
    size_t k = 0;
    while (k < n && LowerAscii(hay[i + k]) == LowerAscii(needle[k])) ++k;
    if (k == n) return i;
  }
  return std::string::npos;
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  // The piece searched is exactly as long as the tail, so a match can only be at position 0.
  return s.size() >= n && FindNoCase(s.substr(s.size() - n), tail) == 0;
}

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Takes the pointer by reference and leaves it null, so a second call on the same field does
// nothing.
void ReleaseDeviceTexture(plat::DeviceTexture*& t) {
  if (!t) return;
  // Clear every stage still showing it before the last reference goes.
  for (int s = 0; s < kTextureStages; ++s) {
    if (gStageTextures[s] == t) {
      TexDeviceSetTexture(s, nullptr);
      gStageTextures[s] = nullptr;
    }
  }
  // Drops every remaining reference, not just one; nobody else may go on using the texture after
  // this.
  while (t->Release() > 0) {
  }
  t = nullptr;
}

// The record is not in the registry yet: the caller must hand it to Register or delete it. Names
// longer than the field are cut, so callers check the length first.
NamedTexture* NewRecord(const char* name) {
  auto* t = new NamedTexture;
  std::snprintf(t->name, sizeof t->name, "%s", name);
  t->serial = gNextTextureSerial++;
  return t;
}

// Takes ownership of the record. Registering the same record twice changes nothing.
void Register(NamedTexture* t) {
  auto it = gTextureRegistry.find(t->name);
  if (it != gTextureRegistry.end()) {
    if (it->second.get() == t) return;
    // A different record under the same name: the new one takes its place.
    NamedTexture* old = it->second.release();
    ReleaseDeviceTexture(old->texture);
    if (gBlankTexture == old) gBlankTexture = nullptr;
    delete old;
    it->second.reset(t);
    return;
  }
  gTextureRegistry.emplace(t->name, std::unique_ptr<NamedTexture>(t));
}

// Alpha kinds of ".raw" pictures, from the last nine characters of the path.
enum class AlphaKind { None, Test, Bit1, Bit8, Bit4 };

// Each ending is nine characters long, which LoadRaw relies on when it cuts the ending off to find
// the colour file.
AlphaKind RawAlphaKind(const std::string& path) {
  if (EndsWithNoCase(path, "ATEST.raw")) return AlphaKind::Test;
  if (EndsWithNoCase(path, "ALP15.raw")) return AlphaKind::Bit1;
  if (EndsWithNoCase(path, "ALP24.raw")) return AlphaKind::Bit8;
  if (EndsWithNoCase(path, "ALPHA.raw")) return AlphaKind::Bit4;
  return AlphaKind::None;
}

// The formats follow the alpha depth: one bit for Test and Bit1, four for Bit4, eight for Bit8,
// and none for plain pictures.
TexFormat UncompressedFormat(AlphaKind k) {
  switch (k) {
    case AlphaKind::Test:
    case AlphaKind::Bit1: return TEXFMT_A1R5G5B5;
    case AlphaKind::Bit4: return TEXFMT_A4R4G4B4;
    case AlphaKind::Bit8: return TEXFMT_A8R8G8B8;
    default: return TEXFMT_R5G6B5;
  }
}

TexFormat CompressedFormat(AlphaKind k) {
  // DXT3 stores four alpha bits per pixel, while DXT1 has at most one, enough for the cut-out
  // kinds.
  return (k == AlphaKind::Bit4 || k == AlphaKind::Bit8) ? TEXFMT_DXT3 : TEXFMT_DXT1;
}

// n with length = n x n x perPixel for n = 1, 2, 4 .. 4096; 0 when none.
int RawSide(size_t length, size_t perPixel) {
  // At most one side can match a given length: 196608 bytes at 3 per pixel give 256.
  for (int n = 4096; n >= 1; n /= 2)
    if (length == static_cast<size_t>(n) * n * perPixel) return n;
  return 0;
}

// Halving of ".raw" pictures: with alpha, colours weighted by alpha.
RgbaImage HalveRaw(const RgbaImage& src, bool alphaKind) {
  RgbaImage dst;
  // A side never falls below 1, so halving a 1 x 1 picture returns a 1 x 1 picture.
  const int w = std::max(1, src.width / 2), h = std::max(1, src.height / 2);
  dst.Resize(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The 2 x 2 source block for this pixel; the clamp repeats the last column or row when a
      // side is 1.
      const uint8_t* p[4] = {src.At(std::min(src.width - 1, 2 * x), std::min(src.height - 1, 2 * y)),
                             src.At(std::min(src.width - 1, 2 * x + 1), std::min(src.height - 1, 2 * y)),
                             src.At(std::min(src.width - 1, 2 * x), std::min(src.height - 1, 2 * y + 1)),
                             src.At(std::min(src.width - 1, 2 * x + 1), std::min(src.height - 1, 2 * y + 1))};
      uint32_t alphaSum = p[0][3] + p[1][3] + p[2][3] + p[3][3];
      uint8_t* o = dst.At(x, y);
      // Weighting by alpha keeps the colour of transparent pixels from bleeding in. One pixel with
      // red 200 and alpha 255 beside three with red 0 and alpha 0 gives red 200 and alpha 63; a
      // plain average would give red 50.
      if (alphaKind && alphaSum != 0) {
        for (int c = 0; c < 3; ++c) {
          uint32_t sum = 0;
          for (const uint8_t* q : p) sum += static_cast<uint32_t>(q[c]) * q[3];
          o[c] = static_cast<uint8_t>(sum / alphaSum);
        }
        o[3] = static_cast<uint8_t>(alphaSum / 4);
      } else {
        // Also used when all four alphas are 0, where the weighted form would divide by zero.
        for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>((p[0][c] + p[1][c] + p[2][c] + p[3][c]) / 4);
        o[3] = 0;
      }
    }
  }
  return dst;
}

// Reads and converts a cached ".dds" copy of a ".raw" picture.
plat::DeviceTexture* LoadCachedRaw(const std::string& path, AlphaKind kind) {
  std::vector<uint8_t> file;
  // A missing cache file is the normal first-time case; LoadRaw then goes on to the ".raw" file.
  if (!plat::ReadWholeFile(path, file)) return nullptr;
  bool half = false;
  if (gConfig.halfTexRes) {
    // Only square files of 16 to 4096 are taken, at half size above 16.
    if (file.size() < 20) return nullptr;
    // Reads little-endian 32-bit word number i; the 20 bytes required above cover words 0 to 4.
    auto word = [&](int i) {
      const uint8_t* p = &file[static_cast<size_t>(i) * 4];
      return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    };
    // Word 0 is the file's magic number, so the DDS header begins at word 1 with its own size.
    const uint32_t headerSize = word(1), height = word(3), width = word(4);
    if (headerSize != kDdsHeaderSize || width < 16 || width > 4096 || width != height) return nullptr;
    half = width > 16;
  }
  const TexFormat format = gCompressedTexturesSupported ? CompressedFormat(kind) : UncompressedFormat(kind);
  const int levels = (gNoMipmaps || kind == AlphaKind::Bit8) ? 1 : 0;
  TexData data;
  std::string err;
  if (!TexFromFileImage(file.data(), file.size(), format, levels, half, &data, &err)) return nullptr;
  return TexCreateDeviceTextureFrom(data);
}

// Tries the cached copy first, then builds the picture from memory or from the ".raw" files and,
// with compression on, leaves a cached copy for next time. Sets *out only when it returns 0.
int LoadRaw(NamedTexture* rec, const std::string& path, plat::DeviceTexture** out) {
  const AlphaKind kind = RawAlphaKind(path);
  const bool alphaKind = kind != AlphaKind::None;
  const bool inMemory = gRawImageInMemory != nullptr;
  const bool cacheInUse = !inMemory && gTextureCompression;
  const std::string cachePath = std::string("data\\dds\\") + rec->name + ".dds";

  if (cacheInUse) {
    if (plat::DeviceTexture* t = LoadCachedRaw(cachePath, kind)) {
      // Set here as well as on the uncached path, because NamedTexture::Bind turns the alpha test
      // on from this field.
      if (kind == AlphaKind::Test) rec->alphaRef = 0x80;
      *out = t;
      return 0;
    }
  }

  RgbaImage img;
  if (inMemory) {
    const int n = gRawImageInMemorySize;
    // Checked before the side is used to size the image and the copy.
    if (n < 1 || n > kTexMaxSide) return kTexErrPath;
    img.Resize(n, n);
    // The source must hold n x n pixels of four bytes: a side of 256 means 262144 bytes. The
    // average colour stays at the zeros set by GfxLoadTextureFile.
    std::memcpy(img.rgba.data(), gRawImageInMemory, img.rgba.size());
  } else {
    std::vector<uint8_t> colour, alpha;
    bool haveColour = false;
    int n = 0;
    // For the alpha kinds the path names the alpha picture, one byte per pixel, and the colours
    // come from a second file.
    if (alphaKind) {
      if (!plat::ReadWholeFile(path, alpha)) return kTexErrPath;
      n = RawSide(alpha.size(), 1);
      if (n == 0) return kTexErrPath;
      // Cuts the nine-character ending, so "fenceALPHA.raw" leads to "fence.raw".
      const std::string colourPath = path.substr(0, path.size() - 9) + ".raw";
      haveColour = plat::ReadWholeFile(colourPath, colour);
      // A colour file of another size than its alpha file is not usable.
      if (haveColour && colour.size() != static_cast<size_t>(n) * n * 3) return kTexErrPath;
    } else {
      if (!plat::ReadWholeFile(path, colour)) return kTexErrPath;
      n = RawSide(colour.size(), 3);
      if (n == 0) return kTexErrPath;
      haveColour = true;
    }
    img.Resize(n, n);
    uint64_t sum[3] = {0, 0, 0};
    const size_t count = static_cast<size_t>(n) * n;
    for (size_t i = 0; i < count; ++i) {
      uint8_t* p = &img.rgba[i * 4];
      for (int c = 0; c < 3; ++c) {
        // An alpha picture without a colour file is drawn in white.
        p[c] = haveColour ? colour[i * 3 + c] : 255;
        sum[c] += p[c];
      }
      p[3] = alphaKind ? alpha[i] : 0;
    }
    // Taken from the full-size picture, before halving.
    for (int c = 0; c < 3; ++c) rec->averageColour[c] = static_cast<uint8_t>(sum[c] / count);
    rec->averageColour[3] = 0;
  }

  // Skipped while the cache is in use, because the cached copy is written from this picture;
  // LoadCachedRaw does the halving on later loads.
  if (gConfig.halfTexRes && !cacheInUse && img.width >= 17) img = HalveRaw(img, alphaKind);
  while (img.width > std::max(1, gMaxTextureSize)) img = HalveRaw(img, alphaKind);

  // One level is enough while the cache is in use, as the compressed copy gets its levels from
  // TexConvert below.
  int levels = (gNoMipmaps || kind == AlphaKind::Bit8 || cacheInUse) ? 1 : TexFullChainLevels(img.width, img.height);
  TexFormat format = gForce32BitTextures ? TEXFMT_X8R8G8B8 : UncompressedFormat(kind);
  plat::DeviceTexture* tex = TexCreateDeviceTexture(img.width, img.height, levels, false, format);
  // If a texture with eight bits per channel cannot be made, four bits per channel are tried
  // before giving up.
  if (!tex && format == TEXFMT_A8R8G8B8) {
    format = TEXFMT_A4R4G4B4;
    tex = TexCreateDeviceTexture(img.width, img.height, levels, false, format);
  }
  if (!tex) return kTexErrRaw;

  TexData data;
  data.format = format;
  data.width = img.width;
  data.height = img.height;
  for (int i = 0; i < levels; ++i) {
    // Each level is made from the one before, so the alpha weighting carries down the whole chain.
    if (i > 0) img = HalveRaw(img, alphaKind);
    data.levels.push_back(TexEncodeLevel(img, format));
  }
  if (!TexUploadLevels(tex, data)) {
    ReleaseDeviceTexture(tex);
    return kTexErrRaw;
  }
  if (kind == AlphaKind::Test) rec->alphaRef = 0x80;

  if (!inMemory && gTextureCompression) {
    // The cache keeps a compressed copy at full size.
    TexData packed;
    const int packedLevels = (gNoMipmaps || kind == AlphaKind::Bit8) ? 1 : 0;
    // Failure to compress or to create the compressed texture is not an error: the uncompressed
    // one already made is returned instead.
    if (TexConvert(data, CompressedFormat(kind), packedLevels, false, &packed)) {
      if (plat::DeviceTexture* c = TexCreateDeviceTextureFrom(packed)) {
        ReleaseDeviceTexture(tex);
        tex = c;
        std::vector<uint8_t> file;
        // The load succeeds whether or not the file is written; the counter goes up just for files
        // that were.
        if (DdsWrite(packed, &file) && plat::WriteWholeFile(cachePath, file.data(), file.size())) ++gDdsFilesWritten;
      }
    }
  }
  *out = tex;
  return 0;
}

// Reads a file image and makes its texture: -2 when it cannot be read, -3
// when it cannot be decoded or created.
int LoadFileImage(const std::string& path, TexFormat format, int levels, plat::DeviceTexture** out) {
  std::vector<uint8_t> file;
  if (!plat::ReadWholeFile(path, file)) return kTexErrOpen;
  TexData data;
  std::string err;
  if (!TexFromFileImage(file.data(), file.size(), format, levels, false, &data, &err)) {
    DebugLogf("Texture %.63s : %s", path.c_str(), err.c_str());
    return kTexErrCreate;
  }
  *out = TexCreateDeviceTextureFrom(data);
  return *out ? 0 : kTexErrCreate;
}

void CreateBlockSurfaces() {
  for (int i = 0; i < 2; ++i) {
    // Existing surfaces are kept, so repeated calls fill in just what is missing.
    if (gBlockSurfaces[i]) continue;
    plat::DeviceTexture* t = TexCreateDeviceTexture(2, 2, 1, true, TEXFMT_R5G6B5);
    if (t) {
      t->GetSurfaceLevel(0, &gBlockSurfaces[i]);
      t->Release();  // the surface holds the texture
    }
    if (!gBlockSurfaces[i]) DebugLogf("Could not create BlockSurf[%d]", i);
  }
}

void ReleaseBlockSurfaces() {
  for (plat::DeviceSurface*& s : gBlockSurfaces) {
    if (s) s->Release();
    s = nullptr;
  }
}

}  // namespace

// Orders names without regard to ASCII case, so "Road" and "ROAD" are one key. Bytes compare as
// unsigned, and a name that is the beginning of another sorts before it.
bool TextureNameLess::operator()(const std::string& a, const std::string& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(LowerAscii(a[i]));
    const unsigned char y = static_cast<unsigned char>(LowerAscii(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

void NamedTexture::Bind(NamedTexture* texture, int stage) {
  GfxSetTexture(stage, texture);
  // The alpha test is one setting for the whole device, so stage 0 alone decides it.
  if (stage != 0) return;
  if (texture && texture->alphaRef) {
    TexSetRenderState(plat::RS_ALPHATESTENABLE, 1);
    TexSetRenderState(plat::RS_ALPHAREF, texture->alphaRef);
  } else {
    TexSetRenderState(plat::RS_ALPHATESTENABLE, 0);
  }
}

// Adds up all mipmap levels; if one of them cannot be measured the answer is 0, not a partial sum.
uint32_t NamedTexture::MemorySize() const {
  if (!texture) return 0;
  uint32_t total = 0;
  for (uint32_t i = 0; i < texture->GetLevelCount(); ++i) {
    plat::SurfaceDesc d;
    if (texture->GetLevelDesc(i, &d) != plat::kOk) return 0;
    size_t bytes = TexLevelBytes(d.format, static_cast<int>(d.width), static_cast<int>(d.height));
    if (bytes == 0) return 0;
    total += static_cast<uint32_t>(bytes);
  }
  return total;
}

NamedTexture* GfxFindTexture(const char* name) {
  if (!name || std::strlen(name) > kTextureNameMax) return nullptr;
  auto it = gTextureRegistry.find(name);
  return it == gTextureRegistry.end() ? nullptr : it->second.get();
}

// Loads on a miss. A failed load yields gBlankTexture, which may be null, and registers nothing,
// so the next call tries the file again.
NamedTexture* GfxGetTexture(const char* name) {
  if (NamedTexture* t = GfxFindTexture(name)) return t;
  NamedTexture* t = nullptr;
  GfxLoadSkinTexture(name, &t);
  return t;
}

// Picks folder and extension from gTextureQuality; takesId becomes true for qualities 1 to 3. A
// null or empty name gives an empty path, which GfxLoadTextureFile refuses.
std::string GfxSkinTexturePath(const char* name, bool* takesId) {
  *takesId = false;
  if (!name || !*name) return std::string();
  const std::string n = name;
  switch (gTextureQuality) {
    case 1: {
      *takesId = true;
      const std::string jpg = "data\\skins\\" + n + ".jpg";
      if (!gTextureCompression) {
        // Opened just to see whether the file exists; without it the ".dds" path is used.
        if (FILE* f = plat::OpenFile(jpg, "rb")) {
          std::fclose(f);
          return jpg;
        }
      }
      return "data\\skins_dds\\" + n + ".dds";
    }
    case 2: *takesId = true; return "data\\skins_x\\" + n + ".dds";
    case 3: *takesId = true; return "data\\skins_y\\" + n + ".dds";
    case 4: return "data\\training\\" + n + ".jpg";
    // A name containing a dot is taken as complete: "logo.jpg" stays as it is, while "logo"
    // becomes "logo.raw".
    default: return n.find('.') != std::string::npos ? "data\\pic\\" + n : "data\\pic\\" + n + ".raw";
  }
}

int GfxLoadSkinTexture(const char* name, NamedTexture** out) {
  bool takesId = false;
  const std::string path = GfxSkinTexturePath(name, &takesId);
  // The number is used up even if the load then fails.
  const uint16_t id = takesId ? GfxNextSkinTextureId() : 0;
  NamedTexture* t = nullptr;
  int rc = GfxLoadTextureFile(name ? name : "", path.c_str(), &t, id);
  *out = rc == 0 ? t : gBlankTexture;
  return rc;
}

// Creates a record, or redefines an existing one in place. A width or height of 0 gives a record
// without a device texture.
int GfxCreateTexture(const char* name, int32_t width, int32_t height, TexFormat format, NamedTexture** out,
                     int renderTarget, int32_t levels, uint16_t id) {
  if (out) *out = nullptr;
  if (!name || std::strlen(name) > kTextureNameMax || width < 0 || height < 0) return -1;
  NamedTexture* rec = GfxFindTexture(name);
  const bool isNew = rec == nullptr;
  if (isNew) rec = NewRecord(name);
  plat::DeviceTexture* tex = nullptr;
  if (width != 0 && height != 0) {
    tex = TexCreateDeviceTexture(width, height, levels > 0 ? levels : 0, renderTarget != 0, format);
    if (!tex) {
      // A new record is not registered yet, so deleting it is enough; an existing one keeps its
      // old texture.
      if (isNew) delete rec;
      return -1;
    }
  }
  if (tex || width == 0 || height == 0) {
    // The record takes the new texture (or none at size 0).
    if (rec->texture != tex) ReleaseDeviceTexture(rec->texture);
    rec->texture = tex;
  }
  rec->format = format;
  // Render targets are marked unmanaged, which makes GfxReleaseDeviceTextures drop them before a
  // reset.
  rec->managed = renderTarget ? 0 : 1;
  // An empty file name tells GfxRestoreDeviceTextures to create the texture again rather than load
  // it.
  rec->fileName[0] = '\0';
  rec->width = width;
  rec->height = height;
  rec->id = id;
  // Kept as requested, not as created, so that a rebuild asks for the same chain.
  rec->levels = levels;
  rec->flags = static_cast<uint8_t>((rec->flags & ~kTextureRenderTarget) | (renderTarget ? kTextureRenderTarget : 0));
  if (isNew) Register(rec);
  if (out) *out = rec;
  return 0;
}

// Chooses the decoder by text found anywhere in the path, and the order of the tests matters:
// ".raw" comes before a downloaded image, which comes before ".dds" and ".jbw".
int GfxLoadTextureFile(const char* name, const char* pathIn, NamedTexture** out, uint16_t id) {
  if (out) *out = nullptr;
  if (!pathIn || !*pathIn) return kTexErrPath;
  // The path may be the record's own field (reloading after a reset).
  const std::string path = pathIn;
  if (!name || std::strlen(name) > kTextureNameMax || path.size() > kTexturePathMax) return kTexErrPath;
  NamedTexture* rec = GfxFindTexture(name);
  const bool isNew = rec == nullptr;
  if (isNew) rec = NewRecord(name);
  rec->id = id;
  std::snprintf(rec->fileName, sizeof rec->fileName, "%s", path.c_str());
  std::memset(rec->averageColour, 0, sizeof rec->averageColour);

  plat::DeviceTexture* tex = nullptr;
  int rc = 0;
  const int chain = gNoMipmaps ? 1 : 0;
  size_t at;
  if (FindNoCase(path, ".raw") != std::string::npos) {
    rc = LoadRaw(rec, path, &tex);
  } else if (gDownloadedImage) {
    TexData data;
    std::string err;
    rc = kTexErrCreate;
    if (TexFromFileImage(gDownloadedImage, gDownloadedImageBytes, TEXFMT_DXT1, 0, false, &data, &err)) {
      std::vector<uint8_t> file;
      tex = TexCreateDeviceTextureFrom(data);
      // A download succeeds only if the texture was made and its copy reached the disk; otherwise
      // the texture is released below.
      if (tex && DdsWrite(data, &file) && plat::WriteWholeFile(path, file.data(), file.size())) rc = 0;
    }
  } else if (FindNoCase(path, ".dds") != std::string::npos) {
    rc = LoadFileImage(path, TEXFMT_DXT1, kTexLevelsFromFile, &tex);
  } else if ((at = FindNoCase(path, ".jbw")) != std::string::npos) {
    // A ".jbw" path stands for the ".jpg" of the same name, loaded as luminance: "face.jbw" reads
    // "face.jpg".
    std::string jpg = path;
    jpg.replace(at, 4, ".jpg");
    rc = LoadFileImage(jpg, TEXFMT_L8, chain, &tex);
  } else {
    rc = LoadFileImage(path, gTextureCompression ? TEXFMT_DXT1 : TEXFMT_R5G6B5, chain, &tex);
  }
  if (rc != 0) {
    // Frees a texture made before a later step failed. An existing record keeps the device texture
    // it had.
    ReleaseDeviceTexture(tex);
    if (isNew) delete rec;
    return rc;
  }
  if (rec->texture != tex) ReleaseDeviceTexture(rec->texture);
  rec->texture = tex;
  rec->managed = 1;
  rec->flags = static_cast<uint8_t>(rec->flags & ~kTextureRenderTarget);
  // Read back from the texture, since halving, compression or a fallback format can make it differ
  // from the file.
  rec->levels = static_cast<int32_t>(tex->GetLevelCount());
  rec->width = static_cast<int32_t>(tex->width());
  rec->height = static_cast<int32_t>(tex->height());
  rec->format = tex->format();
  if (isNew) Register(rec);
  if (out) *out = rec;
  return 0;
}

void GfxSetTexture(int stage, NamedTexture* texture) {
  if (stage < 0 || stage >= kTextureStages) return;
  // A null record and a record without a device texture both clear the stage.
  plat::DeviceTexture* t = texture ? texture->texture : nullptr;
  if (gStageTextures[stage] == t) return;
  TexDeviceSetTexture(stage, t);
  gStageTextures[stage] = t;
  // The texture's own bias is added to the global one, and is sent just when the binding changes.
  TexSetStageState(stage, plat::TSS_MIPMAPLODBIAS, FloatBits((texture ? texture->lodBias : 0.0f) + gMipBias));
}

// Null clears all stages; otherwise just those showing this texture.
void GfxUnbindTexture(NamedTexture* texture) {
  for (int s = 0; s < kTextureStages; ++s) {
    // A record without a device texture must match no stage; comparing its null pointer would
    // match the empty ones.
    if (texture && (!texture->texture || gStageTextures[s] != texture->texture)) continue;
    TexDeviceSetTexture(s, nullptr);
    gStageTextures[s] = nullptr;
    TexSetStageState(s, plat::TSS_MIPMAPLODBIAS, FloatBits(gMipBias));
  }
}

void GfxReleaseTexture(NamedTexture* texture) {
  if (!texture) return;
  GfxUnbindTexture(texture);
  ReleaseDeviceTexture(texture->texture);
  if (gBlankTexture == texture) gBlankTexture = nullptr;
  auto it = gTextureRegistry.find(texture->name);
  // The entry may be missing or belong to another record of the same name; then that entry stays
  // and this record is deleted directly.
  if (it != gTextureRegistry.end() && it->second.get() == texture) {
    gTextureRegistry.erase(it);  // frees the record
    return;
  }
  delete texture;
}

void GfxReleaseTextures(int recreateBlank) {
  gSkinTextureId = 0;
  GfxUnbindTexture(nullptr);
  // Device textures go first, while the records that point to them still exist.
  for (auto& [name, rec] : gTextureRegistry) ReleaseDeviceTexture(rec->texture);
  gTextureRegistry.clear();
  gBlankTexture = nullptr;
  ReleaseBlockSurfaces();
  if (recreateBlank) {
    GfxCreateTexture("", 0, 0, TEXFMT_R5G6B5, &gBlankTexture, 0, -1, 0);
    // The device lives on: the render-ahead limiter keeps its surfaces.
    if (TexDevice()) CreateBlockSurfaces();
  }
}

// Runs from 1 to 65534 and then starts at 1 again; 0 is kept for textures that take no number.
uint16_t GfxNextSkinTextureId() {
  uint32_t next = gSkinTextureId + 1u;
  if (next >= 65535u) next = 1;
  gSkinTextureId = static_cast<uint16_t>(next);
  return gSkinTextureId;
}

uint32_t GfxTextureMemory() {
  uint32_t total = 0;
  for (const auto& [name, rec] : gTextureRegistry) total += rec->MemorySize();
  return total;
}

void GfxCreateDefaultTextures() {
  // Only the mirror is cleared, without device calls, as a new device has nothing bound.
  for (plat::DeviceTexture*& t : gStageTextures) t = nullptr;
  if (!gBlankTexture) GfxCreateTexture("", 0, 0, TEXFMT_R5G6B5, &gBlankTexture, 0, -1, 0);
  CreateBlockSurfaces();
}

void GfxReleaseDeviceTextures() {
  for (auto& [name, rec] : gTextureRegistry) {
    // Direct3D requires textures outside the managed pool to be released before a reset; managed
    // ones stay. Size, format and levels remain in the record for the rebuild.
    if (rec->texture && !rec->managed) {
      ReleaseDeviceTexture(rec->texture);
      rec->flags |= kTextureRecreate;
    } else {
      // Clears a mark left from before, so a texture that stayed is not rebuilt.
      rec->flags &= static_cast<uint8_t>(~kTextureRecreate);
    }
  }
  ReleaseBlockSurfaces();
}

int GfxRestoreDeviceTextures() {
  // Collected first, so the registry is not being walked while the create and load calls below use
  // it.
  std::vector<NamedTexture*> marked;
  for (auto& [name, rec] : gTextureRegistry)
    if (rec->flags & kTextureRecreate) marked.push_back(rec.get());
  int result = 0;
  for (NamedTexture* rec : marked) {
    rec->flags &= static_cast<uint8_t>(~kTextureRecreate);
    NamedTexture* t = nullptr;
    if (rec->fileName[0] == '\0')
      result = GfxCreateTexture(rec->name, rec->width, rec->height, rec->format, &t, rec->flags & kTextureRenderTarget,
                                rec->levels, rec->id);
    else
      result = GfxLoadTextureFile(rec->name, rec->fileName, &t, rec->id);
    // Stops at the first failure and returns its code; the records after it keep their marks. The
    // stage mirror and block surfaces are still renewed.
    if (result != 0) break;
  }
  // After a reset the device has no textures bound; an old pointer left here would make
  // GfxSetTexture skip the next bind.
  for (plat::DeviceTexture*& t : gStageTextures) t = nullptr;
  CreateBlockSurfaces();
  return result;
}
