// The computer drivers as the race reaches them: a local computer slot's
// driver made with its car, reset for a start, run once a physics step and
// freed with the slot; its split and lap crossings; and the knowledge of a
// car on the current track that the slot's setup is made from. The null
// object has no drivers and no knowledge: a computer slot's car stands.
#pragma once

#include <cstdint>

#include "base/provider.h"

class AiDriver;
class Car;
struct CarSetup;

class ComputerDriverProvider {
 public:
  virtual ~ComputerDriverProvider() = default;
  // A driver for `car` at skill 0..4 (null: none). The caller owns it and
  // gives it back to FreeDriver.
  virtual AiDriver* MakeDriver(Car* car, int32_t skill) = 0;
  // Mode 0 a grid start, 1 a pit start after a random delay, 2 a pit start
  // after 1 s.
  virtual void ResetDriver(AiDriver* driver, int32_t mode) = 0;
  // One step of dt seconds; givenCar: its car is the one the racing-line
  // display follows.
  virtual void UpdateDriver(AiDriver* driver, float dt, bool givenCar) = 0;
  virtual void FreeDriver(AiDriver* driver) = 0;
  // The driver's car crossed a timed split (its number) or the lap line.
  virtual void OnSplitLine(AiDriver* driver, int32_t split) = 0;
  virtual void OnLapLine(AiDriver* driver) = 0;
  // From the knowledge file of the car (three-letter code) on the current
  // track: its wings and final drive into `setup` (false when the file
  // cannot be loaded); whether a setup has them (1, 0; -1 no file).
  virtual bool CopySetupIdentity(const char* carCode, CarSetup* setup) = 0;
  virtual int32_t MatchesSetup(const char* carCode, const CarSetup& setup) = 0;
};

// The null object, for providers and test fakes that build on it.
class NullComputerDrivers : public ComputerDriverProvider {
 public:
  AiDriver* MakeDriver(Car*, int32_t) override { return nullptr; }
  void ResetDriver(AiDriver*, int32_t) override {}
  void UpdateDriver(AiDriver*, float, bool) override {}
  void FreeDriver(AiDriver*) override {}
  void OnSplitLine(AiDriver*, int32_t) override {}
  void OnLapLine(AiDriver*) override {}
  bool CopySetupIdentity(const char*, CarSetup*) override { return false; }
  int32_t MatchesSetup(const char*, const CarSetup&) override { return -1; }
};

template <>
ComputerDriverProvider& Provider<ComputerDriverProvider>::Null();
inline ComputerDriverProvider& ComputerDrivers() { return Provider<ComputerDriverProvider>::Get(); }
