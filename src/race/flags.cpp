// Out of the world and over-speed, yellow and blue flags, the state broadcast.
#include "race/racerules.h"
#include "vehicle/car.h"

void CheckFlagsAndLimits(Car& /*car*/, int32_t /*slot*/) {}
