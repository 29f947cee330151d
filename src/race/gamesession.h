// The in-game session: the frame of a race on screen. This record holds
// what the camera, the views and the driver's look read and write; the
// session's own frame and race work complete it.
#pragma once

#include <cstdint>

#include "base/frame.h"
#include "gfx/scenemisc.h"
#include "input/drivercontrols.h"
#include "services/input_devices.h"
#include "services/session.h"
#include "vehicle/physicsworld.h"
#include "world/follower.h"

class Car;
struct ScreenBase;
struct GameSession;
struct RaceSlot;

// The steering force of a wheel, filtered and rate-limited (the session's
// frame): the filtered force, the last step sent and the change counter.
struct SteeringForceFilter {
  float filtered = 0.0f;
  int32_t lastStep = 0;
  int32_t changeCounter = 0;

  // One frame's force (-1..1 after clamping) at the car's speed value `x`
  // with "FF Step Num " `stepNum`. True when a new force is to be sent, with
  // *send = step / stepNum. A non-finite force or filter sends 0 and starts
  // the filter again; a step count of 0 or less sends nothing.
  bool Step(float force, float x, int32_t stepNum, float* send);
};

// The up to four cars nearest the free camera or the viewed car, nearest
// first (squared distances in metres).
struct NearCarList {
  int32_t count = 0;
  Car* cars[4] = {};
  float distanceSq[4] = {};

  void Clear() { count = 0; }
  // A car enters before the first entry that is not nearer; with four
  // listed, the farthest drops out.
  void Insert(Car* car, float d2);
  bool Contains(const Car* car) const;
  // The car leaves the list; the others keep their order.
  void Remove(const Car* car);
};

// The head tracker's block: the last frame signature, the polls since it
// last changed (0..30), and the tracker's record of the last poll.
struct HeadTrackerBlock {
  int16_t lastSignature = 0;
  uint16_t staleCount = 0;
  HeadTrackerData data = {};
};

struct GameSession {
  // --- The frame and the physics frame (race/sessionframe.cpp,
  // race/physicsframe.cpp). The near-car list is read by the remote cars'
  // detail choice through the session provider.
  int32_t frameTimes[16] = {};  // real ms of the last 16 frames, newest first
  float frameRate = 0.0f;       // 16 / (sum x 0.001), 0 while the sum is 0
  SteeringForceFilter steeringForce;
  float lightFade = 1.0f;       // level-of-detail factor of the drawing
  NearCarList nearCars;
  int32_t displayCountdowns[2] = {0, 0};  // frames: the overlay's yellow and blue flag holds (hud/overlay.h)
  uint8_t replayFreeze = 0;     // the single-player replay player has reached the end
  uint8_t mirrorPassRan = 0;    // this frame's mirror pass and its mode
  int32_t mirrorMode = 0;
  uint32_t guestLeaveMs = 0;    // when a leaving guest last said goodbye

  // The whole rendered frame with its one reading of the clocks.
  void Tick(const FrameTimes& times);
  // One 0.01 s step of the game; lastFlag 0 more follow in this rendered
  // frame, 1 the last of several, 2 the only one; remaining >= 1.
  void PhysicsFrame(int32_t lastFlag, int32_t remaining);
  void UpdateLook();
  void EndPhysicsFrame();
  // Background modes 2 and 3 begin the world's drawing once; 0 when the
  // device is lost.
  int32_t BeginWorldFrame(int32_t backgroundMode);
  void NearestCarsToCamera();
  void NearestCarsToCar(const Car* car);
  bool InNearCarList(const Car* car) const { return nearCars.Contains(car); }

  // --- Read and written by the in-game camera (race/camera.cpp) ----------
  ScreenBase* screen = nullptr;
  Car* localCar = nullptr;
  Car* viewedCar = nullptr;
  const void* trackCameraObject = nullptr;
  int32_t trackCameraIndex = -1;
  float trackCameraZoom = 1.0f;
  int32_t trackCameraState = 0;
  uint8_t externalCamera = 0;
  MotionProfile externalProfiles[6];  // head x, y, z, yaw, pitch, roll
  float pitchBase = 0;
  float lookAngle = 0;  // smoothed look yaw, radians
  float headOffset[3] = {0, 0, 0};  // metres, car axes
  float headYaw = 0, headPitch = 0, headRoll = 0;
  uint8_t mouseCaptured = 0;
  uint8_t eyeInside = 0;
  int32_t customViewKind = 0;
  int32_t lookMode = 0;  // 0 ahead, 1 side, 2 left, 3 right, 4 behind
  float cameraZoom = 1.0f;
  MotionProfile zoomProfiles[2];
  HeadTrackerBlock tracker;
  uint8_t freeView = 0;
  uint8_t forbidOutsideViews = 0;  // race option: no outside view of the own car

  // --- Read and written by the per-view drawing (race/scenedraw.cpp) ------
  uint8_t interfaceShown = 1;    // the in-game interface is shown
  uint8_t cinematic = 0;         // cinematic camera: no name labels
  uint8_t knowledgeDisplay = 0;  // the computer drivers' knowledge is drawn
  char knowledgeCarCode[4] = {};  // the car code whose knowledge is loaded
  uint8_t ownCarOverlay = 0;     // a front-end page draws the own car over the cockpit view
  float lodDivisor = 1.0f;       // the dynamic level-of-detail divisor


  // --- The session's start, race start and exit (race/sessionstart.cpp,
  // race/sessionexit.cpp); read by the frame, the local driver controls and
  // the race and session provider. The look spring's smoothed angle is
  // lookAngle above; the outside view's distance is cameraZoom.
  uint32_t running = 0;          // 0 makes the next frame run the exit sequence
  uint32_t logoReleased = 0;     // the title logo is loaded again at exit
  const char* savedBackground = nullptr;  // the screen's background name, restored at exit
  char tempReplayName[32] = {};   // a replay file to delete at exit (offline)
  uint32_t menuBackground = 0;   // a replay behind the main menu
  uint32_t cameraPositionSet = 0;
  int32_t fovKeyTime = 0;
  uint32_t useControllerButtons = 0;
  float sessionClock = 0;        // seconds since the (re)start
  float lookTarget = 0, lookVelocity = 0;
  uint32_t cameraTargets[6] = {};
  uint8_t spectating = 0;
  uint8_t replayRestartRequest = 0;
  uint8_t cursorHidden = 0;
  uint8_t keepForceWithChild = 0;
  uint32_t sessionFrame = 0;     // physics frames since the session started
  uint32_t lapDataRequest = 0;
  uint32_t mirrorLookBack = 0;
  int32_t lastLookMode = 0;
  // The local driver controls' record: the car, the horn and flash sends
  // (cleared at each start; the frame flushes them) and the four toggle
  // latches (1 at each start: a key held through the start does not toggle).
  DriverControls controls;
  uint8_t overlayPushed = 0;     // background mode 1 pushed by this session
  uint8_t keepViewMode = 0;
  ObjectList physicsObjects = {};
  // The cars' path followers (a car points at one while it exists).
  PathFollower followers[32];
  uint32_t nextSkinCheck = 0;
  uint32_t skinCheckState = 0;
  ViewMode defaultView = ViewMode::kTrackCamera;
  uint8_t placingCar = 0;  // while a car is placed for a start (the start places ask)

  // (Re)starts the race: replay 1 plays a single-player replay.
  void StartRace(int32_t replay, int32_t joinInProgress, uint32_t startFrame);
  // The slot's car (and computer driver); null when the slot has none or the
  // load failed ("Could not load %s^8's car").
  Car* CreateSlotCar(int32_t slotIndex);
  void ResetCarForStart(int32_t slotIndex, int32_t toPit, int32_t joinInProgress);
  void PlaceCarInPit(int32_t slotIndex);
  void Stop() { running = 0; }
  void AutoSaveReplay();
  // The 13 steps of the exit; the record is freed at their end (this is
  // no longer valid afterwards).
  void RunExitSequence();
  // After a lighting change, with or without a session.
  static void ReapplyLighting();

  void SetViewedCar(Car* car);
  void ApplyViewMode(ViewMode mode);

  // --- The in-game keys and views (race/ingamekeys.cpp); read by the
  // frame's outside camera and the remote control's camera placement. The
  // outside view's key zoom is cameraZoom (1..3) with zoomProfiles[0]
  // heading for 1 / zoom; its rotation is outsideRotation (radians,
  // -pi/2..pi/2) with zoomProfiles[1]; the outside program's camera is
  // cameraTargets (float bits: x, y, z, heading, pitch, roll) with
  // externalProfiles.
  float outsideRotation = 0.0f;
  // The input function of every in-game screen: kind 1 a key (data points
  // to the 32-bit code), kind 2 a mouse event.
  void HandleMessage(int32_t kind, void* data);
};

extern GameSession* gGameSession;

// Takes a slot's car out of the session and frees it with its computer
// driver; every way a slot's car goes runs through here. With a session:
// online the owning connection's vote and in-race mark are cleared; the
// local car, the driver controls, the near-car list and the physics list
// drop it; a viewed car gives the view to the local car, or without one the
// view becomes the track camera on the next car; in a live race without a
// layout start the results are marked changed. Without a session the car is
// only freed.
void RemoveSlotCar(RaceSlot& slot);

// The parts of the rendered frame and of the physics frame, in the order the
// session calls them; tests put recorders in their place.
struct SessionFrameParts {
  void (*physicsFrame)(GameSession& session, int32_t lastFlag, int32_t remaining);
  void (*updateLook)(GameSession& session);
  void (*draw)(GameSession& session, const FrameTimes& times);
  void (*overlayHeader)();
  void (*exitSequence)(GameSession& session);
  int32_t (*setSteerForce)(float force);
  // Inside PhysicsFrame.
  void (*updateAi)(Car* viewedCar);
  void (*driverControls)(GameSession& session, int32_t remaining);
  void (*worldStep)();
  void (*replayStep)(GameSession& session);
  void (*particles)();
  void (*physicsStep)(GameSession& session, int32_t lastFlag);
  void (*freeCamera)(GameSession& session);
  void (*endFrame)(GameSession& session);
};
extern SessionFrameParts gSessionFrameParts;
// The program's own parts.
SessionFrameParts DefaultSessionFrameParts();

// Kind 0 a live session, 2 a replay behind the main menu; the caller has set
// gGameMode. The session (also gGameSession).
GameSession* StartGameSession(ScreenBase* screen, int32_t kind, int32_t joinInProgress);
// The host's race conditions (packet 40): a new shared random word and, with
// wind, the track world's two wind values; queued, not flushed.
void QueueRaceConditions();
// With a session and head tracking on: "TrackIR : could not start" on a
// failure.
void StartHeadTracker();
