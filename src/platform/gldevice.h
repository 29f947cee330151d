// The graphics device of the program: adapters, display modes, capabilities,
// the device with its render and texture-stage states, vertex and index
// buffers, textures, surfaces and render targets, matrices and the frame
// primitives. The interface follows the conventions the graphics code was
// written for: left-handed matrices applied to row vectors (v' = v x M),
// depth from 0 (near) to 1 (far), pre-transformed vertices in pixels with
// pixel centres on whole coordinates and y growing downwards, 32-bit colours
// as ARGB words (bytes B, G, R, A in memory), textures with row 0 at the top
// (v = 0), flexible vertex format codes, the usual numbering of render
// states, stage states, formats, lock flags and result codes. Everything is
// translated to OpenGL 3.3 core inside this layer.
//
// The fixed-function pipeline (transform with lighting off, vertex fog, the
// texture-stage colour and alpha operations, alpha test, specular add) is
// made of GLSL programs generated from the state and cached by a key of the
// state that shapes them. A vertex program of the caller (CreateVertexShader)
// takes the place of the transform stage and keeps the fixed pixel stage.
//
// Main thread only; one device at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SDL_Window;

namespace plat {

using Result = int32_t;

// ---------------------------------------------------------------------------
// Result codes

inline constexpr Result kOk = 0;
inline constexpr Result kErrFail = static_cast<Result>(0x80004005u);
inline constexpr Result kErrOutOfMemory = static_cast<Result>(0x8007000Eu);
inline constexpr Result kErrInvalidCall = static_cast<Result>(0x8876086Cu);
inline constexpr Result kErrNotAvailable = static_cast<Result>(0x8876086Au);
inline constexpr Result kErrDeviceLost = static_cast<Result>(0x88760868u);
inline constexpr Result kErrDeviceNotReset = static_cast<Result>(0x88760869u);
inline constexpr Result kErrOutOfVideoMemory = static_cast<Result>(0x8876017Cu);
inline constexpr Result kErrWasStillDrawing = static_cast<Result>(0x8876021Cu);

// ---------------------------------------------------------------------------
// Formats

inline constexpr uint32_t kFmtUnknown = 0;
inline constexpr uint32_t kFmtR8G8B8 = 20;
inline constexpr uint32_t kFmtA8R8G8B8 = 21;
inline constexpr uint32_t kFmtX8R8G8B8 = 22;
inline constexpr uint32_t kFmtR5G6B5 = 23;
inline constexpr uint32_t kFmtX1R5G5B5 = 24;
inline constexpr uint32_t kFmtA1R5G5B5 = 25;
inline constexpr uint32_t kFmtA4R4G4B4 = 26;
inline constexpr uint32_t kFmtA8 = 28;
inline constexpr uint32_t kFmtX4R4G4B4 = 30;
inline constexpr uint32_t kFmtL8 = 50;
inline constexpr uint32_t kFmtA8L8 = 51;
inline constexpr uint32_t kFmtD16Lockable = 70;
inline constexpr uint32_t kFmtD32 = 71;
inline constexpr uint32_t kFmtD15S1 = 73;
inline constexpr uint32_t kFmtD24S8 = 75;
inline constexpr uint32_t kFmtD24X8 = 77;
inline constexpr uint32_t kFmtD24X4S4 = 79;
inline constexpr uint32_t kFmtD16 = 80;
inline constexpr uint32_t kFmtIndex16 = 101;
inline constexpr uint32_t kFmtIndex32 = 102;
inline constexpr uint32_t kFmtDxt1 = 0x31545844u;  // "DXT1"
inline constexpr uint32_t kFmtDxt3 = 0x33545844u;
inline constexpr uint32_t kFmtDxt5 = 0x35545844u;

// Bytes per pixel (0 for block-compressed and unknown formats).
int FormatBytesPerPixel(uint32_t format);
bool FormatIsCompressed(uint32_t format);
bool FormatIsDepth(uint32_t format);

// ---------------------------------------------------------------------------
// Usage, pools, locks, resource types

inline constexpr uint32_t kUsageRenderTarget = 0x1;
inline constexpr uint32_t kUsageDepthStencil = 0x2;
inline constexpr uint32_t kUsageWriteOnly = 0x8;
inline constexpr uint32_t kUsageSoftwareProcessing = 0x10;
inline constexpr uint32_t kUsageDynamic = 0x200;

inline constexpr uint32_t kPoolDefault = 0;
inline constexpr uint32_t kPoolManaged = 1;
inline constexpr uint32_t kPoolSystemMem = 2;

inline constexpr uint32_t kLockReadOnly = 0x10;
inline constexpr uint32_t kLockNoSysLock = 0x800;
inline constexpr uint32_t kLockNoOverwrite = 0x1000;
inline constexpr uint32_t kLockDiscard = 0x2000;

inline constexpr uint32_t kResSurface = 1;
inline constexpr uint32_t kResTexture = 3;

// ---------------------------------------------------------------------------
// Flexible vertex format codes

inline constexpr uint32_t kFvfXyz = 0x002;
inline constexpr uint32_t kFvfXyzRhw = 0x004;
inline constexpr uint32_t kFvfPositionMask = 0x00E;
inline constexpr uint32_t kFvfNormal = 0x010;
inline constexpr uint32_t kFvfPointSize = 0x020;
inline constexpr uint32_t kFvfDiffuse = 0x040;
inline constexpr uint32_t kFvfSpecular = 0x080;
inline constexpr uint32_t kFvfTexCountShift = 8;
inline constexpr uint32_t kFvfTexCountMask = 0xF00;
inline constexpr uint32_t kFvfTex1 = 0x100;
inline constexpr uint32_t kFvfTex2 = 0x200;

// Byte size of one vertex of an FVF code (two floats per texture set); 0
// when the code has no position.
uint32_t FvfStride(uint32_t fvf);

// Vertex-shader handles made by CreateVertexShader have this bit; anything
// else given to SetVertexShader is an FVF code.
inline constexpr uint32_t kVertexShaderHandleBit = 0x80000000u;

// ---------------------------------------------------------------------------
// Render states (numbering of the states the program sets)

enum RenderState : uint32_t {
  RS_ZENABLE = 7, RS_FILLMODE = 8, RS_SHADEMODE = 9, RS_ZWRITEENABLE = 14, RS_ALPHATESTENABLE = 15,
  RS_LASTPIXEL = 16, RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_CULLMODE = 22, RS_ZFUNC = 23,
  RS_ALPHAREF = 24, RS_ALPHAFUNC = 25, RS_DITHERENABLE = 26, RS_ALPHABLENDENABLE = 27,
  RS_FOGENABLE = 28, RS_SPECULARENABLE = 29, RS_FOGCOLOR = 34, RS_FOGTABLEMODE = 35,
  RS_FOGSTART = 36, RS_FOGEND = 37, RS_FOGDENSITY = 38, RS_EDGEANTIALIAS = 40, RS_ZBIAS = 47,
  RS_RANGEFOGENABLE = 48, RS_STENCILENABLE = 52, RS_STENCILFAIL = 53, RS_STENCILZFAIL = 54,
  RS_STENCILPASS = 55, RS_STENCILFUNC = 56, RS_STENCILREF = 57, RS_STENCILMASK = 58,
  RS_STENCILWRITEMASK = 59, RS_TEXTUREFACTOR = 60, RS_WRAP0 = 128, RS_CLIPPING = 136,
  RS_LIGHTING = 137, RS_AMBIENT = 139, RS_FOGVERTEXMODE = 140, RS_COLORVERTEX = 141,
  RS_LOCALVIEWER = 142, RS_NORMALIZENORMALS = 143, RS_DIFFUSEMATERIALSOURCE = 145,
  RS_SPECULARMATERIALSOURCE = 146, RS_AMBIENTMATERIALSOURCE = 147,
  RS_EMISSIVEMATERIALSOURCE = 148, RS_VERTEXBLEND = 151, RS_CLIPPLANEENABLE = 152,
  RS_SOFTWAREVERTEXPROCESSING = 153, RS_POINTSIZE = 154, RS_MULTISAMPLEANTIALIAS = 161,
  RS_MULTISAMPLEMASK = 162, RS_INDEXEDVERTEXBLENDENABLE = 167, RS_COLORWRITEENABLE = 168,
  RS_TWEENFACTOR = 170, RS_BLENDOP = 171,
};
inline constexpr uint32_t kRenderStateCount = 172;  // numbers 0..171

// Texture-stage state types.
enum StageState : uint32_t {
  TSS_COLOROP = 1, TSS_COLORARG1 = 2, TSS_COLORARG2 = 3, TSS_ALPHAOP = 4, TSS_ALPHAARG1 = 5,
  TSS_ALPHAARG2 = 6, TSS_TEXCOORDINDEX = 11, TSS_ADDRESSU = 13, TSS_ADDRESSV = 14,
  TSS_BORDERCOLOR = 15, TSS_MAGFILTER = 16, TSS_MINFILTER = 17, TSS_MIPFILTER = 18,
  TSS_MIPMAPLODBIAS = 19, TSS_MAXMIPLEVEL = 20, TSS_MAXANISOTROPY = 21,
  TSS_TEXTURETRANSFORMFLAGS = 24, TSS_ADDRESSW = 25, TSS_COLORARG0 = 26, TSS_ALPHAARG0 = 27,
  TSS_RESULTARG = 28,
};
inline constexpr uint32_t kStageStateCount = 29;  // types 0..28
inline constexpr int kMaxStages = 8;

// Values.
inline constexpr uint32_t kCullNone = 1, kCullCw = 2, kCullCcw = 3;
inline constexpr uint32_t kFillPoint = 1, kFillWireframe = 2, kFillSolid = 3;
inline constexpr uint32_t kCmpNever = 1, kCmpLess = 2, kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5,
                          kCmpNotEqual = 6, kCmpGreaterEqual = 7, kCmpAlways = 8;
inline constexpr uint32_t kBlendZero = 1, kBlendOne = 2, kBlendSrcColor = 3, kBlendInvSrcColor = 4,
                          kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendDestAlpha = 7,
                          kBlendInvDestAlpha = 8, kBlendDestColor = 9, kBlendInvDestColor = 10,
                          kBlendSrcAlphaSat = 11, kBlendBothSrcAlpha = 12, kBlendBothInvSrcAlpha = 13;
inline constexpr uint32_t kBlendOpAdd = 1, kBlendOpSubtract = 2, kBlendOpRevSubtract = 3, kBlendOpMin = 4,
                          kBlendOpMax = 5;
inline constexpr uint32_t kFogNone = 0, kFogExp = 1, kFogExp2 = 2, kFogLinear = 3;
inline constexpr uint32_t kStencilKeep = 1, kStencilZero = 2, kStencilReplace = 3, kStencilIncrSat = 4,
                          kStencilDecrSat = 5, kStencilInvert = 6, kStencilIncr = 7, kStencilDecr = 8;

// Texture operations.
inline constexpr uint32_t kTopDisable = 1, kTopSelectArg1 = 2, kTopSelectArg2 = 3, kTopModulate = 4,
                          kTopModulate2x = 5, kTopModulate4x = 6, kTopAdd = 7, kTopAddSigned = 8,
                          kTopAddSigned2x = 9, kTopSubtract = 10, kTopAddSmooth = 11,
                          kTopBlendDiffuseAlpha = 12, kTopBlendTextureAlpha = 13,
                          kTopBlendFactorAlpha = 14, kTopBlendTextureAlphaPm = 15,
                          kTopBlendCurrentAlpha = 16, kTopPremodulate = 17,
                          kTopModulateAlphaAddColor = 18, kTopModulateColorAddAlpha = 19,
                          kTopModulateInvAlphaAddColor = 20, kTopModulateInvColorAddAlpha = 21,
                          kTopBumpEnvMap = 22, kTopBumpEnvMapLuminance = 23, kTopDotProduct3 = 24,
                          kTopMultiplyAdd = 25, kTopLerp = 26;
// Texture arguments and their modifiers.
inline constexpr uint32_t kTaDiffuse = 0, kTaCurrent = 1, kTaTexture = 2, kTaTFactor = 3,
                          kTaSpecular = 4, kTaTemp = 5, kTaSelectMask = 0xF, kTaComplement = 0x10,
                          kTaAlphaReplicate = 0x20;
inline constexpr uint32_t kTaddressWrap = 1, kTaddressMirror = 2, kTaddressClamp = 3,
                          kTaddressBorder = 4, kTaddressMirrorOnce = 5;
inline constexpr uint32_t kTexfNone = 0, kTexfPoint = 1, kTexfLinear = 2, kTexfAnisotropic = 3;
inline constexpr uint32_t kTtffProjected = 256;

// Clear flags.
inline constexpr uint32_t kClearTarget = 1, kClearZBuffer = 2, kClearStencil = 4;

// Primitive types.
inline constexpr uint32_t kPtPointList = 1, kPtLineList = 2, kPtLineStrip = 3, kPtTriangleList = 4,
                          kPtTriangleStrip = 5, kPtTriangleFan = 6;

// Transform slots.
inline constexpr uint32_t kTsView = 2, kTsProjection = 3, kTsTexture0 = 16, kTsWorld = 256;

// Behaviour flags of CreateDevice.
inline constexpr uint32_t kCreateSoftwareVertexProcessing = 0x20;
inline constexpr uint32_t kCreateHardwareVertexProcessing = 0x40;
inline constexpr uint32_t kCreateMixedVertexProcessing = 0x80;

// ---------------------------------------------------------------------------
// Records

struct Matrix {
  float m[4][4];  // m[row][column]; translation in row 3
  static Matrix Identity();
};
Matrix Multiply(const Matrix& a, const Matrix& b);  // a x b

struct Viewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct LockedRect {
  int32_t pitch = 0;
  void* bits = nullptr;
};

struct SurfaceDesc {
  uint32_t format = kFmtUnknown;
  uint32_t type = kResSurface;
  uint32_t usage = 0;
  uint32_t pool = kPoolDefault;
  uint32_t size = 0;
  uint32_t width = 0, height = 0;
};

struct DisplayModeInfo {
  uint32_t width = 0, height = 0;
  uint32_t refreshRate = 0;  // 0: the adapter's default
  uint32_t format = kFmtUnknown;
};

struct AdapterIdentifier {
  char driver[512] = {};
  char description[512] = {};
  uint32_t vendorId = 0, deviceId = 0;
};

// Capability bits the program reads.
inline constexpr uint32_t kCaps2CanRenderWindowed = 0x80000;
inline constexpr uint32_t kCaps2DynamicTextures = 0x20000000;
inline constexpr uint32_t kDevCapsHwTransformAndLight = 0x10000;
inline constexpr uint32_t kPtAddressCapsWrap = 0x1, kPtAddressCapsMirror = 0x2, kPtAddressCapsClamp = 0x4,
                          kPtAddressCapsBorder = 0x8, kPtAddressCapsMirrorOnce = 0x10;
// Blend-factor bit of a blend value b: 1 << (b - 1).
inline constexpr uint32_t BlendCapBit(uint32_t blend) { return 1u << (blend - 1); }
// Texture-operation bit of an operation t: 1 << (t - 1).
inline constexpr uint32_t TextureOpCapBit(uint32_t op) { return 1u << (op - 1); }
inline constexpr uint32_t VertexShaderVersion(uint32_t major, uint32_t minor) {
  return 0xFFFE0000u | major << 8 | minor;
}
inline constexpr uint32_t PixelShaderVersion(uint32_t major, uint32_t minor) {
  return 0xFFFF0000u | major << 8 | minor;
}

struct DeviceCaps {
  uint32_t caps2 = 0;
  uint32_t devCaps = 0;
  uint32_t textureAddressCaps = 0;
  uint32_t srcBlendCaps = 0;
  uint32_t destBlendCaps = 0;
  uint32_t textureOpCaps = 0;
  uint32_t maxTextureWidth = 0, maxTextureHeight = 0;
  uint32_t maxTextureBlendStages = 0;
  uint32_t maxSimultaneousTextures = 0;
  uint32_t maxStreams = 0;
  uint32_t maxPrimitiveCount = 0;
  uint32_t maxVertexIndex = 0;
  uint32_t vertexShaderVersion = 0;
  uint32_t maxVertexShaderConst = 0;
  uint32_t pixelShaderVersion = 0;
};

inline constexpr uint32_t kSwapEffectDiscard = 1;
inline constexpr uint32_t kPresentFlagLockableBackBuffer = 1;
inline constexpr uint32_t kPresentIntervalDefault = 0;
inline constexpr uint32_t kPresentIntervalOne = 1;
inline constexpr uint32_t kPresentIntervalImmediate = 0x80000000u;

struct PresentParams {
  uint32_t backBufferWidth = 0, backBufferHeight = 0;
  uint32_t backBufferFormat = kFmtUnknown;
  uint32_t backBufferCount = 1;
  uint32_t multiSampleType = 0;
  uint32_t swapEffect = kSwapEffectDiscard;
  SDL_Window* deviceWindow = nullptr;
  int32_t windowed = 1;
  int32_t enableAutoDepthStencil = 1;
  uint32_t autoDepthStencilFormat = kFmtD24X8;
  uint32_t flags = 0;
  uint32_t fullScreenRefreshRate = 0;
  uint32_t fullScreenPresentationInterval = kPresentIntervalDefault;
};

// One element of a vertex program's input declaration: input register v<n>
// reads `type` at `offset` bytes of the vertex of stream 0.
inline constexpr uint32_t kDeclFloat1 = 0, kDeclFloat2 = 1, kDeclFloat3 = 2, kDeclFloat4 = 3,
                          kDeclColour = 4;
struct VertexElement {
  uint32_t reg = 0;
  uint32_t type = kDeclFloat3;
  uint32_t offset = 0;
};

// A vertex program of the caller. `body` is GLSL (version 330) that runs
// inside main(): it reads the inputs `v0`..`v15` (vec4; the declared ones),
// the constant registers `c[0]`..`c[95]` (vec4, set by
// SetVertexShaderConstant) and writes `oPos` (clip position as the program's
// projection makes it: depth 0..w), `oD0`, `oD1`, `oT0`..`oT7` (vec4) and
// `oFog` (fog factor, 1 = no fog). The outputs start as (0, 0, 0, 0), oD0 and
// oD1 as (1, 1, 1, 1) and (0, 0, 0, 0), oFog as 1. `helpers` is GLSL placed
// before main() (functions the body calls).
struct VertexProgramDesc {
  std::vector<VertexElement> declaration;
  uint32_t stride = 0;
  std::string helpers;
  std::string body;
};

// ---------------------------------------------------------------------------
// Resources

class Device;

// Reference counted: a new resource holds one reference; Release frees it
// at 0 and returns the count left.
class DeviceResource {
 public:
  DeviceResource(const DeviceResource&) = delete;
  DeviceResource& operator=(const DeviceResource&) = delete;
  virtual uint32_t AddRef();
  virtual uint32_t Release();
  uint32_t pool() const { return pool_; }
  uint32_t usage() const { return usage_; }

 protected:
  explicit DeviceResource(Device* device, uint32_t usage, uint32_t pool);
  virtual ~DeviceResource();
  // The device goes away first: GL names become invalid, nothing is freed.
  virtual void Orphan() = 0;
  friend class Device;
  Device* device_ = nullptr;
  uint32_t refs_ = 1;
  uint32_t usage_ = 0, pool_ = kPoolManaged;
};

// The storage and locking that vertex and index buffers share: a shadow copy
// in memory and a GL buffer that receives the written range at Unlock.
class DeviceBuffer : public DeviceResource {
 public:
  // Pointer to `size` bytes from `offset` (size 0: to the end). Several locks
  // before an Unlock are allowed; the written bytes reach the device at
  // Unlock. DISCARD makes the old content undefined.
  Result Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags);
  Result Unlock();
  // Unlock when only the first `written` bytes of the last lock were
  // written: only those reach the device.
  Result Unlock(uint32_t written);
  uint32_t length() const { return static_cast<uint32_t>(shadow_.size()); }
  uint32_t glName() const { return buffer_; }

 protected:
  friend class Device;
  DeviceBuffer(Device* device, uint32_t length, uint32_t usage, uint32_t pool);
  void Orphan() override;
  uint32_t buffer_ = 0;
  std::vector<uint8_t> shadow_;
  uint32_t locks_ = 0, dirtyBegin_ = 0, dirtyEnd_ = 0, lastLockOffset_ = 0;
  bool discard_ = false;
};

class DeviceVertexBuffer final : public DeviceBuffer {
 public:
  uint32_t fvf() const { return fvf_; }

 private:
  friend class Device;
  DeviceVertexBuffer(Device* device, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool);
  ~DeviceVertexBuffer() override;
  uint32_t fvf_ = 0;
};

class DeviceIndexBuffer final : public DeviceBuffer {
 public:
  uint32_t format() const { return format_; }

 private:
  friend class Device;
  DeviceIndexBuffer(Device* device, uint32_t length, uint32_t usage, uint32_t format, uint32_t pool);
  ~DeviceIndexBuffer() override;
  uint32_t format_ = kFmtIndex16;
};

class DeviceTexture;

// A 2-D image: a level of a texture, the back buffer, or a depth-stencil
// surface. Surfaces of a texture share its references.
class DeviceSurface final : public DeviceResource {
 public:
  // A level of a texture counts into the texture's references.
  uint32_t AddRef() override;
  uint32_t Release() override;
  Result GetDesc(SurfaceDesc* desc) const;
  // Colour surfaces: the pixels in their format, row 0 at the top. Reading a
  // render target waits for the drawing into it.
  Result LockRect(LockedRect* locked, const Rect* rect, uint32_t flags);
  Result UnlockRect();
  // The pixels as 8-bit R, G, B, A, row 0 at the top (tests, screenshots).
  Result ReadPixelsRgba(std::vector<uint8_t>* out);
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t format() const { return format_; }

 private:
  friend class Device;
  friend class DeviceTexture;
  enum class Kind { WindowBackBuffer, OwnBackBuffer, TextureLevel, DepthStencil, WindowDepth };
  DeviceSurface(Device* device, Kind kind, uint32_t width, uint32_t height, uint32_t format, uint32_t usage,
                uint32_t pool);
  ~DeviceSurface() override;
  void Orphan() override;
  bool TopDown() const { return kind_ != Kind::WindowBackBuffer; }
  Kind kind_;
  uint32_t width_ = 0, height_ = 0, format_ = kFmtUnknown;
  uint32_t renderbuffer_ = 0;       // own back buffer colour or a depth-stencil surface
  DeviceTexture* texture_ = nullptr;  // TextureLevel
  uint32_t level_ = 0;
  std::vector<uint8_t> lockBuffer_;
  Rect lockRect_;
  bool locked_ = false, lockWrite_ = false;
};

class DeviceTexture final : public DeviceResource {
 public:
  uint32_t GetLevelCount() const { return levelCount_; }
  Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) const;
  // The surface of a level, with a reference the caller releases.
  Result GetSurfaceLevel(uint32_t level, DeviceSurface** surface);
  Result LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags);
  Result UnlockRect(uint32_t level);
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t format() const { return format_; }
  uint32_t glName() const { return texture_; }

 private:
  friend class Device;
  friend class DeviceSurface;
  DeviceTexture(Device* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                uint32_t format, uint32_t pool);
  ~DeviceTexture() override;
  void Orphan() override;
  uint32_t LevelWidth(uint32_t level) const;
  uint32_t LevelHeight(uint32_t level) const;
  uint32_t LevelPitch(uint32_t level) const;  // bytes of one row (of blocks when compressed)
  uint32_t LevelRows(uint32_t level) const;   // rows (of blocks when compressed)
  uint32_t texture_ = 0;
  uint32_t width_ = 0, height_ = 0, levelCount_ = 1, format_ = kFmtUnknown;
  std::vector<DeviceSurface*> levels_;
  struct LevelLock {
    std::vector<uint8_t> bytes;
    Rect rect;
    bool locked = false, write = false;
  };
  std::vector<LevelLock> locks_;
};

// ---------------------------------------------------------------------------
// The graphics object: adapters and their modes

class Direct3D {
 public:
  // Starts SDL's video part when needed and sets the attributes of the GL
  // context (3.3 core, 24-bit depth, 8-bit stencil) for windows made from
  // now on. On glibc the heap trim threshold is raised (llvmpipe frees and
  // grows the heap every frame otherwise). Null when there is no video.
  static Direct3D* Create(std::string* error);
  void Release();

  uint32_t GetAdapterCount() const;
  Result GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier* id) const;
  // A mode of 0 x 0 (drivers without real modes) reads as the desktop size,
  // or 1024 x 768 when that is unknown too; refresh 0 means the default.
  uint32_t GetAdapterModeCount(uint32_t adapter) const;
  Result EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayModeInfo* out) const;
  Result GetAdapterDisplayMode(uint32_t adapter, DisplayModeInfo* out) const;
  Result CheckDeviceType(uint32_t adapter, uint32_t displayFormat, uint32_t backBufferFormat,
                         int32_t windowed) const;
  Result CheckDeviceFormat(uint32_t adapter, uint32_t adapterFormat, uint32_t usage, uint32_t resourceType,
                           uint32_t checkFormat) const;
  Result CheckDepthStencilMatch(uint32_t adapter, uint32_t adapterFormat, uint32_t renderTargetFormat,
                                uint32_t depthFormat) const;
  Result GetDeviceCaps(uint32_t adapter, DeviceCaps* caps) const;
  // Makes the GL context on the window and the device. The window must have
  // been made with the GL flag.
  Result CreateDevice(uint32_t adapter, SDL_Window* window, uint32_t behaviourFlags, PresentParams* params,
                      Device** device);

  // Test hook: the mode list an adapter reports in place of the display's.
  static void OverrideModesForTest(const std::vector<DisplayModeInfo>* modes, const DisplayModeInfo* desktop);

 private:
  Direct3D() = default;
};

// ---------------------------------------------------------------------------
// The device

class Device {
 public:
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  void Release();  // the one reference: frees the device and its context

  Result TestCooperativeLevel() const;
  Result Reset(PresentParams* params);
  Result BeginScene();
  Result EndScene();
  Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z, uint32_t stencil);
  // Shows the back buffer. At most one frame is in flight: the call waits
  // for the frame before it to finish.
  Result Present();

  Result SetViewport(const Viewport& viewport);
  Result GetViewport(Viewport* viewport) const;
  Result SetTransform(uint32_t slot, const Matrix& matrix);
  Result GetTransform(uint32_t slot, Matrix* matrix) const;
  Result SetRenderState(uint32_t state, uint32_t value);
  Result GetRenderState(uint32_t state, uint32_t* value) const;
  Result SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
  Result GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) const;
  Result SetTexture(uint32_t stage, DeviceTexture* texture);
  DeviceTexture* GetTexture(uint32_t stage) const;

  Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                            DeviceVertexBuffer** out);
  Result CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                           DeviceIndexBuffer** out);
  // levels 0: the whole chain down to 1 x 1.
  Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                       uint32_t pool, DeviceTexture** out);
  Result CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                   DeviceSurface** out);
  Result SetStreamSource(uint32_t stream, DeviceVertexBuffer* buffer, uint32_t stride);
  Result SetIndices(DeviceIndexBuffer* buffer, uint32_t baseVertexIndex);

  // An FVF code or a handle of CreateVertexShader.
  Result SetVertexShader(uint32_t handle);
  uint32_t GetVertexShader() const { return vertexShader_; }
  Result CreateVertexShader(const VertexProgramDesc& desc, uint32_t* handle);
  Result DeleteVertexShader(uint32_t handle);
  Result SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count);
  Result GetVertexShaderConstant(uint32_t reg, void* data, uint32_t count) const;

  Result DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t numVertices, uint32_t startIndex,
                              uint32_t primCount);
  Result DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primCount);
  // Vertices from memory (stream source and indices are cleared afterwards).
  Result DrawPrimitiveUP(uint32_t type, uint32_t primCount, const void* vertices, uint32_t stride);

  // The back buffer and the automatic depth surface, with a reference each.
  Result GetBackBuffer(uint32_t index, DeviceSurface** out);
  Result GetRenderTarget(DeviceSurface** out);
  Result GetDepthStencilSurface(DeviceSurface** out);
  // A null depth surface draws without depth.
  Result SetRenderTarget(DeviceSurface* target, DeviceSurface* depth);

  // Test hooks: loss (1 lost, 2 lost and ready for a reset, 0 normal) and
  // statistics.
  void SimulateLossForTest(int state) { lossState_ = state; }
  struct Stats {
    // primitives: the primitives (triangles, lines, points) of all draws.
    uint64_t draws = 0, primitives = 0, renderStateCalls = 0, stageStateCalls = 0, programsBuilt = 0, presents = 0,
             resets = 0;
  };
  const Stats& stats() const { return stats_; }
  size_t CachedProgramCount() const { return programs_.size(); }
  SDL_Window* window() const { return window_; }
  void* glContext() const { return context_; }  // an SDL_GLContext

 private:
  friend class Direct3D;
  friend class DeviceResource;
  friend class DeviceVertexBuffer;
  friend class DeviceIndexBuffer;
  friend class DeviceTexture;
  friend class DeviceSurface;
  Device() = default;
  ~Device();

  struct Program;
  bool MakeContext(SDL_Window* window);
  Result ApplyBackBuffer(const PresentParams& params);
  void ResetStateToDefaults();
  bool PrepareDraw();
  void BindTarget();
  void ApplyFixedState();
  void ApplySamplers();
  Program* CurrentProgram();
  void SetupVertexLayout(uint32_t baseOffset);
  void UploadUniforms();
  uint32_t FramebufferFor(DeviceSurface* colour, DeviceSurface* depth);
  void ForgetFramebuffersOf(DeviceSurface* surface);
  void ForgetTexture(DeviceTexture* texture);
  void ReadSurface(DeviceSurface* surface, int x, int y, int w, int h, uint32_t glFormat, uint32_t glType,
                   void* out);
  void Track(DeviceResource* r) { resources_.push_back(r); }
  void Untrack(DeviceResource* r);

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  PresentParams params_;
  int lossState_ = 0;
  bool inScene_ = false;
  bool offscreenDriver_ = false;
  uint32_t windowDepthBits_ = 0;

  DeviceSurface* backBuffer_ = nullptr;
  DeviceSurface* autoDepth_ = nullptr;
  DeviceSurface* target_ = nullptr;  // references held
  DeviceSurface* targetDepth_ = nullptr;
  bool targetDirty_ = true;
  std::map<std::pair<DeviceSurface*, DeviceSurface*>, uint32_t> framebuffers_;
  uint32_t substituteDepth_ = 0, substituteDepthW_ = 0, substituteDepthH_ = 0;

  uint32_t renderStates_[kRenderStateCount] = {};
  uint32_t stageStates_[kMaxStages][kStageStateCount] = {};
  DeviceTexture* textures_[kMaxStages] = {};
  Viewport viewport_;
  Matrix world_ = Matrix::Identity(), view_ = Matrix::Identity(), projection_ = Matrix::Identity();
  Matrix textureTransforms_[kMaxStages];
  float constants_[96][4] = {};

  DeviceVertexBuffer* stream_ = nullptr;
  uint32_t streamStride_ = 0;
  DeviceIndexBuffer* indices_ = nullptr;
  uint32_t baseVertexIndex_ = 0;
  uint32_t vertexShader_ = 0;

  // Dirty groups.
  bool fixedDirty_ = true, samplersDirty_ = true, programDirty_ = true, uniformsDirty_ = true,
       layoutDirty_ = true;
  Program* program_ = nullptr;
  std::map<std::vector<uint32_t>, Program*> programs_;
  struct VertexProgram {
    VertexProgramDesc desc;
  };
  std::map<uint32_t, VertexProgram> vertexPrograms_;
  uint32_t nextVertexProgram_ = 1;

  uint32_t vao_ = 0;
  uint32_t usedProgram_ = 0;
  uint32_t ubo_ = 0;
  uint32_t samplers_[kMaxStages] = {};
  // What each unit was last given (texture name; sampler settings), to skip repeats.
  uint32_t appliedTexture_[kMaxStages] = {};
  uint32_t appliedSampler_[kMaxStages][7] = {};
  bool appliedSamplerValid_[kMaxStages] = {};
  uint32_t upBuffer_ = 0;  // DrawPrimitiveUP vertices
  DeviceVertexBuffer* layoutBuffer_ = nullptr;
  uint32_t layoutStride_ = 0, layoutShader_ = 0, layoutOffset_ = 0;
  void* fences_[2] = {};
  int fenceIndex_ = 0;
  std::vector<DeviceResource*> resources_;
  Stats stats_;
};

// Writes a colour surface as a 24-bit BMP file (program path); kOk or
// kErrFail.
Result SaveSurfaceToBmp(const std::string& programPath, DeviceSurface* surface);

}  // namespace plat
