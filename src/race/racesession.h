// The participant entries of the session provider, answered from the race
// state's slots: what the physics step and the car ask of the race (a slot's
// car and player kind). The rest of the session keeps its null answers until
// the game session exists.
#pragma once

#include "services/session.h"

class RaceSlotSession : public NullSession {
 public:
  int32_t ParticipantCount() override;
  RigidBody* ParticipantCar(int32_t slot) override;
  int32_t ParticipantPlayerKind(int32_t slot) override;
  RigidBody* ViewedCar() override;
  int32_t ParticipantPlayerId(int32_t slot) override;
  int32_t ParticipantConnection(int32_t slot) override;
  // The race state's hot-lap words and the layout's start.
  bool HotLapCheckOn() override;
  void InvalidateHotLap(int32_t reason) override;
  bool LayoutStartDefined() override;
};

RaceSlotSession& ProgramRaceSession();
