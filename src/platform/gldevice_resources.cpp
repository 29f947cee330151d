// Resources: reference counting, vertex and index buffers, textures and
// surfaces, and the device calls that make them.
#include <epoxy/gl.h>

#include <algorithm>

#include "platform/gldevice.h"
#include "platform/gldevice_internal.h"

namespace plat {

// ---------------------------------------------------------------------------
// Resources

DeviceResource::DeviceResource(Device* device, uint32_t usage, uint32_t pool)
    : device_(device), usage_(usage), pool_(pool) {
  // A null device leaves the object untracked, which is how GetSurfaceLevel makes surfaces whose
  // lifetime belongs to a texture.
  if (device_) device_->Track(this);
}

DeviceResource::~DeviceResource() {
  if (device_) device_->Untrack(this);
}

uint32_t DeviceResource::AddRef() { return ++refs_; }

// Deletes the object when the count reaches zero, so the pointer must not be used after a return
// of 0. A call with the count already at zero changes nothing.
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

// Works through GL_COPY_WRITE_BUFFER because the element array binding is part of the vertex array
// object, and binding there would change the state used for drawing.
void UploadBuffer(GLuint name, std::vector<uint8_t>& shadow, uint32_t begin, uint32_t end, bool discard,
                  bool dynamic) {
  if (!name) return;
  glBindBuffer(GL_COPY_WRITE_BUFFER, name);
  // A discard specifies the store again with no data, so the driver can hand out fresh memory
  // instead of waiting for draws that still read the old one. GL then holds undefined bytes
  // outside begin to end.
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
  // A size of 0 means the rest of the buffer. With 100 bytes and offset 40 it becomes 60, while an
  // explicit 61 is refused. Comparing against length - offset cannot wrap, because offset was
  // checked first.
  if (size == 0) size = length - offset;
  if (size > length - offset) return kErrInvalidCall;
  // A read-only lock counts as a lock and needs its own unlock, but leaves the dirty range and
  // lastOffset alone, so by itself it causes no upload.
  if (flags & kLockReadOnly) {
    *data = shadow.data() + offset;
    ++locks;
    return kOk;
  }
  // The first writing lock sets the range and nested ones widen it to one span. Locks of 0 to 16
  // and 32 to 48 give 0 to 48, so the gap is uploaded too; it holds valid bytes from the shadow
  // copy.
  if (locks == 0 || dirtyEnd <= dirtyBegin) {
    dirtyBegin = offset;
    dirtyEnd = offset + size;
  } else {
    dirtyBegin = std::min(dirtyBegin, offset);
    dirtyEnd = std::max(dirtyEnd, offset + size);
  }
  // Stays set through nested locks until the last unlock has used it.
  if (flags & kLockDiscard) discard = true;
  ++locks;
  lastOffset = offset;
  *data = shadow.data() + offset;
  return kOk;
}

// The dirty range ends where the caller stopped writing.
void TrimDirty(uint32_t lastOffset, uint32_t written, uint32_t& dirtyBegin, uint32_t& dirtyEnd) {
  // Added in 64 bits so a large written count cannot wrap. A lock at 64 for 256 bytes has the
  // range 64 to 320; with 100 bytes written it shrinks to 64 to 164. A count past the end leaves
  // the range as it was, and 0 empties it here.
  const uint64_t end = static_cast<uint64_t>(lastOffset) + written;
  if (end < dirtyEnd && lastOffset >= dirtyBegin) dirtyEnd = static_cast<uint32_t>(std::max<uint64_t>(end, dirtyBegin));
}

}  // namespace

// The shadow copy starts zeroed while the GL store is only allocated, so GL holds undefined bytes
// until an unlock uploads them.
DeviceBuffer::DeviceBuffer(Device* device, uint32_t length, uint32_t usage, uint32_t pool)
    : DeviceResource(device, usage, pool), shadow_(length) {
  glGenBuffers(1, &buffer_);
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
  glBufferData(GL_COPY_WRITE_BUFFER, length, nullptr, (usage & kUsageDynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// Drops the GL name without deleting it. Locks go on working on the shadow copy, since
// UploadBuffer returns early on name 0 and the destructors skip the delete.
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
  // With nested locks only the last unlock uploads, so the merged range goes to GL in one call.
  if (--locks_ > 0) return kOk;
  // A discard uploads even with an empty range, because the store still has to be specified again.
  // Without a device only the bookkeeping below is done.
  if (device_ && (dirtyEnd_ > dirtyBegin_ || discard_))
    UploadBuffer(buffer_, shadow_, dirtyBegin_, dirtyEnd_, discard_, (usage_ & kUsageDynamic) != 0);
  dirtyBegin_ = dirtyEnd_ = 0;
  discard_ = false;
  return kOk;
}

DeviceVertexBuffer::DeviceVertexBuffer(Device* device, uint32_t length, uint32_t usage, uint32_t fvf,
                                       uint32_t pool)
    : DeviceBuffer(device, length, usage, pool), fvf_(fvf) {}

// Clears the device's pointers to this buffer before the memory goes away. The layout is marked
// dirty as well, so the device does not go on relying on attribute pointers set for a deleted
// buffer. The base destructor untracks the object afterwards.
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
    // Otherwise the device would keep a dangling index buffer pointer.
    if (device_->indices_ == this) device_->indices_ = nullptr;
    if (buffer_) glDeleteBuffers(1, &buffer_);
  }
}

// Textures.

DeviceTexture::DeviceTexture(Device* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                             uint32_t format, uint32_t pool)
    : DeviceResource(device, usage, pool), width_(width), height_(height), format_(format) {
  // Counts the levels down to 1x1. A size of 8x4 goes 8x4, 4x2, 2x1, 1x1, so full is 4. A request
  // for 0 levels, or for more than the full chain, gets the full chain.
  uint32_t full = 1;
  for (uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++full;
  levelCount_ = (levels == 0 || levels > full) ? full : levels;
  locks_.resize(levelCount_);
  const GlFormat gf = GlFormatOf(format);
  // This unit lies just past stages 0 to kMaxStages - 1, so binding here leaves their textures in
  // place. The active unit stays changed on return, so later code must select its own.
  glActiveTexture(GL_TEXTURE0 + kMaxStages);
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  // GL's default maximum level is far higher than the chain made here. Without this limit a
  // texture with a shortened chain would be incomplete under mipmap filtering.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levelCount_ - 1));
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gf.swizzle);
  for (uint32_t l = 0; l < levelCount_; ++l) {
    const GLsizei w = static_cast<GLsizei>(LevelWidth(l)), h = static_cast<GLsizei>(LevelHeight(l));
    if (FormatIsCompressed(format)) {
      // Compressed levels start with zeroed blocks. The other branch passes a null pointer, which
      // allocates the level and leaves its contents undefined until they are written.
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
  // Level surfaces are deleted directly because their Release forwards to this texture. Clearing
  // texture_ first cuts the link back to an object that is already being destroyed.
  for (DeviceSurface* s : levels_)
    if (s) {
      s->texture_ = nullptr;
      s->device_ = nullptr;  // never tracked on its own
      delete s;
    }
}

// Name 0 makes LockRect skip the read back, UnlockRect skip the upload and the destructor skip the
// delete.
void DeviceTexture::Orphan() { texture_ = 0; }

uint32_t DeviceTexture::LevelWidth(uint32_t level) const { return std::max(1u, width_ >> level); }
uint32_t DeviceTexture::LevelHeight(uint32_t level) const { return std::max(1u, height_ >> level); }
// For compressed formats this is the bytes in one row of 4x4 blocks, with partial blocks rounded
// up. A DXT1 level 10 texels wide has 3 blocks of 8 bytes, so the pitch is 24; even a level 1
// texel wide takes a whole block.
uint32_t DeviceTexture::LevelPitch(uint32_t level) const {
  if (FormatIsCompressed(format_)) return ((LevelWidth(level) + 3) / 4) * (format_ == kFmtDxt1 ? 8 : 16);
  return LevelWidth(level) * static_cast<uint32_t>(FormatBytesPerPixel(format_));
}
// Counts block rows for compressed formats, so a height of 10 gives 3. Pitch times rows is
// therefore the byte size of the level in either case.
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
  // Made on first use and kept in levels_, so repeated calls for a level return the same pointer.
  if (!levels_[level]) {
    // A level surface lives as long as its texture and counts into its references.
    auto* s = new DeviceSurface(nullptr, DeviceSurface::Kind::TextureLevel, LevelWidth(level), LevelHeight(level),
                                format_, usage_, pool_);
    s->texture_ = this;
    s->level_ = level;
    levels_[level] = s;
  }
  // This is the caller's reference, held on the texture. It is given back by calling Release on
  // the surface, which passes it to the texture.
  AddRef();
  *surface = levels_[level];
  return kOk;
}

Result DeviceTexture::LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) {
  if (!locked || level >= levelCount_) return kErrInvalidCall;
  LevelLock& lk = locks_[level];
  // Each level has a single lock with one buffer, so a second lock must wait for the unlock.
  // Different levels can be locked at the same time.
  if (lk.locked) return kErrInvalidCall;
  const uint32_t pitch = LevelPitch(level), rows = LevelRows(level);
  Rect r{0, 0, static_cast<int32_t>(LevelWidth(level)), static_cast<int32_t>(LevelHeight(level))};
  if (rect) {
    // The right and bottom edges are exclusive, and empty or inverted rectangles are refused.
    if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return kErrInvalidCall;
    r = *rect;
  }
  // The buffer covers the whole level even for a small rectangle, so the pitch stays the same and
  // the rectangle is reached by an offset alone.
  lk.bytes.assign(static_cast<size_t>(pitch) * rows, 0);
  // The read back covers the whole level and makes the CPU wait for the GPU. A discard avoids that
  // and hands out zeroed bytes instead.
  if (!(flags & kLockDiscard) && device_ && texture_) {
    glActiveTexture(GL_TEXTURE0 + kMaxStages);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Rows are packed without padding to match LevelPitch. With two-byte texels a row of 3 is 6
    // bytes, but GL's default alignment of 4 would write 8 and run past the buffer.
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
  // Compressed offsets go by whole blocks. In a 16x16 DXT1 level the pitch is 32, so left 8 and
  // top 4 give 1 * 32 + 2 * 8 = 48. Coordinates inside a block round down to its start.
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
  // A read-only lock, or a texture without its device or GL name, only gives up the buffer.
  if (lk.write && device_ && texture_) {
    glActiveTexture(GL_TEXTURE0 + kMaxStages);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GlFormat gf = GlFormatOf(format_);
    if (FormatIsCompressed(format_)) {
      // Compressed levels are sent whole, whatever rectangle was locked.
      glCompressedTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0,
                                static_cast<GLsizei>(LevelWidth(level)), static_cast<GLsizei>(LevelHeight(level)),
                                gf.internal, static_cast<GLsizei>(lk.bytes.size()), lk.bytes.data());
    } else {
      const int bpp = FormatBytesPerPixel(format_);
      // The source sits inside a buffer as wide as the level, so GL has to step a full level row.
      // For a rectangle 8 wide in a 64 wide level, the default would take each next row from 8
      // texels on instead of 64.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(LevelWidth(level)));
      const uint8_t* src = lk.bytes.data() + static_cast<size_t>(lk.rect.top) * LevelPitch(level) +
                           static_cast<size_t>(lk.rect.left) * static_cast<size_t>(bpp);
      glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), lk.rect.left, lk.rect.top,
                      lk.rect.right - lk.rect.left, lk.rect.bottom - lk.rect.top, gf.format, gf.type, src);
      // Row length is context state and would skew later uploads if it stayed set.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // Frees the bytes, so the pointer that LockRect handed out is invalid from here on.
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
  // Level surfaces have no device and skip this. For the others the device drops its framebuffers
  // for this surface before the renderbuffer is deleted.
  if (device_) {
    device_->ForgetFramebuffersOf(this);
    if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
  }
}

void DeviceSurface::Orphan() { renderbuffer_ = 0; }

// A level surface has no count of its own in use: its references keep the whole texture alive, and
// the texture deletes it.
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
  // A format that reports no bytes per pixel is counted as one byte, so the size does not drop to
  // zero for it.
  desc->size = width_ * height_ * static_cast<uint32_t>(std::max(1, FormatBytesPerPixel(format_)));
  return kOk;
}

Result DeviceSurface::LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) {
  if (!locked) return kErrInvalidCall;
  if (kind_ == Kind::TextureLevel) {
    if (!texture_) return kErrInvalidCall;
    return texture_->LockRect(level_, locked, rect, flags);
  }
  // Depth surfaces cannot be locked, and a surface that is already locked must be unlocked first.
  if (kind_ == Kind::DepthStencil || kind_ == Kind::WindowDepth || locked_) return kErrInvalidCall;
  Device* dev = device_ ? device_ : gLiveDevice;
  if (!dev) return kErrInvalidCall;
  const int bpp = FormatBytesPerPixel(format_);
  // The read back asks for four 8-bit channels, so formats of any other pixel size are refused.
  if (bpp != 4) return kErrInvalidCall;
  Rect r{0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return kErrInvalidCall;
    r = *rect;
  }
  // The whole surface is read even when a rectangle is given. At a width of 640 the pitch is 2560,
  // so left 10 and top 2 put bits at 2 * 2560 + 10 * 4 = 5160.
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

// Fills out with tightly packed rows of width * 4 bytes, red first. It takes the live device
// rather than device_, which is null for texture levels, and needs no lock.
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
// Device: making resources

Result Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                  DeviceVertexBuffer** out) {
  // On refusal *out is left untouched, so callers must check the result before using it.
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
  // A render target needs a format GL can render to and must be in the default pool.
  if ((usage & kUsageRenderTarget) && (!GlFormatOf(format).renderable || pool != kPoolDefault))
    return kErrInvalidCall;
  *out = new DeviceTexture(this, width, height, levels, usage, format, pool);
  // The constructor returns no status, so the GL error flag is read after it. Whatever the error
  // code, the texture is given up and the result is out of video memory.
  if (glGetError() != GL_NO_ERROR) {
    (*out)->Release();
    *out = nullptr;
    return kErrOutOfVideoMemory;
  }
  return kOk;
}

// The fourth parameter is ignored. Usage and pool are fixed, and the storage is a renderbuffer
// rather than a texture.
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
  // The two D16 formats get 16 bits of depth and no stencil. Every other depth format accepted
  // above gets 24 bits of depth with 8 of stencil.
  const bool d16 = format == kFmtD16 || format == kFmtD16Lockable;
  glRenderbufferStorage(GL_RENDERBUFFER, d16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
                        static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  *out = s;
  return kOk;
}

}  // namespace plat
