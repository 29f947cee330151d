/*
 * Moves gMainView as a free camera, either alone or keeping its place to a followed car, at a set
 * height above the ground. Open creates two path followers that Close deletes: the first guides
 * ground placement, the second picks visible cells and the light slot. Frame handles keys,
 * requests and projection by frame time, while StepEditorCameraInPhysics advances following and
 * smoothing in steps of 0.01 s. They meet in gFreeCameraProfiles, followPoint and the moved flags:
 * a set moved flag means the view's own position counts, not the smoothed one.
 */
#include "race/editorcamera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/config.h"
#include "base/fixedmath.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "base/simmath.h"
#include "base/texts.h"
#include "gfx/display.h"
#include "gfx/freecam.h"
#include "gfx/view.h"
#include "net/netstate.h"
#include "race/camera.h"
#include "race/gamesession.h"
#include "race/ingamekeys.h"
#include "race/racestate.h"
#include "services/ingamescreens.h"
#include "services/session.h"
#include "services/world.h"
#include "ui/buttons.h"
#include "vehicle/car.h"
#include "vehicle/rigidbody.h"
#include "world/editorview.h"
#include "world/follower.h"
#include "world/trackpath.h"
#include "world/trackworld.h"

EditorCamera* gEditorCamera = nullptr;

namespace {

using sim::kPi;
// Positions are fixed-point metres with 16 fraction bits, so 1.5 m is 98304.
constexpr int32_t kMetre = 65536;
constexpr float kHalfPi = kPi / 2.0f;
constexpr float kStepSeconds = 0.01f;
const UiColour kRowLook = {255, 255, 255, 0};

bool Dedicated() { return gDedicatedHost != 0 || !RunModeHasGraphics(); }
float Metres(int32_t v) { return static_cast<float>(v) / 65536.0f; }
bool Following() { return (static_cast<uint32_t>(gConfig.screenFlags) & kScreenFlagFollowCar) != 0; }
// Any view but the high one gives 0, the closed one too, so the index always fits the two-entry
// arrays.
int32_t ViewIndex() { return gEditorView.view == kEditorViewHigh ? 1 : 0; }
// Returned by reference, so a slider can edit the entry for the present view and follow state in
// place.
float& MoveSpeed() { return gEditorView.moveSpeed[ViewIndex()][Following() ? 1 : 0]; }

// The car's point the camera keeps its place to: its position ahead by its
// velocity over half the smoothing time.
void FollowPointOf(const Car& car, int32_t out[3]) {
  const float v[3] = {car.velocity.x, car.velocity.y, car.velocity.z};
  const int32_t p[3] = {car.position.x, car.position.y, car.position.z};
  // 32768 is half a metre in fixed point, which gives the half of the smoothing time: 20 m/s with
  // editorSoft 0.5 puts the point 5 m ahead.
  for (int i = 0; i < 3; ++i) out[i] = p[i] + RoundToInt(gConfig.editorSoft * v[i] * 32768.0f);
}

// Along a node's direction from the node to (x, y), metres.
float Along(const PathNode& n, int32_t x, int32_t y) {
  // The subtraction is done in 64 bits, since the difference of two far-apart 32-bit coordinates
  // can overflow.
  const float dx = static_cast<float>(static_cast<int64_t>(x) - n.x) / 65536.0f;
  const float dy = static_cast<float>(static_cast<int64_t>(y) - n.y) / 65536.0f;
  return dx * n.dir[0] + dy * n.dir[1];
}

// The follower moved along its path to the node pair that holds (x, y),
// its arrays following; located afresh when it has no node. False when it
// has no node afterwards.
bool MoveFollowerTo(PathFollower& f, int32_t x, int32_t y) {
  if (f.node < 0 || !f.path) f.Locate(x, y, 1);
  if (f.node < 0 || !f.path) return false;
  const std::vector<PathNode>& nodes = f.path->nodes;
  const int32_t count = static_cast<int32_t>(nodes.size());
  if (count < 2) return true;
  const bool closed = (f.path->flags & 1u) != 0;
  // The guard ends the walk after one round, as a closed path has no last node to stop at.
  for (int32_t guard = 0; guard < count; ++guard) {
    const int32_t next = f.NextNode();
    // On an open path the follower stops one node before the end, so a next node remains to form
    // the pair.
    if (!closed && next == count - 1) break;
    if (Along(nodes[static_cast<size_t>(next)], x, y) < 0.0f) break;
    f.node = next;
    f.ToggleNodeCells(f.node);
  }
  for (int32_t guard = 0; guard < count; ++guard) {
    if (Along(nodes[static_cast<size_t>(f.node)], x, y) >= 0.0f) break;
    if (!closed && f.node == 0) break;
    // Going back toggles the node being left, going forward the node being entered, so crossing
    // the same border both ways toggles the same node.
    f.ToggleNodeCells(f.node);
    f.node = f.node == 0 ? count - 1 : f.node - 1;
  }
  return true;
}

// Locates a follower at the view; when it cannot and the path has nodes,
// the view moves to the first node and it tries once more.
void LocateAtView(PathFollower& f) {
  View& v = gMainView;
  f.Reset();
  // The second follower is located after the first, so it starts from wherever this fallback has
  // put the view.
  if (f.Locate(v.position.x, v.position.y, 1) >= 0) return;
  const TrackPath* path = gTrackWorld ? gTrackWorld->currentPath : nullptr;
  if (!path || path->nodes.empty()) return;
  v.position.x = path->nodes[0].x;
  v.position.y = path->nodes[0].y;
  v.position.z = path->nodes[0].z + RoundToInt(gEditorView.cameraHeight * 65536.0f);
  f.Locate(v.position.x, v.position.y, 1);
}

// Profile 6 carries the roll; it is planned to come to rest at the new angle after editorSoft
// seconds.
void PlanRoll(float roll) { gFreeCameraProfiles[6].Plan(roll, 0.0f, gConfig.editorSoft); }

// The name of a car's driver; "none" without a car.
const char* DriverNameOf(const Car* car) {
  if (!car) return Tx(TX_3b_cvsnthng);
  for (int32_t i = 0; i < kMaxRaceSlots; ++i)
    if (gRaceState.slots[i].car == car) return gRaceState.slots[i].info.name;
  return Tx(TX_3b_cvsnthng);
}

Car* NearestCarToCamera() {
  Car* best = nullptr;
  float bestD2 = 0.0f;
  const View& v = gMainView;
  const int32_t n = std::clamp(gRaceState.slotCount, 0, kMaxRaceSlots);
  for (int32_t i = 0; i < n; ++i) {
    Car* car = gRaceState.slots[i].car;
    if (!car) continue;
    const float dx = Metres(car->position.x - v.position.x), dy = Metres(car->position.y - v.position.y),
                dz = Metres(car->position.z - v.position.z);
    const float d2 = dx * dx + dy * dy + dz * dz;
    // The first car is taken whatever its distance, and on a tie the lower slot stays. Without
    // cars the result is null.
    if (!best || d2 < bestD2) best = car, bestD2 = d2;
  }
  return best;
}

void FollowButton(void* owner, intptr_t, intptr_t) {
  auto* cam = static_cast<EditorCamera*>(owner);
  if (cam) cam->SetFollow(gGameSession, !Following());
}

void HeightChanged(void* owner, intptr_t, intptr_t) {
  auto* cam = static_cast<EditorCamera*>(owner);
  // While following in a running game no flag is needed: Step reads the height and places the
  // camera anew each time.
  if (cam && (!Following() || gPaused)) cam->moved = cam->movedWhilePaused = 1;
}

void RollChanged(void* owner, intptr_t, intptr_t) {
  auto* cam = static_cast<EditorCamera*>(owner);
  if (cam) PlanRoll(cam->roll);
}

void InvertButton(void*, intptr_t, intptr_t) { gConfig.screenFlags ^= static_cast<int32_t>(kScreenFlagInvertLook); }

}  // namespace

// Changes the field of view at a steady rate in the sine of its half angle. Only the six listed
// key combinations count; the rest, such as 4 with 7, return the value untouched, and Frame relies
// on this to see that nothing changed. Example: 90 degrees has sine 0.707; key 7 for 0.1 s makes
// it 0.737, about 95 degrees.
float StepEditorFov(float fov, bool k4, bool k5, bool k6, bool k7, float dt) {
  float rate = 0.0f;
  if (k7 && !k6 && !k5 && !k4) rate = 0.3f;
  else if (k6 && !k7 && !k5 && !k4) rate = 0.0333f;
  else if (k6 && k7 && !k5 && !k4) rate = 0.1f;
  else if (k5 && !k4 && !k6 && !k7) rate = -0.0333f;
  else if (k4 && !k5 && !k6 && !k7) rate = -0.3f;
  else if (k4 && k5 && !k6 && !k7) rate = -0.1f;
  else return fov;
  float s = std::sin(fov * kPi / 360.0f) + rate * dt;
  // Keeps asin well inside its domain; the final limits of 10 and 120 degrees are tighter than
  // these.
  s = std::clamp(s, 0.05f, 0.95f);
  return std::clamp(std::asin(s) * 360.0f / kPi, 10.0f, 120.0f);
}

// Turns a quarter turn per second up to 90 degrees either way. Both keys together bring the roll
// back to level and stop there: from 0.1 with a step of 0.157 it lands on 0, not beyond.
float StepEditorRoll(float roll, bool left, bool right, float dt) {
  const float step = kHalfPi * dt;
  if (left && right) {
    if (roll > 0.0f) return std::max(0.0f, roll - step);
    return std::min(0.0f, roll + step);
  }
  if (right) return std::min(kHalfPi, roll + step);
  if (left) return std::max(-kHalfPi, roll - step);
  return roll;
}

// Doubles or halves the height per second, so the rate suits low and high cameras alike: 2 m with
// up held for 0.5 s gives 2.83 m. Up wins when both keys are held.
float StepEditorHeight(float height, bool up, bool down, float highest, float dt) {
  if (up) return std::min(highest, height * std::pow(2.0f, dt));
  if (down) return std::max(kEditorLowestHeight, height * std::pow(0.5f, dt));
  return height;
}

// Returns whether both followers found a node. The followers and the open view state stay in place
// even when it returns false, so Close is still needed.
bool EditorCamera::Open(GameSession* session) {
  followers[0] = new PathFollower();
  followers[1] = new PathFollower();
  View& v = gMainView;
  UpdateViewDirection();
  gEditorView.view = kEditorViewLow;
  presetHeight[0] = gEditorView.cameraHeight;
  Refollow(session);
  LocateAtView(*followers[0]);
  LocateAtView(*followers[1]);
  gEditorView.visibleCells = followers[1]->cells[1];
  gEditorView.lightSlot = 0;
  v.pitch = static_cast<int16_t>(presetPitch[0]);
  gEditorView.fov = gConfig.editorFov;
  remoteEndMs = 0;
  // Makes the next Frame put the camera on the ground and start smoothing there, unless the game
  // is paused, when it is placed anyway.
  if (!Following()) moved = 1;
  else followedCar = session ? session->viewedCar : nullptr;
  ReleaseCameraPosition();
  return followers[0]->node >= 0 && followers[1]->node >= 0;
}

void EditorCamera::Close() {
  gMainView.roll = 0;
  // Read before the view is set to closed, which would give index 0 and store the high view's
  // values in the low view's place.
  const int32_t i = ViewIndex();
  presetHeight[i] = gEditorView.cameraHeight;
  presetPitch[i] = static_cast<uint16_t>(gMainView.pitch);
  gEditorView.view = kEditorViewClosed;
  // Let go before the followers are deleted, because it can point into their cell arrays.
  gEditorView.visibleCells = nullptr;
  gEditorView.lightSlot = 0;
  delete followers[0];
  delete followers[1];
  followers[0] = followers[1] = nullptr;
  followedCar = nullptr;
}

void EditorCamera::SetView(int32_t view) {
  if (view != kEditorViewLow && view != kEditorViewHigh) return;
  const int32_t i = ViewIndex();
  presetHeight[i] = gEditorView.cameraHeight;
  presetPitch[i] = static_cast<uint16_t>(gMainView.pitch);
  gEditorView.view = view;
  // The view constant is itself the index here, while the saving above uses ViewIndex; the two
  // must agree, low as 0 and high as 1.
  gEditorView.cameraHeight = presetHeight[view];
  gMainView.pitch = static_cast<int16_t>(presetPitch[view]);
}

// Keeps a copy until the next Frame applies it; a second request before then replaces the first.
void EditorCamera::Request(const EditorCameraRequest& r) {
  request = r;
  pendingRequest = 1;
}

// Keeps the camera within the path's limits, probes for ground near the path's height and sets the
// camera above the hit. Without a hit the height stays as it was and the result is false, though
// the sideways and end limits have still been applied.
bool EditorCamera::PlaceOnGround() {
  View& v = gMainView;
  // A first guess of the ground height, used when no path node gives a better one.
  int32_t pathZ = v.position.z - RoundToInt(gEditorView.cameraHeight * 65536.0f);
  uint8_t kind = 0;
  PathFollower* f = followers[0];
  if (f && MoveFollowerTo(*f, v.position.x, v.position.y)) {
    const std::vector<PathNode>& nodes = f->path->nodes;
    const int32_t count = static_cast<int32_t>(nodes.size());
    const PathNode& n = nodes[static_cast<size_t>(f->node)];
    const PathNode& m = nodes[static_cast<size_t>(count > 1 ? f->NextNode() : f->node)];
    kind = n.kind;
    const bool closed = (f->path->flags & 1u) != 0;
    float a = Along(n, v.position.x, v.position.y);
    float b = Along(m, v.position.x, v.position.y);
    // Not more than 2 m past the ends of an open path.
    if (!closed && f->node == 0 && a < -2.0f) {
      // At a = -5 this adds 3 m along the node's direction, which brings the camera to exactly 2 m
      // before the start.
      v.position.x += FloatToFixed((-2.0f - a) * n.dir[0]);
      v.position.y += FloatToFixed((-2.0f - a) * n.dir[1]);
    }
    if (!closed && count > 1 && f->NextNode() == count - 1 && b > 2.0f) {
      v.position.x -= FloatToFixed((b - 2.0f) * m.dir[0]);
      v.position.y -= FloatToFixed((b - 2.0f) * m.dir[1]);
    }
    // Measured again because the end limits may just have moved the camera.
    a = Along(n, v.position.x, v.position.y);
    b = Along(m, v.position.x, v.position.y);
    // The fraction of the way between the two nodes: a = 3 and b = -7 give 0.3. A path of one node
    // gives equal distances and so 0.
    const float t = a - b != 0.0f ? std::clamp(a / (a - b), 0.0f, 1.0f) : 0.0f;
    // At least 1 m inside the limits.
    const float left = n.leftLimit + (m.leftLimit - n.leftLimit) * t + 1.0f;
    const float right = n.rightLimit + (m.rightLimit - n.rightLimit) * t - 1.0f;
    const float dx = Metres(v.position.x - n.x), dy = Metres(v.position.y - n.y);
    const float lateral = dx * n.dir[1] - dy * n.dir[0];
    // Where the path is under 2 m wide the margins cross over, and the camera takes the middle
    // instead, as clamp needs ordered limits.
    const float kept = left <= right ? std::clamp(lateral, left, right) : (left + right) * 0.5f;
    if (kept != lateral) {
      v.position.x += FloatToFixed((kept - lateral) * n.dir[1]);
      v.position.y -= FloatToFixed((kept - lateral) * n.dir[0]);
    }
    pathZ = n.z + RoundToInt(static_cast<float>(m.z - n.z) * t);
  }
  bool hit = false;
  float above = gEditorView.cameraHeight;
  if (gTrackWorld) {
    const FixedVec3 start{v.position.x, v.position.y, pathZ - 4 * kMetre};
    const int32_t reach = (kind & 4) ? 16 * kMetre : 6 * kMetre;
    ContactHit h;
    h.Clear();
    hit = gTrackWorld->CollideObjectsAt(start, {0, 0, -reach}, h);
    // A miss is tried once more with 4 m of extra reach: 10 m instead of 6, or 20 instead of 16.
    if (!hit) {
      h.Clear();
      hit = gTrackWorld->CollideObjectsAt(start, {0, 0, -reach - 4 * kMetre}, h);
    }
    if (hit) {
      // During a remote move the height comes from its own profile, so the slider's value does not
      // disturb it.
      if (RemoteMoveLasts()) above = remoteHeight;
      v.position.z = h.point.z + RoundToInt(above * 65536.0f);
    }
  }
  // The visible objects by the camera's height above the ground.
  PathFollower* seen = followers[1];
  // Stays null without a hit, when the follower has given up, or from 2.61 m upwards; below that
  // the height picks one of two cell lists.
  gEditorView.visibleCells = nullptr;
  if (hit && seen && !seen->gaveUp) {
    if (above < 1.2f) gEditorView.visibleCells = seen->cells[0];
    else if (above < 2.61f) gEditorView.visibleCells = seen->cells[1];
  }
  if (!gEditorView.visibleCells) gEditorView.lightSlot = 0;
  return hit;
}

// Runs the camera for one frame. The order matters: keys first, so that a request overrides them,
// then the ground placement, and the projection once the position is final.
void EditorCamera::Frame(GameSession* session, const FrameTimes& t) {
  View& v = gMainView;
  // Stored first, because ApplyRequest counts the end of a remote move from it.
  gameTimeMs = t.gameTimeMs;
  const float dt = static_cast<float>(t.realMs) / 1000.0f;
  const bool following = Following();
  // 1. The arrow keys move the camera alone or while paused.
  if (!following || gPaused) {
    // Compared afterwards, so keys that leave the camera where it was cause no new placement.
    const FixedVec3 before = v.position;
    FreeCameraKeys(FloatToFixed(MoveSpeed()), t.realMs);
    if (before.x != v.position.x || before.y != v.position.y || before.z != v.position.z)
      moved = movedWhilePaused = 1;
  }
  // 2. A remote request.
  if (pendingRequest) {
    pendingRequest = 0;
    ApplyRequest(session, request);
  }
  // 3. The remote move's own field of view and height.
  if (RemoteMoveLasts()) {
    const float s = static_cast<float>(t.gameMs) / 1000.0f;
    // The remote move runs on game time, while the keys use real time and so also work during a
    // pause.
    fovProfile.Step(s);
    heightProfile.Step(s);
    remoteFov = fovProfile.position;
    remoteHeight = heightProfile.position;
    ApplyCameraSmoothing();
  } else {
    fovProfile.Reset(gConfig.editorFov, 0.0f);
    heightProfile.Reset(gEditorView.cameraHeight, 0.0f);
  }
  // 4. Onto the ground.
  if (gPaused) {
    PlaceOnGround();
    UpdateViewDirection();
    // Turns radians into 65536 units per turn: a quarter turn gives 16383. In a pause the roll
    // goes straight into the view, not through its profile.
    v.roll = static_cast<int16_t>(RoundToInt(roll * 10430.0f));
  } else if (!following && !RemoteMoveLasts() && moved) {
    PlaceOnGround();
    StartCameraSmoothing();
  }
  // 5. What is seen and the light slot.
  if (gGameMode != GameMode::kRaceStopped && followers[1] && MoveFollowerTo(*followers[1], v.position.x, v.position.y)) {
    const PathNode& n = followers[1]->path->nodes[static_cast<size_t>(followers[1]->node)];
    const float span = n.rightLimit - n.leftLimit;
    const float lateral = n.LateralOffset(v.position.x, v.position.y);
    // Splits the width into eight slots: with limits -10 and 10, a lateral of 3 gives 5.2 and so
    // slot 5. The right edge itself gives 8, which is clamped to 7.
    const float slot = span != 0.0f ? 8.0f * (lateral - n.leftLimit) / span : 0.0f;
    gEditorView.lightSlot = std::isfinite(slot) ? std::clamp(static_cast<int32_t>(slot), 0, 7) : 0;
  }
  // 6. The projection of the editor's field of view.
  moved = 0;
  gEditorView.fov = RemoteMoveLasts() ? remoteFov : gConfig.editorFov;
  // The editor's projection applies only while the matrix is built; the shared factor is put back
  // at once for its other users.
  const float savedFov = gFovFactor;
  gFovFactor = EditorProjectionWidth(gEditorView.fov);
  UpdateViewMatrix();
  gFovFactor = savedFov;
  // 7. Ctrl with the arrows: height and roll.
  if (gCtrlDown && (!following || gPaused)) {
    const bool up = gKeyState[kKeyUp] != 0, down = gKeyState[kKeyDown] != 0;
    if (up || down) {
      gEditorView.cameraHeight =
          StepEditorHeight(gEditorView.cameraHeight, up, down, gEditorView.HighestHeight(), dt);
      moved = movedWhilePaused = 1;
    }
    const bool left = gKeyState[kKeyLeft] != 0, right = gKeyState[kKeyRight] != 0;
    if (left || right) {
      roll = StepEditorRoll(roll, left, right, dt);
      PlanRoll(roll);
    }
  }
  // 8. The field-of-view keys.
  const float fov = StepEditorFov(gConfig.editorFov, gKeyState['4'] != 0, gKeyState['5'] != 0, gKeyState['6'] != 0,
                                  gKeyState['7'] != 0, dt);
  if (fov != gConfig.editorFov) {
    gConfig.editorFov = fov;
    gConfig.editorFovFactor = EditorProjectionWidth(fov);
  }
}

// Shifts the camera by as much as the car's follow point moved since the last step, adds the key
// movement, then puts it on the ground and smooths towards the result. Without a followed or
// viewed car it does nothing.
void EditorCamera::Step(GameSession* session) {
  Car* car = followedCar ? followedCar : (session ? session->viewedCar : nullptr);
  if (!car) return;
  View& v = gMainView;
  FixedVec3 e = v.position, d = v.backDir;
  // After a move by hand the view's own position is the starting point; taking the smoothed one
  // would undo that move.
  if (!moved) GetSmoothedCamera(&e, &d);
  int32_t point[3];
  FollowPointOf(*car, point);
  e.x += point[0] - followPoint[0];
  e.y += point[1] - followPoint[1];
  e.z += point[2] - followPoint[2];
  const bool up = gKeyState[kKeyUp] != 0, down = gKeyState[kKeyDown] != 0;
  const bool left = gKeyState[kKeyLeft] != 0, right = gKeyState[kKeyRight] != 0;
  if (!gCtrlDown) {
    // The view stores the direction backwards, so it is negated, then flattened and scaled to
    // length 1 to make key speed independent of pitch. Looking straight down leaves it zero, and
    // the keys then move nothing.
    float fx = -Metres(d.x), fy = -Metres(d.y);
    const float l = std::sqrt(fx * fx + fy * fy);
    if (l > 0.0f) fx /= l, fy /= l;
    // Speed is per second and a step is 0.01 s, so 40 gives 0.4 m per step.
    const float s = gEditorView.moveSpeed[ViewIndex()][1] * kStepSeconds;
    const float forward = (up ? s : 0.0f) - (down ? s : 0.0f);
    const float side = (right ? s : 0.0f) - (left ? s : 0.0f);
    // The sideways direction is (fy, -fx): facing along +y, right moves the camera along +x.
    e.x += FloatToFixed(fx * forward + fy * side);
    e.y += FloatToFixed(fy * forward - fx * side);
  } else {
    gEditorView.cameraHeight =
        StepEditorHeight(gEditorView.cameraHeight, up, down, gEditorView.HighestHeight(), kStepSeconds);
    if (left || right) {
      roll = StepEditorRoll(roll, left, right, kStepSeconds);
      PlanRoll(roll);
    }
  }
  for (int i = 0; i < 3; ++i) followPoint[i] = point[i];
  // Must be set before PlaceOnGround, which reads and corrects the view's position, and smoothing
  // starts from the corrected one.
  v.position = e;
  PlaceOnGround();
  StartCameraSmoothing();
}

// Leaves the view alone during a remote move, which Frame smooths itself, and after a move by hand
// that Frame has yet to place.
void EditorCamera::Apply() {
  if (!RemoteMoveLasts() && !moved) ApplyCameraSmoothing();
}

// A call during a pause clears the mark; a call once the game runs again resumes following from
// where the camera was moved to in between.
void EditorCamera::SyncFollowCar(GameSession* session) {
  if (gPaused) {
    movedWhilePaused = 0;
    return;
  }
  if (movedWhilePaused) Refollow(session);
}

// Restarts following from the view's present place. Without a viewed car the follow flag is
// dropped, and without the flag only the smoothing is reset.
void EditorCamera::Refollow(GameSession* session) {
  Car* car = session ? session->viewedCar : nullptr;
  if (!car) {
    gConfig.screenFlags &= ~static_cast<int32_t>(kScreenFlagFollowCar);
    followedCar = nullptr;
  }
  if (!Following()) {
    ResetCameraSmoothing();
    return;
  }
  View& v = gMainView;
  UpdateViewDirection();
  const float vel[3] = {car->velocity.x, car->velocity.y, car->velocity.z};
  // Read as arrays of three, which relies on x, y and z lying next to each other in that order.
  const int32_t* p = &v.position.x;
  const int32_t* b = &v.backDir.x;
  for (int i = 0; i < 3; ++i) {
    // Profiles 3 to 5 carry the position and 0 to 2 the direction. The position starts at the
    // car's velocity, so the camera moves along with the car at once.
    gFreeCameraProfiles[3 + i].Reset(Metres(p[i]), vel[i]);
    gFreeCameraProfiles[i].Reset(Metres(b[i]), 0.0f);
    // The goal lies where the car's speed would carry the camera: 20 m/s over 0.5 s is 10 m on,
    // reached still at 20 m/s.
    gFreeCameraProfiles[3 + i].Plan(Metres(p[i]) + vel[i] * gConfig.editorSoft, vel[i], gConfig.editorSoft);
    gFreeCameraProfiles[i].Plan(Metres(b[i]), 0.0f, gConfig.editorSoft);
  }
  PlanRoll(roll);
  StepCameraSmoothing(kStepSeconds);
  followedCar = car;
  // Starts the offset afresh; with an old point the next Step would shift the camera by the whole
  // distance driven since.
  FollowPointOf(*car, followPoint);
  movedWhilePaused = 0;
}

void EditorCamera::SetFollow(GameSession* session, bool on) {
  if (!on) {
    gConfig.screenFlags &= ~static_cast<int32_t>(kScreenFlagFollowCar);
    followedCar = nullptr;
    ResetCameraSmoothing();
    return;
  }
  Car* car = NearestCarToCamera();
  if (!car) return;
  gConfig.screenFlags |= static_cast<int32_t>(kScreenFlagFollowCar);
  followedCar = car;
  // Set before Refollow, which takes the car from the session and drops the follow flag when it
  // finds none.
  if (session) session->viewedCar = car;
  FollowPointOf(*car, followPoint);
  Refollow(session);
}

// Places the camera as requested, at once or over timeMs. When following, the position is an
// offset from the car, and the time becomes the lasting smoothing time instead of the length of
// one move.
void EditorCamera::ApplyRequest(GameSession* session, const EditorCameraRequest& r) {
  View& v = gMainView;
  v.heading = r.heading;
  v.pitch = r.pitch;
  const float requestedRoll = static_cast<float>(r.roll) * 2.0f * kPi / 65536.0f;
  gConfig.editorFov = std::isfinite(r.fov) ? std::clamp(r.fov, 10.0f, 120.0f) : gConfig.editorFov;
  uint32_t time = r.timeMs;
  if ((r.follow != 0) != Following()) {
    gConfig.screenFlags ^= static_cast<int32_t>(kScreenFlagFollowCar);
    // A switch between following and not following is made at once, since the old and new
    // positions are not on the same footing.
    time = 0;
  }
  Car* car = session ? session->viewedCar : nullptr;
  FixedVec3 target{r.position[0], r.position[1], r.position[2]};
  if (Following() && car) {
    int32_t point[3];
    FollowPointOf(*car, point);
    if (car == followedCar && time != 0) {
      target = {point[0] + r.position[0], point[1] + r.position[1], point[2] + r.position[2]};
    } else {
      target = {car->position.x + r.position[0], car->position.y + r.position[1], car->position.z + r.position[2]};
      // The view is moved first, because Refollow and LocateAtView both start from its position.
      v.position = target;
      Refollow(session);
      LocateAtView(*followers[0]);
      LocateAtView(*followers[1]);
      followedCar = car;
    }
  }
  // The height above the first ground found below the target.
  if (gTrackWorld) {
    // Probes of 6 m every 4 m overlap by 2 m, so ground at a border is not missed. If none is hit,
    // the height keeps its old value.
    for (int32_t z = target.z + 2 * kMetre; z > -16 * kMetre; z -= 4 * kMetre) {
      ContactHit h;
      h.Clear();
      if (gTrackWorld->CollideObjectsAt({target.x, target.y, z}, {0, 0, -6 * kMetre}, h)) {
        gEditorView.cameraHeight = Metres(target.z - h.point.z);
        break;
      }
    }
  }
  v.position = target;
  roll = std::clamp(requestedRoll, -kHalfPi, kHalfPi);
  if (!Following()) {
    if (time == 0) {
      v.roll = static_cast<int16_t>(RoundToInt(roll * 10430.0f));
      ResetCameraSmoothing();
      LocateAtView(*followers[0]);
      LocateAtView(*followers[1]);
    } else {
      const float saved = gConfig.editorSoft;
      const float seconds = static_cast<float>(time) / 1000.0f;
      // The shared smoothing time is lent to this one move and restored below, so the slider's
      // setting survives.
      gConfig.editorSoft = seconds;
      StartCameraSmoothing();
      fovProfile.Reset(gEditorView.fov, 0.0f);
      fovProfile.Plan(gConfig.editorFov, 0.0f, seconds);
      heightProfile.Reset(gEditorView.cameraHeight, 0.0f);
      heightProfile.Plan(gEditorView.cameraHeight, 0.0f, seconds);
      gFreeCameraProfiles[6].Plan(roll, 0.0f, seconds);
      gConfig.editorSoft = saved;
      remoteFov = fovProfile.position;
      remoteHeight = heightProfile.position;
    }
    // A request of 1500 ms at game time 12000 lasts until 13500; with time 0 the end is the
    // present moment.
    remoteEndMs = gameTimeMs + time;
  } else {
    // Kept to the slider's range: 300 ms gives 0.3 s, and 0 gives 0.1 s.
    gConfig.editorSoft = std::clamp(static_cast<float>(time) / 1000.0f, 0.1f, 2.5f);
    PlanRoll(roll);
  }
  // Set directly, because SetView would load the stored pitch and height over the requested ones.
  gEditorView.view = r.highView ? kEditorViewHigh : kEditorViewLow;
}

// Adds the editor's rows from *y downwards and leaves *y below the last one. Sliders get the
// addresses of the live values, so these must outlive the call.
void EditorCamera::DrawRows(GameSession* session, float x, float* y) {
  constexpr float kWidth = 0.5f, kHeight = 0.05f, kStep = 0.055f;
  auto slider = [&](float* target, float lo, float hi, const char* format, uint8_t style, ButtonAction action) {
    AddButton(this, x, *y, x + kWidth, *y + kHeight, PtrWord(target), FloatWord(lo), FloatWord(hi), PtrWord(format),
              style, &kRowLook, action);
    *y += kStep;
  };
  auto toggle = [&](const char* caption, const char* value, ButtonAction action) {
    AddButton(nullptr, x, *y, x + kWidth * 0.7f, *y + kHeight, 0, PtrWord(caption), 0, 0, kStyleLabel, &kRowLook,
              nullptr);
    AddButton(this, x + kWidth * 0.7f, *y, x + kWidth, *y + kHeight, 0, PtrWord(value), 0, 0, kStyleButton, &kRowLook,
              action);
    *y += kStep;
  };
  const bool high = gEditorView.view == kEditorViewHigh;
  slider(&MoveSpeed(), 1.0f, high ? 160.0f : 80.0f, high ? Tx(TX_3a_mvspd_hi) : Tx(TX_3a_mvspd_lo),
         kStyleFloatSlider, nullptr);
  // The followed car's driver, or the nearest car's when alone.
  const Car* shown = Following() ? followedCar : NearestCarToCamera();
  // Written into a member, since the row is given its address and a local buffer would be gone
  // after the call. The first form shows that the camera was moved during a pause.
  if (Following() && gPaused && movedWhilePaused)
    std::snprintf(followText, sizeof followText, "%s ^3(%s^3)", Tx(TX_3a_flwcar_c), DriverNameOf(shown));
  else
    std::snprintf(followText, sizeof followText, "%s (%s^8)", Tx(TX_3a_flwcar_c), DriverNameOf(shown));
  toggle(followText, Following() ? Tx(TX_3a_on_buttn) : Tx(TX_3a_off_butt), FollowButton);
  (void)session;
  slider(&gEditorView.cameraHeight, kEditorLowestHeight, gEditorView.HighestHeight(), Tx(TX_3a_height_v),
         kStyleFloatSlider, HeightChanged);
  slider(&roll, -kHalfPi, kHalfPi, Tx(TX_3g_roll_deg), kStyleAngleSlider, RollChanged);
  slider(&gConfig.editorSoft, 0.1f, 2.5f, Tx(TX_3a_smooth_v), kStyleFloatSlider, nullptr);
  toggle(Tx(TX_3a_invlok_c), (gConfig.screenFlags & kScreenFlagInvertLook) ? Tx(TX_3a_on_buttn) : Tx(TX_3a_off_butt),
         InvertButton);
  slider(&gConfig.editorFov, 10.0f, 120.0f, Tx(TX_3a_fov_valu), kStyleFloatSlider, nullptr);
}

// When following, Step sets the new goal before the profiles advance; otherwise they advance first
// and Apply copies the result to the view. The profiles also run without an editor camera.
void StepEditorCameraInPhysics(GameSession* session) {
  EditorCamera* cam = gEditorCamera;
  if (Following()) {
    if (cam) cam->Step(session);
    StepCameraSmoothing(kStepSeconds);
  } else {
    StepCameraSmoothing(kStepSeconds);
    if (cam) cam->Apply();
  }
}

void OpenLayoutEditorFromSession(GameSession* session) {
  if (!session || Dedicated() || !session->screen || session->screen->child) return;
  View& v = gMainView;
  Car* car = session->viewedCar;
  // In these modes the view starts at the car and faces its direction of travel; in the others the
  // heading is kept.
  if (car && (gViewMode == ViewMode::kFollow || gViewMode == ViewMode::kHeli || gViewMode == ViewMode::kTrackCamera)) {
    v.position = car->position;
    const float vx = car->velocity.x, vy = car->velocity.y;
    // Below 0.1 m/s the direction of travel means little, so the old heading stays. Moving along
    // -y gives heading 0 and along +x 16384; the mask wraps negative angles.
    if (vx * vx + vy * vy > 0.01f)
      v.heading = static_cast<uint16_t>(RoundToInt(std::atan2(vx, -vy) * 32768.0f / kPi) & 0xFFFF);
  } else if (car) {
    v.position = car->position;
  } else {
    FixedVec3 start;
    if (World().GetStartPosition(&start)) v.position = start;
  }
  session->freeView = 1;
  InGameScreens().OpenLayoutEditor(session->screen);
  // Takes the free view back when the editor did not open.
  if (!session->screen->child) session->freeView = 0;
}
