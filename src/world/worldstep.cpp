// The world's life during a session: the wandering wind, the start lights
// that count a race in, and the world clock.
#include <algorithm>
#include <cmath>
#include <strings.h>

#include "base/runstate.h"
#include "base/simmath.h"
#include "services/session.h"
#include "world/figure.h"
#include "world/trackworld.h"

uint32_t gWorldRandom = 0;
int32_t gFalseStartSeen = 0;

// Full-period generator on 16 bits: all 65536 values come up before one repeats, and from 0 it
// runs 1, 6, 31, 156. The state is shared, so one extra draw anywhere shifts every later wind and
// start delay.
uint32_t StepWorldRandom() {
  gWorldRandom = (5 * gWorldRandom + 1) & 0xFFFFu;
  return gWorldRandom;
}

namespace {

using sim::kPi;

uint32_t Draw() { return StepWorldRandom(); }
// A draw as a number in [-1, 1).
float DrawUnit() { return static_cast<float>(Draw()) * (1.0f / 32768.0f) - 1.0f; }

const char* const kLampNames[4] = {"l_red1", "l_red2", "l_red3", "l_green"};

// Red sits in the lowest byte and alpha in the highest: Rgba(50, 20, 20) is 0xFF141432.
uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return r | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(a) << 24;
}

}  // namespace

// The wind setting's speed (m/s) and the direction it comes from.
void RandomWind(int32_t setting, float* speed, float* direction) {
  // The draw gives 0 to just under 8. Setting 2 moves that to 8..16, while other settings raise
  // anything below 1 to 1.
  float s = 8.0f * static_cast<float>(Draw()) / 65536.0f;
  if (setting == 2)
    s += 8.0f;
  else
    s = std::max(s, 1.0f);
  *speed = s;
  *direction = static_cast<float>(static_cast<int32_t>(Draw()) - 32767) * kPi * (1.0f / 32768.0f);
}

namespace {

// The direction is where the wind comes from, so half a turn is added to get where it blows.
// Direction 0 at speed 5 gives about (0, -5, 0).
void WindVector(TrackWorld& w) {
  w.wind[0] = -sim::Sin(kPi + w.windDirection) * w.windSpeed;
  w.wind[1] = sim::Cos(kPi + w.windDirection) * w.windSpeed;
  w.wind[2] = 0.0f;
}

}  // namespace

// One step stands for 10 ms, hence the factor 0.01 here and the 10 added to the clock. The noise
// moves the rates, not the values, so the wind drifts smoothly. With a base speed of 0 the speed
// stays 0, but both draws are still used up.
void TrackWorld::Step() {
  windSpeedRate += DrawUnit() * windBaseSpeed * 0.25f;
  windSpeed += windSpeedRate * 0.01f;
  // A base of 8 keeps the speed within 4..12. Clearing the rate at a limit stops it from building
  // up and holding the speed there.
  if (windSpeed < 0.5f * windBaseSpeed) {
    windSpeed = 0.5f * windBaseSpeed;
    windSpeedRate = 0.0f;
  } else if (windSpeed > 1.5f * windBaseSpeed) {
    windSpeed = 1.5f * windBaseSpeed;
    windSpeedRate = 0.0f;
  }
  windDirectionRate += DrawUnit() * 0.1f;
  windDirection += windDirectionRate * 0.01f;
  if (windDirection < windBaseDirection - kPi / 4) {
    windDirection = windBaseDirection - kPi / 4;
    windDirectionRate = 0.0f;
  } else if (windDirection > windBaseDirection + kPi / 4) {
    windDirection = windBaseDirection + kPi / 4;
    windDirectionRate = 0.0f;
  }
  WindVector(*this);

  // States 0 to 2 light the red groups, 3 goes green and 4 is finished. A start time of 5 s gives
  // lamps at 2000, 3000 and 4000 and green at 5000.
  if (startLightState < 4 && worldClock >= nextLampTime) {
    switch (startLightState) {
      case 0:
      case 1:
        SetLampGroup(startLightState, true);
        ++startLightState;
        RefreshLampObjects();
        nextLampTime += 1000;
        break;
      case 2:
        SetLampGroup(2, true);
        startLightState = 3;
        RefreshLampObjects();
        // RandomStartDelay took extraDelay off the first lamp's time, and it is given back here.
        // With 700 the reds come at 1300, 2300 and 3300, and green still at 5000.
        nextLampTime += extraDelay + 1000;
        break;
      default: {
        StartRace race;
        GreenLight(Session().CurrentRace(&race) ? &race : nullptr);
        break;
      }
    }
  }
  worldClock += 10;
}

// The clock and lamp time must be set before RandomStartDelay, which compares them. Wind is drawn
// before the delay, so a race with wind gets a different delay from the same random state.
void TrackWorld::ResetStartSequence(const StartRace* race) {
  extraDelay = 0;
  worldClock = 0;
  if (race) {
    startLightState = 0;
    // A start time below 3 s lights the first lamp at once.
    nextLampTime = static_cast<uint32_t>(std::max(race->startTime * 1000 - 3000, 0));
    LampsOff();
  } else {
    GreenLight(nullptr);
  }
  windBaseDirection = windDirection = windDirectionRate = 0.0f;
  windBaseSpeed = windBaseSpeedRoot = windSpeed = windSpeedRate = 0.0f;
  if (race && !race->multiplayer) {
    if (race->wind != 0) {
      float speed = 0, direction = 0;
      RandomWind(race->wind, &speed, &direction);
      SetWind(speed, direction);
    }
    RandomStartDelay(race);
  }
  WindVector(*this);
}

void TrackWorld::SetWind(float speed, float direction) {
  windBaseSpeed = windSpeed = speed;
  windSpeedRate = 0.0f;
  windBaseDirection = windDirection = direction;
  windDirectionRate = 0.0f;
  // A negative speed would make the root NaN, so it counts as 0.
  windBaseSpeedRoot = std::sqrt(std::max(speed, 0.0f));
}

void TrackWorld::RandomStartDelay(const StartRace* race) {
  if (!race || race->raceLength == 0 || race->qualifying) return;
  // The last test also keeps the unsigned subtraction below from wrapping.
  if (Session().LayoutStartDefined() || !aiPath || worldClock >= nextLampTime) return;
  extraDelay = std::min(::Draw() % 3000u, nextLampTime - worldClock);
  nextLampTime -= extraDelay;
}

void TrackWorld::GreenLight(const StartRace* race) {
  gFalseStartSeen = 0;
  startLightState = 4;
  nextLampTime = 0;
  // This darkens the green group too, so it has to come before group 3 is lit.
  LampsOff();
  SetLampGroup(3, true);
  if (race) Session().StartParticipantsRaceTiming();
}

void TrackWorld::SetLampGroup(int32_t group, bool on) {
  if (group < 0 || group > 3) return;
  StartLightGroup& g = lampGroups[group];
  for (QmeMaterial* m : g.materials)
    if (m) m->colour = on ? g.onColour : g.offColour;
}

void TrackWorld::LampsOff() {
  for (int32_t g = 0; g < 4; ++g) SetLampGroup(g, false);
  RefreshLampObjects();
}

// The slots point into the models' own material lists, so they must be emptied before those models
// are freed.
void TrackWorld::ForgetLampMaterials() {
  for (StartLightGroup& g : lampGroups) std::fill(std::begin(g.materials), std::end(g.materials), nullptr);
}

void TrackWorld::RefreshLampObjects() {
  if (gRunMode != RunMode::kInteractive) return;
  // The second and third red groups take the first group's colours, since only that red group is
  // dimmed on registration.
  for (int32_t g = 1; g <= 2; ++g) {
    lampGroups[g].offColour = lampGroups[0].offColour;
    lampGroups[g].onColour = lampGroups[0].onColour;
  }
  // The lamp objects' render objects are made again from the new colours by
  // the world's drawing.
  ++lampRevision;
}

uint32_t TrackWorld::LampOnColour(int32_t group) const {
  const uint8_t* c = lampOnColours[group & 3];
  if (c[3] & 1) return Rgba(c[0], c[1], c[2]);
  return group == 3 ? Rgba(30, 255, 30) : Rgba(255, 30, 30);
}

// A start-light object's lamp materials join their groups; the first of a
// group gives the group its (dimmed) off colour.
void TrackWorld::RegisterStartLight(MeshObject* object) {
  // -2 closes registration for good: a second model or a seventeenth object sets it. Objects
  // registered earlier stay.
  if (startLightModel == -2) return;
  if ((startLightModel >= 0 && object->modelIndex != startLightModel) || startLightCount >= 16) {
    startLightModel = -2;
    return;
  }
  const SharedModelRecord* model = object->Model();
  if (!model || !model->model) return;
  startLightModel = object->modelIndex;
  startLights[startLightCount++] = object;
  // A lambda cannot name itself, so it is handed in as self to walk the child nodes.
  auto visit = [&](auto& self, QmeObject& node) -> void {
    for (QmeMaterial& m : node.materials) {
      for (int32_t g = 0; g < 4; ++g) {
        if (strcasecmp(m.name, kLampNames[g]) != 0) continue;
        StartLightGroup& group = lampGroups[g];
        int32_t slot = 0;
        while (slot < 4 && group.materials[slot] && group.materials[slot] != &m) ++slot;
        // Objects sharing a model bring the same materials again, so a known one is skipped, as is
        // a fifth for a full group.
        if (slot == 4 || group.materials[slot] == &m) break;
        if (slot == 0) {
          // A bright lamp would look lit when off. Red 200 with alpha 255 becomes 0xFF141432; the
          // alpha is kept.
          const uint32_t alpha = m.colour & 0xFF000000u;
          if (g == 0 && (m.colour & 0xFF) > 96) m.colour = (Rgba(50, 20, 20) & 0x00FFFFFFu) | alpha;
          if (g == 3 && ((m.colour >> 8) & 0xFF) > 96) m.colour = (Rgba(20, 50, 20) & 0x00FFFFFFu) | alpha;
          group.offColour = m.colour;
        }
        group.materials[slot] = &m;
        break;
      }
    }
    for (QmeObject& child : node.children) self(self, child);
  };
  visit(visit, *model->model);
}
