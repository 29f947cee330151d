// The deferred state cache: every render state and texture-stage state is
// recorded here and sent to the device only at the next flush (just before a
// draw), and only when it differs from what the device holds. On top of it:
// the blend presets, the fog switch, fog colour modes and range, and the
// vertex-shader selection.
#pragma once

#include <cstdint>

constexpr int kCacheRenderStates = 172;  // numbers 0..171
constexpr int kCacheStages = 8;
constexpr int kCacheStageTypes = 29;     // types 0..28
constexpr int kPendingSlots = 16;

struct CachedState {
  uint32_t set = 0;        // value the device holds
  uint32_t requested = 0;  // value asked for
  int32_t pendingSlot = -1;
};

struct StatePair {
  uint32_t which = 0;
  uint32_t value = 0;
};

struct DeferredStateCache {
  CachedState renderStates[kCacheRenderStates];
  StatePair pending[kPendingSlots];
  int32_t pendingCount = 0;
  CachedState stageStates[kCacheStages][kCacheStageTypes];
  StatePair stagePending[kCacheStages][kPendingSlots];
  int32_t stagePendingCount[kCacheStages] = {};
  int32_t initialised = 0;
};

extern DeferredStateCache gRenderStateCache;
extern uint8_t gFogEnabled;
extern int32_t gFogMode;        // 0..5
extern uint32_t gFogColour;     // 0x00RRGGBB
extern uint32_t gCurrentVertexShader;  // handle or FVF code; kUnknownShader before the first
constexpr uint32_t kUnknownShader = 0xFFFFFFFFu;

// The numbers the cache keeps and resends.
bool IsValidRenderState(uint32_t state);
bool IsValidStageState(uint32_t type);

void GfxSetRenderState(uint32_t state, uint32_t value);
void GfxSetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
uint32_t GfxGetRenderState(uint32_t state);
uint32_t GfxGetTextureStageState(uint32_t stage, uint32_t type);
void GfxFlushStates();
// -1 when already initialised (or no device).
int GfxInitStateCache();
// -1 when not initialised.
int GfxReleaseStateCache();
void GfxReapplyStates();
// The initial state of a new device (through the cache).
void GfxSendInitialStates();

// mode 0 opaque (standard alpha factors ready), 1 alpha blending, 2 additive,
// -1 or above 2 blending with the factors left as they are.
void GfxSetBlendMode(int mode, int depthWrite, int depthTest, int flushNow);
void GfxSetFogEnabled(int on);
// 0 off, 1 fog colour, 2 half brightness, 3 black, 4 white, 5 grey.
void GfxSetFogMode(int mode);
// colour 0xAARRGGBB (the alpha is ignored); start and end of linear fog.
void GfxSetFog(uint32_t colour, float start, float end);
void GfxSetVertexShader(uint32_t handle);
void GfxForgetVertexShader();
