// Formats, records, and the graphics object: adapters, display modes,
// capabilities and the making of the device.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/gldevice.h"
#include "platform/gldevice_internal.h"
#include "platform/window.h"

namespace plat {

// ---------------------------------------------------------------------------
// Small helpers

int FormatBytesPerPixel(uint32_t format) {
  // The result is the size of one pixel or one index in bytes, so a 640-wide kFmtR5G6B5 row takes
  // 640 * 2 = 1280 bytes. Block-compressed formats have no whole number of bytes per pixel and
  // fall to the default, so a caller must treat 0 as "no such size" before it multiplies or
  // divides by it.
  switch (format) {
    case kFmtA8R8G8B8:
    case kFmtX8R8G8B8:
    case kFmtD24S8:
    case kFmtD24X8:
    case kFmtD24X4S4:
    case kFmtD32:
    case kFmtIndex32: return 4;
    case kFmtR8G8B8: return 3;
    case kFmtR5G6B5:
    case kFmtX1R5G5B5:
    case kFmtA1R5G5B5:
    case kFmtA4R4G4B4:
    case kFmtX4R4G4B4:
    case kFmtA8L8:
    case kFmtD16:
    case kFmtD16Lockable:
    case kFmtD15S1:
    case kFmtIndex16: return 2;
    case kFmtA8:
    case kFmtL8: return 1;
    default: return 0;
  }
}

bool FormatIsCompressed(uint32_t format) {
  return format == kFmtDxt1 || format == kFmtDxt3 || format == kFmtDxt5;
}

bool FormatIsDepth(uint32_t format) {
  return format == kFmtD16 || format == kFmtD16Lockable || format == kFmtD24S8 || format == kFmtD24X8 ||
         format == kFmtD24X4S4 || format == kFmtD32 || format == kFmtD15S1;
}

// Adds up the bytes of one vertex from its flag bits. Position plus normal plus one texture
// coordinate set gives 12 + 12 + 8 = 32. An unknown position code returns 0 whatever the other
// bits say, so 0 means the layout cannot be used.
uint32_t FvfStride(uint32_t fvf) {
  uint32_t s = 0;
  switch (fvf & kFvfPositionMask) {
    case kFvfXyz: s = 12; break;
    case kFvfXyzRhw: s = 16; break;
    case 0x6: s = 16; break;  // position + 1 blend weight
    case 0x8: s = 20; break;
    case 0xA: s = 24; break;
    case 0xC: s = 28; break;
    case 0xE: s = 32; break;
    default: return 0;
  }
  if (fvf & kFvfNormal) s += 12;
  if (fvf & kFvfPointSize) s += 4;
  if (fvf & kFvfDiffuse) s += 4;
  if (fvf & kFvfSpecular) s += 4;
  // The count field is a number, not a set of flags, hence the shift. Every coordinate set is
  // taken as two floats, 8 bytes.
  s += 8 * ((fvf & kFvfTexCountMask) >> kFvfTexCountShift);
  return s;
}

Matrix Matrix::Identity() {
  Matrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// Each element is a row of a times a column of b, so for a row vector v, v * Multiply(a, b) equals
// (v * a) * b: a acts first. The sum goes into a separate matrix, so the caller may assign the
// result to one of the inputs.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

bool TextureFormatSupported(uint32_t format) {
  switch (format) {
    case kFmtA8R8G8B8: case kFmtX8R8G8B8: case kFmtR5G6B5: case kFmtX1R5G5B5: case kFmtA1R5G5B5:
    case kFmtA4R4G4B4: case kFmtX4R4G4B4: case kFmtA8: case kFmtL8: case kFmtA8L8: case kFmtDxt1:
    case kFmtDxt3: case kFmtDxt5: return true;
    default: return false;
  }
}

// Gives the GL storage format, the transfer format and type, the channel swizzle and whether the
// format may be a render target. The table leaves the swizzle empty, and it is filled in below.
// TextureFormatSupported lists the same formats, so a new format has to go into both.
GlFormat GlFormatOf(uint32_t format) {
  GlFormat f;
  switch (format) {
    // GL_BGRA with unsigned bytes matches a 32-bit 0xAARRGGBB value on a little-endian machine,
    // where blue is the lowest byte, so rows can be handed over without reordering.
    case kFmtA8R8G8B8: f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {}, true}; break;
    case kFmtX8R8G8B8: f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {}, true}; break;
    case kFmtR5G6B5: f = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {}, true}; break;
    case kFmtX1R5G5B5: f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {}, true}; break;
    case kFmtA1R5G5B5: f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {}, true}; break;
    case kFmtA4R4G4B4: f = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {}, true}; break;
    case kFmtX4R4G4B4: f = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {}, true}; break;
    case kFmtA8: f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {}, false}; break;
    case kFmtL8: f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {}, false}; break;
    case kFmtA8L8: f = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {}, false}; break;
    // Compressed data is uploaded by its internal format alone, so the transfer format and type
    // stay 0.
    case kFmtDxt1: f = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {}, false}; break;
    case kFmtDxt3: f = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {}, false}; break;
    case kFmtDxt5: f = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {}, false}; break;
    default: return f;
  }
  GLint s[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  // The X formats carry undefined bits where alpha would be, and R5G6B5 has no alpha, so sampling
  // reads a constant 1 there.
  if (format == kFmtX8R8G8B8 || format == kFmtX1R5G5B5 || format == kFmtX4R4G4B4 || format == kFmtR5G6B5)
    s[3] = GL_ONE;
  // Core GL has no alpha or luminance textures, so these live in the red and green channels and
  // the swizzle puts them back. An A8 texel of 0x80 reads as (0, 0, 0, 0.502), and an L8 texel of
  // 0x80 as (0.502, 0.502, 0.502, 1). In A8L8 the low byte is the luminance, which lands in red,
  // and the high byte is alpha, in green.
  if (format == kFmtA8) s[0] = s[1] = s[2] = GL_ZERO, s[3] = GL_RED;
  if (format == kFmtL8) s[0] = s[1] = s[2] = GL_RED, s[3] = GL_ONE;
  if (format == kFmtA8L8) s[0] = s[1] = s[2] = GL_RED, s[3] = GL_GREEN;
  std::memcpy(f.swizzle, s, sizeof s);
  return f;
}

// The one device that may exist at a time. CreateDevice sets it after everything has succeeded,
// and the device's destructor clears it.
Device* gLiveDevice = nullptr;

namespace {

// Only the bit layout matters here: red-first and blue-first orders give the same answer, because
// the program is told a colour depth and not a memory order.
uint32_t D3dFormatOfSdl(uint32_t sdlFormat) {
  switch (sdlFormat) {
    case SDL_PIXELFORMAT_RGB565:
    case SDL_PIXELFORMAT_BGR565: return kFmtR5G6B5;
    case SDL_PIXELFORMAT_RGB555:
    case SDL_PIXELFORMAT_BGR555:
    case SDL_PIXELFORMAT_ARGB1555: return kFmtX1R5G5B5;
    default: return kFmtX8R8G8B8;  // 24- and 32-bit modes, and drivers that give no format
  }
}

// Not owned: whoever sets these must keep the objects alive until they are set back to null. While
// they are null, SDL is asked instead.
const std::vector<DisplayModeInfo>* gModeOverride = nullptr;
const DisplayModeInfo* gDesktopOverride = nullptr;

DisplayModeInfo DesktopMode(uint32_t adapter) {
  if (gDesktopOverride) return *gDesktopOverride;
  DisplayModeInfo out;
  SDL_DisplayMode m{};
  // If SDL fails, the format is still filled in below, so callers get a usable one in every case.
  if (SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &m) == 0) {
    out.width = m.w > 0 ? static_cast<uint32_t>(m.w) : 0;
    out.height = m.h > 0 ? static_cast<uint32_t>(m.h) : 0;
    out.refreshRate = m.refresh_rate > 0 ? static_cast<uint32_t>(m.refresh_rate) : 0;
    out.format = D3dFormatOfSdl(m.format);
  }
  if (out.format == kFmtUnknown) out.format = kFmtX8R8G8B8;
  return out;
}

// Width and height are replaced together, so a mode never mixes one real side with one borrowed
// side. If the desktop lacks either side as well, both become 1024x768: a desktop of 1920x0 gives
// 1024x768 and not 1920x768.
void FixModeSize(uint32_t adapter, DisplayModeInfo* mode) {
  if (mode->width != 0 && mode->height != 0) return;
  DisplayModeInfo desk = DesktopMode(adapter);
  mode->width = desk.width ? desk.width : 1024;
  mode->height = desk.height ? desk.height : 768;
  if (desk.width == 0 || desk.height == 0) mode->width = 1024, mode->height = 768;
}

}  // namespace

// ---------------------------------------------------------------------------
// The graphics object

Direct3D* Direct3D::Create(std::string* error) {
#if defined(__GLIBC__)
  // Lets glibc keep up to 512 MiB of free memory at the top of the heap before it hands any back
  // to the system, so large blocks that are freed and allocated again do not cost a trim and fresh
  // page faults.
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  if (!InitPlatform(true, error)) return nullptr;
  // SDL reads these attributes when a GL window and its context are created, so Create has to run
  // before the window that CreateDevice will be given.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  return new Direct3D();
}

void Direct3D::Release() { delete this; }

void Direct3D::OverrideModesForTest(const std::vector<DisplayModeInfo>* modes, const DisplayModeInfo* desktop) {
  gModeOverride = modes;
  gDesktopOverride = desktop;
}

// With a mode override there is exactly one adapter, and SDL is not asked. The other methods check
// their adapter number against this count, so an SDL error, which gives 0 here, makes them refuse
// every adapter.
uint32_t Direct3D::GetAdapterCount() const {
  if (gModeOverride) return 1;
  int n = SDL_GetNumVideoDisplays();
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

Result Direct3D::GetAdapterIdentifier(uint32_t adapter, uint32_t, AdapterIdentifier* id) const {
  if (!id || adapter >= GetAdapterCount()) return kErrInvalidCall;
  *id = AdapterIdentifier{};
  const char* driver = SDL_GetCurrentVideoDriver();
  std::snprintf(id->driver, sizeof id->driver, "OpenGL on SDL %s", driver ? driver : "");
  const char* name = gModeOverride ? "Test display" : SDL_GetDisplayName(static_cast<int>(adapter));
  std::snprintf(id->description, sizeof id->description, "OpenGL 3.3 - %s", name ? name : "display");
  return kOk;
}

uint32_t Direct3D::GetAdapterModeCount(uint32_t adapter) const {
  if (adapter >= GetAdapterCount()) return 0;
  if (gModeOverride) return static_cast<uint32_t>(gModeOverride->size());
  int n = SDL_GetNumDisplayModes(static_cast<int>(adapter));
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

Result Direct3D::EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayModeInfo* out) const {
  // A bad adapter needs no check of its own: its mode count is 0, so no mode number is below it.
  if (!out || mode >= GetAdapterModeCount(adapter)) return kErrInvalidCall;
  if (gModeOverride) {
    *out = (*gModeOverride)[mode];
  } else {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(static_cast<int>(adapter), static_cast<int>(mode), &m) != 0) return kErrInvalidCall;
    out->width = m.w > 0 ? static_cast<uint32_t>(m.w) : 0;
    out->height = m.h > 0 ? static_cast<uint32_t>(m.h) : 0;
    out->refreshRate = m.refresh_rate > 0 ? static_cast<uint32_t>(m.refresh_rate) : 0;
    // A mode without a format takes that of the desktop, which may be 16-bit, where D3dFormatOfSdl
    // alone would report a 32-bit one.
    out->format = m.format == SDL_PIXELFORMAT_UNKNOWN ? DesktopMode(adapter).format : D3dFormatOfSdl(m.format);
  }
  FixModeSize(adapter, out);
  return kOk;
}

Result Direct3D::GetAdapterDisplayMode(uint32_t adapter, DisplayModeInfo* out) const {
  if (!out || adapter >= GetAdapterCount()) return kErrInvalidCall;
  *out = DesktopMode(adapter);
  return kOk;
}

Result Direct3D::CheckDeviceType(uint32_t adapter, uint32_t displayFormat, uint32_t backBufferFormat,
                                 int32_t) const {
  if (adapter >= GetAdapterCount()) return kErrInvalidCall;
  auto ok = [](uint32_t f) {
    return f == kFmtX8R8G8B8 || f == kFmtR5G6B5 || f == kFmtX1R5G5B5 || f == kFmtA8R8G8B8;
  };
  // The two formats are checked separately and need not match, since the back buffer can be
  // converted when it is shown.
  return ok(displayFormat) && ok(backBufferFormat) ? kOk : kErrNotAvailable;
}

Result Direct3D::CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t usage, uint32_t, uint32_t format) const {
  if (adapter >= GetAdapterCount()) return kErrInvalidCall;
  // Depth usage is settled here by its own short list, so depth formats never reach the texture
  // table. The list is narrower than FormatIsDepth: kFmtD32, for one, is a depth format but is not
  // offered.
  if (usage & kUsageDepthStencil)
    return (format == kFmtD16 || format == kFmtD16Lockable || format == kFmtD24X8 || format == kFmtD24S8)
               ? kOk
               : kErrNotAvailable;
  if (!TextureFormatSupported(format)) return kErrNotAvailable;
  if (FormatIsCompressed(format)) {
    if (usage & kUsageRenderTarget) return kErrNotAvailable;
    // Extensions can be queried only with a current context. Before a device exists the compressed
    // formats are therefore reported as available, and the answer may change to kErrNotAvailable
    // once there is a context.
    if (SDL_GL_GetCurrentContext() && !epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc"))
      return kErrNotAvailable;
  }
  if ((usage & kUsageRenderTarget) && !GlFormatOf(format).renderable) return kErrNotAvailable;
  return kOk;
}

Result Direct3D::CheckDepthStencilMatch(uint32_t adapter, uint32_t, uint32_t, uint32_t depthFormat) const {
  if (adapter >= GetAdapterCount()) return kErrInvalidCall;
  // Any colour format goes with any offered depth format, so only the depth format decides. The
  // colour format passed on here is a filler that CheckDeviceFormat ignores.
  return CheckDeviceFormat(adapter, kFmtX8R8G8B8, kUsageDepthStencil, kResSurface, depthFormat);
}

Result Direct3D::GetDeviceCaps(uint32_t adapter, DeviceCaps* caps) const {
  if (!caps || adapter >= GetAdapterCount()) return kErrInvalidCall;
  *caps = DeviceCaps{};
  caps->caps2 = kCaps2CanRenderWindowed | kCaps2DynamicTextures;
  caps->devCaps = kDevCapsHwTransformAndLight;
  caps->textureAddressCaps = kPtAddressCapsWrap | kPtAddressCapsMirror | kPtAddressCapsClamp |
                             kPtAddressCapsBorder | kPtAddressCapsMirrorOnce;
  caps->srcBlendCaps = caps->destBlendCaps = 0x1FFF;
  for (uint32_t op = kTopDisable; op <= kTopLerp; ++op)
    if (op != kTopBumpEnvMap && op != kTopBumpEnvMapLuminance) caps->textureOpCaps |= TextureOpCapBit(op);
  // Stands in until a context is current. A program that asks before making its device is told
  // 4096, and afterwards the limit of the driver.
  GLint maxTex = 4096;
  if (SDL_GL_GetCurrentContext()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
  caps->maxTextureWidth = caps->maxTextureHeight = static_cast<uint32_t>(maxTex);
  caps->maxTextureBlendStages = kMaxStages;
  caps->maxSimultaneousTextures = kMaxStages;
  // Agrees with SetStreamSource, which refuses any stream but 0.
  caps->maxStreams = 1;
  caps->maxPrimitiveCount = 0xFFFFF;
  caps->maxVertexIndex = 0xFFFFFF;
  caps->vertexShaderVersion = VertexShaderVersion(1, 1);
  caps->maxVertexShaderConst = 96;
  caps->pixelShaderVersion = PixelShaderVersion(0, 0);
  return kOk;
}

Result Direct3D::CreateDevice(uint32_t adapter, SDL_Window* window, uint32_t, PresentParams* params,
                              Device** device) {
  if (!device || !params || !window || adapter >= GetAdapterCount()) return kErrInvalidCall;
  *device = nullptr;
  if (gLiveDevice) return kErrInvalidCall;
  Device* d = new Device();
  if (!d->MakeContext(window)) {
    delete d;
    return kErrNotAvailable;
  }
  // From here on deleting the device also takes down its context, so each failure path needs just
  // the one delete. The caller's pointer was set to null beforehand and stays so.
  Result r = d->ApplyBackBuffer(*params);
  if (r != kOk) {
    delete d;
    return r;
  }
  // ResetStateToDefaults reads params_ for the depth test and target_ for the viewport, so it has
  // to follow both this copy and ApplyBackBuffer.
  d->params_ = *params;
  d->ResetStateToDefaults();
  gLiveDevice = d;
  *device = d;
  return kOk;
}

}  // namespace plat
