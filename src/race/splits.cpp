// The split and lap crossing.
#include "race/racerules.h"
#include "vehicle/car.h"

int32_t CrossSplit(Car& /*car*/, int32_t /*checkpoint*/) { return 0; }
