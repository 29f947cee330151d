// The in-game session's rendered frame: the frame's game time turned into
// whole 10 ms physics frames (offline interleaved with the multiplayer steps,
// online as two catch-up loops), the steering force, and the drawing of the
// views (mirror pass, camera, sky, world and cars, mirror strip). A session
// whose running flag has dropped runs its exit sequence in the next frame;
// the frame in which it drops draws nothing more.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "audio/mixer.h"
#include "audio/soundengine.h"
#include "base/config.h"
#include "base/debuglog.h"
#include "base/fixedmath.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "services/hud.h"
#include "base/smallfiles.h"
#include "base/texts.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/material.h"
#include "gfx/states.h"
#include "gfx/texture.h"
#include "gfx/view.h"
#include "input/controls.h"
#include "input/forcefeedback.h"
#include "race/camera.h"
#include "race/gamesession.h"
#include "race/ingamekeys.h"
#include "race/racestate.h"
#include "race/scenedraw.h"
#include "race/sessionpackets.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/world.h"
#include "services/session.h"
#include "ui/modal.h"
#include "ui/screen.h"
#include "vehicle/car.h"

namespace session_parts {
void FillPhysicsParts(SessionFrameParts& p);
}

namespace {

bool Online() { return gMultiplayerOn != 0; }
bool Dedicated() { return gDedicatedHost != 0 || !RunModeHasGraphics(); }
bool Blocked() { return gNetHoldWord != 0 || gNetHoldFlag != 0; }
bool ChildOpen(const GameSession& s) { return s.screen && s.screen->child; }

int32_t SlotsInUse() {
  const int32_t n = gRaceState.slotCount;
  return n < 0 ? 0 : (n > 32 ? 32 : n);
}

// The lastFlag and remaining arguments of one due frame.
void DueFrameArguments(int64_t remaining, bool first, int32_t* lastFlag, int32_t* outRemaining) {
  if (remaining < 2) {
    *outRemaining = 1;
    *lastFlag = first ? 2 : 1;
  } else {
    *outRemaining = remaining > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(remaining);
    *lastFlag = 0;
  }
}

// One multiplayer step; false when it did not count (a step that does not
// advance gFramesDone would never end the loop).
bool StepMultiplayer() {
  const uint32_t before = gFramesDone;
  MultiplayerStep();
  return gFramesDone != before;
}

void LapDataNameBoxAnswer(ScreenBase*, const char* name, uint32_t) { LapDataNameEntered(name); }

void RunPhysicsFrame(GameSession& s, int32_t lastFlag, int32_t remaining) { s.PhysicsFrame(lastFlag, remaining); }
void RunUpdateLook(GameSession& s) { s.UpdateLook(); }
void RunExitSequence(GameSession& s) { s.RunExitSequence(); }
void OverlayHeader() {
  if (gGameSession) Hud().DrawOverlayHeader(gGameSession->viewedCar, gGameSession->screen);
}

// The listener of the car sound follows the camera.
void PlaceSoundListener(const GameSession& s) {
  SoundListener& l = gSoundListener;
  l.position = gMainView.position;
  l.orientation = gCameraFrame.m;
  l.velocity = s.viewedCar ? s.viewedCar->velocity : Vec3{0, 0, 0};
  l.car = s.viewedCar;
  l.viewKind = (gViewMode == ViewMode::kDriver || gViewMode == ViewMode::kCustom) ? 0 : (gViewMode == ViewMode::kTrackCamera ? 2 : 1);
  l.inside = s.eyeInside;
  l.valid = 1;
}

// The mirror strip: a quad across x -0.3..0.3 with the texture mirrored
// left-right, framed in black.
void DrawMirrorStrip(const GameSession& s, Material* material) {
  if (!material) return;
  const bool single = false;
  float k = s.lookAngle / (-3.14159265f / 8.0f);
  k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
  const float centre = single ? -0.65f : -0.8333f - k * 0.0666f;
  const float half = single ? 0.075f : 0.0833f;
  const float width = gDisplayWidth > 0 ? static_cast<float>(gDisplayWidth) : 640.0f;
  const float height = gDisplayHeight > 0 ? static_cast<float>(gDisplayHeight) : 480.0f;
  const float window = 0.5f * width * half / (height * 0.3f);
  const float v0 = 0.5f - window, v1 = 0.5f + window;
  const float f = 0.006f;
  GfxBegin2D(nullptr);
  const uint32_t black = 0xFF000000u;
  GfxQuad(GfxVertex2D(-0.3f - f, centre - half - f, 0, 0, black), GfxVertex2D(0.3f + f, centre - half - f, 0, 0, black),
          GfxVertex2D(0.3f + f, centre + half + f, 0, 0, black), GfxVertex2D(-0.3f - f, centre + half + f, 0, 0, black));
  GfxFlush2D();
  GfxBegin2D(material);
  const uint32_t white = 0xFFFFFFFFu;
  GfxQuad(GfxVertex2D(-0.3f, centre - half, 1, v0, white), GfxVertex2D(0.3f, centre - half, 0, v0, white),
          GfxVertex2D(0.3f, centre + half, 0, v1, white), GfxVertex2D(-0.3f, centre + half, 1, v1, white));
  GfxFlush2D();
}

Material* MirrorMaterial(int32_t mode) {
  return GfxGetMaterial(mode == 2 ? "MIRROR~V" : "MIRROR~T", 0, 0, 1, 0, nullptr);
}

// The mirror pass into its render target: a viewport of 512 x 384 at
// (128, 0), the far level of detail doubled.
void DrawMirrorPass(GameSession& s, float dt) {
  Material* material = MirrorMaterial(s.mirrorMode);
  if (!material || !material->texture) return;
  const MirrorPassSettings mirrorSettings;
  const float savedLod = s.lodDivisor;
  const float mirrorLod = gConfig.mirrLod > 0 ? gConfig.mainLod / static_cast<float>(gConfig.mirrLod) : 1.0f;
  s.lodDivisor = savedLod * (mirrorLod > 10.0f ? 10.0f : mirrorLod) * 0.5f;
  NamedTexture* target = material->texture;
  if (GfxBeginRenderToTexture(target, 1)) {
    uint32_t fog = 0;
    float start = 0, end = 0;
    World().EnvironmentFog(&fog, &start, &end);
    GfxClear(fog | 0xFF000000u, 3);
    HeadTracking::Update(&s, 1, dt);
    GfxSetViewport(128, 0, 512, 384);
    DrawCarsAndObjects(&s, &target, 0);
    GfxEndRenderToTexture();
    s.mirrorPassRan = 1;
  }
  s.lodDivisor = savedLod;
}

// A dashboard target's upper half as a panel at the bottom middle of the
// screen, two of its texels wide to one high.
void DrawDashboardPanel(NamedTexture* target) {
  Material* material = target ? GfxGetMaterial(target->name, 0, 0, 1, 0, nullptr) : nullptr;
  if (!material || !material->texture) return;
  const float width = gDisplayWidth > 0 ? static_cast<float>(gDisplayWidth) : 640.0f;
  const float height = gDisplayHeight > 0 ? static_cast<float>(gDisplayHeight) : 480.0f;
  const float half = 0.25f, tall = 0.25f * width / height;
  const uint32_t white = 0xFFFFFFFFu;
  GfxBegin2D(material);
  GfxQuad(GfxVertex2D(-half, 1.0f - tall, 0, 0, white), GfxVertex2D(half, 1.0f - tall, 1, 0, white),
          GfxVertex2D(half, 1.0f, 1, 0.5f, white), GfxVertex2D(-half, 1.0f, 0, 0.5f, white));
  GfxFlush2D();
}

void DrawFrame(GameSession& s, const FrameTimes& t) {
  const float dt = static_cast<float>(t.gameMs) * 0.001f;
  // The world is drawn over a 3-D background mode on a working device.
  const int32_t top = CurrentBackgroundMode();
  const bool world = top != 0 && top != 1 && top != 4 && !gDeviceLost && !gFrameBegun;
  // The level-of-detail fade by the cars drawn last frame.
  if (IsOutsideView() || gConfig.dynamicLod == 0.0f) {
    s.lightFade = 1.0f;
  } else {
    int32_t drawn = 0;
    const int32_t n = SlotsInUse();
    for (int32_t i = 0; i < n; ++i)
      if (gRaceState.slots[i].car && gRaceState.slots[i].car->drawn) ++drawn;
    float f = static_cast<float>(drawn - 4) * (1.0f / 124.0f);
    f = f < 1.0f ? f : 1.0f;
    f = 1.0f - f * gConfig.dynamicLod;
    f = f < 1.0f ? f : 1.0f;
    f = f * f;
    f = f > 0.1f ? f : 0.1f;
    s.lightFade = 0.667f * s.lightFade + 0.333f * f;
  }
  s.lodDivisor = s.lightFade > 0.0f ? s.lightFade : 1.0f;
  // The mirror pass in the cockpit views.
  s.mirrorPassRan = 0;
  s.mirrorMode = 0;
  const bool cockpit = gViewMode == ViewMode::kDriver || gViewMode == ViewMode::kCustom;
  if (world && !s.freeView && s.viewedCar && cockpit && s.lookMode != 4) {
    int32_t mode = gViewMode == ViewMode::kDriver ? gConfig.mirrorInternal : gCarView.customMirrorMode;
    if (s.lookMode != 0) mode &= 1;
    if (s.mirrorLookBack) mode |= 2;
    s.mirrorMode = mode;
    if (mode) DrawMirrorPass(s, dt);
  }
  // The viewed car's dashboard in the cockpit view, and in the custom view
  // with the eye inside the car.
  NamedTexture* dashboardPanel = nullptr;
  if (world && !s.freeView && s.viewedCar && cockpit && s.lookMode != 4 && IsDashboardShown() &&
      (gViewMode != ViewMode::kCustom || s.eyeInside))
    dashboardPanel = Hud().DrawDashboard(s.viewedCar, s.frameRate);
  // The camera and the sound listener after it.
  if (!s.freeView) {
    if (s.lapDataRequest && !ChildOpen(s)) {
      s.lapDataRequest = 0;
      if (s.screen)
        ShowTextEntry(s.screen, LapDataNameBoxAnswer, Tx(TX_3a_namenldf), 32, 0, nullptr, 0, TextEntryMode::kFileName,
                      nullptr);
    }
    if ((!ChildOpen(s) || top == 1) && world) {
      FieldOfViewKeys(&s, t.realMs);
      Camera::Setup(&s, dt);
      // The outside view's key zoom and rotation hold for this view matrix
      // and projection only.
      if (!cockpit) UpdateOutsideCamera(&s, dt);
      const float savedFov = gFovFactor;
      const int16_t savedRoll = gMainView.roll;
      if (!cockpit) {
        gFovFactor = savedFov * OutsideCameraFovScale(&s);
        gMainView.roll = OutsideCameraRoll(&s);
      }
      UpdateViewMatrix();
      gFovFactor = savedFov;
      gMainView.roll = savedRoll;
      if (s.BeginWorldFrame(top) && cockpit) SetViewportMode();
      PlaceSoundListener(s);
    }
  }
  // The sky.
  if (world && (top == 2 || top == 3)) {
    if (gDeviceLost) return;
    DrawWorldSky(0);
  }
  // The main pass, the mirror strip, and the depth test back to normal.
  if (world) {
    s.BeginWorldFrame(2);
    DrawCarsAndObjects(&s, nullptr, s.freeView);
    GfxSetViewport(0, 0, 0, 0);
    if (s.mirrorPassRan && s.mirrorMode >= 2 && s.lookMode == 0) DrawMirrorStrip(s, MirrorMaterial(s.mirrorMode));
    if (dashboardPanel) DrawDashboardPanel(dashboardPanel);
  }
  GfxSetRenderState(23, 4);
  // The 2-D overlay over the view.
  if (world && !gDeviceLost) Hud().DrawDashboardOverlay(s.viewedCar, s.localCar, gViewMode == ViewMode::kCustom ? (s.eyeInside ? 4 : 3) : 0, s.screen);
}

}  // namespace

MirrorPassSettings::MirrorPassSettings() {
  for (int32_t* v : {&gConfig.noTrees, &gConfig.noFlags, &gConfig.noRubber, &gConfig.lowResWheels}) *v *= 2;
}

MirrorPassSettings::~MirrorPassSettings() {
  for (int32_t* v : {&gConfig.noTrees, &gConfig.noFlags, &gConfig.noRubber, &gConfig.lowResWheels}) *v /= 2;
}

bool SteeringForceFilter::Step(float force, float x, int32_t stepNum, float* send) {
  if (stepNum <= 0) return false;
  if (!std::isfinite(force) || !std::isfinite(filtered)) {
    filtered = 0.0f;
    lastStep = 0;
    changeCounter = 0;
    *send = 0.0f;
    return true;
  }
  force = force < -1.0f ? -1.0f : (force > 1.0f ? 1.0f : force);
  const float k = x < 1.0f ? 0.2f : (x <= 5.0f ? x * 0.2f : 1.0f);
  filtered = k * force + (1.0f - k) * filtered;
  const int32_t step = RoundToInt(static_cast<float>(stepNum) * filtered);
  if (step == lastStep) return false;
  ++changeCounter;
  const int32_t d = step > lastStep ? step - lastStep : lastStep - step;
  const int32_t need = d < 3 ? 16 : (d < 6 ? 8 : (d < 12 ? 4 : (d < 24 ? 2 : 1)));
  if (changeCounter < need) return false;
  changeCounter = 0;
  lastStep = step;
  *send = static_cast<float>(step) / static_cast<float>(stepNum);
  return true;
}

void NearCarList::Insert(Car* car, float d2) {
  int32_t at = 0;
  while (at < count && distanceSq[at] < d2) ++at;
  if (at >= 4) return;
  const int32_t last = count < 4 ? count : 3;
  for (int32_t i = last; i > at; --i) {
    cars[i] = cars[i - 1];
    distanceSq[i] = distanceSq[i - 1];
  }
  cars[at] = car;
  distanceSq[at] = d2;
  if (count < 4) ++count;
}

bool NearCarList::Contains(const Car* car) const {
  for (int32_t i = 0; i < count; ++i)
    if (cars[i] == car) return true;
  return false;
}

namespace {

float DistanceSq(const FixedVec3& a, const FixedVec3& b) {
  const float dx = static_cast<float>(a.x - b.x) * (1.0f / 65536.0f);
  const float dy = static_cast<float>(a.y - b.y) * (1.0f / 65536.0f);
  const float dz = static_cast<float>(a.z - b.z) * (1.0f / 65536.0f);
  return dx * dx + dy * dy + dz * dz;
}

void FillNearCars(NearCarList& list, const FixedVec3& from, const Car* except) {
  list.Clear();
  const int32_t n = SlotsInUse();
  for (int32_t i = 0; i < n; ++i) {
    Car* car = gRaceState.slots[i].car;
    if (car && car != except) list.Insert(car, DistanceSq(car->position, from));
  }
}

}  // namespace

void GameSession::NearestCarsToCamera() { FillNearCars(nearCars, gMainView.position, nullptr); }

void GameSession::NearestCarsToCar(const Car* car) {
  if (!car) {
    nearCars.Clear();
    return;
  }
  FillNearCars(nearCars, car->position, car);
}

int32_t GameSession::BeginWorldFrame(int32_t backgroundMode) {
  if (backgroundMode == 2 || backgroundMode == 3) {
    if (gDeviceLost) return 0;
    if (!gFrameBegun) BeginFrame();
    return gDeviceLost ? 0 : 1;
  }
  return gDeviceLost ? 0 : 1;
}

SessionFrameParts DefaultSessionFrameParts() {
  SessionFrameParts p{};
  p.physicsFrame = RunPhysicsFrame;
  p.updateLook = RunUpdateLook;
  p.draw = DrawFrame;
  p.overlayHeader = OverlayHeader;
  p.exitSequence = RunExitSequence;
  p.setSteerForce = SetSteerForce;
  session_parts::FillPhysicsParts(p);
  return p;
}

SessionFrameParts gSessionFrameParts = DefaultSessionFrameParts();

void GameSession::Tick(const FrameTimes& t) {
  SessionFrameParts& parts = gSessionFrameParts;
  const bool online = Online();
  // A deferred race action runs once no guest is connecting.
  RunDeferredRaceAction();
  // The overlay pushed at the start goes after 50 frames (200 online).
  if (overlayPushed && !Dedicated() && sessionFrame > (online ? 200u : 50u)) {
    PopBackgroundMode();
    overlayPushed = 0;
  }
  // An exit of the program ends the race first.
  if (gExitState == ExitState::kRequested) {
    if (!online) {
      Session().RequestEndRace();
      gExitState = ExitState::kRequestedWhileHosting;
    } else if (!gGuestConnecting) {
      gExitState = ExitState::kRequestedWhileHosting;
      Network().GuestLeave();
      guestLeaveMs = t.nowMs;
    }
  } else if (gExitState == ExitState::kRequestedWhileHosting && online && !gIsHost && gConnectedToHost && t.nowMs - guestLeaveMs >= 4000) {
    Network().GuestLeave();
    guestLeaveMs = t.nowMs;
  }
  // Without a viewed car the view moves to one.
  if (!viewedCar) CycleViewedCar(this, 0);
  // The exit sequence frees the session.
  if (!running) {
    parts.exitSequence(*this);
    return;
  }
  // A replay restart request is dropped. A pending automatic join is tried
  // while the local driver is out of the race.
  replayRestartRequest = 0;
  if (gAutomaticJoin && !gRaceState.HasLocalDriver()) {
    gAutomaticJoin = 0;
    Network().TryJoinRace();
  }
  const bool child = ChildOpen(*this);
  // The session clock, which ramps the steering force in; with no screen
  // open the free view ends and the clock starts again.
  sessionClock += static_cast<float>(t.gameMs) / 1000.0f;
  if (freeView && !child) {
    freeView = 0;
    sessionClock = 0.0f;
  }
  // The force feedback runs only while the player drives.
  const bool forceAllowed = localCar && !gPaused && !spectating && (!child || keepForceWithChild) && !localCar->noForce;
  if (!forceAllowed) {
    sessionClock = 0.0f;
    if (gConfig.controlType == 1) ForceFeedbackIdleTick(t.realMs);
  }
  if (!child) keepForceWithChild = 0;
  // The pointer: hidden while the mouse is over the race unless the
  // names list or the sound editor wants it. A screen over the race keeps
  // it (the program draws no pointer of its own).
  if (!Dedicated()) {
    const bool hide = gMouseInClient && !child && gConfig.showNames != 1 && Hud().PanelMode() != InRacePanel::kEngineEditor;
    if (hide != (cursorHidden != 0)) {
      cursorHidden = hide ? 1 : 0;
      ShowMouseCursor(!hide);
    }
  }
  // The frame-time history and the frame rate.
  gCurrentView = &gMainView;
  std::memmove(frameTimes + 1, frameTimes, sizeof frameTimes - sizeof frameTimes[0]);
  frameTimes[0] = t.realMs;
  int64_t sum = 0;
  for (int32_t ms : frameTimes) sum += ms;
  frameRate = sum > 0 ? 16.0f / (static_cast<float>(sum) * 0.001f) : 0.0f;
  // The car-sound stream stops while paused, sped up or in the background;
  // a paused multiplayer replay moves its start on.
  if (gPaused || gGameClock.gameSpeed != 1.0f || gWindowInactive) StopCarSoundStream();
  if (gMprPlaying && gPaused) gSessionStartMs += static_cast<uint32_t>(t.gameMs);
  // The network's frame (forced when a horn or light word changed).
  if (online && !gMprPlaying) NetworkFrame(controls.hornChanged || controls.flashChanged ? 1 : 0);
  // The assigned controls and the look keys of the cockpit views.
  useControllerButtons = (!child && !gShiftDown) ? 1 : 0;
  PollAssignedControls();
  controls.car = localCar;
  controls.keysAllowedForActions = static_cast<uint8_t>(useControllerButtons);
  controls.frameGameMs = t.gameMs;
  lookMode = 0;
  mirrorLookBack = 0;
  if (!Dedicated() && viewedCar && (gViewMode == ViewMode::kDriver || gViewMode == ViewMode::kCustom)) {
    const int keys = static_cast<int>(useControllerButtons);
    if (IsActionPressed(12, keys)) {
      lookMode = 4;
    } else {
      const bool left = IsActionPressed(10, keys) != 0, right = IsActionPressed(11, keys) != 0;
      lookMode = left && right ? 1 : (left ? 2 : (right ? 3 : 0));
    }
  }
  bool first = true;
  if (!online) {
    // Offline: the frames due since the session's start.
    const int32_t past = static_cast<int32_t>(t.gameTimeMs - gSessionStartMs);
    const uint32_t due = past > 0 ? static_cast<uint32_t>(past) / 10u : 0u;
    while (gFramesDone < due) {
      ++gSessionFrame;
      if (gFlushedFrame < gSessionFrame) FlushGamePackets(1);
      if (!StepMultiplayer()) break;
      if (!gPaused) {
        int32_t lastFlag = 0, remaining = 1;
        DueFrameArguments(static_cast<int64_t>(due) - gFramesDone + 1, first, &lastFlag, &remaining);
        first = false;
        parts.physicsFrame(*this, lastFlag, remaining);
      } else {
        parts.updateLook(*this);
      }
    }
  } else {
    // Online: the multiplayer steps whose blocks are in, then the race frames
    // up to the session clock.
    controls.hornChanged = 0;
    controls.flashChanged = 0;
    if (!gMprPlaying)
      while (static_cast<int64_t>(gFramesDone) < static_cast<int64_t>(gSessionFrame) - gFrameDelay &&
             AllConnectionsAhead()) {
        if (!StepMultiplayer()) break;
        SendRateReport();
      }
    const uint32_t target = gSessionFrame > gRaceStartFrame ? gSessionFrame - gRaceStartFrame : 0;
    while (gRaceState.created && gGameMode == GameMode::kLive && !Blocked() && gRaceState.raceFrame < target) {
      const uint32_t raceFrame = gRaceState.raceFrame;
      if (gMprPlaying) gFramesDone = raceFrame;
      if (Dedicated()) {
        parts.worldStep();
        parts.endFrame(*this);
      }
      nearCars.Clear();
      if (!Dedicated()) {
        if (freeView) NearestCarsToCamera();
        else NearestCarsToCar(viewedCar);
      }
      const int32_t n = SlotsInUse();
      for (int32_t i = 0; i < n; ++i) {
        RaceSlot& slot = gRaceState.slots[i];
        if (!slot.carStatePending || slot.carStateFrame > raceFrame) continue;
        slot.carStatePending = 0;
        if (slot.car && slot.car->parked)
          slot.car->ApplyNetworkState(slot.carStatePacket, static_cast<int32_t>(sizeof slot.carStatePacket),
                                      static_cast<int32_t>(slot.carStateFrame));
      }
      if (!Dedicated()) {
        int32_t lastFlag = 0, remaining = 1;
        DueFrameArguments(static_cast<int64_t>(target) - raceFrame, first, &lastFlag, &remaining);
        first = false;
        parts.physicsFrame(*this, lastFlag, remaining);
      }
      if (gRaceState.raceFrame == raceFrame) break;  // nothing counted the frame
    }
    // The position packets of the cars driven here, 12 a second.
    if (!gMprPlaying && gGameMode == GameMode::kLive && !Blocked() && Network().VoteAllowsAction() && gRaceState.raceFrame >= 100)
      SendCarPositionPackets(OwnConnectionId(), gRaceState.raceFrame, 12);
  }
  // The steering force of a wheel.
  if (localCar && !gPaused && gConfig.controlType == 1 && forceAllowed) {
    const float ramp = sessionClock >= 2.0f ? 1.0f : sessionClock / 2.0f;
    const float force =
        gConfig.ffStrength * localCar->steeringTorqueSum * localCar->steerForceFactor * ramp * 0.0002f;
    float send = 0.0f;
    if (steeringForce.Step(force, localCar->speed, gConfig.ffStepNum, &send)) parts.setSteerForce(send);
  }
  // The host's emergency restart.
  if (online && !gMprPlaying) HostEmergencyRestart();
  // A session that stopped during its steps draws nothing more.
  if (!running) return;
  if (Dedicated() || Blocked()) {
    // A dedicated or blocked session draws only the overlay's header.
    DebugLog("Exit : quick draw");
    parts.overlayHeader();
    DebugLog("Exit : return");
    return;
  }
  // The trees sway in the wind while the game runs and trees are drawn.
  if (gRunMode == RunMode::kInteractive && !gPaused && gConfig.noTrees != 2) World().StepSwaySphere(t.gameMs);
  parts.draw(*this, t);
  // A menu or box opened over the race draws over it.
  if (screen && screen->child) screen->RunChild();
}
