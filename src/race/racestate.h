// The race state: the participants of the race in their slots, and the
// local driver's slot.
#pragma once

#include <cstdint>

class Car;

class AiDriver;

// A driver's information record: 64 bytes, little-endian, the same bytes in
// game packets and files (written and read field by field).
struct PlayerInfo {
  char name[24];           // driver name with colour codes, zero-terminated
  char plate[8];           // number plate text
  uint8_t connectionId;    // the owning game connection
  uint8_t kind;            // 0 local human, 1 remote human, 2 local computer driver, 3 remote computer driver
  uint16_t flags;          // driver flags (0x0200 computer driver, ...)
  uint8_t figure;          // driver figure index
  uint8_t playerId;        // unique within the race
  uint8_t startPosition;   // slot index at the last start
  uint8_t noStartPosition; // 1: joined late
  // Strategy bytes: fuel at start, fuel at the pit stop (percent), tyre wear
  // limit (percent), strategy; bit 0 of the strategy byte asks for repairs.
  uint8_t strategy[4];
  uint32_t helmetSkinTime; // file time (minutes) of the helmet skin
  char helmetSkin[16];
};

struct RaceSlot {
  PlayerInfo info;
  int32_t aiNameIndex;  // -1 for a human driver

  // The car and its skins, read by the skin budget's holder check and the
  // car drawing.
  char carCode[4];         // catalogue code, "" while no car is chosen
  char skinName[16];       // the body skin ("DEFAULT" or a plain file name)

  // The slot's car (null: none) and its computer driver (null for a human).
  Car* car;
  AiDriver* ai;

  // The last received position packet of a remote car and the frame it is
  // due at; applied before the next physics step (race/carstates.cpp).
  uint32_t carStateFrame;
  uint8_t carStatePending;
  uint8_t carStatePacket[68];
};

// Every slot with a pending position packet and a remote car takes it
// (Car::ApplyNetworkState); the pending marks are cleared. Runs before the
// physics step.
void ApplyStoredCarStates();
// Each slot of connection `ownConnection` whose car is driven here sends its
// position packet when it is due (race frame `frame`, the host's packets a
// second); the number of packets sent.
int32_t SendCarPositionPackets(int32_t ownConnection, uint32_t frame, int32_t packetsPerSecond);

struct RaceState {
  // The race state is created by the race setup (or a replay) and dropped at
  // the session's end; while it is 0 the race rules see no race.
  uint8_t created = 0;
  uint32_t raceFrame = 0;         // 10 ms frames since the race (or session) started
  uint8_t qualifyingMinutes = 0;  // 0: no qualifying
  uint8_t delaySeconds = 0;       // start countdown; the green light comes at this second of the world clock
  // 0 practice; 1..100 laps; 101..190 (code - 90) x 10 laps; 191..238 hours.
  uint8_t raceLength = 5;
  uint8_t wind = 1;               // 0 none, 1 light, 2 strong
  uint8_t hotLapMode = 0;         // a hot-lapping session
  uint8_t finishAll = 0;          // every car finishes at its next line crossing
  uint8_t timingKept = 0;         // the cars' race timing is left alone at a start
  uint32_t randomSeed = 0;
  int32_t slotCount = 0;          // slots in use (0..32)
  int32_t selectedSlot = -1;      // the local driver's slot, -1 when not in the race
  // Hot laps: whether the physics judges them at all, the validity of the
  // lap being timed and of the next one (0 not judged, 1 valid, 2 invalid).
  uint32_t hotLapActive = 0;
  uint32_t lapValidity = 0;
  uint32_t nextLapValidity = 0;
  // The best hot lap: its lap-time slot + 1 (0 none), lap number and split times.
  uint8_t hotLapSplitIndex = 0;
  uint8_t hotLapSplitCount = 0;
  int32_t hotLapNumber = 0;
  uint32_t hotLapSplits[4] = {};
  // --- The physics frame's race work (race/physicsframe.cpp).
  // Every computer driver of a slot with a car runs once (viewedCar: the car
  // the racing-line display follows, or null).
  void UpdateAi(Car* viewedCar);
  // The race order; nothing is ordered until the race setup is built.
  void ComputeOrder();

  uint8_t orderCount = 0;         // entries of `order` in use
  uint8_t order[32] = {};         // slot indices in race order
  RaceSlot slots[32] = {};

  // Laps of the race length: 1..100 that many, 101..190 (v - 90) x 10, a
  // timed race 1, practice 0.
  int32_t LapCount() const;

  RaceSlot* FindLocalDriverSlot();
  RaceSlot* FindSlotByName(const char* name);  // without regard to case; null when none

  // The hot-lap words as the car's race rules judge them (read by the
  // contacts through the session provider, the race progress and the split
  // and lap crossing, race/raceprogress.cpp and race/splits.cpp).
  // Reason 0 ground, 1 wall, 2 object, 3 wrong way: each valid word (the
  // hot-lap word, then the split word; wrong way only the hot-lap word)
  // becomes invalid, with "Hot lap invalid (%s)" when one changed.
  void InvalidateHotLap(int32_t reason);
  // The hot-lap word takes the split word; the split word becomes 0.
  void ShiftLapValidity();
  // The split word: 1 valid when k is 1, 2 invalid when k is 0.
  void SetLapGround(uint32_t k);
  // The qualifying time has run out.
  bool QualifyingTimeUp() const;
  // A car with `laps` laps and `totalTime` (hundredths) has finished the
  // race: in a lap race at the race's laps; in a timed race once the hours
  // are reached and no other unrecorded car has as many laps.
  bool CarHasFinished(int32_t laps, int32_t totalTime, const Car& car) const;
};
extern RaceState gRaceState;

// A race state exists, the session is not qualifying and the race has a length.
bool IsRaceSession();
// The race's laps (0 for a timed race or without a race state) and hours of a
// timed race (0 otherwise).
int32_t SessionRaceLaps();
int32_t SessionRaceHours();
