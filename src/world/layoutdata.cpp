#include "world/layoutdata.h"

LayoutCircle gLayoutCircles[kLayoutCirclesMax];
int32_t gLayoutCircleCount = 0;
LayoutCheckpointLine gLayoutCheckpoints[4];
int32_t gLayoutCheckpointCount = 0;
LayoutStartPoint gLayoutStart;

void ClearLayoutCourse() {
  for (LayoutCircle& c : gLayoutCircles) c = LayoutCircle{};
  gLayoutCircleCount = 0;
  for (LayoutCheckpointLine& l : gLayoutCheckpoints) l = LayoutCheckpointLine{};
  gLayoutCheckpointCount = 0;
  gLayoutStart = LayoutStartPoint{};
}
