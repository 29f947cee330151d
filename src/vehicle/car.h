// The car: a rigid body with its engine, drivetrain, wheels, driver and the
// state the race, the drawing, the sound and the controls read. Each
// subsystem that needs a field of the car adds it here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/motion.h"
#include "vehicle/carsound.h"
#include "vehicle/carstate.h"
#include "vehicle/bodyeffects.h"
#include "vehicle/bodyworld.h"
#include "vehicle/carphys.h"
#include "vehicle/controlwords.h"
#include "vehicle/engine.h"
#include "vehicle/physicsworld.h"
#include "vehicle/rigidbody.h"
#include "vehicle/setup.h"
#include "vehicle/tyre.h"
#include "vehicle/wheel.h"

// The path record every car carries for the sound's echo: filled by the
// track world every step from the two path nodes around the car.
struct CarPathRecord {
  float direction[3] = {0.0f, 1.0f, 0.0f};
  float leftEdge = 0.0f, rightEdge = 0.0f;  // lateral positions of the road edges, m
  uint8_t reflections[8][16] = {};          // rows left to right; bytes 0-7 left side, 8-15 right side
  float lateral = 0.0f;                     // the car's lateral position on the same axis, m
};

// One wheel as the sound reads it (filled by the car every step).
struct SoundWheel {
  float slip = 0.0f, slipReference = 1.0f;
  float load = 0.0f;           // vertical load, N
  float sideMarker = 0.0f;     // 1.0 on one side
  float lateralOffset = 0.0f;  // m
  int32_t surface = 0;         // surface index 0..16
  float axleRoadNoise = 0.0f, roadNoiseFactor = 0.0f;
  uint8_t scrapeContact = 0;
  uint8_t touchedSoft = 0;     // the touched object's soft flag
  float secondContact = 0.0f;
  Vec3 contactForce = {};
};

struct CarControls {
  uint16_t words[kControlWordCount] = {};
  uint16_t& operator[](ControlWord w) { return words[static_cast<uint8_t>(w)]; }
  uint16_t operator[](ControlWord w) const { return words[static_cast<uint8_t>(w)]; }
};

// What a layer above keeps with each car (the drawing's look): owned by the
// car and freed with it; the layer that made it reads it.
struct CarAttachment {
  virtual ~CarAttachment() = default;
};

// One group of the car's lights: its state and the material words it
// switches (null where the group has fewer targets).
struct LightGroup {
  uint8_t state = 0;
  uint32_t offValue = 0, onValue = 0;
  uint32_t* targets[4] = {};
};
inline constexpr int32_t kCarLightGroups = 8;
inline constexpr int32_t kCarLightBrake = 0, kCarLightFlash = 1, kCarLightReverse = 7;
inline constexpr int32_t kCarMaxNearObjects = 16;
// The effects on other bodies a car's step keeps room for: 18 body points
// and 4 wheels' tyre and rim in 20 sub-steps, and the collision pass's marks.
inline constexpr size_t kCarStepEffectsRoom = 640;
// Definition flag: the wings' vertical force goes straight to the tyres.
inline constexpr uint32_t kCarFlagWingsToTyres = 0x2000;
// Aerodynamic record flags.
inline constexpr uint32_t kAeroActive = 1;
inline constexpr uint32_t kAeroFrontWingToTyres = 2;
inline constexpr uint32_t kAeroRearWingToTyres = 4;
// The countdowns of the car step (seconds).
inline constexpr int kCountClutchHold = 0, kCountThrottleCut = 1, kCountIgnitionCut = 2, kCountBlip = 3,
                     kCountBrakeHelp = 4;
// Driver-aid equipment bits of the definition.
inline constexpr uint32_t kAidTractionControl = 1, kAidTractionInStep = 2, kAidEngineBrake = 4;

// The values the steps of one car step hand on to each other, kept from
// the step's first part to its end.
struct CarStepState {
  float dt = 0.0f, gravity = 0.0f;
  int32_t slot = -1;  // the participant slot of a driven car, -1 parked
  float idle = 0.0f;  // the engine's idle speed
  bool neutral = false;
  float clutchTarget = 0.0f;
  float throttlePedal = 0.0f;
  bool ignitionCut = false;
  float throttleBeforeTraction = 0.0f;
  float tractionMinSpeed = 0.0f;
  bool traction = false;  // traction control works in this step
  float tractionSlip = 0.0f;
  float sprungMass = 0.0f;
  Vec3 crankDirection = {};  // the crank axis in the world frame
  float power = 0.0f;
  Vec3 aeroForce = {0.0f, 0.0f, 0.0f}, aeroTorque = {0.0f, 0.0f, 0.0f};
};

class Car : public RigidBody {
 public:
  Car();
  ~Car() override;

  int32_t TypeId() const override { return 1; }

  // --- The car as a rigid body and its physics step (vehicle/carbody.cpp,
  // carstep.cpp, drivetrain.cpp, gears.cpp, aero.cpp). Each override runs the
  // base operation and adds the wheels; Step is the car's own step.
  void VisitContacts(void* object, uint8_t upper, uint8_t lowerFront, uint8_t lowerRear) override;
  void ContactBody(RigidBody* other, const FixedVec3& offset) override;
  void CollideWithGround() override;
  void ProcessContactEvents(const ContactPass& pass) override;
  void Step(float dt, float gravity) override { PhysicsStep(dt, gravity); }
  void DetectContacts(float dt) override;
  void FinishStep() override;
  // The physics step in its three parts: the rules and the pedals before the
  // motion (list order), the motion (steering, engine, drivetrain, wheels,
  // body; the car's own state only, its effects on other bodies into
  // stepEffects), and the end (impacts, the committed motion, tyre heat and
  // the race rules; list order).
  StepSplit BeginStep(float dt, float gravity) override;
  void StepMotion() override;
  void EndStep() override;
  BodyEffects* StepEffects() override { return &stepEffects; }

  // The three parts at once, the effects applied between motion and end.
  void PhysicsStep(float dt, float gravity);
  void RestingStep();
  void SetLightGroup(int32_t index, uint8_t on);
  // Mass, centres and inverse inertia from the base values and the fuel.
  void ResetMassState();
  // Steps a car outside the physics world (garage, preview) up to the
  // frame's time, at most 100 ms behind.
  void SimulateToNow(uint32_t frameMilliseconds);
  // Keeps the 16 strongest impacts (strength in byte 1): 1 when kept.
  int32_t RecordImpact(uint32_t event);
  // The participant slot whose car this is while a track world exists; -1
  // without one.
  int32_t PlayerRow();
  // 1 when the stopped flag changed.
  int32_t UpdateStoppedFlag();
  // The pit-lane rules; here only the gear selection once the start counter
  // reached 100.
  void ApplyPitLaneRules(int32_t slot, float dt, int32_t changed);
  void SelectGear();
  void AutoShift();
  void ExecuteGearChange();
  float ControlSteerAngle(uint16_t word) const;
  void SteeringStep(float h);
  void SteeringStepDirect();
  // The tyres' values of a step of sub-steps of length h, before its first
  // StepWheels with the same h and detail.
  void PrepareTyreSteps(float h, int32_t single, float gravity);
  void StepWheels(float h, int32_t single);
  float EngineSpeedFromWheels() const;
  int32_t ChooseAutoShift(float w) const;
  void UpdateBrakeHelp();
  // The aerodynamic force and torque sums of the step.
  void ComputeAero(Vec3& force, Vec3& torque);
  // The rest test of the car step: 1 when the car may be put to rest.
  int32_t ReadyToRest();
  void PutToRest();

 private:
  // The steps of the physics step (carstep.cpp), the set-up (carsetup.cpp)
  // and the definition load (cardef.cpp), in their order; each file, the
  // only caller of its steps, defines them. A CarStepState carries what the
  // steps of one physics step hand on; a reading step answers the reason of
  // a refusal, or null.
  inline bool ParkedCarStepEnds(float dt);
  inline void SignalsAndPitLaneRules(CarStepState& state);
  inline void ClutchHold(CarStepState& state);
  inline void Handbrake(const CarStepState& state);
  inline void AutomaticClutch(CarStepState& state);
  inline void Throttle(CarStepState& state);
  inline void Brakes(const CarStepState& state);
  inline void EngineBrakeReduction();
  inline void BrakeReverseAndFlashLights();
  inline void FuelAndIgnitionCut(CarStepState& state);
  inline void CountGearShift();
  inline void GearingAndTractionControl(CarStepState& state);
  inline void TractionControl(const CarStepState& state, float radiusRatio);
  inline void SumBodyForces(const CarStepState& state, float h);
  inline void TwentySubSteps(CarStepState& state);
  inline void OneLowDetailStep(CarStepState& state);
  inline void RestoreIgnitionAndThrottle(const CarStepState& state);
  inline void StoppedCarActivity();
  inline void TyreHeatAndDestroyedTyres(float dt);
  inline void SpeedAndOrientation(const CarStepState& state);
  inline void EndOfStep(const CarStepState& state);
  void GearRatiosFromSetup(CarSetup& setupInUse);
  void OpenRoofFromConfiguration(const CarSetup& setupInUse);
  void SolidRearAxleSetup(CarSetup& setupInUse, const VehicleClass& vc);
  void ClampEditedSetup(CarSetup& setupInUse);
  void SuspensionMountPoints();
  void TyreTypesAndCaster(CarSetup& setupInUse);
  void SharedTyreSize();
  void PartAndLinkFlags();
  void PlaceWheelsOnAxles(const CarSetup& setupInUse);
  void AxlesAndDifferentials(CarSetup& setupInUse);
  void DriveLayout(const VehicleClass& vc);
  void SetUpWheel(CarWheel& wheel, const CarSetup& setupInUse);
  void ArmSuspensionGeometry(CarWheel& wheel, const TyreShape& shape, const AxleSetup& axleSetup,
                             uint8_t camberByte);
  void FixedHubGeometry(CarWheel& wheel, const TyreShape& shape, uint8_t camberByte);
  void TyreVolumesAndAreas();
  void AxlePositionsAndWheelbase();
  void PlaceAeroRecords(const CarSetup& setupInUse);
  void SumAeroRecords();
  void WheelLoadLimits();
  void BodyExtentAndStiffness();
  void ClampBrakeSetup(CarSetup& setupInUse, const VehicleClass& vc);
  void ClampSuspensionSetup(CarSetup& setupInUse);
  void WheelSpringsAndDampers(const CarSetup& setupInUse);
  void CrankAxisFromLayout();
  void EstimateTopSpeed();
  void LiveSetupValues(const CarSetup& setupInUse);
  const char* ReadClassAndEngine(DataFile& file);
  const char* ReadSetupsColoursAndConfigurations(DataFile& file, int32_t version);
  const char* ReadPlacesAidsAndCode(DataFile& file);
  const char* ReadGearsAndLights(DataFile& file);
  void ChooseSetupAndColours(int32_t setupIdx, CarSetup* setupPointer, int32_t colourIdx, CarColours* coloursPointer,
                             uint32_t skinLimit);
  void ReadBodyModel(DataFile& file, int32_t version);
  const char* ReadPartsAndLinks(DataFile& file);
  const char* ReadWheelsTyresAndAero(DataFile& file, int32_t version);
  const char* CheckGeometryAndDrive() const;
  const char* CheckMassAndInertia() const;

 public:

  // The setup in use; a car without one reads an all-zero setup.
  const CarSetup& Setup() const;

  // Step state of the car step that the reset does not own; read and
  // written by the files above.
  float stateAge = 0.0f;             // s since the last received state
  uint32_t driverAidsSpare = 0;
  float controlSteer = 0.0f, previousControlSteer = 0.0f;  // this and the last step's steering target
  float steeringInput = 0.0f;        // interpolated over the sub-steps
  float wakeFactor = 0.0f;           // accumulated over the body record
  LightGroup lightGroups[kCarLightGroups];
  uint32_t brakeLightsOn = 0, reverseLightsOn = 0, flashOn = 0;
  // The commit of a step and the distance and fuel report.
  int32_t stepDistance = 0;          // 16.16
  int32_t unreportedDistance = 0;    // 16.16 m
  int32_t unreportedFuel = 0;        // 16.16 hundredths of a litre
  uint8_t reportSent = 0;
  float fuelUsedLastStep = 0.0f;
  int32_t nearObjectCount = 0;
  void* nearObjects[kCarMaxNearObjects] = {};

  Engine engine;
  CarControls controls;

  // Read by the local driver controls (input/drivercontrols.cpp); the car's
  // physics step and car data fill them.
  float speed = 0.0f;               // m/s, the length of the velocity
  float yawRate = 0.0f;             // rad/s about the up axis
  // Two positions along the forward axis (m); their difference is the
  // distance of the reference point ahead of the centre of mass.
  float referenceFront = 0.0f;
  float referenceRear = 0.0f;
  float steerAngle = 0.0f;          // current front-wheel angle, rad
  float steeringWheelLock = 0.0f;   // steering-wheel rotation from centre to full lock, rad
  uint8_t maxSteerAngle = 0;        // the car data's maximum front-wheel angle, degrees
  uint8_t gearboxKind = 0;          // 1: takes an H-shifter
  uint8_t gearPositions = 0;        // reverse, neutral and the forward gears
  uint8_t vehicleClass = 0;
  static constexpr int kMaxSteeredWheels = 4;
  uint8_t steeredWheelCount = 0;
  float steeredWheelGrip[kMaxSteeredWheels] = {};

  // False for the vehicle classes 4, 10 and 11.
  bool HasHorn() const;
  // Asks for a car reset (report: the user asked), at most every 200 steps.
  void RequestReset(uint32_t report);

  // --- Engine sound (read by the car loader and the engine-sound editor) ---

  // Gives the engine the sound of the engine file `chosenName` names (the
  // player's 32-character choice for this car, or null): on success the name
  // becomes the engine's sound name; a name that cannot be loaded (or cannot
  // be a file name) is cleared in the choice. Without a usable choice the
  // sound comes from "<carCode>_default". Only the sound is taken over: the
  // engine's description stays. 1 when a sound was loaded.
  int32_t LoadEngineSound(const char* carCode, char* chosenName);

  // --- Read and written by the sound (audio/carsound.cpp MixCarSound,
  // audio/mixer.cpp, audio/engine_editor.cpp); the car fills the inputs.
  // The sound-only outputs (the counters below, soundState and soundCues)
  // are in no checksum, no packet and no car's behaviour.
  uint8_t silent = 0;            // no sound at all
  uint8_t active = 1;
  uint8_t lowDetail = 0;         // low-detail simulation
  uint8_t twoStroke = 0;         // the vehicle class's two-stroke flag
  uint32_t mirroredLayout = 0;
  char code[4] = {};             // the three-letter car code
  int32_t gearIndex = 1;         // 0 reverse, 1 neutral, then the forward gears
  float gearRatios[10] = {};
  float gearboxShaftSpeed = 0.0f;  // rad/s
  float powerOutput = 0.0f;
  float halfPulseState[3] = {1.0f, 0.0f, 0.0f};
  int32_t wheelCount = 0;
  SoundWheel soundWheels[4];
  CarPathRecord pathRecord;
  uint8_t selectedHorn = 255;
  uint8_t gearShiftSounds = 0;   // pending gear-shift sounds
  uint8_t lastGear = 1;
  uint8_t starterRunning = 0;
  uint8_t engineSoundModified = 0;
  CarSoundState soundState;
  // The sounds the step started, handed to the sound after the step
  // (race/stepdelivery.cpp): gear shifts, and the starter's answer.
  struct SoundCues {
    uint8_t gearShifts = 0;
    uint8_t starterCued = 0;
    uint8_t starter = 0;
  } soundCues;

  // --- Read by the session's steering force (race/sessionframe.cpp): the
  // factor on the summed steering torque, and the flag that keeps the force
  // off for this car.
  float steerForceFactor = 1.0f;
  uint8_t noForce = 0;

  // --- Read by the in-game camera and the views (race/camera.cpp) ---------
  // Non-zero when a split or lap-line crossing was timed (the race rules).
  int32_t CrossSplit(int32_t checkpoint);

  MotionProfile smoothedPosition[3];  // x, y, z, metres
  // The race progress (race/raceprogress.cpp) plans the look angle (rad)
  // the view turns to by control word 15.
  MotionProfile lookProfile;
  float seatAcceleration[3] = {0, 0, 0};  // along right, forward, up, in g
  float staticEyePoint[3] = {0, 0, 0};
  float seatOffset[3] = {0, 0, 0};
  uint8_t leftHandDrive = 0;
  float halfWidth = 0.9f, frontExtent = 2.0f, rearExtent = -2.0f;  // metres
  int32_t pathNode = -1;  // the path follower's node, -1 unknown
  uint8_t lapDataState = 0;  // 0 off, 1 next lap, 2 writing
  char lapDataFile[64] = {};
  uint8_t viewModeWord = 255;  // the view mode it is seen in, 255 none
  int32_t viewChangeCountdown = 0;
  uint8_t remote = 0;
  int32_t nextCheckpoint = 0;
  int32_t lapCounter = 0;
  uint8_t finished = 0;
  // Non-zero once the car has timed a lap: its crossings from then on hold
  // their time on show.
  int32_t lapTimeWord = 0;

  // --- Drawing: the drawing (scene/carlook.h) keeps what it builds and
  // draws with in the car's look, made on first use and freed with the car.
  // The car keeps what the simulation and the multiplayer read (the drawn
  // byte, the seen-near flag and the bounding radius the drawing writes)
  // and what its definition gives the drawing.
  std::unique_ptr<CarAttachment> look;
  int32_t boundingRadius = 3 * 65536;  // 16.16
  uint8_t drawn = 0;          // drawn this frame
  // Multiplayer: set once the car was seen near enough to be simulated in
  // full (the force-simulate flag).
  uint8_t seenNear = 0;
  char figureAnimationName[8] = {};  // the car's figure animation name ("STD")
  uint32_t carFlags = 0;      // kCarFlag*
  CarWheel wheels[4];         // the first wheelCount are used
  TyreShape tyreShapes[2];    // rear, front
  FixedVec3 spareWheelPosition{};    // car axes, 16.16

  // --- Read and written by the per-view drawing (race/scenedraw.cpp) ----
  // The race status shown in the name label ("" none, e.g. the translated
  // "FINISHED") and the network lag in seconds.
  char statusText[32] = {};
  float networkLag = 0.0f;

  // The cross-sections of the tyres at detail 1 (fine) or 2 (coarse); the
  // car's render data builds them.
  void BuildTyreShapes(int32_t /*detail*/) {}

  // --- Definition, set-up, mass and placement: written by the loader and
  // set-up (vehicle/cardef.cpp, carsetup.cpp, carmass.cpp, carreset.cpp);
  // read by the car step, the screens and the session. The gearbox type is
  // gearboxKind, the class vehicleClass, the gear position gearIndex and the
  // ratios gearRatios (reverse, neutral, forward 1..7) above.
  // Reads a definition stream (after its 8-byte header) of `version`; 1 on
  // success, 0 (with a debug-log reason) on a refusal. A failed load leaves
  // a partly filled car that the caller destroys.
  int32_t LoadDefinition(DataFile& file, int32_t version, const char* carCode, bool mirrored, int32_t animationSet,
                         int32_t setupIndex, CarSetup* setupPointer, int32_t colourIndex, CarColours* coloursPointer,
                         uint32_t skinLimit, const char* plate, bool shortLoad);
  // The player's engine-sound choice for this car (or its default file).
  void LoadEngineSound();
  // Physical set-up from the definition and the setup in use; keepMass 1
  // leaves mass properties and part flags as they are.
  void SetupPhysics(int32_t keepMass);
  // Mode 1 mass and centre of mass, mode 2 the inertia tensor.
  void ComputeMassProperties(int32_t mode);
  void ApplyBrakeSetup();
  void ApplyHostHandicaps();
  void UpdateMassScaledValues();
  void GetTyreTypeRange(int32_t* min, int32_t* max) const;
  void GetSetupValueRange(int32_t axle, int32_t* min, int32_t* max) const;
  void GetRideHeightRange(int32_t axle, float* min, float* max) const;
  void GetSeatLayout(bool* offCentre, bool* rearSeats) const;
  float ReferenceLoad() const;
  void GetBrakeTorqueRange(float* min, float* max) const;
  void GetWeightScaledLimits(float* springMin, float* springMax, float* damperMin, float* damperMax,
                             float* antiRollMax) const;
  void SplitDownforce(float* rear, float* front) const;
  void SumRollStiffness(float* rear, float* front) const;
  void FlagAxleWheels(int32_t axle);
  void ChangeWornTyres(int32_t wearLimit);
  // The hull, bounds and saved contact positions from the body model.
  void ApplySkin(const QmeObject* model);
  // The axles' tyre cross-sections and the values derived from them; the
  // drawing builds the wheel meshes from them when the car is next drawn.
  void BuildWheelGraphics();
  // The wheel mesh's first colour code: the wheel colours' "M2spoke" entry
  // (the last of them), else their first entry.
  void ApplyWheelColourCode();
  void RepairMeshes(int32_t wheelKind, int32_t repairEngine);
  // Puts the car back into a fresh state at its x, y and the heading.
  void ResetState(float heading, int32_t careful, int32_t probeMode);
  void ResetRaceState();
  void Park();
  void AttachToDriver();
  void ApplyPlayerFlags(uint16_t playerFlags);
  void ClearStatusTexts();
  void SetFuelPercent(uint8_t percent);
  void ClearTakeOverMarks();
  void SetAnimationSet(int32_t index);
  void FlagReset();
  bool CanRequestReset() const;
  void ClearWrongWay();
  void ClearAeroSums();
  // The one writer of the gear position: anything outside 0 .. positions-1
  // is refused (false, gear unchanged).
  bool SetGear(int32_t gear);
  // Placement attempts made by the last ResetState.
  int32_t lastPlacementAttempts = 0;

  uint32_t definitionFlags = 0;
  uint8_t driveType = 3;
  float spareValue = 0.0f;
  char modelCode[4] = {};
  const QmeObject* bodyObject = nullptr;  // the shared body model; not owned
  std::vector<NamedSetup> namedSetups;
  std::vector<CarColours> colourSets;
  int32_t setupIndex = -1;
  CarSetup* setup = nullptr;  // the setup in use: a named setup or the caller's
  int32_t colourIndex = 0;
  CarColours* colours = nullptr;
  uint32_t skinTimeLimit = 0;
  int32_t renderOption = -1;
  int32_t configurationCount = 1;
  CarConfiguration configurations[kCarMaxConfigurations] = {};
  char plateText[8] = {};
  int32_t animationSet = -1;
  float enginePosition[3] = {0.0f, 1.5f, 0.0f};
  float driverPosition[3] = {};
  float rearSeatOffset[3] = {};
  float fuelTankPosition[3] = {0.0f, -1.5f, 0.0f};
  float lumpPosition[3] = {};
  float lumpMass = 0.0f;
  float spareWheelPlace[3] = {0.0f, -2.0f, 0.0f};
  float spareWheelTilt = 0.0f;
  float steeringWheelValues[3] = {6.2831853f, 0.0f, 0.7853982f};
  float wheelbaseAddition = 0.0f;
  float fuelTankCapacity = 0.0f;  // litres
  float gearChangeTimes[3] = {0.2f, 0.2f, 0.2f};  // clutch hold, shift, blip (s)
  uint32_t driverAidEquipment = 0;
  uint32_t clockFace = 0;
  uint8_t wingLimits[8] = {};
  uint8_t lightColours[12][4] = {};
  std::vector<CarPartRecord> parts;
  std::vector<CarLinkRecord> links;
  uint32_t wheelMeshValue = 0;
  QmeObject wheelMesh;
  WheelMeshData wheelMeshData;
  CarAeroSetup aeroRecords[4];  // rear wing, front wing, undertray, body

  // Mass (carmass.cpp, ApplyHostHandicaps).
  Mat3 baseInertia = {};     // about the body origin
  Mat3 currentInertia = {};
  CarMassRecord fullRecord, sprungRecord, currentFull, currentSprung;
  Vec3 sprungCentre = {};
  Vec3 referencePoint = {};
  float centreOfMassHeight = 0.0f;
  float engineMass = 0.0f, fuelTankMass = 0.0f;
  float fuelTankSize[3] = {};
  float massWords[6] = {};  // cleared word, links, wheels, occupants, seats, hubs (kg)
  float baseMass = 0.0f;
  float passengerPositions[4][3] = {};
  float fuel = 0.0f;  // litres

  // Set-up results (carsetup.cpp).
  float finalDrive = 1.0f;
  float frontTorqueSplit = 0.0f;
  float rearTorqueFactor = 1.0f, frontTorqueFactor = 1.0f;
  float drivetrainEfficiency = 0.85f;
  int32_t drivenWheelCount = 0;
  float steeringInertia = 1.0f, steeringDamping = 1.0f, steeringStiffness = 1.0f;
  float massScale = 1.0f;
  uint8_t solidRearAxle = 0;
  uint8_t openRoof = 0;
  float axleY[2] = {};  // rear, front
  float wheelbase = 0.0f;
  float totalDrag = 0.0f, totalLift = 0.0f, totalDragArea = 0.0f, totalLiftArea = 0.0f;
  float lowestBodyPoint = 0.0f;
  Vec3 crankAxis = {0.0f, -1.0f, 0.0f};
  float topSpeedEstimate = 0.0f;
  float tyreRadiusRatio = 1.0f;
  uint8_t liveBrakeBalance = 0;
  float liveAntiRoll[2] = {};
  int32_t delayedPacketCountdowns[2] = {};
  uint8_t appliedRestriction = 0, appliedAddedMass = 0, appliedAddedMassPosition = 0;
  uint32_t upshiftAid = 0, downshiftAid = 0, autoGearRequest = 0, autoClutch = 0, brakeHelp = 0;

  // Step and race state that the reset clears (carreset.cpp); the car step
  // and the race rules read and write it.
  CarRaceState race;
  // The car's path follower: made, owned and freed by the world layer's
  // owner of the car (the session); none for a preview car.
  PathFollower* pathFollower = nullptr;
  uint8_t parked = 0;
  uint8_t showroom = 0;
  int32_t stepCounter = 0;
  int32_t targetGear = 1;
  Vec3 smoothedForce = {}, smoothedAngularVelocity = {}, windVector = {};
  float coolingAirspeed = 0.0f;
  Vec3 bodyAngularVelocity = {}, smoothedAcceleration = {}, localAcceleration = {};
  float speedometerSpeed = 0.0f;
  int32_t simulatedTime = 0, steppedTime = 0;  // ms
  float propshaftSpeed = 0.0f, wheelEngineSpeed = 0.0f, previousRollRate = 0.0f;
  float tractionControlFactor = 1.0f, revLimiterFactor = 1.0f;
  float countdowns[5] = {};  // clutch hold, throttle cut, ignition cut, blip, brake help
  uint8_t shiftUpLatch = 0, shiftDownLatch = 0, shiftTimer = 0, upshiftThrottleCut = 0;
  float steeringTarget = 0.0f, steeringSpeed = 0.0f, steeringRate = 0.0f;
  float steerAxisTorque = 0.0f, steeringTorqueSum = 0.0f;
  float smoothedBrake = 0.0f, handbrake = 0.0f;
  CarWake wake;
  // The physics step's values from its first part to its end, and the
  // effects its motion had on other bodies.
  CarStepState stepState;
  BodyEffects stepEffects;
  float turningRadius = 0.0f;
  int32_t turnDirection = 0;
  float lateralOffset = 0.0f;
  int32_t lane = 0;
  int32_t remoteStateStep = 0, remoteStateStatus = -1;
  char displayMessage[64] = {};
  std::vector<Vec3> savedContacts;  // every contact point's local position as built
  // Dents (filled by the car's impact handling): applied to the contact
  // points and the wheels after every build and repair.
  int32_t dentCount = 0;
  uint32_t dentsChanged = 0;
  CarDent dents[kCarMaxDents] = {};
  void ApplyDents();

  // The dent list or the wheel graphics changed since the drawing built its
  // meshes: the drawn meshes follow when the car is next drawn.
  uint8_t meshDentsPending = 0;
  uint8_t wheelMeshesPending = 0;
  // The configuration value of the setup in use (all bits when none).
  uint32_t ConfigurationValue() const;

  // --- Remote cars and position packets (vehicle/remotecar.cpp,
  // pospacket.cpp); read by the car step, the race slots' stored states and
  // the position sender.
  // Applies a received 68-byte position packet of `frame` to a remote car;
  // 0 (one debug-log line, nothing changed) when the packet is refused.
  int32_t ApplyNetworkState(const uint8_t* packet, int32_t length, int32_t frame);
  // One 0.01 s dead-reckoning step of a remote car.
  void ExtrapolatePosition();
  uint8_t indicatorState = 0;        // 0..3
  uint32_t headlightState = 0;       // headlights on
  uint8_t starterSound = 0;          // the starter sound plays
  int32_t lastResetStep = -1000000;  // step counter at the last reset or reset request
  uint32_t firstStateApplied = 0;
  uint8_t lastState[68] = {};        // the last applied position packet
  // The sender's side: frame and copy of the last packet sent, its three
  // flag bytes, the send budget and the control change since then.
  int32_t lastSendFrame = -1000000;
  uint8_t lastSent[68] = {};
  int32_t sendBudget = 32768;
  int32_t sendChange = 0;

  // --- Car state records, the reset request, the state checksum, the wrong
  // way and the impact report (vehicle/carstate.cpp, wrongway.cpp); read by
  // the packet processor, the session start, the pit-lane rules, the flag
  // checks and the multiplayer state check. Every reader takes the record's
  // length and refuses (false, nothing changed, one debug-log line) any other.
  // The 56-byte car state record of this car for `playerId`.
  void WriteDamageState(uint8_t out[56], uint8_t playerId) const;
  bool ApplyDamageState(const uint8_t* record, int32_t length);
  // The 24-byte reset request of this car for `playerId`.
  void FillResetRequest(uint8_t out[24], uint8_t playerId) const;
  // Adds the car's values to the four running checksums.
  void StateChecksum(uint32_t sums[4]) const;
  // The 16-byte pit and penalty state record.
  bool ApplyPitState(const uint8_t* record, int32_t length);
  void WritePitState(uint8_t out[16]) const;
  // Each physics step (race progress); level 3 runs ApplyWrongWayAction.
  void CheckWrongWay();
  void ApplyWrongWayAction();
  // The impact report of a local human driver to the host: true with the
  // packet to send when there is one to make; the impacts are taken either
  // way.
  bool TakeImpactReport(int32_t row, uint8_t (&packet)[kReportPacketBytes]);
  bool AnyWheelOnKind4Or8() const;
  // The end of the car's timing (race/splits.cpp): finished, or finished
  // with the qualifying time run out (result word 0); an empty status text
  // takes "FINISHED" or "QUALIFYING OVER".
  void MarkFinished();
  void MarkQualifyingOver();
  // The green light puts the car on the grid: its lap and race start at
  // `startStep` (the race's start second x 100), its step counter takes the
  // race frame, so that every copy times the race from the same steps; the
  // splits come first, the line after the last of them ends lap 1.
  void StartRaceTiming(int32_t startStep, int32_t raceFrame);
  // At the car's next crossing report a drive-through or stop-go waiting to
  // become servable (1, 3) is to be served (2, 4); other penalties stay.
  void MakePenaltyServable();
  // A lap or split time (non-zero, below an hour) stays on the screen for
  // 6 s.
  void StartLapTimeHold();
  // 1 when fewer than three wheels are on surface kinds 3 or 4 (the lap's
  // ground is valid).
  int32_t WheelSurfaceCheck() const;
  // Half the top-speed estimate, capped by the step byte of the car's
  // interpolated path node (m/s).
  float HalfCappedTopSpeed(uint8_t nodeStep) const;
  int32_t impactAccumulators[2] = {};  // 16.16, the first and second impact sums
  uint8_t pendingImpact = 0;           // an impact waits to be reported

  // --- The car's race rules (vehicle/carrules.cpp; the rules that read the
  // track world or the race state are the race layer's, reached through
  // RaceRules(), vehicle/racerules.h). Called from the car's step.
  // Indicator blinking and the class-10 limiter blink (also while resting).
  void UpdateSignalTimers();
  void ApplyDriverSwitches(int32_t slot);
  void PendingReset();
  void CheckFlagsAndLimits(int32_t slot);
  void UpdateRaceProgress(float dt, uint32_t learn);
  // Body damage from the contacts that just stopped pressing in.
  void ApplyContactDamage(int32_t slot);
  void UpdateSpeedometer();
  // The position-send budget's change rule; runs before the sub-steps.
  void UpdateSendBudget();
  // 1 when neither aerodynamic record 0 nor 1 takes part.
  int32_t HasNoFrontAero() const;
  // The indicator and limiter blink timer (ms); read and written by the
  // signal timers and the indicator switch.
  uint32_t signalTimer = 0;

  // --- Pit stops (vehicle/pitstop.cpp); read by the pit-lane rules
  // (race/pitlane.cpp), written by the pit instructions. The set-up chosen
  // for the next stop counts only once chosen; until then the next stop
  // keeps the running set-up.
  CarSetup pitSetup = {};
  uint8_t pitSetupChosen = 0;
  // The set-up a pit stop would fit: the chosen one, else the running one.
  const CarSetup& NextStopSetup() const { return pitSetupChosen ? pitSetup : Setup(); }
  // The fuel a stop fills to (litres): the tank without a slot
  // (refuelPercent < 0), else min(1, fuel / tank + percent / 100) x tank.
  float PitFuelTarget(int32_t refuelPercent) const;
  // Fills the tyre choices of the axles whose tyre type changes (both
  // wheels of the axle) and answers 1 when the set-ups differ apart from
  // the tyres.
  int32_t ComparePitSetup(uint8_t choices[4]) const;
  // A car stopped for more than 40 s below idle: engine off (not class 10),
  // then the handbrake in neutral or with the clutch down.
  void LongStopRule();
  // Packets 76 (left the box), 77 (purpose, then flush) and 75 (the work).
  void SendPitStopDone(uint8_t playerId) const;
  void SendPitPurpose(uint8_t playerId) const;
  void SendPitWork(uint8_t playerId, const uint8_t choices[4]) const;
};

// The tyre model rolls a wheel forward with a negative spin about its spin
// axis (which points to the car's right); the drivetrain, the gear rules and
// traction control count spin in the driving sense.
inline float ForwardSpin(float spin) { return -spin; }
// A unit direction in the car's frame packed into a dent's 16 bits: each
// component x 30720, rounded, keeps its top five bits (x in bits 11-15, y in
// 6-10, z in 1-5); CarDent::Direction reads it back within 1/15.
uint16_t PackDentDirection(const Vec3& direction);

// Rules of the car step that work on plain values.
// The clutch target while the automatic clutch holds: fully open for the
// first half of the hold, released linearly in the second.
float ClutchHoldTarget(float clutch, float countdown, float holdTime);
// The throttle under the pit speed limiter (km/h, 0 off): full up to 1/8
// below the limit, none at it.
float SpeedLimitedThrottle(float throttle, float speed, uint8_t limitKmh);
// The traction-control cut (0 none .. 1 full) at slip ratio r with the
// setup's slip x (fraction) and minimum speed vm.
float TractionCut(float r, float x, float speed, float vm);
// The brake limit of the brake help while its countdown runs.
float BrakeHelpLimit(float brake, float countdown);
// A clutch-pack differential: the torques of the axle's first and second
// wheel from half the axle torque and their forward spins.
void ClutchPackSplit(float half, float w1, float w2, const AxleSetup& group, float fasterInertia, float h,
                     float* first, float* second);

// The car's own work around the physics world step (the CarStepProvider the
// program installs at start-up).
CarStepProvider& CarOwnSteps();
