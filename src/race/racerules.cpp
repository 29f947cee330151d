/*
 * Joins the car's rule interface to the program's rule code: each override passes its arguments to
 * a free function, and CrossSplit also hands back the result. The provider holds no state.
 */
#include "race/racerules.h"

namespace {

class RulesOfTheRace final : public RaceRuleProvider {
 public:
  // The leading :: picks the free function; without it the name would find this member, which
  // would call itself without end.
  void ApplyPitLaneRules(Car& car, int32_t slot, float dt, int32_t changed) override {
    ::ApplyPitLaneRules(car, slot, dt, changed);
  }
  void ApplyDriverSwitches(Car& car, int32_t slot) override { ::ApplyDriverSwitches(car, slot); }
  void PendingReset(Car& car) override { ::PendingReset(car); }
  void RequestReset(Car& car, uint32_t report) override { ::RequestReset(car, report); }
  void CheckFlagsAndLimits(Car& car, int32_t slot) override { ::CheckFlagsAndLimits(car, slot); }
  void UpdateRaceProgress(Car& car, float dt, uint32_t learn) override { ::UpdateRaceProgress(car, dt, learn); }
  int32_t CrossSplit(Car& car, int32_t checkpoint) override { return ::CrossSplit(car, checkpoint); }
  void MovedOff(Car& car) override { ReportMovedOff(car); }
  void SendPlayerEvent(Car& car, uint8_t code) override { ::SendPlayerEvent(car, code); }
};

}  // namespace

RaceRuleProvider& ProgramRaceRules() {
  static RulesOfTheRace rules;
  return rules;
}
