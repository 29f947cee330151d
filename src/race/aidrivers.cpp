// The program's computer drivers behind the race's seam.
#include <new>

#include "race/aidriver.h"
#include "services/computerdrivers.h"
#include "vehicle/car.h"
#include "world/knowledge.h"
#include "world/trackworld.h"

namespace {

// The knowledge file of a car (three-letter code) on the current track,
// loaded for the track path's node count; false without a path or a file.
bool LoadCarKnowledge(const char* carCode, AiKnowledge* k) {
  const TrackPath* path = gTrackWorld ? gTrackWorld->aiPath : nullptr;
  if (!carCode || !path || path->nodes.empty()) return false;
  char name[96];
  MakeKnowledgeFileName(name, sizeof name, carCode);
  return k->Load(name, static_cast<int32_t>(path->nodes.size())) != 0;
}

class ProgramDrivers : public ComputerDriverProvider {
 public:
  AiDriver* MakeDriver(Car* car, int32_t skill) override {
    if (!car) return nullptr;
    auto* driver = new (std::nothrow) AiDriver(skill);
    if (driver) driver->car = car;
    return driver;
  }
  void ResetDriver(AiDriver* driver, int32_t mode) override {
    if (driver) driver->ResetForStart(mode);
  }
  void UpdateDriver(AiDriver* driver, float dt, bool) override {
    if (driver) driver->Update(dt);
  }
  void FreeDriver(AiDriver* driver) override { delete driver; }
  void OnSplitLine(AiDriver* driver, int32_t split) override {
    if (driver) driver->OnSplitLine(split);
  }
  void OnLapLine(AiDriver* driver) override {
    if (driver) driver->OnLapLine();
  }
  bool CopySetupIdentity(const char* carCode, CarSetup* setup) override {
    AiKnowledge k;
    if (!setup || !LoadCarKnowledge(carCode, &k)) return false;
    k.CopySetupIdentity(setup);
    return true;
  }
  int32_t MatchesSetup(const char* carCode, const CarSetup& setup) override {
    AiKnowledge k;
    if (!LoadCarKnowledge(carCode, &k)) return -1;
    return k.MatchesSetup(&setup);
  }
};

}  // namespace

ComputerDriverProvider& ProgramComputerDrivers() {
  static ProgramDrivers drivers;
  return drivers;
}
