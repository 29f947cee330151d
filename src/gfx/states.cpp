/*
 * Keeps a shadow copy of the device's render and texture-stage states and sends changes to it in
 * batches. The setters pass through Record, which stores the requested value and queues it in a
 * pending list; GfxFlushStates empties the lists and updates the value believed to be on the
 * device. GfxInitStateCache reads the starting values back from the device, so that later
 * comparisons are against real ones. The blend and fog functions are built on those setters and
 * share gFogEnabled, gFogMode and gFogColour. The vertex shader and the fog shader constant skip
 * the queue and reach the device at once.
 */
#include "gfx/states.h"

#include "gfx/material.h"
#include "gfx/shader.h"
#include "gfx/texture.h"

#include <cstring>

#include "gfx/device.h"

DeferredStateCache gRenderStateCache;
uint8_t gFogEnabled = 0;
int32_t gFogMode = 0;
uint32_t gFogColour = 0x0000FF00u;
// Starts as unknown, so that the first real handle differs from it and is sent.
uint32_t gCurrentVertexShader = kUnknownShader;

namespace {

// Float-valued render states travel as the raw bits of the float in a 32-bit word: 1.0f is sent as
// 0x3F800000.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// A state owns at most one slot in its list. Setting it again before the flush overwrites that
// slot, so the last value wins but its place in the sending order stays that of the first request.
void Record(CachedState& e, StatePair* list, int32_t& count, uint32_t which, uint32_t value) {
  if (e.pendingSlot < 0) {
    // The list holds 16 entries. The flush sets count, a reference into the cache, back to 0, so
    // the new entry then takes slot 0.
    if (count >= kPendingSlots) GfxFlushStates();
    e.pendingSlot = count++;
  }
  e.requested = value;
  list[e.pendingSlot] = {which, value};
}

// Stencil, clipping, edge antialiasing, user clip planes, vertex blending
// and fog as a new device starts drawing with them, in the order they are sent.
constexpr StatePair kPipelineBase[] = {
    {plat::RS_STENCILENABLE, 0},   {plat::RS_CLIPPING, 1},    {plat::RS_EDGEANTIALIAS, 0},
    {plat::RS_CLIPPLANEENABLE, 0}, {plat::RS_VERTEXBLEND, 0}, {plat::RS_INDEXEDVERTEXBLENDENABLE, 0},
    {plat::RS_FOGENABLE, 0},
};

void SendPipelineBase() {
  for (const StatePair& p : kPipelineBase) GfxSetRenderState(p.which, p.value);
}

}  // namespace

// Numbers outside 7 to 171, the listed ones and 64 to 95 are left out when the cache is filled
// from the device or resent to it.
bool IsValidRenderState(uint32_t s) {
  if (s < 7 || s > 171) return false;
  switch (s) {
    case 11: case 12: case 13: case 17: case 18: case 21: case 31: case 32: case 33: case 39: case 41:
    case 43: case 44: case 45: case 46: case 49: case 51: case 144: return false;
    default: return !(s >= 64 && s <= 95);
  }
}

bool IsValidStageState(uint32_t t) {
  return t >= 1 && t <= 28 && !(t >= 7 && t <= 10) && t != 12;
}

void GfxSetRenderState(uint32_t state, uint32_t value) {
  // Numbers beyond the table are dropped silently, which keeps the array index below in range.
  if (state >= static_cast<uint32_t>(kCacheRenderStates)) return;
  DeferredStateCache& c = gRenderStateCache;
  Record(c.renderStates[state], c.pending, c.pendingCount, state, value);
}

void GfxSetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= static_cast<uint32_t>(kCacheStages) || type >= static_cast<uint32_t>(kCacheStageTypes)) return;
  DeferredStateCache& c = gRenderStateCache;
  Record(c.stageStates[stage][type], c.stagePending[stage], c.stagePendingCount[stage], type, value);
}

uint32_t GfxGetRenderState(uint32_t state) {
  // Gives the value last asked for, even if it is still waiting for a flush.
  return state < static_cast<uint32_t>(kCacheRenderStates) ? gRenderStateCache.renderStates[state].requested : 0;
}

uint32_t GfxGetTextureStageState(uint32_t stage, uint32_t type) {
  if (stage >= static_cast<uint32_t>(kCacheStages) || type >= static_cast<uint32_t>(kCacheStageTypes)) return 0;
  return gRenderStateCache.stageStates[stage][type].requested;
}

// Sends render states first, then stages 0 to 7, each list in the order its states were first
// requested.
void GfxFlushStates() {
  DeferredStateCache& c = gRenderStateCache;
  for (int i = 0; i < c.pendingCount; ++i) {
    const StatePair p = c.pending[i];
    CachedState& e = c.renderStates[p.which];
    // The slot is given up even when nothing is sent; a kept index would make Record write to an
    // entry beyond the emptied list's count.
    e.pendingSlot = -1;
    // A state changed and changed back between flushes costs no device call: with set at 1,
    // requests for 0 and then 1 leave p.value equal to e.set.
    if (p.value != e.set) {
      if (gD3DDevice) gD3DDevice->SetRenderState(p.which, p.value);
      e.set = p.value;
    }
  }
  c.pendingCount = 0;
  for (int s = 0; s < kCacheStages; ++s) {
    for (int i = 0; i < c.stagePendingCount[s]; ++i) {
      const StatePair p = c.stagePending[s][i];
      CachedState& e = c.stageStates[s][p.which];
      e.pendingSlot = -1;
      if (p.value != e.set) {
        if (gD3DDevice) gD3DDevice->SetTextureStageState(static_cast<uint32_t>(s), p.which, p.value);
        e.set = p.value;
      }
    }
    c.stagePendingCount[s] = 0;
  }
}

int GfxInitStateCache() {
  DeferredStateCache& c = gRenderStateCache;
  if (c.initialised || !gD3DDevice) return -1;
  for (uint32_t s = 0; s < static_cast<uint32_t>(kCacheRenderStates); ++s) {
    CachedState& e = c.renderStates[s];
    e.pendingSlot = -1;
    e.set = e.requested = 0;
    // Numbers that fail the check are not read from the device and keep the value 0.
    if (IsValidRenderState(s)) {
      gD3DDevice->GetRenderState(s, &e.set);
      e.requested = e.set;
    }
  }
  for (uint32_t st = 0; st < static_cast<uint32_t>(kCacheStages); ++st) {
    for (uint32_t t = 0; t < static_cast<uint32_t>(kCacheStageTypes); ++t) {
      CachedState& e = c.stageStates[st][t];
      e.pendingSlot = -1;
      e.set = e.requested = 0;
      if (IsValidStageState(t)) {
        gD3DDevice->GetTextureStageState(st, t, &e.set);
        e.requested = e.set;
      }
    }
    c.stagePendingCount[st] = 0;
  }
  c.pendingCount = 0;
  c.initialised = 1;
  return 0;
}

int GfxReleaseStateCache() {
  DeferredStateCache& c = gRenderStateCache;
  if (!c.initialised) return -1;
  // Pending requests are sent before the cache closes; clearing the flag afterwards lets
  // GfxInitStateCache run again.
  GfxFlushStates();
  c.initialised = 0;
  return 0;
}

// Sends the requested value of every valid state without comparing it to set, for use when the
// device may no longer hold what the cache believes. Requests still pending are covered too,
// because requested already holds them, so the lists can simply be emptied.
void GfxReapplyStates() {
  DeferredStateCache& c = gRenderStateCache;
  for (uint32_t s = 0; s < static_cast<uint32_t>(kCacheRenderStates); ++s) {
    CachedState& e = c.renderStates[s];
    // Cleared before the validity check, so that a skipped number keeps no slot in the emptied
    // list.
    e.pendingSlot = -1;
    if (!IsValidRenderState(s)) continue;
    if (gD3DDevice) gD3DDevice->SetRenderState(s, e.requested);
    e.set = e.requested;
  }
  c.pendingCount = 0;
  for (uint32_t st = 0; st < static_cast<uint32_t>(kCacheStages); ++st) {
    for (uint32_t t = 0; t < static_cast<uint32_t>(kCacheStageTypes); ++t) {
      CachedState& e = c.stageStates[st][t];
      e.pendingSlot = -1;
      if (!IsValidStageState(t)) continue;
      if (gD3DDevice) gD3DDevice->SetTextureStageState(st, t, e.requested);
      e.set = e.requested;
    }
    c.stagePendingCount[st] = 0;
  }
}

void GfxSendInitialStates() {
  using namespace plat;
  for (uint32_t s = 0; s < 2; ++s) GfxSetTextureStageState(s, TSS_MIPMAPLODBIAS, 0);
  GfxSetRenderState(RS_SPECULARENABLE, 0);
  GfxSetRenderState(RS_CULLMODE, kCullCcw);
  GfxSetRenderState(RS_ZFUNC, kCmpLessEqual);
  GfxSetRenderState(RS_LIGHTING, 0);
  SendPipelineBase();
  // The start-up list sends these a second time; the cache makes that harmless.
  SendPipelineBase();
  GfxSetRenderState(RS_LIGHTING, 0);
  GfxSetRenderState(RS_ALPHABLENDENABLE, 0);
  // Set although blending is off here, so switching it on later gives standard alpha blending.
  GfxSetRenderState(RS_SRCBLEND, kBlendSrcAlpha);
  GfxSetRenderState(RS_DESTBLEND, kBlendInvSrcAlpha);
  GfxSetRenderState(RS_ALPHATESTENABLE, 0);
  GfxSetRenderState(RS_ALPHAREF, 0x80);
  GfxSetRenderState(RS_ALPHAFUNC, kCmpGreaterEqual);
  GfxSetRenderState(RS_FILLMODE, kFillSolid);
  GfxSetRenderState(RS_ZENABLE, 1);
  GfxSetRenderState(RS_DITHERENABLE, 1);
  GfxSetRenderState(RS_TEXTUREFACTOR, 0xFFFFFFFFu);
  // Must follow SendPipelineBase, which requests RS_FOGENABLE 0 and would otherwise override the
  // fog switch.
  if (gHazeEnabled) GfxSetFogEnabled(1);
  GfxSetTextureStageState(0, TSS_COLOROP, kTopModulate);
  GfxSetTextureStageState(0, TSS_COLORARG1, kTaTexture);
  GfxSetTextureStageState(0, TSS_COLORARG2, kTaDiffuse);
  GfxSetTextureStageState(0, TSS_ALPHAOP, kTopModulate);
  GfxSetTextureStageState(0, TSS_ALPHAARG1, kTaTexture);
  GfxSetTextureStageState(0, TSS_ALPHAARG2, kTaDiffuse);
  for (uint32_t s = 0; s < 4; ++s) {
    GfxSetTextureStageState(s, TSS_MINFILTER, kTexfLinear);
    GfxSetTextureStageState(s, TSS_MAGFILTER, kTexfLinear);
    GfxSetTextureStageState(s, TSS_MIPFILTER, kTexfPoint);
    GfxSetTextureStageState(s, TSS_TEXCOORDINDEX, s);
  }
  // Stage 0 multiplies texture by vertex colour; the stages after it are switched off until a
  // material needs them.
  for (uint32_t s = 1; s < 4; ++s) {
    GfxSetTextureStageState(s, TSS_COLOROP, kTopDisable);
    GfxSetTextureStageState(s, TSS_ALPHAOP, kTopDisable);
  }
}

void GfxSetBlendMode(int mode, int depthWrite, int depthTest, int flushNow) {
  using namespace plat;
  // Only the low byte of the flag arguments counts, so 0x100 means off.
  GfxSetRenderState(RS_ZWRITEENABLE, static_cast<uint32_t>(depthWrite & 0xFF));
  GfxSetRenderState(RS_ZFUNC, (depthTest & 0xFF) ? kCmpLessEqual : kCmpAlways);
  GfxSetRenderState(RS_ALPHABLENDENABLE, mode != 0 ? 1 : 0);
  // Mode 0 shares the factors of mode 1 but leaves blending disabled. Modes outside 0 to 2 touch
  // neither factors nor fog.
  if (mode == 0 || mode == 1) {
    GfxSetRenderState(RS_SRCBLEND, kBlendSrcAlpha);
    GfxSetRenderState(RS_DESTBLEND, kBlendInvSrcAlpha);
    if (gHazeEnabled) GfxSetFogMode(1);
  } else if (mode == 2) {
    GfxSetRenderState(RS_SRCBLEND, kBlendSrcAlpha);
    GfxSetRenderState(RS_DESTBLEND, kBlendOne);
    // Additive surfaces fade to black in fog, as adding the fog colour would brighten what lies
    // behind them.
    if (gHazeEnabled) GfxSetFogMode(3);
  }
  if (flushNow & 0xFF) GfxFlushStates();
}

void GfxSetFogEnabled(int on) {
  gFogEnabled = on ? 1 : 0;
  // Applies the remembered mode again, so fog comes back with the colour it had before it was
  // switched off.
  GfxSetFogMode(gFogMode);
}

void GfxSetFogMode(int mode) {
  using namespace plat;
  gFogMode = mode;
  if (gFogEnabled && mode != 0) {
    GfxSetRenderState(RS_FOGENABLE, 1);
    switch (mode) {
      case 1: GfxSetRenderState(RS_FOGCOLOR, gFogColour & 0xFFFFFFu); break;
      // One shift halves all three channels, and the mask drops the bit that each channel passes
      // down to its neighbour: 0xFF8040 shifts to 0x7FC020 and becomes 0x7F4020.
      case 2: GfxSetRenderState(RS_FOGCOLOR, (gFogColour >> 1) & 0x7F7F7Fu); break;
      case 3: GfxSetRenderState(RS_FOGCOLOR, 0); break;
      case 4: GfxSetRenderState(RS_FOGCOLOR, 0xFFFFFFu); break;
      case 5: GfxSetRenderState(RS_FOGCOLOR, 0x808080u); break;
      default: break;
    }
  } else {
    GfxSetRenderState(RS_FOGENABLE, 0);
  }
}

void GfxSetFog(uint32_t colour, float start, float end) {
  using namespace plat;
  gFogColour = colour;
  // The shader constant holds a line in depth z, k * z - k * end, that is 1 at start and 0 at end.
  // With start 100 and end 500, k is -0.0025 and the offset 1.25, so z = 300 gives 0.5. start and
  // end must differ.
  const float k = -1.0f / (end - start);
  const float c90[4] = {k, -k * end, 0.5f, 0.0f};
  if (gD3DDevice) gD3DDevice->SetVertexShaderConstant(90, c90, 1);
  GfxSetRenderState(RS_FOGVERTEXMODE, kFogLinear);
  GfxSetRenderState(RS_FOGSTART, Bits(start));
  GfxSetRenderState(RS_FOGEND, Bits(end));
  // Requests the fog colour again, since it depends on the gFogColour just changed.
  GfxSetFogMode(gFogMode);
}

// Not queued: a handle that differs from the current one goes to the device immediately.
void GfxSetVertexShader(uint32_t handle) {
  if (handle == gCurrentVertexShader) return;
  gCurrentVertexShader = handle;
  if (gD3DDevice) gD3DDevice->SetVertexShader(handle);
}

// Makes the next GfxSetVertexShader reach the device even for the handle used before, as needed
// once the device has lost its selection.
void GfxForgetVertexShader() {
  gCurrentVertexShader = kUnknownShader;
  gCurrentMaterial = nullptr;
}
