// The vertex formats of the layer, the vertex- and index-buffer records, and
// the two immediate draw batches (2-D pre-transformed and 3-D) through which
// all vertex-by-vertex drawing goes: vertices and triangles are written
// straight into locked dynamic buffers and drawn with one indexed call.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gldevice.h"

struct Material;

// VertexFormatId: 0..13 (see GfxFormatFvf); ids outside have code and stride 0.
uint32_t GfxFormatFvf(int formatId);
uint32_t GfxFormatStride(int formatId);

constexpr int kFormat2D = 12;  // transformed position with 1/w, diffuse, 1 texture set
constexpr int kFormat3D = 9;   // position, diffuse, 1 texture set
constexpr uint32_t kBatchBufferUsage = 0x218;  // write-only, software processing, dynamic
constexpr int kBatchCapacity = 16384;          // vertices, and 16-bit indices
constexpr int kBatchLockChunk = 8192;

struct VertexBuffer {
  uint8_t* lockPointer = nullptr;  // non-zero while locked
  plat::DeviceVertexBuffer* buffer = nullptr;
  uint32_t usage = 0;
  int32_t vertexCount = 0;
  int32_t baseOffset = 0;
  int32_t formatId = 0;
  uint32_t stride = 0;
  uint8_t created = 0;
  // Bytes from (base + first) x stride for count x stride; the pointer it
  // already holds when locked. Null when the lock fails (the record stays
  // unlocked).
  uint8_t* Lock(uint32_t flags, int32_t first, int32_t count);
  // written: vertices written from the start of the lock (-1 all of it).
  void Unlock(int32_t written = -1);
};

struct IndexBuffer {
  uint8_t* lockPointer = nullptr;
  plat::DeviceIndexBuffer* buffer = nullptr;
  uint32_t usage = 0;
  int32_t indexCount = 0;
  int32_t baseOffset = 0;
  uint8_t is32Bit = 0;
  uint8_t created = 0;
  // Locks again at every call and returns the new pointer; null on failure.
  uint8_t* Lock(uint32_t flags, int32_t first, int32_t count);
  void Unlock(int32_t written = -1);  // indices written from the start of the lock
};

extern std::vector<VertexBuffer*> gVertexBuffers;  // creation order
extern std::vector<IndexBuffer*> gIndexBuffers;

// 0 and the record, or -1 (nothing is kept).
int GfxCreateVertexBuffer(int formatId, uint32_t usage, int32_t count, VertexBuffer** out);
int GfxCreateIndexBuffer(int is32Bit, uint32_t usage, int32_t count, IndexBuffer** out);
void GfxSetStreamSource(VertexBuffer* buffer);
void GfxSetIndices(IndexBuffer* buffer, int32_t baseVertex);
void GfxDestroyVertexBuffer(VertexBuffer* buffer);
void GfxDestroyIndexBuffer(IndexBuffer* buffer);
void GfxReleaseVertexBuffers();
void GfxReleaseIndexBuffers();
// Device loss: the dynamic records give up their device buffers (index
// buffers first) and get new ones of the same size after the reset.
void GfxReleaseDynamicBuffers();
void GfxRestoreDynamicBuffers();

struct DrawBatch {
  int32_t format = 0;
  uint8_t* vertexWrite = nullptr;
  uint16_t* indexWrite = nullptr;
  int32_t vertexLimit = 0;
  int32_t indexLimit = 0;
  int32_t vertexCount = 0;
  int32_t triangleCount = 0;
  int32_t baseVertex = 0;
  int32_t startIndex = 0;
  uintptr_t locked = 0;
  int32_t indexChunk = 0;
  int32_t vertexChunk = 0;
  VertexBuffer* vertexBuffer = nullptr;
  IndexBuffer* indexBuffer = nullptr;
  // Vertices carried to the front of the buffer when it ran full in the
  // middle of a primitive: indices [carryFrom, carryFrom + carryCount) that
  // the caller still holds mean 0.. from then on.
  int32_t carryFrom = -1;
  int32_t carryCount = 0;
  int32_t lastPrimitiveVertex = 0;  // vertex count at the last triangle
};

extern DrawBatch gBatch2D;
extern DrawBatch gBatch3D;
extern DrawBatch* gCurrentBatch;

// The 2-D transform: 2-D batch coordinates to pixels of the current target.
struct Transform2D {
  float scaleX = 0, scaleY = 0, offsetX = 0, offsetY = 0;
};
extern Transform2D g2DTransform;

void GfxCreateBatchBuffers();
void GfxReleaseBatchBuffers();
// material null: gDefaultMaterial.
void GfxBegin2D(Material* material);
void GfxBegin3D(Material* material);
uint16_t GfxVertex2D(float x, float y, float u, float v, uint32_t colour);
uint16_t GfxVertex2DPixels(float x, float y, float u, float v, uint32_t colour);
uint16_t GfxVertex3D(float x, float y, float z, float u, float v, uint32_t colour);
void GfxTriangle(uint16_t a, uint16_t b, uint16_t c);
void GfxQuad(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
void GfxFlush2D();
void GfxFlush3D();
void GfxFlushBatches();
void GfxSet2DTransform(int tripleScreen, float x0, float y0, float scaleX, float scaleY);

// A material's stage-0 set-up: current material, its texture (with its
// alpha test) or none, MODULATE or MODULATE2X (brighten).
void GfxApplyMaterialStage(Material* material);
