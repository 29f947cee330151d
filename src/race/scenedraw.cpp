/*
 * Draws the 3-D scene of one view, for the main view or the mirror, in a single run through the
 * race slots. Drawing a car yields a depth key, under which the car joins the depth-sorted list if
 * it has see-through parts or a label; the viewed car also yields the range of path nodes worth
 * drawing. That range, the number of shadow textures made and the visibility choice then go to the
 * track draw as one request. The camera frame and current view must be set beforehand, and the
 * detail scale, the car-draw settings and the depth list are globals shared with the drawing code.
 */
#include "race/scenedraw.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/mainwindow.h"
#include "base/report.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "base/textutil.h"
#include "gfx/worlddrawhook.h"
#include "gfx/colour.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/effects.h"
#include "gfx/gametextures.h"
#include "gfx/model.h"
#include "gfx/scenemisc.h"
#include "gfx/shadows.h"
#include "gfx/states.h"
#include "gfx/view.h"
#include "race/camera.h"
#include "race/gamesession.h"
#include "race/racestate.h"
#include "scene/carlook.h"
#include "net/network.h"
#include "services/session.h"
#include "services/world.h"
#include "ui/font.h"
#include "vehicle/car.h"
#include "scene/cardraw.h"
#include "vehicle/catalogue.h"
#include "world/knowledge.h"

namespace {

constexpr float kLabelLift = 1.5f;        // metres above the smoothed position
constexpr float kLabelNear = 0.25f;       // metres: nearer is not labelled
constexpr float kLabelMain = 60.0f;       // the main view's label distance
constexpr float kLabelMirror = 12.0f;     // the mirror's
constexpr float kLabelSize = 0.3f;
constexpr float kLabelMargin = 0.225f;    // metres around the text's half width
// Upper bound of the detail scale once the session's divisor is applied: a scale of 2 with the
// divisor 0.1 would give 20 and is held at 10.
constexpr float kLodScaleCap = 10.0f;

// A world point (metres) in camera space: the camera's rotation times the
// point less the eye.
void CameraSpace(const float world[3], float out[3]) {
  const View& v = *gCurrentView;
  const float d[3] = {world[0] - static_cast<float>(v.position.x) / 65536.0f,
                      world[1] - static_cast<float>(v.position.y) / 65536.0f,
                      world[2] - static_cast<float>(v.position.z) / 65536.0f};
  for (int i = 0; i < 3; ++i) {
    // Matrix and eye are fixed point with 65536 as 1. Row 2 is the camera's forward axis, so
    // out[2] is the depth that the label code uses as its distance.
    const int32_t* r = gCameraFrame.m.m[i];
    out[i] = (static_cast<float>(r[0]) * d[0] + static_cast<float>(r[1]) * d[1] + static_cast<float>(r[2]) * d[2]) /
             65536.0f;
  }
}

// Squared metres are enough because the values are only compared with each other. The subtraction
// is done on the fixed-point integers, before the conversion to float, which keeps small distances
// exact far from the world's origin.
float EyeDistanceSq(const Car& car) {
  const View& v = *gCurrentView;
  const float dx = static_cast<float>(car.position.x - v.position.x) / 65536.0f;
  const float dy = static_cast<float>(car.position.y - v.position.y) / 65536.0f;
  const float dz = static_cast<float>(car.position.z - v.position.z) / 65536.0f;
  return dx * dx + dy * dy + dz * dz;
}

// The shadow-error notice: state 1 (a shadow texture failed) is reported
// once and becomes 2; shadows stay off until the textures are reset.
void ReportShadowError() {
  if (gDynamicShadowsOff != 1) return;
  Reports().ShowMessage("Warning : shadow error", gUiPalette.orange);
  gDynamicShadowsOff = 2;
}

// The knowledge display follows the viewed car: a new car code loads its
// file ("data\knw\<track>_<car>.knw"); a failure switches the display off.
void UpdateKnowledgeDisplay(GameSession& s, const Car* viewed) {
  if (!s.knowledgeDisplay || !viewed) return;
  // The same car as at the last successful load needs no work, so the file is not read again every
  // frame.
  if (std::strncmp(viewed->code, s.knowledgeCarCode, sizeof s.knowledgeCarCode) == 0) return;
  Session().ClearKnowledge();
  // Forgotten before the load is tried, so a failure leaves no code behind and switching the
  // display on again makes a new attempt.
  s.knowledgeCarCode[0] = 0;
  // The name is built from catalogue codes only (remote cars name theirs).
  char code[4] = {};
  // Three characters go into four zeroed bytes, so the code ends in a null whatever follows it in
  // the car.
  std::memcpy(code, viewed->code, 3);
  if (CarIndexByCode(code) < 0) {
    s.knowledgeDisplay = 0;
    return;
  }
  char path[64];
  MakeKnowledgeFileName(path, sizeof path, code);
  const int32_t r = Session().LoadKnowledge(path, viewed->halfWidth);
  // The result has three cases: 0 shows a message with the path, a negative value clears the
  // knowledge and says nothing, and both switch the display off; a positive value counts as
  // loaded.
  if (r == 0) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %s", Tx(TX_3a_cnocolon), path);
    Reports().ShowMessage(line, gUiPalette.lightRed);
    s.knowledgeDisplay = 0;
    return;
  }
  if (r < 0) {
    Session().ClearKnowledge();
    s.knowledgeDisplay = 0;
    return;
  }
  std::memcpy(s.knowledgeCarCode, code, sizeof s.knowledgeCarCode);
}

// The visibility list of the main pass's track draw.
void ChooseVisibility(const GameSession& s, const Car* viewed, TrackDrawRequest& r) {
  // With no viewed car the node is -1, and the branches that need a node then leave the request's
  // default visibility as it is.
  const int32_t node = viewed ? viewed->pathNode : -1;
  switch (gViewMode) {
    case ViewMode::kHeli:
      return;
    case ViewMode::kTrackCamera:
      // A camera object set in the session wins over the path's own cameras, which are used only
      // with a valid camera index and a node.
      if (s.trackCameraObject) {
        r.visibility = TrackVisibility::kTrackCamera;
        r.trackCamera = s.trackCameraObject;
      } else if (s.trackCameraIndex >= 0 && World().PathHasCameras() && node >= 0) {
        r.visibility = TrackVisibility::kPathCamera;
        r.node = node;
      }
      return;
    default:
      if (node < 0) return;
      r.visibility = gViewMode == ViewMode::kFollow ? TrackVisibility::kPathOutside : TrackVisibility::kPathInside;
      r.node = node;
      return;
  }
}

}  // namespace

// For the distances 9, 4, 4 the list grows as 0, then 1 0, then 2 1 0, because the strict
// comparison puts an equal distance in front. The result holds indices into the caller's array,
// not slot numbers.
int32_t ChooseNearestCasters(const float* distanceSq, int32_t n, int32_t out[kMaxShadowCasters]) {
  // Insertion into a list kept sorted, nearest first; only the first 8
  // places can matter.
  int32_t order[kMaxShadowCasters + 1];
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t at = 0;
    while (at < kept && distanceSq[order[at]] < distanceSq[i]) ++at;
    // Eight nearer cars are already listed, so this one cannot be among the chosen.
    if (at >= kMaxShadowCasters) continue;
    // While there is room the shift opens a new last place; once 8 are kept it starts at place 7
    // and so drops the farthest. It runs from the end downwards so that no index is overwritten
    // before it has moved.
    const int32_t last = kept < kMaxShadowCasters ? kept : kMaxShadowCasters - 1;
    for (int32_t k = last; k > at; --k) order[k] = order[k - 1];
    order[at] = i;
    if (kept < kMaxShadowCasters) ++kept;
  }
  for (int32_t k = 0; k < kept; ++k) out[k] = order[k];
  return kept;
}

// With m = 60 the label is solid up to 48 m; at 51 m the fade takes 3 * 255 / 12, rounded to 64,
// and leaves 191. The clamp holds distances past m at 0. m must be above zero, since it is part of
// the divisor.
uint32_t LabelAlpha(float d, float m) {
  if (d <= 0.8f * m) return 255;
  const int32_t a = 255 - RoundToInt((d - 0.8f * m) * 255.0f / (0.2f * m));
  return a < 0 ? 0u : a > 255 ? 255u : static_cast<uint32_t>(a);
}

// With 100 nodes, n = 5, range = 36 and s = 0.5, looking ahead (d = 1) gives 5 to 42, sideways (d
// = 0) 69 to 42, and back (d = -1) 69 to 6. A first node greater than the last means that the
// range runs across the end of the path.
void VisibleNodeRange(int32_t n, int32_t count, int32_t range, float d, float s, int32_t* first, int32_t* last) {
  if (count <= 0) {
    *first = *last = 0;
    return;
  }
  n %= count;
  // The C++ remainder takes the sign of the dividend, so a negative n needs one count added to
  // land in 0 to count - 1.
  if (n < 0) n += count;
  // range may exceed the node count on a short path: wrap as often as needed.
  const int32_t behind = ((n - range) % count + count) % count;
  *first = d < s ? behind : n;
  *last = d <= -s ? (n + 1) % count : (n + 1 + range) % count;
}

int32_t ViewedCarKind(const GameSession& s, ViewMode viewMode) {
  switch (viewMode) {
    case ViewMode::kDriver:
      return s.ownCarOverlay ? kCarDrawOverlay : kCarDrawCockpit;
    case ViewMode::kCustom: {
      const int32_t k = s.customViewKind;
      // A stored kind outside these four falls back to the outside drawing instead of being passed
      // on.
      return k == 0 || k == 1 || k == 3 || k == 4 ? k : kCarDrawOutside;
    }
    default:
      return kCarDrawOutside;
  }
}

void DrawCarLabel(RaceSlot* slot, int32_t mirror) {
  if (!slot || !slot->car) return;
  Car& car = *slot->car;
  CarLook& look = LookOf(car);
  // Emptied first, so that every early return below leaves no label; the caller takes an empty
  // text to mean that there is nothing to draw.
  look.labelText[0] = 0;
  const float p[3] = {car.smoothedPosition[0].position, car.smoothedPosition[1].position,
                      car.smoothedPosition[2].position + kLabelLift};
  float v[3];
  CameraSpace(p, v);
  if (v[2] <= kLabelNear) return;
  float d = v[2];
  // A half factor below 1 shortens the distance used for both the limit and the fade: at 0.5 a car
  // 100 m away counts as 50 m and is still labelled in the main view.
  if (gCurrentView->halfFactor < 1.0f) d *= gCurrentView->halfFactor;
  const float m = mirror ? kLabelMirror : kLabelMain;
  if (d >= m) return;

  const char* name = slot->info.name;
  // Holding Ctrl and Shift shows the connection's name in place of the driver's. The index is
  // checked against both the current count and the table's size.
  if (gCtrlDown && gShiftDown && slot->info.connectionIndex < gConnectionCount && slot->info.connectionIndex < kMaxConnections)
    name = ConnectionName(slot->info.connectionIndex);
  char plain[24];
  // The precision stops the read after 23 characters, so the copy fits the buffer with its null
  // even if the stored name fills its field.
  std::snprintf(plain, sizeof plain, "%.23s", name);
  name = ToDisplayName(plain, gCodePageIndex);
  char* text = look.labelText;
  const size_t size = sizeof look.labelText;
  // The first match decides: a non-zero label kind shows the lag text, then comes the car's own
  // status text, then the lag while the net log is on, and last the bare name.
  if (look.labelKind != 0)
    // A translation with other conversions than the English one is not used.
    std::snprintf(text, size, MatchingFormat(Tx(TX_3a_lagvalue), gTranslations[TX_3a_lagvalue].english),
                  static_cast<double>(car.networkLag));
  else if (car.statusText[0])
    std::snprintf(text, size, "%s^8 (%.31s)", name, car.statusText);
  else if (gMultiplayerOn && Network().NetLogOn())
    std::snprintf(text, size, "%s^8 (%.2f)", name, static_cast<double>(car.networkLag));
  else
    std::snprintf(text, size, "%s", name);

  // Half the text's width serves twice: as the radius of the visibility test around the centre,
  // and as the shift from the centre to the text's starting edge.
  const float w = MeasureText(text, kLabelSize, gCodePageIndex) * 0.5f;
  const FixedVec3 centre = {FloatToFixed(v[0]), FloatToFixed(v[1]), FloatToFixed(v[2])};
  if (FrustumTestSphere(centre, FloatToFixed(w + kLabelMargin)) == kFrustumOutside) {
    text[0] = 0;
    return;
  }
  look.labelColour = (LabelAlpha(d, m) << 24) | (160u << 16) | (240u << 8) | 80u;
  look.labelMirrored = mirror ? 1 : 0;
  // The mirror image is reversed, so its text starts on the other side: with the centre at 2 and w
  // = 0.5 it starts at 2.5 instead of 1.5.
  look.labelPosition[0] = mirror ? v[0] + w : v[0] - w;
  look.labelPosition[1] = v[1];
  look.labelPosition[2] = v[2];
}

void DrawShadowCasters(GameSession* session, int32_t* count, NamedTexture** mirrorTexture) {
  *count = 0;
  const bool mirror = mirrorTexture != nullptr;
  const Car* viewed = session ? session->viewedCar : nullptr;
  Car* cars[32];
  float distance[32];
  int32_t n = 0;
  // The two local arrays hold 32 cars, which caps the slots looked at.
  const int32_t slots = gRaceState.slotCount < 32 ? gRaceState.slotCount : 32;
  for (int32_t i = 0; i < slots; ++i) {
    Car* car = gRaceState.slots[i].car;
    if (!car) continue;
    // Last pass's records are not this pass's.
    LookOf(*car).shadowReceiverMask = 0;
    // The mirror pass does not draw the viewed car, so it gives it no shadow either.
    if (!LookOf(*car).sunShadow || (mirror && car == viewed)) continue;
    cars[n] = car;
    distance[n] = EyeDistanceSq(*car);
    ++n;
  }
  int32_t chosen[kMaxShadowCasters];
  const int32_t k = ChooseNearestCasters(distance, n, chosen);
  for (int32_t i = 0; i < k; ++i) {
    CarLook& look = LookOf(*cars[chosen[i]]);
    // Bit i ties the car to shadow texture i, the one it casts into; the masks were cleared in the
    // loop above, for cars that are not chosen as well.
    look.shadowReceiverMask |= 1u << i;
    ShadowTexture& r = gShadowTextures[i];
    r.enabled = 1;
    r.isProjector = 0;
    r.projectorTexture = nullptr;
    r.casterCount = 0;
    r.height = static_cast<float>(look.groundHeight) / 65536.0f;
    // The body at its drawn level (the detail word's low byte is level + 1).
    const int32_t level = static_cast<int32_t>(look.shadowDetail & 0xFFu) - 1;
    // A low byte of 3 means level 2, while 0 gives -1: no body was drawn. The texture then stays
    // enabled but has no caster.
    if (look.bodyModel && level >= 0) {
      ShadowCaster& c = r.casters[r.casterCount++];
      c.model = look.bodyModel;
      c.group = level;
      c.ownWorld = 1;
      c.world = look.worldMatrix;
    }
    r.lightPosition[0] = static_cast<float>(look.sunShadowLight.x) / 65536.0f;
    r.lightPosition[1] = static_cast<float>(look.sunShadowLight.y) / 65536.0f;
    r.lightPosition[2] = static_cast<float>(look.sunShadowLight.z) / 65536.0f;
    // A colour word: red in the low byte.
    r.colour[0] = static_cast<uint8_t>(gUiPalette.black);
    r.colour[1] = static_cast<uint8_t>(gUiPalette.black >> 8);
    r.colour[2] = static_cast<uint8_t>(gUiPalette.black >> 16);
  }
  *count = k;
  if (k <= 0) return;
  // Making the shadow textures changes the target and viewport, so the mirror pass keeps its
  // viewport here, closes its scene, and afterwards binds its texture again before beginning a new
  // one.
  const plat::Viewport saved = gViewport;
  if (mirror) GfxEndScene();
  RenderShadowTextures(k, 1, gShadowTextureSize);
  if (mirror) {
    GfxEndScene();
    if (*mirrorTexture) GfxBeginRenderToTexture(*mirrorTexture, 1);
    GfxSetViewportRecord(saved);
    GfxBeginScene();
  }
}

void DrawCarsAndObjects(GameSession* session, NamedTexture** mirrorTexture, int32_t freeCamera) {
  // This exit comes before any shared state is changed. Past it the function must run to its end,
  // where the detail scale and the mirror pointer are put back.
  if (gNetHoldWord || gNetHoldFlag || !session) return;
  GameSession& s = *session;
  const bool mirror = mirrorTexture != nullptr;

  // Fog from the track's current environment.
  if (gConfig.hazeEffect == 1) {
    uint32_t colour = 0;
    float start = 0, end = 0;
    const int32_t fog = World().EnvironmentFog(&colour, &start, &end);
    // A negative answer leaves the fog state as it was.
    if (fog > 0) {
      GfxSetFogEnabled(1);
      GfxSetFog(colour | 0xFF000000u, start, end);
    } else if (fog == 0) {
      GfxSetFogEnabled(0);
    }
  }
  // The number plates changed since the last pass.
  RenderNumberPlates();
  // Nothing inside the mirror pass renders into the mirror itself.
  NamedTexture* mirrorTarget = mirror ? *mirrorTexture : nullptr;
  if (mirror) *mirrorTexture = nullptr;
  // The pass's detail scale.
  const float savedLod = gLodScale;
  if (s.lodDivisor > 0.0f) gLodScale /= s.lodDivisor;
  if (gLodScale > kLodScaleCap) gLodScale = kLodScaleCap;
  // An empty depth-sort list for the pass.
  gDepthSortList.Clear();
  // Labels.
  const bool labels = s.interfaceShown && Network().VoteAllowsAction() && !s.cinematic;
  Car* viewed = s.viewedCar;
  // From inside the car its own label is left out; in an outside view no car is excepted.
  const Car* unlabelled = IsOutsideView() ? nullptr : viewed;

  gCarDrawSession.outsideView = IsOutsideView() ? 1 : 0;
  gCarDrawSession.viewedCarSpeed = viewed && (gViewMode == ViewMode::kDriver || gViewMode == ViewMode::kCustom) ? viewed->speed : 0.0f;

  // The cars in slot order.
  int32_t firstNode = 0, lastNode = 0;
  const int32_t slots = gRaceState.slotCount < 32 ? gRaceState.slotCount : 32;
  for (int32_t i = 0; i < slots; ++i) {
    RaceSlot& slot = gRaceState.slots[i];
    Car* car = slot.car;
    if (!car) continue;
    int32_t key = 0;
    if (car == viewed && !freeCamera) {
      // In the mirror pass the viewed car is not drawn, but its node is still needed for the range
      // below.
      if (!mirror) DrawCar(*car, ViewedCarKind(s, gViewMode), &key);
      const int32_t count = World().PathNodeCount();
      if (count > 0 && car->pathNode >= 0 && car->pathNode < count) {
        const int32_t range = mirror ? 18 : 36;
        // These defaults pass both tests in VisibleNodeRange, so views from outside the car get
        // nodes behind as well as ahead.
        float d = 0.0f, sn = 1.0f;
        if (mirror || gViewMode == ViewMode::kDriver || gViewMode == ViewMode::kCustom) {
          float dir[3] = {0, 1, 0};
          World().PathNodeDirection(car->pathNode, dir);
          const int32_t* fwd = gCameraFrame.m.m[2];
          d = (static_cast<float>(fwd[0]) * dir[0] + static_cast<float>(fwd[1]) * dir[1] +
               static_cast<float>(fwd[2]) * dir[2]) / 65536.0f;
          // sin(fov / 2) from the projection factor 2 tan(fov / 2).
          const float h = gFovFactor * 0.5f;
          // d is the cosine of the angle between the view and the path. Nothing behind the car can
          // be in sight once that angle plus half the field of view is at most 90 degrees, which
          // is d >= sin(fov / 2). A factor of 2 gives h = 1 and 0.7071, the value the mirror uses.
          sn = mirror ? 0.70710677f : h / std::sqrt(1.0f + h * h);
        }
        VisibleNodeRange(car->pathNode, count, range, d, sn, &firstNode, &lastNode);
      }
    } else {
      // Kept across the drawing of another car, so that the hands setting is the same afterwards.
      const uint8_t hands = gCarDrawSession.steeringHands;
      DrawCar(*car, kCarDrawOutside, &key);
      gCarDrawSession.steeringHands = hands;
    }
    const CarLook& look = LookOf(*car);
    // Kind -1 is never labelled, kind 0 follows the names option, and other kinds are shown even
    // with names switched off.
    if (labels && car != unlabelled && look.labelKind != -1 && !(look.labelKind == 0 && gConfig.showNames == 0))
      DrawCarLabel(&slot, mirror ? 1 : 0);
    if (look.deferredAlphaLevel >= 0 || look.labelText[0]) {
      if (DepthSortEntry* e = gDepthSortList.Insert(key)) {
        e->object = car;
        e->kind = 1;
      }
    }
  }

  // The computer drivers' knowledge of the viewed car.
  UpdateKnowledgeDisplay(s, viewed);

  // Shadows of the nearest cars.
  int32_t shadowCount = kNoShadowPass;
  // Without a shadow pass the count stays at kNoShadowPass, which the track draw can tell from 0,
  // a pass that found no caster.
  if (gConfig.shadowMode > 0 && World().HasShadowLights()) {
    if (gDynamicShadowsOff == 0)
      DrawShadowCasters(session, &shadowCount, mirror ? &mirrorTarget : nullptr);
    else
      ReportShadowError();
  }
  // The detail scale back.
  gLodScale = savedLod;

  // The track world.
  TrackDrawRequest request;
  request.freeCamera = freeCamera;
  request.knowledge = s.knowledgeDisplay ? Session().KnowledgeHolder() : nullptr;
  // The free camera is not tied to the viewed car's node, so neither the node range nor the shadow
  // count is filled in for it.
  if (freeCamera) {
    request.visibility = TrackVisibility::kFreeView;
  } else {
    request.shadowCount = shadowCount;
    request.firstNode = firstNode;
    request.lastNode = lastNode;
    if (!mirror) ChooseVisibility(s, viewed, request);
  }
  World().DrawTrackWorld(request);
  World().DrawMovableObjects();
  if (!mirror) RunWorldDrawHook();
  DrawParticles();
  // The mirror target back.
  if (mirror) *mirrorTexture = mirrorTarget;
}
