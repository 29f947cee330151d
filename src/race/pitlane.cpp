// The pit lane: zones, speeding, penalties served, pit stops.
#include "race/racerules.h"
#include "vehicle/car.h"

void ApplyPitLaneRules(Car& /*car*/, int32_t /*slot*/, float /*dt*/, int32_t /*changed*/) {}
