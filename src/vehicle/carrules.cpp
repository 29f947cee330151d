// The car's race rules on the car's side: the rules that need no more than
// the car itself, and the calls into the race layer's rules.
#include "vehicle/car.h"
#include "vehicle/racerules.h"

void Car::ApplyPitLaneRules(int32_t slot, float dt, int32_t changed) {
  RaceRules().ApplyPitLaneRules(*this, slot, dt, changed);
  // The gear selection waits for the start counter.
  if (race.startCounter >= 100) SelectGear();
}

void Car::ApplyDriverSwitches(int32_t slot) { RaceRules().ApplyDriverSwitches(*this, slot); }
void Car::PendingReset() { RaceRules().PendingReset(*this); }
void Car::RequestReset(uint32_t report) { RaceRules().RequestReset(*this, report); }
void Car::CheckFlagsAndLimits(int32_t slot) { RaceRules().CheckFlagsAndLimits(*this, slot); }
void Car::UpdateRaceProgress(float dt, uint32_t learn) { RaceRules().UpdateRaceProgress(*this, dt, learn); }
int32_t Car::CrossSplit(int32_t checkpoint) { return RaceRules().CrossSplit(*this, checkpoint); }

void Car::UpdateSignalTimers() {}
void Car::ApplyContactDamage(int32_t /*slot*/) {}
void Car::UpdateSpeedometer() {}
void Car::UpdateSendBudget() {}
int32_t Car::HasNoFrontAero() const { return 0; }
