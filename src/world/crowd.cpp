#include "world/crowd.h"

#include <cmath>

#include "base/debuglog.h"
#include "gfx/scenemisc.h"
#include "gfx/view.h"
#include "scene/cardraw.h"
#include "world/figure.h"
#include "world/objectread.h"
#include "world/trackworld.h"

namespace {

constexpr float kPlaceSpacing = 0.8f;
constexpr int32_t kTwoMetres = 131072;

}  // namespace

bool CrowdObject::Read(DataFile& file, int32_t, std::string* error) {
  if (!file.HasBytes(32)) return objectread::Fail(error, "object record past the end", 13);
  reserved = file.ReadU32();
  poseClass = file.ReadU32();
  if (poseClass > 31) return objectread::Fail(error, "bad pose class", 13);
  float* fields[] = {&heading, &length, &startHeight, &endHeight, &startSeatHeight, &endSeatHeight};
  for (float* f : fields)
    if (!objectread::ReadFloat(file, f)) return objectread::Fail(error, "bad value", 13);
  if (length > kMaxCrowdLength) return objectread::Fail(error, "crowd row too long", 13);
  return true;
}

void CrowdObject::Prepare() {
  stateFlags |= 4;
  BoundAtPlacement();
  centre[2] = RoundToInt((startHeight + endHeight) * 32768.0f);
  const float half = length / 2.0f, rise = endHeight - startHeight;
  radius = RoundToInt((std::sqrt(half * half + rise * rise) + 1.0f) * 65536.0f);
}

void CrowdObject::Populate(float fill, HumanSystem& humans) {
  Release();
  const float count = length / kPlaceSpacing;
  const int32_t places = count >= 1.0f && count < 1.0e6f ? static_cast<int32_t>(count) : 0;
  const int32_t percent = RoundToInt(fill * 100.0f);
  auto taken = [percent](uint32_t word) { return static_cast<int32_t>(word % 100u) < percent; };
  // The counting pass leaves the word as it found it.
  const uint32_t saved = gWorldRandom;
  size_t spectatorsToBe = 0;
  for (int32_t i = 0; i < places; ++i)
    if (taken(StepWorldRandom())) ++spectatorsToBe;
  gWorldRandom = saved;
  spectators.reserve(spectatorsToBe);
  FixedFrame frame;
  FixedMat3::RotationZ(frame.m, RadiansToAngle16(heading));
  frame.t = {x, y, 0};
  bool noFigure = false, noPose = false;
  for (int32_t i = 0; i < places; ++i) {
    const uint32_t word = StepWorldRandom();
    if (taken(word)) {
      const Place p = PlaceSpectator(humans, frame, i, places);
      noFigure |= p == Place::kNoFigure;
      noPose |= p == Place::kNoPose;
    }
    gWorldRandom = word;
  }
  spectatorCount = static_cast<uint32_t>(spectators.size());
  if (noFigure || noPose)
    DebugLogf("Crowd row at %.1f %.1f (pose class %u): %s", static_cast<double>(x) / 65536.0,
              static_cast<double>(y) / 65536.0, poseClass,
              noFigure ? "no crowd figure, places left empty" : "no fitting pose, places left empty");
}

CrowdObject::Place CrowdObject::PlaceSpectator(HumanSystem& humans, const FixedFrame& frame, int32_t place,
                                               int32_t places) {
  const float t = (static_cast<float>(place) + 0.5f) / static_cast<float>(places);
  const int32_t index = DrawFittingIndex(static_cast<int32_t>(humans.entries.size()), [&](int32_t i) {
    const FigureEntry& e = humans.entries[static_cast<size_t>(i)];
    return (e.flags & kFigureCrowd) && e.Scale() > 0.0f && humans.FigureBodySet(e);
  });
  if (index < 0) return Place::kNoFigure;
  const FigureEntry& figure = humans.entries[static_cast<size_t>(index)];
  const float scale = static_cast<float>(static_cast<int32_t>(StepWorldRandom() % 201u) - 100) * 0.001f + figure.Scale();
  const float h = (startSeatHeight + (endSeatHeight - startSeatHeight) * t) / scale;
  const uint32_t classBit = 1u << poseClass;
  FigureAnimation animation;
  const int32_t animations = humans.AnimationCount(figure);
  if (animations > 0) {
    const int32_t chosen = DrawFittingIndex(animations, [&](int32_t i) {
      FigureAnimation a;
      return humans.AnimationOf(figure, i, &a) && (a.classMask & classBit) &&
             (a.flags == 0 || (h > a.low && h < a.high));
    });
    if (chosen < 0) return Place::kNoPose;
    humans.AnimationOf(figure, chosen, &animation);
  }
  PoseTrack track;
  track.figure = index;
  const float step = length / static_cast<float>(places);
  const FixedVec3 local{FloatToFixed(static_cast<float>(place) * step - length / 2.0f + step / 2.0f), 0,
                        FloatToFixed(startHeight + (endHeight - startHeight) * t)};
  FixedFrame::TransformPoint(frame, local, track.current.t);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) track.current.m.m[r][c] = RoundToInt(static_cast<float>(frame.m.m[r][c]) * scale);
  const float range = animation.high - animation.low;
  PoseFigure(track, *humans.FigureBodySet(figure), animations > 0 ? &animation : nullptr,
             range != 0.0f ? (h - animation.low) / range : 0.0f);
  spectators.push_back(std::move(track));
  return Place::kTaken;
}

void CrowdObject::Draw() { DrawSpectators(gHumanSystem); }

int32_t CrowdObject::DrawSpectators(HumanSystem& humans) {
  if (spectators.empty() || !gCurrentView) return 0;
  FixedVec3 camera;
  ViewSpaceOffset({centre[0], centre[1], centre[2]}, camera);
  const int32_t visibility = FrustumTestSphere(camera, radius);
  if (visibility == kFrustumOutside) return 0;
  int32_t drawn = 0;
  for (const PoseTrack& s : spectators) {
    FixedVec3 at;
    const int64_t length = ViewSpaceOffset(s.current.t, at);
    if (visibility != 0 && FrustumTestSphere(at, kTwoMetres) == kFrustumOutside) continue;
    if (DrawPosedFigure(humans, s, s.current, RoundToInt(static_cast<float>(length) * gLodScale)) >= 0) ++drawn;
  }
  return drawn;
}
