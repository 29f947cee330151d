// The deferred state cache and its presets, against the device's own
// record of the calls it received.
#include <cstring>

#include "gfx_device_fixture.h"

namespace {

using StatesTest = GfxDeviceTest;
using namespace plat;

// Reads the device itself and not the cache, so a state that was set but not yet flushed still
// shows its old value here.
uint32_t DeviceState(uint32_t s) {
  uint32_t v = 0;
  gD3DDevice->GetRenderState(s, &v);
  return v;
}

TEST_F(StatesTest, AStateIsSentOnceAndOnlyWhenItDiffersFromTheDevice) {
  // Brings the cache and the device to a known common value, so that the calls counted from here
  // on come from the test alone.
  GfxSetRenderState(RS_ZWRITEENABLE, 1);
  GfxFlushStates();
  const uint64_t calls = gD3DDevice->stats().renderStateCalls;
  // The value goes to 0 and back to 1 before the flush. The slot stays pending, but the flush
  // compares it with what the device already has and sends nothing.
  GfxSetRenderState(RS_ZWRITEENABLE, 0);
  GfxSetRenderState(RS_ZWRITEENABLE, 1);
  EXPECT_EQ(gRenderStateCache.pendingCount, 1);  // one slot for both settings
  GfxFlushStates();
  EXPECT_EQ(gD3DDevice->stats().renderStateCalls, calls);
  GfxSetRenderState(RS_ZWRITEENABLE, 0);
  EXPECT_EQ(DeviceState(RS_ZWRITEENABLE), 1u);  // nothing before the flush
  GfxFlushStates();
  EXPECT_EQ(gD3DDevice->stats().renderStateCalls, calls + 1);
  EXPECT_EQ(DeviceState(RS_ZWRITEENABLE), 0u);
  GfxSetRenderState(RS_ZWRITEENABLE, 0);
  GfxFlushStates();
  EXPECT_EQ(gD3DDevice->stats().renderStateCalls, calls + 1);
  EXPECT_EQ(GfxGetRenderState(RS_ZWRITEENABLE), 0u);
  // Puts depth writing back on.
  GfxSetRenderState(RS_ZWRITEENABLE, 1);
  GfxFlushStates();

  // Stage states the same, per stage.
  GfxSetTextureStageState(1, TSS_ADDRESSU, kTaddressClamp);
  GfxFlushStates();
  const uint64_t stageCalls = gD3DDevice->stats().stageStateCalls;
  GfxSetTextureStageState(1, TSS_ADDRESSU, kTaddressClamp);
  GfxFlushStates();
  EXPECT_EQ(gD3DDevice->stats().stageStateCalls, stageCalls);
  GfxSetTextureStageState(1, TSS_ADDRESSU, kTaddressWrap);
  GfxFlushStates();
  EXPECT_EQ(gD3DDevice->stats().stageStateCalls, stageCalls + 1);
}

TEST_F(StatesTest, TheSeventeenthPendingStateFlushesTheFirstSixteen) {
  // Empties the pending list first; anything left in it would make the overflow come before the
  // seventeenth state.
  GfxFlushStates();
  // The states must all be different, since setting the same state twice uses only one slot.
  const uint32_t states[17] = {RS_FILLMODE,      RS_SHADEMODE,   RS_ZWRITEENABLE,  RS_ALPHATESTENABLE,
                               RS_LASTPIXEL,     RS_SRCBLEND,    RS_DESTBLEND,     RS_CULLMODE,
                               RS_ZFUNC,         RS_ALPHAREF,    RS_ALPHAFUNC,     RS_DITHERENABLE,
                               RS_ALPHABLENDENABLE, RS_SPECULARENABLE, RS_FOGCOLOR, RS_TEXTUREFACTOR,
                               RS_STENCILREF};
  uint32_t old[17];
  // The old values serve twice: old + 1 is certain to differ from the device, so no state is
  // skipped and the count rises by exactly 16, and the originals can be restored at the end.
  for (int i = 0; i < 17; ++i) old[i] = GfxGetRenderState(states[i]);
  const uint64_t calls = gD3DDevice->stats().renderStateCalls;
  for (int i = 0; i < 16; ++i) GfxSetRenderState(states[i], old[i] + 1);
  EXPECT_EQ(gD3DDevice->stats().renderStateCalls, calls);
  // There is no free slot left, so the sixteen waiting states are sent first and this one is then
  // the only one pending.
  GfxSetRenderState(states[16], old[16] + 1);
  EXPECT_EQ(gD3DDevice->stats().renderStateCalls, calls + 16);
  EXPECT_EQ(gRenderStateCache.pendingCount, 1);
  // Restoring overflows once more: one state is still pending, fifteen more fill the list, and the
  // next new one flushes it. The last flush sends what remains.
  for (int i = 0; i < 17; ++i) GfxSetRenderState(states[i], old[i]);
  GfxFlushStates();
}

TEST_F(StatesTest, BlendPresetsAndFogModes) {
  gHazeEnabled = 1;
  gFogColour = 0x00FF8040u;  // red 255, green 128, blue 64
  GfxSetFogEnabled(1);
  // Preset 2 adds the source to the picture. Fog has to be black for this, because any other fog
  // colour would be added to what is already there and brighten it.
  GfxSetBlendMode(2, 0, 1, 0);
  EXPECT_EQ(GfxGetRenderState(RS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(GfxGetRenderState(RS_SRCBLEND), kBlendSrcAlpha);
  EXPECT_EQ(GfxGetRenderState(RS_DESTBLEND), kBlendOne);
  EXPECT_EQ(GfxGetRenderState(RS_ZWRITEENABLE), 0u);
  EXPECT_EQ(GfxGetRenderState(RS_ZFUNC), kCmpLessEqual);
  EXPECT_EQ(GfxGetRenderState(RS_FOGENABLE), 1u);
  EXPECT_EQ(GfxGetRenderState(RS_FOGCOLOR), 0u);  // black fog
  // Leaving the additive preset brings the real fog colour back, so the fog colour depends on the
  // blend preset as well as on gFogColour.
  GfxSetBlendMode(0, 1, 0, 0);
  EXPECT_EQ(GfxGetRenderState(RS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(GfxGetRenderState(RS_DESTBLEND), kBlendInvSrcAlpha);
  EXPECT_EQ(GfxGetRenderState(RS_ZFUNC), kCmpAlways);
  EXPECT_EQ(GfxGetRenderState(RS_FOGCOLOR), 0xFF8040u);
  // Sets a source factor that preset 0 did not ask for, so the check can tell whether mode -1
  // really leaves it alone.
  GfxSetRenderState(RS_SRCBLEND, kBlendOne);
  GfxSetBlendMode(-1, 1, 1, 1);  // factors left alone, flushed now
  EXPECT_EQ(DeviceState(RS_SRCBLEND), kBlendOne);
  EXPECT_EQ(DeviceState(RS_ALPHABLENDENABLE), 1u);

  GfxSetFogMode(2);
  // Each channel is halved and rounded down: 255 gives 0x7F, 128 gives 0x40 and 64 gives 0x20.
  EXPECT_EQ(GfxGetRenderState(RS_FOGCOLOR), 0x7F4020u);  // half brightness
  GfxSetFogMode(4);
  EXPECT_EQ(GfxGetRenderState(RS_FOGCOLOR), 0xFFFFFFu);
  GfxSetFogMode(5);
  EXPECT_EQ(GfxGetRenderState(RS_FOGCOLOR), 0x808080u);
  // A mode chosen while fog is off must not turn fog on. It is only stored, and takes effect at
  // the next GfxSetFogEnabled(1).
  GfxSetFogEnabled(0);
  GfxSetFogMode(3);
  EXPECT_EQ(GfxGetRenderState(RS_FOGENABLE), 0u);
  EXPECT_EQ(gFogMode, 3);
  GfxSetFogEnabled(1);  // the remembered mode: black
  EXPECT_EQ(GfxGetRenderState(RS_FOGENABLE), 1u);
  EXPECT_EQ(GfxGetRenderState(RS_FOGCOLOR), 0u);
  GfxSetFogEnabled(0);
  gHazeEnabled = 0;
  GfxSetBlendMode(0, 1, 1, 1);
}

TEST_F(StatesTest, TheStartingStatesTurnOffStencilClipPlanesVertexBlendingAndFog) {
  const uint32_t states[8] = {RS_STENCILENABLE, RS_CLIPPING,    RS_EDGEANTIALIAS,           RS_CLIPPLANEENABLE,
                              RS_VERTEXBLEND,   RS_FOGENABLE,   RS_INDEXEDVERTEXBLENDENABLE, RS_LIGHTING};
  const uint32_t starting[8] = {0, 1, 0, 0, 0, 0, 0, 0};  // clipping stays on
  // Every state is first set to the opposite of its starting value; otherwise a state that
  // GfxSendInitialStates left out could match by chance.
  for (int i = 0; i < 8; ++i) GfxSetRenderState(states[i], starting[i] ? 0u : 1u);
  GfxFlushStates();
  // Proves that the opposite values reached the device, so the match further down can only come
  // from the initial states.
  for (int i = 0; i < 8; ++i) ASSERT_NE(DeviceState(states[i]), starting[i]) << states[i];
  GfxSendInitialStates();
  GfxFlushStates();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(DeviceState(states[i]), starting[i]) << states[i];
}

// The constant holds -1/(end - start) and end/(end - start). For 100 to 400 the factor z * x + y
// is 1 at z 100, 0.5 at z 250 and 0 at z 400.
TEST_F(StatesTest, FogRangeGoesToTheStatesAndTheShaderConstant) {
  GfxSetFog(0xFF112233u, 100.0f, 400.0f);
  float c90[4];
  ASSERT_EQ(gD3DDevice->GetVertexShaderConstant(90, c90, 1), kOk);
  EXPECT_FLOAT_EQ(c90[0], -1.0f / 300.0f);
  EXPECT_FLOAT_EQ(c90[1], 400.0f / 300.0f);
  EXPECT_FLOAT_EQ(c90[2], 0.5f);
  EXPECT_FLOAT_EQ(c90[3], 0.0f);
  EXPECT_EQ(GfxGetRenderState(RS_FOGVERTEXMODE), kFogLinear);
  float start, end;
  // Direct3D takes these two states as the bit pattern of a float in a 32-bit integer. The bytes
  // are copied back, not converted, so an exact comparison is right.
  uint32_t s = GfxGetRenderState(RS_FOGSTART), e = GfxGetRenderState(RS_FOGEND);
  std::memcpy(&start, &s, 4);
  std::memcpy(&end, &e, 4);
  EXPECT_EQ(start, 100.0f);
  EXPECT_EQ(end, 400.0f);
  EXPECT_EQ(gFogColour, 0xFF112233u);
}

TEST_F(StatesTest, AResetResendsEveryRequestedState) {
  GfxSetRenderState(RS_ALPHAREF, 0x33);
  GfxSetTextureStageState(2, TSS_ADDRESSV, kTaddressMirror);
  GfxFlushStates();
  // The scene is ended before the reset and begun again only after the states are put back.
  GfxEndScene();
  ASSERT_EQ(GfxResetDevice(), 0);  // the device starts from its defaults, the cache resends
  // No flush is called between the reset and this check, so the reset itself must have sent the
  // states.
  EXPECT_EQ(DeviceState(RS_ALPHAREF), 0x33u);
  uint32_t v = 0;
  gD3DDevice->GetTextureStageState(2, TSS_ADDRESSV, &v);
  EXPECT_EQ(v, kTaddressMirror);
  EXPECT_EQ(DeviceState(RS_LIGHTING), 0u);  // from the initial device state
  GfxSetTextureStageState(2, TSS_ADDRESSV, kTaddressWrap);
  GfxSetRenderState(RS_ALPHAREF, 0x80);
  GfxFlushStates();
  GfxBeginScene();
}

TEST_F(StatesTest, TheVertexShaderIsSetOnlyWhenItChanges) {
  // The cache may already hold 0x144 from earlier work, and the first set would then not reach the
  // device.
  GfxForgetVertexShader();
  GfxSetVertexShader(0x144);
  EXPECT_EQ(gD3DDevice->GetVertexShader(), 0x144u);
  gD3DDevice->SetVertexShader(0x142);  // behind the cache's back
  GfxSetVertexShader(0x144);           // the cache believes it is set
  EXPECT_EQ(gD3DDevice->GetVertexShader(), 0x142u);
  // Code that changes the shader directly on the device must do this, or the next set of the
  // remembered shader is skipped.
  GfxForgetVertexShader();
  GfxSetVertexShader(0x144);
  EXPECT_EQ(gD3DDevice->GetVertexShader(), 0x144u);
}

// The checks sit on the edges of the valid numbers and in the gaps between them. A range test
// would not be enough: 13, 64, 95 and 144 lie between valid render states, and 7 and 12 between
// valid stage states, yet all are refused.
TEST(StateNumbers, ValidRenderAndStageStates) {
  EXPECT_FALSE(IsValidRenderState(6));
  EXPECT_TRUE(IsValidRenderState(7));
  EXPECT_FALSE(IsValidRenderState(13));
  EXPECT_FALSE(IsValidRenderState(64));
  EXPECT_FALSE(IsValidRenderState(95));
  EXPECT_TRUE(IsValidRenderState(96));
  EXPECT_FALSE(IsValidRenderState(144));
  EXPECT_TRUE(IsValidRenderState(171));
  EXPECT_FALSE(IsValidRenderState(172));
  EXPECT_FALSE(IsValidStageState(0));
  EXPECT_TRUE(IsValidStageState(6));
  EXPECT_FALSE(IsValidStageState(7));
  EXPECT_FALSE(IsValidStageState(12));
  EXPECT_TRUE(IsValidStageState(28));
  EXPECT_FALSE(IsValidStageState(29));
}

}  // namespace
