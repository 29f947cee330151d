// TEMPORARY: empty stand-ins for the loader's calls into the curved surfaces,
// the bump map, the checkpoint count and the object grid. They are replaced
// by the real operations when those are merged; delete this file then.
#include "world/trackworld.h"

void TrackWorld::LinkCurveObjects() {}
void TrackWorld::MakeBumpMap() {}
void TrackWorld::CountCheckpoints() {}
void TrackWorld::BuildObjectGrid() {}
