// The records a car keeps from its definition and its set-up: the body
// configurations, the aerodynamic records, the mass records, the wake and the
// race state that the resets clear. The car (vehicle/car.h) holds them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/fixedmath.h"
#include "base/colours.h"
#include "net/packettype.h"
#include "base/qmeobject.h"
#include "vehicle/carparts.h"
#include "vehicle/physicsworld.h"
#include "vehicle/setup.h"

class Car;
struct DataFile;
struct PathFollower;  // world/follower.h
class SpeedLimitZone;  // world/worldobject.h

inline constexpr int32_t kCarDefinitionVersion = 251;
inline constexpr int32_t kCarMaxConfigurations = 16;
inline constexpr int32_t kCarMaxWheels = 4;
inline constexpr int32_t kCarMaxPlacementAttempts = 12;

// Definition flags.
inline constexpr uint32_t kDefModelNotPlain = 0x1;
inline constexpr uint32_t kDefSpareWheel = 0x4;
inline constexpr uint32_t kDefSharedTyreSize = 0x10;
inline constexpr uint32_t kDefEngineAcross = 0x40;
inline constexpr uint32_t kDefCrankPositive = 0x80;
inline constexpr uint32_t kDefOffCentreDriver = 0x100;
inline constexpr uint32_t kDefRearSeats = 0x400;
inline constexpr uint32_t kDefWingsToTyres = 0x2000;
inline constexpr uint32_t kDefWheelbaseAddition = 0x4000;
inline constexpr uint32_t kDefNoFrontAntiRoll = 0x8000;
inline constexpr uint32_t kDefNoRearAntiRoll = 0x10000;
// The driver may change the brake balance and the anti-roll bars while
// driving (the live settings).
inline constexpr uint32_t kDefLiveBrakeBalance = 0x20000;
inline constexpr uint32_t kDefLiveAntiRoll = 0x40000;
inline constexpr uint32_t kDefTankCapacity = 0x80000;
inline constexpr uint32_t kDefHalfBump = 0x100000;
inline constexpr uint32_t kDefOpenDiffs = 0x200000;
inline constexpr uint32_t kDefCoastIsPower = 0x400000;
inline constexpr uint32_t kDefOpenRoofDrag = 0x800000;
inline constexpr uint32_t kDefTrackSpeedLimit = 0x40000000;

struct CarConfiguration {
  char name[12];
  uint32_t value;
};

// One aerodynamic record (rear wing, front wing, undertray, body).
struct CarAeroSetup {
  uint32_t flags = 0;  // bit 0 takes part; 2 front / 4 rear wing force straight to its tyres
  float angle = 0.0f;  // rad, wings
  float liftArea = 0.0f, dragArea = 0.0f, sideDrag = 0.0f;  // from the definition
  float lift = 0.0f, drag = 0.0f;  // N per (m/s)^2
  float wake = 0.0f;
  Vec3 centre = {};   // centre of pressure, body frame, m
  // Per step (cleared by the reset): force, the vertical part kept apart
  // and the air velocity, all world frame.
  Vec3 force = {}, verticalForce = {}, airVelocity = {};
  void ClearStep() { force = verticalForce = airVelocity = Vec3{}; }
};

// A dent: the contact point hit, its strength (0..255) and the packed
// direction (three signed 5-bit fields in bits 11-15, 6-10 and 1-5, each
// value / 15).
struct CarDent {
  uint8_t contact = 0;
  uint8_t strength = 0;
  uint16_t direction = 0;
  Vec3 Direction() const;
};
inline constexpr int32_t kCarMaxDents = 16;

struct CarMassRecord {
  Vec3 centre = {};  // body frame
  float mass = 0.0f;
};

// The race, pit, penalty and flag state of a car.
struct CarRaceState {
  int32_t beforeFirstCrossing = 1, lapAnalysis = 0, nextCheckpoint = 1, afterReset = 1, resultWord = 1;
  int32_t bestLap = -1, lastTime = 0, word7 = 0, lapStartStep = 0, raceStartStep = 0, totalRaceTime = 0,
          recordedRaceTime = 0;
  uint16_t lapsDone = 0, lapsCompleted = 0;
  // Hundredths the race rules added to the race time (packet 50: an
  // autocross false start, a wrong route, a hit object); the results rank
  // by the race time with it.
  int32_t addedTime = 0;
  uint8_t finishedFlag = 0, resultRecorded = 0, stopped = 0, pitPhase = 0, startCounter = 0, pitLaneState = 0,
          penalty = 0, requestedPenalty = 0, penaltyReason = 0, tractionControlOff = 0, routeChecker = 0,
          lastCircleHit = 255, recentlyReset = 0, pitStops = 0, takeOver[2] = {255, 255}, rubber = 0,
          skin[2] = {}, openRoof = 0, blueCounter = 0, yellowCounter = 0, lapDone = 0, lastBlueFlagPlayer = 0,
          speedLimiter = 0, option = 3, optionCountdown = 0, falseStart = 0, pendingReset = 0, remoteHeld = 0,
          pitStopSent = 0, drawnByte = 0, restCounter = 0, destroyedTyresBefore = 0, destroyedTyres = 0;
  int32_t resetPosition[3] = {};
  uint32_t pitWorkMask = 0;
  int32_t restStartStep = 0, stopStep = 0, wordAfterStop = 0, phaseEndStep = 0, wrongWayCounter = 0;
  int32_t lapTimeHold = 0, storedActivity = 0, raceWord = 0;
  int32_t raceWords[11] = {};
  float lastLapDistance = 0.0f, lapDistance = 0.0f, pathDistance = 0.0f;
  int32_t wrongWaySteps = 0;
  uint8_t wrongWayDisplay[4] = {TypeByte(PacketType::kActionNotice), 0, 0, 0};
  int32_t fuelMeasuredLaps = 0;
  float fuelUsedMeasured = 0.0f, fuelAtLapStart = 0.0f, fuelTarget = 0.0f;
  // The pit lane (race/pitlane.cpp): the purpose code that packet 77
  // reports, the steps until it is reported, and the track world's
  // speed-limit zone the car is in (null outside).
  uint8_t pitPurpose = 0, purposeCountdown = 0;
  const SpeedLimitZone* speedZone = nullptr;

  // The race progress (race/raceprogress.cpp): the car lies behind the
  // next layout lap line; its speed at the last line crossed (m/s).
  uint8_t behindLine = 0;
  // Before its first crossing of the lap line the car has driven forward
  // onto the lap's half-distance node: it is out on its first lap, not
  // waiting behind the line it starts from.
  uint8_t firstLapHalfPassed = 0;
  float checkpointSpeed = 0.0f;
  // The split and lap crossing (race/splits.cpp), read by the in-race
  // displays and the race state: the race time at the last crossing, the
  // lap time less its last split, the hot-lap word of the last lap, and the
  // split times of the current lap (slot min(max(split - 2, 0), 3); the lap
  // time in the slot after the last split).
  int32_t raceTimeAtCrossing = 0, lastSectorTime = 0, lastLapValidity = 0;
  int32_t splitTimes[4] = {};

  // The race flags and marks the in-race overlay reads (hud/overlay.cpp):
  // the four-bit flag mask of packet 70 (kRaceFlag*), the retired mark and,
  // for a remote car, its pit mark (a stop under way on the copy that
  // drives it).
  uint8_t flagMask = 0, retired = 0, pitMark = 0;
};
// Flag-mask bits: a blue flag for this car; this car is slow and shows a
// yellow flag to the cars behind it.
inline constexpr uint8_t kRaceFlagBlue = 1, kRaceFlagSlow = 2;
// Packet 70's byte 2: bit 7 set raises the low four bits in the mask, clear
// lowers them.
inline void ApplyRaceFlagChange(CarRaceState& race, uint8_t code) {
  const uint8_t bits = code & 15u;
  race.flagMask = (code & 0x80u) ? static_cast<uint8_t>(race.flagMask | bits)
                                 : static_cast<uint8_t>(race.flagMask & ~bits & 15u);
}

// A car from "data\veh\<code>.veh", short-loaded (setups and colour sets
// only); null when the file is missing or refused.
Car* CreateCarFromFile(const char* carCode);
// A car fully loaded from a definition image (header and stream), with the
// given setup and colour indices (-1 with the pointers); null on a refusal.
Car* CreateCarFromImage(const uint8_t* image, size_t length, const char* carCode, int32_t setupIndex,
                        CarSetup* setup, int32_t colourIndex, CarColours* colours);
// The full load of a catalogue car from its built-in car data.
Car* CreateCatalogueCar(int32_t carIndex, int32_t setupIndex = 0, int32_t colourIndex = 0);

// The host's minimum added mass and intake restriction of each catalogue
// car (set by the host; zero offline).
struct HostHandicap {
  uint8_t addedMass = 0, intakeRestriction = 0;
};
extern HostHandicap gHostHandicaps[20];
// The most recently fully loaded car code.
extern char gLastLoadedCarCode[4];
