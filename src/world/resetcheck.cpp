// The reset request's check and apply, and the reset heading on a path node.
#include "world/resetcheck.h"

#include "vehicle/car.h"
#include "vehicle/carstate.h"
#include "world/trackpath.h"

float ComputeNodeAngle(const PathNode&, float) { return 0.0f; }
int32_t CheckResetRequest(Car&, uint8_t*, int32_t, int32_t) { return kResetBadNode; }
bool ApplyResetRequest(Car&, const uint8_t*, int32_t) { return false; }
