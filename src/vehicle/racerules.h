// The car's race rules as the car's own step reaches them: the pit lane and
// its penalties, the driver's switches, resets, the flag checks, the race
// progress along the path with its splits and laps, and the start reports.
// They read the track world's path and zones and the race state, which lie
// above the car, so the step calls them through this seam; the race layer
// implements it (race/racerules.h). The null object is a car with no race:
// nothing happens.
#pragma once

#include <cstdint>

#include "base/provider.h"

class Car;

class RaceRuleProvider {
 public:
  virtual ~RaceRuleProvider() = default;
  // The pit-lane rules of a car with a participant slot, before its gear
  // selection; `changed` is 1 in the step its stopped flag changed.
  virtual void ApplyPitLaneRules(Car& car, int32_t slot, float dt, int32_t changed) = 0;
  // The driver's switches (starter, lights, indicators, limiter, traction
  // control) and the delayed packets.
  virtual void ApplyDriverSwitches(Car& car, int32_t slot) = 0;
  // A car whose pending-reset byte is set: the reset request or its refusal.
  virtual void PendingReset(Car& car) = 0;
  // The reset request (report: the user asked).
  virtual void RequestReset(Car& car, uint32_t report) = 0;
  // Out of the world, over-speed, yellow and blue flags, the state broadcast.
  virtual void CheckFlagsAndLimits(Car& car, int32_t slot) = 0;
  // The progress along the path, lap lines, lane; `learn` lays rubber.
  virtual void UpdateRaceProgress(Car& car, float dt, uint32_t learn) = 0;
  // A lap-timing line crossed: 1 when a split or lap was timed.
  virtual int32_t CrossSplit(Car& car, int32_t checkpoint) = 0;
  // A local car moved off (its stopped flag cleared): the false-start reports.
  virtual void MovedOff(Car& car) = 0;
  // The player event of the car's participant slot (0 the wrong-way action
  // on a computer driver, 2 wrong route, 3 restricted area, 4 early start).
  virtual void SendPlayerEvent(Car& car, uint8_t code) = 0;
};

class NullRaceRules : public RaceRuleProvider {
 public:
  void ApplyPitLaneRules(Car&, int32_t, float, int32_t) override {}
  void ApplyDriverSwitches(Car&, int32_t) override {}
  void PendingReset(Car&) override {}
  void RequestReset(Car&, uint32_t) override {}
  void CheckFlagsAndLimits(Car&, int32_t) override {}
  void UpdateRaceProgress(Car&, float, uint32_t) override {}
  int32_t CrossSplit(Car&, int32_t) override { return 0; }
  void MovedOff(Car&) override {}
  void SendPlayerEvent(Car&, uint8_t) override {}
};

template <>
RaceRuleProvider& Provider<RaceRuleProvider>::Null();
inline RaceRuleProvider& RaceRules() { return Provider<RaceRuleProvider>::Get(); }
