// The false-start reports of a car moving off.
#include "race/racerules.h"
#include "vehicle/car.h"

void ReportMovedOff(Car& /*car*/) {}
