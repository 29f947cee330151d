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
// kGrass, kDirt and kSand double as indices of the tyre voices in MixTyres, so renumbering them
// changes which voice a surface plays. kRoad is only compared with: a road wheel is spread over
// voices 0 to 3 and 7 by RoadPairs.
constexpr int kRoad = 3, kGrass = 4, kDirt = 5, kSand = 6;
constexpr int kSurfaceKind[17] = {kRoad, kRoad, kDirt, kGrass, kSand, kDirt, kRoad, kRoad, kDirt,
                                  kRoad, kRoad, kDirt, kRoad, kDirt, kRoad, kRoad, kRoad};

float Metres(int32_t v) { return static_cast<float>(v) / 65536.0f; }
float Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// A zero divisor yields 0 instead of infinity or NaN, so a missing reference value or a massless
// car gives a zero level or speed.
float Divide(float a, float b) { return b != 0.0f ? a / b : 0.0f; }
bool Bit(uint32_t mask, uint32_t bit) { return (mask >> bit) & 1u; }

// The primary and secondary tyre pairs of a wheel on the road (both weights
// before the load factor).
void RoadPairs(float load, float quarter, float r, float base, float acc[8]) {
  // A wheel carrying less than a quarter of the car's weight has a simpler set: road noise on
  // voice 7 fades into voice 3 as r, the slip over its reference, goes from 0.8 to 1.2. At r =
  // 1.0, voice 3 gets 0.5 and voice 7 half of base.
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
  // From a quarter of the weight upwards, rising slip walks through voices 7, 2, 1 and 0, with a
  // plateau for each and a linear crossfade between neighbours. Only voice 7 is scaled by base.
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
    // This band is only 0.2 wide, so the factor is 5 instead of 2.5: r = 1.5 gives voices 1 and 0
    // half each.
    const float t = (r - 1.4f) * 5.0f;
    acc[1] += 1.0f - t;
    acc[0] += t;
  } else {
    acc[0] += 1.0f;
  }
}

// Pan 0 gives 0.7 of k on both sides, pan 1 gives 1.0 right and 0.4 left. The pan is not limited
// here, and the summed offsets handed in can exceed 1: 1.5 gives 1.15 and 0.25.
void SidePan(float pan, float k, float* gl, float* gr) {
  *gr = ((pan + 1.0f) * 0.3f + 0.4f) * k;
  *gl = ((1.0f - pan) * 0.3f + 0.4f) * k;
}

}  // namespace

SoundPlacement PlaceCarSound(const Car& car, uint32_t inside, uint32_t kind, uint32_t reduced) {
  // Neutral values, returned as they stand for a listener inside the car or for kind 3. With
  // reduced set the near factor is 0, which zeroes the gains StartBlock derives from it.
  SoundPlacement r = {reduced ? 0.0f : 1.0f, 0.0f, 1.0f, 0.0f};
  if (inside || kind == 3) return r;
  const SoundListener& l = gSoundListener;
  // Subtracting in fixed point keeps the precision far from the origin: 1000 m is 65,536,000
  // units, a size at which a float no longer resolves single units.
  const FixedVec3 d = {car.position.x - l.position.x, car.position.y - l.position.y, car.position.z - l.position.z};
  const Vec3 dm = {Metres(d.x), Metres(d.y), Metres(d.z)};
  const float distance = Length(dm);
  const float localX =
      Metres(FixedMulSum3(l.orientation.m[0][0], d.x, l.orientation.m[0][1], d.y, l.orientation.m[0][2], d.z));
  // Closer than 0.1 m the direction is ill-defined and the division could blow up, so pan,
  // emphasis and Doppler stay neutral.
  if (distance >= 0.1f) {
    const Vec3 u = {dm.x / distance, dm.y / distance, dm.z / distance};
    const Mat3& o = car.orientation;
    r.pan = localX / distance;
    r.emphasis = 0.333f * (o.m[0][0] * u.x + o.m[1][0] * u.y + o.m[2][0] * u.z);
    float v = (car.velocity.x - l.velocity.x) * u.x + (car.velocity.y - l.velocity.y) * u.y +
              (car.velocity.z - l.velocity.z) * u.z;
    // v is positive when the car moves away. The limit keeps the Doppler factor between 330/530 =
    // 0.62 and 330/130 = 2.54, and a NaN or infinite velocity counts as no relative motion.
    v = std::isfinite(v) ? std::clamp(v, -200.0f, 200.0f) : 0.0f;
    r.doppler = 330.0f / (330.0f + v);
  }
  if (!reduced) {
    // Up to the reference distance the level stays at 1, beyond it falls off as 1/distance. At 24
    // m, kind 2 still gets 0.5 while the others get about 0.09.
    const float reference = kind == 2 ? 12.0f : 2.2f;
    if (distance > reference) r.nearFactor = reference / distance;
  }
  return r;
}

namespace {

// One block of one car: what every step of the block reads, and the voices'
// buffers and pans the steps hand on.
struct CarSoundBlock {
  Car& car;
  uint32_t frames;
  uint32_t inside;
  uint32_t kind;
  uint32_t reduced;
  SoundPlacement place;
  float front;       // 1 + emphasis: the sources at the car's front
  float back;        // 1 - emphasis
  float centreGain;  // a quarter of the near factor
  float leftGain;
  float rightGain;
  StereoFrame* tyreBuffer;
  StereoFrame* waveBuffer;
  float skidGain;   // the skid volume, wider away from the player's own view
  float skidLevel;  // the skid voices' send into the echo
  float weight;     // the car's weight, N
  float pan[2];     // the summed lateral offsets of the sounding points per side
};

CarSoundBlock StartBlock(Car& car, uint32_t n, uint32_t inside, uint32_t kind, uint32_t reduced) {
  const SoundPlacement place = PlaceCarSound(car, inside, kind, reduced);
  const float centre = place.nearFactor * 0.25f;
  CarSoundBlock b = {car,
                     n,
                     inside,
                     kind,
                     reduced,
                     place,
                     1.0f + place.emphasis,
                     1.0f - place.emphasis,
                     centre,
                     ((1.0f - place.pan) * 0.3f + 0.4f) * centre,
                     ((place.pan + 1.0f) * 0.3f + 0.4f) * centre,
                     kind != 0 ? gMixDry : gMixMain,
                     gMixMain,
                     0.0f,
                     0.0f,
                     9.81f * car.mass,
                     {0.0f, 0.0f}};
  return b;
}

void MixEngine(CarSoundBlock& b) {
  Car& car = b.car;
  Engine& e = car.engine;
  const EngineSoundParams& p = e.sound;
  const float F = b.place.nearFactor, D = b.place.doppler;
  // The engine speed is in radians per second, so dividing by two pi gives revolutions. Four
  // cylinders at 628 rad/s make about 400 pulses a second, halved to 200 unless the car is a
  // two-stroke, as a four-stroke cylinder fires every second revolution.
  float firingRate = static_cast<float>(e.cylinders) * e.speed / kTwoPi * D;
  if (!car.twoStroke) firingRate *= 0.5f;
  float exhaustLevel = Bit(e.soundEnableMask, kSourceExhaust) ? b.front * F : 0.0f;
  float g = b.front * p.Word(kSndExhaustVolume);
  // Written as a negation so that a NaN rate lands here too. Below one pulse a second the engine
  // is muted, and the rate is set to 1 so that the synthesizer is not handed zero.
  if (!(firingRate >= 1.0f)) {
    e.soundLoad = 0.0f;
    e.soundSpeedRatio = 0.0f;
    g = 0.0f;
    exhaustLevel = 0.0f;
    firingRate = 1.0f;
  } else {
    e.soundLoad = std::max(Divide(car.powerOutput, e.torqueReference * e.speed), 0.0f);
    e.soundSpeedRatio = std::max(Divide(e.speed, e.speedReference), 0.0f);
  }
  const float* half = car.halfPulseState;
  const float halfShare = 1.0f - std::min(half[0], 1.0f) * half[1] * (half[2] + 1.0f) * 0.5f;
  car.soundState.engine.SynthesizeEngineSound(b.frames, b.inside, car.mirroredLayout, firingRate, exhaustLevel,
                                              g * b.leftGain, g * b.rightGain, e, halfShare, D);
}

void MixWind(CarSoundBlock& b) {
  const Car& car = b.car;
  const float speed = Length(car.velocity);
  float w = (speed * speed * 0.0004f + speed * 0.008f) * car.engine.sound.Word(kSndWindVolume);
  if (b.kind != 2) w *= 1.0f + gConfig.windB;
  float windLevel = Bit(car.engine.soundEnableMask, kSourceWind) ? w * b.place.nearFactor : 0.0f;
  if (b.inside) windLevel *= 2.0f;
  MixSampleVoice(b.tyreBuffer, b.frames, b.car.soundState.wind, true, windLevel, w * b.leftGain, w * b.rightGain);
}

// Control word 9 holds the horn pressed (1..5); a new horn starts from its
// beginning.
void MixHorns(CarSoundBlock& b) {
  Car& car = b.car;
  CarSoundState& st = car.soundState;
  const uint16_t hornWord = car.controls[ControlWord::kHorn];
  float h = 0.0f;
  if (hornWord >= 1 && hornWord <= 5) {
    h = 2.0f;
    const uint8_t index = static_cast<uint8_t>(hornWord - 1);
    // Restarting only on a change lets a held horn play on from block to block. Releasing it
    // stores 255, which matches no index, so pressing the same horn again starts it afresh.
    if (car.selectedHorn != index) {
      st.horns[index].position = 0;
      st.horns[index].backwards = 0;
      car.selectedHorn = index;
    }
  } else {
    car.selectedHorn = 255;
  }
  const float F = b.place.nearFactor;
  for (int k = 0; k < 5; ++k) {
    if (k == car.selectedHorn)
      MixSampleVoice(gMixMain, b.frames, st.horns[k], false, h * F * 0.5f, h * b.leftGain, h * b.rightGain);
    else
      MixSampleVoice(gMixMain, b.frames, st.horns[k], false, 0.0f, 0.0f, 0.0f);
  }
}

// A car simulated in low detail has neither tyre nor scrape sound.
void SilenceLowDetail(CarSoundBlock& b) {
  if (!b.car.lowDetail) return;
  b.reduced = 1;
  b.rightGain = b.leftGain = b.centreGain = 0.0f;
}

void MixTyres(CarSoundBlock& b) {
  Car& car = b.car;
  CarSoundState& st = car.soundState;
  float S = 2.0f * car.engine.sound.Word(kSndSkidVolume);
  if (b.kind != 2) S *= 1.0f + gConfig.skidB;
  b.skidGain = S;
  b.skidLevel = Bit(car.engine.soundEnableMask, kSourceSkid) ? S * b.place.nearFactor * 0.5f : 0.0f;
  const float W = b.weight;
  const float Q = W / 4.0f;
  float acc[8][2] = {};
  const int32_t wheels = std::clamp(car.wheelCount, 0, 4);
  if (!b.reduced) {
    for (int32_t i = 0; i < wheels; ++i) {
      const SoundWheel& wh = car.soundWheels[i];
      const float r = Divide(wh.slip, wh.slipReference);
      const int side = wh.sideMarker == 1.0f ? 1 : 0;
      const int surface = wh.surface >= 0 && wh.surface <= 16 ? kSurfaceKind[wh.surface] : kRoad;
      const float base = wh.axleRoadNoise * wh.roadNoiseFactor * 0.004f;
      if (surface == kRoad) {
        if (wh.load > 0.001f) {
          float amounts[8] = {};
          RoadPairs(wh.load, Q, r, base, amounts);
          // A road wheel's share grows with its load up to a quarter of the weight. For a 1000 kg
          // car, W is 9810 and Q 2452.5; a wheel loaded with 4000 N contributes 1000, a volume of
          // 6 * 1000 / 9810 = 0.61 at an amount of 1.
          const float factor = std::min(wh.load * 0.25f, Q);
          for (int k = 0; k < 8; ++k) acc[k][side] += amounts[k] * factor;
        }
      } else {
        // Loose ground sounds once slip passes half its reference. The upper bound goes through
        // max because std::clamp requires it to be no lower than the lower bound of 0.
        acc[surface][side] += std::clamp((wh.slip - wh.slipReference * 0.5f) * wh.load, 0.0f, std::max(Q, 0.0f));
      }
      b.pan[side] += wh.lateralOffset;
    }
  }
  const float KL = S * b.leftGain, KR = S * b.rightGain, KC = S * b.centreGain;
  for (int k = 0; k < 8; ++k) {
    // Inside the car each side plays its own voice, panned by the offsets summed for that side.
    // Outside, both sides are added into voice 0 and use the car's overall pan.
    if (b.inside) {
      for (int side = 0; side < 2; ++side) {
        float gl, gr;
        SidePan(b.pan[side], KC, &gl, &gr);
        const float lv = Divide(6.0f * acc[k][side], W);
        MixSampleVoice(b.tyreBuffer, b.frames, st.tyres[k][side], true, lv * b.skidLevel, lv * gl, lv * gr);
      }
    } else {
      const float lv = Divide(6.0f * (acc[k][0] + acc[k][1]), W);
      MixSampleVoice(b.tyreBuffer, b.frames, st.tyres[k][0], true, lv * b.skidLevel, lv * KL, lv * KR);
    }
  }
}

// The body's contacts and the wheels' scraping rims, hard and soft, per side;
// inside the car the wavetable voices go dry as well.
void MixScrapes(CarSoundBlock& b) {
  Car& car = b.car;
  CarSoundState& st = car.soundState;
  const float W = b.weight;
  float hard[2] = {0.0f, 0.0f}, soft[2] = {0.0f, 0.0f};
  if (!b.reduced) {
    const float maxForce = std::max(W, 0.0f);
    for (int32_t i = 0; i < car.contactCount && car.contacts; ++i) {
      const ContactPoint& cp = car.contacts[i];
      if (cp.kind == kContactNone) continue;
      const int side = cp.local.x > 0.1f ? 1 : 0;
      // A single contact counts for at most the car's weight, so on its own it cannot exceed a
      // volume factor of 2 after the scaling below.
      const float f = std::clamp(Length(cp.force), 0.0f, maxForce);
      (cp.kind == kContactSolid ? hard : soft)[side] += f;
      b.pan[side] += cp.local.x;
    }
    const int32_t wheels = std::clamp(car.wheelCount, 0, 4);
    for (int32_t i = 0; i < wheels; ++i) {
      const SoundWheel& wh = car.soundWheels[i];
      if (!wh.scrapeContact || wh.secondContact != 0.0f || wh.slip == 0.0f) continue;
      const int side = wh.sideMarker == 1.0f ? 1 : 0;
      const float f = std::clamp(Length(wh.contactForce), 0.0f, maxForce);
      (wh.touchedSoft ? soft : hard)[side] += f;
      b.pan[side] += wh.lateralOffset;
    }
  }
  const float S = b.skidGain;
  if (b.inside) {
    const float KC = S * b.centreGain;
    for (int side = 0; side < 2; ++side) {
      float gl, gr;
      SidePan(b.pan[side], KC, &gl, &gr);
      const float lh = Divide(2.0f * hard[side], W), ls = Divide(2.0f * soft[side], W);
      MixSampleVoice(b.tyreBuffer, b.frames, st.hardScrape[side], true, lh * b.skidLevel, lh * gl, lh * gr);
      MixSampleVoice(b.tyreBuffer, b.frames, st.softScrape[side], true, ls * b.skidLevel, ls * gl, ls * gr);
    }
    b.waveBuffer = gMixDry;
  } else {
    const float KL = S * b.leftGain, KR = S * b.rightGain;
    const float lh = Divide(2.0f * (hard[0] + hard[1]), W), ls = Divide(2.0f * (soft[0] + soft[1]), W);
    MixSampleVoice(b.tyreBuffer, b.frames, st.hardScrape[0], true, lh * b.skidLevel, lh * KL, lh * KR);
    MixSampleVoice(b.tyreBuffer, b.frames, st.softScrape[0], true, ls * b.skidLevel, ls * KL, ls * KR);
  }
}

// One wavetable voice of the car from the engine's wave `slot`; true when a
// one-shot voice has played to its end.
bool MixWave(CarSoundBlock& b, int voice, int slot, int muffler, float speedValue, float level, float vol,
             bool oneShot) {
  const Engine& e = b.car.engine;
  const WaveSlot& ws = e.waves[slot];
  return MixWavetableVoice(b.waveBuffer, b.frames, b.car.soundState.wavetable[voice], e.sound.Word(muffler),
                           ws.Count(), ws.samples.data(), speedValue, level, vol * b.leftGain, vol * b.rightGain,
                           oneShot);
}

float HalfUnlessInside(const CarSoundBlock& b) { return b.inside ? 1.0f : 0.5f; }

void MixGearWhine(CarSoundBlock& b) {
  const Car& car = b.car;
  const Engine& e = car.engine;
  if (car.gearIndex == 1 || e.waves[3].Count() == 0) return;
  const int32_t gear = car.gearIndex;
  // An index outside 0 to 9 gives x = 0, hence f = 0 and a silent voice. Otherwise f rises from 0
  // towards 2 with the ratio: 1 gives 1, 3 gives 1.5.
  const float x = gear >= 0 && gear < 10 ? std::fabs(car.gearRatios[gear]) : 0.0f;
  const float f = 2.0f * x / (x + 1.0f);
  float whine = e.sound.Word(kSndGearWhineVolume);
  if (gear == 0) whine = std::max(whine, 1.0f);
  const float vol =
      std::sqrt(std::max(Divide(std::fabs(e.torque) * f, e.torqueReference), 0.0f)) * whine * HalfUnlessInside(b);
  // The recorded rpm is turned into rad/s, so sp is 1 when the two speeds match: 3000 rpm is 314
  // rad/s, and a shaft at 628 rad/s with f = 1 and no Doppler shift gives 2.
  const float sp = Divide(std::fabs(car.gearboxShaftSpeed) * f * b.place.doppler,
                          e.sound.Word(kSndGearWhineRecordedRpm) * kTwoPi / 60.0f);
  MixWave(b, kVoiceGearWhine, 3, kSndGearWhineMuffler, sp,
          Bit(e.soundEnableMask, kSourceGearWhine) ? vol * b.place.nearFactor : 0.0f, vol, false);
}

void MixAirIntake(CarSoundBlock& b) {
  const Engine& e = b.car.engine;
  if (e.waves[4].Count() == 0) return;
  // At load and speed ratio 1 the voice runs at 1.5 times the Doppler factor; with the engine
  // stopped both are 0 and so is the volume.
  const float lr = e.soundSpeedRatio * e.soundLoad;
  const float vol = lr * e.sound.Word(kSndAirIntakeVolume) * b.back * 0.333f;
  MixWave(b, kVoiceAirIntake, 4, kSndAirIntakeMuffler, (lr + 0.5f) * b.place.doppler,
          Bit(e.soundEnableMask, kSourceAirIntake) ? vol * b.back * b.place.nearFactor : 0.0f, vol, false);
}

// The dump valve blows off boost with the throttle closed; the turbo whistles
// with its speed.
void MixTurbo(CarSoundBlock& b) {
  const Engine& e = b.car.engine;
  if (!(e.flags & 1u)) return;
  const float D = b.place.doppler;
  if (e.waves[5].Count() > 0) {
    float a = 0.0f, vol = 0.0f;
    // Closing the throttle scales the boost from nothing at 0.5 to all of it at 0, and only
    // results above 0.5 are heard. Throttle 0.1 at 90% boost gives q = 0.72, so a is 0.44.
    if (e.throttle < 0.5f) {
      const float q = Divide((1.0f - 2.0f * e.throttle) * e.boost, e.maxBoost);
      if (q > 0.5f) {
        a = 2.0f * q - 1.0f;
        vol = a * e.sound.Word(kSndDumpValveVolume);
      }
    }
    MixWave(b, kVoiceDumpValve, 5, kSndDumpValveMuffler, (a + 0.5f) * D,
            Bit(e.soundEnableMask, kSourceDumpValve) ? vol * b.centreGain : 0.0f, vol, false);
  }
  if (e.waves[1].Count() > 0) {
    const float vol = e.sound.Word(kSndTurboVolume) * e.turboSpeed / (150000.0f * kTwoPi / 60.0f);
    const float sp = Divide(D * e.turboSpeed, e.sound.Word(kSndTurboRecordedRpm) * kTwoPi / 60.0f);
    MixWave(b, kVoiceTurbo, 1, kSndTurboMuffler, sp,
            Bit(e.soundEnableMask, kSourceTurbo) ? vol * b.place.nearFactor : 0.0f, vol, false);
  }
}

// A pending gear-shift sound and a running starter each play once; without
// their wave they are dropped.
void MixShiftAndStarter(CarSoundBlock& b) {
  Car& car = b.car;
  const Engine& e = car.engine;
  const float D = b.place.doppler, F = b.place.nearFactor;
  // The field counts the shifts still to be played. It drops by one when the one-shot reaches its
  // end, so a queued shift follows in a later block; without a wave the whole queue is cleared.
  if (car.gearShiftSounds != 0) {
    if (e.waves[6].Count() == 0) {
      car.gearShiftSounds = 0;
    } else {
      const float vol = e.sound.Word(kSndGearShiftVolume) * HalfUnlessInside(b);
      if (MixWave(b, kVoiceGearShift, 6, kSndGearShiftMuffler, D,
                  Bit(e.soundEnableMask, kSourceGearShift) ? vol * F : 0.0f, vol, true))
        --car.gearShiftSounds;
    }
  }
  if (car.starterRunning) {
    if (e.waves[7].Count() == 0) {
      car.starterRunning = 0;
    } else {
      const float vol = e.sound.Word(kSndStarterVolume) * HalfUnlessInside(b);
      if (MixWave(b, kVoiceStarter, 7, kSndStarterMuffler, D, Bit(e.soundEnableMask, kSourceStarter) ? vol * F : 0.0f,
                  vol, true))
        car.starterRunning = 0;
    }
  }
}

}  // namespace

void MixCarSound(Car& car, uint32_t frames, uint32_t inside, uint32_t kind, uint32_t reduced) {
  if (car.silent) return;
  // The steps share the block and depend on this order: MixEngine leaves load and speed ratio on
  // the engine for MixAirIntake, SilenceLowDetail cuts the gains only after the horns, MixTyres
  // sets the skid gain and level for MixScrapes, and MixScrapes chooses the buffer of the
  // wavetable voices.
  CarSoundBlock block = StartBlock(car, frames, inside, kind, reduced);
  MixEngine(block);
  MixWind(block);
  MixHorns(block);
  SilenceLowDetail(block);
  MixTyres(block);
  MixScrapes(block);
  MixGearWhine(block);
  MixAirIntake(block);
  MixTurbo(block);
  MixShiftAndStarter(block);
}
