#include "platform/gldevice.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/files.h"
#include "platform/window.h"

namespace plat {

// ---------------------------------------------------------------------------
// Small helpers

int FormatBytesPerPixel(uint32_t format) {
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
  s += 8 * ((fvf & kFvfTexCountMask) >> kFvfTexCountShift);
  return s;
}

Matrix Matrix::Identity() {
  Matrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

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

namespace {

float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
uint32_t BitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// GL upload form of a texture format.
struct GlFormat {
  GLenum internal = 0, format = 0, type = 0;
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  bool renderable = false;
};

bool TextureFormatSupported(uint32_t format) {
  switch (format) {
    case kFmtA8R8G8B8: case kFmtX8R8G8B8: case kFmtR5G6B5: case kFmtX1R5G5B5: case kFmtA1R5G5B5:
    case kFmtA4R4G4B4: case kFmtX4R4G4B4: case kFmtA8: case kFmtL8: case kFmtA8L8: case kFmtDxt1:
    case kFmtDxt3: case kFmtDxt5: return true;
    default: return false;
  }
}

GlFormat GlFormatOf(uint32_t format) {
  GlFormat f;
  switch (format) {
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
    case kFmtDxt1: f = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {}, false}; break;
    case kFmtDxt3: f = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {}, false}; break;
    case kFmtDxt5: f = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {}, false}; break;
    default: return f;
  }
  GLint s[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  if (format == kFmtX8R8G8B8 || format == kFmtX1R5G5B5 || format == kFmtX4R4G4B4 || format == kFmtR5G6B5)
    s[3] = GL_ONE;
  if (format == kFmtA8) s[0] = s[1] = s[2] = GL_ZERO, s[3] = GL_RED;
  if (format == kFmtL8) s[0] = s[1] = s[2] = GL_RED, s[3] = GL_ONE;
  if (format == kFmtA8L8) s[0] = s[1] = s[2] = GL_RED, s[3] = GL_GREEN;
  std::memcpy(f.swizzle, s, sizeof s);
  return f;
}

GLenum CompareFunc(uint32_t v) {
  switch (v) {
    case kCmpNever: return GL_NEVER;
    case kCmpLess: return GL_LESS;
    case kCmpEqual: return GL_EQUAL;
    case kCmpLessEqual: return GL_LEQUAL;
    case kCmpGreater: return GL_GREATER;
    case kCmpNotEqual: return GL_NOTEQUAL;
    case kCmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLenum BlendFactor(uint32_t v) {
  switch (v) {
    case kBlendZero: return GL_ZERO;
    case kBlendOne: return GL_ONE;
    case kBlendSrcColor: return GL_SRC_COLOR;
    case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha: return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha: return GL_DST_ALPHA;
    case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor: return GL_DST_COLOR;
    case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case kBlendSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

GLenum StencilOp(uint32_t v) {
  switch (v) {
    case kStencilZero: return GL_ZERO;
    case kStencilReplace: return GL_REPLACE;
    case kStencilIncrSat: return GL_INCR;
    case kStencilDecrSat: return GL_DECR;
    case kStencilInvert: return GL_INVERT;
    case kStencilIncr: return GL_INCR_WRAP;
    case kStencilDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum AddressMode(uint32_t v) {
  switch (v) {
    case kTaddressMirror: return GL_MIRRORED_REPEAT;
    case kTaddressClamp: return GL_CLAMP_TO_EDGE;
    case kTaddressBorder: return GL_CLAMP_TO_BORDER;
    case kTaddressMirrorOnce: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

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

const std::vector<DisplayModeInfo>* gModeOverride = nullptr;
const DisplayModeInfo* gDesktopOverride = nullptr;
Device* gLiveDevice = nullptr;

DisplayModeInfo DesktopMode(uint32_t adapter) {
  if (gDesktopOverride) return *gDesktopOverride;
  DisplayModeInfo out;
  SDL_DisplayMode m{};
  if (SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &m) == 0) {
    out.width = m.w > 0 ? static_cast<uint32_t>(m.w) : 0;
    out.height = m.h > 0 ? static_cast<uint32_t>(m.h) : 0;
    out.refreshRate = m.refresh_rate > 0 ? static_cast<uint32_t>(m.refresh_rate) : 0;
    out.format = D3dFormatOfSdl(m.format);
  }
  if (out.format == kFmtUnknown) out.format = kFmtX8R8G8B8;
  return out;
}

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
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  if (!InitPlatform(true, error)) return nullptr;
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
  if (!out || mode >= GetAdapterModeCount(adapter)) return kErrInvalidCall;
  if (gModeOverride) {
    *out = (*gModeOverride)[mode];
  } else {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(static_cast<int>(adapter), static_cast<int>(mode), &m) != 0) return kErrInvalidCall;
    out->width = m.w > 0 ? static_cast<uint32_t>(m.w) : 0;
    out->height = m.h > 0 ? static_cast<uint32_t>(m.h) : 0;
    out->refreshRate = m.refresh_rate > 0 ? static_cast<uint32_t>(m.refresh_rate) : 0;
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
  return ok(displayFormat) && ok(backBufferFormat) ? kOk : kErrNotAvailable;
}

Result Direct3D::CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t usage, uint32_t, uint32_t format) const {
  if (adapter >= GetAdapterCount()) return kErrInvalidCall;
  if (usage & kUsageDepthStencil)
    return (format == kFmtD16 || format == kFmtD16Lockable || format == kFmtD24X8 || format == kFmtD24S8)
               ? kOk
               : kErrNotAvailable;
  if (!TextureFormatSupported(format)) return kErrNotAvailable;
  if (FormatIsCompressed(format)) {
    if (usage & kUsageRenderTarget) return kErrNotAvailable;
    if (SDL_GL_GetCurrentContext() && !epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc"))
      return kErrNotAvailable;
  }
  if ((usage & kUsageRenderTarget) && !GlFormatOf(format).renderable) return kErrNotAvailable;
  return kOk;
}

Result Direct3D::CheckDepthStencilMatch(uint32_t adapter, uint32_t, uint32_t, uint32_t depthFormat) const {
  if (adapter >= GetAdapterCount()) return kErrInvalidCall;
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
  GLint maxTex = 4096;
  if (SDL_GL_GetCurrentContext()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
  caps->maxTextureWidth = caps->maxTextureHeight = static_cast<uint32_t>(maxTex);
  caps->maxTextureBlendStages = kMaxStages;
  caps->maxSimultaneousTextures = kMaxStages;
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
  Result r = d->ApplyBackBuffer(*params);
  if (r != kOk) {
    delete d;
    return r;
  }
  d->params_ = *params;
  d->ResetStateToDefaults();
  gLiveDevice = d;
  *device = d;
  return kOk;
}

// ---------------------------------------------------------------------------
// Resources

DeviceResource::DeviceResource(Device* device, uint32_t usage, uint32_t pool)
    : device_(device), usage_(usage), pool_(pool) {
  if (device_) device_->Track(this);
}

DeviceResource::~DeviceResource() {
  if (device_) device_->Untrack(this);
}

uint32_t DeviceResource::AddRef() { return ++refs_; }

uint32_t DeviceResource::Release() {
  if (refs_ == 0) return 0;
  if (--refs_ == 0) {
    delete this;
    return 0;
  }
  return refs_;
}

// Vertex and index buffers keep a copy of their bytes; a lock hands out the
// copy and the unlock sends the locked range.
namespace {

void UploadBuffer(GLuint name, std::vector<uint8_t>& shadow, uint32_t begin, uint32_t end, bool discard,
                  bool dynamic) {
  if (!name) return;
  glBindBuffer(GL_COPY_WRITE_BUFFER, name);
  if (discard) glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(shadow.size()), nullptr,
                            dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  if (end > begin)
    glBufferSubData(GL_COPY_WRITE_BUFFER, begin, static_cast<GLsizeiptr>(end - begin), shadow.data() + begin);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

Result LockBuffer(std::vector<uint8_t>& shadow, uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags,
                  uint32_t& locks, uint32_t& dirtyBegin, uint32_t& dirtyEnd, bool& discard, uint32_t& lastOffset) {
  if (!data) return kErrInvalidCall;
  *data = nullptr;
  const uint32_t length = static_cast<uint32_t>(shadow.size());
  if (offset > length) return kErrInvalidCall;
  if (size == 0) size = length - offset;
  if (size > length - offset) return kErrInvalidCall;
  if (flags & kLockReadOnly) {
    *data = shadow.data() + offset;
    ++locks;
    return kOk;
  }
  if (locks == 0 || dirtyEnd <= dirtyBegin) {
    dirtyBegin = offset;
    dirtyEnd = offset + size;
  } else {
    dirtyBegin = std::min(dirtyBegin, offset);
    dirtyEnd = std::max(dirtyEnd, offset + size);
  }
  if (flags & kLockDiscard) discard = true;
  ++locks;
  lastOffset = offset;
  *data = shadow.data() + offset;
  return kOk;
}

// The dirty range ends where the caller stopped writing.
void TrimDirty(uint32_t lastOffset, uint32_t written, uint32_t& dirtyBegin, uint32_t& dirtyEnd) {
  const uint64_t end = static_cast<uint64_t>(lastOffset) + written;
  if (end < dirtyEnd && lastOffset >= dirtyBegin) dirtyEnd = static_cast<uint32_t>(std::max<uint64_t>(end, dirtyBegin));
}

}  // namespace

DeviceBuffer::DeviceBuffer(Device* device, uint32_t length, uint32_t usage, uint32_t pool)
    : DeviceResource(device, usage, pool), shadow_(length) {
  glGenBuffers(1, &buffer_);
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
  glBufferData(GL_COPY_WRITE_BUFFER, length, nullptr, (usage & kUsageDynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

void DeviceBuffer::Orphan() { buffer_ = 0; }

Result DeviceBuffer::Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) {
  return LockBuffer(shadow_, offset, size, data, flags, locks_, dirtyBegin_, dirtyEnd_, discard_, lastLockOffset_);
}

Result DeviceBuffer::Unlock(uint32_t written) {
  if (locks_ == 1) TrimDirty(lastLockOffset_, written, dirtyBegin_, dirtyEnd_);
  return Unlock();
}

Result DeviceBuffer::Unlock() {
  if (locks_ == 0) return kErrInvalidCall;
  if (--locks_ > 0) return kOk;
  if (device_ && (dirtyEnd_ > dirtyBegin_ || discard_))
    UploadBuffer(buffer_, shadow_, dirtyBegin_, dirtyEnd_, discard_, (usage_ & kUsageDynamic) != 0);
  dirtyBegin_ = dirtyEnd_ = 0;
  discard_ = false;
  return kOk;
}

DeviceVertexBuffer::DeviceVertexBuffer(Device* device, uint32_t length, uint32_t usage, uint32_t fvf,
                                       uint32_t pool)
    : DeviceBuffer(device, length, usage, pool), fvf_(fvf) {}

DeviceVertexBuffer::~DeviceVertexBuffer() {
  if (device_) {
    if (device_->stream_ == this) device_->stream_ = nullptr, device_->layoutDirty_ = true;
    if (device_->layoutBuffer_ == this) device_->layoutBuffer_ = nullptr, device_->layoutDirty_ = true;
    if (buffer_) glDeleteBuffers(1, &buffer_);
  }
}

DeviceIndexBuffer::DeviceIndexBuffer(Device* device, uint32_t length, uint32_t usage, uint32_t format,
                                     uint32_t pool)
    : DeviceBuffer(device, length, usage, pool), format_(format) {}

DeviceIndexBuffer::~DeviceIndexBuffer() {
  if (device_) {
    if (device_->indices_ == this) device_->indices_ = nullptr;
    if (buffer_) glDeleteBuffers(1, &buffer_);
  }
}

// Textures.

DeviceTexture::DeviceTexture(Device* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                             uint32_t format, uint32_t pool)
    : DeviceResource(device, usage, pool), width_(width), height_(height), format_(format) {
  uint32_t full = 1;
  for (uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++full;
  levelCount_ = (levels == 0 || levels > full) ? full : levels;
  locks_.resize(levelCount_);
  const GlFormat gf = GlFormatOf(format);
  glActiveTexture(GL_TEXTURE0 + kMaxStages);
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levelCount_ - 1));
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gf.swizzle);
  for (uint32_t l = 0; l < levelCount_; ++l) {
    const GLsizei w = static_cast<GLsizei>(LevelWidth(l)), h = static_cast<GLsizei>(LevelHeight(l));
    if (FormatIsCompressed(format)) {
      std::vector<uint8_t> zero(LevelPitch(l) * LevelRows(l));
      glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), gf.internal, w, h, 0,
                             static_cast<GLsizei>(zero.size()), zero.data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), static_cast<GLint>(gf.internal), w, h, 0, gf.format,
                   gf.type, nullptr);
    }
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  levels_.resize(levelCount_, nullptr);
}

DeviceTexture::~DeviceTexture() {
  if (device_) {
    device_->ForgetTexture(this);
    if (texture_) glDeleteTextures(1, &texture_);
  }
  for (DeviceSurface* s : levels_)
    if (s) {
      s->texture_ = nullptr;
      s->device_ = nullptr;  // never tracked on its own
      delete s;
    }
}

void DeviceTexture::Orphan() { texture_ = 0; }

uint32_t DeviceTexture::LevelWidth(uint32_t level) const { return std::max(1u, width_ >> level); }
uint32_t DeviceTexture::LevelHeight(uint32_t level) const { return std::max(1u, height_ >> level); }
uint32_t DeviceTexture::LevelPitch(uint32_t level) const {
  if (FormatIsCompressed(format_)) return ((LevelWidth(level) + 3) / 4) * (format_ == kFmtDxt1 ? 8 : 16);
  return LevelWidth(level) * static_cast<uint32_t>(FormatBytesPerPixel(format_));
}
uint32_t DeviceTexture::LevelRows(uint32_t level) const {
  return FormatIsCompressed(format_) ? (LevelHeight(level) + 3) / 4 : LevelHeight(level);
}

Result DeviceTexture::GetLevelDesc(uint32_t level, SurfaceDesc* desc) const {
  if (!desc || level >= levelCount_) return kErrInvalidCall;
  desc->format = format_;
  desc->type = kResSurface;
  desc->usage = usage_;
  desc->pool = pool_;
  desc->width = LevelWidth(level);
  desc->height = LevelHeight(level);
  desc->size = LevelPitch(level) * LevelRows(level);
  return kOk;
}

Result DeviceTexture::GetSurfaceLevel(uint32_t level, DeviceSurface** surface) {
  if (!surface || level >= levelCount_) return kErrInvalidCall;
  if (!levels_[level]) {
    // A level surface lives as long as its texture and counts into its references.
    auto* s = new DeviceSurface(nullptr, DeviceSurface::Kind::TextureLevel, LevelWidth(level), LevelHeight(level),
                                format_, usage_, pool_);
    s->texture_ = this;
    s->level_ = level;
    levels_[level] = s;
  }
  AddRef();
  *surface = levels_[level];
  return kOk;
}

Result DeviceTexture::LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) {
  if (!locked || level >= levelCount_) return kErrInvalidCall;
  LevelLock& lk = locks_[level];
  if (lk.locked) return kErrInvalidCall;
  const uint32_t pitch = LevelPitch(level), rows = LevelRows(level);
  Rect r{0, 0, static_cast<int32_t>(LevelWidth(level)), static_cast<int32_t>(LevelHeight(level))};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return kErrInvalidCall;
    r = *rect;
  }
  lk.bytes.assign(static_cast<size_t>(pitch) * rows, 0);
  if (!(flags & kLockDiscard) && device_ && texture_) {
    glActiveTexture(GL_TEXTURE0 + kMaxStages);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (FormatIsCompressed(format_)) {
      glGetCompressedTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), lk.bytes.data());
    } else {
      const GlFormat gf = GlFormatOf(format_);
      glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), gf.format, gf.type, lk.bytes.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  lk.rect = r;
  lk.locked = true;
  lk.write = !(flags & kLockReadOnly);
  locked->pitch = static_cast<int32_t>(pitch);
  if (FormatIsCompressed(format_))
    locked->bits = lk.bytes.data() + static_cast<size_t>(r.top / 4) * pitch +
                   static_cast<size_t>(r.left / 4) * (format_ == kFmtDxt1 ? 8 : 16);
  else
    locked->bits = lk.bytes.data() + static_cast<size_t>(r.top) * pitch +
                   static_cast<size_t>(r.left) * static_cast<size_t>(FormatBytesPerPixel(format_));
  return kOk;
}

Result DeviceTexture::UnlockRect(uint32_t level) {
  if (level >= levelCount_ || !locks_[level].locked) return kErrInvalidCall;
  LevelLock& lk = locks_[level];
  if (lk.write && device_ && texture_) {
    glActiveTexture(GL_TEXTURE0 + kMaxStages);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GlFormat gf = GlFormatOf(format_);
    if (FormatIsCompressed(format_)) {
      glCompressedTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0,
                                static_cast<GLsizei>(LevelWidth(level)), static_cast<GLsizei>(LevelHeight(level)),
                                gf.internal, static_cast<GLsizei>(lk.bytes.size()), lk.bytes.data());
    } else {
      const int bpp = FormatBytesPerPixel(format_);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(LevelWidth(level)));
      const uint8_t* src = lk.bytes.data() + static_cast<size_t>(lk.rect.top) * LevelPitch(level) +
                           static_cast<size_t>(lk.rect.left) * static_cast<size_t>(bpp);
      glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), lk.rect.left, lk.rect.top,
                      lk.rect.right - lk.rect.left, lk.rect.bottom - lk.rect.top, gf.format, gf.type, src);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  lk.locked = false;
  lk.bytes.clear();
  lk.bytes.shrink_to_fit();
  return kOk;
}

// Surfaces.

DeviceSurface::DeviceSurface(Device* device, Kind kind, uint32_t width, uint32_t height, uint32_t format,
                             uint32_t usage, uint32_t pool)
    : DeviceResource(device, usage, pool), kind_(kind), width_(width), height_(height), format_(format) {}

DeviceSurface::~DeviceSurface() {
  if (device_) {
    device_->ForgetFramebuffersOf(this);
    if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
  }
}

void DeviceSurface::Orphan() { renderbuffer_ = 0; }

uint32_t DeviceSurface::AddRef() { return texture_ ? texture_->AddRef() : DeviceResource::AddRef(); }

uint32_t DeviceSurface::Release() { return texture_ ? texture_->Release() : DeviceResource::Release(); }

Result DeviceSurface::GetDesc(SurfaceDesc* desc) const {
  if (!desc) return kErrInvalidCall;
  if (texture_) return texture_->GetLevelDesc(level_, desc);
  desc->format = format_;
  desc->type = kResSurface;
  desc->usage = usage_;
  desc->pool = pool_;
  desc->width = width_;
  desc->height = height_;
  desc->size = width_ * height_ * static_cast<uint32_t>(std::max(1, FormatBytesPerPixel(format_)));
  return kOk;
}

Result DeviceSurface::LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) {
  if (!locked) return kErrInvalidCall;
  if (kind_ == Kind::TextureLevel) {
    if (!texture_) return kErrInvalidCall;
    return texture_->LockRect(level_, locked, rect, flags);
  }
  if (kind_ == Kind::DepthStencil || kind_ == Kind::WindowDepth || locked_) return kErrInvalidCall;
  Device* dev = device_ ? device_ : gLiveDevice;
  if (!dev) return kErrInvalidCall;
  const int bpp = FormatBytesPerPixel(format_);
  if (bpp != 4) return kErrInvalidCall;
  Rect r{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return kErrInvalidCall;
    r = *rect;
  }
  lockBuffer_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
  dev->ReadSurface(this, 0, 0, static_cast<int>(width_), static_cast<int>(height_), GL_BGRA, GL_UNSIGNED_BYTE,
                   lockBuffer_.data());
  lockRect_ = r;
  locked_ = true;
  lockWrite_ = false;  // writes into the back buffer are not sent back
  (void)flags;
  locked->pitch = static_cast<int32_t>(width_ * 4);
  locked->bits = lockBuffer_.data() + static_cast<size_t>(r.top) * width_ * 4 + static_cast<size_t>(r.left) * 4;
  return kOk;
}

Result DeviceSurface::UnlockRect() {
  if (kind_ == Kind::TextureLevel) return texture_ ? texture_->UnlockRect(level_) : kErrInvalidCall;
  if (!locked_) return kErrInvalidCall;
  locked_ = false;
  lockBuffer_.clear();
  lockBuffer_.shrink_to_fit();
  return kOk;
}

Result DeviceSurface::ReadPixelsRgba(std::vector<uint8_t>* out) {
  if (!out || kind_ == Kind::DepthStencil || kind_ == Kind::WindowDepth) return kErrInvalidCall;
  Device* dev = gLiveDevice;
  if (!dev) return kErrInvalidCall;
  out->assign(static_cast<size_t>(width_) * height_ * 4, 0);
  dev->ReadSurface(this, 0, 0, static_cast<int>(width_), static_cast<int>(height_), GL_RGBA, GL_UNSIGNED_BYTE,
                   out->data());
  return kOk;
}

// ---------------------------------------------------------------------------
// Device: context, back buffer, states

struct Device::Program {
  GLuint program = 0;
};

namespace {

constexpr int kUniformFloats = 16 + 16 + 16 + 4 * 6 + 96 * 4;  // see the block in the shaders

const char* kUniformBlock =
    "layout(std140) uniform Fixed {\n"
    "  mat4 uWorldView;\n"
    "  mat4 uProj;\n"
    "  mat4 uWorldViewProj;\n"
    "  vec4 uViewport;\n"   // x, y, width, height of the viewport in target pixels
    "  vec4 uTarget;\n"     // half-pixel offset x and y in clip units, y flip, 0
    "  vec4 uFog;\n"        // start, end, density, 0
    "  vec4 uFogColour;\n"
    "  vec4 uTFactor;\n"
    "  vec4 uAlphaRef;\n"   // reference 0..255 in x
    "  vec4 c[96];\n"
    "};\n";

GLuint CompileShader(GLenum kind, const std::string& text) {
  GLuint s = glCreateShader(kind);
  const char* src = text.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    std::fprintf(stderr, "shader compile failed: %s\n%s\n", log, text.c_str());
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

bool Device::MakeContext(SDL_Window* window) {
  window_ = window;
  const char* driver = SDL_GetCurrentVideoDriver();
  offscreenDriver_ = driver && std::strcmp(driver, "offscreen") == 0;
  SDL_GLContext ctx = SDL_GL_CreateContext(window);
  if (!ctx) {
    std::fprintf(stderr, "GL context: %s\n", SDL_GetError());
    return false;
  }
  context_ = ctx;
  PinLoadedLibraries();  // a context may load the driver that the window did not
  SDL_GL_MakeCurrent(window, ctx);
  int depth = 0;
  if (SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth) != 0) depth = 0;
  windowDepthBits_ = depth > 0 ? static_cast<uint32_t>(depth) : 0;
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &ubo_);
  glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
  glBufferData(GL_UNIFORM_BUFFER, kUniformFloats * 4, nullptr, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo_);
  glGenSamplers(kMaxStages, samplers_);
  for (int s = 0; s < kMaxStages; ++s) glBindSampler(static_cast<GLuint>(s), samplers_[s]);
  glGenBuffers(1, &upBuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return true;
}

Device::~Device() {
  if (gLiveDevice == this) gLiveDevice = nullptr;
  if (target_) target_->Release();
  if (targetDepth_) targetDepth_->Release();
  if (backBuffer_) backBuffer_->Release();
  if (autoDepth_) autoDepth_->Release();
  target_ = targetDepth_ = backBuffer_ = autoDepth_ = nullptr;
  if (context_) {
    for (auto& [key, fbo] : framebuffers_) glDeleteFramebuffers(1, &fbo);
    framebuffers_.clear();
    for (auto& [key, p] : programs_) {
      glDeleteProgram(p->program);
      delete p;
    }
    programs_.clear();
    if (substituteDepth_) glDeleteRenderbuffers(1, &substituteDepth_);
    for (void*& f : fences_)
      if (f) glDeleteSync(static_cast<GLsync>(f)), f = nullptr;
    glDeleteSamplers(kMaxStages, samplers_);
    glDeleteBuffers(1, &ubo_);
    glDeleteBuffers(1, &upBuffer_);
    glDeleteVertexArrays(1, &vao_);
  }
  // Whatever the program still holds stays valid as a record without GL names.
  std::vector<DeviceResource*> left = resources_;
  for (DeviceResource* r : left) {
    r->Orphan();
    r->device_ = nullptr;
  }
  resources_.clear();
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

void Device::Release() { delete this; }

void Device::Untrack(DeviceResource* r) {
  auto it = std::find(resources_.begin(), resources_.end(), r);
  if (it != resources_.end()) resources_.erase(it);
}

Result Device::ApplyBackBuffer(const PresentParams& params) {
  const uint32_t w = std::max(1u, params.backBufferWidth), h = std::max(1u, params.backBufferHeight);
  GLint maxRb = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRb);
  while (glGetError() != GL_NO_ERROR) {
  }
  if (w > static_cast<uint32_t>(maxRb) || h > static_cast<uint32_t>(maxRb)) return kErrInvalidCall;
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  const bool useWindow = !offscreenDriver_ && dw == static_cast<int>(w) && dh == static_cast<int>(h) &&
                         windowDepthBits_ >= 16;
  uint32_t format = params.backBufferFormat == kFmtUnknown ? kFmtX8R8G8B8 : params.backBufferFormat;
  DeviceSurface* colour = nullptr;
  DeviceSurface* depth = nullptr;
  if (useWindow) {
    colour = new DeviceSurface(this, DeviceSurface::Kind::WindowBackBuffer, w, h, format, kUsageRenderTarget,
                               kPoolDefault);
    if (params.enableAutoDepthStencil)
      depth = new DeviceSurface(this, DeviceSurface::Kind::WindowDepth, w, h, params.autoDepthStencilFormat,
                                kUsageDepthStencil, kPoolDefault);
  } else {
    colour = new DeviceSurface(this, DeviceSurface::Kind::OwnBackBuffer, w, h, format, kUsageRenderTarget,
                               kPoolDefault);
    glGenRenderbuffers(1, &colour->renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour->renderbuffer_);
    // Four bytes a pixel for every back-buffer format: the fast path of the
    // rasteriser; a format without alpha keeps alpha at 1 through its clears.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    if (params.enableAutoDepthStencil) {
      depth = new DeviceSurface(this, DeviceSurface::Kind::DepthStencil, w, h, params.autoDepthStencilFormat,
                                kUsageDepthStencil, kPoolDefault);
      glGenRenderbuffers(1, &depth->renderbuffer_);
      glBindRenderbuffer(GL_RENDERBUFFER, depth->renderbuffer_);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(w),
                            static_cast<GLsizei>(h));
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (glGetError() != GL_NO_ERROR) {
      colour->Release();
      if (depth) depth->Release();
      return kErrOutOfVideoMemory;
    }
  }
  // The old surfaces lose their storage now, whoever still holds them.
  for (DeviceSurface* old : {backBuffer_, autoDepth_, target_, targetDepth_}) {
    if (!old) continue;
    ForgetFramebuffersOf(old);
  }
  for (DeviceSurface** slot : {&target_, &targetDepth_}) {
    if (*slot) (*slot)->Release();
    *slot = nullptr;
  }
  for (DeviceSurface** slot : {&backBuffer_, &autoDepth_}) {
    if (*slot) {
      if ((*slot)->renderbuffer_) glDeleteRenderbuffers(1, &(*slot)->renderbuffer_);
      (*slot)->renderbuffer_ = 0;
      (*slot)->Release();
    }
    *slot = nullptr;
  }
  backBuffer_ = colour;
  autoDepth_ = depth;
  target_ = backBuffer_;
  target_->AddRef();
  targetDepth_ = autoDepth_;
  if (targetDepth_) targetDepth_->AddRef();
  targetDirty_ = true;
  SDL_GL_SetSwapInterval(params.fullScreenPresentationInterval == kPresentIntervalOne ? 1 : 0);
  return kOk;
}

void Device::ResetStateToDefaults() {
  std::memset(renderStates_, 0, sizeof renderStates_);
  uint32_t* rs = renderStates_;
  rs[RS_ZENABLE] = params_.enableAutoDepthStencil ? 1 : 0;
  rs[RS_FILLMODE] = kFillSolid;
  rs[RS_SHADEMODE] = 2;
  rs[RS_ZWRITEENABLE] = 1;
  rs[RS_LASTPIXEL] = 1;
  rs[RS_SRCBLEND] = kBlendOne;
  rs[RS_DESTBLEND] = kBlendZero;
  rs[RS_CULLMODE] = kCullCcw;
  rs[RS_ZFUNC] = kCmpLessEqual;
  rs[RS_ALPHAFUNC] = kCmpAlways;
  rs[RS_FOGSTART] = BitsOf(0.0f);
  rs[RS_FOGEND] = BitsOf(1.0f);
  rs[RS_FOGDENSITY] = BitsOf(1.0f);
  rs[RS_STENCILFAIL] = rs[RS_STENCILZFAIL] = rs[RS_STENCILPASS] = kStencilKeep;
  rs[RS_STENCILFUNC] = kCmpAlways;
  rs[RS_STENCILMASK] = rs[RS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  rs[RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[RS_CLIPPING] = 1;
  rs[RS_LIGHTING] = 1;
  rs[RS_COLORVERTEX] = 1;
  rs[RS_LOCALVIEWER] = 1;
  rs[RS_DIFFUSEMATERIALSOURCE] = 1;
  rs[RS_SPECULARMATERIALSOURCE] = 2;
  rs[RS_POINTSIZE] = BitsOf(1.0f);
  rs[RS_MULTISAMPLEANTIALIAS] = 1;
  rs[RS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
  rs[RS_COLORWRITEENABLE] = 0xF;
  rs[RS_BLENDOP] = kBlendOpAdd;
  for (int s = 0; s < kMaxStages; ++s) {
    uint32_t* ts = stageStates_[s];
    std::memset(ts, 0, sizeof stageStates_[s]);
    ts[TSS_COLOROP] = s == 0 ? kTopModulate : kTopDisable;
    ts[TSS_COLORARG1] = kTaTexture;
    ts[TSS_COLORARG2] = kTaCurrent;
    ts[TSS_ALPHAOP] = s == 0 ? kTopSelectArg1 : kTopDisable;
    ts[TSS_ALPHAARG1] = kTaTexture;
    ts[TSS_ALPHAARG2] = kTaCurrent;
    ts[TSS_TEXCOORDINDEX] = static_cast<uint32_t>(s);
    ts[TSS_ADDRESSU] = ts[TSS_ADDRESSV] = ts[TSS_ADDRESSW] = kTaddressWrap;
    ts[TSS_MAGFILTER] = ts[TSS_MINFILTER] = kTexfPoint;
    ts[TSS_MIPFILTER] = kTexfNone;
    ts[TSS_MAXANISOTROPY] = 1;
    ts[TSS_COLORARG0] = ts[TSS_ALPHAARG0] = ts[TSS_RESULTARG] = kTaCurrent;
    textures_[s] = nullptr;
    textureTransforms_[s] = Matrix::Identity();
  }
  world_ = view_ = projection_ = Matrix::Identity();
  viewport_ = Viewport{0, 0, target_ ? target_->width_ : 1, target_ ? target_->height_ : 1, 0.0f, 1.0f};
  std::memset(constants_, 0, sizeof constants_);
  stream_ = nullptr;
  indices_ = nullptr;
  streamStride_ = baseVertexIndex_ = 0;
  vertexShader_ = 0;
  inScene_ = false;
  fixedDirty_ = samplersDirty_ = programDirty_ = uniformsDirty_ = layoutDirty_ = targetDirty_ = true;
}

Result Device::TestCooperativeLevel() const {
  if (lossState_ == 1) return kErrDeviceLost;
  if (lossState_ == 2) return kErrDeviceNotReset;
  return kOk;
}

Result Device::Reset(PresentParams* params) {
  if (!params || lossState_ == 1) return params ? kErrDeviceLost : kErrInvalidCall;
  ++stats_.resets;
  Result r = ApplyBackBuffer(*params);
  if (r != kOk) {
    lossState_ = 2;  // stays unusable until a reset succeeds
    return r;
  }
  params_ = *params;
  ResetStateToDefaults();
  lossState_ = 0;
  return kOk;
}

Result Device::BeginScene() {
  if (inScene_) return kErrInvalidCall;
  inScene_ = true;
  return kOk;
}

Result Device::EndScene() {
  if (!inScene_) return kErrInvalidCall;
  inScene_ = false;
  return kOk;
}

void Device::BindTarget() {
  if (!targetDirty_) return;
  targetDirty_ = false;
  GLuint fbo = target_ ? FramebufferFor(target_, targetDepth_) : 0;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  fixedDirty_ = uniformsDirty_ = true;
}

uint32_t Device::FramebufferFor(DeviceSurface* colour, DeviceSurface* depth) {
  if (colour->kind_ == DeviceSurface::Kind::WindowBackBuffer) return 0;
  auto key = std::make_pair(colour, depth);
  auto it = framebuffers_.find(key);
  if (it != framebuffers_.end()) return it->second;
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  if (colour->kind_ == DeviceSurface::Kind::TextureLevel && colour->texture_)
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour->texture_->texture_,
                           static_cast<GLint>(colour->level_));
  else if (colour->renderbuffer_)
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour->renderbuffer_);
  if (depth) {
    GLuint rb = depth->renderbuffer_;
    if (depth->kind_ == DeviceSurface::Kind::WindowDepth) {
      // The window's own depth buffer cannot go with another colour buffer:
      // a private one of the window's size stands in for it.
      if (!substituteDepth_ || substituteDepthW_ < depth->width_ || substituteDepthH_ < depth->height_) {
        if (substituteDepth_) glDeleteRenderbuffers(1, &substituteDepth_);
        glGenRenderbuffers(1, &substituteDepth_);
        glBindRenderbuffer(GL_RENDERBUFFER, substituteDepth_);
        substituteDepthW_ = std::max(depth->width_, colour->width_);
        substituteDepthH_ = std::max(depth->height_, colour->height_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(substituteDepthW_),
                              static_cast<GLsizei>(substituteDepthH_));
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
      }
      rb = substituteDepth_;
    }
    const bool stencil = depth->format_ != kFmtD16 && depth->format_ != kFmtD16Lockable;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, rb);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    std::fprintf(stderr, "render target %ux%u: framebuffer incomplete\n", colour->width_, colour->height_);
  framebuffers_[key] = fbo;
  targetDirty_ = true;
  return fbo;
}

void Device::ForgetFramebuffersOf(DeviceSurface* surface) {
  for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
    if (it->first.first == surface || it->first.second == surface) {
      glDeleteFramebuffers(1, &it->second);
      it = framebuffers_.erase(it);
      targetDirty_ = true;
    } else {
      ++it;
    }
  }
}

void Device::ForgetTexture(DeviceTexture* texture) {
  for (int s = 0; s < kMaxStages; ++s) {
    if (textures_[s] == texture) textures_[s] = nullptr, samplersDirty_ = programDirty_ = true;
    if (texture->texture_ && appliedTexture_[s] == texture->texture_) appliedTexture_[s] = 0;  // GL unbinds it
  }
  for (DeviceSurface* lvl : texture->levels_) {
    if (!lvl) continue;
    ForgetFramebuffersOf(lvl);
    if (target_ == lvl) {
      // The texture goes while it is the target: back to the back buffer.
      target_ = backBuffer_;
      if (target_) target_->AddRef();
      targetDirty_ = true;
    }
  }
}

void Device::ReadSurface(DeviceSurface* surface, int x, int y, int w, int h, uint32_t glFormat, uint32_t glType,
                         void* out) {
  GLuint fbo = 0;
  if (surface->kind_ != DeviceSurface::Kind::WindowBackBuffer) fbo = FramebufferFor(surface, nullptr);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const int rowBytes = w * (glType == GL_UNSIGNED_BYTE ? 4 : 2);
  if (surface->TopDown()) {
    glReadPixels(x, y, w, h, glFormat, glType, out);
  } else {
    const int gy = static_cast<int>(surface->height_) - y - h;
    glReadPixels(x, gy, w, h, glFormat, glType, out);
    auto* bytes = static_cast<uint8_t*>(out);
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int i = 0; i < h / 2; ++i) {
      uint8_t* a = bytes + static_cast<size_t>(i) * rowBytes;
      uint8_t* b = bytes + static_cast<size_t>(h - 1 - i) * rowBytes;
      std::memcpy(row.data(), a, row.size());
      std::memcpy(a, b, row.size());
      std::memcpy(b, row.data(), row.size());
    }
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  targetDirty_ = true;
}

Result Device::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                     uint32_t stencil) {
  if (lossState_) return kErrDeviceLost;
  BindTarget();
  const DeviceSurface* t = target_;
  if (!t) return kErrInvalidCall;
  GLbitfield mask = 0;
  if (flags & kClearTarget) mask |= GL_COLOR_BUFFER_BIT;
  if ((flags & kClearZBuffer) && targetDepth_) mask |= GL_DEPTH_BUFFER_BIT;
  if ((flags & kClearStencil) && targetDepth_) mask |= GL_STENCIL_BUFFER_BIT;
  if (!mask) return kOk;
  const bool noAlpha = t->format_ != kFmtA8R8G8B8 && t->format_ != kFmtA1R5G5B5 && t->format_ != kFmtA4R4G4B4;
  glClearColor(static_cast<float>((colour >> 16) & 255) / 255.0f, static_cast<float>((colour >> 8) & 255) / 255.0f,
               static_cast<float>(colour & 255) / 255.0f,
               noAlpha ? 1.0f : static_cast<float>((colour >> 24) & 255) / 255.0f);
  glClearDepth(z);
  glClearStencil(static_cast<GLint>(stencil & 0xFF));
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  auto clearRect = [&](int32_t l, int32_t tp, int32_t r, int32_t b) {
    l = std::max<int32_t>(l, static_cast<int32_t>(viewport_.x));
    tp = std::max<int32_t>(tp, static_cast<int32_t>(viewport_.y));
    r = std::min<int32_t>(r, static_cast<int32_t>(viewport_.x + viewport_.width));
    b = std::min<int32_t>(b, static_cast<int32_t>(viewport_.y + viewport_.height));
    if (r <= l || b <= tp) return;
    const int32_t gy = t->TopDown() ? tp : static_cast<int32_t>(t->height_) - b;
    const bool whole = l == 0 && tp == 0 && r == static_cast<int32_t>(t->width_) && b == static_cast<int32_t>(t->height_);
    if (whole) glDisable(GL_SCISSOR_TEST);  // the quick clear of the whole target
    else glEnable(GL_SCISSOR_TEST), glScissor(l, gy, r - l, b - tp);
    glClear(mask);
  };
  if (count == 0 || !rects) {
    clearRect(0, 0, static_cast<int32_t>(t->width_), static_cast<int32_t>(t->height_));
  } else {
    for (uint32_t i = 0; i < count; ++i) clearRect(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
  }
  glDisable(GL_SCISSOR_TEST);
  fixedDirty_ = true;  // masks changed
  return kOk;
}

Result Device::Present() {
  if (lossState_) return kErrDeviceLost;
  if (backBuffer_ && backBuffer_->kind_ == DeviceSurface::Kind::OwnBackBuffer && !offscreenDriver_) {
    // The back buffer is stretched over the window (row 0 at the top).
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, FramebufferFor(backBuffer_, nullptr));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, static_cast<GLint>(backBuffer_->width_), static_cast<GLint>(backBuffer_->height_), 0,
                      dh, dw, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  SDL_GL_SwapWindow(window_);
  targetDirty_ = true;
  // One frame in flight: wait for the frame before this one.
  GLsync mine = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  const int prev = fenceIndex_ ^ 1;
  if (fences_[prev]) {
    glClientWaitSync(static_cast<GLsync>(fences_[prev]), GL_SYNC_FLUSH_COMMANDS_BIT, 5000000000ull);
    glDeleteSync(static_cast<GLsync>(fences_[prev]));
    fences_[prev] = nullptr;
  }
  if (fences_[fenceIndex_]) glDeleteSync(static_cast<GLsync>(fences_[fenceIndex_]));
  fences_[fenceIndex_] = mine;
  fenceIndex_ = prev;
  ++stats_.presents;
  return kOk;
}

Result Device::SetViewport(const Viewport& viewport) {
  if (!target_) return kErrInvalidCall;
  if (viewport.width == 0 || viewport.height == 0 || viewport.x + viewport.width > target_->width_ ||
      viewport.y + viewport.height > target_->height_)
    return kErrInvalidCall;
  viewport_ = viewport;
  fixedDirty_ = uniformsDirty_ = true;
  return kOk;
}

Result Device::GetViewport(Viewport* viewport) const {
  if (!viewport) return kErrInvalidCall;
  *viewport = viewport_;
  return kOk;
}

Result Device::SetTransform(uint32_t slot, const Matrix& matrix) {
  if (slot == kTsWorld) world_ = matrix;
  else if (slot == kTsView) view_ = matrix;
  else if (slot == kTsProjection) projection_ = matrix;
  else if (slot >= kTsTexture0 && slot < kTsTexture0 + kMaxStages) textureTransforms_[slot - kTsTexture0] = matrix;
  else return kErrInvalidCall;
  uniformsDirty_ = true;
  return kOk;
}

Result Device::GetTransform(uint32_t slot, Matrix* matrix) const {
  if (!matrix) return kErrInvalidCall;
  if (slot == kTsWorld) *matrix = world_;
  else if (slot == kTsView) *matrix = view_;
  else if (slot == kTsProjection) *matrix = projection_;
  else if (slot >= kTsTexture0 && slot < kTsTexture0 + kMaxStages) *matrix = textureTransforms_[slot - kTsTexture0];
  else return kErrInvalidCall;
  return kOk;
}

Result Device::SetRenderState(uint32_t state, uint32_t value) {
  if (state >= kRenderStateCount) return kErrInvalidCall;
  ++stats_.renderStateCalls;
  renderStates_[state] = value;
  switch (state) {
    case RS_FOGENABLE: case RS_SPECULARENABLE: case RS_ALPHATESTENABLE: case RS_ALPHAFUNC:
    case RS_FOGTABLEMODE: case RS_FOGVERTEXMODE: case RS_RANGEFOGENABLE:
      programDirty_ = true;
      break;
    case RS_ALPHAREF: case RS_FOGCOLOR: case RS_FOGSTART: case RS_FOGEND: case RS_FOGDENSITY:
    case RS_TEXTUREFACTOR:
      uniformsDirty_ = true;
      break;
    default: fixedDirty_ = true; break;
  }
  return kOk;
}

Result Device::GetRenderState(uint32_t state, uint32_t* value) const {
  if (state >= kRenderStateCount || !value) return kErrInvalidCall;
  *value = renderStates_[state];
  return kOk;
}

Result Device::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= static_cast<uint32_t>(kMaxStages) || type >= kStageStateCount) return kErrInvalidCall;
  ++stats_.stageStateCalls;
  stageStates_[stage][type] = value;
  switch (type) {
    case TSS_ADDRESSU: case TSS_ADDRESSV: case TSS_ADDRESSW: case TSS_BORDERCOLOR: case TSS_MAGFILTER:
    case TSS_MINFILTER: case TSS_MIPFILTER: case TSS_MIPMAPLODBIAS: case TSS_MAXMIPLEVEL:
    case TSS_MAXANISOTROPY:
      samplersDirty_ = true;
      break;
    default: programDirty_ = true; break;
  }
  return kOk;
}

Result Device::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) const {
  if (stage >= static_cast<uint32_t>(kMaxStages) || type >= kStageStateCount || !value) return kErrInvalidCall;
  *value = stageStates_[stage][type];
  return kOk;
}

Result Device::SetTexture(uint32_t stage, DeviceTexture* texture) {
  if (stage >= static_cast<uint32_t>(kMaxStages)) return kErrInvalidCall;
  if ((textures_[stage] == nullptr) != (texture == nullptr)) programDirty_ = true;
  textures_[stage] = texture;
  samplersDirty_ = true;
  return kOk;
}

DeviceTexture* Device::GetTexture(uint32_t stage) const {
  return stage < static_cast<uint32_t>(kMaxStages) ? textures_[stage] : nullptr;
}

Result Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                  DeviceVertexBuffer** out) {
  if (!out || length == 0) return kErrInvalidCall;
  *out = new DeviceVertexBuffer(this, length, usage, fvf, pool);
  return kOk;
}

Result Device::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                 DeviceIndexBuffer** out) {
  if (!out || length == 0 || (format != kFmtIndex16 && format != kFmtIndex32)) return kErrInvalidCall;
  *out = new DeviceIndexBuffer(this, length, usage, format, pool);
  return kOk;
}

Result Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                             uint32_t pool, DeviceTexture** out) {
  if (!out) return kErrInvalidCall;
  *out = nullptr;
  GLint maxTex = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
  if (width == 0 || height == 0 || width > static_cast<uint32_t>(maxTex) || height > static_cast<uint32_t>(maxTex) ||
      !TextureFormatSupported(format))
    return kErrInvalidCall;
  if ((usage & kUsageRenderTarget) && (!GlFormatOf(format).renderable || pool != kPoolDefault))
    return kErrInvalidCall;
  *out = new DeviceTexture(this, width, height, levels, usage, format, pool);
  if (glGetError() != GL_NO_ERROR) {
    (*out)->Release();
    *out = nullptr;
    return kErrOutOfVideoMemory;
  }
  return kOk;
}

Result Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t,
                                         DeviceSurface** out) {
  if (!out) return kErrInvalidCall;
  *out = nullptr;
  GLint maxRb = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRb);
  if (width == 0 || height == 0 || width > static_cast<uint32_t>(maxRb) || height > static_cast<uint32_t>(maxRb) ||
      !FormatIsDepth(format))
    return kErrInvalidCall;
  auto* s = new DeviceSurface(this, DeviceSurface::Kind::DepthStencil, width, height, format, kUsageDepthStencil,
                              kPoolDefault);
  glGenRenderbuffers(1, &s->renderbuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, s->renderbuffer_);
  const bool d16 = format == kFmtD16 || format == kFmtD16Lockable;
  glRenderbufferStorage(GL_RENDERBUFFER, d16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
                        static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  *out = s;
  return kOk;
}

Result Device::SetStreamSource(uint32_t stream, DeviceVertexBuffer* buffer, uint32_t stride) {
  if (stream != 0) return kErrInvalidCall;
  stream_ = buffer;
  streamStride_ = stride;
  layoutDirty_ = true;
  return kOk;
}

Result Device::SetIndices(DeviceIndexBuffer* buffer, uint32_t baseVertexIndex) {
  indices_ = buffer;
  baseVertexIndex_ = baseVertexIndex;
  return kOk;
}

Result Device::SetVertexShader(uint32_t handle) {
  if ((handle & kVertexShaderHandleBit) && !vertexPrograms_.count(handle)) return kErrInvalidCall;
  if (handle != vertexShader_) {
    vertexShader_ = handle;
    programDirty_ = layoutDirty_ = true;
  }
  return kOk;
}

Result Device::CreateVertexShader(const VertexProgramDesc& desc, uint32_t* handle) {
  if (!handle) return kErrInvalidCall;
  for (const VertexElement& e : desc.declaration)
    if (e.reg > 15 || e.type > kDeclColour) return kErrInvalidCall;
  const uint32_t h = kVertexShaderHandleBit | nextVertexProgram_++;
  vertexPrograms_[h].desc = desc;
  *handle = h;
  return kOk;
}

Result Device::DeleteVertexShader(uint32_t handle) {
  auto it = vertexPrograms_.find(handle);
  if (it == vertexPrograms_.end()) return kErrInvalidCall;
  vertexPrograms_.erase(it);
  for (auto p = programs_.begin(); p != programs_.end();) {
    if (!p->first.empty() && p->first[0] == handle) {
      if (program_ == p->second) program_ = nullptr;
      if (usedProgram_ == p->second->program) usedProgram_ = 0;
      glDeleteProgram(p->second->program);
      delete p->second;
      p = programs_.erase(p);
    } else {
      ++p;
    }
  }
  if (vertexShader_ == handle) vertexShader_ = 0;
  programDirty_ = layoutDirty_ = true;
  return kOk;
}

Result Device::SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) {
  if (!data || reg >= 96 || count > 96 - reg) return kErrInvalidCall;
  std::memcpy(constants_[reg], data, static_cast<size_t>(count) * 16);
  uniformsDirty_ = true;
  return kOk;
}

Result Device::GetVertexShaderConstant(uint32_t reg, void* data, uint32_t count) const {
  if (!data || reg >= 96 || count > 96 - reg) return kErrInvalidCall;
  std::memcpy(data, constants_[reg], static_cast<size_t>(count) * 16);
  return kOk;
}

Result Device::GetBackBuffer(uint32_t index, DeviceSurface** out) {
  if (!out || index != 0 || !backBuffer_) return kErrInvalidCall;
  backBuffer_->AddRef();
  *out = backBuffer_;
  return kOk;
}

Result Device::GetRenderTarget(DeviceSurface** out) {
  if (!out || !target_) return kErrInvalidCall;
  target_->AddRef();
  *out = target_;
  return kOk;
}

Result Device::GetDepthStencilSurface(DeviceSurface** out) {
  if (!out) return kErrInvalidCall;
  *out = targetDepth_;
  if (!targetDepth_) return kErrNotAvailable;
  targetDepth_->AddRef();
  return kOk;
}

Result Device::SetRenderTarget(DeviceSurface* target, DeviceSurface* depth) {
  if (target) {
    if (target->kind_ == DeviceSurface::Kind::DepthStencil || target->kind_ == DeviceSurface::Kind::WindowDepth)
      return kErrInvalidCall;
    if (target->kind_ == DeviceSurface::Kind::TextureLevel &&
        (!target->texture_ || !(target->texture_->usage_ & kUsageRenderTarget)))
      return kErrInvalidCall;
  } else {
    target = target_;  // null keeps the colour target
  }
  if (depth && depth->kind_ != DeviceSurface::Kind::DepthStencil && depth->kind_ != DeviceSurface::Kind::WindowDepth)
    return kErrInvalidCall;
  if (!target) return kErrInvalidCall;
  target->AddRef();
  if (depth) depth->AddRef();
  if (target_) target_->Release();
  if (targetDepth_) targetDepth_->Release();
  target_ = target;
  targetDepth_ = depth;
  targetDirty_ = true;
  viewport_ = Viewport{0, 0, target_->width_, target_->height_, 0.0f, 1.0f};
  fixedDirty_ = uniformsDirty_ = true;
  GLuint fbo = FramebufferFor(target_, targetDepth_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  if (fbo && glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return kErrInvalidCall;
  return kOk;
}

// ---------------------------------------------------------------------------
// Drawing

void Device::ApplyFixedState() {
  const uint32_t* rs = renderStates_;
  const bool hasDepth = targetDepth_ != nullptr;
  // A test that always passes and writes nothing is no test: the rasteriser
  // then leaves the depth buffer alone.
  const bool depthIdle = rs[RS_ZFUNC] == kCmpAlways && !rs[RS_ZWRITEENABLE];
  if (rs[RS_ZENABLE] && hasDepth && !depthIdle) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunc(rs[RS_ZFUNC]));
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  if (rs[RS_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    GLenum src = BlendFactor(rs[RS_SRCBLEND]), dst = BlendFactor(rs[RS_DESTBLEND]);
    if (rs[RS_SRCBLEND] == kBlendBothSrcAlpha) src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
    if (rs[RS_SRCBLEND] == kBlendBothInvSrcAlpha) src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
    glBlendFunc(src, dst);
    GLenum eq = GL_FUNC_ADD;
    switch (rs[RS_BLENDOP]) {
      case kBlendOpSubtract: eq = GL_FUNC_SUBTRACT; break;
      case kBlendOpRevSubtract: eq = GL_FUNC_REVERSE_SUBTRACT; break;
      case kBlendOpMin: eq = GL_MIN; break;
      case kBlendOpMax: eq = GL_MAX; break;
      default: break;
    }
    glBlendEquation(eq);
  } else {
    glDisable(GL_BLEND);
  }
  const bool flipped = target_ && target_->TopDown();
  if (rs[RS_CULLMODE] == kCullCw || rs[RS_CULLMODE] == kCullCcw) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Culling counter-clockwise triangles keeps the clockwise ones; drawing
    // into a top-down target mirrors the winding GL sees.
    bool frontCw = rs[RS_CULLMODE] == kCullCcw;
    if (flipped) frontCw = !frontCw;
    glFrontFace(frontCw ? GL_CW : GL_CCW);
  } else {
    glDisable(GL_CULL_FACE);
  }
  glPolygonMode(GL_FRONT_AND_BACK, rs[RS_FILLMODE] == kFillPoint       ? GL_POINT
                                   : rs[RS_FILLMODE] == kFillWireframe ? GL_LINE
                                                                       : GL_FILL);
  if (rs[RS_STENCILENABLE] && hasDepth) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(CompareFunc(rs[RS_STENCILFUNC]), static_cast<GLint>(rs[RS_STENCILREF] & 0xFF),
                  rs[RS_STENCILMASK] & 0xFF);
    glStencilOp(StencilOp(rs[RS_STENCILFAIL]), StencilOp(rs[RS_STENCILZFAIL]), StencilOp(rs[RS_STENCILPASS]));
    glStencilMask(rs[RS_STENCILWRITEMASK] & 0xFF);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  const uint32_t cw = rs[RS_COLORWRITEENABLE];
  glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);
  if (rs[RS_ZBIAS]) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, -static_cast<float>(rs[RS_ZBIAS]));
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  if (rs[RS_DITHERENABLE]) glEnable(GL_DITHER);
  else glDisable(GL_DITHER);
  const Viewport& v = viewport_;
  const GLint gy = flipped || !target_ ? static_cast<GLint>(v.y)
                                       : static_cast<GLint>(target_->height_) - static_cast<GLint>(v.y + v.height);
  glViewport(static_cast<GLint>(v.x), gy, static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
  glDepthRange(v.minZ, v.maxZ);
}

void Device::ApplySamplers() {
  for (int s = 0; s < kMaxStages; ++s) {
    DeviceTexture* t = textures_[s];
    const uint32_t name = t ? t->texture_ : 0;
    if (appliedTexture_[s] != name) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(s));
      glBindTexture(GL_TEXTURE_2D, name);
      appliedTexture_[s] = name;
    }
    if (!t) continue;
    const uint32_t* ts = stageStates_[s];
    const bool magLinear = ts[TSS_MAGFILTER] >= kTexfLinear;
    const bool minLinear = ts[TSS_MINFILTER] >= kTexfLinear;
    GLint minf = minLinear ? GL_LINEAR : GL_NEAREST;
    if (t->levelCount_ == 1) {
      // One level: no level to choose, and no level of detail to work out per pixel.
    } else if (ts[TSS_MIPFILTER] == kTexfPoint) {
      minf = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    } else if (ts[TSS_MIPFILTER] >= kTexfLinear) {
      minf = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
    // The level-of-detail controls stay at GL's defaults unless used: the
    // rasteriser then skips the level-of-detail work for single-level textures.
    const float bias = t->levelCount_ > 1 ? FloatOf(ts[TSS_MIPMAPLODBIAS]) : 0.0f;
    const float minLod = ts[TSS_MAXMIPLEVEL] ? static_cast<float>(ts[TSS_MAXMIPLEVEL]) : -1000.0f;
    const uint32_t want[7] = {static_cast<uint32_t>(AddressMode(ts[TSS_ADDRESSU])),
                              static_cast<uint32_t>(AddressMode(ts[TSS_ADDRESSV])),
                              static_cast<uint32_t>(magLinear ? GL_LINEAR : GL_NEAREST),
                              static_cast<uint32_t>(minf),
                              BitsOf(bias),
                              BitsOf(minLod),
                              ts[TSS_BORDERCOLOR]};
    if (appliedSamplerValid_[s] && std::memcmp(want, appliedSampler_[s], sizeof want) == 0) continue;
    std::memcpy(appliedSampler_[s], want, sizeof want);
    appliedSamplerValid_[s] = true;
    const GLuint smp = samplers_[s];
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, static_cast<GLint>(want[0]));
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, static_cast<GLint>(want[1]));
    glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(want[2]));
    glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, minf);
    glSamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, bias);
    glSamplerParameterf(smp, GL_TEXTURE_MIN_LOD, minLod);
    const uint32_t bc = ts[TSS_BORDERCOLOR];
    const float border[4] = {static_cast<float>((bc >> 16) & 255) / 255.0f,
                             static_cast<float>((bc >> 8) & 255) / 255.0f, static_cast<float>(bc & 255) / 255.0f,
                             static_cast<float>((bc >> 24) & 255) / 255.0f};
    glSamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
  }
}

namespace {

// Which stages the pixel stage runs: up to the first disabled colour
// operation.
int ActiveStages(const uint32_t (*ts)[kStageStateCount]) {
  int n = 0;
  while (n < kMaxStages && ts[n][TSS_COLOROP] != kTopDisable && ts[n][TSS_COLOROP] != 0) ++n;
  return n;
}

std::string ArgExpr(uint32_t arg, int stage) {
  std::string base;
  switch (arg & kTaSelectMask) {
    case kTaDiffuse: base = "diffuse"; break;
    case kTaCurrent: base = stage == 0 ? "diffuse" : "current"; break;
    case kTaTexture: base = "tex"; break;
    case kTaTFactor: base = "uTFactor"; break;
    case kTaSpecular: base = "specular"; break;
    case kTaTemp: base = "temp"; break;
    default: base = "current"; break;
  }
  if (arg & kTaAlphaReplicate) base = "vec4(" + base + ".a)";
  if (arg & kTaComplement) base = "(vec4(1.0) - " + base + ")";
  return base;
}

// The expression of an operation on the argument vectors a0, a1, a2, by
// component set c (".rgb" or ".a").
std::string OpExpr(uint32_t op, const char* c, bool alpha) {
  auto a = [&](int i) { return std::string("a") + char('0' + i) + c; };
  const std::string t = alpha ? "float" : "vec3";
  switch (op) {
    case kTopSelectArg1: return a(1);
    case kTopSelectArg2: return a(2);
    case kTopModulate: return a(1) + " * " + a(2);
    case kTopModulate2x: return a(1) + " * " + a(2) + " * 2.0";
    case kTopModulate4x: return a(1) + " * " + a(2) + " * 4.0";
    case kTopAdd: return a(1) + " + " + a(2);
    case kTopAddSigned: return a(1) + " + " + a(2) + " - 0.5";
    case kTopAddSigned2x: return "(" + a(1) + " + " + a(2) + " - 0.5) * 2.0";
    case kTopSubtract: return a(1) + " - " + a(2);
    case kTopAddSmooth: return a(1) + " + " + a(2) + " - " + a(1) + " * " + a(2);
    case kTopBlendDiffuseAlpha: return "mix(" + a(2) + ", " + a(1) + ", diffuse.a)";
    case kTopBlendTextureAlpha: return "mix(" + a(2) + ", " + a(1) + ", tex.a)";
    case kTopBlendFactorAlpha: return "mix(" + a(2) + ", " + a(1) + ", uTFactor.a)";
    case kTopBlendTextureAlphaPm: return a(1) + " + " + a(2) + " * (1.0 - tex.a)";
    case kTopBlendCurrentAlpha: return "mix(" + a(2) + ", " + a(1) + ", current.a)";
    case kTopModulateAlphaAddColor:
      return alpha ? a(1) : "a1.rgb + a1.a * a2.rgb";
    case kTopModulateColorAddAlpha:
      return alpha ? a(1) : "a1.rgb * a2.rgb + a1.a";
    case kTopModulateInvAlphaAddColor:
      return alpha ? a(1) : "(1.0 - a1.a) * a2.rgb + a1.rgb";
    case kTopModulateInvColorAddAlpha:
      return alpha ? a(1) : "(vec3(1.0) - a1.rgb) * a2.rgb + a1.a";
    case kTopDotProduct3: return t + "(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0))";
    case kTopMultiplyAdd: return a(0) + " + " + a(1) + " * " + a(2);
    case kTopLerp: return "mix(" + a(2) + ", " + a(1) + ", " + a(0) + ")";
    case kTopPremodulate: return a(1);
    default: return std::string("current") + c;  // bump mapping and unknown operations pass through
  }
}

}  // namespace

Device::Program* Device::CurrentProgram() {
  if (!programDirty_ && program_) return program_;
  const bool vsProgram = (vertexShader_ & kVertexShaderHandleBit) != 0;
  const uint32_t fvf = vsProgram ? 0 : vertexShader_;
  const uint32_t* rs = renderStates_;
  const int stages = ActiveStages(stageStates_);
  // The key: everything that shapes the generated text.
  std::vector<uint32_t> key;
  key.reserve(4 + static_cast<size_t>(stages) * 11);
  key.push_back(vertexShader_);
  const uint32_t fogMode = rs[RS_FOGTABLEMODE] ? rs[RS_FOGTABLEMODE] : rs[RS_FOGVERTEXMODE];
  key.push_back((rs[RS_FOGENABLE] ? 1u : 0u) | (rs[RS_SPECULARENABLE] ? 2u : 0u) |
                (rs[RS_ALPHATESTENABLE] ? 4u : 0u) | (rs[RS_ALPHAFUNC] & 15u) << 4 | (fogMode & 3u) << 8 |
                (rs[RS_RANGEFOGENABLE] ? 1u : 0u) << 10);
  for (int s = 0; s < stages; ++s) {
    const uint32_t* ts = stageStates_[s];
    key.push_back(ts[TSS_COLOROP] | ts[TSS_ALPHAOP] << 8 | ts[TSS_RESULTARG] << 16 |
                  (textures_[s] ? 1u : 0u) << 24);
    key.push_back(ts[TSS_COLORARG0] | ts[TSS_COLORARG1] << 8 | ts[TSS_COLORARG2] << 16);
    key.push_back(ts[TSS_ALPHAARG0] | ts[TSS_ALPHAARG1] << 8 | ts[TSS_ALPHAARG2] << 16);
    key.push_back((ts[TSS_TEXCOORDINDEX] & 7u) | (ts[TSS_TEXTURETRANSFORMFLAGS] & 0x1FFu) << 8);
  }
  programDirty_ = false;
  auto found = programs_.find(key);
  if (found != programs_.end()) {
    program_ = found->second;
    return program_;
  }

  // Which texture coordinate sets the pixel stage reads.
  // Which texture coordinate sets the pixel stage reads, and which of them
  // it divides by a projection (four components; two otherwise).
  bool usesSet[kMaxStages] = {}, projectedSet[kMaxStages] = {};
  for (int s = 0; s < stages; ++s)
    if (textures_[s]) {
      const uint32_t set = stageStates_[s][TSS_TEXCOORDINDEX] & 7u;
      usesSet[set] = true;
      if (stageStates_[s][TSS_TEXTURETRANSFORMFLAGS] & kTtffProjected) projectedSet[set] = true;
    }
  auto setType = [&](int i) { return projectedSet[i] ? "vec4" : "vec2"; };
  auto setValue = [&](int i, const std::string& v4) { return projectedSet[i] ? v4 : v4 + ".xy"; };

  const bool fogOn = rs[RS_FOGENABLE] != 0;
  const bool hasDiffuse = (fvf & kFvfDiffuse) != 0, hasSpecular = (fvf & kFvfSpecular) != 0;
  const uint32_t texSets = (fvf & kFvfTexCountMask) >> kFvfTexCountShift;

  std::string vs = "#version 330 core\n";
  vs += kUniformBlock;
  // Specular and fog travel to the pixel stage only when it reads them.
  bool readsSpecular = rs[RS_SPECULARENABLE] != 0;
  for (int s = 0; s < stages; ++s)
    for (uint32_t t : {TSS_COLORARG0, TSS_COLORARG1, TSS_COLORARG2, TSS_ALPHAARG0, TSS_ALPHAARG1, TSS_ALPHAARG2})
      if ((stageStates_[s][t] & kTaSelectMask) == kTaSpecular) readsSpecular = true;
  std::string varyings = "vec4 vD0;\n";
  if (readsSpecular) varyings += "vec4 vD1;\n";
  if (fogOn) varyings += "float vFog;\n";
  for (int i = 0; i < kMaxStages; ++i)
    if (usesSet[i]) varyings += std::string(setType(i)) + " vT" + std::to_string(i) + ";\n";
  auto declare = [](const std::string& qualifier, const std::string& list) {
    std::string out;
    size_t start = 0;
    while (start < list.size()) {
      size_t end = list.find('\n', start);
      out += qualifier + " " + list.substr(start, end - start) + "\n";
      start = end + 1;
    }
    return out;
  };
  vs += declare("out", varyings);
  if (vsProgram) {
    const VertexProgramDesc& d = vertexPrograms_[vertexShader_].desc;
    bool declared[16] = {};
    for (const VertexElement& e : d.declaration) declared[e.reg] = true;
    for (int r = 0; r < 16; ++r)
      if (declared[r])
        vs += "layout(location = " + std::to_string(r) + ") in vec4 v" + std::to_string(r) + ";\n";
      else
        vs += "const vec4 v" + std::to_string(r) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    vs += d.helpers + "\nvoid main() {\n";
    vs += "  vec4 oPos = vec4(0.0), oD0 = vec4(1.0), oD1 = vec4(0.0);\n";
    vs += "  vec4 oT0 = vec4(0.0), oT1 = vec4(0.0), oT2 = vec4(0.0), oT3 = vec4(0.0);\n";
    vs += "  vec4 oT4 = vec4(0.0), oT5 = vec4(0.0), oT6 = vec4(0.0), oT7 = vec4(0.0);\n";
    vs += "  float oFog = 1.0;\n";
    vs += "  {\n" + d.body + "\n  }\n";
    vs += "  vec4 clip = oPos;\n  vD0 = clamp(oD0, 0.0, 1.0);\n";
    if (readsSpecular) vs += "  vD1 = clamp(oD1, 0.0, 1.0);\n";
    if (fogOn) vs += "  vFog = oFog;\n";
    for (int i = 0; i < kMaxStages; ++i)
      if (usesSet[i]) vs += "  vT" + std::to_string(i) + " = " + setValue(i, "oT" + std::to_string(i)) + ";\n";
  } else {
    const bool rhw = (fvf & kFvfPositionMask) == kFvfXyzRhw;
    vs += std::string("layout(location = 0) in ") + (rhw ? "vec4" : "vec3") + " aPos;\n";
    if (hasDiffuse) vs += "layout(location = 2) in vec4 aDiffuse;\n";
    if (hasSpecular) vs += "layout(location = 3) in vec4 aSpecular;\n";
    for (uint32_t i = 0; i < texSets && i < 8; ++i)
      if (usesSet[i]) vs += "layout(location = " + std::to_string(4 + i) + ") in vec2 aTex" + std::to_string(i) + ";\n";
    vs += "void main() {\n";
    vs += hasDiffuse ? "  vD0 = aDiffuse;\n" : "  vD0 = vec4(1.0);\n";
    if (readsSpecular) vs += hasSpecular ? "  vD1 = aSpecular;\n" : "  vD1 = vec4(0.0);\n";
    for (int i = 0; i < kMaxStages; ++i)
      if (usesSet[i])
        vs += "  vT" + std::to_string(i) + " = " +
              setValue(i, static_cast<uint32_t>(i) < texSets ? "vec4(aTex" + std::to_string(i) + ", 0.0, 1.0)"
                                                             : std::string("vec4(0.0, 0.0, 0.0, 1.0)")) +
              ";\n";
    const std::string fogFromSpecular = hasSpecular ? "aSpecular.a" : "1.0";
    if (rhw) {
      // Pixels of the target (centres on whole numbers), depth 0..1, 1/w.
      vs += "  float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n";
      vs += "  vec2 ndc = vec2((aPos.x - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
            "                  1.0 - (aPos.y - uViewport.y) / uViewport.w * 2.0);\n";
      vs += "  vec4 clip = vec4(ndc * w, aPos.z * w, w);\n";
      if (fogOn) vs += "  vFog = " + fogFromSpecular + ";\n";
    } else {
      const uint32_t mode = fogMode & 3u;
      if (!fogOn) {
        vs += "  vec4 clip = uWorldViewProj * vec4(aPos, 1.0);\n";
      } else if (mode == kFogNone) {
        vs += "  vec4 clip = uWorldViewProj * vec4(aPos, 1.0);\n";
        vs += "  vFog = " + fogFromSpecular + ";\n";
      } else {
        vs += "  vec4 eye = uWorldView * vec4(aPos, 1.0);\n  vec4 clip = uProj * eye;\n";
        vs += rs[RS_RANGEFOGENABLE] ? "  float d = length(eye.xyz);\n" : "  float d = eye.z;\n";
        if (mode == kFogLinear)
          vs += "  vFog = uFog.y != uFog.x ? (uFog.y - d) / (uFog.y - uFog.x) : 1.0;\n";
        else if (mode == kFogExp)
          vs += "  vFog = exp(-uFog.z * d);\n";
        else
          vs += "  vFog = exp(-(uFog.z * d) * (uFog.z * d));\n";
      }
    }
  }
  // Half a pixel to match pixel centres on whole coordinates, the target's
  // row order, and depth 0..w to GL's -w..w.
  vs += "  gl_Position = vec4(clip.x + clip.w * uTarget.x, (clip.y + clip.w * uTarget.y) * uTarget.z,\n"
        "                     2.0 * clip.z - clip.w, clip.w);\n}\n";

  std::string fs = "#version 330 core\n";
  fs += kUniformBlock;
  fs += declare("in", varyings);
  for (int s = 0; s < stages; ++s)
    if (textures_[s]) fs += "uniform sampler2D uTex" + std::to_string(s) + ";\n";
  fs += "out vec4 fragColour;\nvoid main() {\n";
  fs += std::string("  vec4 diffuse = vD0, specular = ") + (readsSpecular ? "vD1" : "vec4(0.0)") +
        ", current = vD0, temp = vec4(0.0);\n";
  fs += "  vec4 tex, a0, a1, a2;\n";
  for (int s = 0; s < stages; ++s) {
    const uint32_t* ts = stageStates_[s];
    const std::string ss = std::to_string(s);
    if (textures_[s]) {
      const uint32_t set = ts[TSS_TEXCOORDINDEX] & 7u;
      const uint32_t ttff = ts[TSS_TEXTURETRANSFORMFLAGS];
      std::string coord = "vT" + std::to_string(set) + ".xy";
      if (ttff & kTtffProjected) {
        const uint32_t count = ttff & 0xFF;
        const char* div = count == 3 ? ".z" : count == 2 ? ".y" : ".w";
        coord = "(vT" + std::to_string(set) + ".xy / vT" + std::to_string(set) + div + ")";
      }
      fs += "  tex = texture(uTex" + ss + ", " + coord + ");\n";
    } else {
      fs += "  tex = vec4(1.0);\n";
    }
    const bool dp3 = ts[TSS_COLOROP] == kTopDotProduct3;
    fs += "  a0 = " + ArgExpr(ts[TSS_COLORARG0], s) + "; a1 = " +
          ArgExpr(ts[TSS_COLORARG1], s) + "; a2 = " + ArgExpr(ts[TSS_COLORARG2], s) +
          ";\n";
    fs += "  vec3 rc" + ss + " = " + OpExpr(ts[TSS_COLOROP], ".rgb", false) + ";\n";
    uint32_t aop = ts[TSS_ALPHAOP];
    if (aop == kTopDisable || aop == 0) {
      fs += "  float ra" + ss + " = current.a;\n";
    } else if (dp3) {
      fs += "  float ra" + ss + " = rc" + ss + ".r;\n";
    } else {
      fs += "  a0 = " + ArgExpr(ts[TSS_ALPHAARG0], s) + "; a1 = " +
            ArgExpr(ts[TSS_ALPHAARG1], s) + "; a2 = " + ArgExpr(ts[TSS_ALPHAARG2], s) +
            ";\n";
      fs += "  float ra" + ss + " = " + OpExpr(aop, ".a", true) + ";\n";
    }
    const char* dst = ts[TSS_RESULTARG] == kTaTemp ? "temp" : "current";
    // Arguments lie in 0..1; only operations that can leave it are clamped.
    auto staysInRange = [](uint32_t op) {
      switch (op) {
        case kTopSelectArg1: case kTopSelectArg2: case kTopModulate: case kTopAddSmooth: case kTopBlendDiffuseAlpha:
        case kTopBlendTextureAlpha: case kTopBlendFactorAlpha: case kTopBlendCurrentAlpha: case kTopPremodulate:
        case kTopDotProduct3: case kTopLerp: case kTopDisable: case 0: return true;
        default: return false;
      }
    };
    const std::string result = "vec4(rc" + ss + ", ra" + ss + ")";
    if (staysInRange(ts[TSS_COLOROP]) && staysInRange(aop))
      fs += std::string("  ") + dst + " = " + result + ";\n";
    else
      fs += std::string("  ") + dst + " = clamp(" + result + ", 0.0, 1.0);\n";
  }
  if (rs[RS_SPECULARENABLE]) fs += "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
  if (fogOn) fs += "  current.rgb = mix(uFogColour.rgb, current.rgb, clamp(vFog, 0.0, 1.0));\n";
  if (rs[RS_ALPHATESTENABLE] && rs[RS_ALPHAFUNC] != kCmpAlways) {
    static const char* kCmp[] = {"", "false", "a8 < r", "a8 == r", "a8 <= r", "a8 > r", "a8 != r", "a8 >= r", "true"};
    const uint32_t f = std::min<uint32_t>(rs[RS_ALPHAFUNC], 8u);
    fs += "  float a8 = floor(current.a * 255.0 + 0.5), r = uAlphaRef.x;\n";
    fs += std::string("  if (!(") + (f == 0 ? "true" : kCmp[f]) + ")) discard;\n";
  }
  fs += "  fragColour = current;\n}\n";

  GLuint vsh = CompileShader(GL_VERTEX_SHADER, vs);
  GLuint fsh = vsh ? CompileShader(GL_FRAGMENT_SHADER, fs) : 0;
  auto* p = new Program();
  if (vsh && fsh) {
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vsh);
    glAttachShader(prog, fsh);
    glLinkProgram(prog);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (ok) {
      p->program = prog;
      GLuint block = glGetUniformBlockIndex(prog, "Fixed");
      if (block != GL_INVALID_INDEX) glUniformBlockBinding(prog, block, 0);
      glUseProgram(prog);
      usedProgram_ = prog;
      for (int s = 0; s < stages; ++s) {
        GLint loc = glGetUniformLocation(prog, ("uTex" + std::to_string(s)).c_str());
        if (loc >= 0) glUniform1i(loc, s);
      }
    } else {
      char log[2048] = {};
      glGetProgramInfoLog(prog, sizeof log - 1, nullptr, log);
      std::fprintf(stderr, "program link failed: %s\n", log);
      glDeleteProgram(prog);
    }
  }
  if (vsh) glDeleteShader(vsh);
  if (fsh) glDeleteShader(fsh);
  ++stats_.programsBuilt;
  programs_[key] = p;
  program_ = p;
  return p;
}

void Device::SetupVertexLayout(uint32_t baseOffset) {
  const bool vsProgram = (vertexShader_ & kVertexShaderHandleBit) != 0;
  DeviceVertexBuffer* vb = stream_;
  if (!layoutDirty_ && layoutBuffer_ == vb && layoutStride_ == streamStride_ && layoutShader_ == vertexShader_ &&
      layoutOffset_ == baseOffset)
    return;
  layoutDirty_ = false;
  layoutBuffer_ = vb;
  layoutStride_ = streamStride_;
  layoutShader_ = vertexShader_;
  layoutOffset_ = baseOffset;
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vb ? vb->buffer_ : upBuffer_);
  bool enabled[16] = {};
  const GLsizei stride = static_cast<GLsizei>(streamStride_);
  auto attrib = [&](GLuint loc, GLint size, GLenum type, bool normalised, uint32_t offset) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, size, type, normalised ? GL_TRUE : GL_FALSE, stride,
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(baseOffset + offset)));
    enabled[loc] = true;
  };
  if (vsProgram) {
    auto it = vertexPrograms_.find(vertexShader_);
    if (it != vertexPrograms_.end())
      for (const VertexElement& e : it->second.desc.declaration) {
        if (e.type == kDeclColour) attrib(e.reg, GL_BGRA, GL_UNSIGNED_BYTE, true, e.offset);
        else attrib(e.reg, static_cast<GLint>(e.type + 1), GL_FLOAT, false, e.offset);
      }
  } else {
    const uint32_t fvf = vertexShader_;
    uint32_t off = 0;
    const uint32_t pos = fvf & kFvfPositionMask;
    if (pos == kFvfXyzRhw) {
      attrib(0, 4, GL_FLOAT, false, 0);
      off = 16;
    } else {
      attrib(0, 3, GL_FLOAT, false, 0);
      off = pos == kFvfXyz ? 12 : 12 + 4 * ((pos - 4) / 2);
    }
    if (fvf & kFvfNormal) attrib(1, 3, GL_FLOAT, false, off), off += 12;
    if (fvf & kFvfPointSize) off += 4;
    if (fvf & kFvfDiffuse) attrib(2, GL_BGRA, GL_UNSIGNED_BYTE, true, off), off += 4;
    if (fvf & kFvfSpecular) attrib(3, GL_BGRA, GL_UNSIGNED_BYTE, true, off), off += 4;
    const uint32_t sets = (fvf & kFvfTexCountMask) >> kFvfTexCountShift;
    for (uint32_t i = 0; i < sets && i < 8; ++i) attrib(4 + i, 2, GL_FLOAT, false, off), off += 8;
  }
  for (GLuint loc = 0; loc < 16; ++loc)
    if (!enabled[loc]) glDisableVertexAttribArray(loc);
}

void Device::UploadUniforms() {
  if (!uniformsDirty_) return;
  uniformsDirty_ = false;
  float u[kUniformFloats];
  const Matrix wv = Multiply(world_, view_);
  const Matrix wvp = Multiply(wv, projection_);
  std::memcpy(u, wv.m, 64);
  std::memcpy(u + 16, projection_.m, 64);
  std::memcpy(u + 32, wvp.m, 64);
  float* p = u + 48;
  const Viewport& v = viewport_;
  p[0] = static_cast<float>(v.x), p[1] = static_cast<float>(v.y);
  p[2] = static_cast<float>(std::max(1u, v.width)), p[3] = static_cast<float>(std::max(1u, v.height));
  p += 4;
  const bool flipped = target_ && target_->TopDown();
  p[0] = 1.0f / static_cast<float>(std::max(1u, v.width));
  p[1] = -1.0f / static_cast<float>(std::max(1u, v.height));
  p[2] = flipped ? -1.0f : 1.0f;
  p[3] = 0.0f;
  p += 4;
  p[0] = FloatOf(renderStates_[RS_FOGSTART]), p[1] = FloatOf(renderStates_[RS_FOGEND]);
  p[2] = FloatOf(renderStates_[RS_FOGDENSITY]), p[3] = 0.0f;
  p += 4;
  auto colour = [](float* o, uint32_t c) {
    o[0] = static_cast<float>((c >> 16) & 255) / 255.0f;
    o[1] = static_cast<float>((c >> 8) & 255) / 255.0f;
    o[2] = static_cast<float>(c & 255) / 255.0f;
    o[3] = static_cast<float>((c >> 24) & 255) / 255.0f;
  };
  colour(p, renderStates_[RS_FOGCOLOR]);
  p += 4;
  colour(p, renderStates_[RS_TEXTUREFACTOR]);
  p += 4;
  p[0] = static_cast<float>(renderStates_[RS_ALPHAREF] & 0xFF), p[1] = p[2] = p[3] = 0.0f;
  p += 4;
  std::memcpy(p, constants_, sizeof constants_);
  // New storage every time: the draws already queued keep theirs and
  // nothing waits for them.
  glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
  glBufferData(GL_UNIFORM_BUFFER, sizeof u, u, GL_STREAM_DRAW);
}

bool Device::PrepareDraw() {
  if (lossState_ || !target_) return false;
  if (targetDirty_) BindTarget();
  if (fixedDirty_) {
    fixedDirty_ = false;
    ApplyFixedState();
  }
  if (samplersDirty_) {
    samplersDirty_ = false;
    ApplySamplers();
  }
  Program* p = CurrentProgram();
  if (!p || !p->program) return false;
  if (usedProgram_ != p->program) {
    usedProgram_ = p->program;
    glUseProgram(p->program);
  }
  UploadUniforms();
  return true;
}

namespace {

GLenum PrimitiveMode(uint32_t type, uint32_t primCount, uint32_t* vertexCount) {
  switch (type) {
    case kPtPointList: *vertexCount = primCount; return GL_POINTS;
    case kPtLineList: *vertexCount = primCount * 2; return GL_LINES;
    case kPtLineStrip: *vertexCount = primCount + 1; return GL_LINE_STRIP;
    case kPtTriangleStrip: *vertexCount = primCount + 2; return GL_TRIANGLE_STRIP;
    case kPtTriangleFan: *vertexCount = primCount + 2; return GL_TRIANGLE_FAN;
    default: *vertexCount = primCount * 3; return GL_TRIANGLES;
  }
}

}  // namespace

Result Device::DrawIndexedPrimitive(uint32_t type, uint32_t, uint32_t, uint32_t startIndex, uint32_t primCount) {
  if (primCount == 0) return kOk;
  if (!stream_ || !indices_ || streamStride_ == 0) return kErrInvalidCall;
  if (type < kPtPointList || type > kPtTriangleFan) return kErrInvalidCall;
  uint32_t count = 0;
  const GLenum mode = PrimitiveMode(type, primCount, &count);
  const uint32_t isz = indices_->format_ == kFmtIndex32 ? 4 : 2;
  if (static_cast<uint64_t>(startIndex + count) * isz > indices_->shadow_.size()) return kErrInvalidCall;
  if (!PrepareDraw()) return kErrInvalidCall;
  SetupVertexLayout(0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->buffer_);
  glDrawElementsBaseVertex(mode, static_cast<GLsizei>(count), isz == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * isz),
                           static_cast<GLint>(baseVertexIndex_));
  ++stats_.draws;
  return kOk;
}

Result Device::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primCount) {
  if (primCount == 0) return kOk;
  if (!stream_ || streamStride_ == 0 || type < kPtPointList || type > kPtTriangleFan) return kErrInvalidCall;
  uint32_t count = 0;
  const GLenum mode = PrimitiveMode(type, primCount, &count);
  if (static_cast<uint64_t>(startVertex + count) * streamStride_ > stream_->shadow_.size()) return kErrInvalidCall;
  if (!PrepareDraw()) return kErrInvalidCall;
  SetupVertexLayout(0);
  glDrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
  ++stats_.draws;
  return kOk;
}

Result Device::DrawPrimitiveUP(uint32_t type, uint32_t primCount, const void* vertices, uint32_t stride) {
  if (primCount == 0) return kOk;
  if (!vertices || stride == 0 || type < kPtPointList || type > kPtTriangleFan) return kErrInvalidCall;
  uint32_t count = 0;
  const GLenum mode = PrimitiveMode(type, primCount, &count);
  const uint32_t bytes = count * stride;
  glBindBuffer(GL_COPY_WRITE_BUFFER, upBuffer_);
  glBufferData(GL_COPY_WRITE_BUFFER, bytes, vertices, GL_STREAM_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  stream_ = nullptr;
  indices_ = nullptr;
  streamStride_ = stride;
  layoutDirty_ = true;
  if (!PrepareDraw()) return kErrInvalidCall;
  SetupVertexLayout(0);
  glDrawArrays(mode, 0, static_cast<GLsizei>(count));
  streamStride_ = 0;
  layoutDirty_ = true;
  ++stats_.draws;
  return kOk;
}

// ---------------------------------------------------------------------------
// BMP writer

Result SaveSurfaceToBmp(const std::string& programPath, DeviceSurface* surface) {
  if (!surface) return kErrInvalidCall;
  std::vector<uint8_t> rgba;
  Result r = surface->ReadPixelsRgba(&rgba);
  if (r != kOk) return r;
  const uint32_t w = surface->width(), h = surface->height();
  const uint32_t rowBytes = (w * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * h;
  std::vector<uint8_t> file(54 + static_cast<size_t>(imageBytes), 0);
  auto put16 = [&](size_t at, uint32_t v) {
    file[at] = static_cast<uint8_t>(v), file[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B', file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);  // positive: rows bottom to top
  put16(26, 1);
  put16(28, 24);
  put32(34, imageBytes);
  put32(38, 2835), put32(42, 2835);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = rgba.data() + static_cast<size_t>(h - 1 - y) * w * 4;
    uint8_t* dst = file.data() + 54 + static_cast<size_t>(y) * rowBytes;
    for (uint32_t x = 0; x < w; ++x) {
      dst[x * 3 + 0] = src[x * 4 + 2];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 0];
    }
  }
  return WriteWholeFile(programPath, file.data(), file.size()) ? kOk : kErrFail;
}

}  // namespace plat
