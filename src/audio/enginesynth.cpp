// The engine and exhaust sound: every firing starts an exhaust pulse that
// drives a chain of damped mass-spring resonators (a header pipe per
// cylinder, a collector and a tail pipe per bank).
#include <cmath>
#include <cstring>

#include "audio/mixer.h"
#include "audio/soundparams.h"
#include "base/fixedmath.h"
#include "vehicle/carsound.h"
#include "vehicle/engine.h"

namespace {

// The first cylinder's number in the engine's firing order: the orders of
// the common layouts count from 1, the plain order of other cylinder counts
// (0, 1, 2, ...) from 0.
int32_t FiringOrderOrigin(const Engine& e) {
  for (int32_t i = 0; i < e.cylinders; ++i)
    if (e.firingOrder[i] == 0) return 0;
  return 1;
}

// Engines the synthesis can sound: 1 to 12 cylinders, at most 8 a bank, and a
// firing order that names only existing cylinders.
bool EngineIsSoundable(const Engine& e, int32_t* perBank) {
  // This limit is tested first because perBank is filled in only after it. An odd count in two
  // banks rounds up, so five cylinders give three slots a bank.
  if (e.cylinders < 1 || e.cylinders > 12) return false;
  *perBank = e.twoBanks ? (e.cylinders + 1) / 2 : e.cylinders;
  if (*perBank > 8) return false;
  const int32_t origin = FiringOrderOrigin(e);
  // An order containing 0 must stay within 0 to cylinders - 1, any other within 1 to cylinders;
  // the synthesis indexes the cylinder slots with these numbers and does not test them again.
  for (int32_t i = 0; i < e.cylinders; ++i)
    if (e.firingOrder[i] < origin || e.firingOrder[i] >= e.cylinders + origin) return false;
  return true;
}

// Returns the square of the frequency ratio, because the result scales a resonator's acceleration
// and the frequency of a mass on a spring follows the square root of that: 12 semitones give about
// 4, which is one octave up.
float SemitoneSquare(int32_t semitones) {
  return static_cast<float>(std::pow(1.05946314335, 2.0 * static_cast<double>(semitones)));
}

bool StateIsFinite(const EngineSynthState& s) {
  if (!std::isfinite(s.gainL) || !std::isfinite(s.gainR) || !std::isfinite(s.firingPhase)) return false;
  for (const SynthBank& b : s.banks)
    if (!std::isfinite(b.tailDisplacement) || !std::isfinite(b.collectorDisplacement) ||
        !std::isfinite(b.tailVelocity) || !std::isfinite(b.collectorVelocity))
      return false;
  for (float v : s.ringA.samples)
    if (!std::isfinite(v)) return false;
  for (float v : s.ringB.samples)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

// Adds n frames to gMixMain, so n must not exceed kBlockFrames. Pipe motion, gains, firing phase
// and delay rings carry over in this object and the place in the firing order in the engine, which
// makes successive blocks join without a break.
void EngineSynthState::SynthesizeEngineSound(uint32_t n, uint32_t inside, uint32_t mirrored, float firingRate,
                                             float level, float targetL, float targetR, Engine& engine,
                                             float halfPulseShare, float doppler) {
  // An engine counts as three loud voices. Culling only zeroes the targets, so an engine that was
  // sounding still fades out over this block.
  CullVoice(level, 3, &targetL, &targetR);
  int32_t perBank = 0;
  const bool soundable = EngineIsSoundable(engine, &perBank);
  if (!soundable) targetL = targetR = 0.0f;
  // Rendering is skipped only once the stored gains have reached zero too. The cleared phase makes
  // the engine fire on the first sample when it is heard again.
  if ((targetL == 0.0f && targetR == 0.0f && gainL == 0.0f && gainR == 0.0f) || !soundable || n == 0) {
    firingPhase = 0.0f;
    if (!soundable) gainL = gainR = 0.0f;
    return;
  }
  const EngineSoundParams& p = engine.sound;
  const int32_t bankCount = engine.twoBanks ? 2 : 1;
  const float G = engine.twoBanks ? 32768.0f : 16384.0f;

  float L = G * gainL, R = G * gainR;
  const float stepL = (G * targetL - L) / static_cast<float>(n);
  const float stepR = (G * targetR - R) / static_cast<float>(n);
  gainL = targetL;
  gainR = targetR;

  // The negated test also turns a rate that is not a number into 1, so the division below stays
  // finite.
  if (!(firingRate >= 1.0f)) firingRate = 1.0f;
  const float P = 44100.0f / firingRate;
  // One cylinder fires again after cylinders * P samples, and its pulse fades over two thirds of
  // that: four cylinders at 100 firings a second (P = 441) give about 1177 samples.
  const float pulseLength = static_cast<float>(engine.cylinders) * P * 0.667f;
  int32_t nextFire = RoundToInt(firingPhase);

  const float load = engine.soundLoad, sr = engine.soundSpeedRatio;
  const float offTone = p.Word(kSndOffPowerTone), offVol = p.Word(kSndOffPowerVolume);
  const float idle = p.Word(kSndIdleVolumeBoost), pipeTone = p.Word(kSndExhaustPipeTone);
  // Full load gives a tone of 1 and no load the square root of offTone, so 0.25 gives 0.5; the
  // fmax keeps a negative mix out of the square root.
  const float tone = std::sqrt(std::fmax((1.0f - offTone) * load + offTone, 0.0f));
  const float pulseTone = tone * p.Word(kSndExhaustPulseTone);
  const float strength = ((1.0f - idle) * sr + idle) * ((1.0f - offVol) * load + offVol) * sr * doppler * 0.0006f;
  const float K = ((tone * sr - 1.0f) * p.Word(kSndToneVariation) + 1.0f) * doppler;
  const float k = K * pipeTone * 100000.0f;
  // Negative, because it is multiplied by a velocity and added as a force that has to oppose the
  // motion.
  const float c = p.Word(kSndSilencers) * pipeTone * K * -100.0f;
  const float headerFactor = SemitoneSquare(p.tuning[0]) * 0.5f;
  const float collectorFactor = SemitoneSquare(p.tuning[1]) / static_cast<float>(perBank + 1);
  const float tailFactor = SemitoneSquare(p.tuning[2]);
  const WaveSlot& wave = engine.waves[0];
  const float* table = wave.samples.data();
  const int64_t waveCount = static_cast<int64_t>(wave.samples.size());
  // An empty wave makes this -1, which ends each pulse at its first step, before the table is
  // read.
  const float waveEnd = static_cast<float>(waveCount - 1);
  const float dt = 2.26757365e-05f;
  const float b = mirrored ? -0.25f : 0.25f;
  const float unevenness = p.Word(kSndUnevenness);
  const float headerMix = p.Word(kSndHeaderMix), collectorMix = p.Word(kSndCollectorMix);
  const float tailMix = p.Word(kSndTailMix);
  // StepSoundRandom gives words from 0 to 65535, so a share of 0.25 halves the pulses whose word
  // is below 16384.
  const int32_t halfThreshold = RoundToInt(halfPulseShare * 65536.0f);
  if (engine.firingIndex >= engine.cylinders) engine.firingIndex = 0;
  const int32_t origin = FiringOrderOrigin(engine);

  for (uint32_t i = 0; i < n; ++i) {
    L += stepL;
    R += stepR;
    if (static_cast<int32_t>(i) == nextFire) {
      const int32_t cylinder = engine.firingOrder[engine.firingIndex] - origin;
      // Two banks take alternate cylinders: number 5, counted from 0, goes to bank 1, slot 2.
      const int32_t bank = engine.twoBanks ? (cylinder & 1) : 0;
      const int32_t slot = engine.twoBanks ? cylinder / 2 : cylinder;
      firingPhase += P;
      nextFire = RoundToInt(firingPhase);
      CylinderPulse& cp = banks[bank].cylinders[slot];
      const float v = pulseTone / (1.0f + static_cast<float>(slot) * unevenness);
      cp.readSpeed = v * sr * doppler;
      cp.amplitude = v * strength;
      if (static_cast<int32_t>(StepSoundRandom()) < halfThreshold) cp.amplitude *= 0.5f;
      cp.readPosition = 0.0f;
      cp.amplitudeStep = cp.amplitude / pulseLength;
      engine.firingIndex = static_cast<uint8_t>((engine.firingIndex + 1) % engine.cylinders);
    }
    for (int32_t bi = 0; bi < bankCount; ++bi) {
      SynthBank& bk = banks[bi];
      for (int32_t r = 0; r < perBank; ++r) {
        CylinderPulse& cp = bk.cylinders[r];
        if (cp.amplitude == 0.0f) continue;
        const float old = cp.readPosition;
        int64_t j = static_cast<int64_t>(old);  // the integer part (the position is not negative)
        cp.readPosition += cp.readSpeed;
        cp.amplitude -= cp.amplitudeStep;
        // The pulse ends when its amplitude has run out or when the interpolation would lack a
        // right-hand neighbour in the table.
        if (cp.amplitude < 0.0f || !(cp.readPosition < waveEnd) || j < 0 || j + 1 >= waveCount) {
          cp.drive = 0.0f;
          cp.amplitude = 0.0f;
        } else {
          cp.drive = (table[j] + (table[j + 1] - table[j]) * (old - static_cast<float>(j))) * cp.amplitude;
        }
      }
      float headerSum = 0.0f;
      for (int32_t r = 0; r < perBank; ++r) {
        CylinderPulse& cp = bk.cylinders[r];
        cp.headerForce = c * cp.headerVelocity - k * (cp.headerDisplacement - cp.drive);
        const float f = k * (bk.collectorDisplacement - cp.headerDisplacement);
        // Each header's pull acts back on the collector; the sum starts from the damping force
        // stored at the end of the previous sample.
        bk.collectorForce = bk.collectorForce - f;
        cp.headerForce = (f + cp.headerForce) * headerFactor;
        cp.headerVelocity += cp.headerForce * dt;
        cp.headerDisplacement += cp.headerVelocity * dt;
        headerSum += cp.headerDisplacement;
      }
      const float f2 = k * (bk.tailDisplacement - bk.collectorDisplacement);
      bk.collectorVelocity += (f2 + bk.collectorForce) * collectorFactor * dt;
      bk.collectorDisplacement += bk.collectorVelocity * dt;
      bk.collectorForce = bk.collectorVelocity * c;
      bk.tailVelocity += (bk.tailForce - f2) * tailFactor * dt;
      bk.tailDisplacement += bk.tailVelocity * dt;
      bk.tailForce = bk.tailVelocity * c;

      const float e = headerMix * headerSum + collectorMix * bk.collectorDisplacement;
      const float t = tailMix * bk.tailDisplacement;
      const float o = e + t;
      // Reading a slot before overwriting it gives a delay of 16 frames, about 0.36 ms. Outside, a
      // single bank is added to its own delayed copy, while of two banks only the second is
      // delayed; inside, each ear hears the other side's signal late.
      float& a = ringA.samples[ringA.index & 15];
      float& bb = ringB.samples[ringB.index & 15];
      StereoFrame& out = gMixMain[i];
      bool advanceA = false, advanceB = false;
      if (!inside) {
        if (bankCount == 1) {
          out.l += (o + a) * L;
          out.r += (o + a) * R;
          a = o;
          advanceA = true;
        } else if (bi == 0) {
          out.l += o * L;
          out.r += o * R;
        } else {
          out.l += a * L;
          out.r += a * R;
          a = o;
          advanceA = true;
        }
      } else if (bankCount == 1) {
        const float X = e * (1.0f - b) + t * (1.0f + b);
        const float Y = e * (1.0f + b) + t * (1.0f - b);
        out.l += (X + bb) * L;
        out.r += (Y + a) * R;
        a = X;
        bb = Y;
        advanceA = advanceB = true;
      } else if (bi == 0) {
        out.l += o * L;
        out.r += a * R;
        a = o;
        advanceA = true;
      } else {
        out.l += bb * L;
        out.r += o * R;
        bb = o;
        advanceB = true;
      }
      if (advanceA) ringA.index = (ringA.index + 1) & 15;
      if (advanceB) ringB.index = (ringB.index + 1) & 15;
    }
  }
  // Makes the phase relative to the next block: in a block of 441 frames a firing due at 440.6
  // rounds to 441, is not reached, becomes -0.4 and fires at sample 0 of the next block.
  firingPhase -= static_cast<float>(n);
  // A state that is no longer finite would sound as noise for ever.
  if (!StateIsFinite(*this)) std::memset(static_cast<void*>(this), 0, sizeof *this);
}
