// Drawing one car for the current view: culling, the level of detail by
// distance, the car's lighting for the vertex shaders, the shadow flags, the
// cockpit objects, the driver with head turn and helmet, the wheels, the
// exposed suspension tubes and the body, the transparent parts and the name
// label deferred to the depth-sorted pass; the garage preview.
//
// What the drawing keeps for each car is its look (scene/carlook.h); this
// file holds the module state, the parts of a car's look and the drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "base/fixedmath.h"
#include "gfx/transform.h"
#include "scene/humans.h"

class Car;
struct Model;
struct RenderMesh;

// --- Module state -------------------------------------------------------------

// The draw cost of the frame's cars (4, 2 or 1 a car by its distance); the
// session resets it before the passes.
extern int32_t gCarDrawCost;
// 1 while the garage shows the force display: cars are drawn as kind 1 with
// their cockpit objects, driver and force arrows.
extern int32_t gDrawForces;
// 1 culls cars by the frustum and takes the shader path; previews switch it
// off (and draw the software path).
extern int32_t gFrustumCulling;
// The working level-of-detail scale of the current pass (distances are
// multiplied by it); the per-view pass sets it from the frame's scale.
extern float gLodScale;

// What the session keeps for the frame's car drawing.
struct CarDrawSession {
  // Set by the session before the cars; cleared by a car that draws its
  // steering wheel (the hands then hold it).
  uint8_t steeringHands = 0;
  // The viewed car's speed (m/s) in view modes 3 and 4, else 0.
  float viewedCarSpeed = 0.0f;
  // The pass is an outside view.
  uint8_t outsideView = 1;
};
extern CarDrawSession gCarDrawSession;

// --- Parts of the car's drawing -------------------------------------------------

// View kinds of DrawCar.
inline constexpr int32_t kCarDrawTubesOnly = 0;  // custom view, draw mode none
inline constexpr int32_t kCarDrawOverlay = 1;    // front-end overlay, custom view with wheels
inline constexpr int32_t kCarDrawCockpit = 2;
inline constexpr int32_t kCarDrawOutside = 3;
inline constexpr int32_t kCarDrawInside = 4;     // custom view from inside

// Car flag bits read by the drawing.
inline constexpr uint32_t kCarFlagNearParts = 1;      // steering wheel only close by
inline constexpr uint32_t kCarFlagSpareWheel = 8;
inline constexpr uint32_t kCarFlagNoWheelsInside = 32;  // no wheels and no shadow in kinds 2, 4
inline constexpr uint32_t kCarFlagTubes = 512;
inline constexpr uint32_t kCarFlagRearArms = 2048;
inline constexpr uint32_t kCarFlagFrontArms = 4096;

inline constexpr int32_t kCarMaxLevels = 4;
inline constexpr int32_t kCarLayerRecords = 8;

// An object of the cockpit: 2 steering wheel, 3 and 4 drawn from kind 2 up,
// 10 drawn from kind 2 up shifted by the eye adjustment of the view.
struct CockpitObject {
  int32_t type = 0;
  int32_t size = 0;           // 16.16 metres; skipped when size / distance < 769 / 65536
  FixedVec3 position{};       // car axes, 16.16
  uint16_t steerAngles[2] = {0, 0};  // the steering wheel's tilt: RotationZ, then RotationX
  RenderMesh* mesh = nullptr;  // not owned
};

// One of the eight material layers of the body, drawn again blended.
struct CarLayerRecord {
  Model* model = nullptr;  // present when set; not owned
  int32_t group = 0;
  uint8_t enabled = 0;
  uint8_t transparent = 0;
};

// A further figure in the car (passengers): the figure, its seat offset
// (metres, car axes) and its pose.
struct CarExtraFigure {
  const FigureEntry* figure = nullptr;
  float seat[3] = {0, 0, 0};
  PoseTrack pose;
};

// A tube of the exposed suspension or frame: from and to are chassis point
// indices, or -1..-6 the current wheel's outer, inner and centre points of
// the left and right wheel (-1 left outer, -2 right outer, -3 left inner,
// -4 right inner, -5 left centre, -6 right centre).
struct SuspensionTube {
  int16_t from = 0, to = 0;
  float radius = 0.02f;  // metres
  uint32_t flags = 1;    // bit 1: always drawn
};

// The aerodynamic records shown by the force display.
struct CarAeroRecord {
  Vec3 point{};  // car axes, metres
  Vec3 forces[2]{};
};

// The index of one of the car's twelve wheel models: front (axle 1) or
// rear (axle 0), left, centre or right by the side value, rim or outer.
int32_t WheelModelIndex(uint32_t axle, float side, bool outer);

// Draws the car for the current view (kinds kCarDraw*); key receives the
// car's camera distance (16.16), the depth key of the alpha pass.
void DrawCar(Car& car, int32_t kind, int32_t* key);
// The deferred transparent level and the label; with setBlend alpha
// blending is switched on first and off at the end.
void DrawCarDeferredAlpha(Car& car, bool setBlend);
// Centre = the wheel's position; inner and outer = centre -/+ half the
// tyre width along the axle (metres, car axes).
void GetWheelAxleEnds(const Car& car, int32_t wheel, Vec3* inner, Vec3* outer, Vec3* centre);
// The eye point from the animated driver, metres, car axes; false while
// the car has no driver figure.
bool DriverEyePoint(Car& car, float eye[3]);
// Chooses and loads the steering animation of the figure (a still pose
// when its file cannot be read); frees it without the figures.
void LoadSteerAnimations(Car& car);
// The tyre mesh of one wheel; it draws nothing.
void DrawTyre(const Car& car, int32_t wheel, const FixedFrame& frame, const Mat4& world);
// The force display of one tyre; through the force-vector seam.
void DrawTyreForce(const Car& car, int32_t wheel, const FixedFrame& frame, const FixedVec3& point, const Vec3& force,
                   float divisor);

// Draws a car outside any world (garage, selection screens): heading and
// turn in 65536ths of a turn, the look-at point and distance in 16.16.
void DrawCarPreview(Car& car, uint16_t heading, uint16_t turn, int32_t x, int32_t y, int32_t z, int32_t distance,
                    float fovFactor);
// Flips the device's cull direction (clockwise against counter-clockwise).
void FlipCullMode();
