/*
 * Collects 2D and 3D vertices and triangles in two batches of dynamic buffers and sends them to
 * the device in as few draw calls as it can. A begin call sets the material and selects a batch,
 * vertex calls return positions in it, and triangle calls use those positions at once. The buffers
 * are filled chunk by chunk; a full one is drawn and restarted, with unfinished vertices carried
 * over. A flush draws what is left. The buffer records also serve other callers and survive a
 * device reset, while their dynamic device buffers are released and made again.
 */
#include "gfx/batch.h"

#include "gfx/material.h"
#include "gfx/shader.h"
#include "gfx/texture.h"

#include <algorithm>
#include <cstring>

#include "gfx/device.h"
#include "gfx/states.h"

// Holds every record made by GfxCreateVertexBuffer() until it is destroyed. The release and
// restore calls for a device reset walk this list and its index twin.
std::vector<VertexBuffer*> gVertexBuffers;
std::vector<IndexBuffer*> gIndexBuffers;
DrawBatch gBatch2D;
DrawBatch gBatch3D;
// The batch that GfxTriangle() and GfxQuad() write to. It is null after a flush, and triangles are
// then ignored until the next begin call.
DrawBatch* gCurrentBatch = nullptr;
Transform2D g2DTransform;

namespace {

// The vertex format code for the device and the size of one vertex in bytes.
struct FormatEntry {
  uint32_t fvf, stride;
};
// Formats 6 and 11 take the strides their codes define.
constexpr FormatEntry kFormats[14] = {
    {0x12, 24},  {0x52, 28},  {0xD2, 32},  {0x112, 32}, {0x152, 36}, {0x1D2, 40}, {0x212, 40},
    {0x252, 44}, {0x2D2, 48}, {0x142, 24}, {0x1C2, 28}, {0x1D2, 40}, {0x144, 28}, {0x1C4, 32},
};

// Remembers what the device was last given, so that destroying a bound buffer can unbind it first.
VertexBuffer* gBoundStream = nullptr;
IndexBuffer* gBoundIndices = nullptr;

}  // namespace

uint32_t GfxFormatFvf(int id) { return id >= 0 && id < 14 ? kFormats[id].fvf : 0; }
// An id outside 0 to 13 gives 0, which GfxCreateVertexBuffer() takes as a refusal.
uint32_t GfxFormatStride(int id) { return id >= 0 && id < 14 ? kFormats[id].stride : 0; }

// ---------------------------------------------------------------------------
// Buffer records

uint8_t* VertexBuffer::Lock(uint32_t flags, int32_t first, int32_t count) {
  // A buffer that is already locked returns its old pointer, whatever range is asked for. A caller
  // that wants another range must unlock first.
  if (lockPointer) return lockPointer;
  if (!buffer || first < 0 || count < 0) return nullptr;
  uint8_t* p = nullptr;
  // Positions count vertices and the device wants bytes: with no base offset, vertex 100 at a
  // stride of 28 starts at byte 2800.
  const uint32_t offset = static_cast<uint32_t>(baseOffset + first) * stride;
  if (buffer->Lock(offset, static_cast<uint32_t>(count) * stride, &p, flags) != plat::kOk) return nullptr;
  lockPointer = p;
  return p;
}

void VertexBuffer::Unlock(int32_t written) {
  if (!lockPointer) return;
  if (buffer) {
    // A count of zero or more is passed on as the number of bytes written. A negative count passes
    // no size.
    if (written >= 0) buffer->Unlock(static_cast<uint32_t>(written) * stride);
    else buffer->Unlock();
  }
  lockPointer = nullptr;
}

uint8_t* IndexBuffer::Lock(uint32_t flags, int32_t first, int32_t count) {
  if (!buffer || first < 0 || count < 0) return nullptr;
  // Unlike the vertex buffer, a locked index buffer is unlocked and locked again for the new
  // range.
  if (lockPointer) Unlock();
  const uint32_t size = is32Bit ? 4 : 2;
  uint8_t* p = nullptr;
  if (buffer->Lock(static_cast<uint32_t>(baseOffset + first) * size, static_cast<uint32_t>(count) * size, &p,
                   flags) != plat::kOk)
    return nullptr;
  lockPointer = p;
  return p;
}

void IndexBuffer::Unlock(int32_t written) {
  if (!lockPointer) return;
  if (buffer) {
    if (written >= 0) buffer->Unlock(static_cast<uint32_t>(written) * (is32Bit ? 4u : 2u));
    else buffer->Unlock();
  }
  lockPointer = nullptr;
}

namespace {

bool MakeVertexBufferObject(VertexBuffer* r) {
  if (!gD3DDevice) return false;
  // Dynamic buffers go to the default pool, which Direct3D does not keep across a device reset.
  // Managed ones it restores by itself.
  const uint32_t pool = (r->usage & plat::kUsageDynamic) ? plat::kPoolDefault : plat::kPoolManaged;
  return gD3DDevice->CreateVertexBuffer(static_cast<uint32_t>(r->vertexCount) * r->stride, r->usage,
                                        GfxFormatFvf(r->formatId), pool, &r->buffer) == plat::kOk;
}

bool MakeIndexBufferObject(IndexBuffer* r) {
  if (!gD3DDevice) return false;
  const uint32_t pool = (r->usage & plat::kUsageDynamic) ? plat::kPoolDefault : plat::kPoolManaged;
  return gD3DDevice->CreateIndexBuffer(static_cast<uint32_t>(r->indexCount) * (r->is32Bit ? 4u : 2u), r->usage,
                                       r->is32Bit ? plat::kFmtIndex32 : plat::kFmtIndex16, pool,
                                       &r->buffer) == plat::kOk;
}

}  // namespace

int GfxCreateVertexBuffer(int formatId, uint32_t usage, int32_t count, VertexBuffer** out) {
  // Cleared before the checks, so the caller holds null after a failure and not an old pointer.
  if (out) *out = nullptr;
  if (!out || count <= 0 || GfxFormatStride(formatId) == 0) return -1;
  auto* r = new VertexBuffer();
  r->usage = usage;
  r->vertexCount = count;
  r->formatId = formatId;
  r->stride = GfxFormatStride(formatId);
  if (!MakeVertexBufferObject(r)) {
    // The record joins the list only once its device buffer exists, so a failure leaves nothing
    // behind.
    delete r;
    return -1;
  }
  r->created = 1;
  gVertexBuffers.push_back(r);
  *out = r;
  return 0;
}

int GfxCreateIndexBuffer(int is32Bit, uint32_t usage, int32_t count, IndexBuffer** out) {
  if (out) *out = nullptr;
  if (!out || count <= 0) return -1;
  auto* r = new IndexBuffer();
  r->usage = usage;
  r->indexCount = count;
  r->is32Bit = is32Bit ? 1 : 0;
  if (!MakeIndexBufferObject(r)) {
    delete r;
    return -1;
  }
  r->created = 1;
  gIndexBuffers.push_back(r);
  *out = r;
  return 0;
}

void GfxSetStreamSource(VertexBuffer* b) {
  gBoundStream = b;
  if (gD3DDevice) gD3DDevice->SetStreamSource(0, b ? b->buffer : nullptr, b ? b->stride : 0);
}

void GfxSetIndices(IndexBuffer* b, int32_t baseVertex) {
  gBoundIndices = b;
  // The device adds the base vertex to each index, which lets a batch number its vertices from 0
  // wherever its chunk begins. Negative bases become 0.
  if (gD3DDevice) gD3DDevice->SetIndices(b ? b->buffer : nullptr, static_cast<uint32_t>(std::max(0, baseVertex)));
}

void GfxDestroyVertexBuffer(VertexBuffer* b) {
  if (!b) return;
  // The order matters: unlock, unbind, release, then forget the record. The pointer is invalid for
  // the caller afterwards.
  b->Unlock();
  if (gBoundStream == b) GfxSetStreamSource(nullptr);
  if (b->buffer) b->buffer->Release();
  b->buffer = nullptr;
  auto it = std::find(gVertexBuffers.begin(), gVertexBuffers.end(), b);
  if (it != gVertexBuffers.end()) gVertexBuffers.erase(it);
  delete b;
}

void GfxDestroyIndexBuffer(IndexBuffer* b) {
  if (!b) return;
  b->Unlock();
  if (gBoundIndices == b) GfxSetIndices(nullptr, 0);
  if (b->buffer) b->buffer->Release();
  b->buffer = nullptr;
  auto it = std::find(gIndexBuffers.begin(), gIndexBuffers.end(), b);
  if (it != gIndexBuffers.end()) gIndexBuffers.erase(it);
  delete b;
}

void GfxReleaseVertexBuffers() {
  // The destroy call removes the record from the list, so the loop takes the last one until none
  // is left.
  GfxSetStreamSource(nullptr);
  while (!gVertexBuffers.empty()) GfxDestroyVertexBuffer(gVertexBuffers.back());
}

void GfxReleaseIndexBuffers() {
  GfxSetIndices(nullptr, 0);
  while (!gIndexBuffers.empty()) GfxDestroyIndexBuffer(gIndexBuffers.back());
}

void GfxReleaseDynamicBuffers() {
  for (DrawBatch* b : {&gBatch2D, &gBatch3D}) {
    // The batches forget their write pointers first, because these point into memory that is about
    // to be released. Anything not yet drawn is dropped.
    b->locked = 0;
    b->vertexCount = b->triangleCount = 0;
    b->vertexWrite = nullptr;
    b->indexWrite = nullptr;
    b->carryFrom = -1;
  }
  GfxSetIndices(nullptr, 0);
  for (IndexBuffer* r : gIndexBuffers)
    if ((r->usage & plat::kUsageDynamic) && r->buffer) {
      // Only the device buffer goes. The record stays in the list with a null buffer, so the
      // batches' pointers to it remain valid for GfxRestoreDynamicBuffers().
      r->Unlock();
      r->buffer->Release();
      r->buffer = nullptr;
    }
  GfxSetStreamSource(nullptr);
  for (VertexBuffer* r : gVertexBuffers)
    if ((r->usage & plat::kUsageDynamic) && r->buffer) {
      r->Unlock();
      r->buffer->Release();
      r->buffer = nullptr;
    }
}

void GfxRestoreDynamicBuffers() {
  // A buffer that cannot be made again stays null. Its Lock() then fails and the batch drops what
  // it is given.
  for (IndexBuffer* r : gIndexBuffers)
    if ((r->usage & plat::kUsageDynamic) && !r->buffer) MakeIndexBufferObject(r);
  for (VertexBuffer* r : gVertexBuffers)
    if ((r->usage & plat::kUsageDynamic) && !r->buffer) MakeVertexBufferObject(r);
}

// ---------------------------------------------------------------------------
// Batches

namespace {

// Unlocks both buffers, sending only what was written into them.
void UnlockBatchBuffers(DrawBatch* b) {
  const uint32_t stride = GfxFormatStride(b->format);
  if (b->vertexBuffer) {
    VertexBuffer* vb = b->vertexBuffer;
    // The distance from the lock pointer gives the count: 56 bytes at a stride of 28 are 2
    // vertices. Without a usable write pointer no count is passed.
    if (vb->lockPointer && b->vertexWrite >= vb->lockPointer && stride)
      vb->Unlock(static_cast<int32_t>((b->vertexWrite - vb->lockPointer) / stride));
    else
      vb->Unlock();
  }
  if (b->indexBuffer) {
    IndexBuffer* ib = b->indexBuffer;
    const uint8_t* w = reinterpret_cast<const uint8_t*>(b->indexWrite);
    if (ib->lockPointer && w >= ib->lockPointer)
      ib->Unlock(static_cast<int32_t>((w - ib->lockPointer) / 2));
    else
      ib->Unlock();
  }
}

void LockBatch(DrawBatch* b) {
  if (!b->vertexBuffer || !b->indexBuffer) return;
  // The chunk number picks the part of the buffer to fill. It is used up below, so the next lock
  // starts at chunk 0 unless a new number is set.
  b->baseVertex = b->vertexChunk * kBatchLockChunk;
  b->startIndex = b->indexChunk * kBatchLockChunk;
  // Discarding at the front gives fresh memory while the device may still read the old contents.
  // Later chunks promise not to touch vertices already in use.
  const uint32_t vflags = b->vertexChunk == 0 ? plat::kLockDiscard : plat::kLockNoOverwrite;
  const uint32_t iflags = b->indexChunk == 0 ? plat::kLockDiscard : plat::kLockNoOverwrite;
  // Needed because a vertex buffer that is still locked would return its old pointer and ignore
  // the new range.
  b->vertexBuffer->Unlock();
  b->vertexWrite = b->vertexBuffer->Lock(vflags, b->baseVertex, kBatchLockChunk);
  b->indexWrite = reinterpret_cast<uint16_t*>(b->indexBuffer->Lock(iflags, b->startIndex, kBatchLockChunk));
  b->vertexLimit = b->indexLimit = kBatchLockChunk;
  b->indexChunk = b->vertexChunk = 0;
  b->vertexCount = b->triangleCount = 0;
  b->carryFrom = -1;
  b->carryCount = 0;
  b->lastPrimitiveVertex = 0;
  // A failed lock leaves nothing to write into: the batch stays unlocked.
  b->locked = (b->vertexWrite && b->indexWrite) ? reinterpret_cast<uintptr_t>(b->indexWrite) : 0;
  if (!b->locked) {
    b->vertexBuffer->Unlock();
    b->indexBuffer->Unlock();
    b->vertexWrite = nullptr;
    b->indexWrite = nullptr;
  }
}

void DrawBatchNow(DrawBatch* b) {
  // The buffers are unlocked before the device reads them, and marked so even when there is no
  // triangle to draw.
  UnlockBatchBuffers(b);
  b->locked = 0;
  if (b->triangleCount > 0 && gD3DDevice) {
    GfxSetStreamSource(b->vertexBuffer);
    GfxSetIndices(b->indexBuffer, b->baseVertex);
    GfxSetVertexShader(GfxFormatFvf(b->format));
    // Pending state changes are sent last before the draw, so these triangles get the states set
    // for them.
    GfxFlushStates();
    gD3DDevice->DrawIndexedPrimitive(plat::kPtTriangleList, 0, static_cast<uint32_t>(b->vertexCount),
                                     static_cast<uint32_t>(b->startIndex), static_cast<uint32_t>(b->triangleCount));
  }
  b->vertexCount = b->triangleCount = 0;
  b->vertexWrite = nullptr;
  b->indexWrite = nullptr;
  b->carryFrom = -1;
  b->lastPrimitiveVertex = 0;
}

// The vertex buffer is full: draw what is complete and start again at the
// front, taking along the few vertices of the primitive being built.
void RestartForVertices(DrawBatch* b) {
  const uint32_t stride = GfxFormatStride(b->format);
  // Vertices added since the last complete primitive: 100 vertices with the last primitive ending
  // at 98 leave 2 to carry.
  int32_t carry = b->vertexCount - b->lastPrimitiveVertex;
  if (carry < 0 || carry > 8 || !b->vertexWrite) carry = 0;
  // Room for 8 vertices of 48 bytes, the largest stride in kFormats, which is why a carry above 8
  // is refused.
  uint8_t saved[8 * 48];
  // Copied before DrawBatchNow(), which unlocks the memory and clears the write pointer.
  if (carry > 0) std::memcpy(saved, b->vertexWrite - static_cast<size_t>(carry) * stride, carry * stride);
  DrawBatchNow(b);
  LockBatch(b);
  if (!b->locked) return;
  if (carry > 0) {
    std::memcpy(b->vertexWrite, saved, carry * stride);
    b->vertexWrite += static_cast<size_t>(carry) * stride;
    b->vertexCount = carry;
    // The caller still holds the old numbers of the carried vertices, which were the last ones
    // before the full end. MapIndex() turns them into 0, 1 and so on.
    b->carryFrom = kBatchCapacity - carry;
    b->carryCount = carry;
  }
}

// The index buffer is full: draw the triangles and go on with the same
// vertices and a fresh index range.
void RestartForIndices(DrawBatch* b) {
  // The batch keeps its vertices, so the numbers the caller holds stay good and only the index
  // range starts again.
  const int32_t keepVertices = b->vertexCount;
  const int32_t lastPrimitive = b->lastPrimitiveVertex;
  const int32_t carryFrom = b->carryFrom, carryCount = b->carryCount;
  UnlockBatchBuffers(b);
  b->locked = 0;
  if (b->triangleCount > 0 && gD3DDevice) {
    GfxSetStreamSource(b->vertexBuffer);
    GfxSetIndices(b->indexBuffer, b->baseVertex);
    GfxSetVertexShader(GfxFormatFvf(b->format));
    GfxFlushStates();
    gD3DDevice->DrawIndexedPrimitive(plat::kPtTriangleList, 0, static_cast<uint32_t>(keepVertices),
                                     static_cast<uint32_t>(b->startIndex), static_cast<uint32_t>(b->triangleCount));
  }
  const int32_t room = kBatchCapacity - keepVertices - b->baseVertex;
  // Locks just the free part behind the kept vertices, without discarding. With no room left the
  // pointer is null, and the next AppendVertex() restarts the vertices.
  b->vertexWrite = room > 0 ? b->vertexBuffer->Lock(plat::kLockNoOverwrite, b->baseVertex + keepVertices, room) : nullptr;
  b->startIndex = 0;
  // The index buffer can be discarded, since the triangles in it have just been drawn.
  b->indexWrite = reinterpret_cast<uint16_t*>(b->indexBuffer->Lock(plat::kLockDiscard, 0, kBatchLockChunk));
  b->indexLimit = kBatchLockChunk;
  b->vertexLimit = keepVertices + std::max(room, 0);
  b->triangleCount = 0;
  b->vertexCount = keepVertices;
  b->lastPrimitiveVertex = lastPrimitive;
  b->carryFrom = carryFrom;
  b->carryCount = carryCount;
  b->locked = b->indexWrite ? reinterpret_cast<uintptr_t>(b->indexWrite) : 0;
}

uint16_t AppendVertex(DrawBatch* b, const void* bytes) {
  // Locks on demand, so vertices can follow a flush. If that fails the vertex is dropped and 0 is
  // returned.
  if (!b->locked) LockBatch(b);
  if (!b->locked) return 0;
  if (b->vertexCount + b->baseVertex >= kBatchCapacity || !b->vertexWrite) {
    RestartForVertices(b);
    if (!b->locked) return 0;
  }
  const uint32_t stride = GfxFormatStride(b->format);
  std::memcpy(b->vertexWrite, bytes, stride);
  b->vertexWrite += stride;
  ++b->vertexCount;
  // Once the batch has real vertices with the old numbers, those numbers must no longer be mapped
  // to the carried ones.
  if (b->carryFrom >= 0 && b->vertexCount >= b->carryFrom) b->carryFrom = -1;
  // At the end of the locked chunk the next one is locked, if a whole chunk still fits. The limit
  // counts from the batch's first vertex, not from the new lock.
  if (b->vertexCount == b->vertexLimit && b->vertexCount + b->baseVertex + kBatchLockChunk <= kBatchCapacity) {
    b->vertexBuffer->Unlock();
    b->vertexWrite = b->vertexBuffer->Lock(plat::kLockNoOverwrite, b->vertexCount + b->baseVertex, kBatchLockChunk);
    b->vertexLimit = b->vertexCount + kBatchLockChunk;
  }
  return static_cast<uint16_t>(b->vertexCount - 1);
}

// Maps an index the caller holds to this batch's vertices; -1 when it names
// no vertex of the batch.
int32_t MapIndex(const DrawBatch* b, uint16_t i) {
  int32_t v = i;
  // With carryFrom 1000 and carryCount 2, index 1001 becomes 1. Numbers outside that range are
  // kept.
  if (b->carryFrom >= 0 && v >= b->carryFrom && v < b->carryFrom + b->carryCount) v -= b->carryFrom;
  return v < b->vertexCount ? v : -1;
}

void AppendIndices(const uint16_t* idx, int n) {
  DrawBatch* b = gCurrentBatch;
  if (!b) return;
  if (!b->locked) LockBatch(b);
  if (!b->locked) return;
  // Every index is mapped before one is written, so a dropped primitive leaves no partial
  // triangle. Six entries are enough for a quad, the largest caller.
  uint16_t mapped[6];
  for (int i = 0; i < n; ++i) {
    const int32_t v = MapIndex(b, idx[i]);
    if (v < 0) return;  // a primitive with a vertex that is not in the batch is dropped
    mapped[i] = static_cast<uint16_t>(v);
  }
  int32_t pos = b->triangleCount * 3;
  if (pos + n > b->indexLimit) {
    // Room is counted to the end of the buffer. If the primitive still fits, locking further on is
    // enough; otherwise the triangles are drawn and the range restarts at 0.
    const int32_t room = kBatchCapacity - (pos + b->startIndex);
    if (room >= n) {
      b->indexWrite = reinterpret_cast<uint16_t*>(
          b->indexBuffer->Lock(plat::kLockNoOverwrite, pos + b->startIndex, std::min(room, kBatchLockChunk)));
      b->indexLimit = pos + std::min(room, kBatchLockChunk);
    } else {
      RestartForIndices(b);
      pos = 0;
    }
    if (!b->indexWrite) {
      // Without index memory the batch counts as unlocked, and the next append tries a new lock.
      b->locked = 0;
      return;
    }
  }
  std::memcpy(b->indexWrite, mapped, static_cast<size_t>(n) * 2);
  b->indexWrite += n;
  b->triangleCount += n / 3;
  // Everything up to here belongs to finished primitives, so RestartForVertices() carries only
  // what comes later.
  b->lastPrimitiveVertex = b->vertexCount;
  pos = b->triangleCount * 3;
  // Locks the next chunk ahead of time when room for no more than one triangle is left, provided a
  // whole chunk still fits.
  if (pos >= b->indexLimit - 3 && pos + b->startIndex + kBatchLockChunk <= kBatchCapacity) {
    b->indexWrite = reinterpret_cast<uint16_t*>(
        b->indexBuffer->Lock(plat::kLockNoOverwrite, pos + b->startIndex, kBatchLockChunk));
    b->indexLimit = pos + kBatchLockChunk;
    if (!b->indexWrite) b->locked = 0;
  }
}

void SelectBatch(DrawBatch* b) {
  DrawBatch* other = b == &gBatch2D ? &gBatch3D : &gBatch2D;
  // The batch used before is drawn before the other one fills, which keeps 2D and 3D triangles in
  // the order they were given.
  if (gCurrentBatch == other && other->locked) DrawBatchNow(other);
  gCurrentBatch = b;
  if (!b->locked) LockBatch(b);
}

}  // namespace

void GfxReleaseBatchBuffers() {
  for (DrawBatch* b : {&gBatch2D, &gBatch3D}) {
    // Clears the pointers as well, so that a second call or a later lock does not use destroyed
    // records.
    if (b->vertexBuffer) GfxDestroyVertexBuffer(b->vertexBuffer);
    if (b->indexBuffer) GfxDestroyIndexBuffer(b->indexBuffer);
    b->vertexBuffer = nullptr;
    b->indexBuffer = nullptr;
    b->locked = 0;
    b->vertexCount = b->triangleCount = 0;
    b->vertexWrite = nullptr;
    b->indexWrite = nullptr;
  }
  if (gCurrentBatch) gCurrentBatch = nullptr;
}

void GfxCreateBatchBuffers() {
  // Frees earlier buffers first, so the call can be repeated. If creation fails the pointer stays
  // null and LockBatch() does nothing.
  GfxReleaseBatchBuffers();
  gBatch2D.format = kFormat2D;
  gBatch3D.format = kFormat3D;
  for (DrawBatch* b : {&gBatch2D, &gBatch3D}) {
    GfxCreateVertexBuffer(b->format, kBatchBufferUsage, kBatchCapacity, &b->vertexBuffer);
    GfxCreateIndexBuffer(0, kBatchBufferUsage, kBatchCapacity, &b->indexBuffer);
    b->locked = 0;
  }
}

void GfxApplyMaterialStage(Material* m) {
  using namespace plat;
  gCurrentMaterial = m;
  // Brightened materials double the product of texture and vertex colour.
  GfxSetTextureStageState(0, TSS_COLOROP, (m && m->brighten) ? kTopModulate2x : kTopModulate);
  if (m && m->texture) {
    NamedTexture::Bind(m->texture, 0);
  } else {
    GfxSetTexture(0, nullptr);
    // Without a texture there is no texture alpha to test, so the test is switched off.
    GfxSetRenderState(RS_ALPHATESTENABLE, 0);
  }
}

void GfxBegin2D(Material* material) {
  // The fog mode is only changed while haze is on: 0 for 2D and 1 for 3D.
  if (gHazeEnabled) GfxSetFogMode(0);
  Material* m = material ? material : gDefaultMaterial;
  GfxApplyMaterialStage(m);
  GfxSetVertexShader(GfxFormatFvf(GfxFormatForMaterial(m)));
  SelectBatch(&gBatch2D);
}

void GfxBegin3D(Material* material) {
  if (gHazeEnabled) GfxSetFogMode(1);
  Material* m = material ? material : gDefaultMaterial;
  GfxApplyMaterialStage(m);
  GfxSetVertexShader(GfxFormatFvf(GfxFormatForMaterial(m)));
  SelectBatch(&gBatch3D);
}

uint16_t GfxVertex2D(float x, float y, float u, float v, uint32_t colour) {
  const Transform2D& t = g2DTransform;
  // Shifts first and scales second, in the way GfxSet2DTransform() worked out the two values.
  return GfxVertex2DPixels((x + t.offsetX) * t.scaleX, (y + t.offsetY) * t.scaleY, u, v, colour);
}

uint16_t GfxVertex2DPixels(float x, float y, float u, float v, uint32_t colour) {
  // 16 bytes of position, 4 of colour and 8 of texture position make 28. This must match the
  // stride of kFormat2D, because AppendVertex() copies that many bytes.
  uint8_t vert[28];
  const float pos[4] = {x, y, 0.0f, 1.0f};
  std::memcpy(vert, pos, 16);
  std::memcpy(vert + 16, &colour, 4);
  std::memcpy(vert + 20, &u, 4);
  std::memcpy(vert + 24, &v, 4);
  return AppendVertex(&gBatch2D, vert);
}

uint16_t GfxVertex3D(float x, float y, float z, float u, float v, uint32_t colour) {
  // 12 bytes of position, 4 of colour and 8 of texture position make 24, which must match the
  // stride of kFormat3D.
  uint8_t vert[24];
  const float pos[3] = {x, y, z};
  std::memcpy(vert, pos, 12);
  std::memcpy(vert + 12, &colour, 4);
  std::memcpy(vert + 16, &u, 4);
  std::memcpy(vert + 20, &v, 4);
  return AppendVertex(&gBatch3D, vert);
}

void GfxTriangle(uint16_t a, uint16_t b, uint16_t c) {
  const uint16_t idx[3] = {a, b, c};
  AppendIndices(idx, 3);
}

void GfxQuad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  // Two triangles share the edge from a to c, so the corners must be given in order around the
  // quad.
  const uint16_t idx[6] = {a, b, c, c, d, a};
  AppendIndices(idx, 6);
}

void GfxFlush2D() {
  // A locked batch is drawn and unlocked even if it holds no triangles. Vertex numbers from before
  // the flush are no longer valid.
  if (gBatch2D.locked) DrawBatchNow(&gBatch2D);
  gCurrentBatch = nullptr;
}

void GfxFlush3D() {
  if (gBatch3D.locked) DrawBatchNow(&gBatch3D);
  gCurrentBatch = nullptr;
}

void GfxFlushBatches() {
  // With no triangles in either batch both stay as they are, locked or not. Otherwise 3D is drawn
  // before 2D.
  if (gBatch3D.triangleCount > 0 || gBatch2D.triangleCount > 0) {
    if (gBatch3D.locked) DrawBatchNow(&gBatch3D);
    if (gBatch2D.locked) DrawBatchNow(&gBatch2D);
  }
  gCurrentBatch = nullptr;
  // Forgetting the material as well means that a new begin call is needed before more triangles.
  gCurrentMaterial = nullptr;
}

void GfxSet2DTransform(int tripleScreen, float x0, float y0, float scaleX, float scaleY) {
  // Maps -1 to 1 onto the screen. With a width of 1024, x0 of 0 and scaleX of 1, the scale is 512
  // and the offset 1, so x = -1 gives pixel 0 and x = 1 gives 1024. A triple screen maps -3 to 3
  // instead. Neither scale may be 0, as both are divided by.
  const int halfW = gScreenWidth / 2, halfH = gScreenHeight / 2;
  Transform2D& t = g2DTransform;
  t.scaleX = static_cast<float>(halfW) * scaleX;
  if (tripleScreen) t.scaleX /= 3.0f;
  t.offsetX = ((tripleScreen ? x0 + 3.0f : x0 + 1.0f)) / scaleX;
  t.scaleY = static_cast<float>(halfH) * scaleY;
  t.offsetY = (y0 + 1.0f) / scaleY;
}
