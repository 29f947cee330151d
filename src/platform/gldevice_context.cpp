// The device's context, back buffer and reset, frames, framebuffers, render
// and texture-stage states, streams and render targets.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gldevice.h"
#include "platform/gldevice_internal.h"
#include "platform/window.h"

namespace plat {

// ---------------------------------------------------------------------------
// Device: context, back buffer, states

bool Device::MakeContext(SDL_Window* window) {
  // On failure context_ is left unset, and the destructor then skips its GL calls. That is what
  // lets CreateDevice simply delete a device that got no context.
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
  // What the window really got, which may differ from the 24 bits asked for. ApplyBackBuffer uses
  // it to decide whether the window's own buffers will do.
  if (SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth) != 0) depth = 0;
  windowDepthBits_ = depth > 0 ? static_cast<uint32_t>(depth) : 0;
  // A core profile cannot draw without a vertex array object, so a single one is made and stays
  // bound.
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &ubo_);
  glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
  // Room for kUniformFloats floats of 4 bytes, without contents yet. The buffer is tied to binding
  // point 0, where the shader block has to look for it.
  glBufferData(GL_UNIFORM_BUFFER, kUniformFloats * 4, nullptr, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo_);
  glGenSamplers(kMaxStages, samplers_);
  // A bound sampler object overrides the filter and wrap settings of the texture itself, so each
  // stage keeps its own settings whichever texture is put there.
  for (int s = 0; s < kMaxStages; ++s) glBindSampler(static_cast<GLuint>(s), samplers_[s]);
  glGenBuffers(1, &upBuffer_);
  // GL pads rows to 4 bytes by default. A 16-bit image 3 pixels wide has 6-byte rows, which GL
  // would otherwise step over as 8.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return true;
}

// The order matters: the device's surface references go first, then its GL objects, then the link
// from the remaining resources, and the context last, because GL names can be deleted only while
// it exists.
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
  // Walks a copy, so the loop stays valid even if a call on a resource changes the device's list.
  for (DeviceResource* r : left) {
    r->Orphan();
    r->device_ = nullptr;
  }
  resources_.clear();
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

void Device::Release() { delete this; }

// A resource that is not in the list is ignored.
void Device::Untrack(DeviceResource* r) {
  auto it = std::find(resources_.begin(), resources_.end(), r);
  if (it != resources_.end()) resources_.erase(it);
}

// Builds the new surfaces before it touches the old ones, so a size that is refused or cannot be
// allocated leaves the current back buffer and target in place. A width or height of 0 is raised
// to 1.
Result Device::ApplyBackBuffer(const PresentParams& params) {
  const uint32_t w = std::max(1u, params.backBufferWidth), h = std::max(1u, params.backBufferHeight);
  GLint maxRb = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRb);
  // Drops errors left by earlier calls, so that the check after the allocations reports these
  // allocations and nothing older.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (w > static_cast<uint32_t>(maxRb) || h > static_cast<uint32_t>(maxRb)) return kErrInvalidCall;
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  // The window's own buffers serve only when its drawable has exactly the requested size and at
  // least 16 depth bits. Asking for 800x600 in a 1920x1080 window takes the other path: private
  // renderbuffers, which Present stretches over the window.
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
      // The storage is 24-bit depth with 8-bit stencil whatever depth format was asked for. The
      // surface still records the requested format, and FramebufferFor goes by that when it
      // attaches it.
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
    // The framebuffer cache is keyed by surface address. An entry left behind could be found again
    // by a new surface that happens to get the same address. A surface that appears twice in this
    // list finds nothing the second time.
    ForgetFramebuffersOf(old);
  }
  for (DeviceSurface** slot : {&target_, &targetDepth_}) {
    if (*slot) (*slot)->Release();
    *slot = nullptr;
  }
  for (DeviceSurface** slot : {&backBuffer_, &autoDepth_}) {
    if (*slot) {
      // The GL storage goes even if the program still holds a reference. Setting the name to 0
      // keeps such a leftover surface from using or deleting a name that GL may since have given
      // to something else.
      if ((*slot)->renderbuffer_) glDeleteRenderbuffers(1, &(*slot)->renderbuffer_);
      (*slot)->renderbuffer_ = 0;
      (*slot)->Release();
    }
    *slot = nullptr;
  }
  backBuffer_ = colour;
  autoDepth_ = depth;
  target_ = backBuffer_;
  // The target slots hold references of their own besides those of backBuffer_ and autoDepth_, so
  // SetRenderTarget can release the old target without ending the back buffer.
  target_->AddRef();
  targetDepth_ = autoDepth_;
  if (targetDepth_) targetDepth_->AddRef();
  targetDirty_ = true;
  // Set after the new buffers are in place, so a failed reset keeps the old interval. Any interval
  // other than kPresentIntervalOne turns waiting for the display off.
  SDL_GL_SetSwapInterval(params.fullScreenPresentationInterval == kPresentIntervalOne ? 1 : 0);
  return kOk;
}

void Device::ResetStateToDefaults() {
  // States not named below start at 0.
  std::memset(renderStates_, 0, sizeof renderStates_);
  uint32_t* rs = renderStates_;
  // Depth testing starts on only if the device made its own depth buffer.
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
  // Render states are 32-bit integers, so floats are stored by their bit pattern: 1.0f is kept as
  // 0x3F800000, not as 1.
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
    // Stage 0 starts active and the later ones disabled, so a program that sets one texture gets
    // it multiplied with the current colour without setting any stage state.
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
    // Stages, stream and indices are plain pointers without a reference, so they are dropped here
    // without a Release.
    textures_[s] = nullptr;
    textureTransforms_[s] = Matrix::Identity();
  }
  world_ = view_ = projection_ = Matrix::Identity();
  // Covers the whole new target, which is why this must run after ApplyBackBuffer.
  viewport_ = Viewport{0, 0, target_ ? target_->width_ : 1, target_ ? target_->height_ : 1, 0.0f, 1.0f};
  std::memset(constants_, 0, sizeof constants_);
  stream_ = nullptr;
  indices_ = nullptr;
  streamStride_ = baseVertexIndex_ = 0;
  vertexShader_ = 0;
  inScene_ = false;
  // Nothing that GL holds can be relied on to match the new values, so everything is marked for
  // applying again.
  fixedDirty_ = samplersDirty_ = programDirty_ = uniformsDirty_ = layoutDirty_ = targetDirty_ = true;
}

Result Device::TestCooperativeLevel() const {
  if (lossState_ == 1) return kErrDeviceLost;
  if (lossState_ == 2) return kErrDeviceNotReset;
  return kOk;
}

Result Device::Reset(PresentParams* params) {
  // A lost device cannot be reset until lossState_ leaves 1. State 2 is let through, since Reset
  // is the way out of it.
  if (!params || lossState_ == 1) return params ? kErrDeviceLost : kErrInvalidCall;
  ++stats_.resets;
  Result r = ApplyBackBuffer(*params);
  if (r != kOk) {
    // Clear and Present refuse to work while this is not 0, and TestCooperativeLevel answers
    // kErrDeviceNotReset, so the program knows to try again.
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
  // Cleared before the lookup, because FramebufferFor sets the flag again when it has to build a
  // framebuffer. The next call then binds once more, this time from the cache.
  targetDirty_ = false;
  GLuint fbo = target_ ? FramebufferFor(target_, targetDepth_) : 0;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  // The viewport and everything measured from the target's height or row order depend on which
  // target is bound, so they are applied again.
  fixedDirty_ = uniformsDirty_ = true;
}

// Framebuffers are made on first use and kept for each pair of colour and depth surface. The same
// colour surface with no depth, as ReadSurface and Present ask for it, is a separate entry.
uint32_t Device::FramebufferFor(DeviceSurface* colour, DeviceSurface* depth) {
  // Framebuffer 0 is the window itself. GL does not let its attachments be changed, so the depth
  // argument plays no part.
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
    // A 16-bit depth format has no stencil, so just the depth part is attached even though the
    // storage may hold both.
    const bool stencil = depth->format_ != kFmtD16 && depth->format_ != kFmtD16Lockable;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, rb);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    std::fprintf(stderr, "render target %ux%u: framebuffer incomplete\n", colour->width_, colour->height_);
  framebuffers_[key] = fbo;
  // Building a framebuffer leaves it bound, whatever was bound before, so the device's target must
  // be bound again before drawing.
  targetDirty_ = true;
  return fbo;
}

// Must be called before a surface's storage or address goes away. A surface can be in several
// entries, as colour with different depth surfaces or as depth, so the whole map is searched.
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

// Stages keep textures without a reference, so a texture that is going away has to be taken out of
// them here, or a later draw would follow a dead pointer. Its level surfaces may also be part of
// cached framebuffers.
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

// Copies a rectangle out with its top row first, whichever way the surface is stored. The buffer
// must hold w * h pixels without padding between rows.
void Device::ReadSurface(DeviceSurface* surface, int x, int y, int w, int h, uint32_t glFormat, uint32_t glType,
                         void* out) {
  GLuint fbo = 0;
  if (surface->kind_ != DeviceSurface::Kind::WindowBackBuffer) fbo = FramebufferFor(surface, nullptr);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Counts 4 bytes a pixel for GL_UNSIGNED_BYTE and 2 for any other type, so with bytes the format
  // has to have four channels.
  const int rowBytes = w * (glType == GL_UNSIGNED_BYTE ? 4 : 2);
  if (surface->TopDown()) {
    glReadPixels(x, y, w, h, glFormat, glType, out);
  } else {
    // GL counts rows from the bottom here. On a surface 600 high, y = 100 and h = 50 start at GL
    // row 600 - 100 - 50 = 450.
    const int gy = static_cast<int>(surface->height_) - y - h;
    glReadPixels(x, gy, w, h, glFormat, glType, out);
    auto* bytes = static_cast<uint8_t*>(out);
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    // Swaps the first row with the last and works inwards. With an odd height the middle row is
    // already in place.
    for (int i = 0; i < h / 2; ++i) {
      uint8_t* a = bytes + static_cast<size_t>(i) * rowBytes;
      uint8_t* b = bytes + static_cast<size_t>(h - 1 - i) * rowBytes;
      std::memcpy(row.data(), a, row.size());
      std::memcpy(a, b, row.size());
      std::memcpy(b, row.data(), row.size());
    }
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // FramebufferFor and the binding above may have replaced the device's target, so it is bound
  // again before the next draw.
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
  // Without a depth surface the depth and stencil flags are dropped quietly, and a call that asked
  // for nothing else succeeds without clearing.
  if ((flags & kClearZBuffer) && targetDepth_) mask |= GL_DEPTH_BUFFER_BIT;
  if ((flags & kClearStencil) && targetDepth_) mask |= GL_STENCIL_BUFFER_BIT;
  if (!mask) return kOk;
  // The storage has an alpha channel even when the format has none. Writing 1 there keeps blending
  // by destination alpha behaving as if the target were opaque.
  const bool noAlpha = t->format_ != kFmtA8R8G8B8 && t->format_ != kFmtA1R5G5B5 && t->format_ != kFmtA4R4G4B4;
  // The colour is packed as 0xAARRGGBB: 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128 /
  // 255, about 0.502.
  glClearColor(static_cast<float>((colour >> 16) & 255) / 255.0f, static_cast<float>((colour >> 8) & 255) / 255.0f,
               static_cast<float>(colour & 255) / 255.0f,
               noAlpha ? 1.0f : static_cast<float>((colour >> 24) & 255) / 255.0f);
  glClearDepth(z);
  glClearStencil(static_cast<GLint>(stencil & 0xFF));
  // GL applies the write masks to clears too, so a draw that had switched off depth or colour
  // writes would otherwise make this clear do nothing.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  auto clearRect = [&](int32_t l, int32_t tp, int32_t r, int32_t b) {
    // A clear never reaches outside the viewport. A rectangle that ends up empty is skipped,
    // because glScissor does not accept a negative size.
    l = std::max<int32_t>(l, static_cast<int32_t>(viewport_.x));
    tp = std::max<int32_t>(tp, static_cast<int32_t>(viewport_.y));
    r = std::min<int32_t>(r, static_cast<int32_t>(viewport_.x + viewport_.width));
    b = std::min<int32_t>(b, static_cast<int32_t>(viewport_.y + viewport_.height));
    if (r <= l || b <= tp) return;
    // The scissor box is given by its lower left corner. On a bottom-up target 600 high, a
    // rectangle from 100 to 150 starts at 600 - 150 = 450.
    const int32_t gy = t->TopDown() ? tp : static_cast<int32_t>(t->height_) - b;
    const bool whole = l == 0 && tp == 0 && r == static_cast<int32_t>(t->width_) && b == static_cast<int32_t>(t->height_);
    if (whole) glDisable(GL_SCISSOR_TEST);  // the quick clear of the whole target
    else glEnable(GL_SCISSOR_TEST), glScissor(l, gy, r - l, b - tp);
    glClear(mask);
  };
  // No rectangles means the whole target, which clearRect still cuts down to the viewport.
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
    // Looked up without depth, since only colour is copied. The destination runs from dh down to
    // 0, which turns the picture over, as the window counts its rows from the bottom.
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
  // The two slots take turns. Starting at slot 0, the first present stores its fence there and
  // moves to 1; the second finds that fence in slot 0, waits for it, stores its own in slot 1 and
  // moves back to 0.
  const int prev = fenceIndex_ ^ 1;
  if (fences_[prev]) {
    // Waits at most 5 seconds (the value is in nanoseconds), so a hung driver delays a frame but
    // does not block the program for good. The flush bit makes sure the fence has been sent to the
    // GPU, without which the wait might not end.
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
  // An empty viewport is refused, as is one that runs past the target: x = 600 with width 300
  // needs 900 columns and fails on a target 800 wide. The old viewport then stays in force.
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

// Texture matrices take kMaxStages consecutive slots from kTsTexture0, one for each stage. An
// unknown slot changes nothing.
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
  // The value is only recorded here, and the flag tells the next draw what to rebuild. The first
  // group changes which shader is needed and the second only numbers passed to it. A state that a
  // shader comes to depend on belongs in one of these groups, because the default marks just the
  // fixed GL state.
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
  // Addressing and filtering live in the sampler objects, so changing them does not call for
  // another shader. The other stage states select a program.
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
  // The shader depends on whether a stage has a texture, not on which one. Exchanging one texture
  // for another therefore leaves the program alone and just marks the samplers.
  if ((textures_[stage] == nullptr) != (texture == nullptr)) programDirty_ = true;
  textures_[stage] = texture;
  samplersDirty_ = true;
  return kOk;
}

DeviceTexture* Device::GetTexture(uint32_t stage) const {
  return stage < static_cast<uint32_t>(kMaxStages) ? textures_[stage] : nullptr;
}

Result Device::SetStreamSource(uint32_t stream, DeviceVertexBuffer* buffer, uint32_t stride) {
  if (stream != 0) return kErrInvalidCall;
  // Kept without a reference, like the textures, so the buffer has to outlive its use here.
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

Result Device::GetBackBuffer(uint32_t index, DeviceSurface** out) {
  if (!out || index != 0 || !backBuffer_) return kErrInvalidCall;
  // The caller gets a reference of its own and must release it. The same holds for GetRenderTarget
  // and GetDepthStencilSurface.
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
  // The output has already been set to null here, so a caller that ignores the result does not go
  // on with an old pointer.
  if (!targetDepth_) return kErrNotAvailable;
  targetDepth_->AddRef();
  return kOk;
}

Result Device::SetRenderTarget(DeviceSurface* target, DeviceSurface* depth) {
  if (target) {
    if (target->kind_ == DeviceSurface::Kind::DepthStencil || target->kind_ == DeviceSurface::Kind::WindowDepth)
      return kErrInvalidCall;
    // A texture level counts as a target only while its texture exists and was created with render
    // target usage.
    if (target->kind_ == DeviceSurface::Kind::TextureLevel &&
        (!target->texture_ || !(target->texture_->usage_ & kUsageRenderTarget)))
      return kErrInvalidCall;
  } else {
    target = target_;  // null keeps the colour target
  }
  if (depth && depth->kind_ != DeviceSurface::Kind::DepthStencil && depth->kind_ != DeviceSurface::Kind::WindowDepth)
    return kErrInvalidCall;
  if (!target) return kErrInvalidCall;
  // The new references are taken before the old ones are dropped. When the same surface is set
  // again, or null keeps the current one, releasing first could destroy it.
  target->AddRef();
  if (depth) depth->AddRef();
  if (target_) target_->Release();
  if (targetDepth_) targetDepth_->Release();
  target_ = target;
  // Unlike a null colour target, a null depth surface is taken literally: the device then draws
  // without depth.
  targetDepth_ = depth;
  targetDirty_ = true;
  // Setting a target resets the viewport to all of it, so a program that wants a smaller one has
  // to call SetViewport afterwards.
  viewport_ = Viewport{0, 0, target_->width_, target_->height_, 0.0f, 1.0f};
  fixedDirty_ = uniformsDirty_ = true;
  // Built now and not at the next draw, so that a pair of surfaces GL cannot combine is reported
  // through the return value. Framebuffer 0, the window, needs no such check.
  GLuint fbo = FramebufferFor(target_, targetDepth_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  if (fbo && glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return kErrInvalidCall;
  return kOk;
}

}  // namespace plat
