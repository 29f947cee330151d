// The reset request as the host checks it and every copy applies it, and the
// heading a car is reset to on its path.
#pragma once

#include <cstdint>

class Car;
struct PathNode;

// The heading of a car at lateral offset `lat` (m) on the node: along the
// node's direction, turned by up to 45 degrees towards the road inside the
// limits and further beyond them. A zero limit difference gives its term 0.
float ComputeNodeAngle(const PathNode& node, float lat);

// Checks a 24-byte reset request of `car` (the car in the requesting race
// row `row`): 0 allowed, 1 could hit another car, 2 could hit a recently
// reset car, 3 would cause a yellow flag, 4 invalid path node (also for a
// request of any other length, a car without a path, or values that are no
// numbers). The check may move the position (byte 3 := 1).
int32_t CheckResetRequest(Car& car, uint8_t* request, int32_t length, int32_t row);

// Applies a checked reset request to the car: position, lateral offset,
// path follower, heading, repair and reset. False (nothing changed, one
// debug-log line) for a request of another length or bad values.
bool ApplyResetRequest(Car& car, const uint8_t* request, int32_t length);
