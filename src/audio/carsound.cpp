// One block of a car's sound: placement relative to the listener, then the
// engine, wind, horns, tyres, scrapes and the wavetable voices.
#include "audio/carsound.h"

#include <algorithm>
#include <cmath>

#include "audio/mixer.h"
#include "audio/soundparams.h"
#include "base/config.h"
#include "vehicle/car.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr int kRoad = 3, kGrass = 4, kDirt = 5, kSand = 6;
constexpr int kSurfaceKind[17] = {kRoad, kRoad, kDirt, kGrass, kSand, kDirt, kRoad, kRoad, kDirt,
                                  kRoad, kRoad, kDirt, kRoad, kDirt, kRoad, kRoad, kRoad};

float Metres(int32_t v) { return static_cast<float>(v) / 65536.0f; }
float Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Divide(float a, float b) { return b != 0.0f ? a / b : 0.0f; }
bool Bit(uint32_t mask, uint32_t bit) { return (mask >> bit) & 1u; }

// The primary and secondary tyre pairs of a wheel on the road (both weights
// before the load factor).
void RoadPairs(float load, float quarter, float r, float base, float acc[8]) {
  if (load < quarter) {
    if (r < 0.8f) {
      acc[7] += base;
    } else if (r < 1.2f) {
      const float t = (r - 0.8f) * 2.5f;
      acc[3] += t;
      acc[7] += (1.0f - t) * base;
    } else {
      acc[3] += 1.0f;
    }
    return;
  }
  if (r < 0.3f) {
    acc[7] += base;
  } else if (r < 0.7f) {
    const float t = (r - 0.3f) * 2.5f;
    acc[2] += t;
    acc[7] += (1.0f - t) * base;
  } else if (r < 0.8f) {
    acc[2] += 1.0f;
  } else if (r < 1.2f) {
    const float t = (r - 0.8f) * 2.5f;
    acc[2] += 1.0f - t;
    acc[1] += t;
  } else if (r < 1.4f) {
    acc[1] += 1.0f;
  } else if (r < 1.6f) {
    const float t = (r - 1.4f) * 5.0f;
    acc[1] += 1.0f - t;
    acc[0] += t;
  } else {
    acc[0] += 1.0f;
  }
}

void SidePan(float pan, float k, float* gl, float* gr) {
  *gr = ((pan + 1.0f) * 0.3f + 0.4f) * k;
  *gl = ((1.0f - pan) * 0.3f + 0.4f) * k;
}

}  // namespace

SoundPlacement PlaceCarSound(const Car& car, uint32_t inside, uint32_t kind, uint32_t reduced) {
  SoundPlacement r = {reduced ? 0.0f : 1.0f, 0.0f, 1.0f, 0.0f};
  if (inside || kind == 3) return r;
  const SoundListener& l = gSoundListener;
  const FixedVec3 d = {car.position.x - l.position.x, car.position.y - l.position.y, car.position.z - l.position.z};
  const Vec3 dm = {Metres(d.x), Metres(d.y), Metres(d.z)};
  const float distance = Length(dm);
  const float localX =
      Metres(FixedMulSum3(l.orientation.m[0][0], d.x, l.orientation.m[0][1], d.y, l.orientation.m[0][2], d.z));
  if (distance >= 0.1f) {
    const Vec3 u = {dm.x / distance, dm.y / distance, dm.z / distance};
    const Mat3& o = car.orientation;
    r.pan = localX / distance;
    r.emphasis = 0.333f * (o.m[0][0] * u.x + o.m[1][0] * u.y + o.m[2][0] * u.z);
    float v = (car.velocity.x - l.velocity.x) * u.x + (car.velocity.y - l.velocity.y) * u.y +
              (car.velocity.z - l.velocity.z) * u.z;
    v = std::isfinite(v) ? std::clamp(v, -200.0f, 200.0f) : 0.0f;
    r.doppler = 330.0f / (330.0f + v);
  }
  if (!reduced) {
    const float reference = kind == 2 ? 12.0f : 2.2f;
    if (distance > reference) r.nearFactor = reference / distance;
  }
  return r;
}

void Car::UpdateSound(uint32_t n, uint32_t inside, uint32_t kind, uint32_t reduced) {
  if (silent) return;
  CarSoundState& st = soundState;
  Engine& e = engine;
  const EngineSoundParams& p = e.sound;
  const uint32_t mask = e.soundEnableMask;

  const SoundPlacement place = PlaceCarSound(*this, inside, kind, reduced);
  const float F = place.nearFactor, P = place.pan, D = place.doppler, s = place.emphasis;
  const float E = 1.0f + s, I = 1.0f - s;
  float C = F * 0.25f;
  float GR = ((P + 1.0f) * 0.3f + 0.4f) * C;
  float GL = ((1.0f - P) * 0.3f + 0.4f) * C;

  // Engine.
  float firingRate = static_cast<float>(e.cylinders) * e.speed / kTwoPi * D;
  if (!twoStroke) firingRate *= 0.5f;
  float exhaustLevel = Bit(mask, kSourceExhaust) ? E * F : 0.0f;
  float g = E * p.Word(kSndExhaustVolume);
  if (!(firingRate >= 1.0f)) {
    e.soundLoad = 0.0f;
    e.soundSpeedRatio = 0.0f;
    g = 0.0f;
    exhaustLevel = 0.0f;
    firingRate = 1.0f;
  } else {
    e.soundLoad = std::max(Divide(powerOutput, e.torqueReference * e.speed), 0.0f);
    e.soundSpeedRatio = std::max(Divide(e.speed, e.speedReference), 0.0f);
  }
  const float halfShare =
      1.0f - std::min(halfPulseState[0], 1.0f) * halfPulseState[1] * (halfPulseState[2] + 1.0f) * 0.5f;
  st.engine.SynthesizeEngineSound(n, inside, mirroredLayout, firingRate, exhaustLevel, g * GL, g * GR, e, halfShare,
                                  D);

  StereoFrame* tyreBuffer = kind != 0 ? gMixDry : gMixMain;

  // Wind.
  const float speed = Length(velocity);
  float w = (speed * speed * 0.0004f + speed * 0.008f) * p.Word(kSndWindVolume);
  if (kind != 2) w *= 1.0f + gConfig.windB;
  float windLevel = Bit(mask, kSourceWind) ? w * F : 0.0f;
  if (inside) windLevel *= 2.0f;
  MixSampleVoice(tyreBuffer, n, st.wind, true, windLevel, w * GL, w * GR);

  // Horns.
  const uint16_t hornWord = controls[ControlWord::kHorn];
  float h = 0.0f;
  if (hornWord >= 1 && hornWord <= 5) {
    h = 2.0f;
    const uint8_t index = static_cast<uint8_t>(hornWord - 1);
    if (selectedHorn != index) {
      st.horns[index].position = 0;
      st.horns[index].backwards = 0;
      selectedHorn = index;
    }
  } else {
    selectedHorn = 255;
  }
  for (int k = 0; k < 5; ++k) {
    if (k == selectedHorn) MixSampleVoice(gMixMain, n, st.horns[k], false, h * F * 0.5f, h * GL, h * GR);
    else MixSampleVoice(gMixMain, n, st.horns[k], false, 0.0f, 0.0f, 0.0f);
  }

  if (lowDetail) {
    reduced = 1;
    GR = GL = C = 0.0f;
  }

  // Tyres.
  float S = 2.0f * p.Word(kSndSkidVolume);
  if (kind != 2) S *= 1.0f + gConfig.skidB;
  const float skidLevel = Bit(mask, kSourceSkid) ? S * F * 0.5f : 0.0f;
  const float W = 9.81f * mass;
  const float Q = W / 4.0f;
  float acc[8][2] = {};
  float pan[2] = {0.0f, 0.0f};
  const int32_t wheels = std::clamp(wheelCount, 0, 4);
  if (!reduced) {
    for (int32_t i = 0; i < wheels; ++i) {
      const SoundWheel& wh = soundWheels[i];
      const float r = Divide(wh.slip, wh.slipReference);
      const int side = wh.sideMarker == 1.0f ? 1 : 0;
      const int surface = wh.surface >= 0 && wh.surface <= 16 ? kSurfaceKind[wh.surface] : kRoad;
      const float base = wh.axleRoadNoise * wh.roadNoiseFactor * 0.004f;
      if (surface == kRoad) {
        if (wh.load > 0.001f) {
          float amounts[8] = {};
          RoadPairs(wh.load, Q, r, base, amounts);
          const float factor = std::min(wh.load * 0.25f, Q);
          for (int k = 0; k < 8; ++k) acc[k][side] += amounts[k] * factor;
        }
      } else {
        acc[surface][side] += std::clamp((wh.slip - wh.slipReference * 0.5f) * wh.load, 0.0f, std::max(Q, 0.0f));
      }
      pan[side] += wh.lateralOffset;
    }
  }
  const float KL = S * GL, KR = S * GR, KC = S * C;
  for (int k = 0; k < 8; ++k) {
    if (inside) {
      for (int side = 0; side < 2; ++side) {
        float gl, gr;
        SidePan(pan[side], KC, &gl, &gr);
        const float lv = Divide(6.0f * acc[k][side], W);
        MixSampleVoice(tyreBuffer, n, st.tyres[k][side], true, lv * skidLevel, lv * gl, lv * gr);
      }
    } else {
      const float lv = Divide(6.0f * (acc[k][0] + acc[k][1]), W);
      MixSampleVoice(tyreBuffer, n, st.tyres[k][0], true, lv * skidLevel, lv * KL, lv * KR);
    }
  }

  // Scrapes.
  float hard[2] = {0.0f, 0.0f}, soft[2] = {0.0f, 0.0f};
  if (!reduced) {
    const float maxForce = std::max(W, 0.0f);
    for (int32_t i = 0; i < contactCount && contacts; ++i) {
      const ContactPoint& cp = contacts[i];
      if (cp.kind == kContactNone) continue;
      const int side = cp.local.x > 0.1f ? 1 : 0;
      const float f = std::clamp(Length(cp.force), 0.0f, maxForce);
      (cp.kind == kContactSolid ? hard : soft)[side] += f;
      pan[side] += cp.local.x;
    }
    for (int32_t i = 0; i < wheels; ++i) {
      const SoundWheel& wh = soundWheels[i];
      if (!wh.scrapeContact || wh.secondContact != 0.0f || wh.slip == 0.0f) continue;
      const int side = wh.sideMarker == 1.0f ? 1 : 0;
      const float f = std::clamp(Length(wh.contactForce), 0.0f, maxForce);
      (wh.touchedSoft ? soft : hard)[side] += f;
      pan[side] += wh.lateralOffset;
    }
  }
  StereoFrame* waveBuffer = gMixMain;
  if (inside) {
    for (int side = 0; side < 2; ++side) {
      float gl, gr;
      SidePan(pan[side], KC, &gl, &gr);
      const float lh = Divide(2.0f * hard[side], W), ls = Divide(2.0f * soft[side], W);
      MixSampleVoice(tyreBuffer, n, st.hardScrape[side], true, lh * skidLevel, lh * gl, lh * gr);
      MixSampleVoice(tyreBuffer, n, st.softScrape[side], true, ls * skidLevel, ls * gl, ls * gr);
    }
    waveBuffer = gMixDry;
  } else {
    const float lh = Divide(2.0f * (hard[0] + hard[1]), W), ls = Divide(2.0f * (soft[0] + soft[1]), W);
    MixSampleVoice(tyreBuffer, n, st.hardScrape[0], true, lh * skidLevel, lh * KL, lh * KR);
    MixSampleVoice(tyreBuffer, n, st.softScrape[0], true, ls * skidLevel, ls * KL, ls * KR);
  }

  // Wavetable voices.
  auto mix = [&](int voice, int slot, int muffler, float speedValue, float level, float vol, bool oneShot) {
    const WaveSlot& ws = e.waves[slot];
    return MixWavetableVoice(waveBuffer, n, st.wavetable[voice], p.Word(muffler), ws.Count(), ws.samples.data(),
                             speedValue, level, vol * GL, vol * GR, oneShot);
  };
  const float halfUnlessInside = inside ? 1.0f : 0.5f;
  if (gearIndex != 1 && e.waves[3].Count() > 0) {
    const float x = gearIndex >= 0 && gearIndex < 10 ? std::fabs(gearRatios[gearIndex]) : 0.0f;
    const float f = 2.0f * x / (x + 1.0f);
    float whine = p.Word(kSndGearWhineVolume);
    if (gearIndex == 0) whine = std::max(whine, 1.0f);
    const float vol = std::sqrt(std::max(Divide(std::fabs(e.torque) * f, e.torqueReference), 0.0f)) * whine *
                      halfUnlessInside;
    const float sp = Divide(std::fabs(gearboxShaftSpeed) * f * D, p.Word(kSndGearWhineRecordedRpm) * kTwoPi / 60.0f);
    mix(kVoiceGearWhine, 3, kSndGearWhineMuffler, sp, Bit(mask, kSourceGearWhine) ? vol * F : 0.0f, vol, false);
  }
  if (e.waves[4].Count() > 0) {
    const float lr = e.soundSpeedRatio * e.soundLoad;
    const float vol = lr * p.Word(kSndAirIntakeVolume) * I * 0.333f;
    mix(kVoiceAirIntake, 4, kSndAirIntakeMuffler, (lr + 0.5f) * D, Bit(mask, kSourceAirIntake) ? vol * I * F : 0.0f,
        vol, false);
  }
  if (e.flags & 1u) {
    if (e.waves[5].Count() > 0) {
      float a = 0.0f, vol = 0.0f;
      if (e.throttle < 0.5f) {
        const float q = Divide((1.0f - 2.0f * e.throttle) * e.boost, e.maxBoost);
        if (q > 0.5f) {
          a = 2.0f * q - 1.0f;
          vol = a * p.Word(kSndDumpValveVolume);
        }
      }
      mix(kVoiceDumpValve, 5, kSndDumpValveMuffler, (a + 0.5f) * D, Bit(mask, kSourceDumpValve) ? vol * C : 0.0f, vol,
          false);
    }
    if (e.waves[1].Count() > 0) {
      const float vol = p.Word(kSndTurboVolume) * e.turboSpeed / (150000.0f * kTwoPi / 60.0f);
      const float sp = Divide(D * e.turboSpeed, p.Word(kSndTurboRecordedRpm) * kTwoPi / 60.0f);
      mix(kVoiceTurbo, 1, kSndTurboMuffler, sp, Bit(mask, kSourceTurbo) ? vol * F : 0.0f, vol, false);
    }
  }
  if (gearShiftSounds != 0) {
    if (e.waves[6].Count() == 0) {
      gearShiftSounds = 0;
    } else {
      const float vol = p.Word(kSndGearShiftVolume) * halfUnlessInside;
      if (mix(kVoiceGearShift, 6, kSndGearShiftMuffler, D, Bit(mask, kSourceGearShift) ? vol * F : 0.0f, vol, true))
        --gearShiftSounds;
    }
  }
  if (starterRunning) {
    if (e.waves[7].Count() == 0) {
      starterRunning = 0;
    } else {
      const float vol = p.Word(kSndStarterVolume) * halfUnlessInside;
      if (mix(kVoiceStarter, 7, kSndStarterMuffler, D, Bit(mask, kSourceStarter) ? vol * F : 0.0f, vol, true))
        starterRunning = 0;
    }
  }
}
