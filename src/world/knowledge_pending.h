// Placeholder records of the knowledge holder until its own header lands.
#pragma once

#include <cstdint>

#include "base/cubic.h"

struct TrackPath;

struct AiNode {
  float offset = 0, speed = 0, curvature = 0, vertCurvature = 0, rearGrip = 0, frontGrip = 0, sideSlope = 0,
        longSlope = 0, bankFactor = 0, distance = 0;
  uint8_t leftSurface = 0, rightSurface = 0, surface = 0, surfaceClass = 0, brakeLevel = 0, throttleLevel = 0;
  int32_t x = 0, y = 0, z = 0;
  float direction[3] = {}, normal[3] = {};
};

struct KnowledgeSegment {
  uint16_t kind = 0;
  // Nonzero makes PendingBuild use the offsets as given, without the margin clamp.
  uint8_t unclamped = 0;
  // The first node may be the higher one; the segment then runs across the end of the node list.
  uint32_t firstNode = 0, lastNode = 0;
  float angle = 0, offset = 0;
  // Per cent added to 100 to scale the end tangents, so 0 keeps their nominal length.
  int8_t startScale = 0, endScale = 0;
  CubicSegment x{}, y{};
};

struct AiKnowledge {
  float brakeDecel = 0, rearAero = 0, frontAero = 0, rearTrack = 0, frontTrack = 0;
  float fuelPerLap = 0, topSpeed = 0, lapTime = 0, tankCapacity = 0;
  uint32_t nodeCount = 0;
  AiNode* nodes = nullptr;
  uint32_t segmentCount = 0;
  KnowledgeSegment* segments = nullptr;
};
