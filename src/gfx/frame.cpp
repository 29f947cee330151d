/*
 * Starts the frame and fills what lies behind everything else: a cleared screen, a picture or a
 * sky dome. The top of a small mode stack decides what DrawBackground does; BeginFrame and
 * DrawBackground do nothing once gFrameBegun is set, so the first of them to start the frame wins.
 * Each start runs LimitRenderAhead, then TryBeginScene, whose answer is merged into gDeviceLost,
 * and clears only if the device is there. The card settings are read and written through one key
 * table.
 */
#include "gfx/frame.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/frame.h"
#include "base/keyedtext.h"
#include "gfx/batch.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/scene.h"
#include "gfx/states.h"
#include "gfx/view.h"
#include "services/world.h"

int32_t gBackgroundModes[kBackgroundModeSlots] = {};
int32_t gBackgroundTop = 0;
int32_t gFrameBegun = 0;
int32_t gDeviceLost = 1;
int32_t gClearDynamicTextures = 0;
int32_t gViewportMode = 0;
int32_t gBlockSurfaceIndex = 0;
Material* gBackgroundMaterial = nullptr;
int32_t gBackgroundSuppressed = 0;
CardConfig gCardConfig;

// ---------------------------------------------------------------------------
// Background modes

void PushBackgroundMode(int32_t mode) {
  if (gBackgroundTop >= kBackgroundModeSlots - 1) return;  // 15 above the base at most
  gBackgroundModes[++gBackgroundTop] = mode;
}

void PopBackgroundMode() {
  if (gBackgroundTop > 0) --gBackgroundTop;
}

// An overlay (mode 1) above the base stays on top: inserting 4 into 0, 1 gives 0, 4, 1.
void InsertBackgroundMode(int32_t mode) {
  if (gBackgroundModes[gBackgroundTop] == 1 && gBackgroundTop > 0) {
    PopBackgroundMode();
    PushBackgroundMode(mode);
    PushBackgroundMode(1);
  } else {
    PushBackgroundMode(mode);
  }
}

// Takes out the entry under an overlay: 0, 4, 1 becomes 0, 1. With 0, 1 the second pop stops at
// the base and the stack ends unchanged.
void RemoveBackgroundMode() {
  if (gBackgroundModes[gBackgroundTop] == 1 && gBackgroundTop > 0) {
    PopBackgroundMode();
    PopBackgroundMode();
    PushBackgroundMode(1);
  } else {
    PopBackgroundMode();
  }
}

void BackgroundStackClear() {
  gBackgroundTop = 0;
  gBackgroundModes[0] = 0;
}

int32_t CurrentBackgroundMode() { return gBackgroundModes[gBackgroundTop]; }

// ---------------------------------------------------------------------------
// Frame begin

void LimitRenderAhead() {
  // Set before the early return, so the frame counts as begun even with the limiter off or no
  // device.
  gFrameBegun = 1;
  const int32_t setting = gConfig.lagPrevent;
  if (setting == 0 || !gD3DDevice) return;
  plat::DeviceSurface* mine = gBlockSurfaces[gBlockSurfaceIndex & 1];
  if (mine) {
    GfxBeginRenderToSurface(mine, 0);
    GfxClear(0xFFFF0000u, 1);
    GfxEndRenderToTexture();
  }
  // The two surfaces take turns. With index 0, surface 0 is cleared now and surface 1, cleared one
  // frame earlier, is locked, so the wait is for the previous frame and not for this one.
  gBlockSurfaceIndex ^= 1;
  plat::DeviceSurface* other = gBlockSurfaces[gBlockSurfaceIndex];
  if (!other) return;
  // Reading what the previous frame drew makes the driver finish it first.
  const uint32_t flags = setting == 2 ? plat::kLockReadOnly : (plat::kLockReadOnly | plat::kLockNoSysLock);
  plat::LockedRect lr;
  if (other->LockRect(&lr, nullptr, flags) == plat::kOk) other->UnlockRect();
}

// The answer 0 does not mean that drawing is possible: a lost device shows in gDeviceLost alone.
int BeginFrame() {
  if (gFrameBegun) return gFrameBegun;
  LimitRenderAhead();
  const int lost = TryBeginScene();
  gDeviceLost |= lost;
  if (!lost) GfxClear(0, 3);
  return 0;
}

void DrawBackground(const ViewScale& scale) {
  if (gFrameBegun) return;
  const int32_t mode = CurrentBackgroundMode();
  if (mode == 4) {
    LimitRenderAhead();
    const int lost = TryBeginScene();
    gDeviceLost |= lost;
    if (!lost) GfxClear(gMakeColour(ViewBackgroundColour()), 3);
    return;
  }
  // Other modes leave gFrameBegun untouched, so the 3-D scene can still start the frame itself.
  if (mode != 0 && mode != 1) return;
  LimitRenderAhead();
  const int lost = TryBeginScene();
  gDeviceLost |= lost;
  if (lost) return;
  GfxClear(0, 3);
  if (!gBackgroundMaterial || gBackgroundSuppressed) return;
  const float savedBias = gMipBias;
  gMipBias = -1.0f;
  GfxBegin2D(gBackgroundMaterial);
  GfxSetRenderState(plat::RS_ZWRITEENABLE, 0);
  // The quad reaches one pixel size past each screen edge, so no border stays uncovered.
  const float x0 = -1.0f - scale.pixelSizeX, x1 = 1.0f + scale.pixelSizeX;
  const float y0 = -1.0f - scale.pixelSizeY, y1 = 1.0f + scale.pixelSizeY;
  const float u0 = 1.0f / 2048.0f, u1 = 0.9995117f;
  const float aspect = scale.screenAspect;
  // A centred band of the picture is shown to keep its proportions: aspect 0.75 gives v from 0.125
  // to 0.875. The limits keep sampling half a texel or more inside a picture up to 1024 texels
  // wide.
  const float v0 = std::max(0.5f - aspect / 2.0f, 1.0f / 2048.0f);
  const float v1 = std::min(0.5f + aspect / 2.0f, 0.9995117f);
  const uint32_t white = 0xFFFFFFFFu;
  const uint16_t a = GfxVertex2D(x0, y0, u0, v0, white);
  const uint16_t b = GfxVertex2D(x1, y0, u1, v0, white);
  const uint16_t c = GfxVertex2D(x1, y1, u1, v1, white);
  const uint16_t d = GfxVertex2D(x0, y1, u0, v1, white);
  GfxQuad(a, b, c, d);
  GfxFlush2D();
  // Depth writes come back after the flush, so the picture leaves the depth buffer clear for
  // whatever is drawn over it.
  GfxSetRenderState(plat::RS_ZWRITEENABLE, 1);
  gMipBias = savedBias;
}

// ---------------------------------------------------------------------------
// Sky dome

void DrawSkyDome(Material* material, float angle, float horizontalRadius, float height, uint32_t clearColour,
                 int clearFirst) {
  FixedMat3 rot;
  // 65536 units make a full turn, about 10430 per radian. The mask wraps negative angles: -1
  // radian becomes 55106.
  FixedMat3::RotationZ(rot, static_cast<uint32_t>(static_cast<int32_t>(angle * 10430.0f)) & 0xFFFFu);
  float r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = static_cast<float>(rot.m[i][j]) / 65536.0f;
  const uint32_t colour = material ? 0xFFFFFFFFu : gMakeColour(ViewBackgroundColour());
  // Without clearFirst the caller must have begun the scene already.
  if (clearFirst) {
    LimitRenderAhead();
    const int lost = TryBeginScene();
    gDeviceLost |= lost;
    if (lost) return;
  }
  // With the dome switched off the screen is cleared to the sky colour instead, even when
  // clearFirst is 0, so this has to run before other drawing.
  if (gConfig.skyRes == 0) {
    GfxClear(gMakeColour(ViewBackgroundColour()), 3);
    return;
  }
  const uint8_t fogWas = gFogEnabled;
  if (gHazeEnabled) GfxSetFogEnabled(0);
  if (clearFirst) GfxClear(clearColour, 3);
  GfxBegin3D(material);
  GfxSetRenderState(plat::RS_ZWRITEENABLE, 0);
  // The dome ignores depth and writes none, so later geometry covers it however small its radius
  // is.
  GfxSetRenderState(plat::RS_ZFUNC, plat::kCmpAlways);
  // Seen from inside: both windings are drawn.
  const uint32_t cullWas = GfxGetRenderState(plat::RS_CULLMODE);
  GfxSetRenderState(plat::RS_CULLMODE, plat::kCullNone);
  // Centring the dome on the eye keeps the sky from shifting as the camera moves.
  float eye[3];
  ViewEyePosition(eye);
  auto put = [&](float x, float y, float z, float u, float v) {
    const float wx = r[0][0] * x + r[0][1] * y + r[0][2] * z + eye[0];
    const float wy = r[1][0] * x + r[1][1] * y + r[1][2] * z + eye[1];
    const float wz = r[2][0] * x + r[2][1] * y + r[2][2] * z + eye[2];
    return GfxVertex3D(wx, wy, wz, u, v, colour);
  };
  const uint16_t apex = put(0.0f, 0.0f, height, 0.5f, 0.5f);
  uint16_t prev[32] = {}, cur[32] = {};
  for (int ring = 0; ring < 8; ++ring) {
    // Eight rings go down from the apex in steps of 11.25 degrees; ring 7 reaches 16384, a quarter
    // turn, and its height is set to exactly 0.
    const uint32_t polar = 2048u * static_cast<uint32_t>(ring + 1);
    const float sp = static_cast<float>(gSinTable[polar & 0xFFFF]) / 65536.0f;
    const float cp = static_cast<float>(gCosTable[polar & 0xFFFF]) / 65536.0f;
    const float ringHeight = ring == 7 ? 0.0f : height * cp;
    const float radius = horizontalRadius * sp;
    for (int k = 0; k < 32; ++k) {
      const uint32_t az = (1024u + 2048u * static_cast<uint32_t>(k)) & 0xFFFF;
      const float ca = static_cast<float>(gCosTable[az]) / 65536.0f;
      const float sa = static_cast<float>(gSinTable[az]) / 65536.0f;
      // Distance from the texture centre grows evenly with the polar angle: ring 3 (8192) lies at
      // 0.25 and the horizon (16384) at 0.5, where the circle touches the texture edges.
      const float u = 0.5f - static_cast<float>(polar) * ca / 32768.0f;
      const float v = 0.5f + static_cast<float>(polar) * sa / 32768.0f;
      cur[k] = put(radius * ca, radius * sa, ringHeight, u, v);
    }
    for (int k = 0; k < 32; ++k) {
      // The mask joins the last point of a ring to its first, closing the dome.
      const int k1 = (k + 1) & 31;
      if (ring == 0) GfxTriangle(cur[k], cur[k1], apex);
      else GfxQuad(cur[k], cur[k1], prev[k1], prev[k]);
    }
    std::memcpy(prev, cur, sizeof prev);
  }
  GfxFlush3D();
  GfxSetRenderState(plat::RS_CULLMODE, cullWas);
  GfxSetRenderState(plat::RS_ZFUNC, plat::kCmpLessEqual);
  GfxSetRenderState(plat::RS_ZWRITEENABLE, 1);
  if (gHazeEnabled) GfxSetFogEnabled(fogWas);
}

void DrawWorldSky(int clearFirst) {
  WorldSky sky;
  if (!World().GetWorldSky(&sky)) return;
  const uint32_t clear = clearFirst ? gMakeColour(ViewBackgroundColour()) : 0;
  DrawSkyDome(sky.material, sky.angle, sky.horizontalRadius, sky.height, clear, clearFirst);
}

// ---------------------------------------------------------------------------
// "card_cfg.txt"

namespace {

char gAdapterNameRead[513];

// The file gets the name of the adapter in use, not the name read from it earlier; with no adapter
// the name is empty.
void WriteAdapterName(std::string& out) {
  const AdapterInfo* ai = GetCurrentAdapterInfo();
  out = ai ? ai->identifier.description : "";
}

const KeyedTextKey kCardKeys[] = {
    IntKey("Adapter Select ", &gCardConfig.adapterSelect, 0, 7, 0),
    WithWriteValue(TextKey("Adapter Name ", gAdapterNameRead, ""), WriteAdapterName),
    IntKey("ZBD Select ", &gCardConfig.depthPreference, -1, 3, -1),
    IntKey("Simple Track ", &gCardConfig.simpleTrack, 0, 2, 0),
};

}  // namespace

void ReadCardConfig() {
  gCardConfig.carDetail = 0;
  KeyedTextFile::Read(kCardConfigFileName, kCardKeys);
}

bool WriteCardConfig() { return KeyedTextFile::Write(kCardConfigFileName, kCardKeys); }
