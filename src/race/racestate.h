// The race state: the participants of the race in their slots, and the
// local driver's slot.
#pragma once

#include <cstdint>

class Car;

struct RaceSlot {
  char playerName[24];
  uint8_t playerId;
  int32_t aiNameIndex;  // -1 for a human driver

  // The car and its skins, read by the skin budget's holder check and the
  // car drawing.
  char carCode[4];         // catalogue code, "" while no car is chosen
  char skinName[16];       // the body skin ("DEFAULT" or a plain file name)
  char helmetSkinName[16];

  // Read by the per-view drawing (race/scenedraw.cpp): the slot's car (null:
  // none) and the game connection of the slot's player.
  Car* car;
  uint8_t connectionIndex;

  // Read by the car's physics step through the session's participant
  // entries: 0 local human, 1 remote human, 2 local computer driver, 3 remote
  // computer driver.
  uint8_t playerKind;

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
  int32_t participantCount;
  int32_t localSlot;  // the local driver's slot, -1 when not in the race
  RaceSlot slots[32];

  RaceSlot* FindLocalDriverSlot();
  RaceSlot* FindSlotByName(const char* name);  // without regard to case; null when none
};
extern RaceState gRaceState;
