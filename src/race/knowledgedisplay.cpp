// The knowledge display's holder: the viewed car's knowledge file on the
// computer drivers' path, its line and its display profile.
#include "race/camera.h"
#include "race/racesession.h"
#include "vehicle/aicarview.h"
#include "vehicle/car.h"
#include "world/racingline.h"
#include "world/trackworld.h"

void RaceSlotSession::ClearKnowledge() { knowledge_.Clear(); }

int32_t RaceSlotSession::LoadKnowledge(const char* path, float halfWidth) {
  knowledge_.Clear();
  const TrackPath* line = gTrackWorld ? gTrackWorld->aiPath : nullptr;
  if (!line || line->nodes.empty()) return 0;
  if (!knowledge_.Load(path, static_cast<int32_t>(line->nodes.size()))) return 0;
  if (!BuildLine(knowledge_, *line, halfWidth)) {
    knowledge_.Clear();
    return -1;
  }
  AiCarView view;
  if (const Car* car = GetViewedCar()) ReadAiCarView(*car, &view);
  ComputeCarModel(knowledge_, view);
  ComputeSpeedProfile(knowledge_, view, kProfileDisplay, 1.0f, -1, (line->flags & 1) != 0, nullptr);
  return 1;
}

const void* RaceSlotSession::KnowledgeHolder() { return knowledge_.nodes.empty() ? nullptr : &knowledge_; }
