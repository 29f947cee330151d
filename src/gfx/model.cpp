/*
 * Keeps a model as parts, each with its own material and cut into numbered groups, and draws
 * chosen groups lit and shadowed in several blended passes. Data goes in by SetPartCount and
 * SetPartMaterial, then a BeginFill, AddVertex/AddTriangle and EndFill round for each group, and
 * CreateBuffers moves it into device buffers. After that QueueGroup marks groups in bit queues,
 * and DrawQueue or DrawShadowedQueue draws and empties them. The shadowed path shares per-part
 * pass state: the base pass records which shadows it could not fit and which additive layer is
 * due, and the later passes work that off. A registry maps names to models and owns them.
 */
#include "gfx/model.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "base/debuglog.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/lights.h"
#include "gfx/material.h"
#include "gfx/shader.h"
#include "gfx/shadows.h"
#include "gfx/states.h"
#include "gfx/texture.h"

using namespace plat;

std::map<std::string, Model*, ModelNameLess> gModelRegistry;

bool ModelNameLess::operator()(const std::string& a, const std::string& b) const {
  // Ignores case, so names that differ only in case find the same registry entry.
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

namespace {

// Byte tables for finding runs of set bits: lowest set bit, length of the
// run of set bits from bit 0, number of set bits.
struct RunTables {
  uint8_t first[256];
  uint8_t run[256];
  uint8_t count[256];
  // Example: for 0x16 (bits 1, 2 and 4) first is 1, run is 0 because bit 0 is clear, and count is
  // 3. For 0 first stays 8, one past the last bit.
  RunTables() {
    for (int b = 0; b < 256; ++b) {
      int f = 8, r = 0, c = 0;
      // Counting down leaves f at the lowest set bit, since the last assignment wins.
      for (int i = 7; i >= 0; --i)
        if (b >> i & 1) f = i;
      while (r < 8 && (b >> r & 1)) ++r;
      for (int i = 0; i < 8; ++i) c += b >> i & 1;
      first[b] = static_cast<uint8_t>(f);
      run[b] = static_cast<uint8_t>(r);
      count[b] = static_cast<uint8_t>(c);
    }
  }
};

const RunTables& Tables() {
  // Built on the first call, so callers need not care about the order in which static objects are
  // initialised.
  static const RunTables t;
  return t;
}

inline uint32_t ByteAt(const std::vector<uint32_t>& bits, int32_t byteIndex) {
  // Bytes are counted from the low end of each word by shifting, so the result does not depend on
  // the machine's byte order. Byte 5 is bits 8 to 15 of word 1. The caller keeps the index within
  // the vector.
  return bits[static_cast<size_t>(byteIndex >> 2)] >> ((byteIndex & 3) * 8) & 0xFF;
}

inline bool TestBit(const std::vector<uint32_t>& bits, int32_t i) {
  return (bits[static_cast<size_t>(i >> 5)] >> (i & 31) & 1) != 0;
}

// Calls f(first, last) for each run of set bits in [from, to].
template <class F>
void ForEachRun(const std::vector<uint32_t>& bits, int32_t from, int32_t to, F f) {
  // Example: with bits 6 to 9 set, from 0 and to 31, the first byte is 0xC0 and start is 6. Two
  // bits carry end to 8, a byte boundary, so the next byte (0x03) is read and end becomes 10. The
  // call is f(6, 9) and the scan goes on at 10.
  const RunTables& t = Tables();
  int32_t g = from;
  while (g <= to) {
    // Bits below g are masked off, because runs already reported may lie in the same byte.
    const uint32_t byte = ByteAt(bits, g >> 3) & (0xFFu << (g & 7)) & 0xFF;
    if (!byte) {
      g = ((g >> 3) + 1) << 3;
      continue;
    }
    const int32_t start = (g & ~7) + t.first[byte];
    if (start > to) break;
    int32_t end = start;
    for (;;) {
      const uint32_t rest = ByteAt(bits, end >> 3) >> (end & 7);
      const int32_t n = t.run[rest];
      end += n;
      // The run goes on only if it filled its byte to the top. Stopping once end passes to also
      // keeps ByteAt from reading beyond the byte that holds to.
      if (n == 0 || (end & 7) != 0 || end > to) break;
    }
    // A run may continue past to within its last byte, so it is cut back to the range asked for.
    end = std::min(end, to + 1);
    f(start, end - 1);
    g = end;
  }
}

void SetStageShadow(int stage, int32_t index) { SetShadowStage(stage, index); }

void StageOp(int stage, uint32_t op, uint32_t a1, uint32_t a2) {
  GfxSetTextureStageState(static_cast<uint32_t>(stage), TSS_COLOROP, op);
  GfxSetTextureStageState(static_cast<uint32_t>(stage), TSS_COLORARG1, a1);
  GfxSetTextureStageState(static_cast<uint32_t>(stage), TSS_COLORARG2, a2);
}

void AlphaOp(int stage, uint32_t op, uint32_t a1) {
  GfxSetTextureStageState(static_cast<uint32_t>(stage), TSS_ALPHAOP, op);
  GfxSetTextureStageState(static_cast<uint32_t>(stage), TSS_ALPHAARG1, a1);
}

NamedTexture* CurrentLightMapTile() {
  // Yields null unless the current light set is a ShaderLightSet with a light map and a tile
  // number inside its list. Setup relies on BeginDraw having set gCurrentLightSet first.
  auto* s = dynamic_cast<ShaderLightSet*>(gCurrentLightSet);
  if (!s || !s->lightMap || s->currentTile < 0 || s->currentTile >= static_cast<int32_t>(s->lightMap->tiles.size()))
    return nullptr;
  return s->lightMap->tiles[static_cast<size_t>(s->currentTile)];
}

void FogMode(int mode) {
  if (gHazeEnabled) GfxSetFogMode(mode);
}

void EndPasses() {
  // Puts back the blend, depth and fog states that the additive and multiplying passes change.
  // Leaving out the depth test would make later geometry pass only where its depth equals what is
  // already there.
  GfxResetStageDefaults();
  GfxSetRenderState(RS_ALPHABLENDENABLE, 0);
  GfxSetRenderState(RS_SRCBLEND, kBlendSrcAlpha);
  GfxSetRenderState(RS_DESTBLEND, kBlendInvSrcAlpha);
  GfxSetRenderState(RS_ZFUNC, kCmpLessEqual);
  FogMode(1);
}

void AdditivePass() {
  GfxResetStageDefaults();
  // One/one blending adds to the picture, and the equal depth test limits it to pixels whose depth
  // the base pass has already written. The same vertices must therefore be drawn under the same
  // transform.
  GfxSetRenderState(RS_ALPHABLENDENABLE, 1);
  GfxSetRenderState(RS_SRCBLEND, kBlendOne);
  GfxSetRenderState(RS_DESTBLEND, kBlendOne);
  GfxSetRenderState(RS_ZFUNC, kCmpEqual);
  FogMode(3);
}

}  // namespace

void GfxResetStageDefaults() {
  for (uint32_t s = 0; s < 2; ++s) {
    GfxSetTextureStageState(s, TSS_ADDRESSU, kTaddressWrap);
    GfxSetTextureStageState(s, TSS_ADDRESSV, kTaddressWrap);
    GfxSetTextureStageState(s, TSS_TEXTURETRANSFORMFLAGS, 0);
  }
  StageOp(0, kTopModulate, kTaTexture, kTaDiffuse);
  AlphaOp(0, kTopModulate, kTaTexture);
  GfxSetTextureStageState(0, TSS_ALPHAARG2, kTaDiffuse);
  GfxSetTexture(1, nullptr);
  GfxSetTextureStageState(1, TSS_COLOROP, kTopDisable);
  GfxSetTextureStageState(1, TSS_ALPHAOP, kTopDisable);
  GfxSetRenderState(RS_SPECULARENABLE, 0);
}

int32_t LowestBitFrom(uint32_t mask, int32_t start) {
  // The result 32 means no bit, and Setup takes it as "no shadow". A start of 32 skips the loop,
  // so callers can pass the last hit plus one even after bit 31.
  for (int32_t i = std::max(0, start); i < 32; ++i)
    if (mask >> i & 1) return i;
  return 32;
}

int32_t CountBits(uint32_t mask) {
  const RunTables& t = Tables();
  return t.count[mask & 0xFF] + t.count[mask >> 8 & 0xFF] + t.count[mask >> 16 & 0xFF] + t.count[mask >> 24];
}

// ---------------------------------------------------------------------------
// Filling

void ModelPart::AddTriangle(uint16_t a, uint16_t b, uint16_t c) {
  fillIndices.push_back(a);
  fillIndices.push_back(b);
  fillIndices.push_back(c);
}

bool ModelPart::IsEmpty(int32_t group) const {
  // Groups out of range count as empty, which lets the draw calls skip them. Until CreateBuffers
  // has made the bit set, the answer comes from the index range instead.
  if (group < 0 || group >= groupCount) return true;
  if (!emptyGroups.empty()) return TestBit(emptyGroups, group);
  const ModelGroupRange& r = groupTable[static_cast<size_t>(group)];
  return r.startIndex == r.endIndex;
}

Model::~Model() { ReleaseBuffers(); }

void Model::SetPartCount(int32_t n) {
  // Must come before the parts are replaced, since they hold the only pointers to the buffers used
  // here.
  ReleaseBuffers();
  parts.assign(static_cast<size_t>(std::max(0, n)), ModelPart());
  partCount = static_cast<int32_t>(parts.size());
  for (int i = 0; i < 3; ++i) boundsMin[i] = boundsMax[i] = 0.0f;
  hasBounds = false;
  materialParts.clear();
  groupCount = 0;
  // Stops QueueGroup and the draw calls until CreateBuffers has sized the queues for the new
  // parts.
  built = 0;
}

void Model::SetPartMaterial(int32_t part, Material* material, int32_t format) {
  if (part < 0 || part >= partCount) return;
  ModelPart& p = parts[static_cast<size_t>(part)];
  p.material = material;
  p.format = format == kModelFormatFromMaterial ? GfxFormatForMaterial(material) : format;
  materialParts.emplace(material, part);
}

int32_t Model::BeginFill() {
  for (ModelPart& p : parts) {
    p.fillIndices.clear();
    p.fillVertices.clear();
  }
  // Returns the number of the group being filled. Each BeginFill needs its EndFill before the next
  // one, because EndFill appends one table entry to each part and the entry's position is the
  // group number.
  return groupCount++;
}

int32_t Model::AddVertex(int32_t part, const float position[3], const float normal[3], float u, float v,
                         uint32_t diffuse, uint32_t specular) {
  if (part < 0 || part >= partCount) return -1;
  const bool first = !hasBounds;
  hasBounds = true;
  for (int i = 0; i < 3; ++i) {
    // The first vertex sets both corners; otherwise the zeros from SetPartCount would pull the
    // origin into the box. The bounds cover all parts and groups together.
    if (first) boundsMin[i] = boundsMax[i] = position[i];
    boundsMin[i] = std::min(boundsMin[i], position[i]);
    boundsMax[i] = std::max(boundsMax[i], position[i]);
  }
  ModelPart& p = parts[static_cast<size_t>(part)];
  ModelFillVertex fv{};
  std::memcpy(fv.position, position, sizeof fv.position);
  if (normal) std::memcpy(fv.normal, normal, sizeof fv.normal);
  fv.u = u, fv.v = v, fv.diffuse = diffuse, fv.specular = specular;
  p.fillVertices.push_back(fv);
  // The index counts from the start of the current fill, not of the part. AddTriangle takes these
  // indices and EndFill shifts them.
  return static_cast<int32_t>(p.fillVertices.size()) - 1;
}

void Model::EndFill() {
  for (ModelPart& p : parts) {
    const int32_t ic = static_cast<int32_t>(p.indices.size()), vc = static_cast<int32_t>(p.vertices.size());
    bool usable = !p.fillIndices.empty() && !p.fillVertices.empty();
    // The limit applies to the whole part, not to the group, because the stored indices are 16
    // bits wide and count from the part's first vertex.
    if (usable && p.vertices.size() + p.fillVertices.size() > static_cast<size_t>(kModelPartMaxVertices)) {
      DebugLogf("Model %s : group %d refused, part passes 65536 vertices", name, p.groupCount);
      usable = false;
    }
    if (usable)
      for (uint16_t i : p.fillIndices)
        if (i >= p.fillVertices.size()) {
          DebugLogf("Model %s : group %d refused, index out of range", name, p.groupCount);
          usable = false;
          break;
        }
    if (usable) {
      const uint32_t base = static_cast<uint32_t>(vc);
      p.vertices.insert(p.vertices.end(), p.fillVertices.begin(), p.fillVertices.end());
      // Example: if the part already holds 100 vertices, the fill's triangle 0, 1, 2 is stored as
      // 100, 101, 102. With indices relative to the part, neighbouring groups can go out in one
      // draw call.
      for (uint16_t i : p.fillIndices) p.indices.push_back(static_cast<uint16_t>(i + base));
      p.groupTable.push_back({ic, vc, static_cast<int32_t>(p.indices.size()), static_cast<int32_t>(p.vertices.size())});
    } else {
      // An unused or refused fill still gets an entry, with start equal to end, so that a group
      // number means the same group in every part.
      p.groupTable.push_back({ic, vc, ic, vc});
    }
    p.fillIndices.clear();
    p.fillVertices.clear();
    ++p.groupCount;
  }
}

void Model::CreateBuffers() {
  for (ModelPart& p : parts) {
    // Parts that have fewer entries than the model has groups get empty ranges, so the table can
    // be indexed by any group number below.
    while (p.groupCount < groupCount) {
      const int32_t ic = static_cast<int32_t>(p.indices.size()), vc = static_cast<int32_t>(p.vertices.size());
      p.groupTable.push_back({ic, vc, ic, vc});
      ++p.groupCount;
    }
    p.vertexCount = static_cast<int32_t>(p.vertices.size());
    p.indexCount = static_cast<int32_t>(p.indices.size());
    if (p.vertexCount > 0 && p.indexCount > 0 && gD3DDevice) {
      const uint32_t fvf = GfxFormatFvf(p.format);
      if (GfxCreateVertexBuffer(p.format, kUsageWriteOnly, p.vertexCount, &p.vertexBuffer) == 0) {
        uint8_t* w = p.vertexBuffer->Lock(kLockNoSysLock, 0, p.vertexCount);
        if (w) {
          // The fields must be written in the order the device expects for an FVF format:
          // position, normal, diffuse, specular, texture coordinates. Only those present in the
          // part's format are written, so that w advances by exactly one vertex stride.
          for (const ModelFillVertex& v : p.vertices) {
            auto put = [&](const void* src, size_t n) {
              std::memcpy(w, src, n);
              w += n;
            };
            put(v.position, 12);
            if (fvf & kFvfNormal) put(v.normal, 12);
            if (fvf & kFvfDiffuse) put(&v.diffuse, 4);
            if (fvf & kFvfSpecular) put(&v.specular, 4);
            if (fvf & kFvfTexCountMask) {
              put(&v.u, 4);
              put(&v.v, 4);
            }
          }
          p.vertexBuffer->Unlock();
        }
      }
      if (GfxCreateIndexBuffer(0, kUsageWriteOnly, p.indexCount, &p.indexBuffer) == 0) {
        uint8_t* w = p.indexBuffer->Lock(kLockNoSysLock, 0, p.indexCount);
        if (w) {
          std::memcpy(w, p.indices.data(), p.indices.size() * 2);
          p.indexBuffer->Unlock();
        }
      }
    }
    p.emptyGroups.assign(static_cast<size_t>((groupCount + 31) / 32 + 1), 0u);
    for (int32_t g = 0; g < groupCount; ++g) {
      const ModelGroupRange& r = p.groupTable[static_cast<size_t>(g)];
      if (r.startIndex == r.endIndex) p.emptyGroups[static_cast<size_t>(g >> 5)] |= 1u << (g & 31);
    }
    // Swapping with a temporary frees the memory, which clear() would not do. Drawing needs only
    // the buffers and the group table from here on.
    std::vector<ModelFillVertex>().swap(p.vertices);
    std::vector<uint16_t>().swap(p.indices);
    std::vector<ModelFillVertex>().swap(p.fillVertices);
    std::vector<uint16_t>().swap(p.fillIndices);
    // Two words a group: the shadow bits still to be multiplied in, then the kind of additive
    // layer, 0 for none.
    p.passState.assign(static_cast<size_t>(2 * groupCount), 0u);
  }
  // One word more than the groups need: 33 groups give 3 words, and a model without groups still
  // has one.
  bitWords = (groupCount + 63) / 32;
  plainQueue.assign(static_cast<size_t>(bitWords), 0u);
  shadowQueue.assign(static_cast<size_t>(bitWords), 0u);
  shadowMasks.assign(static_cast<size_t>(groupCount), 0u);
  for (ModelPart& p : parts) {
    p.runScratch.assign(static_cast<size_t>(bitWords), 0u);
    if (p.emptyGroups.size() < static_cast<size_t>(bitWords)) p.emptyGroups.resize(static_cast<size_t>(bitWords), 0u);
  }
  materialParts.clear();
  built = 1;
  // First above last marks an empty queue, and QueueGroup's min and max narrow it from there. Both
  // draw functions restore these values when they finish.
  plainFirst = shadowFirst = groupCount;
  plainLast = shadowLast = 0;
}

void Model::ReleaseBuffers() {
  for (ModelPart& p : parts) {
    if (p.vertexBuffer) GfxDestroyVertexBuffer(p.vertexBuffer);
    if (p.indexBuffer) GfxDestroyIndexBuffer(p.indexBuffer);
    // Cleared so that a second call, such as the destructor's after SetPartCount, does not destroy
    // a buffer twice.
    p.vertexBuffer = nullptr;
    p.indexBuffer = nullptr;
  }
}

void Model::QueueGroup(int32_t group, uint32_t shadowMask) {
  // Before CreateBuffers the queues have no size for this model, so the request is dropped. Group
  // 37 is bit 5 of word 1.
  if (!built || group < 0 || group >= groupCount) return;
  const size_t w = static_cast<size_t>(group >> 5);
  const uint32_t bit = 1u << (group & 31);
  if (shadowMask == 0) {
    plainQueue[w] |= bit;
    plainFirst = std::min(plainFirst, group);
    plainLast = std::max(plainLast, group);
  } else {
    shadowQueue[w] |= bit;
    // Queueing a group again with another non-zero mask replaces the earlier mask; the two are not
    // merged.
    shadowMasks[static_cast<size_t>(group)] = shadowMask;
    shadowFirst = std::min(shadowFirst, group);
    shadowLast = std::max(shadowLast, group);
  }
}

// ---------------------------------------------------------------------------
// Drawing

void ModelPart::DrawRange(int32_t first, int32_t last) {
  if (!vertexBuffer || !indexBuffer || !gD3DDevice) return;
  // Groups lie one after the other in the buffers, so first to last is a single index range.
  // Indices 30 to 90 make 20 triangles. Both numbers must be valid groups, as they are not checked
  // here.
  const ModelGroupRange& a = groupTable[static_cast<size_t>(first)];
  const ModelGroupRange& b = groupTable[static_cast<size_t>(last)];
  if (b.endIndex <= a.startIndex) return;
  GfxSetStreamSource(vertexBuffer);
  GfxSetIndices(indexBuffer, 0);
  GfxFlushStates();
  gD3DDevice->DrawIndexedPrimitive(kPtTriangleList, static_cast<uint32_t>(a.startVertex),
                                   static_cast<uint32_t>(b.endVertex - a.startVertex),
                                   static_cast<uint32_t>(a.startIndex),
                                   static_cast<uint32_t>((b.endIndex - a.startIndex) / 3));
}

// Sets up the base pass for up to two shadows, given as shadow numbers with 32 for none;
// shadowCount is the full number wanted and may be larger. Leaves in stagesUsed how many were
// really applied, lowest first, and DrawShadowedQueue hands the rest to MultiplyingPasses.
void ModelPart::Setup(int32_t shadow1, int32_t shadow2, int32_t shadowCount) {
  Material* m = material ? material : gDefaultMaterial;
  // The material comes first because the branches below replace parts of its stage setup.
  GfxApplyMaterialStage(m);
  const int32_t s = (shadow1 != 32 ? 1 : 0) + (shadow2 != 32 ? 1 : 0);
  const bool textured = m && m->texture;
  stagesUsed = 0;
  int kind = 0;
  if (m && m->lightMapped) {
    NamedTexture* tile = CurrentLightMapTile();
    if (textured) {
      // Light map and texture take both stages, so stagesUsed stays 0 and the shadows are left to
      // the multiplying passes.
      kind = 12;
      GfxSetTexture(0, tile);
      NamedTexture::Bind(m->texture, 1);
      StageOp(1, kTopModulate, kTaCurrent, kTaTexture);
      AlphaOp(1, kTopSelectArg1, kTaTexture);
    } else if (s >= 1) {
      kind = 10;
      GfxSetTexture(0, tile);
      SetStageShadow(1, shadow1);
      // The shadow on stage 1 darkens what stage 0 made, as on the other
      // stage-1 shadows.
      StageOp(1, kTopModulate, kTaCurrent, kTaTexture);
      AlphaOp(1, kTopSelectArg1, kTaCurrent);
      stagesUsed = 1;
    } else {
      kind = 9;
      GfxSetTexture(0, tile);
    }
    StageOp(0, kTopModulate, kTaTexture, kTaDiffuse);
  } else {
    bool stage0Textured = textured;
    if (m && m->noTexCoords) {
      kind = 8;
      Mat4 inv;
      if (!Mat4Inverse(&inv, plat::Multiply(gWorldMatrix, gViewMatrix))) inv = Mat4::Identity();
      // Row 3 of the inverse world-view matrix is the eye position in the model's own space.
      GfxSetShaderConstant(30, inv.m[3][0], inv.m[3][1], inv.m[3][2], inv.m[3][3]);
      Mat4 R = gWorldMatrix;
      // Dropping the translation leaves only the part that turns directions, so moving the model
      // does not shift the mapping.
      R.m[3][0] = R.m[3][1] = R.m[3][2] = 0.0f;
      Mat4 E{};
      // Turns x and y by the two factors and maps -1..1 to 0..1. With gEnvMapA 1 and gEnvMapB 0, x
      // = -1 gives 0 and x = 1 gives 1.
      E.m[0][0] = 0.5f * gEnvMapA, E.m[0][1] = -0.5f * gEnvMapB;
      E.m[1][0] = 0.5f * gEnvMapB, E.m[1][1] = 0.5f * gEnvMapA;
      E.m[3][0] = 0.5f, E.m[3][1] = 0.5f, E.m[3][3] = 1.0f;
      GfxSetShaderMatrix(31, plat::Multiply(R, E));
      GfxSetShaderConstant(35, 1, 1, gChromeScale, 1);
    } else if (!gUseMultiTexture && s >= 1) {
      // No second stage may be used, so the base pass is drawn without shadows and stagesUsed
      // stays 0.
      kind = 16;
    } else if (textured && s >= 1) {
      kind = 6;
      SetStageShadow(1, shadow1);
      StageOp(1, kTopModulate, kTaCurrent, kTaTexture);
      AlphaOp(1, kTopSelectArg1, kTaCurrent);
      stagesUsed = 1;
    } else if (s == 0) {
      kind = 0;
    } else if (s == 1) {
      kind = 1;
      GfxSetTexture(0, nullptr);
      SetStageShadow(0, shadow1);
      // Stage 0 holds the shadow, so the specular colour is added after it on stage 1 and is not
      // darkened.
      StageOp(1, kTopAdd, kTaCurrent, kTaSpecular);
      AlphaOp(1, kTopSelectArg1, kTaCurrent);
      stagesUsed = 1;
      // Stage 0 now carries the shadow instead of a material texture, so whether it is textured
      // depends on the shadow having one.
      stage0Textured = GetShadowTexture(shadow1) != nullptr;
    } else {
      kind = shadowCount == 2 ? 2 : 3;
      // With exactly two shadows nothing is left to multiply and the specular can be added at
      // once. With more, it would be darkened by the later passes, so DrawShadowedQueue asks for
      // an additive layer instead.
      if (shadowCount == 2) GfxSetRenderState(RS_SPECULARENABLE, 1);
      GfxSetTexture(0, nullptr);
      SetStageShadow(0, shadow1);
      SetStageShadow(1, shadow2);
      StageOp(1, kTopModulate, kTaCurrent, kTaTexture);
      AlphaOp(1, kTopSelectArg1, kTaCurrent);
      stagesUsed = 2;
      stage0Textured = GetShadowTexture(shadow1) != nullptr;
    }
    // Doubling waits while shadows are still outstanding, because the frame buffer clamps at 1. A
    // value of 0.8 doubled first and then halved by a shadow would end at 0.5 instead of 0.8.
    const bool doubled = m && m->brighten && stagesUsed >= shadowCount;
    if (stage0Textured) StageOp(0, doubled ? kTopModulate2x : kTopModulate, kTaTexture, kTaDiffuse);
    else if (doubled) StageOp(0, kTopAdd, kTaDiffuse, kTaDiffuse);
    else StageOp(0, kTopSelectArg1, kTaDiffuse, kTaDiffuse);
  }
  BuildVertexShader(kind, m && m->preLit ? 1 : 0, m && m->brighten ? 1 : 0);
}

void ModelPart::DrawGroup(int32_t group, int withSetup, int32_t shadow1, int32_t shadow2, int32_t shadowCount) {
  if (IsEmpty(group)) return;
  if (withSetup) Setup(shadow1, shadow2, shadowCount);
  DrawRange(group, group);
  if (withSetup) GfxResetStageDefaults();
}

// Expects the blend and depth states of AdditivePass to be set already. For kinds 2 and 3 a
// material with a second texture may take two draws, which add up: its own texture, if it has one,
// and then the second.
void ModelPart::DrawLayer(int32_t group, int32_t kind) {
  if (IsEmpty(group)) return;
  Material* m = material ? material : gDefaultMaterial;
  GfxApplyMaterialStage(m);
  const int preLit = m && m->preLit ? 1 : 0, brighten = m && m->brighten ? 1 : 0;
  if (m && m->secondTexture && (kind == 2 || kind == 3)) {
    if (m->texture) {
      StageOp(0, kTopModulate, kTaTexture, kTaDiffuse);
      BuildVertexShader(7, preLit, brighten);
      DrawRange(group, group);
    }
    NamedTexture::Bind(m->secondTexture, 0);
    GfxSetTextureStageState(1, TSS_COLOROP, kTopDisable);
    if (kind == 2) GfxSetRenderState(RS_SPECULARENABLE, 1);
    BuildVertexShader(kind == 2 ? 11 : 13, preLit, brighten);
    DrawRange(group, group);
    // Switched off again so that the specular colour does not leak into the next layer drawn.
    GfxSetRenderState(RS_SPECULARENABLE, 0);
  } else if (m && m->texture) {
    StageOp(0, kTopModulate, kTaTexture, kTaDiffuse);
    BuildVertexShader(7, preLit, brighten);
    DrawRange(group, group);
  } else {
    StageOp(0, kTopSelectArg1, kTaDiffuse, kTaDiffuse);
    BuildVertexShader(5, preLit, brighten);
    DrawRange(group, group);
  }
}

void Model::BeginDraw(const Mat4* world, LightSet* lights) {
  GfxSetWorldMatrix(world);
  // Kept for DrawIntoShadowTexture, which uses the transform of the latest BeginDraw.
  transform = gWorldMatrix;
  LightSet* ls = lights ? lights : &gDefaultLightSet;
  ls->Apply();
  gCurrentLightSet = ls;
}

void Model::DrawQueue(const Mat4* world, LightSet* lights) {
  if (!built || plainFirst > plainLast) return;
  BeginDraw(world, lights);
  const size_t w0 = static_cast<size_t>(plainFirst >> 5), w1 = static_cast<size_t>(plainLast >> 5);
  bool anyLightMapped = false;
  for (ModelPart& p : parts) {
    if (p.material && p.material->lightMapped) anyLightMapped = true;
    // Empty groups are taken out for this part alone; the queue itself is shared by all parts and
    // must stay whole for the additive pass.
    for (size_t w = w0; w <= w1; ++w) p.runScratch[w] = plainQueue[w] & ~p.emptyGroups[w];
    bool setUp = false;
    ForEachRun(p.runScratch, plainFirst, plainLast, [&](int32_t a, int32_t b) {
      // Set up on the first run only, so a part with nothing queued changes no device state.
      if (!setUp) {
        p.Setup(32, 32, 0);
        setUp = true;
      }
      p.DrawRange(a, b);
    });
    if (setUp) GfxResetStageDefaults();
  }
  if (anyLightMapped) {
    // Begun after all parts have had their base pass, so the depth buffer is complete and the
    // equal test picks only visible surfaces.
    AdditivePass();
    for (int32_t g = plainFirst; g <= plainLast; ++g) {
      if (!TestBit(plainQueue, g)) continue;
      for (ModelPart& p : parts)
        if (p.material && p.material->lightMapped) p.DrawLayer(g, p.material->texture ? 3 : 2);
    }
    EndPasses();
  }
  GfxSetWorldIdentity();
  // Only the words between the first and last queued group can hold bits, so clearing these is
  // enough.
  for (size_t w = w0; w <= w1; ++w) plainQueue[w] = 0;
  plainFirst = groupCount;
  plainLast = 0;
}

void Model::DrawShadowedQueue(int32_t shadowsInBase, const Mat4* world, LightSet* lights) {
  if (!built || shadowFirst > shadowLast) return;
  BeginDraw(world, lights);
  const int32_t n = std::clamp(gShadowCount, 0, 32);
  // 32 is treated apart because shifting a 32-bit value by 32 is undefined. Example: 5 shadows
  // with shadowsInBase 2 give existing 0x1F, baseMask 0x03 and extraMask 0x1C.
  const uint32_t existing = n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u);
  const uint32_t low = shadowsInBase >= 32 ? 0xFFFFFFFFu : shadowsInBase <= 0 ? 0u : ((1u << shadowsInBase) - 1u);
  const uint32_t baseMask = low & existing;
  const uint32_t extraMask = existing & ~low;
  bool extraSeen = false, remain = false, anyLayer = false, drew = false;
  for (int32_t g = shadowFirst; g <= shadowLast; ++g) {
    if (!TestBit(shadowQueue, g)) continue;
    const uint32_t mask = shadowMasks[static_cast<size_t>(g)];
    for (ModelPart& p : parts) {
      uint32_t* state = &p.passState[static_cast<size_t>(2 * g)];
      // Reset before the empty test, so that the later passes do not pick up bits from an earlier
      // draw.
      state[0] = state[1] = 0;
      if (p.IsEmpty(g)) continue;
      const uint32_t m = mask & baseMask;
      if (mask & extraMask) extraSeen = true;
      const int32_t s1 = LowestBitFrom(m, 0);
      const int32_t s2 = s1 < 32 ? LowestBitFrom(m, s1 + 1) : 32;
      const int32_t count = CountBits(m);
      Material* mat = p.material ? p.material : gDefaultMaterial;
      const bool halfFog = s2 != 32 && mat && mat->brighten && gHazeEnabled;
      if (halfFog) GfxSetFogMode(2);
      p.DrawGroup(g, 1, s1, s2, count);
      drew = true;
      if (halfFog) GfxSetFogMode(1);
      uint32_t taken = 0;
      // Setup uses the lowest bits first, so the lowest stagesUsed bits of m are the ones already
      // drawn.
      for (int32_t k = 0, b = LowestBitFrom(m, 0); k < p.stagesUsed && b < 32; ++k, b = LowestBitFrom(m, b + 1))
        taken |= 1u << b;
      // Example with baseMask 0x03 and five shadows: mask 0x16 gives m = 0x02. If Setup took that
      // one, 0x14 is left for the extra passes. Bits of shadows that do not exist are dropped.
      state[0] = (mask & ~baseMask & existing) | (m & ~taken);
      if (state[0] & baseMask) remain = true;
      uint32_t layer = 0;
      if (mat && mat->lightMapped) layer = mat->texture ? 3 : 2;
      else if (mat && !mat->noTexCoords) {
        if (mat->texture && count > 0) layer = 1;
        else if (!mat->texture && (count >= 3 || (count >= 1 && !gUseMultiTexture))) layer = 1;
      }
      state[1] = layer;
      if (layer) anyLayer = true;
    }
  }
  // The order decides what gets dark: these shadows multiply the base light before the layers are
  // added, while the extra ones further down also darken the layers.
  if (remain) MultiplyingPasses(baseMask, true);
  if (anyLayer) {
    AdditivePass();
    for (int32_t g = shadowFirst; g <= shadowLast; ++g) {
      if (!TestBit(shadowQueue, g)) continue;
      for (ModelPart& p : parts) {
        const uint32_t kind = p.passState[static_cast<size_t>(2 * g + 1)];
        if (kind) p.DrawLayer(g, static_cast<int32_t>(kind));
      }
    }
  }
  if (extraSeen) {
    GfxResetStageDefaults();
    MultiplyingPasses(extraMask, false);
  }
  if (drew) EndPasses();
  GfxSetWorldIdentity();
  const size_t w0 = static_cast<size_t>(shadowFirst >> 5), w1 = static_cast<size_t>(shadowLast >> 5);
  for (size_t w = w0; w <= w1; ++w) shadowQueue[w] = 0;
  shadowFirst = groupCount;
  shadowLast = 0;
}

// Multiplies the pending shadows in mask into the picture, up to two for each part and group per
// round. Each draw clears at least one bit of passState, so the loop ends. With two stages,
// pending bits 0, 1 and 3 take two rounds: 0 and 1, then 3.
void Model::MultiplyingPasses(uint32_t mask, bool finalBrightening) {
  for (;;) {
    bool any = false;
    for (int32_t g = shadowFirst; g <= shadowLast; ++g) {
      if (!TestBit(shadowQueue, g)) continue;
      for (ModelPart& p : parts) {
        uint32_t& rem = p.passState[static_cast<size_t>(2 * g)];
        const uint32_t r = rem & mask;
        if (!r) continue;
        any = true;
        Material* mat = p.material ? p.material : gDefaultMaterial;
        // The default material stands in for the part's own, whose texture is already in the
        // picture and must not be multiplied in again.
        GfxApplyMaterialStage(gDefaultMaterial);
        GfxSetRenderState(RS_ALPHABLENDENABLE, 1);
        GfxSetRenderState(RS_SRCBLEND, kBlendZero);
        // Zero/source colour blending gives picture times shadow.
        GfxSetRenderState(RS_DESTBLEND, kBlendSrcColor);
        GfxSetRenderState(RS_ZFUNC, kCmpEqual);
        FogMode(4);
        const int32_t s1 = LowestBitFrom(r, 0);
        SetShadowStage(0, s1);
        StageOp(0, kTopModulate, kTaTexture, kTaDiffuse);
        uint32_t drawn = 1u << s1;
        const int32_t s2 = LowestBitFrom(r, s1 + 1);
        if (gUseMultiTexture && s2 < 32) {
          SetShadowStage(1, s2);
          StageOp(1, kTopModulate, kTaCurrent, kTaTexture);
          drawn |= 1u << s2;
          BuildVertexShader(4, mat && mat->preLit ? 1 : 0, 0);
        } else {
          GfxSetTextureStageState(1, TSS_COLOROP, kTopDisable);
          GfxSetTexture(1, nullptr);
          BuildVertexShader(15, 1, 0);
        }
        const bool last = (rem & ~drawn) == 0;
        if (finalBrightening && last && mat && mat->brighten) {
          // Gives source times picture plus picture times source, twice the plain product. It is
          // used only when no shadow bit at all is left for this part and group, so no later
          // shadow works on a clamped value.
          GfxSetRenderState(RS_SRCBLEND, kBlendDestColor);
          GfxSetRenderState(RS_DESTBLEND, kBlendSrcColor);
        }
        p.DrawRange(g, g);
        GfxSetRenderState(RS_SRCBLEND, kBlendZero);
        GfxSetRenderState(RS_DESTBLEND, kBlendSrcColor);
        FogMode(4);
        rem &= ~drawn;
      }
    }
    if (!any) break;
  }
}

void Model::DrawIntoShadowTexture(const Mat4& matrix, int32_t group) {
  // Relies on transform, so BeginDraw must have run for this model with the wanted world matrix.
  GfxSetShaderMatrix(80, plat::Multiply(transform, matrix));
  for (ModelPart& p : parts) {
    if (p.IsEmpty(group)) continue;
    GfxFlushBatches();
    GfxApplyMaterialStage(gDefaultMaterial);
    GfxSetTexture(0, nullptr);
    const uint32_t cull = GfxGetRenderState(RS_CULLMODE);
    // Triangles facing either way are drawn into the shadow. The old mode is read first and put
    // back after each part.
    GfxSetRenderState(RS_CULLMODE, kCullNone);
    BuildVertexShader(14, p.material && p.material->preLit ? 1 : 0, 0);
    p.DrawRange(group, group);
    GfxSetRenderState(RS_CULLMODE, cull);
  }
}

// ---------------------------------------------------------------------------
// Registry

Model* GfxGetModel(const char* name) {
  // A null name is looked up as an empty one. Callers asking for the same name share one model and
  // no uses are counted, so a release takes it from all of them.
  const std::string key = name ? name : "";
  auto it = gModelRegistry.find(key);
  if (it != gModelRegistry.end()) return it->second;
  auto* m = new Model();
  std::snprintf(m->name, sizeof m->name, "%s", key.c_str());
  m->unregistered = 0;
  gModelRegistry.emplace(key, m);
  return m;
}

void GfxReleaseModel(Model* model) {
  if (!model) return;
  if (!model->unregistered) {
    auto it = gModelRegistry.find(model->name);
    // The pointer is compared as well as the name, so that releasing one model never removes
    // another that is registered under the same name.
    if (it != gModelRegistry.end() && it->second == model) gModelRegistry.erase(it);
  }
  delete model;
}

void GfxReleaseModelIfRegistered(const char* name, Model* model) {
  if (!model || !name) return;
  auto it = gModelRegistry.find(name);
  // The model is not touched until the registry confirms that the name still leads to it, so a
  // stale pointer is only compared.
  if (it == gModelRegistry.end() || it->second != model) return;
  gModelRegistry.erase(it);
  delete model;
}

void GfxReleaseModels() {
  // The registry is emptied before the first delete, so no lookup can return a model that is being
  // destroyed.
  auto registry = std::move(gModelRegistry);
  gModelRegistry.clear();
  for (auto& [name, m] : registry) delete m;
}
