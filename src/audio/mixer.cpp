/*
 * Produces the car sound one block at a time and writes it ahead of the play cursor of a looping
 * buffer. SoundStreamWrite works out which blocks are due, locks each and lets SoundMixerTick fill
 * it: the listed cars add their voices to shared mix buffers, the main buffer is muffled and feeds
 * the echo lines, and the sum is clipped to 16 bits. Voices only add to those buffers, so they
 * have to be cleared after each block. ResetSoundChannels has to run before streaming, since it
 * sizes the echo lines and enables the stream; writing also waits for a valid listener.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/carsound.h"
#include "audio/soundengine.h"
#include "audio/soundparams.h"
#include "base/config.h"
#include "base/frame.h"
#include "base/mainwindow.h"
#include "services/session.h"
#include "vehicle/car.h"

StereoFrame gMixMain[kBlockFrames];
StereoFrame gMixDry[kBlockFrames];
StereoFrame gMixEcho[kBlockFrames];
SoundListener gSoundListener = {{0, 0, 0}, {0, 0, 0}, {{{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}},
                                nullptr, 1, 0, 0};
SoundListEntry gSoundListenerList[kMaxListedCars];
int32_t gSoundListenerCount = 0;
int32_t gLoudVoiceCount = 0;
float gCullingScale = 1.0f;
int32_t gMixerClipping = 0;
int32_t gCarStreamEnabled = 0;
uint32_t gCarStreamWritePos = 0;
SoundChannel gSoundChannels[kEchoLines];
// From 11 ms to 727 ms at 44,100 Hz, each about 1.82 times the one before. None may be shorter
// than a block, since RunEcho reads a whole block from a line before writing to it, or longer than
// kEchoFrames.
const int32_t kEchoLengths[kEchoLines] = {486, 885, 1609, 2928, 5327, 9690, 17629, 32073};
uint32_t gSoundRandom = 0;

namespace {
float gMuffleState[2] = {0.0f, 0.0f};

float ToMetres(int32_t v) { return static_cast<float>(v) / 65536.0f; }
}  // namespace

uint32_t StepSoundRandom() {
  // Multiplier 5 and increment 1 pass through all 65536 words before repeating: 0, 1, 6, 31 and so
  // on.
  gSoundRandom = (gSoundRandom * 5u + 1u) & 0xFFFFu;
  return gSoundRandom;
}

void SetSoundListener() {
  SoundListener& l = gSoundListener;
  l.position = {0, 0, 0};
  FixedMat3::Set(l.orientation, 65536, 0, 0, 0, 65536, 0, 0, 0, 65536);
  l.velocity = {0, 0, 0};
  l.car = nullptr;
  l.viewKind = 1;
  l.inside = 0;
  l.valid = 0;
  gLoudVoiceCount = 0;
  gCullingScale = 1.0f;
  gCarStreamEnabled = 0;
  StopCarSoundStream();
}

void ResetSoundChannels() {
  for (int c = 0; c < kEchoLines; ++c) {
    SoundChannel& ch = gSoundChannels[c];
    std::memset(static_cast<void*>(&ch), 0, sizeof ch);
    ch.gainL = ch.gainR = 0.2f;
    ch.length = kEchoLengths[c];
  }
  gMuffleState[0] = gMuffleState[1] = 0.0f;
  gCarStreamEnabled = 1;
  gSoundListener.valid = 0;
}

void CullVoice(float level, int32_t units, float* targetL, float* targetR) {
  if (level > 0.02f) gLoudVoiceCount += units;
  // At scale 1 the limit is 0.02, at 0.1 it is 0.2. A level of 0.1 at scale 0.1 therefore counts
  // as loud and is silenced all the same. SoundMixerTick keeps the scale at 0.1 or more.
  if (level < 0.02f / gCullingScale) *targetL = *targetR = 0.0f;
}

void MixSampleVoice(StereoFrame* buffer, uint32_t n, SampleVoice& voice, bool pingPong, float level, float targetL,
                    float targetR) {
  const SoundSample* s = voice.sample;
  if (!s || !s->data || s->count == 0 || n == 0) return;
  CullVoice(level, 1, &targetL, &targetR);
  targetL = std::min(targetL, 1.8f);
  targetR = std::min(targetR, 1.8f);
  if (targetL == 0.0f && targetR == 0.0f && voice.gainL == 0.0f && voice.gainR == 0.0f) return;
  if (voice.position >= s->count) voice.position = 0;
  const float stepL = (targetL - voice.gainL) / static_cast<float>(n);
  const float stepR = (targetR - voice.gainR) / static_cast<float>(n);
  float gl = voice.gainL, gr = voice.gainR;
  for (uint32_t i = 0; i < n; ++i) {
    const float v = s->data[voice.position];
    buffer[i].l += v * gl;
    buffer[i].r += v * gr;
    gl += stepL;
    gr += stepR;
    if (voice.backwards) {
      // Both turning points play their sample twice: three samples go 0, 1, 2, 2, 1, 0, 0, 1.
      if (voice.position == 0) voice.backwards = 0;
      else --voice.position;
    } else if (++voice.position >= s->count) {
      if (pingPong) {
        voice.backwards = 1;
        voice.position = s->count - 1;
      } else {
        voice.position = 0;
      }
    }
  }
  voice.gainL = std::isfinite(targetL) ? targetL : 0.0f;
  voice.gainR = std::isfinite(targetR) ? targetR : 0.0f;
}

// Returns 1 when the voice is not mixed or a one-shot has reached its end, 0 when the voice filled
// the block.
int32_t MixWavetableVoice(StereoFrame* buffer, uint32_t n, WavetableVoice& voice, float muffler, uint32_t count,
                          const float* table, float speed, float level, float targetL, float targetR, bool oneShot) {
  // A speed above count is refused because the wrap at the end of the loop subtracts count only
  // once; the negated tests refuse a speed that is not a number as well.
  if (count == 0 || !table || !(speed <= static_cast<float>(count)) || !(speed >= 0.0f)) return 1;
  CullVoice(level, 1, &targetL, &targetR);
  if (targetL == 0.0f && targetR == 0.0f && voice.gainL == 0.0f && voice.gainR == 0.0f) return 1;
  if (!std::isfinite(voice.position) || voice.position < 0.0f) voice.position = 0.0f;
  const float stepL = (targetL - voice.gainL) / static_cast<float>(n);
  const float stepR = (targetR - voice.gainR) / static_cast<float>(n);
  const float fcount = static_cast<float>(count);
  const int64_t last = static_cast<int64_t>(count) - 1;
  for (uint32_t i = 0; i < n; ++i) {
    int64_t j = static_cast<int64_t>(voice.position);  // the integer part (the position is not negative)
    int64_t j1 = j + 1;
    if (j >= last) {
      if (j == last) {
        j1 = 0;  // a loop joins its end to its start
      } else {
        voice.position = 0.0f;
        j = 0;
        j1 = 1;
      }
      if (oneShot) {
        voice.position = 0.0f;
        voice.gainL = targetL;
        voice.gainR = targetR;
        return 1;
      }
    }
    if (j < 0) j = 0;
    if (j1 > last) j1 = 0;
    const float value = table[j] + (table[j1] - table[j]) * (voice.position - static_cast<float>(j));
    voice.filter = value * (1.0f - muffler) + muffler * voice.filter;
    buffer[i].l += voice.filter * voice.gainL;
    buffer[i].r += voice.filter * voice.gainR;
    voice.gainL += stepL;
    voice.gainR += stepR;
    voice.position += speed;
    if (voice.position >= fcount) voice.position -= fcount;
  }
  voice.gainL = targetL;
  voice.gainR = targetR;
  if (!std::isfinite(voice.filter) || !std::isfinite(voice.gainL) || !std::isfinite(voice.gainR)) voice = {};
  return 0;
}

namespace {

Car* AsCar(RigidBody* body) { return body && body->TypeId() == 1 ? static_cast<Car*>(body) : nullptr; }

// An insertion sort. The order decides which cars get the five full-detail places and whose path
// record drives the echo.
void SortCars() {
  gSoundListenerCount = 0;
  const SoundListener& l = gSoundListener;
  const int32_t slots = std::min(Session().ParticipantCount(), kMaxListedCars);
  for (int32_t s = 0; s < slots; ++s) {
    Car* car = AsCar(Session().ParticipantCar(s));
    if (!car) continue;
    float d2 = 0.0f;
    int32_t at = 0;
    if (!(l.inside && car == l.car)) {
      const float dx = ToMetres(car->position.x - l.position.x);
      const float dy = ToMetres(car->position.y - l.position.y);
      const float dz = ToMetres(car->position.z - l.position.z);
      d2 = dx * dx + dy * dy + dz * dz;
      while (at < gSoundListenerCount && gSoundListenerList[at].distance2 < d2) ++at;
    }
    if (gSoundListenerCount == kMaxListedCars) break;
    std::memmove(&gSoundListenerList[at + 1], &gSoundListenerList[at],
                 sizeof(SoundListEntry) * static_cast<size_t>(gSoundListenerCount - at));
    gSoundListenerList[at] = {car, d2};
    ++gSoundListenerCount;
  }
}

// The echo gains of the eight lines from the echo car's path record.
void SetEchoGains(const Car* echoCar) {
  if (!echoCar) {
    for (SoundChannel& ch : gSoundChannels) ch.gainL = ch.gainR = ch.stepL = ch.stepR = 0.0f;
    return;
  }
  const CarPathRecord& p = echoCar->pathRecord;
  const FixedMat3& o = gSoundListener.orientation;
  // The path direction turned a quarter to the right. Its product with the listener's right-hand
  // axis, c, is 1 looking along the path, 0 looking across it and -1 looking back, so lw and rw
  // exchange the echo's sides as the view turns.
  const int32_t vx = FloatToFixed(p.direction[1]);
  const int32_t vy = FloatToFixed(-p.direction[0]);
  const float c = ToMetres(FixedMulSum3(o.m[0][0], vx, o.m[0][1], vy, o.m[0][2], 0));
  const float lw = 1.0f + c, rw = 1.0f - c;
  float lo = p.leftEdge + 0.4f, hi = p.rightEdge - 0.4f;
  // A width of at least 0.6 keeps the division by hi - lo defined: edges at -0.5 and 0.5 shrink to
  // -0.1 and 0.1 and are widened to -0.3 and 0.3.
  if (hi - lo < 0.6f) {
    const float widen = (0.6f - (hi - lo)) / 2.0f;
    lo -= widen;
    hi += widen;
  }
  const float t = (p.lateral - lo) / (hi - lo);
  int32_t a = 0;
  float w = 0.0f;
  if (!(t > 0.0f)) {
    a = 0;
    w = 0.0f;
  } else if (t >= 1.0f) {
    a = 6;
    w = 1.0f;
  } else {
    // The eight reflection columns lie evenly across the width: t = 0.5 gives 3.5, an even blend
    // of columns 3 and 4.
    a = std::clamp(static_cast<int32_t>(7.0f * t), 0, 6);
    w = 7.0f * t - static_cast<float>(a);
  }
  const int32_t b = a + 1;
  const float scale = (1.0f + gConfig.echoB) * 0.004f;
  for (int line = 0; line < kEchoLines; ++line) {
    const float left = (p.reflections[a][line] * (1.0f - w) + p.reflections[b][line] * w) * scale;
    const float right = (p.reflections[a][8 + line] * (1.0f - w) + p.reflections[b][8 + line] * w) * scale;
    const float targets[2] = {left * lw + right * rw, left * rw + right * lw};
    SoundChannel& ch = gSoundChannels[line];
    float* gains[2] = {&ch.gainL, &ch.gainR};
    float* steps[2] = {&ch.stepL, &ch.stepR};
    for (int side = 0; side < 2; ++side) {
      // A tiny target, or one that is not a number, cuts the line at once; larger changes are
      // spread over one block so that the gain does not jump.
      if (!(targets[side] >= 0.0001f)) {
        *gains[side] = *steps[side] = 0.0f;
      } else if (std::fabs(targets[side] - *gains[side]) > 0.0001f) {
        *steps[side] = (targets[side] - *gains[side]) / static_cast<float>(kBlockFrames);
      } else {
        *steps[side] = 0.0f;
        *gains[side] = targets[side];
      }
    }
  }
}

// Sums all lines first and writes afterwards, because each line's new input contains a fifth of
// the whole echo sum with left and right exchanged. The first pass uses its own cursor and leaves
// ch.position for the second.
void RunEcho() {
  for (SoundChannel& ch : gSoundChannels) {
    if (ch.length <= 0 || ch.length > kEchoFrames) continue;
    int32_t pos = ch.position;
    for (uint32_t f = 0; f < kBlockFrames; ++f) {
      gMixEcho[f].l += ch.frames[pos].l;
      gMixEcho[f].r += ch.frames[pos].r;
      if (++pos >= ch.length) pos = 0;
    }
  }
  for (StereoFrame& e : gMixEcho) {
    // Below half a 16-bit step the tail is dropped, so the feedback dies out instead of
    // circulating as ever smaller values.
    if (std::fabs(e.l) < 0.5f) e.l = 0.0f;
    if (std::fabs(e.r) < 0.5f) e.r = 0.0f;
  }
  for (SoundChannel& ch : gSoundChannels) {
    if (ch.length <= 0 || ch.length > kEchoFrames) continue;
    for (uint32_t f = 0; f < kBlockFrames; ++f) {
      ch.gainL += ch.stepL;
      ch.gainR += ch.stepR;
      ch.frames[ch.position].l = (gMixMain[f].l + 0.2f * gMixEcho[f].r) * ch.gainL;
      ch.frames[ch.position].r = (gMixMain[f].r + 0.2f * gMixEcho[f].l) * ch.gainR;
      if (++ch.position >= ch.length) ch.position = 0;
    }
  }
}

void ClearEchoLines() {
  for (SoundChannel& ch : gSoundChannels) std::memset(static_cast<void*>(ch.frames), 0, sizeof ch.frames);
}

}  // namespace

void SoundMixerTick(uint8_t* dest) {
  if (gSoundListener.valid) SortCars();
  const Car* echoCar = nullptr;
  float muffle = 0.0f;
  if (gSoundListenerCount > 0) {
    gLoudVoiceCount = 0;
    int32_t full = 0;
    const bool paused = Session().GamePaused();
    for (int32_t i = 0; i < gSoundListenerCount; ++i) {
      Car* car = gSoundListenerList[i].car;
      uint32_t reduced = 1;
      // The list is nearest first, so the five places go to the nearest cars that qualify; the
      // others are still mixed, with reduced set.
      if (full < 5 && car->active && !car->lowDetail && car->awake && !paused) {
        reduced = 0;
        ++full;
      }
      uint32_t kind = static_cast<uint32_t>(gSoundListener.viewKind);
      uint32_t inside = 0;
      if (car == gSoundListener.car) {
        const uint32_t flag = gSoundListener.inside ? 1 : 0;
        if (gSoundListener.viewKind == 0) {
          muffle = car->engine.sound.Word(kSndCockpitMuffling);
          inside = flag;
        } else if (Session().FreeViewActive()) {
          inside = flag;
        } else if (gViewMode == ViewMode::kFollow) {
          kind = 3;
          inside = flag;
        } else if (gViewMode == ViewMode::kCustom) {
          if (flag) inside = 1;
          else kind = 3;
        } else {
          inside = flag;
        }
      }
      MixCarSound(*car, kBlockFrames, inside, kind, reduced);
    }
    // Ten loud voices or fewer give 1, 55 give 0.5, and 91 or more give 0.1. Only a fifth of the
    // new value is taken each block, so voices near the limit do not flicker, and the scale acts
    // from the next block on.
    const float t = std::clamp(1.0f - static_cast<float>(gLoudVoiceCount - 10) / 90.0f, 0.1f, 1.0f);
    gCullingScale = 0.8f * gCullingScale + 0.2f * t;
    echoCar = gSoundListenerList[0].car;
  }

  // Done before the echo lines are fed, so what they record is muffled too, while the dry buffer
  // is left as it is.
  if (muffle != 0.0f) {
    for (StereoFrame& f : gMixMain) {
      float* ch[2] = {&f.l, &f.r};
      for (int c = 0; c < 2; ++c) {
        float y = gMuffleState[c] * muffle + (1.0f - muffle) * *ch[c];
        if (std::fabs(y) < 0.1f) y = 0.0f;
        gMuffleState[c] = y;
        *ch[c] = y;
      }
    }
  }

  SetEchoGains(echoCar);
  RunEcho();
  if (gUiVoiceCount > 0) MixUiVoices();

  const float g = gCarGain;
  gMixerClipping = 0;
  bool broken = false;
  int16_t* out = reinterpret_cast<int16_t*>(dest);
  for (uint32_t f = 0; f < kBlockFrames; ++f) {
    const float sums[2] = {gMixDry[f].l + gMixEcho[f].l + gMixMain[f].l, gMixDry[f].r + gMixEcho[f].r + gMixMain[f].r};
    for (int c = 0; c < 2; ++c) {
      float x = sums[c] / 32767.0f;
      if (!std::isfinite(x)) {
        broken = true;
        x = 0.0f;
      }
      if (x > 1.0f || x < -1.0f) {
        gMixerClipping = 1;
        x = std::clamp(x, -1.0f, 1.0f);
      }
      // The soft clip turns 0.5 into 0.6875 and leaves 1 at 1 with a slope of 0, so it joins the
      // clamp above smoothly. Quiet sound is raised by half.
      const float y = g * 32767.0f * (1.5f * x - 0.5f * x * x * x);
      out[2 * f + c] = static_cast<int16_t>(std::clamp(RoundToInt(y), -32767, 32767));
    }
  }
  if (broken) {
    // A value that is not a number would stay in the echo and the filter.
    ClearEchoLines();
    gMuffleState[0] = gMuffleState[1] = 0.0f;
  }
  std::memset(gMixMain, 0, sizeof gMixMain);
  std::memset(gMixDry, 0, sizeof gMixDry);
  std::memset(gMixEcho, 0, sizeof gMixEcho);
}

// Mode 0 writes one block at most, mode 1 writes one block further when the target has already
// been reached, and other values write only up to the target.
void SoundStreamWrite(int32_t mode) {
  const float speed = gGameClock.gameSpeed;
  if (gSoundState == 0 || !gCarStreamEnabled || !gSoundListener.valid || !(speed >= 0.24f && speed <= 1.01f) ||
      gWindowInactive)
    return;
  plat::SoundDevice& dev = SoundOutput();
  const uint32_t latency = static_cast<uint32_t>(RoundToInt(gConfig.soundDelay * 44100.0f));
  if (!gCarSoundStreamOn) {
    if (speed != gCarBufferSpeed) SoundEngine::CreateCarBuffer();
    if (gCarBuffer != 0) {
      gCarSoundStreamOn = StartStreamBuffer(gCarBuffer, kRingFrames, true, true);
      // A delay of 0.05 s is 2205 frames, five blocks, so writing starts at frame 2646.
      gCarStreamWritePos = (latency / kBlockFrames + 1) * kBlockFrames;
    }
    return;
  }
  uint32_t playBytes = 0;
  const int32_t r = dev.GetCurrentPosition(gCarBuffer, &playBytes);
  if (r != 0) {
    SoundFailure("GetCurrentPosition:P", r);
    return;
  }
  const uint32_t play = playBytes / 4;
  // The block boundary after cursor plus latency: play 1000 and latency 2205 give 3528. The ring
  // is 64 whole blocks, so the result stays a multiple of 441 after the wrap.
  uint32_t target = ((latency + play) / kBlockFrames + 1) * kBlockFrames % kRingFrames;
  if (gCarStreamWritePos == target) {
    if (mode != 1) return;
    target = (gCarStreamWritePos + kBlockFrames) % kRingFrames;
  } else {
    const uint32_t ahead = (gCarStreamWritePos + kRingFrames - play) % kRingFrames;
    const uint32_t due = (target + kRingFrames - play) % kRingFrames;
    if (ahead > due) {
      // Being one block ahead is normal after mode 1; a larger lead means the position has lost
      // touch with the cursor and is set anew.
      if (ahead - due != kBlockFrames) gCarStreamWritePos = target;
      return;
    }
  }

  // The car sound fades out before a pending session change.
  const float savedGain = gCarGain;
  int32_t countdown = 0;
  // The fade lowers the shared gCarGain for this call only, so each way out below has to restore
  // it. A countdown of 75 halves the gain.
  if (Session().PendingSessionAction(&countdown) && countdown != 0 && countdown < 100)
    gCarGain = countdown <= 50 ? 0.0f : static_cast<float>(countdown - 50) * 0.02f * savedGain;
  while (gCarStreamWritePos != target) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // Blocks start on multiples of 441 in a ring of whole blocks, so the locked span does not wrap
    // and p1 covers the block.
    const int32_t lr = dev.Lock(gCarBuffer, gCarStreamWritePos * 4, kBlockBytes, &p1, &n1, &p2, &n2);
    if (lr != 0) {
      gCarGain = savedGain;
      SoundFailure("Lock:P", lr);
      return;
    }
    SoundMixerTick(static_cast<uint8_t*>(p1));
    gCarStreamWritePos = (gCarStreamWritePos + kBlockFrames) % kRingFrames;
    dev.Unlock(gCarBuffer);
    if (mode == 0) break;
  }
  gCarGain = savedGain;
}
