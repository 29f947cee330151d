// The driver's switches.
#include "race/racerules.h"
#include "vehicle/car.h"

void ApplyDriverSwitches(Car& /*car*/, int32_t /*slot*/) {}
